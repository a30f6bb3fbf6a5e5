/*
 * Tests pixels against a colour selection on a worker thread and writes one bit for each into a
 * private result. startOver ends the previous run, sets the inputs and starts the thread; run asks
 * the subclass once for a test function matching its channels and hands it to walk, which polls
 * the stop flag. The ending is stored before runEnded is emitted, so an owner reacting to the
 * signal can rely on completed().
 */
#include "model/HighlightThread.h"

#include "support/ThreadCheck.h"

#include "model/ColourChannels.h"

namespace {

// The leftmost pixel sits in the highest bit: x = 10 is byte 1, bit 5.
inline bool monoBit(const uchar* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

inline void setMonoBit(uchar* row, int x, bool on)
{
    const uchar bit = uchar(0x80u >> (x & 7));
    row[x >> 3] = on ? uchar(row[x >> 3] | bit) : uchar(row[x >> 3] & ~bit);
}

// Mask index of a pixel: Mono bits or the 8-bit index; an image without indices is
// outside where it is white.
inline bool insideMask(const QImage& mask, int x, int y)
{
    if (x < 0 || y < 0 || x >= mask.width() || y >= mask.height())
        return false;
    if (mask.depth() == 1)
        return mask.pixelIndex(x, y) != 0;
    if (mask.depth() == 8)
        return mask.constScanLine(y)[x] != 0;
    return (mask.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
}

// The downcast holds because only Set1DThread::pixelTest hands out these functions, and walk calls
// them with its own object.
template <int C>
bool test1D(const HighlightThread& self, QRgb rgb)
{
    return static_cast<const Set1DThread&>(self).selection[colourws::channelValue(C, rgb)];
}

template <int H, int V>
bool test2D(const HighlightThread& self, QRgb rgb)
{
    const QImage& s = static_cast<const Set2DThread&>(self).selection;
    return monoBit(s.constScanLine(colourws::channelValue(V, rgb)), colourws::channelValue(H, rgb));
}

} // namespace

void HighlightThread::startOver(const QImage& result, const QImage& source, const QImage& status,
                                const QImage& mask, const QRect& area, std::uint8_t statuses)
{
    // Comes first, because a run still going reads the members assigned below.
    stop();
    resultImage = result.convertToFormat(QImage::Format_Mono);
    // The conversion may return an image sharing the caller's pixels when that is already Mono;
    // walk needs a buffer of its own.
    resultImage.detach();
    sourceImage = colourws::straightPixels(source);
    statusImage = status;
    maskImage = mask;
    rect = area;
    statusesViewed = statuses;
    stopRequested = false;
    ended_.store(Running, std::memory_order_relaxed);
    ++run_;
    start(QThread::LowPriority);
}

void HighlightThread::stop()
{
    stopRequested = true;
    join();
}

void HighlightThread::join()
{
    wait();
    (void)ended_.load(std::memory_order_acquire);
}

void HighlightThread::run()
{
    const quint64 number = run_;
    Ending ending = Stopped;
    const PixelTest test = pixelTest();
    try {
        if (test)
            walk(test);
        // Also reached when the channels have no test: such a run counts as completed with its
        // result unchanged.
        ending = Completed;
    } catch (const AbortException&) {
    }
    // Dropped before the release store, so the owner does not touch the member while the run still
    // writes it.
    maskImage = QImage();
    ended_.store(ending, std::memory_order_release);
    ToolkitPostScope posting;
    emit runEnded(number);
}

void HighlightThread::walk(PixelTest test)
{
    const QImage pixels = colourws::straightPixels(sourceImage);
    QRect area = rect & pixels.rect() & statusImage.rect() & resultImage.rect();
    if (resultImage.depth() != 1 || statusImage.depth() != 8)
        return;
    const QPoint offset = maskImage.offset();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const uchar* st = statusImage.constScanLine(y);
        uchar* out = resultImage.scanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel outside the mask keeps the bit it started with, whereas one inside whose
            // status is not viewed has its bit cleared below.
            if (!maskImage.isNull() && !insideMask(maskImage, x - offset.x(), y - offset.y()))
                continue;
            // Relaxed order is enough, as the flag only asks the loop to end; the results are
            // published through ended_.
            if (stopRequested.load(std::memory_order_relaxed))
                throw AbortException();
            setMonoBit(out, x, (st[x] & statusesViewed) != 0 && test(*this, row[x]));
        }
    }
}

HighlightThread::PixelTest Set1DThread::pixelTest() const
{
    using namespace Dv::colour;
    switch (channel) {
    case hue: return test1D<hue>;
    case lightness: return test1D<lightness>;
    case saturation: return test1D<saturation>;
    case red: return test1D<red>;
    case green: return test1D<green>;
    case blue: return test1D<blue>;
    default: return nullptr;
    }
}

Set2DThread::Set2DThread() : selection(256, 256, QImage::Format_Mono)
{
    // A new QImage holds undefined pixels, so the empty selection has to be written.
    selection.fill(0);
}

HighlightThread::PixelTest Set2DThread::pixelTest() const
{
    using namespace Dv::colour;
    constexpr struct {
        int h, v;
        PixelTest test;
    } kTests[] = {
        {red, green, test2D<red, green>}, {red, blue, test2D<red, blue>},
        {green, red, test2D<green, red>}, {green, blue, test2D<green, blue>},
        {blue, red, test2D<blue, red>}, {blue, green, test2D<blue, green>},
        {hue, lightness, test2D<hue, lightness>}, {hue, saturation, test2D<hue, saturation>},
        {lightness, hue, test2D<lightness, hue>}, {lightness, saturation, test2D<lightness, saturation>},
        {saturation, hue, test2D<saturation, hue>}, {saturation, lightness, test2D<saturation, lightness>},
    };
    // Only two different channels from the same group of three have a test; red with hue, or red
    // with red, falls through to null.
    for (const auto& t : kTests)
        if (t.h == horizontalChannel && t.v == verticalChannel)
            return t.test;
    return nullptr;
}
