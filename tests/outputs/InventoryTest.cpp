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
    const InventoryComparison comparison = CompareInventories(older, newer);
    EXPECT_EQ(comparison.lines, (std::vector<std::string>{
                                    "Device A1 changed: hart_revision 6 -> 7, configuration_change_counter 4 -> 5.",
                                    "Device D4 appeared: no tag.",
                                    "Device B2 disappeared: 'Gone'.",
                                }));
    EXPECT_TRUE(comparison.Differs());
    EXPECT_EQ(InventoryComparisonCountsText(comparison, "old.csv"),
              "Inventory compared with old.csv: 3 of its 3 devices checked (1 unchanged, 1 changed, 1 disappeared), "
              "0 not checked (not asked by this run), 1 appeared.");
    const InventoryComparison same = CompareInventories(newer, newer);
    EXPECT_TRUE(same.lines.empty());
    EXPECT_FALSE(same.Differs());
}

// A device of the old inventory that the run did not ask was not checked:
// counted, not gone; one asked that did not answer is gone.
TEST(InventoryTest, ADeviceTheRunDidNotAskIsNotCheckedAndOnlyCounted)
{
    const std::vector<InventoryEntry> older = {
        Entry({{"long_address", "A1"}, {"tag", "FT-1"}}),
        Entry({{"long_address", "B2"}, {"tag", "Asked"}}),
        Entry({{"long_address", "C3"}, {"tag", "Not asked"}}),
        Entry({{"long_address", "D4"}, {"tag", "Not asked either"}}),
    };
    const std::vector<InventoryEntry> newer = {Entry({{"long_address", "A1"}, {"tag", "FT-1"}})};
    const InventoryComparison comparison =
        CompareInventories(older, newer, [](const std::string& address) { return address == "A1" || address == "B2"; });
    EXPECT_EQ(comparison.lines, std::vector<std::string>{"Device B2 disappeared: 'Asked'."});
    EXPECT_EQ(comparison.notChecked, 2u);
    EXPECT_EQ(InventoryComparisonCountsText(comparison, "plant.json"),
              "Inventory compared with plant.json: 2 of its 4 devices checked (1 unchanged, 0 changed, 1 disappeared), "
              "2 not checked (not asked by this run), 0 appeared.");
    // Nothing asked at all: nothing differs.
    const InventoryComparison none = CompareInventories(older, {}, [](const std::string&) { return false; });
    EXPECT_FALSE(none.Differs());
    EXPECT_EQ(none.notChecked, 4u);
}

} // namespace
