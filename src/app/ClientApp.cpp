#include "app/ClientApp.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ChannelRequest.h"
#include "app/CommandLine.h"
#include "app/ConsoleKeyboard.h"
#include "app/ConsoleMonitor.h"
#include "app/ConsoleRun.h"
#include "app/DiscoveredDevicesText.h"
#include "batch/RequestFileGrammar.h"
#include "batch/RequestFileReader.h"
#include "client/DroppedReply.h"
#include "transcript/DroppedReplyText.h"
#include "facts/AskedDevices.h"
#include "outputs/InventoryFile.h"
#include "outputs/MqttPublisher.h"
#include "outputs/MqttTopics.h"
#include "platform/Clock.h"
#include "platform/ConsoleKeys.h"
#include "platform/ConsoleOutput.h"
#include "platform/EndingSignals.h"
#include "platform/ProcessIdentity.h"
#include "session/GatewaySession.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

// The gateway of --discover: its port when none is given, and the
// inactivity close time its session asks for.
constexpr int kDiscoverGatewayPort = 20004;
constexpr int kDiscoverInactivityCloseTime = 600000;
constexpr const char* kUsageText = "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n";
constexpr const char* kVersionText = "UdpTalvane 1.0\n";
// How soon a Sleep line hears of a signal that ends the program.
constexpr int64_t kSleepSliceMs = 20;

bool EndingSignalCaught()
{
    return CaughtEndingSignal() != 0;
}

// A Sleep line's wait, cut short by a signal that ends the program: slices of
// the clock's Sleep up to the line's deadline, the signal looked at between.
void SleepUnlessEnding(const IClock& clock, uint32_t milliseconds)
{
    const int64_t deadline = clock.MonotonicMilliseconds() + milliseconds;
    while (!EndingSignalCaught()) {
        const int64_t left = deadline - clock.MonotonicMilliseconds();
        if (left <= 0) return;
        clock.Sleep(static_cast<uint32_t>(std::min(left, kSleepSliceMs)));
    }
}

// The console run's dialog: every wait for the gateway and every Sleep line
// is cut short by a signal that ends the program, which ends the run too.
ClientDlgOptions ConsoleDialogOptions(ClientDlgOptions options)
{
    ClientWaitHook given = std::move(options.client.waitHook);
    if (!given) {
        options.client.waitHook = [](const ClientWait&) { return EndingSignalCaught(); };
    } else {
        options.client.waitHook = [given](const ClientWait& wait) {
            const bool cancelled = given(wait);
            return EndingSignalCaught() || cancelled;
        };
    }
    if (!options.sleep) {
        const IClock* clock = options.clock ? options.clock : &SystemClock();
        options.sleep = [clock](uint32_t milliseconds) { SleepUnlessEnding(*clock, milliseconds); };
    }
    options.endRunAsked = EndingSignalCaught;
    // The tick of the last reply serves the window's inactivity close alone.
    options.client.replyTicks = false;
    return options;
}

// The first reply of the run dropped for each reason (its transaction id,
// another port) is said once, in words, on standard error; the rest go by
// silently.
void SayFirstDroppedReply(const DroppedReply& dropped)
{
    if (dropped.count != 1) return;
    const std::string text = DroppedReplyText(dropped, "run with --any-transaction-id") + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The publisher's settings of the command line's --mqtt options.
MqttPublisherSettings MqttSettings(const CCommandLineInfo& info)
{
    MqttPublisherSettings settings;
    const MqttBrokerAddress broker = ParseMqttUrl(info.m_strMqttUrl).value_or(MqttBrokerAddress{});
    settings.connection.host = broker.host;
    settings.connection.port = broker.port;
    settings.connection.tls = broker.tls;
    settings.connection.caFile = info.m_strMqttCaFile;
    settings.connection.clientId =
        info.m_strMqttClientId.empty() ? MqttDefaultClientId(HostName(), ProcessId()) : info.m_strMqttClientId;
    if (!info.m_strMqttTopicPrefix.empty()) settings.topicPrefix = info.m_strMqttTopicPrefix;
    // Its words go to standard error at once, from its own thread.
    settings.notes = [](const std::string& note) { WriteErrorText("udptalvane: " + note + "\n"); };
    return settings;
}

// The outputs the command line asks for, each with its settings (none: not asked for).
std::vector<std::pair<OutputKind, std::optional<OutputSettings>>> RunOutputs(const CCommandLineInfo& info)
{
    const auto file = [](const std::string& path) {
        return path.empty() ? std::nullopt : std::optional<OutputSettings>(OutputSettings{path, {}});
    };
    std::optional<OutputSettings> mqtt;
    if (!info.m_strMqttUrl.empty()) mqtt = OutputSettings{std::string(), MqttSettings(info)};
    std::optional<OutputSettings> stats;
    if (info.m_bStats) stats = OutputSettings{};
    return {{OutputKind::Capture, file(info.m_strCaptureFileName)},
            {OutputKind::Csv, file(info.m_strCsvFileName)},
            {OutputKind::Json, file(info.m_strJsonFileName)},
            {OutputKind::Mqtt, std::move(mqtt)},
            {OutputKind::Stats, std::move(stats)}};
}

// The channel the command line asks for, with the key read from its file;
// false with the reason (which names the file, never the key) when the file
// is refused.
bool MakeConsoleChannel(const CCommandLineInfo& info, ChannelSettings& channel, std::string& reason)
{
    ChannelRequest request;
    request.transport = info.m_transport;
    request.pskIdentity = info.m_strPskIdentity;
    request.pskFile = info.m_strPskFile;
    request.certFile = info.m_strCertFile;
    request.keyFile = info.m_strKeyFile;
    request.caFile = info.m_strCaFile;
    std::string why;
    if (MakeChannelSettings(request, channel, why)) return true;
    reason = "--psk-file: " + why;
    return false;
}

} // namespace

CClientApp::CClientApp(ClientAppOptions options) : m_options(std::move(options)) {}

CClientApp::~CClientApp() = default;

bool CClientApp::InitInstance(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");

    if (arguments.empty()) {
        m_consoleMode = false;
        m_exitCode = m_options.runWindow ? m_options.runWindow(argc, argv) : 1;
        return false;
    }

    m_consoleMode = true;
    try {
        CCommandLineInfo info = ParseCommandLine(arguments);
        // Arguments ignored that may not be meant so: said first, on standard error.
        for (const std::string& warning : info.m_warnings) WriteErrorText("udptalvane: " + warning + "\n");
        // Help and version need no key: they end at once.
        if (info.m_strError.empty() && (info.m_bShowHelp || info.m_bShowVersion)) {
            WriteConsoleText(info.m_bShowHelp ? CommandLineHelpText() : kVersionText);
            m_exitCode = kExitRunOk;
            return false;
        }
        m_pKeyboard = std::make_unique<CConsoleKeyboard>(std::make_unique<CConsoleKeys>(m_options.keyDescriptor));
        RunConsoleMode(info);
    } catch (const std::exception& error) {
        // Reading the command line or building the keyboard failed: no key
        // can be waited for.
        WriteConsoleText(CutErrorText(error.what()));
        m_exitCode = kExitRunFailed;
    }
    // The dialog first (its log may still write, its session close goes
    // out), then the signal catch, then the keyboard, which gives the
    // terminal its own mode back.
    m_pDialog.reset();
    EndSignalCatch();
    m_pKeyboard.reset();
    return false;
}

void CClientApp::RunConsoleMode(const CCommandLineInfo& info)
{
    try {
        if (!info.m_strError.empty() || (!info.m_bOpenFile && !info.m_bDiscover && !info.m_bMonitor)) {
            ShowUsage(info.m_strError);
            return;
        }
        ClientDlgOptions dialogOptions = ConsoleDialogOptions(m_options.dialog);
        std::string channelError;
        if (!MakeConsoleChannel(info, dialogOptions.client.channel, channelError)) {
            ShowUsage(channelError);
            return;
        }
        if (info.m_nMaxFileSize) dialogOptions.requestFile.maxFileSize = *info.m_nMaxFileSize;
        if (info.m_nTimeoutSeconds) {
            const uint32_t timeoutMs = *info.m_nTimeoutSeconds * 1000;
            dialogOptions.client.sendTimeoutMs = timeoutMs;
            dialogOptions.client.receiveTimeoutMs = timeoutMs;
            dialogOptions.client.channel.connectTimeoutMs = timeoutMs;
        }
        dialogOptions.client.anyTransactionId = info.m_bAnyTransactionId;
        dialogOptions.client.replyDropped = [told = std::move(dialogOptions.client.replyDropped)](
                                                const DroppedReply& dropped) {
            if (told) told(dropped);
            SayFirstDroppedReply(dropped);
        };
        dialogOptions.client.portMoved = [told = std::move(dialogOptions.client.portMoved)](int port) {
            if (told) told(port);
            WriteErrorText("udptalvane: the gateway now answers from port " + std::to_string(port) + "\n");
        };
        m_pDialog = std::make_unique<CClientDlg>(nullptr, true, std::move(dialogOptions));
        // A sink or file that cannot be had ends the run before it starts.
        auto endBeforeTheRun = [this](const std::string& errorText) {
            m_exitCode = kExitRunFailed;
            m_pDialog->AddMessage(errorText + ".", true);
            m_pKeyboard->PromptAndReadKey(kExitPrompt);
        };
        m_pDialog->SetDecodeResponses(info.m_bDecodeResponses);
        SessionBehaviour behaviour = m_pDialog->Behaviour();
        behaviour.retryBusy = info.m_bRetryBusy;
        behaviour.keepAlive = info.m_bKeepAlive;
        behaviour.reconnect = info.m_bReconnect;
        behaviour.parallel = info.m_nParallel;
        behaviour.discoveryWay = info.m_discoveryWay;
        behaviour.wrap77 = info.m_bWrap77;
        m_pDialog->SetBehaviour(behaviour);
        // The run's outputs, in this order: nothing runs without one asked
        // for, and a run starts only with every one asked for open (a broker
        // that is away is no failure, only a library that cannot be loaded).
        for (const auto& [kind, asked] : RunOutputs(info)) {
            if (!asked) continue;
            const SinkOpenResult opened = m_pDialog->OpenOutput(kind, *asked);
            if (!opened) return endBeforeTheRun(opened.errorText);
        }
        // The inventory is written at the run's end, to a path known to
        // take it from its start.
        if (!info.m_strInventoryFileName.empty()) {
            const SinkOpenResult writable = CheckInventoryFile(info.m_strInventoryFileName);
            if (!writable) return endBeforeTheRun(writable.errorText);
        }
        if (info.m_bDiscover) {
            m_exitCode = RunDiscovery(info);
            return;
        }
        if (info.m_bMonitor) {
            m_exitCode = RunMonitor(info);
            return;
        }
        // The inventory compared with is read before the run (it may be
        // the one the run replaces).
        std::optional<std::vector<InventoryEntry>> older;
        if (!info.m_strInventoryCompareName.empty()) {
            // A signal ends a wait for the old inventory as it ends the run.
            m_pSignalCatch = std::make_unique<CEndingSignalCatch>();
            try {
                older = ReadOldInventory(info);
            } catch (const std::exception& error) {
                m_exitCode = kExitRunFailed;
                const std::string text = CutErrorText(error.what()) + ".";
                m_pDialog->AddMessage(text, true);
                WriteErrorText(text + "\n");
                if (!EndingSignalCaught()) m_pKeyboard->PromptAndReadKey(kExitPrompt);
                return;
            }
        }
        // Only an inventory reads the devices of a console run; the sinks
        // that take its facts keep the store going while they are there.
        CFactStream& facts = m_pDialog->Facts();
        if (info.m_strInventoryFileName.empty() && !older) facts.KeepUnobservedReplies(false);
        // What the run asked, for the comparison: asked for the whole run.
        CAskedDevices asked;
        struct AskedSubscription {
            CFactStream& facts;
            CAskedDevices* asked;
            ~AskedSubscription() { if (asked) facts.Unsubscribe(asked); }
        } subscription{facts, older ? &asked : nullptr};
        if (older) facts.Subscribe(&asked);
        // From here to the dialog's end a signal ends the run, not the program.
        if (!m_pSignalCatch) m_pSignalCatch = std::make_unique<CEndingSignalCatch>();
        // The outputs end and the inventory is written before the prompt.
        CConsoleRun run(*m_pDialog, *m_pKeyboard, info.m_nPasses, EndingSignalCaught, [&](int exitStatus) {
            // Values that never reached the broker fail the run as failed exchanges do.
            if (m_pDialog->FinishOutput(OutputKind::Mqtt) > 0 && exitStatus == kExitRunOk)
                exitStatus = kExitExchangesFailed;
            return EndWithInventory(info, older, asked, exitStatus);
        });
        m_exitCode = run.Run(info.m_strFileName);
    } catch (const std::exception& error) {
        // The run could not be started: a signal ends the program again.
        m_exitCode = kExitRunFailed;
        EndSignalCatch();
        WriteConsoleText(CutErrorText(error.what()));
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
    }
}

std::vector<InventoryEntry> CClientApp::ReadOldInventory(const CCommandLineInfo& info)
{
    const std::string& path = info.m_strInventoryCompareName;
    std::atomic<bool> stopped{false};
    InventoryReadOptions options;
    options.maxFileSize = info.m_nMaxFileSize.value_or(kDefaultMaxInputFileSize);
    options.stopAsked = [&stopped] { return stopped.load() || EndingSignalCaught(); };
    // A regular file is read at once and never waits; anything else may
    // wait for input, so Q is watched for meanwhile.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored) || m_pKeyboard->NeverGivesAKey()) {
        return ReadInventoryFile(path, options);
    }
    std::vector<InventoryEntry> entries;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        try {
            entries = ReadInventoryFile(path, options);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        m_pKeyboard->WakeWatcher();
    });
    try {
        m_pKeyboard->WatchForStopKey([&] { return done.load() || EndingSignalCaught(); }, [&] { stopped = true; });
    } catch (...) {
        stopped = true;
    }
    reader.join();
    if (failure) std::rethrow_exception(failure);
    return entries;
}

std::optional<GatewayValue> CClientApp::GatewayOfRun(const CCommandLineInfo& info, const char* option)
{
    std::optional<GatewayValue> gateway;
    if (!info.m_strGateway.empty()) {
        gateway = GatewayValue{info.m_strGateway, "20004", kDiscoverGatewayPort};
        const GatewayOption split = SplitGatewayOption(info.m_strGateway);
        gateway->address = split.address;
        if (split.portText) {
            gateway->portText = *split.portText;
            const int port = ReadDecimal(gateway->portText);
            if (port < 1 || port > 0xFFFF) {
                ShowUsage("--gateway needs ADDR or ADDR:PORT with a port of 1 to 65535, not '" + info.m_strGateway +
                          "'");
                return std::nullopt;
            }
            gateway->port = port;
        }
    } else if (info.m_bOpenFile) {
        const RequestFileRead read = ReadRequestFile(info.m_strFileName, {}, [] { return false; });
        RequestFileLineView line;
        for (CRequestFileLines::Cursor lines = read.lines.Lines(); !gateway && lines.Next(line);) {
            if (line.kind == LineKind::Gateway) gateway = SplitGatewayValue(std::string(line.data));
        }
    }
    if (!gateway) {
        ShowUsage(std::string(option) + " needs --gateway ADDR[:PORT] or a request file with a GWIPADDR line");
    }
    return gateway;
}

int CClientApp::RunMonitor(const CCommandLineInfo& info)
{
    const std::optional<GatewayValue> gateway = GatewayOfRun(info, "--monitor");
    if (!gateway) return m_exitCode;
    // From here to the dialog's end a signal ends the recording, not the program.
    m_pSignalCatch = std::make_unique<CEndingSignalCatch>();
    if (!m_pDialog->ConnectGateway(gateway->address, gateway->port, kDiscoverInactivityCloseTime)) {
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
        return kExitRunFailed;
    }
    SessionBehaviour behaviour = m_pDialog->Behaviour();
    behaviour.keepAlive = true;
    m_pDialog->SetBehaviour(behaviour);
    const int status = RunConsoleMonitor(*m_pDialog, *m_pKeyboard, EndingSignalCaught);
    m_pDialog->CloseOutput(OutputKind::Mqtt);
    return status;
}

int CClientApp::RunDiscovery(const CCommandLineInfo& info)
{
    const std::optional<GatewayValue> gateway = GatewayOfRun(info, "--discover");
    if (!gateway) return m_exitCode;
    if (!m_pDialog->ConnectGateway(gateway->address, gateway->port, kDiscoverInactivityCloseTime)) {
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
        return kExitRunFailed;
    }
    const int found = m_pDialog->GetDeviceList();
    const std::string table = DiscoveredDevicesText(m_pDialog->DeviceList(), m_pDialog->Facts().Devices());
    // The session ends first (its line said), then the table closes the run.
    m_pDialog->OnDisconnect();
    WriteConsoleText(table);
    return found != 0 ? kExitRunOk : kExitRunFailed;
}

int CClientApp::EndWithInventory(const CCommandLineInfo& info, const std::optional<std::vector<InventoryEntry>>& older,
                                 const CAskedDevices& asked, int exitStatus)
{
    CClientDlg& dialog = *m_pDialog;
    if (!info.m_strInventoryFileName.empty()) {
        const SinkOpenResult written = WriteInventoryFile(info.m_strInventoryFileName, dialog.Facts(), dialog.Clock());
        if (!written) {
            WriteErrorText(written.errorText + ".\n");
            // Not written, the run failed (1 ranks before 3).
            if (exitStatus == kExitRunOk || exitStatus == kExitExchangesFailed) exitStatus = kExitRunFailed;
        }
    }
    if (!older) return exitStatus;
    const std::vector<InventoryEntry> newer =
        MakeInventory(dialog.Facts().Devices(), [](int64_t) { return std::string(); });
    const InventoryComparison comparison =
        CompareInventories(*older, newer, [&](const std::string& address) { return asked.WasAsked(address); });
    std::string text;
    for (const std::string& line : comparison.lines) text += line + "\n";
    text += InventoryComparisonCountsText(comparison, info.m_strInventoryCompareName) + "\n";
    WriteErrorText(text);
    if (comparison.Differs() && info.m_bFailOnChange && exitStatus == kExitRunOk) exitStatus = kExitInventoryChanged;
    return exitStatus;
}

void CClientApp::EndSignalCatch()
{
    if (!m_pSignalCatch) return;
    m_endingSignal = CaughtEndingSignal();
    if (m_endingSignal != 0) m_exitCode = kExitSignalBase + m_endingSignal;
    m_pSignalCatch.reset();
}

void CClientApp::ShowUsage(const std::string& errorText)
{
    m_exitCode = kExitCommandLine;
    if (!errorText.empty()) WriteConsoleText(FormatText("Invalid command line: %s.\r\n", errorText.c_str()));
    WriteConsoleText(kUsageText);
    m_pKeyboard->PromptAndReadKey(kExitPrompt);
}

int CClientApp::ExitInstance()
{
    return m_exitCode;
}
