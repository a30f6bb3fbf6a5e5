#include "model/TsSourceImage.h"

#include "engine/SorvaneFacade.h"
#include "io/BufferPng.h"
#include "io/ImageFileReader.h"
#include "io/MemoryBudget.h"
#include "support/HugePages.h"
#include "support/Logger.h"
#include "support/ParallelBands.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/ThreadCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include <QByteArrayView>
#include <QRgba64>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr auto kToolkitImageName = "*QImage*";

bool isRgba64(QImage::Format format)
{
    return format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64
           || format == QImage::Format_RGBA64_Premultiplied;
}

// Pixel types of the toolkit formats the engine reads; -1 for the rest.
int pixelTypeOfFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Indexed8: return SvPixelType::Status;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return SvPixelType::Rgba8;
    default: return -1;
    }
}

template <class A, class B>
bool sameSize(const RgbaView<A>& a, const RgbaView<B>& b)
{
    return a.usable() && b.usable() && a.width == b.width && a.height == b.height;
}

// A view is also refused when its row step is not a whole number of pixels: the engine
// steps rows by row bytes divided by the pixel size.
template <class Channel>
bool wholePixelRows(const RgbaView<Channel>& view)
{
    return view.usable() && view.rowBytes % RgbaView<Channel>::kPixelBytes == 0;
}

// A host's layer is used in place when the engine can walk it; else nothing is kept.
template <class Channel>
bool adoptHostView(const RgbaView<Channel>& host, RgbaView<Channel>& view)
{
    if (!wholePixelRows(host))
        return false;
    view = host;
    return true;
}

// Rows a band of a pixel copy or of the workspace reduction takes.
constexpr int kBandRows = 256;

int bandCount(int rows)
{
    return (rows + kBandRows - 1) / kBandRows;
}

// The working copy of a camera photo is hundreds of megabytes of fresh memory: its page
// faults and the copy are shared out over the processors.
template <class Channel>
void copyRows(const RgbaView<Channel>& from, const RgbaView<Channel>& to)
{
    const std::size_t bytes = static_cast<std::size_t>(from.width) * RgbaView<Channel>::kPixelBytes;
    forEachBand(bandCount(from.height), [&](int band) {
        const int end = std::min(from.height, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y)
            std::memmove(to.row(y), from.row(y), bytes);
        return true;
    });
}

bool opaque(const QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// An opaque ARGB32 image seen as RGB32 is the raster pixmap's own format: the pixmap then
// holds these very pixels, where the toolkit would copy them whole (and a camera photo's
// copy costs as much as decoding it). Other ARGB32 pixels are converted to premultiplied
// by the toolkit (in bands on its threads) and the pixmap adopts the result: from the
// shared image the toolkit would first scan it for opacity and then copy or convert it on
// this thread (a camera photo's working copy: 140 ms at the start of each cut-out). An
// opaque image drawn from premultiplied pixels paints what its RGB32 pixmap painted.
QPixmap pixmapOf(const QImage& image, bool mayShare, bool knownOpaque = false)
{
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_ARGB32)
        return QPixmap::fromImage(image);
    if (mayShare && (knownOpaque || opaque(image)))
        return QPixmap::fromImage(QImage(image.constBits(), image.width(), image.height(),
                                         image.bytesPerLine(), QImage::Format_RGB32));
    return QPixmap::fromImage(TsSourceImage::convertForPixmap(image), Qt::NoOpaqueDetection);
}

// Applies f to every channel of from, writing to; the views have the same size.
template <class Out, class F>
void mapChannels(const RgbaView16& from, const RgbaView<Out>& to, F f)
{
    const int channels = 4 * from.width;
    for (int y = 0; y < from.height; ++y) {
        const std::uint16_t* src = from.row(y);
        Out* dst = to.row(y);
        for (int i = 0; i < channels; ++i)
            dst[i] = static_cast<Out>(f(std::uint32_t{src[i]}));
    }
}

// The display conversions, in unsigned arithmetic. Channels of a 0..32768 buffer above
// 32768 are out of range; they show as 255 rather than wrapping round.
std::uint32_t display16(std::uint32_t v) { return (v + 128) / 257; }
std::uint32_t display32768(std::uint32_t v) { return std::min<std::uint32_t>((v * 255) >> 15, 255); }
// 32768 becomes 65535 and 16384 becomes 32767; out-of-range channels stay at 65535.
std::uint32_t widen32768(std::uint32_t v) { return std::min<std::uint32_t>((v * 65535) >> 15, 65535); }

// The pixels of an ARGB32 image seen as a view. The data is the image's shared data: the
// engine writes only into the working copy's image, which no one else holds.
RgbaView8 viewOver(const QImage& image)
{
    if (image.isNull())
        return {};
    return {image.width(), image.height(), const_cast<std::uint8_t*>(image.constBits()),
            static_cast<std::ptrdiff_t>(image.bytesPerLine())};
}

template <class Channel>
SvImageDescriptor describe(const RgbaView<Channel>& view, int pixelType)
{
    if (!view.usable() || view.rowBytes > std::numeric_limits<std::int32_t>::max())
        return {};
    return {view.width, view.height, static_cast<std::int32_t>(view.rowBytes), pixelType, view.data};
}

SvImageDescriptor describeImage(const QImage& image, void* data)
{
    const int pixelType = pixelTypeOfFormat(image.format());
    if (image.isNull() || pixelType < 0 || data == nullptr
        || image.bytesPerLine() > std::numeric_limits<std::int32_t>::max())
        return {};
    return {image.width(), image.height(), static_cast<std::int32_t>(image.bytesPerLine()), pixelType, data};
}

// Destination rows a band of the workspace reduction takes: a camera photo at 1:8 has 750,
// enough bands for every processor. The last band's source rows over its destination rows
// then lie above divisor - divisor / 32, so the engine still takes the divisor's kernel.
constexpr int kReductionBandRows = 32;

// Displays from this size on are reduced on a thread of its own by startWorkspaceImage
// (a camera photo's reduction takes a second or more on a busy machine); smaller ones at
// once, in a few milliseconds.
constexpr std::int64_t kReducedApartPixels = std::int64_t(1) << 22;

// One band of the reduction below: destination rows [band x kReductionBandRows, ...) from their
// blocks of source rows. A failed allocation is out of memory.
int reduceBand(const SvImageDescriptor& whole, const SvImageDescriptor& source, int divisor, int band, int bands)
{
    const int first = band * kReductionBandRows;
    const int end = band + 1 == bands ? whole.height : first + kReductionBandRows;
    SvImageDescriptor to = whole;
    to.height = end - first;
    to.data = static_cast<std::uint8_t*>(whole.data) + std::ptrdiff_t(first) * whole.rowBytes;
    SvImageDescriptor from = source;
    from.height = (band + 1 == bands ? source.height : end * divisor) - first * divisor;
    from.data = static_cast<std::uint8_t*>(source.data) + std::ptrdiff_t(first) * divisor * source.rowBytes;
    try {
        return sorvaneFacade().scaleImage(to, from);
    } catch (const std::bad_alloc&) {
        return SvResult::OutOfMemory;
    }
}

// The engine's reduction of the display into the workspace image, in bands of whole blocks
// side by side (a camera photo's median reduction takes a second on one processor). Each
// destination row reads only its own block of source rows, and the last band keeps the
// source's remainder rows with at least kReductionBandRows destination rows, so the engine
// reduces every band by the same factor and the pixels are those of one call over the
// whole image. A stop set meanwhile leaves the bands not yet begun undone (Cancelled). The
// bands keep only the first failure they meet, in an atomic; a failed allocation, in a band or
// of the bands themselves, is out of memory, not an exception (on the reduction's own thread
// one would end the program, and a band that threw would read as stopped).
int reduceInBands(const SvImageDescriptor& whole, const SvImageDescriptor& source, int divisor,
                  const std::atomic<bool>* stop = nullptr)
{
    const int bands = std::max(1, whole.height / kReductionBandRows);
    std::atomic<int> failure{SvResult::Ok};
    bool finished = false;
    try {
        finished = forEachBand(bands, [&](int band) {
            if (stop && stop->load(std::memory_order_relaxed))
                return false;
            int none = SvResult::Ok;
            if (const int code = reduceBand(whole, source, divisor, band, bands); code != SvResult::Ok)
                failure.compare_exchange_strong(none, code);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return SvResult::OutOfMemory;
    }
    const int code = failure.load();
    return code != SvResult::Ok ? code : finished ? SvResult::Ok : SvResult::Cancelled;
}

void logReductionFailure(int code, QSize display, int divisor)
{
    appLog() << QStringLiteral("TsSourceImage::makeWorkspaceImage: SvScaleImage returned %1 for %2 x %3 at "
                               "divisor %4")
                    .arg(code)
                    .arg(display.width())
                    .arg(display.height())
                    .arg(divisor);
}

// Shown while a file loads; given back before any box appears.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = true;
};

// The image opens, but the user should not cut out half a photo without knowing it.
void tellPartlyRead(const QString& fileName)
{
    appLog() << "The image file " << logEscaped(fileName) << " is damaged: only part of it was read";
    const QString text =
        QCoreApplication::translate("TsSourceImage", "The file %1 is damaged, and only part of it could be read.",
                                    "%1 is filename")
            .arg(fileName);
    Prompter::current().ask(QMessageBox::Warning, Prompter::dialogParent(), productName(), text, QMessageBox::Ok);
}

// GUI thread: the owner's callback of a reduction that ended, run in its turn (it may free
// the reduction) and at most once.
void tellReductionEnded(std::function<void()>& ended)
{
    if (ended)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::exchange(ended, nullptr), Qt::QueuedConnection);
}

} // namespace

// The end of a reduction, posted from its thread as an event of its own: made there, deleted
// here, ordered by the event loop's wake-up (the ordering ThreadSanitizer sees; a functor
// posted from the thread would be freed there, behind the toolkit's own counts). Destroyed
// with the reduction, it drops an event not yet delivered. (Named outside the file-local
// namespace: the reduction, declared in the header, holds one.)
class ReductionEndNotice : public QObject {
public:
    explicit ReductionEndNotice(std::function<void()>& ended)
        : ended_(ended)
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != type())
            return QObject::event(e);
        tellReductionEnded(ended_);
        return true;
    }

private:
    std::function<void()>& ended_;
};

// A reduction on a thread of its own. The thread reads the display's pixels and writes only
// the reduced image's, through descriptors taken on the GUI thread; the GUI thread reads
// code and the pixels only after done (release/acquire); its end reaches the GUI thread
// through notice. Joined by its last owner once done is set (at once, then), or after a stop
// (within the bands begun).
struct WorkspaceReduction {
    int divisor = 0;
    QImage reduced;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    int code = SvResult::Ok;
    std::function<void()> ended; // GUI thread only
    ReductionEndNotice notice{ended};
    std::thread worker;

    ~WorkspaceReduction() { stopAndJoin(); }

    void run(const SvImageDescriptor& to, const SvImageDescriptor& from)
    {
        code = reduceInBands(to, from, divisor, &stop);
        done.store(true, std::memory_order_release);
        done.notify_all();
        // The event is the toolkit's from its allocation on (made inside the scope): the
        // checker sees neither it nor the posted-event list handed over under the toolkit's lock.
        ToolkitPostScope posting;
        QCoreApplication::postEvent(&notice, new QEvent(ReductionEndNotice::type()));
    }

    // GUI thread: the bands not yet begun are left undone, and ended does not run.
    void requestStop()
    {
        ended = nullptr;
        stop = true;
    }

    void stopAndJoin()
    {
        requestStop();
        if (worker.joinable())
            worker.join();
    }
};

bool WorkspaceWait::wait() const
{
    if (!reduction_)
        return false;
    reduction_->done.wait(false, std::memory_order_acquire);
    return reduction_->code == SvResult::Ok;
}

WorkspaceWait TsSourceImage::workspaceWait() const
{
    WorkspaceWait wait;
    if (started_ && !workspaceReady()) {
        wait.descriptor_ = imageDescriptor(started_->reduced);
        wait.reduction_ = started_;
    }
    return wait;
}

// The cause stands between the opening line and the suggestion.
void TsSourceImage::tellCouldNotOpen(const QString& fileName, const ImageReadProblem& problem)
{
    const QString cause = describeProblem(problem);
    appLog() << "Could not open the image file " << logEscaped(fileName) << ": " << cause;
    const QString text =
        QCoreApplication::translate("TsSourceImage", "Sorry - could not open file %1", "%1 is filename").arg(fileName)
        + (cause.isEmpty() ? QString() : QStringLiteral("\n\n") + cause)
        + QCoreApplication::translate("TsSourceImage",
                                      "\n\nIf you have Adobe Photoshop you could try loading the file into it, "
                                      "and applying the %1 filter there.")
              .arg(productName());
    Prompter::current().ask(QMessageBox::Warning, Prompter::dialogParent(), productName(), text, QMessageBox::Ok);
}

TsSourceImage::TsSourceImage(const QString& fileName)
    : fileName_(fileName)
{
    if (fileName_.isEmpty())
        return;
    WaitCursor wait;
    bool partlyRead = false;
    const ImageReadProblem problem = loadFile(&partlyRead);
    if (!valid_) {
        wait.restore();
        tellCouldNotOpen(fileName_, problem);
        return;
    }
    init();
    if (partlyRead) {
        wait.restore();
        tellPartlyRead(fileName_);
    }
}

ImageReadProblem TsSourceImage::loadFile(bool* partlyRead)
{
    // Each reader opens only a regular file (a pipe would block the open, a device read for
    // ever); the toolkit's reader, tried last, names what the file is instead.
    ImageReadProblem problem;
    // A reader that knows the file but refuses it (too large, out of memory) ends the search.
    if (readPng16(fileName_, buffer16_, &problem) || (!problem && readTiff16(fileName_, buffer16_, &problem))) {
        view16_ = buffer16_.view();
        depthMode_ = Buffer16Pixels;
        pixelType_ = SvPixelType::Rgba16;
        valid_ = true;
        return {};
    }
    if (problem)
        return problem;
    displayImage_ = readToolkitImage(fileName_, &problem, &fileOpaque_, partlyRead);
    depthMode_ = ToolkitPixels;
    pixelType_ = SvPixelType::Rgba8;
    valid_ = !displayImage_.isNull();
    return problem;
}

TsSourceImage::TsSourceImage(const QImage& image)
    : fileName_(kToolkitImageName)
{
    if (isRgba64(image.format())) {
        takeRgba64(image);
    } else if (!image.isNull()) {
        displayImage_ = image.format() == QImage::Format_ARGB32 ? image
                                                                 : image.convertToFormat(QImage::Format_ARGB32);
        valid_ = !displayImage_.isNull();
    }
    init();
}

TsSourceImage::TsSourceImage(const RgbaView8& hostView, const QString& name)
    : fileName_(name), depthMode_(Buffer8Pixels), pixelType_(SvPixelType::Rgba8)
{
    valid_ = adoptHostView(hostView, view8_);
    init();
}

TsSourceImage::TsSourceImage(const RgbaView16& hostView, const QString& name)
    : fileName_(name), depthMode_(Buffer16Pixels), pixelType_(SvPixelType::Rgba32768)
{
    valid_ = adoptHostView(hostView, view16_);
    init();
}

TsSourceImage::TsSourceImage(WorkingCopy, const TsSourceImage& other)
    : fileName_(other.fileName_), engineWritesPixels_(true), depthMode_(other.depthMode_),
      pixelType_(other.pixelType_)
{
    switch (depthMode_) {
    case Buffer16Pixels:
        buffer16_.allocate(other.view16_.width, other.view16_.height);
        view16_ = buffer16_.view();
        break;
    case Buffer8Pixels:
        buffer8_.allocate(other.view8_.width, other.view8_.height);
        view8_ = buffer8_.view();
        break;
    default:
        if (!other.displayImage_.isNull()) {
            displayImage_ = QImage(other.displayImage_.size(), other.displayImage_.format());
            preferHugePages(displayImage_.bits(), std::size_t(displayImage_.sizeInBytes()));
        }
        view8_ = viewOver(displayImage_);
        break;
    }
    if (!copyPixelsFrom(other))
        buildDisplay();
}

TsSourceImage::TsSourceImage(FullRangeCopy, const TsSourceImage& other)
    : fileName_(other.fileName_), depthMode_(Buffer16Pixels), pixelType_(SvPixelType::Rgba16)
{
    // Only 16-bit images are copied at full range; an 8-bit source stays an empty image.
    if (other.depthMode_ == Buffer16Pixels && other.view16_.usable()) {
        buffer16_.allocate(other.view16_.width, other.view16_.height);
        view16_ = buffer16_.view();
        if (other.pixelType_ == SvPixelType::Rgba16 ? copyPixelsFrom(other) : widenFrom(other))
            return;
    }
    buildDisplay();
}

// A reduction still running stops (it reads the display's pixels) before they go.
TsSourceImage::~TsSourceImage()
{
    dropStartedWorkspace();
}

void TsSourceImage::takeRgba64(const QImage& image)
{
    // Format_RGBA64 is red, green, blue, alpha in memory; the buffer wants blue first.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
    if (rgba.isNull())
        return;
    depthMode_ = Buffer16Pixels;
    pixelType_ = SvPixelType::Rgba16;
    buffer16_.allocate(rgba.width(), rgba.height());
    view16_ = buffer16_.view();
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgba64*>(rgba.constScanLine(y));
        std::uint16_t* dst = view16_.row(y);
        for (int x = 0; x < rgba.width(); ++x, dst += 4) {
            dst[0] = src[x].blue();
            dst[1] = src[x].green();
            dst[2] = src[x].red();
            dst[3] = src[x].alpha();
        }
    }
    valid_ = true;
}

void TsSourceImage::init()
{
    buildDisplay();
    appLog() << QStringLiteral("TsSourceImage::init %1, (width, height) = (%2, %3)")
                    .arg(logEscaped(fileName_))
                    .arg(displayImage_.width())
                    .arg(displayImage_.height());
}

void TsSourceImage::buildDisplay()
{
    switch (depthMode_) {
    case ToolkitPixels:
        view8_ = viewOver(displayImage_);
        markPixmapOutOfDate();
        break;
    case Buffer8Pixels:
        buildDisplayOverView8();
        break;
    case Buffer16Pixels:
        if ((pixelType_ == SvPixelType::Rgba16 || pixelType_ == SvPixelType::Rgba32768) && view16_.usable()) {
            // Rebuilt at the same size, the 8-bit copy keeps its memory, so display images
            // handed out earlier never point at freed pixels.
            buffer8_.allocate(view16_.width, view16_.height);
            view8_ = buffer8_.view();
            convertForDisplay();
            buildDisplayOverView8();
        }
        break;
    }
}

void TsSourceImage::buildDisplayOverView8()
{
    displayImage_ = view8_.usable() ? QImage(view8_.data, view8_.width, view8_.height, view8_.rowBytes,
                                             QImage::Format_ARGB32)
                                    : QImage();
    markPixmapOutOfDate();
}

void TsSourceImage::markPixmapOutOfDate()
{
    displayPixmap_ = QPixmap();
    pixmapOutOfDate_ = true;
}

QImage TsSourceImage::convertForPixmap(const QImage& pixels)
{
    return pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TsSourceImage::beginEngineRun()
{
    // Only the 8-bit pixels of the working copy are both written by the engine and copied
    // into the pixmap; a 16-bit image's pixmap is made from its display copy, which the
    // engine never writes.
    if (!engineWritesPixels_ || depthMode_ == Buffer16Pixels || displayImage_.format() != QImage::Format_ARGB32)
        return {};
    engineRunning_ = true;
    return displayImage_;
}

void TsSourceImage::endEngineRun(QImage converted)
{
    engineRunning_ = false;
    holdsCopiedPixels_ = false;
    if (converted.isNull() || displayStale_ || converted.size() != displayImage_.size() ||
        converted.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    displayPixmap_ = QPixmap::fromImage(std::move(converted), Qt::NoOpaqueDetection);
    pixmapOutOfDate_ = false;
}

const QPixmap& TsSourceImage::displayPixmap() const
{
    // While the engine writes the pixels, a pixmap made from them would read them mid-write:
    // the pixmap stays the null one markPixmapOutOfDate left.
    if (pixmapOutOfDate_ && !engineRunning_) {
        // The 8-bit pixels of a 16-bit image are this object's display copy, written only
        // here on the GUI thread: shared even in the working copy.
        displayPixmap_ = pixmapOf(displayImage_, !engineWritesPixels_ || depthMode_ == Buffer16Pixels,
                                  fileOpaque_ && !engineWritesPixels_);
        pixmapOutOfDate_ = false;
    }
    return displayPixmap_;
}

void TsSourceImage::convertForDisplay()
{
    if (!sameSize(view16_, view8_))
        return;
    if (pixelType_ == SvPixelType::Rgba16)
        mapChannels(view16_, view8_, display16);
    else if (pixelType_ == SvPixelType::Rgba32768)
        mapChannels(view16_, view8_, display32768);
}

void TsSourceImage::refreshDisplay()
{
    if (!displayStale_)
        return;
    dropStartedWorkspace(); // it reads the pixels about to change
    if (depthMode_ == Buffer16Pixels)
        convertForDisplay();
    // The working copy's pixmap is a copy: 8-bit pixels the engine wrote in place reach it
    // only here.
    markPixmapOutOfDate();
    displayStale_ = false;
}

void TsSourceImage::resetWorkspaceImage()
{
    dropStartedWorkspace();
    workspaceOutOfMemory_ = false;
    workspaceImage_ = QImage();
    workspacePixmap_ = QPixmap();
    workspaceView_ = {};
}

bool TsSourceImage::makeWorkspaceImage(int divisor)
{
    if (started_ && started_->divisor == divisor && !displayStale_) {
        takeStartedWorkspace();
        return !workspaceImage_.isNull();
    }
    refreshDisplay();
    resetWorkspaceImage();
    if (displayImage_.isNull()) {
        appLog() << "TsSourceImage::makeWorkspaceImage: no display image for " << logEscaped(fileName_);
        return false;
    }
    if (divisor == 1) {
        workspaceImage_ = displayImage_;
        workspacePixmap_ = displayPixmap();
        workspaceView_ = view8_;
        return true;
    }
    if (divisor != 2 && divisor != 4 && divisor != 8) {
        appLog() << "TsSourceImage::makeWorkspaceImage: divisor " << divisor << " is not 1, 2, 4 or 8";
        return false;
    }
    QImage reduced(workspaceSize(displayImage_.size(), divisor), displayImage_.format());
    if (reduced.isNull()) {
        appLog() << "TsSourceImage::makeWorkspaceImage: no memory for the workspace image";
        workspaceOutOfMemory_ = true;
        return false;
    }
    const int code = reduceInBands(imageDescriptor(&reduced), imageDescriptor(displayImage_), divisor);
    if (code != SvResult::Ok) {
        logReductionFailure(code, displayImage_.size(), divisor);
        workspaceOutOfMemory_ = code == SvResult::OutOfMemory;
        return false;
    }
    adoptWorkspace(reduced);
    return true;
}

void TsSourceImage::adoptWorkspace(const QImage& reduced) const
{
    workspaceImage_ = reduced;
    workspacePixmap_ = pixmapOf(workspaceImage_, true);
    workspaceView_ = viewOver(workspaceImage_);
}

void TsSourceImage::startWorkspaceImage(int divisor, std::function<void()> ended)
{
    if (started_ && started_->divisor == divisor && !displayStale_) {
        if (ended)
            started_->ended = std::move(ended);
        return;
    }
    if (!started_ && !displayStale_ && !workspaceImage_.isNull()
        && workspaceImage_.size() == workspaceSize(displayImage_.size(), divisor) && divisor != 1)
        return;
    refreshDisplay();
    resetWorkspaceImage();
    if (divisor == 1 || displayImage_.isNull() || (divisor != 2 && divisor != 4 && divisor != 8)
        || std::int64_t(displayImage_.width()) * displayImage_.height() < kReducedApartPixels) {
        makeWorkspaceImage(divisor); // at once, or its refusal logged
        return;
    }
    auto reduction = std::make_shared<WorkspaceReduction>();
    reduction->divisor = divisor;
    reduction->reduced = QImage(workspaceSize(displayImage_.size(), divisor), displayImage_.format());
    if (reduction->reduced.isNull()) {
        makeWorkspaceImage(divisor); // logs the want of memory
        return;
    }
    const SvImageDescriptor to = imageDescriptor(&reduction->reduced);
    const SvImageDescriptor from = imageDescriptor(displayImage_);
    WorkspaceReduction* r = reduction.get();
    r->ended = std::move(ended);
    try {
        r->worker = std::thread([r, to, from] { r->run(to, from); });
    } catch (const std::exception&) { // no thread, or no memory for one
        makeWorkspaceImage(divisor);
        return;
    }
    started_ = std::move(reduction);
}

WorkspaceWait TsSourceImage::stopWorkspaceImage()
{
    WorkspaceWait wait = workspaceWait();
    if (wait.pending()) {
        started_->requestStop();
        started_.reset();
    }
    return wait;
}

bool TsSourceImage::workspaceReady() const
{
    return !started_ || started_->done.load(std::memory_order_acquire);
}

void TsSourceImage::takeStartedWorkspace() const
{
    if (!started_)
        return;
    const std::shared_ptr<WorkspaceReduction> r = std::move(started_);
    r->worker.join();
    if (r->code == SvResult::Ok)
        adoptWorkspace(r->reduced);
    else
        logReductionFailure(r->code, displayImage_.size(), r->divisor);
    workspaceOutOfMemory_ = r->code == SvResult::OutOfMemory;
    // Its end notice goes with the reduction, maybe before the event loop delivered it: the
    // owner is told here instead (the notice, if delivered later, finds nothing to tell).
    tellReductionEnded(r->ended);
}

void TsSourceImage::dropStartedWorkspace()
{
    if (started_)
        started_->stopAndJoin();
    started_.reset();
}

QSize TsSourceImage::workspaceSize(QSize displaySize, int divisor)
{
    const double reciprocal = 1.0 / divisor;
    return {static_cast<int>(std::ceil(displaySize.width() * reciprocal)),
            static_cast<int>(std::ceil(displaySize.height() * reciprocal))};
}

SvImageDescriptor TsSourceImage::descriptor()
{
    refreshDisplay();
    if (!valid_)
        return {};
    if ((depthMode_ == ToolkitPixels || depthMode_ == Buffer8Pixels) && pixelType_ == SvPixelType::Rgba8)
        return describe(view8_, SvPixelType::Rgba8);
    if (depthMode_ == Buffer16Pixels && (pixelType_ == SvPixelType::Rgba16 || pixelType_ == SvPixelType::Rgba32768))
        return describe(view16_, pixelType_);
    return {};
}

std::uint16_t TsSourceImage::imageCheckValue() const
{
    if (!valid_)
        return 0;
    const bool wide = depthMode_ == Buffer16Pixels;
    const int w = wide ? view16_.width : view8_.width;
    const int h = wide ? view16_.height : view8_.height;
    const void* p = wide ? static_cast<const void*>(view16_.data) : view8_.data;
    // Only the first w bytes of the top row, not w pixels: what stored projects hold.
    const quint16 crc = qChecksum(QByteArrayView(static_cast<const char*>(p), p && w > 0 ? w : 0));
    return static_cast<std::uint16_t>(crc ^ h ^ w);
}

bool TsSourceImage::copyPixelsFrom(const TsSourceImage& other)
{
    if (&other == this)
        return valid_;
    if (!other.valid_ || other.depthMode_ != depthMode_ || other.pixelType_ != pixelType_)
        return false;
    if (depthMode_ == Buffer16Pixels) {
        if (!sameSize(other.view16_, view16_))
            return false;
        copyRows(other.view16_, view16_);
    } else {
        if (!sameSize(other.view8_, view8_))
            return false;
        copyRows(other.view8_, view8_);
    }
    takePixelsOf(other, false);
    holdsCopiedPixels_ = true;
    return true;
}

void TsSourceImage::takePixelsOf(const TsSourceImage& other, bool displayStale)
{
    resetWorkspaceImage();
    buildDisplay(); // a copy: the image it copies was logged as it arrived
    fileName_ = other.fileName_;
    valid_ = true;
    displayStale_ = displayStale;
}

bool TsSourceImage::widenFrom(const TsSourceImage& other)
{
    if (!convertRangeFrom(other))
        return false;
    takePixelsOf(other, true);
    return true;
}

bool TsSourceImage::convertRangeFrom(const TsSourceImage& other)
{
    if (pixelType_ != SvPixelType::Rgba16 || other.pixelType_ != SvPixelType::Rgba32768 || depthMode_ != Buffer16Pixels
        || other.depthMode_ != Buffer16Pixels || !sameSize(other.view16_, view16_))
        return false;
    mapChannels(other.view16_, view16_, widen32768);
    displayStale_ = true;
    pixelType_ = SvPixelType::Rgba16;
    return true;
}

SvImageDescriptor imageDescriptor(const QImage& image)
{
    return describeImage(image, const_cast<uchar*>(image.constBits()));
}

SvImageDescriptor imageDescriptor(QImage* image)
{
    // The format is checked before bits() so that a refused image is not detached.
    if (image == nullptr || image->isNull() || pixelTypeOfFormat(image->format()) < 0)
        return {};
    return describeImage(*image, image->bits());
}

SvStatusRecord statusRecord(const QImage& image)
{
    if (image.isNull() || image.format() != QImage::Format_Indexed8)
        return {};
    const SvImageDescriptor d = imageDescriptor(image);
    return {image.offset().x(), image.offset().y(), d.width, d.height, d.rowBytes, d.pixelType, d.data};
}

// ---- Project maps --------------------------------------------------------------------------

namespace {

constexpr auto kValidKey = "valid_";
constexpr auto kFileNameKey = "filename_";
constexpr auto kPixelTypeKey = "format_";
constexpr auto kDepthModeKey = "imageMaster_";
constexpr auto kPixelsKey = "imageImage_";

} // namespace

TsSourceImage::TsSourceImage(const QVariantMap& map)
    : fileName_(map.value(kFileNameKey).toString()),
      depthMode_(map.value(kDepthModeKey, int(ToolkitPixels)).toInt()),
      pixelType_(map.value(kPixelTypeKey, int(SvPixelType::Rgba8)).toInt())
{
    bool havePixels = false;
    const QVariant pixels = map.value(kPixelsKey);
    // Pixels of a document the machine could not hold are not decoded at all.
    const bool decodable = !storedSizeProblem(map);
    if (depthMode_ == ToolkitPixels && pixelType_ == SvPixelType::Rgba8) {
        const QImage image = pixels.value<QImage>();
        if (!image.isNull())
            displayImage_ = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
        havePixels = !displayImage_.isNull();
    } else if (decodable && depthMode_ == Buffer16Pixels
               && (pixelType_ == SvPixelType::Rgba16 || pixelType_ == SvPixelType::Rgba32768)) {
        havePixels = decodeRgbaPng(pixels.toByteArray(), buffer16_);
        view16_ = buffer16_.view();
    } else if (decodable && depthMode_ == Buffer8Pixels && pixelType_ == SvPixelType::Rgba8) {
        havePixels = decodeRgbaPng(pixels.toByteArray(), buffer8_);
        view8_ = buffer8_.view();
    }
    init();
    valid_ = havePixels && map.value(kValidKey).toBool();
    displayStale_ = true;
}

ImageReadProblem TsSourceImage::storedSizeProblem(const QVariantMap& map)
{
    const int depthMode = map.value(kDepthModeKey, int(ToolkitPixels)).toInt();
    if (depthMode != Buffer16Pixels && depthMode != Buffer8Pixels)
        return {};
    return pngSizeProblem(map.value(kPixelsKey).toByteArray(),
                          depthMode == Buffer16Pixels ? kImageBytesPerPixel16 : kImageBytesPerPixel8);
}

QVariantMap TsSourceImage::toVariant() const
{
    QVariantMap map = toVariantWithoutBufferPng();
    addBufferPng(map);
    return map;
}

QVariantMap TsSourceImage::toVariantWithoutBufferPng() const
{
    QVariantMap map;
    map.insert(kValidKey, valid_);
    map.insert(kFileNameKey, fileName_);
    map.insert(kPixelTypeKey, pixelType_);
    map.insert(kDepthModeKey, depthMode_);
    if (depthMode_ == ToolkitPixels)
        map.insert(kPixelsKey, displayImage_); // encoded as the map is written
    return map;
}

bool TsSourceImage::addBufferPng(QVariantMap& map) const
{
    QByteArray png;
    if (depthMode_ == Buffer16Pixels)
        png = encodeRgbaPng(view16_);
    else if (depthMode_ == Buffer8Pixels)
        png = encodeRgbaPng(view8_);
    else
        return true;
    map.insert(kPixelsKey, png);
    // Empty bytes stand only for no pixels; pixels the encoder could not take are a failure.
    const bool usable = depthMode_ == Buffer16Pixels ? view16_.usable() : view8_.usable();
    return !png.isEmpty() || !usable;
}
