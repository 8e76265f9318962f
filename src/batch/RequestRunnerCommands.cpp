// The steps of the request-file runner for each kind of command line:
// gateway, log file, sleep and request lines.
#include "batch/RequestRunner.h"

#include <algorithm>
#include <vector>

#include "batch/RequestFileGrammar.h"
#include "batch/RunnerHost.h"
#include "batch/StringTokenizer.h"
#include "log/MessageLog.h"
#include "facts/ReplyFacts.h"
#include "messages/HartFrame.h"
#include "messages/HartSubDeviceCommand.h"
#include "messages/HartMessage.h"
#include "session/GatewaySession.h"
#include "text/Format.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

namespace {

// The inactivity close time a GWIPADDR line sends to the gateway.
constexpr int kRunnerInactivityCloseTime = 600000;

}  // namespace

bool CRequestRunner::RunGatewayCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    return RunGatewayStep(TakeKeywordValue(tokenizer), line);
}

bool CRequestRunner::RunLogFileCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    return RunLogFileStep(TakeKeywordValue(tokenizer), line);
}

bool CRequestRunner::RunSleepCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    return RunSleepStep(TakeKeywordValue(tokenizer), line);
}

bool CRequestRunner::RunRequestLine(CStringTokenizer& tokenizer, const std::string& line)
{
    RequestLineResult request = ReadRequestFields(tokenizer, line);
    if (!request.ok) {
        m_host.AddMessage(request.errorText, true);
        return false;
    }
    if (request.bytes.empty()) return true;
    std::vector<uint8_t> frame = std::move(request.bytes);
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
    return SendRequestFrame(frame.data(), frame.size());
}

bool CRequestRunner::RunGatewayStep(const std::optional<std::string>& value, const std::string& line)
{
    if (m_session.IsConnected()) {
        m_host.AddMessage(
            FormatText("Already connected to a Gateway. Disconnecting connection before running cmd: '%s'.",
                       line.c_str()),
            true);
        m_session.CloseSession();
    }

    std::optional<GatewayValue> gateway;
    if (value) gateway = SplitGatewayValue(*value);
    if (!gateway) {
        m_host.AddMessage(InvalidGatewayCmdText(line), true);
        return false;
    }

    m_host.AddMessage(FormatText("Connecting and initialing Session to Gateway, IpAddr: %s, Port: %s.",
                          gateway->address.c_str(), gateway->portText.c_str()),
               true);
    if (m_session.Connect(gateway->address, gateway->port, kRunnerInactivityCloseTime)) {
        m_bRunnerConnected = true;
        m_lastGatewayValue = value;
        m_strLastGatewayLine = line;
        m_host.RunnerSessionOpened();
        return true;
    }
    m_host.AddMessage(FormatText("Failed connecting the Gateway, IpAddr: %s, Port: %s.", gateway->address.c_str(),
                          gateway->portText.c_str()),
               true);
    return false;
}

bool CRequestRunner::RunLogFileStep(const std::optional<std::string>& value, const std::string& line)
{
    if (!value) {
        m_host.AddMessage(InvalidLogFileCmdText(line), true);
        return false;
    }
    std::string fileName = TrimWhiteSpace(*value);

    if (m_host.Log().IsLogging()) {
        m_host.Log().StopLogging();
        m_bReenableApply = true;
    }
    if (!m_host.Log().StartLogging(fileName)) {
        m_host.AddMessage(m_host.Log().GetErrorText(), true);
        if (auto failure = m_host.Log().GetOpenFailure()) {
            const std::string words = ExplainLogOpenFailure(*failure);
            if (!words.empty()) m_host.Explain(words);
        }
        return false;
    }
    // Said before the flags are set, so the pane still gets it.
    if (!m_bRunnerLogging && !m_host.IsConsoleMode())
        m_host.AddMessage(FormatText("Requests and Responses will be in '%s' file.", fileName.c_str()), true);
    m_host.SetLogActive(true);
    m_bRunnerLogging = true;
    m_strRunnerLogName = fileName;
    return true;
}

bool CRequestRunner::RunSleepStep(const std::optional<std::string>& value, const std::string& line)
{
    if (!value) {
        m_host.AddMessage(InvalidSleepCmdText(line), true);
        return false;
    }
    std::string millisecondsText = TrimWhiteSpace(*value);
    int milliseconds = ReadDecimal(millisecondsText);
    m_host.AddMessage(FormatText("Sleep: %s ms.", millisecondsText.c_str()), true);

    // The wait takes no negative count: such a value waits 0 ms.
    uint32_t wait = milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0;
    if (m_session.IsKeepingAlive()) {
        (void)SleepKeepingAlive(wait, false);
    } else {
        m_sleep(wait);
    }
    // What a gateway that publishes sent meanwhile is shown now, not left to
    // the next request's wait (one that never published is not read here,
    // so its datagrams meet the next wait as they always did).
    if (m_session.PublishedCount() > 0) (void)m_session.ReadPublished();
    return true;
}

bool CRequestRunner::RunWrap77Step(const std::optional<std::string>& value, const std::string& line)
{
    const std::optional<bool> wrap = value ? ReadWrap77Value(TrimWhiteSpace(*value)) : std::nullopt;
    if (!wrap) {
        m_host.AddMessage(InvalidWrap77CmdText(line), true);
        return false;
    }
    if (*wrap) {
        StartWrapping77();
    } else {
        m_bWrap77 = false;
    }
    m_host.AddMessage(*wrap ? "Wrap77: requests to sub-devices go inside Cmd 77." : "Wrap77: requests go as they are.",
                      true);
    return true;
}

void CRequestRunner::StartWrapping77()
{
    m_bWrap77 = true;
    m_session.Facts().KeepUnobservedReplies(true);
}

std::vector<uint8_t> CRequestRunner::WrappedInCmd77(const uint8_t* frame, std::size_t length)
{
    // A short frame reaches the gateway's own polling address.
    const std::size_t start = CountPreambles(frame, length);
    if (length - start < 7 || (frame[start] & kLongAddressFlag) == 0) return {};
    HartLongAddress address;
    std::copy(frame + start + 1, frame + start + 1 + address.size(), address.begin());
    address[0] &= kAddressMask;
    const std::vector<DeviceRecord> devices = m_session.Facts().Devices();
    const DeviceRecord* target = nullptr;
    const DeviceRecord* gateway = nullptr;
    for (const DeviceRecord& device : devices) {
        if (device.isGateway && device.longAddress) gateway = &device;
        if (device.longAddress == address && device.ioCard && device.ioChannel) target = &device;
    }
    // The gateway's own requests go as they are.
    if (gateway && gateway->longAddress == address) return {};
    if (!target || !gateway) {
        m_host.AddMessage(FormatText("Wrap77: the I/O card and channel of %s are not known; the request goes as "
                                     "it is.",
                                     LongAddressText(address).c_str()),
                          true);
        return {};
    }
    const HartLongAddress& via = *gateway->longAddress;
    const auto type = static_cast<uint16_t>(via[0] << 8 | via[1]);
    const uint32_t id = static_cast<uint32_t>(via[2]) << 16 | static_cast<uint32_t>(via[3]) << 8 | via[4];
    const HartIoChannel where{static_cast<uint8_t>(*target->ioCard), static_cast<uint8_t>(*target->ioChannel)};
    try {
        return WrapInSubDeviceCommand(type, id, where, std::vector<uint8_t>(frame + start, frame + length));
    } catch (const CTextError& error) {
        m_host.AddMessage(FormatText("Wrap77: %s The request goes as it is.", error.GetText()), true);
        return {};
    }
}

CRequestRunner::ExchangeEnd CRequestRunner::PlayRequestFrame(const uint8_t* frame, std::size_t length)
{
    if (length == 0) return ExchangeEnd::Answered;
    std::vector<uint8_t> wrapped;
    if (m_bWrap77) wrapped = WrappedInCmd77(frame, length);
    if (!wrapped.empty()) {
        frame = wrapped.data();
        length = wrapped.size();
    }
    ++m_counts.exchanges;
    // Failed until the exchange gives a response with no failure on the way
    // (and when it raises an error).
    ++m_counts.failed;
    const bool wasConnected = m_session.IsConnected();
    return EndOfExchange(m_session.ExchangeAndShow(frame, length), wasConnected);
}

CRequestRunner::ExchangeEnd CRequestRunner::EndOfExchange(const ExchangeOutcome& outcome, bool wasConnected)
{
    // The exchange failed and the client closed the session.
    if (wasConnected && !m_session.IsConnected() && m_bRunnerConnected) m_bSessionLost = true;
    if (outcome && outcome.failures.empty()) --m_counts.failed;
    if (outcome) return ExchangeEnd::Answered;
    m_host.AddMessage("Failed sending Request.", true);
    // The user cancelled the wait: the cancel ends the whole run, as Stop does.
    for (const ExchangeFailure& failure : outcome.failures) {
        if (!failure.IsCancelled()) continue;
        StopRunner();
        return ExchangeEnd::Cancelled;
    }
    return ExchangeEnd::Failed;
}

bool CRequestRunner::IsBatched(const RequestFileLineView& line) const
{
    // A line wrapped in Cmd 77 may say why it goes as it is: it goes alone,
    // so that its words stay with its exchange.
    return m_parallel > 1 && !m_bWrap77 && line.kind == LineKind::Request && !line.failed && !line.data.empty();
}

bool CRequestRunner::TakeBatch(CRequestFileLines::Cursor& cursor, const RequestFileLineView& first,
                               std::vector<RequestFileLineView>& batch, RequestFileLineView& next) const
{
    batch.clear();
    batch.push_back(first);
    while (cursor.Next(next)) {
        if (!IsBatched(next)) return true;
        batch.push_back(next);
    }
    return false;
}

std::size_t CRequestRunner::PlayRequestBatch(const std::vector<RequestFileLineView>& batch, bool firstPass,
                                             bool endTextsAtFirst)
{
    std::vector<SessionRequest> requests;
    requests.reserve(batch.size());
    for (const RequestFileLineView& line : batch)
        requests.push_back({reinterpret_cast<const uint8_t*>(line.data.data()), line.data.size()});
    const bool wasConnected = m_session.IsConnected();
    std::size_t played = 0;
    bool goesOn = true;
    bool textsEnded = !endTextsAtFirst;
    try {
        m_session.ExchangeAndShowMany(
            requests, m_parallel, [&](std::size_t index, const ExchangeOutcome& outcome) {
                if (!textsEnded) {
                    textsEnded = true;
                    m_host.EndExchangeTexts();
                }
                // Counted as PlayRequestFrame counts it.
                ++m_counts.exchanges;
                ++m_counts.failed;
                const ExchangeEnd end = EndOfExchange(outcome, wasConnected);
                // A loop pass goes on after a failed request line, not after a cancelled one.
                const bool lineGoesOn = end == ExchangeEnd::Answered || (end == ExchangeEnd::Failed && !firstPass);
                if (goesOn && lineGoesOn && index == played) ++played;
                goesOn = goesOn && lineGoesOn && !m_bLogFailed && !EndAsked();
                return goesOn;
            });
    } catch (...) {
        if (!textsEnded) m_host.EndExchangeTexts();
        throw;
    }
    if (!textsEnded) m_host.EndExchangeTexts();
    return played;
}
