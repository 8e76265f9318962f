// The Trend tab's redraw (the store's query at the plot's width, the chart's
// series replaced, the tab painted into a picture) after 1,000 to 1,000,000
// recorded points of 10 series, fed to the store directly; beside it the
// same query drawn as plain polylines with QPainter (what a view of our own
// would cost at the least). Counters: points recorded, the store's bytes per
// point, and the points drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <string>

#include "app/window/TrendView.h"
#include "support/RunWindowBenchmarks.h"

namespace {

constexpr int kSeries = 10;
constexpr int64_t kStepMs = 10;
constexpr int64_t kStart = 1'767'225'600'000;  // 2026-01-01 00:00 UTC
constexpr int kWidth = 1200;
constexpr int kHeight = 600;

float Value(int series, int64_t i)
{
    return static_cast<float>(50.0 + 10.0 * std::sin(static_cast<double>(i) / 6000.0 + series) +
                              0.5 * std::sin(static_cast<double>(i) * 0.7));
}

// A shown Trend tab with points values recorded in all, spread over the series.
std::unique_ptr<CTrendView> FilledView(int64_t points)
{
    auto view = std::make_unique<CTrendView>(nullptr);
    view->resize(kWidth, kHeight);
    view->show();
    const int64_t perSeries = points / kSeries;
    for (int s = 0; s < kSeries; ++s) {
        // The series begin through the view (as the stream makes them), the
        // rest goes to the store directly.
        DeviceRecord device;
        device.id = static_cast<std::size_t>(s);
        device.tag = "PT-" + std::to_string(100 + s);
        ProcessValue value;
        value.command = 3;
        value.variable = "PV";
        value.unitName = s % 2 ? "kPa" : "degC";
        value.time = kStart;
        value.value = Value(s, 0);
        view->AddValue(value, device);
    }
    for (int64_t i = 1; i < perSeries; ++i) {
        for (int s = 0; s < kSeries; ++s)
            view->Store().Add(view->Store().Keys()[static_cast<std::size_t>(s)], kStart + i * kStepMs, Value(s, i));
    }
    view->Redraw();
    QApplication::processEvents();
    return view;
}

void SetCounters(benchmark::State& state, CTrendView& view, int64_t points)
{
    std::size_t drawn = 0;
    for (std::size_t s = 0; s < view.SeriesCount(); ++s) drawn += static_cast<std::size_t>(view.DrawnPoints(s).size());
    state.counters["points"] = static_cast<double>(points);
    state.counters["bytes_per_point"] = static_cast<double>(view.Store().MemoryBytes()) / static_cast<double>(points);
    state.counters["drawn"] = static_cast<double>(drawn);
}

// Qt Charts: query, replace the series, paint.
void BM_ChartsRedraw(benchmark::State& state)
{
    const int64_t points = state.range(0);
    std::unique_ptr<CTrendView> view = FilledView(points);
    for (auto _ : state) {
        view->Redraw();
        QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture);
    }
    SetCounters(state, *view, points);
}

// A QPainter view of our own: the same queries, drawn as polylines.
void BM_PainterRedraw(benchmark::State& state)
{
    const int64_t points = state.range(0);
    std::unique_ptr<CTrendView> view = FilledView(points);
    const CTrendStore& store = view->Store();
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const int64_t to = kStart + (points / kSeries) * kStepMs;
    for (auto _ : state) {
        picture.fill(Qt::white);
        QPainter painter(&picture);
        for (const std::string& key : store.Keys()) {
            const auto columns = store.Find(key)->Query(kStart, to, kWidth);
            QPolygonF line;
            line.reserve(static_cast<qsizetype>(columns.size() * 2));
            for (std::size_t x = 0; x < columns.size(); ++x) {
                const double px = static_cast<double>(columns[x].time - kStart) * kWidth / static_cast<double>(to - kStart);
                line << QPointF(px, kHeight - columns[x].minimum * 5) << QPointF(px, kHeight - columns[x].maximum * 5);
            }
            painter.drawPolyline(line);
        }
        benchmark::DoNotOptimize(picture.bits());
    }
    SetCounters(state, *view, points);
}

}  // namespace

BENCHMARK(BM_ChartsRedraw)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(3600000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterRedraw)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(3600000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
