// 100,000 synthetic mouse moves through the application's event delivery over a window, with
// and without the tip window's application-wide event filter, alternating in the same run.
// Counter addedPct is the filter's share over the plain delivery; the target is at most 3 %.

#include "widgets/TipWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kMoves = 100000;

double deliverMoves(QWidget* target)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMoves; ++i) {
        const QPointF at(i % 200, (i / 200) % 150);
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MouseMovesWithTipFilter(benchmark::State& state)
{
    QMainWindow window;
    QMenu menu;
    auto* target = new QWidget;
    target->setMouseTracking(true);
    window.setCentralWidget(target);
    window.resize(400, 300);
    window.show();
    TipWindow tip(&window, &menu, QStringLiteral("Ctrl+T")); // filters the application from here on
    double with = 0, without = 0;
    for (auto _ : state) {
        qApp->removeEventFilter(&tip);
        without += deliverMoves(target);
        qApp->installEventFilter(&tip);
        const double filtered = deliverMoves(target);
        with += filtered;
        state.SetIterationTime(filtered);
    }
    state.counters["withoutMs"] = 1000 * without / double(state.iterations());
    state.counters["withMs"] = 1000 * with / double(state.iterations());
    state.counters["addedPct"] = 100 * (with - without) / without;
}

} // namespace

BENCHMARK(BM_MouseMovesWithTipFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
