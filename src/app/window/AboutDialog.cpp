#include "app/window/AboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/window/AppIcon.h"
#include "app/window/DialogUnits.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About UdpTalvane"));
    setFont(DialogFont());
    CDialogUnits units(font());
    setFixedSize(units.X(235), units.Y(57));
    setWindowIcon(AppIcon());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDI_MAIN"));
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setGeometry(units.X(11), units.Y(17), 32, 32);

    auto* text = new QLabel(QStringLiteral("UdpTalvane Version 1.0"), this);
    text->setObjectName(QStringLiteral("IDC_VERSION"));
    QRect textRect = units.Rect(40, 10, 119, 8);
    textRect.setWidth(qMax(textRect.width(), text->sizeHint().width()));
    textRect.setHeight(qMax(textRect.height(), text->sizeHint().height()));
    text->setGeometry(textRect);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(units.Rect(178, 7, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
