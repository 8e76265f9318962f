// The steps of the request-file runner for each kind of command line:
// gateway, log file, sleep and request lines.
#include "app/ClientDlg.h"

#include <vector>

#include "batch/RequestFileGrammar.h"
#include "batch/StringTokenizer.h"
#include "messages/Format.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/TextError.h"
#include "messages/TextTrim.h"
#include "platform/Clock.h"

namespace {

// The inactivity close time a GWIPADDR line sends to the gateway.
constexpr int kRunnerInactivityCloseTime = 600000;

}  // namespace

// A false result ends the pass that played the line. An open connection is closed before the value
// is read, so an invalid GWIPADDR line still drops it.
bool CClientDlg::RunGatewayCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    if (m_pClient->IsConnected()) {
        AddMessage(FormatText("Already connected to a Gateway. Disconnecting connection before running cmd: '%s'.",
                              line.c_str()),
                   true);
        try {
            m_pClient->CloseSocket();
        } catch (const std::exception& error) {
            AddMessage(CutErrorText(error.what()), true);
            return false;
        }
    }

    // RunCommandLine has already taken the keyword from this tokenizer, so the next token is the
    // value. "GWIPADDR=host, 80" gives the address "host" and the port text "80"; without a ","
    // there is no gateway.
    std::optional<std::string> value = TakeKeywordValue(tokenizer);
    std::optional<GatewayValue> gateway;
    if (value) gateway = SplitGatewayValue(*value);
    if (!gateway) {
        AddMessage(InvalidGatewayCmdText(line), true);
        return false;
    }

    AddMessage(FormatText("Connecting and initialing Session to Gateway, IpAddr: %s, Port: %s.",
                          gateway->address.c_str(), gateway->portText.c_str()),
               true);
    if (ConnectGateway(gateway->address, gateway->port, kRunnerInactivityCloseTime)) {
        // Set only after a successful connect; CloseRunAfterFirstPass and EndRun read it to decide
        // whether the socket is theirs to close.
        m_bRunnerConnected = true;
        return true;
    }
    AddMessage(FormatText("Failed connecting the Gateway, IpAddr: %s, Port: %s.", gateway->address.c_str(),
                          gateway->portText.c_str()),
               true);
    return false;
}

bool CClientDlg::RunLogFileCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    std::optional<std::string> value = TakeKeywordValue(tokenizer);
    if (!value) {
        AddMessage(InvalidLogFileCmdText(line), true);
        return false;
    }
    std::string fileName = TrimWhiteSpace(*value);

    // A log already in use gives way to the one named here. The flag makes RestoreRunControls
    // enable IDC_APPLY when the run is over. If the new log then fails to start, the earlier one
    // stays stopped.
    if (m_pLog->IsLogging()) {
        m_pLog->StopLogging();
        m_bReenableApply = true;
    }
    if (!m_pLog->StartLogging(fileName)) {
        AddMessage(m_pLog->GetErrorText(), true);
        return false;
    }
    // Said before the flags are set, so the pane still gets it.
    if (!m_bRunnerLogging && !m_bConsoleMode)
        AddMessage(FormatText("Requests and Responses will be in '%s' file.", fileName.c_str()), true);
    m_bLogActive = true;
    m_bRunnerLogging = true;
    return true;
}

bool CClientDlg::RunSleepCommand(CStringTokenizer& tokenizer, const std::string& line)
{
    std::optional<std::string> value = TakeKeywordValue(tokenizer);
    if (!value) {
        AddMessage(InvalidSleepCmdText(line), true);
        return false;
    }
    std::string millisecondsText = TrimWhiteSpace(*value);
    // The number stops at the first character that is no digit: "250 ms" waits 250, "abc" waits 0,
    // while the message shows the text as written.
    int milliseconds = ReadDecimal(millisecondsText);
    AddMessage(FormatText("Sleep: %s ms.", millisecondsText.c_str()), true);

    // The wait takes no negative count: such a value waits 0 ms.
    uint32_t wait = milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0;
    // A wait function set in the options replaces the platform's. m_csRunner is not held here, so
    // StopRunner can take it during the wait.
    if (m_options.sleep)
        m_options.sleep(wait);
    else
        SleepMilliseconds(wait);
    return true;
}

bool CClientDlg::RunRequestLine(CStringTokenizer& tokenizer, const std::string& line)
{
    RequestLineResult request = ReadRequestFields(tokenizer, line);
    if (!request.ok) {
        AddMessage(request.errorText, true);
        return false;
    }
    // A line such as "," holds only empty fields: it succeeds and nothing is sent.
    if (request.bytes.empty()) return true;

    std::vector<uint8_t> frame = std::move(request.bytes);
    // The reader gives at most 254 bytes, so the size fits uint8_t and the frame with its check
    // byte ends at 255 or less.
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));

    std::unique_ptr<CHartResponse> response = ExchangeFrame(frame.data(), frame.size());
    // No response object counts as a failed line; RunCommandLine lets a loop pass go on after it.
    if (response) {
        AddResponseMessage(*response);
        return true;
    }
    AddMessage("Failed sending Request.", true);
    return false;
}
