#include "app/window/TrendView.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/window/AxisTicks.h"
#include "app/window/SaveFilePicker.h"
#include "app/window/TrendChartView.h"
#include "app/window/TrendColors.h"
#include "app/window/TrendCsv.h"
#include "app/window/WindowText.h"
#include "log/Timestamp.h"
#include "platform/Clock.h"
#include "platform/OutputFile.h"
#include "text/TextError.h"

namespace {

// At most about 30 redraws a second.
constexpr int kRedrawIntervalMs = 33;
// The shortest time range shown while following (one value alone, say).
constexpr int64_t kShortestRangeMs = 10000;
// Room above and below the values when the axes fit them.
constexpr double kValueMargin = 0.05;
// About as many ticks on a value axis; a time label's room in pixels.
constexpr int kValueTicks = 5;
constexpr double kTimeLabelRoomPx = 110;
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

// How a time label reads, for ticks stepMs apart over spanMs.
QString TimeLabelFormat(int64_t stepMs, int64_t spanMs)
{
    if (stepMs < 1000) return QStringLiteral("HH:mm:ss.zzz");
    if (stepMs < 60 * 1000) return QStringLiteral("HH:mm:ss");
    if (spanMs <= kDayMs) return QStringLiteral("HH:mm");
    return stepMs < kDayMs ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");
}

std::string SeriesKey(const ProcessValue& value, const DeviceRecord& device)
{
    // Cmd 1 and Cmd 3 give the same PV, Cmd 2 and 3 the same loop current:
    // one series each. A unit that changes begins another.
    return std::to_string(device.id) + '\x1f' + value.variable + '\x1f' + value.unitName;
}

// The legend's words for a variable: Cmd 9 and 33 give a code.
std::string VariableName(const ProcessValue& value)
{
    return value.variableCode ? "variable " + value.variable : value.variable;
}

}  // namespace

CTrendView::CTrendView(ModalRunner runner, QWidget* parent) : QWidget(parent), m_modalRunner(std::move(runner))
{
    setObjectName(QStringLiteral("IDC_TREND"));
    m_chart = new QChart();
    // On the right, a line each: the names are not cut.
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    // The time axis names its ticks itself: each at a whole second, minute
    // or hour (the times are ms since 1970).
    m_timeAxis = new QCategoryAxis(m_chart);
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_timeAxis->setTitleText(QStringLiteral("Time"));
    connect(m_timeAxis, &QValueAxis::rangeChanged, this, [this](qreal from, qreal to) { PlaceTimeTicks(from, to); });
    connect(m_chart, &QChart::plotAreaChanged, this,
            [this] { PlaceTimeTicks(m_timeAxis->min(), m_timeAxis->max()); });
    m_chartView = new CTrendChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("IDC_TREND_CHART"));
    m_chartView->SetUserChangeHandler([this] { OnUserChange(); });

    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setObjectName(QStringLiteral("IDC_TREND_PAUSE"));
    m_pause->setCheckable(true);
    connect(m_pause, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("IDC_TREND_RESET"));
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    auto* png = new QPushButton(QStringLiteral("Export PNG..."), this);
    png->setObjectName(QStringLiteral("IDC_TREND_EXPORT_PNG"));
    connect(png, &QPushButton::clicked, this, [this] { OnExportPng(); });
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("IDC_TREND_EXPORT_CSV"));
    connect(csv, &QPushButton::clicked, this, [this] { OnExportCsv(); });

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_pause);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(png);
    buttons->addWidget(csv);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chartView, 1);
    layout->addLayout(buttons);

    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(kRedrawIntervalMs);
    connect(m_redrawTimer, &QTimer::timeout, this, [this] { OnRedrawTimer(); });
}

CTrendView::~CTrendView() = default;

void CTrendView::AddValue(const ProcessValue& value, const DeviceRecord& device)
{
    const std::string key = SeriesKey(value, device);
    auto it = m_seriesByKey.find(key);
    if (it == m_seriesByKey.end()) {
        it = m_seriesByKey.emplace(key, m_series.size()).first;
        const bool primary = value.variable == "PV" && !value.variableCode;
        m_series.push_back(Series{key, device.id, DeviceDisplayName(device), VariableName(value), value.unitName,
                                  primary, value.time});
    }
    Series& series = m_series[it->second];
    // A tag learned later renames the series.
    if (series.line && series.device != DeviceDisplayName(device)) {
        series.device = DeviceDisplayName(device);
        series.line->setName(LegendName(series));
    }
    m_store.Add(key, value.time, value.value);
    m_changed = true;
    ScheduleRedraw();
}

void CTrendView::ScheduleRedraw()
{
    if (!m_redrawTimer->isActive()) m_redrawTimer->start();
}

void CTrendView::OnRedrawTimer()
{
    if (m_paused && !m_viewMoved) return;
    if (!m_changed && !m_viewMoved) return;
    Redraw();
}

QString CTrendView::LegendName(const Series& series) const
{
    return FromProgramText(series.device + ' ' + series.variable + " (" + series.unit + ')');
}

QValueAxis* CTrendView::AxisOf(const std::string& unit)
{
    QValueAxis*& axis = m_valueAxes[unit];
    if (!axis) {
        axis = new QValueAxis(m_chart);
        axis->setTitleText(FromProgramText(unit));
        // Ticks on round values, as many as fit the range about kValueTicks
        // times (the step is set before the ticks follow it).
        auto placeTicks = [axis](qreal low, qreal high) {
            const double step = RoundTickStep(high - low, kValueTicks);
            axis->setTickAnchor(0);
            axis->setTickInterval(step);
            axis->setLabelFormat(QStringLiteral("%.%1f").arg(TickDecimals(step)));
        };
        placeTicks(axis->min(), axis->max());
        axis->setTickType(QValueAxis::TicksDynamic);
        connect(axis, &QValueAxis::rangeChanged, this, placeTicks);
        // Units take turns on the left and the right.
        m_chart->addAxis(axis, m_valueAxes.size() % 2 == 1 ? Qt::AlignLeft : Qt::AlignRight);
    }
    return axis;
}

void CTrendView::AddLines()
{
    for (std::size_t index = 0; index < m_series.size(); ++index) {
        Series& series = m_series[index];
        if (series.line) continue;
        series.line = new QLineSeries(m_chart);
        series.line->setName(LegendName(series));
        // Its own colour, kept while it lives (the legend's marker follows).
        series.line->setColor(TrendSeriesColor(index));
        m_chart->addSeries(series.line);
        // An axis added to a chart without series is never drawn: the time
        // axis comes with the first series.
        if (!m_chart->axes(Qt::Horizontal).contains(m_timeAxis)) m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
        series.line->attachAxis(m_timeAxis);
        series.line->attachAxis(AxisOf(series.unit));
        for (QLegendMarker* marker : m_chart->legend()->markers(series.line))
            connect(marker, &QLegendMarker::clicked, this, [this, index] { OnMarkerClicked(index); });
        auto choice = m_shownChoices.find({series.deviceId, series.variable});
        ShowSeries(series, choice != m_shownChoices.end() ? choice->second : series.primary);
    }
}

void CTrendView::ShowSeries(Series& series, bool shown)
{
    series.line->setVisible(shown);
    for (QLegendMarker* marker : m_chart->legend()->markers(series.line)) {
        // The marker stays, dimmed while its series is hidden.
        marker->setVisible(true);
        QColor label = marker->labelBrush().color();
        label.setAlphaF(shown ? 1.0 : 0.4);
        marker->setLabelBrush(label);
    }
}

void CTrendView::OnMarkerClicked(std::size_t index)
{
    Series& series = m_series[index];
    const bool shown = !series.line->isVisible();
    m_shownChoices[{series.deviceId, series.variable}] = shown;
    // The device's other series of the variable (other units) follow.
    for (Series& other : m_series)
        if (other.line && other.deviceId == series.deviceId && other.variable == series.variable)
            ShowSeries(other, shown);
    m_changed = true;
    ScheduleRedraw();
}

void CTrendView::PlaceTimeTicks(qreal from, qreal to)
{
    for (const QString& label : m_timeAxis->categoriesLabels()) m_timeAxis->remove(label);
    if (!(to > from) || !std::isfinite(from) || !std::isfinite(to)) return;
    const auto fromMs = static_cast<int64_t>(std::ceil(from));
    const auto toMs = static_cast<int64_t>(std::floor(to));
    const int ticks = std::max(2, static_cast<int>(m_chart->plotArea().width() / kTimeLabelRoomPx));
    const int64_t step = TimeTickStep(toMs - fromMs, ticks);
    const QString format = TimeLabelFormat(step, toMs - fromMs);
    const int64_t offsetMs = int64_t{QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc()} * 1000;
    m_timeAxis->setStartValue(from);
    for (int64_t tick : TimeTicks(fromMs, toMs, step, offsetMs))
        m_timeAxis->append(QDateTime::fromMSecsSinceEpoch(tick).toString(format), static_cast<qreal>(tick));
}

void CTrendView::Redraw()
{
    ++m_redraws;
    m_changed = false;
    m_viewMoved = false;
    AddLines();

    int64_t from = m_from;
    int64_t to = m_to;
    if (m_following) {
        from = std::numeric_limits<int64_t>::max();
        to = std::numeric_limits<int64_t>::min();
        for (const Series& series : m_series) {
            const CTrendSeries* kept = m_store.Find(series.key);
            if (!kept || kept->Empty() || !series.line->isVisible()) continue;
            // The store's first time is its coarsest bucket's start, which
            // may lie well before the first value.
            from = std::min(from, std::max(series.firstTime, kept->FirstTime()));
            to = std::max(to, kept->LastTime() + 1);
        }
        if (from > to) return;
        from = std::min(from, to - kShortestRangeMs);
    }
    const auto columns = static_cast<std::size_t>(std::max(1.0, m_chart->plotArea().width()));

    // Each axis's extremes of the values drawn on it.
    std::map<QValueAxis*, std::pair<double, double>> extremes;
    for (Series& series : m_series) {
        const CTrendSeries* kept = m_store.Find(series.key);
        if (!kept || !series.line->isVisible()) continue;
        const std::vector<CTrendSeries::Column> drawn = kept->Query(from, to, columns);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(drawn.size() * 2));
        auto& [low, high] =
            extremes.try_emplace(AxisOf(series.unit), std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::lowest())
                .first->second;
        for (const CTrendSeries::Column& column : drawn) {
            // A column's line runs between its extremes, in the order its
            // values went (falling: maximum first): a spike in it is drawn
            // whatever the zoom, with two points per pixel column at most.
            const auto time = static_cast<qreal>(column.time);
            if (column.minimum == column.maximum) {
                points.append(QPointF(time, column.first));
            } else {
                const bool falling = column.first > column.last;
                points.append(QPointF(time, falling ? column.maximum : column.minimum));
                points.append(QPointF(time, falling ? column.minimum : column.maximum));
            }
            low = std::min(low, static_cast<double>(column.minimum));
            high = std::max(high, static_cast<double>(column.maximum));
        }
        series.line->replace(points);
    }

    m_settingRanges = true;
    // A unit's axis shows while one of its series does.
    for (const auto& entry : m_valueAxes) entry.second->setVisible(extremes.count(entry.second) != 0);
    m_timeAxis->setRange(static_cast<qreal>(from), static_cast<qreal>(to));
    if (m_autoscale) {
        for (const auto& [axis, range] : extremes) {
            if (range.first > range.second) continue;
            double margin = (range.second - range.first) * kValueMargin;
            if (margin == 0) margin = std::max(1.0, std::abs(range.first) * kValueMargin);
            axis->setRange(range.first - margin, range.second + margin);
        }
    }
    m_settingRanges = false;
}

void CTrendView::OnUserChange()
{
    m_following = false;
    m_autoscale = false;
    m_from = static_cast<int64_t>(std::llround(m_timeAxis->min()));
    m_to = std::max<int64_t>(m_from + 1, static_cast<int64_t>(std::llround(m_timeAxis->max())));
    // Drawn again at the new range's detail.
    m_viewMoved = true;
    ScheduleRedraw();
}

void CTrendView::SetPaused(bool paused)
{
    m_paused = paused;
    if (m_pause->isChecked() != paused) m_pause->setChecked(paused);
    if (!paused && m_changed) ScheduleRedraw();
}

void CTrendView::Reset()
{
    m_following = true;
    m_autoscale = true;
    m_chart->zoomReset();
    m_viewMoved = true;
    ScheduleRedraw();
}

QString CTrendView::SeriesName(std::size_t index) const
{
    return index < m_series.size() ? LegendName(m_series[index]) : QString();
}

bool CTrendView::IsSeriesShown(std::size_t index) const
{
    return index < m_series.size() && m_series[index].line && m_series[index].line->isVisible();
}

QList<QPointF> CTrendView::DrawnPoints(std::size_t index) const
{
    if (index >= m_series.size() || !m_series[index].line) return {};
    return m_series[index].line->points();
}

// --- export

bool CTrendView::ExportPng(const std::string& path, std::string& errorText)
{
    if (m_chartView->grab().save(FromFileName(path), "PNG")) return true;
    errorText = "Cannot write the picture to the file '" + path + "'";
    return false;
}

bool CTrendView::ExportCsv(const std::string& path, std::string& errorText)
{
    std::vector<TrendCsvSeries> named;
    for (const Series& series : m_series) named.push_back({series.key, series.device, series.variable, series.unit});
    try {
        COutputFile file(path);
        file.Write(TrendCsvText(m_store, named,
                                [](int64_t time) { return FormatIsoTimestamp(SystemClock().LocalAt(time)); }));
    } catch (const std::exception& error) {
        errorText = CutErrorText(error.what());
        return false;
    }
    return true;
}


void CTrendView::Warn(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("UdpTalvane"), FromMessageText(text), QMessageBox::Ok, this);
    RunModal(box);
}

int CTrendView::RunModal(QDialog& dialog)
{
    return m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
}

void CTrendView::OnExportPng()
{
    std::optional<std::string> path = PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, QStringLiteral("Export PNG"),
        QStringLiteral("PNG(*.png)"), QStringLiteral("png"), QStringLiteral("trend.png"));
    std::string errorText;
    if (path && !ExportPng(*path, errorText)) Warn(errorText + ".");
}

void CTrendView::OnExportCsv()
{
    std::optional<std::string> path = PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, QStringLiteral("Export CSV"),
        QStringLiteral("CSV(*.csv)"), QStringLiteral("csv"), QStringLiteral("trend.csv"));
    std::string errorText;
    if (path && !ExportCsv(*path, errorText)) Warn(errorText + ".");
}
