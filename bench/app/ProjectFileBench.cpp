// Project files of a 12 MP document (the large standard photograph at divisor 4, a status
// image of the workspace size with Keep and Delete areas), over a toolkit image and over a
// 16-bit buffer: saving (map, PNGs, file through QSaveFile) and loading (read, checks,
// images rebuilt, restore into the model; no engine, so the session commands are dropped).
// Counters: seconds a save or load takes and the file's size in MB. The read of the document
// map alone, surveyed (every image's header checked, alone and together, before any decode)
// against one pass that decodes at once, in the same process: their ratio.
#include "io/VariantStream.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/ProjectFile.h"
#include "model/TsSourceImage.h"

#include <support/Photos.h>

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

constexpr int kDivisor = 4;

TsSourceImage* largeImage(bool sixteenBits)
{
    const auto photo = loadStandardPhoto(PhotoSize::Large);
    if (!photo)
        return nullptr;
    QImage image(photo->width, photo->height, sixteenBits ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    for (int y = 0; y < photo->height; ++y) {
        const std::uint8_t* p = photo->data() + std::size_t(y) * photo->rowBytes();
        if (sixteenBits) {
            auto* out = reinterpret_cast<QRgba64*>(image.scanLine(y));
            for (int x = 0; x < photo->width; ++x, p += 4)
                out[x] = QRgba64::fromRgba64(257 * p[0] + x % 7, 257 * p[1], 257 * p[2], 65535);
        } else {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < photo->width; ++x, p += 4)
                out[x] = qRgba(p[0], p[1], p[2], 255);
        }
    }
    return new TsSourceImage(image);
}

/// A model over the image with a status image of the workspace size.
struct Document {
    explicit Document(bool sixteenBits)
    {
        model.setResolutionDivisor(kDivisor);
        TsSourceImage* source = largeImage(sixteenBits);
        if (!source)
            return;
        model.setImages(source, new TsSourceImage(TsSourceImage::WorkingCopy{}, *source));
        const QSize size = model.workspaceImage().size();
        status.assign(std::size_t(size.width()) * size.height(), SvPixelStatus::Unassigned);
        for (std::size_t i = 0; i < status.size(); ++i)
            if (i % std::size_t(size.width()) < std::size_t(size.width()) / 3)
                status[i] = (i / std::size_t(size.width())) % 200 < 100 ? SvPixelStatus::Keep : SvPixelStatus::Delete;
        engineStatus = {size.width(), size.height(), size.width(), SvPixelType::Status, status.data()};
        model.statusArray()->setEngineImage(&engineStatus);
    }
    ~Document()
    {
        model.statusArray()->setEngineImage(nullptr);
        delete model.sourceImage();
        delete model.workingImage();
        model.setImages(nullptr, nullptr);
    }
    bool ready() { return model.sourceImage() != nullptr; }

    KwModel model;
    std::vector<unsigned char> status;
    SvImage engineStatus{};
};

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Times work once per iteration; the file's size as "MB".
void timeEach(benchmark::State& state, const QString& path, const std::function<bool()>& work)
{
    for (auto _ : state) {
        const double t = secondsOf([&] {
            if (!work())
                state.SkipWithError("the project did not save or load");
        });
        state.SetIterationTime(t);
        state.counters["s"] = t;
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

/// range(0): a 16-bit document; range(1): time loading (the file saved once first), else saving.
void BM_Project12MP(benchmark::State& state)
{
    Document document(state.range(0) != 0);
    if (!document.ready())
        return state.SkipWithError("the standard photographs are missing");
    QTemporaryDir dir;
    const QString path = dir.filePath("large.qrlp");
    KwModel& model = document.model;
    if (state.range(1) == 0)
        return timeEach(state, path, [&] { return projectfile::saveProject(model, path); });
    if (!projectfile::saveProject(model, path))
        return state.SkipWithError("save failed");
    model.statusArray()->setEngineImage(nullptr);
    timeEach(state, path, [&] { return projectfile::loadProject(model, path) == projectfile::LoadResult::Loaded; });
}

// The bytes as a device that cannot go back: the map is then read in one pass, without the
// survey.
class OnePassDevice : public QIODevice {
public:
    explicit OnePassDevice(const QByteArray& bytes) : bytes_(bytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes_.size() - at_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 n = std::min(most, bytesAvailable());
        std::memcpy(data, bytes_.constData() + at_, std::size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

/// The document map read from a project's bytes on `device`; false when it did not read.
bool readMap(QIODevice& device)
{
    QDataStream in(&device);
    variantstream::prepareStream(in);
    in.skipRawData(10); // magic, version, check value
    QVariant map;
    return variantstream::readVariant(in, &map) && map.typeId() == QMetaType::QVariantMap;
}

/// range(0): a 16-bit document. Iteration time: the surveyed read; "ratio": surveyed / one pass.
void BM_ProjectMapSurveyed12MP(benchmark::State& state)
{
    Document document(state.range(0) != 0);
    if (!document.ready())
        return state.SkipWithError("the standard photographs are missing");
    const QByteArray bytes = projectfile::projectBytes(document.model);
    double once = 0;
    double surveyed = 0;
    for (auto _ : state) {
        QBuffer seekable;
        seekable.setData(bytes);
        seekable.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        OnePassDevice onePass(bytes);
        bool read = true;
        once += secondsOf([&] { read = readMap(onePass) && read; });
        const double t = secondsOf([&] { read = readMap(seekable) && read; });
        if (!read)
            state.SkipWithError("the map did not read");
        surveyed += t;
        state.SetIterationTime(t);
    }
    state.counters["one pass s"] = once / double(state.iterations());
    state.counters["surveyed s"] = surveyed / double(state.iterations());
    state.counters["ratio"] = surveyed / once;
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

BENCHMARK(BM_ProjectMapSurveyed12MP)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("bits16")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Project12MP)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"bits16", "load"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
