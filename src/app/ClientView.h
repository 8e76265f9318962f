#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Control ids of the dialog template; the window keeps them as names.
enum ControlId : int {
    IDOK_CLOSE = 1,
    IDC_IP_ADDRESS = 1000,
    IDC_CONNECT = 1001,
    IDC_DISCONNECT = 1002,
    IDC_PORT = 1003,
    IDC_SEND = 1004,
    IDC_CMD = 1007,
    IDC_DATA = 1009,
    IDC_GET_DEVICE_LIST = 1011,
    IDC_CMD77_WRAP = 1012,
    IDC_DEVICE_TAG = 1015,
    IDC_MESSAGES = 1019,
    IDC_CLEAR_MESSAGES = 1022,
    IDC_LOG_TO_FILE = 1028,
    IDC_LOG_FILE_NAME = 1029,
    IDC_BROWSE_LOG_FILE = 1030,
    IDC_APPLY = 1031,
    IDC_REQUEST_FILE_NAME = 1035,
    IDC_BROWSE_REQUEST_FILE = 1036,
    IDC_RUN = 1037,
    IDC_STOP = 1039,
    // The window's own: the button that opens the menu of the window's
    // further commands (the context menu's).
    IDC_TOOLS = 1040,
};

// Window timers of the dialog.
enum TimerId : int {
    IDT_INACTIVITY_CLOSE = 1224,
    IDT_RUN_STEP = 1225,
    // While the session is kept alive, in place of IDT_INACTIVITY_CLOSE.
    IDT_KEEP_ALIVE = 1226,
    // While the window monitors what the gateway publishes: each read.
    IDT_MONITOR = 1227,
};

// The About command of the system menu.
constexpr unsigned IDM_ABOUT = 16;

// Dialog results.
constexpr int kDialogResultOk = 1;
constexpr int kDialogResultCancel = 2;

// The members that data exchange moves between the dialog and its fields.
struct DialogFields {
    std::string* ipAddress;       // 1000, text
    int* port;                    // 1003, integer
    int* cmd;                     // 1007, integer 0..65535
    std::string* data;            // 1009, text of at most 254 characters
    std::string* logFileName;     // 1029, text
    bool* logToFile;              // 1028, check state
    std::string* messages;        // 1019, text
    std::string* requestFileName; // 1035, text
};

// What the dialog's logic needs of its window. The Qt window implements it;
// tests implement it with a recorder; console mode has none.
class IClientView {
public:
    virtual ~IClientView() = default;

    // Reads the fields into the members, in the order of the fields above,
    // with their checks. At the first field that fails: shows the warning,
    // stores what the check allows (an out-of-range number or a too-long
    // text is stored; a text that is no integer is not), leaves the later
    // members as they were, and returns false.
    virtual bool ReadFields(const DialogFields& fields) = 0;
    // Writes every member into its field (and sets the 254-character typing
    // limit of the Data field). A field is written only when it differs.
    virtual void WriteFields(const DialogFields& fields) = 0;

    virtual void EnableControl(int id, bool enable) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    // A warning box: warning icon, one OK button.
    virtual void WarningBox(const std::string& text) = 0;
    virtual void FocusControl(int id) = 0;
    virtual void WaitCursor(bool on) = 0;
    virtual void SetTimer(int id, uint32_t periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // Scrolls the messages pane so that its last line is in view.
    virtual void ScrollMessagesToEnd() = 0;

    // The Device Tag list.
    virtual void AddTag(const std::string& tag) = 0;
    virtual void SelectTag(int index) = 0;
    virtual void ClearTags() = 0;
    // The selected index, or -1 when nothing is selected.
    virtual int SelectedTagIndex() const = 0;
    virtual std::string TagText(int index) const = 0;

    // The save-file picker of the log file; the full path chosen, or none.
    virtual std::optional<std::string> PickLogFile() = 0;
    // The open-file picker of the request file; the full path chosen, or none.
    virtual std::optional<std::string> PickRequestFile() = 0;

    // Whether the check box is ticked (false for any other control, and in a
    // view without check boxes).
    virtual bool IsChecked(int /*id*/) const { return false; }

    // Ends the modal dialog with the result.
    virtual void EndDialog(int result) = 0;
    virtual void ShowAbout() = 0;
};
