#pragma once

#include <QWidget>

#include <functional>

#include "facts/FactObserver.h"

class CDeviceTable;
class CFactStream;
class CTrendView;
class QDialog;
class QTabWidget;
class QTimer;

// The window "Devices and Trends": a Devices tab (CDeviceTable) and a Trend
// tab (CTrendView), fed by the fact stream it subscribes to for its whole
// life. Non-modal, a window of its own over the dialog.
//
// The stream tells it on the exchange's thread, which in window mode is the
// window's thread (see CClientWindow::Forward); a callback records the value
// or notes the device changed and returns, and the views follow from the
// window's event loop: the device rows and the trend are brought up to date
// by coalescing timers, at most about 30 times a second, so they move while
// the client waits for a gateway, a request file loops or discovery runs.
class CDevicesTrendsWindow : public QWidget, public IFactObserver {
    Q_OBJECT
public:
    using ModalRunner = std::function<int(QDialog&)>;

    CDevicesTrendsWindow(CFactStream& facts, ModalRunner runner, QWidget* parent = nullptr);
    ~CDevicesTrendsWindow() override;

    CDeviceTable& Devices() { return *m_devices; }
    CTrendView& Trend() { return *m_trend; }
    QTabWidget& Tabs() { return *m_tabs; }
    // Shows the device rows now (the coalescing timer calls it).
    void RefreshDevices();

    // --- IFactObserver
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;

private:
    CFactStream& m_facts;
    QTabWidget* m_tabs = nullptr;
    CDeviceTable* m_devices = nullptr;
    CTrendView* m_trend = nullptr;
    QTimer* m_devicesTimer = nullptr;
};
