// The device inventory: its CSV and JSON texts read back to the same
// entries, and the comparison of two inventories, a line per device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outputs/Inventory.h"
#include "text/TextError.h"

namespace {

InventoryEntry Entry(std::map<std::string, std::string> fields)
{
    return InventoryEntry{std::move(fields)};
}

TEST(InventoryTest, CsvAndJsonTextsReadBackToTheEntriesTheyWereMadeOf)
{
    DeviceRecord device;
    device.longAddress = HartLongAddress{0x26, 0x0A, 0x00, 0x01, 0x01};
    device.tag = "PT-1    ";
    device.longTag = std::string("Kessel \xD6l, \"A\"");
    device.manufacturer = 0x26;
    device.hartRevision = 7;
    device.finalAssemblyNumber = 0x123456;
    device.tagRead = 1000;
    DeviceRecord heardOnlyAtAPollingAddress;
    heardOnlyAtAPollingAddress.pollingAddress = 3;
    const std::vector<InventoryEntry> entries =
        MakeInventory({device, heardOnlyAtAPollingAddress}, [](int64_t at) { return "at " + std::to_string(at); });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Field("tag"), "PT-1");
    EXPECT_EQ(entries[0].Field("long_tag"), "Kessel \u00D6l, \"A\"");
    EXPECT_EQ(entries[0].Field("final_assembly_number"), "1193046");
    EXPECT_EQ(entries[0].Field("tag_read"), "at 1000");
    EXPECT_EQ(entries[0].Field("identity_read"), "");
    for (bool json : {false, true}) {
        const std::string text = json ? InventoryJsonText(entries) : InventoryCsvText(entries);
        const std::vector<InventoryEntry> read = ReadInventoryText(text, json);
        ASSERT_EQ(read.size(), 1u) << text;
        for (const std::string& column : InventoryColumns())
            EXPECT_EQ(read[0].Field(column), entries[0].Field(column)) << column << " of " << text;
    }
    EXPECT_TRUE(IsJsonInventoryName("plant.JSON"));
    EXPECT_FALSE(IsJsonInventoryName("plant.csv"));
    EXPECT_THROW(ReadInventoryText("[1]", true), CTextError);
    EXPECT_THROW(ReadInventoryText("tag,descriptor\r\n", false), CTextError);
}

TEST(InventoryTest, EachDeviceThatAppearedDisappearedOrChangedIsOneLine)
{
    const std::vector<InventoryEntry> older = {
        Entry({{"long_address", "A1"}, {"tag", "FT-1"}, {"hart_revision", "6"}, {"configuration_change_counter", "4"}}),
        Entry({{"long_address", "B2"}, {"long_tag", "Gone"}}),
        Entry({{"long_address", "C3"}, {"tag", "Same"}, {"descriptor", "old words"}}),
    };
    const std::vector<InventoryEntry> newer = {
        // The counter and a revision moved; the tag was not read this time.
        Entry({{"long_address", "A1"}, {"hart_revision", "7"}, {"configuration_change_counter", "5"}}),
        // Only what is compared counts.
        Entry({{"long_address", "C3"}, {"tag", "Same"}, {"descriptor", "new words"}}),
        Entry({{"long_address", "D4"}}),
    };
    EXPECT_EQ(CompareInventories(older, newer),
              (std::vector<std::string>{
                  "Device A1 changed: hart_revision 6 -> 7, configuration_change_counter 4 -> 5.",
                  "Device D4 appeared: no tag.",
                  "Device B2 disappeared: 'Gone'.",
              }));
    EXPECT_TRUE(CompareInventories(newer, newer).empty());
}

} // namespace
