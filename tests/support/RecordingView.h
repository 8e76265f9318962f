#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ClientView.h"
#include "app/FieldChecks.h"

// A view that records what the dialog does to its window, and holds the
// fields' texts as a user would have typed them.
class RecordingView : public IClientView {
public:
    RecordingView()
    {
        for (int id : {IDC_IP_ADDRESS, IDC_CONNECT, IDC_DISCONNECT, IDC_PORT, IDC_SEND, IDC_CMD, IDC_DATA,
                       IDC_GET_DEVICE_LIST, IDC_CMD77_WRAP, IDC_DEVICE_TAG, IDC_MESSAGES, IDC_CLEAR_MESSAGES,
                       IDC_LOG_TO_FILE, IDC_LOG_FILE_NAME, IDC_BROWSE_LOG_FILE, IDC_APPLY, IDC_REQUEST_FILE_NAME,
                       IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_STOP, IDOK_CLOSE})
            enabled[id] = true;
    }

    // Field texts as typed.
    std::map<int, std::string> text;
    bool logToFile = false;

    std::map<int, bool> enabled;
    // The check boxes ticked, by id.
    std::map<int, bool> checked;
    std::vector<std::string> warnings;
    std::vector<int> focus;
    std::map<int, uint32_t> timers; // running timers and their periods
    std::vector<std::string> tags;
    int selectedTag = -1;
    bool waitCursor = false;
    int waitCursorOns = 0;
    int scrolls = 0;
    int writes = 0;
    std::optional<std::string> logFileAnswer;
    std::optional<std::string> requestFileAnswer;
    std::optional<int> endResult;
    int aboutShown = 0;

    bool ReadFields(const DialogFields& f) override
    {
        *f.ipAddress = text[IDC_IP_ADDRESS];
        if (!ParseFieldInteger(text[IDC_PORT], *f.port)) return Fail(kIntegerWarning, IDC_PORT);
        if (!ParseFieldInteger(text[IDC_CMD], *f.cmd)) return Fail(kIntegerWarning, IDC_CMD);
        if (*f.cmd < kMinCmd || *f.cmd > kMaxCmd) return Fail(kCmdRangeWarning, IDC_CMD);
        *f.data = text[IDC_DATA];
        if (f.data->size() > kMaxDataChars) return Fail(kDataLengthWarning, IDC_DATA);
        *f.logFileName = text[IDC_LOG_FILE_NAME];
        *f.logToFile = logToFile;
        *f.messages = text[IDC_MESSAGES];
        *f.requestFileName = text[IDC_REQUEST_FILE_NAME];
        return true;
    }

    void WriteFields(const DialogFields& f) override
    {
        ++writes;
        text[IDC_IP_ADDRESS] = *f.ipAddress;
        text[IDC_PORT] = std::to_string(*f.port);
        text[IDC_CMD] = std::to_string(*f.cmd);
        text[IDC_DATA] = *f.data;
        if (text[IDC_LOG_FILE_NAME] != *f.logFileName) {
            text[IDC_LOG_FILE_NAME] = *f.logFileName;
            if (onLogFileNameChanged) onLogFileNameChanged();
        }
        logToFile = *f.logToFile;
        text[IDC_MESSAGES] = *f.messages;
        text[IDC_REQUEST_FILE_NAME] = *f.requestFileName;
    }

    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    bool IsControlEnabled(int id) const override
    {
        auto it = enabled.find(id);
        return it != enabled.end() && it->second;
    }
    void WarningBox(const std::string& t) override { warnings.push_back(t); }
    void FocusControl(int id) override { focus.push_back(id); }
    void WaitCursor(bool on) override
    {
        waitCursor = on;
        if (on) ++waitCursorOns;
    }
    void SetTimer(int id, uint32_t periodMs) override { timers[id] = periodMs; }
    void KillTimer(int id) override { timers.erase(id); }
    void ScrollMessagesToEnd() override { ++scrolls; }
    void AddTag(const std::string& tag) override { tags.push_back(tag); }
    void SelectTag(int index) override { selectedTag = index; }
    void ClearTags() override
    {
        tags.clear();
        selectedTag = -1;
    }
    int SelectedTagIndex() const override { return selectedTag; }
    std::string TagText(int index) const override
    {
        return index >= 0 && static_cast<std::size_t>(index) < tags.size() ? tags[static_cast<std::size_t>(index)]
                                                                             : std::string();
    }
    std::optional<std::string> PickLogFile() override { return logFileAnswer; }
    std::optional<std::string> PickRequestFile() override { return requestFileAnswer; }
    bool IsChecked(int id) const override { return checked.count(id) != 0 && checked.at(id); }
    void EndDialog(int result) override { endResult = result; }
    void ShowAbout() override { ++aboutShown; }

    bool HasTimer(int id) const { return timers.count(id) != 0; }

    // Called when WriteFields changes the log file name (the window's
    // text-changed notification).
    std::function<void()> onLogFileNameChanged;

private:
    bool Fail(const char* warning, int id)
    {
        warnings.push_back(warning);
        focus.push_back(id);
        return false;
    }
};
