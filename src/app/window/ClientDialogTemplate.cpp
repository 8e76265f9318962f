#include "app/window/ClientDialogTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "app/ClientView.h"
#include "app/window/DialogUnits.h"
#include "app/window/MessagesView.h"

namespace {

enum class Kind { Edit, Button, DropList, CheckBox, Pane, Label, GroupBox };

// One item of the dialog template; x, y, width and height in dialog units.
struct TemplateItem {
    int id;  // 0 for labels and group boxes
    const char* name;
    Kind kind;
    const char* caption;
    int x, y, width, height;
};

// The dialog template, in its order (the tab order of the controls).
constexpr TemplateItem kTemplate[] = {
    {IDC_IP_ADDRESS, "IDC_IP_ADDRESS", Kind::Edit, "", 61, 19, 166, 14},
    {IDC_PORT, "IDC_PORT", Kind::Edit, "", 268, 19, 56, 14},
    {IDC_CONNECT, "IDC_CONNECT", Kind::Button, "Connect", 33, 38, 50, 14},
    {IDC_DISCONNECT, "IDC_DISCONNECT", Kind::Button, "Disconnect", 105, 38, 50, 14},
    {IDC_GET_DEVICE_LIST, "IDC_GET_DEVICE_LIST", Kind::Button, "Get Device List", 214, 38, 64, 14},
    {IDC_DEVICE_TAG, "IDC_DEVICE_TAG", Kind::DropList, "", 63, 78, 158, 65},
    {IDC_CMD, "IDC_CMD", Kind::Edit, "", 285, 77, 42, 14},
    {IDC_DATA, "IDC_DATA", Kind::Edit, "", 63, 97, 264, 14},
    {IDC_CMD77_WRAP, "IDC_CMD77_WRAP", Kind::CheckBox, "Use Command 77 wrap Request Command", 23, 118, 151, 10},
    {IDC_SEND, "IDC_SEND", Kind::Button, "Send", 276, 116, 50, 14},
    {IDC_REQUEST_FILE_NAME, "IDC_REQUEST_FILE_NAME", Kind::Edit, "", 58, 154, 198, 14},
    {IDC_BROWSE_REQUEST_FILE, "IDC_BROWSE_REQUEST_FILE", Kind::Button, "Browse", 264, 154, 50, 14},
    {IDC_RUN, "IDC_RUN", Kind::Button, "Run", 107, 173, 50, 14},
    {IDC_STOP, "IDC_STOP", Kind::Button, "Stop", 184, 173, 50, 14},
    {IDC_LOG_FILE_NAME, "IDC_LOG_FILE_NAME", Kind::Edit, "", 56, 213, 203, 14},
    {IDC_BROWSE_LOG_FILE, "IDC_BROWSE_LOG_FILE", Kind::Button, "Browse", 269, 212, 50, 14},
    {IDC_LOG_TO_FILE, "IDC_LOG_TO_FILE", Kind::CheckBox, "Log Messages to File", 19, 235, 83, 10},
    {IDC_APPLY, "IDC_APPLY", Kind::Button, "Apply", 269, 234, 50, 14},
    {IDC_CLEAR_MESSAGES, "IDC_CLEAR_MESSAGES", Kind::Button, "Clear Messages", 343, 409, 96, 14},
    // In the free room of the bottom row: the context menu's commands.
    {IDC_TOOLS, "IDC_TOOLS", Kind::Button, "&Tools", 447, 409, 50, 14},
    {IDOK_CLOSE, "IDOK_CLOSE", Kind::Button, "Close", 662, 409, 50, 14},
    {0, "", Kind::Label, "IP Address:", 21, 21, 37, 8},
    {0, "", Kind::Label, "Port:", 247, 21, 16, 8},
    {0, "", Kind::Label, "Messages:", 342, 3, 35, 8},
    {0, "", Kind::Label, "Cmd # (Decimal) :", 227, 79, 57, 8},
    {0, "", Kind::GroupBox, "Request", 13, 64, 322, 72},
    {0, "", Kind::Label, "Data (Hex):", 22, 100, 37, 8},
    {0, "", Kind::GroupBox, "Gateway:", 13, 6, 322, 52},
    {0, "", Kind::Label, "Device Tag:", 22, 79, 40, 8},
    {IDC_MESSAGES, "IDC_MESSAGES", Kind::Pane, "", 341, 16, 377, 388},
    {0, "", Kind::GroupBox, "Log Messages:", 13, 200, 323, 55},
    {0, "", Kind::Label, "File Name:", 20, 215, 34, 8},
    {0, "", Kind::Label, "File Name:", 19, 157, 34, 8},
    {0, "", Kind::GroupBox, "Requests From File:", 13, 142, 322, 52},
};

constexpr int kDialogWidth = 726;
// The template's 434 and the status strip under its controls.
constexpr int kDialogHeight = 446;
constexpr TemplateItem kStatusStrip = {0, "IDC_STATUS_STRIP", Kind::Label, "", 13, 431, 700, 10};
// The height of the drop-down list's closed box; the template's height
// counts the open list.
constexpr int kDropListBoxHeight = 14;

}  // namespace

ClientDialogControls BuildClientDialogControls(QDialog& dialog)
{
    ClientDialogControls controls;
    CDialogUnits units(dialog.font());
    dialog.setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

    QWidget* previous = nullptr;
    std::vector<QWidget*> groupBoxes;
    for (const TemplateItem& item : kTemplate) {
        QRect place = units.Rect(item.x, item.y, item.width, item.height);
        QString caption = QString::fromLatin1(item.caption);
        QWidget* widget = nullptr;
        switch (item.kind) {
        case Kind::Edit:
            widget = new QLineEdit(&dialog);
            break;
        case Kind::Button: {
            // No button is the default one: Enter presses none (the window
            // gives it its meaning in the fields that take it).
            auto* button = new QPushButton(caption, &dialog);
            button->setAutoDefault(false);
            widget = button;
            break;
        }
        case Kind::DropList: {
            auto* list = new QComboBox(&dialog);
            list->setEditable(false);
            list->setInsertPolicy(QComboBox::NoInsert);
            place.setHeight(units.Y(kDropListBoxHeight));
            controls.deviceTag = list;
            widget = list;
            break;
        }
        case Kind::CheckBox:
            widget = new QCheckBox(caption, &dialog);
            break;
        case Kind::Pane: {
            auto* pane = new CMessagesView(&dialog);
            controls.pane = pane;
            widget = pane;
            break;
        }
        case Kind::Label: {
            auto* label = new QLabel(caption, &dialog);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // A face wider than the template's own must not cut a caption.
            place.setWidth(std::max(place.width(), label->sizeHint().width()));
            place.setHeight(std::max(place.height(), label->sizeHint().height()));
            widget = label;
            break;
        }
        case Kind::GroupBox:
            widget = new QGroupBox(caption, &dialog);
            widget->setFocusPolicy(Qt::NoFocus);
            groupBoxes.push_back(widget);
            break;
        }
        widget->setGeometry(place);
        if (item.id != 0) {
            widget->setObjectName(QString::fromLatin1(item.name));
            controls.byId[item.id] = widget;
            if (previous) QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // Frames stay behind the controls they surround.
    for (QWidget* box : groupBoxes) box->lower();
    controls.status = new QLabel(&dialog);
    controls.status->setObjectName(QString::fromLatin1(kStatusStrip.name));
    controls.status->setGeometry(
        units.Rect(kStatusStrip.x, kStatusStrip.y, kStatusStrip.width, kStatusStrip.height));
    return controls;
}
