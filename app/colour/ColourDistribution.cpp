/*
 * Counts image pixels into bins over a pair of channels and draws the bins as stacked columns or
 * as a small image scaled up to the painter's viewport. Drawing drives the work: render() calls
 * rebuild() while the bins are stale, rebuild() gathers the images from the model, and build()
 * turns them into a dense table of sums and then into an ordered map of means. build() clears the
 * bins' stale flag and sets the plane's, which paintPlane() clears in turn. The map's order,
 * horizontal bin first, is what lets the column code work in a single pass.
 */
#include "colour/ColourDistribution.h"

#include "model/ColourChannels.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/TsSourceImage.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using colourws::isHslChannel;

namespace {

// The twelve channel pairs with a builder. An HSL pair accumulates the mean colour, an RGB
// pair the mean of its third channel.
struct PairBuilder {
    int horizontal;
    int vertical;
};

// Equal channels and pairs mixing the HSL and RGB groups are refused. The counting and colouring
// code relies on this: it tests just the horizontal channel for the group and derives the third
// RGB channel by subtraction.
bool hasBuilder(int h, int v)
{
    using namespace Dv::colour;
    static constexpr std::array<PairBuilder, 12> kPairs{{
        {hue, lightness}, {hue, saturation}, {lightness, hue}, {lightness, saturation},
        {saturation, hue}, {saturation, lightness},
        {red, green}, {red, blue}, {green, red}, {green, blue}, {blue, red}, {blue, green},
    }};
    for (const PairBuilder& p : kPairs)
        if (p.horizontal == h && p.vertical == v)
            return true;
    return false;
}

// The channel values of a pixel indexed by channel number; HSL only when the pair needs it.
std::array<std::uint8_t, 6> valuesOf(QRgb rgb, bool hsl)
{
    using namespace Dv::colour;
    // The HSL entries stay 0 for an RGB pair, which does not read them.
    std::array<std::uint8_t, 6> v{};
    v[red] = static_cast<std::uint8_t>(qRed(rgb));
    v[green] = static_cast<std::uint8_t>(qGreen(rgb));
    v[blue] = static_cast<std::uint8_t>(qBlue(rgb));
    if (hsl) {
        std::uint8_t px[3] = {v[red], v[green], v[blue]};
        // Converts in place; the three bytes come back in the order hue, lightness, saturation.
        rgbToHsl(px);
        v[hue] = px[0];
        v[lightness] = px[1];
        v[saturation] = px[2];
    }
    return v;
}

// One byte per mask pixel, non-zero inside the Patch. An indexed shape image is outside
// at index 0 (white in the shape's table, whatever table a copy was padded with); any
// other image is outside where it is white.
std::vector<std::uint8_t> insideBytes(const QImage& mask)
{
    // A null mask has no pixels and gives an empty vector, which accumulate() takes to mean that
    // no mask applies.
    std::vector<std::uint8_t> inside(std::size_t(mask.width()) * std::size_t(mask.height()));
    // An 8-bit grey image has no colour table, so it goes through the white test, which ignores
    // alpha.
    const bool indexed = mask.depth() <= 8 && mask.colorCount() > 0;
    std::size_t i = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x, ++i)
            inside[i] = indexed ? mask.pixelIndex(x, y) != 0 : (mask.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return inside;
}

} // namespace

// 256 x 256 is the plane at 8 bits per axis; coarser settings use its top left n x n pixels.
ColourDistribution::ColourDistribution()
    : horizontal_(Dv::colour::hue), vertical_(Dv::colour::lightness),
      plane_(256, 256, QImage::Format_ARGB32_Premultiplied)
{
}

void ColourDistribution::setChannels(int horizontal, int vertical)
{
    horizontal_ = horizontal;
    vertical_ = vertical;
}

// Values outside 1..8 leave the resolution alone. The bins are not touched here or in
// setChannels(), so they still belong to the old setting until the caller marks them stale and
// they are counted again. 5 bits give shift 3 and 32 bins per axis.
void ColourDistribution::setColourBits(int bits)
{
    if (bits >= 1 && bits <= 8)
        shift_ = 8 - bits;
}

void ColourDistribution::build(const ColourSource& source)
{
    bins_.clear();
    // Cleared before the early return, so a source that cannot be counted leaves an empty but
    // current distribution instead of a new rebuild at each paint.
    binsStale_ = false;
    planeStale_ = true;
    if (!hasBuilder(horizontal_, vertical_) || source.workspace.isNull() || source.status.isNull())
        return;
    meanBins(accumulate(source));
}

// The sums of every bin in a dense table (index h * n + v), 64 bits wide: one bin of a large
// image can sum more than 32 bits hold, and a table lookup is far cheaper than the map's.
std::vector<ColourDistribution::WideSums> ColourDistribution::accumulate(const ColourSource& source) const
{
    using namespace Dv::colour;
    const int n = binsPerAxis();
    std::vector<WideSums> table(std::size_t(n) * std::size_t(n), WideSums{});
    const QImage pixels = colourws::straightPixels(source.workspace);
    const QImage status = source.status.depth() == 8 ? source.status
                                                      : source.status.convertToFormat(QImage::Format_Grayscale8);
    // Keeps the walk within both images, whose sizes may differ; the mask narrows it further, so
    // that the index into its bytes stays in range.
    QRect box = pixels.rect() & status.rect();
    const QRect maskRect(source.mask.offset(), source.mask.size());
    const std::vector<std::uint8_t> inside = insideBytes(source.mask);
    if (!source.mask.isNull())
        box &= maskRect;
    const bool hsl = isHslChannel(horizontal_);
    // For an RGB pair this is the channel not on an axis: red and green leave blue. An HSL pair
    // does not use it.
    const int third = red + green + blue - horizontal_ - vertical_;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const uchar* st = status.constScanLine(y);
        const std::uint8_t* in =
            inside.empty() ? nullptr : inside.data() + std::size_t(y - maskRect.top()) * maskRect.width();
        for (int x = box.left(); x <= box.right(); ++x) {
            // The status byte is tested as bit flags, so a pixel counts when it shares at least
            // one bit with the mask; a mask of 0 counts nothing.
            if ((in && !in[x - maskRect.left()]) || (st[x] & statuses_) == 0)
                continue;
            const auto v = valuesOf(row[x], hsl);
            // At shift 3, values 200 and 100 fall in bins 25 and 12, so the entry is 25 * 32 + 12
            // = 812.
            WideSums& s = table[std::size_t(v[horizontal_] >> shift_) * n + (v[vertical_] >> shift_)];
            if (hsl) {
                s[0] += v[red];
                s[2] += v[green];
                s[3] += v[blue];
            } else {
                s[0] += v[third];
            }
            s[1] += 1;
        }
    }
    return table;
}

void ColourDistribution::rebuild()
{
    ColourSource source;
    KwModel* model = KwModel::instance();
    // Nothing to count while the workspace image is being reduced (started here when it is
    // missing): the window marks the display for a rebuild once it is in.
    if (model && model->startWorkspaceImage()) {
        model->sourceImage()->refreshDisplay();
        source.workspace = model->workspaceImage();
        source.status = model->statusArray()->overlayImage();
    }
    if (model && model->activeRegion())
        source.mask = model->activeRegion()->paintShape();
    build(source);
}

// Every counted bin joins the map (in key order, so each insertion is at the end) with its
// sums divided by its count.
void ColourDistribution::meanBins(const std::vector<WideSums>& table)
{
    const int n = binsPerAxis();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const WideSums& s = table[i];
        if (s[1] == 0)
            continue;
        // Integer division drops the fraction. The count was checked above, so it is not 0 here.
        const auto mean = [&](int k) { return std::uint32_t(s[k] / s[1]); };
        const auto count = std::uint32_t(std::min<std::uint64_t>(s[1], UINT32_MAX));
        // Undoes the table index: with n = 32, entry 812 gives back the bins 25 and 12.
        bins_.emplace_hint(bins_.end(), Key(std::uint16_t(i / n), std::uint16_t(i % n)),
                           Sums{mean(0), count, mean(2), mean(3), 0});
    }
}

// At shift 3, index 25 (11001) becomes 200 | 6 = 206. Repeating the bits maps index 0 to 0 and the
// highest index to 255, which a plain shift would leave at 248.
std::uint8_t ColourDistribution::expandBinValue(unsigned i, int shift)
{
    unsigned r = i;
    switch (shift) {
    case 1: r = i << 1 | i >> 6; break;
    case 2: r = i << 2 | i >> 4; break;
    case 3: r = i << 3 | i >> 2; break;
    case 4: r = i << 4 | i; break;
    case 5: r = i << 5 | i << 2 | i >> 1; break;
    case 6: r = i << 6 | i << 4 | i << 2 | i; break;
    case 7: r = i ? 0xFFu : 0u; break;
    default: break;
    }
    return static_cast<std::uint8_t>(r);
}

QRgb ColourDistribution::binColour(const Bins::value_type& bin) const
{
    using namespace Dv::colour;
    const Sums& s = bin.second;
    if (isHslChannel(horizontal_))
        return qRgb(int(s[0]), int(s[2]), int(s[3]));
    std::array<int, 6> c{};
    // The two axis channels are known just to the width of a bin, so they come from the bin index;
    // the third is the counted mean.
    c[horizontal_] = expandBinValue(bin.first.first, shift_);
    c[vertical_] = expandBinValue(bin.first.second, shift_);
    c[red + green + blue - horizontal_ - vertical_] = int(s[0]);
    return qRgb(c[red], c[green], c[blue]);
}

std::uint64_t ColourDistribution::maxColumnCount() const
{
    std::uint64_t best = 0;
    std::uint64_t column = 0;
    // No key equals -1, so the first bin starts a column. Bins of one column are neighbours in the
    // map, so one running total is enough.
    int current = -1;
    for (const auto& [key, s] : bins_) {
        if (key.first != current) {
            current = key.first;
            column = 0;
        }
        column += s[1];
        best = std::max(best, column);
    }
    return best;
}

void ColourDistribution::render(QPainter& painter, int mode, const QColor& background)
{
    if (binsStale_)
        rebuild();
    const QRect target = painter.viewport();
    if (mode == Plane) {
        // The background is baked into the plane image, so a new colour has to force a repaint of
        // it.
        if (background != planeBackground_) {
            planeBackground_ = background;
            planeStale_ = true;
        }
        paintPlane(background);
        const int n = binsPerAxis();
        // Without smoothing each bin stays a sharp block when the n x n pixels are enlarged.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, target.width(), target.height()), plane_, QRect(0, 0, n, n));
        return;
    }
    painter.fillRect(QRect(0, 0, target.width(), target.height()), background);
    drawHistogram(painter, target.width(), target.height());
}

void ColourDistribution::paintPlane(const QColor& background)
{
    if (!planeStale_)
        return;
    planeStale_ = false;
    plane_.fill(background);
    if (!hasBuilder(horizontal_, vertical_))
        return;
    const int n = binsPerAxis();
    // Image rows run downwards, so the vertical bin is flipped to put bin 0 at the bottom: with n
    // = 32, bin 12 lands in row 19.
    for (const auto& bin : bins_)
        plane_.setPixel(bin.first.first, n - 1 - bin.first.second, binColour(bin));
}

void ColourDistribution::drawHistogram(QPainter& painter, double width, double height)
{
    const int n = binsPerAxis();
    const double column = width / n;
    QPen pen(QBrush(Qt::black), column);
    // Heights follow the square root of the counts, which keeps small columns visible beside a
    // large one; the fullest column reaches the top.
    const double r = std::sqrt(double(maxColumnCount()));
    std::vector<std::uint64_t> running(n, 0);
    for (const auto& bin : bins_) {
        const int h = bin.first.first;
        const double x = h * column + column * 0.5;
        if (r == 0) {
            painter.setPen(pen);
            painter.drawLine(QPointF(x, 0), QPointF(x, height));
            continue;
        }
        // The root is taken of the running total, not of each bin, so a column's height does not
        // depend on how it is divided. With a largest column of 100 made of bins of 25 and 75, and
        // a height of 256, the first runs from 256 to 128 and the second from 128 to 0.
        const std::uint64_t p = running[h];
        const double y0 = (1 - (p > 0 ? std::sqrt(double(p)) / r : 0)) * height;
        const double y1 = (1 - std::sqrt(double(p + bin.second[1])) / r) * height;
        pen.setColor(QColor::fromRgb(binColour(bin)));
        painter.setPen(pen);
        painter.drawLine(QPointF(x, y0), QPointF(x, y1));
        running[h] = p + bin.second[1];
    }
}
