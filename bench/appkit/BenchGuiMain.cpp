// Entry of the interface benchmarks: widgets need an application object, on the offscreen platform.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "Application/AllocatorTuning.h"

int main(int argc, char **argv) {
    // As the program itself runs, so the memory figures are the program's.
    quillmoor::appkit::tuneAllocatorForLongRuns();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
