// A console --discover run: the gateway from --gateway or from the request
// file's GWIPADDR line, every exchange shown, then the device table with the
// I/O card and channel of an I/O system's sub-devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "gateway/GatewaySimulator.h"

namespace {

class DiscoverRunTest : public ConsoleAppFixture {
protected:
    void SetUp() override { StartFolder(); }

    void StartIoSystem(SimGatewayKind kind)
    {
        GatewaySimConfig config;
        config.kind = kind;
        config.channels = 4;
        config.devices = {SimDevice{0x260A, 0x000101, 7, "PT-101"}, SimDevice{0x260B, 0x000102, 7, "TT-102"},
                          SimDevice{0x260C, 0x000103, 7, "LT-103"}, SimDevice{0x260A, 0x000104, 7, "FT-104"},
                          SimDevice{0x260B, 0x000105, 7, "PT-105"}};
        StartSimulator(config);
    }

    // The table: the lines after the last empty one.
    std::vector<std::string> Table() const
    {
        const std::vector<std::string> lines = Lines(output);
        std::size_t start = lines.size();
        while (start > 0 && !lines[start - 1].empty()) --start;
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
    }
};

TEST_F(DiscoverRunTest, ListsAnIoSystemsSubDevicesWithTheirCardAndChannel)
{
    StartIoSystem(SimGatewayKind::IoSystem);
    const std::string gateway = "127.0.0.1:" + std::to_string(sim->Port());
    // From --gateway, and from a request file's GWIPADDR line (the file is not played).
    const std::vector<std::vector<std::string>> runs = {
        {"--discover", "--gateway", gateway},
        {"--discover", WriteRequestFile({"GWIPADDR=127.0.0.1," + std::to_string(sim->Port()), "Loop"})},
    };
    for (const std::vector<std::string>& arguments : runs) {
        ASSERT_EQ(RunConsole(arguments), kExitRunOk) << output << errors;
        const std::vector<std::string> table = Table();
        ASSERT_EQ(table.size(), 7u) << output;
        EXPECT_EQ(table[0], "Long address  Tag       Manufacturer  Device type  HART rev  I/O card  Channel");
        EXPECT_EQ(table[1], "26FF000001    VELNGW01  0             26FF         7         -         -");
        EXPECT_EQ(table[2].substr(0, 24), "260A000101    PT-101    ");
        EXPECT_EQ(table[6].substr(table[6].size() - 21), "7         0         0");
        EXPECT_EQ(table[5].substr(table[5].size() - 21), "7         0         3");
        EXPECT_NE(output.find("GetVELNParams: the Gateway does not implement Cmd 128;"), std::string::npos);
    }
}

TEST_F(DiscoverRunTest, TheWayAndTheGatewayAreChecked)
{
    StartIoSystem(SimGatewayKind::Wireless);
    const std::string gateway = "127.0.0.1:" + std::to_string(sim->Port());
    // The parts way alone ends at the refused device count.
    EXPECT_EQ(RunConsole({"--discover", "--discovery", "parts", "--gateway", gateway}), kExitRunFailed);
    EXPECT_EQ(Table().size(), 2u);
    EXPECT_EQ(RunConsole({"--discover", "--discovery=io-system", "--gateway", gateway}), kExitRunOk);
    EXPECT_EQ(Table().size(), 7u);
    EXPECT_EQ(output.find("Cmd 128"), std::string::npos);
    EXPECT_EQ(RunConsole({"--discover"}), kExitCommandLine);
    EXPECT_NE(output.find("--discover needs --gateway ADDR[:PORT] or a request file with a GWIPADDR line"),
              std::string::npos);
    EXPECT_EQ(RunConsole({"--discover", "--gateway", "127.0.0.1:0"}), kExitCommandLine);
    EXPECT_EQ(RunConsole({"--discovery", "all", "x.txt"}), kExitCommandLine);
    EXPECT_NE(output.find("--discovery needs parts, io-system or auto, not 'all'"), std::string::npos);
}

} // namespace
