#include "app/window/DevicesTrendsWindow.h"

#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <new>

#include "app/window/AppIcon.h"
#include "app/window/DeviceTable.h"
#include "app/window/TrendView.h"
#include "facts/FactStream.h"

namespace {

// The device rows follow at most about 30 times a second.
constexpr int kDevicesIntervalMs = 33;

}  // namespace

CDevicesTrendsWindow::CDevicesTrendsWindow(CFactStream& facts, ModalRunner runner, QWidget* parent)
    : QWidget(parent, Qt::Window), m_facts(facts)
{
    setObjectName(QStringLiteral("IDD_DEVICES_TRENDS"));
    setWindowTitle(QStringLiteral("Devices and Trends"));
    setWindowIcon(AppIcon());
    resize(960, 600);
    m_tabs = new QTabWidget(this);
    m_devices = new CDeviceTable(m_tabs);
    m_trend = new CTrendView(std::move(runner), m_tabs);
    m_tabs->addTab(m_devices, QStringLiteral("Devices"));
    m_tabs->addTab(m_trend, QStringLiteral("Trend"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    m_devicesTimer = new QTimer(this);
    m_devicesTimer->setSingleShot(true);
    m_devicesTimer->setInterval(kDevicesIntervalMs);
    connect(m_devicesTimer, &QTimer::timeout, this, [this] { RefreshDevices(); });

    RefreshDevices();
    m_facts.Subscribe(this);
}

CDevicesTrendsWindow::~CDevicesTrendsWindow()
{
    m_facts.Unsubscribe(this);
}

void CDevicesTrendsWindow::RefreshDevices()
{
    m_devices->ShowDevices(m_facts.Devices());
}

void CDevicesTrendsWindow::OnDeviceUpdated(const DeviceRecord&, std::size_t)
{
    if (!m_devicesTimer->isActive()) m_devicesTimer->start();
}

void CDevicesTrendsWindow::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    try {
        m_trend->AddValue(value, device);
    } catch (const std::bad_alloc&) {
        // A callback must not throw: the value is not drawn.
    }
}
