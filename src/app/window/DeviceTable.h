#pragma once

#include <QTableWidget>

#include <vector>

#include "facts/DeviceRecord.h"

// The Devices tab: one row per device known, in the fact stream's order (the
// gateway first): tag, long tag, manufacturer, device type, device ID, HART
// revision, device status, the last PV with its unit, and when it came.
class CDeviceTable : public QTableWidget {
    Q_OBJECT
public:
    explicit CDeviceTable(QWidget* parent = nullptr);

    // Shows the devices, a row each; cells whose text is unchanged stay.
    void ShowDevices(const std::vector<DeviceRecord>& devices);

    // The column of each part, in the table's order.
    enum Column { Tag, LongTag, Manufacturer, DeviceType, DeviceId, HartRevision, Status, LastPv, PvTime, Columns };
};
