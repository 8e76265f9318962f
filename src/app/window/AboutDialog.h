#pragma once

#include <QDialog>

// The About box: "About UdpTalvane" with the program's icon, its name and
// version, and an OK button. It has no state and no handlers of its own.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
