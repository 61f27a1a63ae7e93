// Full repaint of a 1200 x 720 outline of 2,000 processes as the windows make it: the real model over a
// store, the cell delegates, the header and the row chrome, inside the tree container.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QApplication>
#include <QWidget>

#include "../../tests/appkit/support/OutlineMachine.h"
#include "../../tests/appkit/support/OutlineTestSession.h"
#include "Outline/ProcessTreeContainer.h"

namespace {

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

void BM_OutlineFullRepaint(benchmark::State &state) {
    OutlineMachine machine(11, 2000);
    core::ProcessStore store;
    OutlineTestSession session(store);
    session.gutter = true;
    FakeHelper helper;
    QWidget window;
    window.resize(1200, 720);
    const ProcessTreeContainer tree = ProcessTreeContainer::create(store, session, helper, 26, &window);
    tree.container->setGeometry(0, 0, 1200, 720);
    window.show();
    QApplication::setActiveWindow(&window);  // the tree takes the focus it asks for once it is ready
    // A few polls so that the sparklines have samples, then both roots open.
    for (int poll = 0; poll < 4; ++poll) {
        store.applySnapshot(machine.nextPoll(0));
        tree.host->updatePass();
    }
    store.markLiveTreeDisplayReady();
    store.setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
    tree.host->updatePass();
    ProcessOutlineView &view = *tree.host->view();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target);  // warms fonts, symbols and layout

    for (auto _ : state) {
        view.viewport()->update();
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = static_cast<double>(machine.rows().size());
}
BENCHMARK(BM_OutlineFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
