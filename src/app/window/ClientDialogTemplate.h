#pragma once

#include <map>

class CMessagesView;
class QComboBox;
class QDialog;
class QLabel;
class QWidget;

// The controls of the dialog "Udp Talvane Client", by control id, and the
// ones the window reaches by their kind.
struct ClientDialogControls {
    std::map<int, QWidget*> byId;
    CMessagesView* pane = nullptr;    // IDC_MESSAGES
    QComboBox* deviceTag = nullptr;   // IDC_DEVICE_TAG
    QLabel* status = nullptr;         // the status strip, none of the template's controls
};

// Builds the controls of the dialog template on the dialog, at their places
// (dialog units of the dialog's font), in their tab order, each named after
// its id, with the status strip under them, and gives the dialog its fixed
// size. Throws only what building widgets throws.
ClientDialogControls BuildClientDialogControls(QDialog& dialog);
