#include "app/window/DevicesTrendsWindow.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <new>

#include "app/window/AppIcon.h"
#include "app/window/DeviceTable.h"
#include "app/window/SaveFilePicker.h"
#include "app/window/TrendView.h"
#include "app/window/WindowText.h"
#include "facts/FactStream.h"
#include "outputs/InventoryFile.h"

namespace {

// The device rows follow at most about 30 times a second.
constexpr int kDevicesIntervalMs = 33;

}  // namespace

CDevicesTrendsWindow::CDevicesTrendsWindow(CFactStream& facts, const IClock& clock, ModalRunner runner,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), m_facts(facts), m_clock(clock), m_runModal(runner)
{
    setObjectName(QStringLiteral("IDD_DEVICES_TRENDS"));
    setWindowTitle(QStringLiteral("Devices and Trends"));
    setWindowIcon(AppIcon());
    resize(1280, 600);
    m_tabs = new QTabWidget(this);
    auto* devicesPage = new QWidget(m_tabs);
    m_devices = new CDeviceTable(devicesPage);
    auto* inventory = new QPushButton(QStringLiteral("Export Inventory..."), devicesPage);
    inventory->setObjectName(QStringLiteral("IDC_DEVICES_EXPORT_INVENTORY"));
    connect(inventory, &QPushButton::clicked, this, [this] { OnExportInventory(); });
    auto* devicesButtons = new QHBoxLayout();
    devicesButtons->addStretch();
    devicesButtons->addWidget(inventory);
    auto* devicesLayout = new QVBoxLayout(devicesPage);
    devicesLayout->setContentsMargins(0, 0, 0, 0);
    devicesLayout->addWidget(m_devices, 1);
    devicesLayout->addLayout(devicesButtons);
    m_trend = new CTrendView(std::move(runner), m_tabs);
    m_tabs->addTab(devicesPage, QStringLiteral("Devices"));
    m_tabs->addTab(m_trend, QStringLiteral("Trend"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    m_devicesTimer = new QTimer(this);
    m_devicesTimer->setSingleShot(true);
    m_devicesTimer->setInterval(kDevicesIntervalMs);
    connect(m_devicesTimer, &QTimer::timeout, this, [this] { RefreshDevices(); });

    // The Devices tab shows each device's exchanges, counted from now on.
    m_facts.KeepExchangeTallies(true);
    RefreshDevices();
    m_facts.Subscribe(this);
}

CDevicesTrendsWindow::~CDevicesTrendsWindow()
{
    m_facts.Unsubscribe(this);
    m_facts.KeepExchangeTallies(false);
}

void CDevicesTrendsWindow::RefreshDevices()
{
    m_devicesDue = false;
    m_devices->ShowDevices(m_facts.Devices());
}

void CDevicesTrendsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_devicesDue) RefreshDevices();
}

bool CDevicesTrendsWindow::ExportInventory(const std::string& path, std::string& errorText)
{
    const SinkOpenResult written = WriteInventoryFile(path, m_facts, m_clock);
    if (!written) errorText = written.errorText;
    return written.opened;
}

void CDevicesTrendsWindow::OnExportInventory()
{
    std::optional<std::string> path = PickSaveFile(
        this, m_runModal, QStringLiteral("Export Inventory"), QStringLiteral("CSV(*.csv);;JSON(*.json)"),
        QStringLiteral("csv"), QStringLiteral("inventory.csv"));
    std::string errorText;
    if (!path || ExportInventory(*path, errorText)) return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("UdpTalvane"), FromMessageText(errorText + "."),
                    QMessageBox::Ok, this);
    m_runModal(box);
}

void CDevicesTrendsWindow::OnDeviceUpdated(const DeviceRecord&, std::size_t)
{
    m_devicesDue = true;
    // Hidden, the rows follow when the window shows (showEvent).
    if (isVisible() && !m_devicesTimer->isActive()) m_devicesTimer->start();
}

void CDevicesTrendsWindow::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    try {
        m_trend->AddValue(value, device);
    } catch (const std::bad_alloc&) {
        // A callback must not throw: the value is not drawn.
    }
}
