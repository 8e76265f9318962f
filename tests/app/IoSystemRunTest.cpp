// Console runs against a HART 7 I/O system: --discover (the gateway from
// --gateway or from the request file's GWIPADDR line, every exchange shown,
// then the device table with the I/O card and channel of each sub-device),
// and a request file whose requests to a sub-device go inside Cmd 77.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"

namespace {

class IoSystemRunTest : public ConsoleAppFixture {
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

TEST_F(IoSystemRunTest, ListsAnIoSystemsSubDevicesWithTheirCardAndChannel)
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

TEST_F(IoSystemRunTest, TheWayAndTheGatewayAreChecked)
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

TEST_F(IoSystemRunTest, RequestsToASubDeviceGoInsideCmd77AfterWrap77On)
{
    StartIoSystem(SimGatewayKind::IoSystem);
    const std::string gateway = "GWIPADDR=127.0.0.1," + std::to_string(sim->Port());
    // The gateway's identity and sub-device 4's card and channel (Cmd 84),
    // then Cmd 1 to FT-104 (260A000104, card 0 channel 3).
    const std::vector<std::string> learn = {gateway, "02,80,00,00", "82,A6,FF,00,00,01,54,02,00,04"};
    const std::string cmd1 = "82,A6,0A,00,01,04,01,00";
    const std::vector<uint8_t> inner = BuildRequestFrame(0x260A, 0x000104, 1, nullptr, 0);
    std::vector<uint8_t> data{0, 3, 5};
    data.insert(data.end(), inner.begin(), inner.end() - 1);
    const std::vector<uint8_t> wrapped = BuildRequestFrame(0x26FF, 0x000001, 77, data.data(), data.size());

    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> before;        // before the learning lines
        std::vector<std::string> after;         // after them
        std::vector<std::vector<uint8_t>> last; // the last frames the gateway received
        const char* said;
    };
    const Case cases[] = {
        {{}, {"Wrap77=ON"}, {cmd1, "Wrap77=off", cmd1}, {wrapped, inner}, "Wrap77: requests to sub-devices go inside Cmd 77."},
        {{"--wrap77"}, {}, {cmd1}, {wrapped}, ""},
        {{}, {}, {cmd1}, {inner}, ""},
        // The gateway's own request goes as it is.
        {{"--wrap77"}, {}, {"82,A6,FF,00,00,01,01,00"}, {BuildRequestFrame(0x26FF, 0x000001, 1, nullptr, 0)}, ""},
        // A device whose card and channel no Cmd 84 told: as it is, said so.
        {{"--wrap77"}, {}, {"82,A6,0B,00,01,02,01,00"}, {BuildRequestFrame(0x260B, 0x000102, 1, nullptr, 0)},
         "Wrap77: the I/O card and channel of 260B000102 are not known; the request goes as it is."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {gateway};
        lines.insert(lines.end(), c.before.begin(), c.before.end());
        lines.insert(lines.end(), learn.begin() + 1, learn.end());
        lines.insert(lines.end(), c.after.begin(), c.after.end());
        std::vector<std::string> arguments = c.options;
        arguments.push_back(WriteRequestFile(lines));
        const std::size_t before = sim->ReceivedFrames().size();
        ASSERT_EQ(RunConsole(arguments), kExitRunOk) << output;
        const std::vector<std::vector<uint8_t>> frames = sim->ReceivedFrames();
        ASSERT_EQ(frames.size(), before + 2 + c.last.size());
        EXPECT_EQ(std::vector<std::vector<uint8_t>>(frames.end() - static_cast<std::ptrdiff_t>(c.last.size()),
                                                    frames.end()),
                  c.last);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }

    // A Wrap77 line needs ON or OFF; the run ends there.
    EXPECT_EQ(RunConsole({WriteRequestFile({gateway, "Wrap77=maybe", cmd1})}), kExitRunFailed);
    EXPECT_NE(output.find("Error: Invalid Wrap77 Cmd: 'Wrap77=maybe'."), std::string::npos) << output;
}

} // namespace
