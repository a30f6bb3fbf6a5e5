// A navigator paint while its box moves, over the 12 MP photograph: the thumbnail is scaled
// once and kept, so a paint costs the small pixmap and the box. Target: under 2 ms.

#include "model/KwModel.h"
#include "model/TsSourceImage.h"
#include "shell/Navigator.h"

#include <support/Photos.h>

#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

void BM_NavigatorPaintMovingBox(benchmark::State& state)
{
    const auto photo = loadStandardPhoto(PhotoSize::Large);
    if (!photo) {
        state.SkipWithError("photograph missing");
        return;
    }
    const QImage pixels = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
                                 QImage::Format_RGBA8888)
                              .convertToFormat(QImage::Format_ARGB32);
    TsSourceImage source(pixels);
    TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
    KwModel* model = KwModel::instance();
    model->setImages(&source, &working);
    {
        Navigator navigator;
        navigator.resize(240, 160);
        QImage target(navigator.size(), QImage::Format_RGB32);
        navigator.render(&target); // the first paint scales the thumbnail
        if (navigator.scale() == 0.0) {
            state.SkipWithError("the navigator painted no image");
            model->setImages(nullptr, nullptr);
            return;
        }
        const double w = photo->width / 4.0, h = photo->height / 4.0;
        int step = 0;
        for (auto _ : state) {
            const double t = (step++ % 100) / 100.0;
            navigator.setRect(ImageRectF(t * 3 * w, t * 3 * h, w, h));
            navigator.render(&target);
            benchmark::DoNotOptimize(target.constBits());
        }
    }
    model->setImages(nullptr, nullptr);
}
BENCHMARK(BM_NavigatorPaintMovingBox)->Unit(benchmark::kMillisecond);

} // namespace
