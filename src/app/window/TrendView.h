#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "facts/DeviceRecord.h"
#include "trends/TrendStore.h"

class QCategoryAxis;
class QChart;
class QDialog;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;
class CTrendChartView;

// The Trend tab: every process value against time, one series per device
// and variable (and unit), a value axis per unit, the legend naming tag,
// variable and unit. Each device's PV is shown and its other variables are
// not; a click on a marker shows or hides its series, and the window keeps
// that choice for the device's variable while it lives (a series begun
// later for it, in another unit, follows it). The axes tick on round values:
// 1, 2 or 5 times a power of ten, and whole seconds, minutes or hours. Values
// go into a bounded, decimated store (CTrendStore); a redraw queries it for
// the shown range at the plot's width in pixels, at most about 30 times a
// second. The view follows the values and scales itself until the mouse
// zooms or pans; Reset returns to that; Pause freezes the view while values
// are still recorded. Export PNG saves the chart, Export CSV what the store
// retains. Everything runs on the window's thread.
class CTrendView : public QWidget {
    Q_OBJECT
public:
    // Runs a modal box (file picker, warning box) and gives its result.
    using ModalRunner = std::function<int(QDialog&)>;

    explicit CTrendView(ModalRunner runner, QWidget* parent = nullptr);
    ~CTrendView() override;

    // Records a value of the device; the view is redrawn soon (not at once).
    void AddValue(const ProcessValue& value, const DeviceRecord& device);
    // Queries the store and draws now (the coalescing timer calls it).
    void Redraw();

    // Freezes the view (values are still recorded), or lets it go on.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    // Follows the values and scales itself again, as at the start.
    void Reset();

    // Saves the chart as a PNG picture; false with the reason when it cannot.
    bool ExportPng(const std::string& path, std::string& errorText);
    // Writes what the store retains (TrendCsvText); false with the reason.
    bool ExportCsv(const std::string& path, std::string& errorText);

    CTrendStore& Store() { return m_store; }
    std::size_t SeriesCount() const { return m_series.size(); }
    // The legend's name of a series ("PT-101 PV (kPa)") and the points drawn.
    QString SeriesName(std::size_t index) const;
    QList<QPointF> DrawnPoints(std::size_t index) const;
    // Whether the series is shown (its marker not dimmed).
    bool IsSeriesShown(std::size_t index) const;
    // How many redraws were done.
    unsigned Redraws() const { return m_redraws; }

private:
    struct Series {
        std::string key;
        std::size_t deviceId = 0;
        std::string device;   // display name, Latin-1
        std::string variable;
        std::string unit;
        bool primary = false;        // the device's PV
        int64_t firstTime = 0;       // of its first value
        QLineSeries* line = nullptr; // owned by the chart
    };

    void ScheduleRedraw();
    void OnRedrawTimer();
    void AddLines();
    QValueAxis* AxisOf(const std::string& unit);
    QString LegendName(const Series& series) const;
    // Shows or hides the series, its marker dimmed while it is hidden.
    void ShowSeries(Series& series, bool shown);
    // The marker of a series was clicked: shows or hides it, and keeps the
    // choice for its device's variable.
    void OnMarkerClicked(std::size_t index);
    // The ticks of the time axis for the range it shows now.
    void PlaceTimeTicks(qreal from, qreal to);
    // The mouse zoomed or panned: the view stays where it was put.
    void OnUserChange();
    void OnExportPng();
    void OnExportCsv();
    void Warn(const std::string& text);
    int RunModal(QDialog& dialog);

    ModalRunner m_modalRunner;
    CTrendStore m_store;
    std::vector<Series> m_series;
    std::unordered_map<std::string, std::size_t> m_seriesByKey;
    std::map<std::string, QValueAxis*> m_valueAxes;
    // Shown or not, as chosen in the legend, by device and variable.
    std::map<std::pair<std::size_t, std::string>, bool> m_shownChoices;
    QChart* m_chart = nullptr;
    QCategoryAxis* m_timeAxis = nullptr;
    CTrendChartView* m_chartView = nullptr;
    QPushButton* m_pause = nullptr;
    QTimer* m_redrawTimer = nullptr;
    bool m_changed = false;       // values or series came since the last redraw
    bool m_viewMoved = false;     // the user moved the view since the last redraw
    bool m_paused = false;
    bool m_following = true;      // the time range follows the values
    bool m_autoscale = true;      // the value axes fit the values shown
    bool m_settingRanges = false; // the redraw sets the axes (not the user)
    int64_t m_from = 0;           // the range shown when not following
    int64_t m_to = 0;
    unsigned m_redraws = 0;
};
