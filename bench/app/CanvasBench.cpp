// A full repaint of the canvas over a 2560 × 1440 viewport in each view tab, at zoom 1 and
// fitted, on the analysed 4 and 12 MP photographs with a Keep and a Delete stroke in the
// overlay and the object edges shown. Rendered offscreen through QWidget::render; the
// target is under 25 ms a repaint.

#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"

#include <support/Photos.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

constexpr QSize kViewport(2560, 1440);

bool waitIdle(SorvaneThread& thread)
{
    QElapsedTimer timer;
    timer.start();
    const auto idle = [&thread] { return !thread.currentCommand() && thread.isQueueEmpty(); };
    while (!idle() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return idle();
}

Brushing* horizontalStroke(double x0, double x1, double y)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x0, y});
    stroke->strokeTo({x1, y});
    return stroke;
}

// One analysed photograph with its canvas; kept while the benchmarks of its size run.
struct Document {
    KwModel model;
    SorvaneThread thread;
    QWidget viewport;
    KwZoomWidget* canvas = nullptr;
    bool ready = false;

    explicit Document(PhotoSize size)
    {
        const auto photo = loadStandardPhoto(size);
        if (!photo)
            return;
        const QImage pixels = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
                                     QImage::Format_RGBA8888)
                                  .convertToFormat(QImage::Format_ARGB32);
        viewport.resize(kViewport);
        canvas = new KwZoomWidget;
        canvas->setParent(&viewport);
        if (!model.setImage(nullptr, 1, new TsSourceImage(pixels)) || !waitIdle(thread))
            return;
        model.segmentation()->analyseImage();
        const double h = photo->height;
        Brushing::setBrushSize(40.0 / model.resolutionDivisor());
        thread.submit(new SvCmdSelect(&model, horizontalStroke(100, photo->width - 100, h / 3), 15,
                                      SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        thread.submit(new SvCmdSelect(&model, horizontalStroke(100, photo->width - 100, 2 * h / 3), 15,
                                      SvPixelStatus::Delete, SvSelectMode::Exact, 0));
        ready = waitIdle(thread) && !model.segmentation()->edgeOutlines().items().isEmpty();
    }
    ~Document()
    {
        delete canvas;
        model.closeImage();
        waitIdle(thread);
    }
};

std::unique_ptr<Document>& document()
{
    static std::unique_ptr<Document> doc;
    return doc;
}

// Arguments: photo (0: 4 MP, 1: 12 MP), tab bit (1, 2, 4), fitted (0: zoom 1, 1: fit).
void BM_CanvasFullRepaint(benchmark::State& state)
{
    const PhotoSize size = state.range(0) == 0 ? PhotoSize::Medium : PhotoSize::Large;
    std::unique_ptr<Document>& doc = document();
    static int built = -1;
    if (!doc || built != state.range(0)) {
        doc.reset();
        doc = std::make_unique<Document>(size);
        built = int(state.range(0));
    }
    if (!doc->ready) {
        state.SkipWithError("photograph missing or the analysis failed");
        return;
    }
    KwZoomWidget& canvas = *doc->canvas;
    canvas.viewTabChangedSlot(int(state.range(1)));
    if (state.range(2))
        canvas.fitToSize(QSizeF(kViewport));
    else
        canvas.setZoom(true, 1.0);
    // The visible part: the viewport over the canvas's centre, as a scroll area would show it.
    const QRect shown(QPoint((canvas.width() - kViewport.width()) / 2, (canvas.height() - kViewport.height()) / 2),
                      kViewport);
    QImage target(kViewport, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.render(&target, QPoint(), QRegion(shown));
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(std::string(photoSizeName(size)) + (state.range(2) ? " fit" : " zoom 1"));
    // The last case of a photograph frees it, so no model outlives the benchmarks that use it.
    if (state.range(1) == 4 && state.range(2) == 1 && state.range(0) == 1)
        doc.reset();
}

void canvasCases(benchmark::internal::Benchmark* b)
{
    for (int photo : {0, 1})
        for (int tab : {1, 2, 4})
            for (int fit : {0, 1})
                b->Args({photo, tab, fit});
}

BENCHMARK(BM_CanvasFullRepaint)->Apply(canvasCases)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
