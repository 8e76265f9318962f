#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

// The main of a window benchmark: runs the benchmarks the command line names
// under a QApplication, on the offscreen platform unless QT_QPA_PLATFORM
// names another. Gives the exit status: 1 for an argument neither Qt nor the
// benchmark library takes, 0 otherwise.
inline int RunWindowBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
