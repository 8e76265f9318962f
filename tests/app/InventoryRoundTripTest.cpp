// The device inventory of a console run: a run that keeps it, a changed
// gateway (a tag changed, one device more), and a second run compared with
// the first that says so in two lines on standard error and, asked to,
// ends with status 4; an old inventory that cannot be read ends the run
// before it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ConsoleAppFixture.h"
#include "app/ConsoleRun.h"
#include "outputs/Inventory.h"
#include "gateway/GatewaySimulator.h"
#include "text/Format.h"

namespace {

class InventoryRoundTripTest : public ConsoleAppFixture {
protected:
    void SetUp() override { StartFolder(); }

    // The request file of examples/inventory.txt for these devices of a
    // simulator started now.
    std::string StartGateway(const std::vector<SimDevice>& devices)
    {
        GatewaySimConfig config;
        config.devices = devices;
        StartSimulator(config);
        std::vector<std::string> lines = {"GWIPADDR=127.0.0.1," + std::to_string(sim->Port())};
        for (const SimDevice& device : devices) {
            const std::string address =
                FormatText("82,%02X,%02X,%02X,%02X,%02X,", 0x80 | ((device.expandedDeviceType >> 8) & 0x3F),
                           device.expandedDeviceType & 0xFF, (device.deviceId >> 16) & 0xFF,
                           (device.deviceId >> 8) & 0xFF, device.deviceId & 0xFF);
            for (const char* command : {"00", "0D", "10", "14"}) lines.push_back(address + command + ",00");
        }
        return WriteRequestFile(lines);
    }
};

TEST_F(InventoryRoundTripTest, ASecondRunSaysTheChangedTagAndTheNewDeviceAndEndsWithFour)
{
    const std::string first = (folder / "plant.csv").string();
    const std::string second = (folder / "plant.json").string();
    ASSERT_EQ(RunConsole({"--inventory", first,
                          StartGateway({{0x260A, 0x000101, 7, "PT-101"}, {0x260B, 0x000102, 5, "TT-102"}})}),
              kExitRunOk)
        << output;
    EXPECT_EQ(errors, "");
    const std::vector<InventoryEntry> kept = ReadInventoryText(ReadText(first), false);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Field("long_address"), "260A000101");
    EXPECT_EQ(kept[0].Field("tag"), "PT-101");
    EXPECT_EQ(kept[1].Field("hart_revision"), "5");
    for (const char* part : {"manufacturer", "device_type", "device_revision", "software_revision", "descriptor",
                             "date", "final_assembly_number", "identity_read", "tag_read", "long_tag_read"})
        EXPECT_NE(kept[0].Field(part), "") << part;
    // HART 7 and 6 devices give the counter in their identity, HART 5 ones do not.
    EXPECT_NE(kept[0].Field("configuration_change_counter"), "");
    EXPECT_EQ(kept[1].Field("configuration_change_counter"), "");

    const std::string changed = StartGateway(
        {{0x260A, 0x000101, 7, "PT-999"}, {0x260B, 0x000102, 5, "TT-102"}, {0x260C, 0x000103, 6, "LT-103"}});
    ASSERT_EQ(RunConsole({"--inventory-compare", first, "--fail-on-change", "--inventory", second, changed}),
              kExitInventoryChanged)
        << output;
    EXPECT_EQ(errors, "Device 260A000101 changed: tag 'PT-101' -> 'PT-999', long_tag 'PT-101' -> 'PT-999'.\n"
                      "Device 260C000103 appeared: 'LT-103'.\n"
                      "Inventory compared with " + first + ": 2 of its 2 devices checked (1 unchanged, 1 changed, "
                      "0 disappeared), 0 not checked (not asked by this run), 1 appeared.\n");
    // Nothing is said after the prompt.
    EXPECT_EQ(output.substr(output.size() - std::string(kExitPrompt).size()), kExitPrompt);
    // The JSON inventory holds the same entries as a CSV one would.
    const nlohmann::json document = nlohmann::json::parse(ReadText(second));
    EXPECT_EQ(document["schema"], 1);
    ASSERT_EQ(document["devices"].size(), 3u);
    EXPECT_EQ(document["devices"][0]["tag"], "PT-999");
    EXPECT_TRUE(document["devices"][2]["final_assembly_number"].is_number());

    // Compared with itself nothing changed: status 0 even when asked to fail.
    ASSERT_EQ(RunConsole({"--inventory-compare", second, "--fail-on-change", changed}), kExitRunOk) << output;
    EXPECT_EQ(errors, "Inventory compared with " + second + ": 3 of its 3 devices checked (3 unchanged, 0 changed, "
                      "0 disappeared), 0 not checked (not asked by this run), 0 appeared.\n");
}

// A run that polls fewer devices than the old inventory holds: the ones it
// did not ask were not checked (no change, status 0); one it asked that
// gave no answer is gone.
TEST_F(InventoryRoundTripTest, DevicesTheRunDidNotAskAreNotCheckedButCounted)
{
    const std::string old = (folder / "plant.csv").string();
    ASSERT_EQ(RunConsole({"--inventory", old,
                          StartGateway({{0x260A, 0x000101, 7, "PT-101"},
                                        {0x260B, 0x000102, 5, "TT-102"},
                                        {0x260C, 0x000103, 6, "LT-103"}})}),
              kExitRunOk)
        << output;
    // Only the first device is polled.
    const std::string fewer = StartGateway({{0x260A, 0x000101, 7, "PT-101"}});
    ASSERT_EQ(RunConsole({"--inventory-compare", old, "--fail-on-change", fewer}), kExitRunOk) << output;
    EXPECT_EQ(errors, "Inventory compared with " + old + ": 1 of its 3 devices checked (1 unchanged, 0 changed, "
                      "0 disappeared), 2 not checked (not asked by this run), 0 appeared.\n");
    // A device asked that no longer answers is gone.
    const std::string asked = WriteRequestFile({"GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
                                                "82,A6,0A,00,01,01,00,00", "82,A6,0B,00,01,02,00,00"});
    // (The unanswered request fails the file: status 1, before a change's 4.)
    EXPECT_EQ(RunConsole({"--inventory-compare", old, "--fail-on-change", asked}), kExitRunFailed) << output;
    const std::string said = "Device 260B000102 disappeared: 'TT-102'.\n"
                             "Inventory compared with " + old + ": 2 of its 3 devices checked (1 unchanged, 0 changed, "
                             "1 disappeared), 1 not checked (not asked by this run), 0 appeared.\n";
    ASSERT_GE(errors.size(), said.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - said.size()), said);
}

// An inventory whose path cannot be written ends the run before it starts,
// as a recording's does; a path that can is left as it was until the end.
TEST_F(InventoryRoundTripTest, AnInventoryThatCannotBeWrittenEndsTheRunBeforeItStarts)
{
    const std::string requests = StartGateway({{0x260A, 0x000101, 7, "PT-101"}});
    const std::string unwritable = (folder / "no-such-folder" / "plant.csv").string();
    EXPECT_EQ(RunConsole({"--inventory", unwritable, requests}), kExitRunFailed);
    EXPECT_EQ(output.rfind(kStamp + "Failed opening the file " + unwritable + ": No such file or directory.\r\n", 0),
              0u)
        << output;
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
    const std::string folderPath = folder.string();
    EXPECT_EQ(RunConsole({"--inventory", folderPath, requests}), kExitRunFailed);
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
}

TEST_F(InventoryRoundTripTest, AnOldInventoryThatCannotBeReadEndsTheRunBeforeItStarts)
{
    const std::string requests = StartGateway({{0x260A, 0x000101, 7, "PT-101"}});
    const std::string missing = (folder / "missing.csv").string();
    EXPECT_EQ(RunConsole({"--inventory-compare", missing, requests}), kExitRunFailed);
    EXPECT_EQ(output.rfind(kStamp + "Failed opening the file " + missing + ": No such file or directory.\r\n", 0), 0u)
        << output;
    const std::string notOne = (folder / "not.json").string();
    std::ofstream(notOne) << "[1, 2]";
    EXPECT_EQ(RunConsole({"--inventory-compare", notOne, requests}), kExitRunFailed);
    EXPECT_NE(output.find("Failed reading the inventory " + notOne + ": not an inventory: "), std::string::npos)
        << output;
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
}

} // namespace
