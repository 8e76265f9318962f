#include "app/window/DeviceTable.h"

#include <QDateTime>
#include <QColor>
#include <QHeaderView>

#include "facts/DeviceHealth.h"

#include "app/window/WindowText.h"
#include "text/Format.h"

namespace {

QString Trimmed(const std::optional<std::string>& text)
{
    return text ? FromProgramText(*text).trimmed() : QString();
}

// The tag shown and the other one, for the tooltip: the long tag when the
// device has one, else the short tag (a gateway without one is named so).
struct TagTexts {
    QString shown;
    QString other;
};

TagTexts DeviceTags(const DeviceRecord& device)
{
    const QString tag = Trimmed(device.tag);
    const QString longTag = Trimmed(device.longTag);
    if (!longTag.isEmpty()) return {longTag, tag};
    if (!tag.isEmpty()) return {tag, QString()};
    return {device.isGateway ? QStringLiteral("(gateway)") : QString(), QString()};
}

// The colour of NE 107's symbol for a category: red for failure, orange for
// function check, yellow for out of specification, blue for maintenance
// required, green for good.
QColor HealthColour(Ne107Category category)
{
    switch (category) {
    case Ne107Category::Failure:
        return QColor(0xE0, 0x30, 0x30);
    case Ne107Category::FunctionCheck:
        return QColor(0xF0, 0x90, 0x20);
    case Ne107Category::OutOfSpecification:
        return QColor(0xF5, 0xD0, 0x20);
    case Ne107Category::MaintenanceRequired:
        return QColor(0x40, 0x80, 0xE0);
    case Ne107Category::Good:
        break;
    }
    return QColor(0x40, 0xB0, 0x50);
}

// "512 ms".
QString RoundTripText(int64_t milliseconds)
{
    return QString::number(milliseconds) + QStringLiteral(" ms");
}

// The cells of one device's row, in the table's column order.
QStringList RowTexts(const DeviceRecord& device)
{
    QStringList cells;
    cells << DeviceTags(device).shown;
    cells << (device.manufacturer ? FromProgramText(HartManufacturerText(*device.manufacturer)) : QString());
    // The expanded device type, of every revision.
    cells << (device.deviceType ? FromProgramText(FormatText("0x%04X", *device.deviceType)) : QString());
    cells << (device.deviceId ? FromProgramText(FormatText("0x%06X", static_cast<unsigned>(*device.deviceId)))
                              : QString());
    cells << (device.hartRevision ? QString::number(*device.hartRevision) : QString());
    cells << (device.ioCard ? QString::number(*device.ioCard) : QString());
    cells << (device.ioChannel ? QString::number(*device.ioChannel) : QString());
    cells << (device.deviceStatus ? FromProgramText(DeviceStatusWords(*device.deviceStatus)) : QString());
    cells << (device.deviceStatus ? QString::fromLatin1(Ne107CategoryName(HealthOf(device).category)) : QString());
    const ProcessValue* pv = device.LatestPrimaryValue();
    cells << (pv ? FromProgramText(FormatText("%g %s", static_cast<double>(pv->value), pv->unitName.c_str()))
                 : QString());
    cells << (pv ? QDateTime::fromMSecsSinceEpoch(pv->time).toString(QStringLiteral("HH:mm:ss.zzz")) : QString());
    cells << QString::number(device.wrongCheckBytes);
    const ExchangeTally& tally = device.exchanges;
    cells << QString::number(tally.exchanges);
    cells << (tally.answered > 0 ? RoundTripText(tally.lastRoundTripMs) : QString());
    const std::optional<int64_t> mean = tally.MeanRoundTripMs();
    cells << (mean ? RoundTripText(*mean) : QString());
    cells << QString::number(tally.timeOuts);
    cells << QString::number(tally.busyOrDelayed);
    cells << QString::number(device.published);
    cells << (device.lastPublished != 0
                  ? QDateTime::fromMSecsSinceEpoch(device.lastPublished).toString(QStringLiteral("HH:mm:ss.zzz"))
                  : QString());
    return cells;
}

}  // namespace

CDeviceTable::CDeviceTable(QWidget* parent) : QTableWidget(0, Columns, parent)
{
    setObjectName(QStringLiteral("IDC_DEVICE_TABLE"));
    setHorizontalHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Manufacturer"),
                               QStringLiteral("Device Type"), QStringLiteral("Device ID"),
                               QStringLiteral("HART Revision"), QStringLiteral("I/O Card"),
                               QStringLiteral("Channel"), QStringLiteral("Device Status"), QStringLiteral("Health"),
                               QStringLiteral("Last PV"), QStringLiteral("PV Time"),
                               QStringLiteral("Wrong check bytes"), QStringLiteral("Exchanges"),
                               QStringLiteral("Last RTT"), QStringLiteral("Mean RTT"),
                               QStringLiteral("Time-outs"), QStringLiteral("Busy/delayed"),
                               QStringLiteral("Published"), QStringLiteral("Last published")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
}

void CDeviceTable::ShowDevices(const std::vector<DeviceRecord>& devices)
{
    const int rows = static_cast<int>(devices.size());
    if (rowCount() != rows) setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const DeviceRecord& device = devices[static_cast<std::size_t>(row)];
        const QStringList cells = RowTexts(device);
        for (int column = 0; column < Columns; ++column) {
            QTableWidgetItem* cell = item(row, column);
            if (!cell) {
                setItem(row, column, new QTableWidgetItem(cells[column]));
            } else if (cell->text() != cells[column]) {
                cell->setText(cells[column]);
            }
        }
        if (device.deviceStatus) {
            const DeviceHealth health = HealthOf(device);
            QTableWidgetItem* cell = item(row, Health);
            const QString reasons = FromProgramText(DeviceHealthWords(health));
            if (cell->toolTip() != reasons) {
                cell->setToolTip(reasons);
                cell->setBackground(HealthColour(health.category));
                cell->setForeground(health.category == Ne107Category::OutOfSpecification ? Qt::black : Qt::white);
            }
        }
        QTableWidgetItem* tag = item(row, Tag);
        const QString other = DeviceTags(device).other;
        if (tag->toolTip() != other) tag->setToolTip(other);
    }
    FitColumns();
}

void CDeviceTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

void CDeviceTable::FitColumns()
{
    resizeColumnsToContents();
    int used = 0;
    for (int column = 0; column < Columns; ++column) used += columnWidth(column);
    const int left = viewport()->width() - used;
    if (used <= 0 || left <= 0) return;
    int given = 0;
    for (int column = 0; column < Columns; ++column) {
        const int width = columnWidth(column);
        // The last column takes what rounding left over.
        const int share = column + 1 == Columns ? left - given : left * width / used;
        given += share;
        setColumnWidth(column, width + share);
    }
}
