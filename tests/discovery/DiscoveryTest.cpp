// Discovery through the dialog's button, and its steps on their own, against
// the gateway simulator on loopback.
#include <chrono>
#include <optional>

#include "DiscoveryFixture.h"
#include "gateway/GatewaySimulator.h"
#include "text/TextError.h"

using namespace discovery_test;

namespace {

// How the dialog's Get Device List lists the devices.
void SetWay(CClientDlg& dialog, DiscoveryWay way)
{
    SessionBehaviour behaviour = dialog.Behaviour();
    behaviour.discoveryWay = way;
    dialog.SetBehaviour(behaviour);
}

SimDevice Device(uint32_t id, uint8_t revision = 7)
{
    return SimDevice{kDeviceType, id, revision, "PT-" + std::to_string(id)};
}

std::vector<SimDevice> Devices(std::size_t count, uint32_t firstId)
{
    std::vector<SimDevice> devices;
    for (std::size_t i = 0; i < count; ++i) devices.push_back(Device(firstId + static_cast<uint32_t>(i)));
    return devices;
}

// The pane's messages, one per paragraph.
std::vector<std::string> Paragraphs(const std::string& messages)
{
    std::vector<std::string> paragraphs;
    std::size_t at = 0;
    for (std::size_t end; (end = messages.find("\r\n\r\n", at)) != std::string::npos; at = end + 4) {
        paragraphs.push_back(messages.substr(at, end - at));
    }
    return paragraphs;
}

// Whether the pane holds only requests each followed by its response.
bool OnlyRenderings(const std::string& messages)
{
    std::vector<std::string> paragraphs = Paragraphs(messages);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (paragraphs[i].rfind(kStamp + (i % 2 == 0 ? "Request: " : "Response:"), 0) != 0) return false;
    }
    return paragraphs.size() % 2 == 0;
}

class DiscoveryTest : public DiscoveryFixture {
protected:
    void TearDown() override
    {
        DiscoveryFixture::TearDown();
        if (sim) sim->Stop();
    }

    void Start(GatewaySimConfig config)
    {
        config.port = 0;
        sim = std::make_unique<GatewaySimulator>(std::move(config));
        sim->Start();
        Connect(sim->Port());
    }

    // Presses Get Device List; checks what every press leaves behind.
    void Press()
    {
        int onsBefore = view.waitCursorOns;
        dlg->OnGetDeviceList();
        EXPECT_EQ(view.waitCursorOns, onsBefore + 1);
        EXPECT_FALSE(view.waitCursor);
        EXPECT_EQ(view.text[IDC_MESSAGES], dlg->m_strMessages);
        EXPECT_GT(view.scrolls, 0);
    }

    std::vector<SentCommand> Sent() const { return SentCommands(sim->ReceivedFrames()); }
    std::vector<std::vector<uint8_t>> ListRequests() const { return ListRequestData(sim->ReceivedFrames()); }

    std::unique_ptr<GatewaySimulator> sim;
};

TEST_F(DiscoveryTest, FullRunAsksGatewayThenEachDeviceAndListsGatewayFirst)
{
    GatewaySimConfig config;
    config.devices = {Device(0x0A01), Device(0x0B02), Device(0x0C03)};
    Start(config);
    Press();

    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(RecordIds().size(), 4u);
    const std::vector<SentCommand> expected = {
        {kShortAddress, 0}, {1, 20},       {1, 128},      {1, 170},      {0x0A01, 0},
        {0x0A01, 20},       {0x0B02, 0},   {0x0B02, 20},  {0x0C03, 0},   {0x0C03, 20},
    };
    EXPECT_EQ(Sent(), expected);
    auto frames = sim->ReceivedFrames();
    ASSERT_EQ(frames.size(), expected.size());
    EXPECT_EQ(frames[0], std::vector<uint8_t>(kShortCmd0Frame.begin(), kShortCmd0Frame.end()));
    const uint8_t listData[3] = {0, 0, 0};
    EXPECT_EQ(frames[3], BuildRequestFrame(kGatewayType, kGatewayId, 170, listData, 3));
    EXPECT_EQ(frames[4], BuildRequestFrame(kDeviceType, 0x0A01, 0, nullptr, 0));

    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, 0x0A01, 0x0B02, 0x0C03}));
    const auto& list = dlg->DeviceList();
    EXPECT_EQ(list[0]->GetParent(), nullptr);
    EXPECT_EQ(list[0]->GetNumOfDevices(), 3);
    EXPECT_EQ(list[3]->GetParent(), list[0].get());
    EXPECT_EQ(list[2]->GetTag(), "PT-" + std::to_string(0x0B02));
    EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "PT-2561", "PT-2818", "PT-3075"}));
    EXPECT_EQ(view.selectedTag, 0);

    // Each exchange shows its request and its response, and nothing else.
    EXPECT_EQ(Paragraphs(dlg->m_strMessages).size(), 2 * expected.size());
    EXPECT_TRUE(OnlyRenderings(dlg->m_strMessages));
}

TEST_F(DiscoveryTest, ListRequestsCarryTheIndexOfTheNextEntry)
{
    struct Case {
        const char* name;
        std::size_t listed;
        std::optional<uint16_t> reported;
        unsigned perReply;
        std::vector<unsigned> indexes;
    };
    const Case cases[] = {
        {"no devices", 0, std::nullopt, 8, {0}},
        {"count 0, entries all taken", 2, 0, 8, {0}},
        {"four per reply", 10, std::nullopt, 4, {0, 4, 8}},
        {"300 devices", 300, std::nullopt, 32, {0, 32, 64, 96, 128, 160, 192, 224, 256, 288}},
        {"reply without entries below the count", 2, 5, 8, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySimConfig config;
        config.devices = Devices(c.listed, 0x010000);
        config.reportedDeviceCount = c.reported;
        config.entriesPerReply = c.perReply;
        view = RecordingView();
        Start(config);
        Press();

        std::vector<std::vector<uint8_t>> expected;
        for (unsigned index : c.indexes) expected.push_back(IndexData(index));
        EXPECT_EQ(ListRequests(), expected);
        EXPECT_EQ(dlg->DeviceList().size(), 1 + c.listed);
        EXPECT_EQ(view.tags.size(), 1 + c.listed);
        EXPECT_FALSE(ButtonEnabled());
        EXPECT_TRUE(OnlyRenderings(dlg->m_strMessages));
    }
}

TEST_F(DiscoveryTest, FailedDeviceIsPassedOverAndTheRestAskedForAgain)
{
    constexpr uint32_t A = 0x0A01, B = 0x0B02, C = 0x0C03, D = 0x0D04;
    struct Case {
        SimFault fault;
        int command;
        uint8_t value;
        const char* error;
        bool responseShown; // the failed reply's rendering follows the error line
        bool recordKept;
    };
    const Case cases[] = {
        {SimFault::WrongVersion, 0, 0, "GetConnectedDevices failed sending Cmd 0 to device.", false, false},
        {SimFault::WrongMsgType, 0, 0, "GetConnectedDevices Cmd 0 received an invalid response msg type.", true,
         false},
        {SimFault::ResponseCode, 0, 8, "GetConnectedDevices Cmd 0 sub device returned an Error Response Status code.",
         true, false},
        {SimFault::WrongCommand, 0, 0, "CreateHartDevice Error: Invalid Command Response.", false, false},
        {SimFault::WrongVersion, 20, 0, "GetDeviceTag failed sending Cmd: 20.", false, true},
        {SimFault::WrongMsgType, 20, 0, "GetDeviceTag Cmd: 20 received an invalid response msg type.", true, true},
        {SimFault::ResponseCode, 20, 5, "GetDeviceTag Cmd 20 returned an Error Response Status code.", true, true},
        {SimFault::WrongCommand, 20, 0, "GetHARTDeviceTag Error: Invalid Command Response.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        GatewaySimConfig config;
        config.devices = {Device(A), Device(B), Device(C), Device(D)};
        config.faults = {SimFaultRule{c.fault, B, c.command, c.value, 0}};
        view = RecordingView();
        Start(config);
        Press();

        EXPECT_FALSE(ButtonEnabled());
        EXPECT_EQ(ListRequests(), (std::vector<std::vector<uint8_t>>{IndexData(0), IndexData(2)}));
        std::vector<uint32_t> records = {kGatewayId, A, C, D};
        if (c.recordKept) records.insert(records.begin() + 2, B);
        EXPECT_EQ(RecordIds(), records);
        EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "PT-2561", "PT-3075", "PT-3332"}));

        const std::string& messages = dlg->m_strMessages;
        std::size_t at = messages.find(Line(c.error));
        ASSERT_NE(at, std::string::npos);
        std::string next = messages.substr(at + Line(c.error).size(), kStamp.size() + 9);
        EXPECT_EQ(next, kStamp + (c.responseShown ? "Response:" : "Request: "));
    }
}

TEST_F(DiscoveryTest, ZeroDeviceIdEndsTheBatchBeforeAnythingIsSent)
{
    GatewaySimConfig config;
    config.devices = {Device(0x0A01), Device(0), Device(0x0C03)};
    Start(config);
    Press();

    EXPECT_NE(dlg->m_strMessages.find(Line("SendCmd0 Invalid arguments.")), std::string::npos);
    const std::vector<SentCommand> expected = {
        {kShortAddress, 0}, {1, 20}, {1, 128}, {1, 170}, {0x0A01, 0}, {0x0A01, 20},
        {1, 170},           {0x0C03, 0}, {0x0C03, 20},
    };
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(ListRequests(), (std::vector<std::vector<uint8_t>>{IndexData(0), IndexData(2)}));
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, 0x0A01, 0x0C03}));
    EXPECT_FALSE(ButtonEnabled());
}

TEST_F(DiscoveryTest, SendCmd0WithLongAddressRefusesZeroTypeOrId)
{
    GatewaySimConfig config;
    config.devices = {Device(0x0A01)};
    Start(config);
    struct Case {
        uint16_t type;
        uint32_t id;
    };
    ConnectHost(sim->Port());
    for (const Case& c : {Case{0, 0x0A01}, Case{kDeviceType, 0}, Case{0, 0}}) {
        try {
            host->discovery.SendCmd0(c.type, c.id, true);
            ADD_FAILURE() << "no error for " << c.type << ", " << c.id;
        } catch (const CTextError& error) {
            EXPECT_STREQ(error.GetText(), "SendCmd0 Invalid arguments.");
        }
    }
    EXPECT_TRUE(sim->ReceivedFrames().empty());

    // Without the long address, type and ID are not looked at.
    std::unique_ptr<CHartResponse> response = host->discovery.SendCmd0(0, 0, false);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(Sent(), (std::vector<SentCommand>{{kShortAddress, 0}}));
    response = host->discovery.SendCmd0(kDeviceType, 0x0A01, true);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(sim->ReceivedFrames().back(), BuildRequestFrame(kDeviceType, 0x0A01, 0, nullptr, 0));
}

TEST_F(DiscoveryTest, TagCommandFollowsTheDevicesHartRevision)
{
    GatewaySimConfig config;
    config.gateway.hartRevision = 5;
    config.devices = {Device(0x0005, 5), Device(0x0006, 6), Device(0x0007, 7), Device(0x0008, 8)};
    Start(config);
    Press();

    const std::vector<SentCommand> expected = {
        {kShortAddress, 0}, {1, 20},     {1, 128},    {1, 170},    {0x0005, 0}, {0x0005, 13},
        {0x0006, 0},        {0x0006, 13}, {0x0007, 0}, {0x0007, 20}, {0x0008, 0}, {0x0008, 20},
    };
    EXPECT_EQ(Sent(), expected);
    // Packed tags come back as their eight characters.
    EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "PT-5    ", "PT-6    ", "PT-7", "PT-8"}));
    EXPECT_FALSE(ButtonEnabled());
}

TEST_F(DiscoveryTest, FailedGatewayRequestEndsTheRunAndKeepsWhatWasAdded)
{
    struct Case {
        SimFault fault;
        int command;
        const char* error;
        bool responseShown;
        std::size_t records;
        std::size_t tags;
    };
    const Case cases[] = {
        {SimFault::WrongVersion, 0, "GetDeviceList failed sending Cmd 0 to Gateway.", false, 0, 0},
        {SimFault::WrongMsgType, 0, "GetDeviceList Cmd 0 received an invalid response msg type from Gateway.", true, 0,
         0},
        // An error reply in a short frame has 7 data bytes.
        {SimFault::ResponseCode, 0, "GetDeviceList Cmd 0 Response has an invalid response byte count from Gateway.",
         true, 0, 0},
        {SimFault::WrongCommand, 0, "CreateHartDevice Error: Invalid Command Response.", false, 0, 0},
        {SimFault::ResponseCode, 20, "GetDeviceTag Cmd 20 returned an Error Response Status code.", true, 1, 0},
        {SimFault::WrongVersion, 128, "GetVELNParams failed sending Cmd 128 to Gateway.", false, 1, 1},
        {SimFault::WrongMsgType, 128, "GetVELNParams Cmd 128 received an invalid response msg type from Gateway.",
         true, 1, 1},
        {SimFault::ResponseCode, 128, "GetVELNParams Cmd 128 returned an Error Response Status code.", true, 1, 1},
        {SimFault::WrongCommand, 128, "GetGatewayNumOfDevices Error: Invalid Command Response.", false, 1, 1},
        {SimFault::WrongVersion, 170, "GetConnectedDevices failed sending Cmd 170.", false, 1, 1},
        {SimFault::WrongMsgType, 170, "GetConnectedDevices Cmd 170 received an invalid response msg type.", true, 1,
         1},
        {SimFault::ResponseCode, 170, "GetConnectedDevices Cmd 170 returned an Error Response Status code.", true, 1,
         1},
        {SimFault::WrongCommand, 170, "GetConnectedDevices received invalid response.", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        GatewaySimConfig config;
        config.devices = {Device(0x0A01), Device(0x0B02)};
        config.faults = {SimFaultRule{c.fault, kGatewayId, c.command, 0, 0}};
        view = RecordingView();
        Start(config);
        Press();

        EXPECT_TRUE(ButtonEnabled());
        EXPECT_EQ(dlg->DeviceList().size(), c.records);
        EXPECT_EQ(view.tags.size(), c.tags);
        EXPECT_EQ(view.selectedTag, c.tags == 0 ? -1 : 0);
        EXPECT_EQ(Sent().back().command, c.command);

        // The run ends with the error line and, when a reply came, its rendering.
        const std::string& messages = dlg->m_strMessages;
        std::size_t at = messages.rfind(Line(c.error));
        ASSERT_NE(at, std::string::npos);
        std::string rest = messages.substr(at + Line(c.error).size());
        if (c.responseShown) {
            EXPECT_EQ(rest.rfind(kStamp + "Response:", 0), 0u);
            EXPECT_EQ(Paragraphs(rest).size(), 1u);
        } else {
            EXPECT_EQ(rest, "");
        }
    }
}

TEST_F(DiscoveryTest, FailedRunLeavesTheButtonAndAnotherPressAddsAgain)
{
    GatewaySimConfig config;
    config.devices = {Device(0x0A01)};
    config.faults = {SimFaultRule{SimFault::ResponseCode, kGatewayId, 128, 0, 0}};
    Start(config);
    Press();
    Press();
    EXPECT_TRUE(ButtonEnabled());
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, kGatewayId}));
    EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "VELNGW01"}));
    EXPECT_EQ(view.selectedTag, 0);

    sim->SetFaults({});
    Press();
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, kGatewayId, kGatewayId, 0x0A01}));
    EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "VELNGW01", "VELNGW01", "PT-2561"}));
    EXPECT_EQ(ListRequests().back(), IndexData(0));
    // The press after a run that took an entry asks for the list from its
    // start again.
    Press();
    EXPECT_EQ(ListRequests().back(), IndexData(0));
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, kGatewayId, kGatewayId, 0x0A01, kGatewayId, 0x0A01}));
}

TEST_F(DiscoveryTest, IndexStopsAtTheTopOfItsRangeInsteadOfStartingOver)
{
    // Entries 0..65532 are one silent device: a run that started the list
    // over would wait for it and lose the session.
    constexpr uint32_t kSilent = 0x00FFFE;
    GatewaySimConfig config;
    config.devices.assign(65533, Device(kSilent));
    for (uint32_t id : {0x0E0001u, 0x0E0002u, 0x0E0003u}) config.devices.push_back(Device(id));
    config.faults = {SimFaultRule{SimFault::NoReply, kSilent, std::nullopt, 0, 0}};
    Start(config);

    CHartDevice gateway(kGatewayType, kGatewayId, 7, nullptr);
    gateway.SetNumOfDevices(65535);
    dlg.reset();
    ConnectHost(sim->Port());
    host->discovery.ResetDeviceIndex(65533);
    EXPECT_TRUE(host->discovery.GetConnectedDevices(&gateway));

    EXPECT_EQ(host->discovery.DeviceIndex(), 65535);
    const std::vector<SentCommand> expected = {
        {1, 170}, {0x0E0001, 0}, {0x0E0001, 20}, {0x0E0002, 0}, {0x0E0002, 20},
    };
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(ListRequests(), (std::vector<std::vector<uint8_t>>{IndexData(65533)}));
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{0x0E0001, 0x0E0002}));
    EXPECT_EQ(host->discovery.Devices()[0]->GetParent(), &gateway);
}

TEST_F(DiscoveryTest, MissingGatewayRecordIsAnErrorLine)
{
    GatewaySessionOptions options;
    options.clock = &clock;
    host = std::make_unique<RecordingHost>(options);
    EXPECT_FALSE(host->discovery.GetVELNParams(nullptr));
    EXPECT_FALSE(host->discovery.GetConnectedDevices(nullptr));
    EXPECT_EQ(host->messages, Line("GetVELNParams has invalid argument. pGateway is null.") +
                                      Line("GetConnectedDevices has invalid argument. pGateway is null."));
}

} // namespace

namespace {

// A wait the user cancels (Esc in the window) ends the whole discovery: the
// exchange cancelled is the last one sent, one line says so in place of the
// step's failure, and nothing more is tried on the closed socket (before, a
// cancelled device was passed over and Cmd 170 asked again).
TEST_F(DiscoveryTest, ACancelledWaitEndsTheWholeDiscoveryWithOneLine)
{
    constexpr uint32_t A = 0x0A01, B = 0x0B02, C = 0x0C03;
    const std::vector<SentCommand> gatewaySteps = {{kShortAddress, 0}, {int(kGatewayId), 20}, {int(kGatewayId), 128}};
    struct Case {
        const char* name;
        uint32_t deviceId; // the request whose reply never comes, and whose wait is cancelled
        int command;
        std::vector<SentCommand> sentAfterTheGateway;
    };
    const Case cases[] = {
        {"the gateway's list", kGatewayId, 170, {{int(kGatewayId), 170}}},
        {"a device's identity", B, 0, {{int(kGatewayId), 170}, {int(A), 0}, {int(A), 20}, {int(B), 0}}},
        {"a device's tag", B, 20, {{int(kGatewayId), 170}, {int(A), 0}, {int(A), 20}, {int(B), 0}, {int(B), 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySimConfig config;
        config.port = 0;
        config.devices = {Device(A), Device(B), Device(C)};
        config.faults = {SimFaultRule{SimFault::NoReply, c.deviceId, c.command, 0, 0}};
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
        std::vector<SentCommand> expected = gatewaySteps;
        expected.insert(expected.end(), c.sentAfterTheGateway.begin(), c.sentAfterTheGateway.end());

        // Esc, as the window's wait takes it, once the request that gets no
        // reply is the last the gateway received.
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 10000; // only the cancel ends the wait
        options.clock = &clock;
        options.client.waitHook = [this, &expected](const ClientWait& wait) {
            return wait.kind == ClientWait::Kind::Reply && sim->ReceivedFrames().size() == expected.size();
        };
        host = std::make_unique<RecordingHost>(options);
        ASSERT_TRUE(host->session.Connect("127.0.0.1", sim->Port(), 600000));
        host->messages.clear();

        EXPECT_EQ(host->discovery.GetDeviceList(), 0);
        EXPECT_EQ(Sent(), expected);
        // The cancelled exchange's own lines, then the discovery's one line.
        const std::string& messages = host->messages;
        const std::string end = kStamp + "Get HART Response cancelled by the user..\r\n" + kStamp +
                                "Failed getting Hart Response.  Close the Veln socket..\r\n\r\n" +
                                Line("Get Device List cancelled by the user.");
        ASSERT_GE(messages.size(), end.size());
        EXPECT_EQ(messages.substr(messages.size() - end.size()), end) << messages;
        EXPECT_EQ(messages.find("cancelled by the user"), messages.size() - end.size() + kStamp.size() + 18);
        EXPECT_EQ(messages.find("Socket is closed"), std::string::npos);
        EXPECT_FALSE(host->session.IsConnected());
        host.reset();
        sim->Stop();
    }
}

} // namespace

// --- HART 7 I/O systems: Cmd 74 and 84, sub-devices on cards and channels.

namespace {

// A simulator clock twenty times faster than the real one, so the loops'
// times pass quickly.
void RunFast(GatewaySimConfig& config)
{
    constexpr double kRate = 20.0;
    const auto start = std::chrono::steady_clock::now();
    config.clockMs = [start] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<int64_t>(kRate * std::chrono::duration<double, std::milli>(elapsed).count());
    };
    config.clockRate = kRate;
}

std::vector<SimDevice> SubDevices(std::size_t count)
{
    std::vector<SimDevice> devices;
    for (std::size_t i = 0; i < count; ++i) {
        devices.push_back(SimDevice{static_cast<uint16_t>(0x260A + i % 3), static_cast<uint32_t>(0x000101 + i),
                                    static_cast<uint8_t>(5 + i % 3), "SUBD-" + std::to_string(101 + i)});
    }
    return devices;
}

const std::string kSwitchLine =
    "GetVELNParams: the Gateway does not implement Cmd 128; listing its sub-devices by Cmd 74 and Cmd 84.";

} // namespace

TEST_F(DiscoveryTest, IoSystemGatewayListsSixteenSubDevicesOnFourChannelsWithLoopTiming)
{
    GatewaySimConfig config;
    config.kind = SimGatewayKind::IoSystem;
    config.devices = SubDevices(16);
    config.loopTiming = true;
    config.channels = 4;
    RunFast(config);
    Start(config);
    Press();

    EXPECT_FALSE(ButtonEnabled());
    ASSERT_EQ(RecordIds().size(), 17u);
    const auto& list = dlg->DeviceList();
    EXPECT_FALSE(list[0]->GetIoChannel());
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->GetDeviceId(), 0x000100 + i);
        EXPECT_EQ(list[i]->GetParent(), list[0].get());
        ASSERT_TRUE(list[i]->GetIoChannel());
        EXPECT_EQ(*list[i]->GetIoChannel(), (HartIoChannel{0, static_cast<uint8_t>((i - 1) % 4)}));
    }
    EXPECT_EQ(view.tags.size(), 17u);
    EXPECT_EQ(view.tags[16], "SUBD-116");
    // The gateway's own way up to its device count, one line, then Cmd 74,
    // Cmd 84 for indexes 1 to 16, and each sub-device's Cmd 0 and tag.
    const std::vector<SentCommand> sent = Sent();
    ASSERT_EQ(sent.size(), 4u + 16u + 2u * 16u);
    EXPECT_EQ(std::vector<SentCommand>(sent.begin(), sent.begin() + 5),
              (std::vector<SentCommand>{{kShortAddress, 0}, {1, 20}, {1, 128}, {1, 74}, {1, 84}}));
    std::vector<std::vector<uint8_t>> indexes;
    for (const std::vector<uint8_t>& frame : sim->ReceivedFrames())
        if (frame.size() == 11 && frame[6] == 84) indexes.emplace_back(frame.begin() + 8, frame.begin() + 10);
    ASSERT_EQ(indexes.size(), 16u);
    EXPECT_EQ(indexes.front(), (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ(indexes.back(), (std::vector<uint8_t>{0x00, 0x10}));
    EXPECT_EQ(sent.back(), (SentCommand{0x000110, 13 + 7 * (15 % 3 == 2)}));
    const std::size_t switchAt = dlg->m_strMessages.find(Line(kSwitchLine));
    EXPECT_NE(switchAt, std::string::npos);
    EXPECT_EQ(dlg->m_strMessages.find(Line(kSwitchLine), switchAt + 1), std::string::npos);
    EXPECT_LT(dlg->m_strMessages.find("GetVELNParams Cmd 128 returned an Error Response Status code."), switchAt);
    EXPECT_EQ(dlg->m_strMessages.find("out of range"), std::string::npos);
    EXPECT_GT(sim->LoopBusyMs(), 0);
}

TEST_F(DiscoveryTest, PartsWayAgainstThePartsGatewayIsByteForByteTheAutomaticOne)
{
    // The same run with each way: the same datagrams and the same pane.
    std::vector<std::vector<uint8_t>> datagrams[2];
    std::string messages[2];
    const DiscoveryWay ways[2] = {DiscoveryWay::Parts, DiscoveryWay::Auto};
    for (int run = 0; run < 2; ++run) {
        GatewaySimConfig config;
        config.devices = Devices(3, 0x0A01);
        Start(config);
        SetWay(*dlg, ways[run]);
        Press();
        datagrams[run] = sim->ReceivedDatagrams();
        messages[run] = dlg->m_strMessages;
        sim->Stop();
    }
    EXPECT_EQ(datagrams[0].size(), 1u + 10u); // the session start, then the ten exchanges
    EXPECT_EQ(datagrams[0], datagrams[1]);
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(messages[1].find("Cmd 74"), std::string::npos);
}

TEST_F(DiscoveryTest, IoSystemWayAsksNoDeviceCountAndAutoStopsAtTheGatewaysFailure)
{
    struct Case {
        DiscoveryWay way;
        SimGatewayKind kind;
        std::vector<SentCommand> firstSent;
        bool succeeds;
    };
    const Case cases[] = {
        {DiscoveryWay::IoSystem, SimGatewayKind::IoSystem, {{kShortAddress, 0}, {1, 20}, {1, 74}, {1, 84}}, true},
        {DiscoveryWay::IoSystem, SimGatewayKind::Wireless, {{kShortAddress, 0}, {1, 20}, {1, 74}, {1, 84}}, true},
        // The parts way alone ends where the gateway refuses its count.
        {DiscoveryWay::Parts, SimGatewayKind::IoSystem, {{kShortAddress, 0}, {1, 20}, {1, 128}}, false},
    };
    for (const Case& c : cases) {
        GatewaySimConfig config;
        config.kind = c.kind;
        config.devices = SubDevices(2);
        Start(config);
        SetWay(*dlg, c.way);
        Press();
        std::vector<SentCommand> sent = Sent();
        sent.resize(std::min(sent.size(), c.firstSent.size()));
        EXPECT_EQ(sent, c.firstSent);
        EXPECT_EQ(dlg->GetDeviceList() != 0, c.succeeds);
        EXPECT_EQ(dlg->m_strMessages.find(kSwitchLine), std::string::npos);
        EXPECT_EQ(RecordIds().size(), c.succeeds ? 6u : 2u); // two runs
        sim->Stop();
    }
}

TEST_F(DiscoveryTest, SubDeviceIndexOutOfRangeIsSaidAndCounted)
{
    GatewaySimConfig config;
    config.kind = SimGatewayKind::IoSystem;
    config.devices = SubDevices(3);
    // Every Cmd 84 answered with "invalid selection": the list ends at once.
    config.faults.push_back(SimFaultRule{SimFault::ResponseCode, kGatewayId, 84, 2});
    Start(config);
    SetWay(*dlg, DiscoveryWay::IoSystem);
    Press();

    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(RecordIds().size(), 1u);
    EXPECT_NE(dlg->m_strMessages.find(Line("GetSubDevices Cmd 84 sub-device index 1 is out of range.")),
              std::string::npos);
    EXPECT_NE(dlg->m_strMessages.find(Line("GetSubDevices: 1 Cmd 84 reply was out of range.")), std::string::npos);
    // Only the first index was asked.
    std::size_t asked = 0;
    for (const SentCommand& sent : Sent()) asked += sent.command == 84;
    EXPECT_EQ(asked, 1u);
}

TEST_F(DiscoveryTest, SendWrapsASubDevicesRequestInCmd77AndItsReplyIsDecoded)
{
    GatewaySimConfig config;
    config.kind = SimGatewayKind::IoSystem;
    config.devices = SubDevices(6);
    config.channels = 4;
    Start(config);
    SetWay(*dlg, DiscoveryWay::IoSystem);
    dlg->SetDecodeResponses(true);
    Press();
    ASSERT_EQ(view.tags.size(), 7u);
    // The gateway has no card and channel: the box stays disabled.
    EXPECT_FALSE(view.IsControlEnabled(IDC_CMD77_WRAP));
    view.selectedTag = 6; // SUBD-106, device 5, on channel 1
    dlg->OnSelchangeDeviceTag();
    EXPECT_TRUE(view.IsControlEnabled(IDC_CMD77_WRAP));
    view.checked[IDC_CMD77_WRAP] = true;
    view.text[IDC_CMD] = "1";
    view.text[IDC_DATA] = "";
    dlg->m_strMessages.clear();
    dlg->OnSend();

    const std::vector<uint8_t> inner = BuildRequestFrame(0x260C, 0x000106, 1, nullptr, 0);
    std::vector<uint8_t> data{0, 1, 5};
    data.insert(data.end(), inner.begin(), inner.end() - 1);
    EXPECT_EQ(sim->ReceivedFrames().back(), BuildRequestFrame(kGatewayType, kGatewayId, 77, data.data(), data.size()));
    EXPECT_NE(dlg->m_strMessages.find("Decoded: Cmd 77 Send Command To Sub-Device; status: success (0); device "
                                      "status: 0x00; I/O card 0; channel 1; sub-device reply [Cmd 1 Read Primary "
                                      "Variable; status: success (0); device status: 0x00; PV "),
              std::string::npos)
        << dlg->m_strMessages;
    EXPECT_TRUE(view.warnings.empty());

    // Unticked, the same Send goes to the sub-device's own long address.
    view.checked[IDC_CMD77_WRAP] = false;
    dlg->OnSend();
    EXPECT_EQ(sim->ReceivedFrames().back(), inner);
}

// Several questions under way (--parallel): the same devices, cards,
// channels and tags as one at a time, found through either way.
TEST_F(DiscoveryTest, ParallelQuestionsFindTheSameDevicesAsOneAtATime)
{
    for (const SimGatewayKind kind : {SimGatewayKind::Parts, SimGatewayKind::IoSystem}) {
        std::vector<std::string> found[2];
        for (int run = 0; run < 2; ++run) {
            GatewaySimConfig config;
            config.kind = kind;
            config.devices = SubDevices(16);
            config.loopTiming = true;
            config.channels = 4;
            RunFast(config);
            Start(config);
            SessionBehaviour behaviour = dlg->Behaviour();
            behaviour.parallel = run == 0 ? 1 : 4;
            dlg->SetBehaviour(behaviour);
            const std::size_t tagsBefore = view.tags.size();
            Press();
            for (const auto& device : dlg->DeviceList()) {
                const std::optional<HartIoChannel> where = device->GetIoChannel();
                found[run].push_back(std::to_string(device->GetDeviceId()) + " " + device->GetTag() + " " +
                                     (where ? std::to_string(where->card) + "/" + std::to_string(where->channel)
                                            : std::string("-")));
            }
            EXPECT_EQ(view.tags.size() - tagsBefore, 17u);
            EXPECT_EQ(dlg->m_strMessages.find("failed"), std::string::npos) << dlg->m_strMessages;
            sim->Stop();
        }
        EXPECT_EQ(found[1], found[0]);
        EXPECT_EQ(found[0].size(), 17u);
    }
}
