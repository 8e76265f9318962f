#pragma once

#include <QWidget>

#include <functional>

#include <string>

#include "facts/FactObserver.h"
#include "platform/Clock.h"

class CDeviceTable;
class CFactStream;
class CTrendView;
class QDialog;
class QTabWidget;
class QTimer;

// The window "Devices and Trends": a Devices tab (CDeviceTable, with "Export
// Inventory..." under it) and a Trend tab (CTrendView), fed by the fact
// stream it subscribes to for its whole life. Non-modal, a window of its own
// over the dialog.
//
// The stream tells it on the exchange's thread, which in window mode is the
// window's thread (see CClientWindow::Forward); a callback records the value
// or notes the device changed and returns, and the views follow from the
// window's event loop: the device rows and the trend are brought up to date
// by coalescing timers, at most about 30 times a second, so they move while
// the client waits for a gateway, a request file loops or discovery runs.
// While the window is hidden the device rows wait: they are brought up to
// date when it shows.
class CDevicesTrendsWindow : public QWidget, public IFactObserver {
    Q_OBJECT
public:
    using ModalRunner = std::function<int(QDialog&)>;

    // The inventory's times are the clock's (not owned).
    CDevicesTrendsWindow(CFactStream& facts, const IClock& clock, ModalRunner runner, QWidget* parent = nullptr);
    ~CDevicesTrendsWindow() override;

    CDeviceTable& Devices() { return *m_devices; }
    CTrendView& Trend() { return *m_trend; }
    QTabWidget& Tabs() { return *m_tabs; }
    // Shows the device rows now (the coalescing timer calls it).
    void RefreshDevices();
    // Writes the inventory of the devices known at path: CSV, or JSON when
    // the name ends in ".json". False, with the reason, when it cannot.
    bool ExportInventory(const std::string& path, std::string& errorText);

    // --- IFactObserver
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // "Export Inventory...": asks for a file and writes the inventory there;
    // a file that cannot be written is a warning box.
    void OnExportInventory();

    CFactStream& m_facts;
    const IClock& m_clock;
    ModalRunner m_runModal;
    QTabWidget* m_tabs = nullptr;
    CDeviceTable* m_devices = nullptr;
    CTrendView* m_trend = nullptr;
    QTimer* m_devicesTimer = nullptr;
    bool m_devicesDue = false;  // a device changed since the rows last followed
};
