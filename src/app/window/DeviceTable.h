#pragma once

#include <QTableWidget>

#include <vector>

#include "facts/DeviceRecord.h"

class QResizeEvent;

// The Devices tab: one row per device known, in the fact stream's order (the
// gateway first): its tag (the long tag when it has one, else the short tag;
// the other in the cell's tooltip), manufacturer, device type, device ID,
// HART revision, the I/O card and channel of a sub-device of an I/O system,
// device status, its health in NE 107's terms (coloured as NE 107's
// symbols are, its reasons in the cell's tooltip), the last PV with its unit,
// when it came, how many of its replies had a wrong check byte, its
// exchanges, and its published messages (bursts) with the time of the last.
// The columns fit their contents and share what is left of the width.
class CDeviceTable : public QTableWidget {
    Q_OBJECT
public:
    explicit CDeviceTable(QWidget* parent = nullptr);

    // Shows the devices, a row each; cells whose text is unchanged stay.
    void ShowDevices(const std::vector<DeviceRecord>& devices);

    // The column of each part, in the table's order.
    enum Column {
        Tag,
        Manufacturer,
        DeviceType,
        DeviceId,
        HartRevision,
        IoCard,
        IoChannel,
        Status,
        Health,
        LastPv,
        PvTime,
        WrongCheckBytes,
        Exchanges,
        LastRoundTrip,
        MeanRoundTrip,
        TimeOuts,
        BusyOrDelayed,
        Published,
        LastPublished,
        Columns
    };

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Each column as wide as its contents, then the width left over shared
    // out in proportion, so that the columns fill the table.
    void FitColumns();
};
