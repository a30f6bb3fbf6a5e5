// Steps that write client buffers: image reduction and mask generation. A buffer carries
// sentinel bytes in its row padding and behind its last row; only the pixels of a call that
// answers 0 may change.
#include "SequenceRunner.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace facadeseq {
namespace {

constexpr std::uint8_t kSentinel = 0x5A;

// A client buffer of width × height pixels of pixelBytes, rows of rowBytes, starting offset
// bytes into its storage (an odd offset misaligns it).
struct ClientBuffer {
    std::vector<std::uint8_t> storage;
    // Steps may change these after construction to describe a malformed buffer. The storage keeps
    // its original size, so the described geometry can disagree with it.
    int width = 0, height = 0, rowBytes = 0, pixelType = 1, offset = 0;
    bool valid = true;   // data present

    ClientBuffer(int w, int h, int rb, int type, int off) : width(w), height(h), rowBytes(rb), pixelType(type), offset(off)
    {
        // Clamped so that zero or negative sizes still give a valid allocation. A 16x12 buffer
        // with 64-byte rows takes 12 * 64 + 64 = 832 bytes, the last 64 lying behind the final
        // row.
        const std::size_t rows = std::size_t(std::max(h, 1));
        storage.assign(std::size_t(off) + rows * std::size_t(std::max(rb, 0)) + 64, kSentinel);
    }
    std::uint8_t* data() { return valid ? storage.data() + offset : nullptr; }
    SvImageDescriptor descriptor() { return {width, height, rowBytes, pixelType, data()}; }
    // Any type other than 1 counts as 8 bytes, including the invalid types some steps set.
    int pixelBytes() const { return pixelType == 1 ? 4 : 8; }
    /// True when every byte that is no pixel still holds the sentinel.
    bool paddingIntact() const
    {
        const std::size_t rowPixels = std::size_t(std::max(width, 0)) * pixelBytes();
        for (std::size_t k = 0; k < storage.size(); ++k) {
            const std::int64_t at = std::int64_t(k) - offset;
            // With 16 pixels of 4 bytes in rows of 68, byte 66 is padding, since 66 is not below
            // 64, and byte 68 starts row 1. Bytes before the offset give a negative position, and
            // the rowBytes test guards the division.
            const bool pixel = at >= 0 && rowBytes > 0 && at / rowBytes < height && std::size_t(at % rowBytes) < rowPixels;
            if (!pixel && storage[k] != kSentinel)
                return false;
        }
        return true;
    }
};

// Fills a source with the scene's colours, repeated and enlarged; alpha at the maximum.
void paint(ClientBuffer& b, const ClientPixels& scene, int k)
{
    const int maximum = b.pixelType == 1 ? 255 : b.pixelType == 2 ? 65535 : 32768;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Each scene pixel becomes a k x k block, and the modulo repeats the scene when
                // the buffer is larger. With k = 2, column 5 reads scene column 2.
                const int sx = (x / k) % scene.width, sy = (y / k) % scene.height;
                // Scales 0..255 to the type's range: 128 becomes 32896 for a maximum of 65535. The
                // largest product, 255 * 65535, still fits an int.
                const int v = c == 3 ? maximum : scene.bytes[(std::size_t(sy) * scene.width + sx) * 4 + c] * maximum / 255;
                std::uint8_t* p = b.storage.data() + b.offset + std::size_t(y) * b.rowBytes + std::size_t(x) * b.pixelBytes();
                if (b.pixelType == 1) {
                    p[c] = std::uint8_t(v);
                } else {
                    // Written as single bytes, low byte first, so no aligned 16-bit access is
                    // needed.
                    p[2 * c] = std::uint8_t(v & 0xFF);
                    p[2 * c + 1] = std::uint8_t(v >> 8);
                }
            }
}

// The buffer rules the expected answers rest on: data present, positive sizes, rows long enough
// and of whole pixels, and 16-bit data at an even offset. The type's range is not checked here, so
// the caller must do that.
bool usableBuffer(const ClientBuffer& b)
{
    return b.valid && b.width > 0 && b.height > 0 && std::int64_t(b.rowBytes) >= std::int64_t(b.width) * b.pixelBytes()
           && b.rowBytes % b.pixelBytes() == 0 && (b.pixelType == 1 || b.offset % 2 == 0);
}

std::string bufferText(const ClientBuffer& b)
{
    return "{" + std::to_string(b.width) + "x" + std::to_string(b.height) + ", rows " + std::to_string(b.rowBytes)
           + ", type " + std::to_string(b.pixelType) + (b.valid ? "" : ", null") + (b.offset % 2 ? ", odd address" : "")
           + "}";
}

} // namespace

// Draws the buffers, works out the expected refusal from their geometry, then makes the call and
// compares. The expectation is settled before the call, so the answer cannot influence it.
void SequenceRunner::stepScale()
{
    // The source: the scene, or a small corner of it (smaller than a factor).
    int sw = 32, sh = 24;
    if (rng_.chance(0.15))
        sw = rng_.between(1, 4), sh = rng_.between(1, 4);
    // From a 32x24 source these reach the factors 2, 4, 8 and 1, then 11x8 gives 3, which is
    // raised to 4. The last four are refused: 6, 32, an enlargement, and 11.
    static const int sizes[][2] = {{16, 12}, {8, 6}, {4, 3}, {32, 24}, {11, 8}, {6, 5}, {1, 1}, {40, 30}, {3, 3}};
    const auto& size = sizes[rng_.below(9)];
    int pad = rng_.oneOf({0, 4, 8});
    // The hazard test comes first, so no random number is drawn when it is off. A replay therefore
    // needs the same hazards as well as the same seed.
    if (allowed(kOddBuffers) && rng_.chance(0.15))
        pad = rng_.oneOf({1, 2, 3});
    ClientBuffer destination(size[0], size[1], size[0] * 4 + pad, 1, 0);
    // Keeps the scene's full row stride even for a small source, which makes it the top left
    // corner of the scene.
    SvImageDescriptor source{sw, sh, world_.scene.rowBytes(), 1, world_.scene.data()};
    if (allowed(kEdgeRecords) && rng_.chance(0.15)) {
        switch (rng_.below(5)) {
        case 0: destination.valid = false; break;
        case 1: destination.pixelType = rng_.oneOf({0, 2, 3}); break;
        case 2: source.width = edgeSize(-2, 0); break;
        // One pixel less than a row needs, so the rows would overlap.
        case 3: source.rowBytes = sw * 4 - 4; break;
        default: source.pixelType = 2; break;
        }
    }
    begin("SvScaleImage(" + bufferText(destination) + ", {" + std::to_string(source.width) + "x" + std::to_string(source.height)
          + ", rows " + std::to_string(source.rowBytes) + ", type " + std::to_string(source.pixelType) + "})");
    Expectation e{Family::Scale};
    // Uses 64-bit products so a large width cannot overflow. The destination's size needs no test,
    // since it comes from the table of positive sizes.
    const bool usable = destination.pixelType == 1 && source.pixelType == 1 && destination.valid && source.width > 0
                        && source.height > 0 && std::int64_t(source.rowBytes) >= 4 * std::int64_t(source.width)
                        && source.rowBytes % 4 == 0 && destination.rowBytes % 4 == 0;
    if (!usable) {
        e.refusal = code(SvResult::NotDone);
    } else {
        // Rounds up, so a partly covered last block still counts: 32 to 11 gives 42 / 11 = 3.
        auto axis = [](int s, int d) { return (s + d - 1) / d; };
        int f = std::max(axis(source.width, destination.width), axis(source.height, destination.height));
        // 3 and 7 move up to the next supported factor, while 5 and 6 stay as they are and are
        // refused below.
        f = f == 3 ? 4 : f == 7 ? 8 : f;
        // Factor 1 is a plain copy and needs equal sizes. A source smaller than the factor gets
        // another code: 3x4 to 1x1 needs factor 4, but the source is only 3 wide.
        if ((f != 1 && f != 2 && f != 4 && f != 8) || (f == 1 && (source.width != destination.width || source.height != destination.height)))
            e.refusal = code(SvResult::NotDone);
        else if (source.width < f || source.height < f)
            e.refusal = code(SvResult::Failure);   // "Image too small"
    }
    const std::vector<std::uint8_t> untouched = destination.storage;
    const StepHazard hazard = chooseHazard(Family::Scale);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvScaleImage(destination.descriptor(), source); });
    if (!judge(answer, e, events, hazard))
        return;
    // Compares the whole storage, pixels included, because a call that did not succeed may not
    // leave partial output.
    if (answer != SvResult::Ok && destination.storage != untouched)
        return fail("a reduction that answered " + std::to_string(answer) + " wrote its destination");
    if (!destination.paddingIntact())
        fail("a reduction wrote outside the destination's pixels");
}

// Builds an edit call with its client buffers, rectangle, edges and patches, then collects the
// refusals their values call for. After the call, settleEdit judges the answer, and the buffer
// checks here cover the client's memory.
void SequenceRunner::stepGenerate()
{
    EditCall c = chooseEdit(false);
    c.expected.family = Family::Generate;
    // Falls back to a plausible size when the image handle has no model, so the buffers can still
    // be built for a call that should be refused.
    const int iw = c.imageModel ? c.imageModel->width : 32, ih = c.imageModel ? c.imageModel->height : 24;
    // Client pixels per status pixel along each axis: both buffers are k times the status image's
    // size.
    const int k = rng_.chance(0.7) ? 1 : 2;
    int type = rng_.chance(0.8) ? 1 : rng_.between(2, 3);
    const int pixelBytes = type == 1 ? 4 : 8;
    int offset = 0, pad = pixelBytes * rng_.below(2);
    if (allowed(kOddBuffers) && rng_.chance(0.1)) {
        // 1, 2 and 6 are multiples of neither 4 nor 8, so the rows hold no whole number of pixels.
        // Only the 16-bit types can get the odd address instead.
        if (type == 1 || rng_.chance(0.5))
            pad = rng_.oneOf({1, 2, 6});   // rows of no whole pixel
        else
            offset = 1;                    // a 16-bit buffer at an odd address
    }
    ClientBuffer output(iw * k, ih * k, iw * k * pixelBytes + pad, type, offset);
    ClientBuffer source(iw * k, ih * k, iw * k * pixelBytes, type, 0);
    paint(source, iw == 40 ? world_.largeScene : world_.scene, k);
    // Spoils the descriptors after painting, because paint indexes the storage through the same
    // fields.
    if (allowed(kEdgeRecords) && rng_.chance(0.1)) {
        switch (rng_.below(4)) {
        case 0: output.valid = false; break;
        case 1: source.width -= 1; break;   // sizes differ
        case 2: output.pixelType = source.pixelType = rng_.oneOf({0, 4}); break;
        default: output.rowBytes = output.width * pixelBytes - pixelBytes; break;
        }
    }
    // The rectangle: none (the whole image), a part, the whole of it, or an extreme one.
    SvRect rect{rng_.between(-2, iw - 1), rng_.between(-2, ih - 1), rng_.between(1, iw), rng_.between(1, ih)};
    const int rectKind = rng_.below(20);
    if (rectKind == 0 && allowed(kWholePreviews))
        rect = {0, 0, iw, ih};
    else if (rectKind == 1 && allowed(kExtremeOffsets))
        rect = {INT_MAX - 1, INT_MIN, 5, 3};
    // Kinds 0 to 7 of 20 pass a rectangle, so about 40 percent of the calls are previews.
    const bool withRect = rectKind < 8;
    // Forced edges and Patch blends, their coordinates in status pixels.
    std::vector<float> points;
    std::vector<SvForcedEdgeLine> edges;
    bool edgesFinite = true;
    for (int n = rng_.chance(0.3) ? rng_.between(1, 2) : 0; n > 0; --n) {
        const int count = rng_.between(0, 4);
        for (int j = 0; j < 2 * count; ++j)
            points.push_back(oddFloat(-2.0f, float(iw)));
        // The pointer stays null for now: points can still grow and move its storage.
        edges.push_back({nullptr, std::uint32_t(count), oddFloat(0.5f, 3.0f)});
    }
    // Sets the pointers once points is complete. An edge uses two floats per point, so after an
    // edge of 3 points the next starts at float 6. The offset must advance before j does, as it
    // reads the current edge's count.
    for (std::size_t j = 0, at = 0; j < edges.size(); at += 2 * edges[j].count, ++j) {
        edges[j].points = edges[j].count > 0 ? points.data() + at : nullptr;
        edgesFinite = edgesFinite && std::isfinite(edges[j].width);
    }
    for (float p : points)
        edgesFinite = edgesFinite && std::isfinite(p);
    std::vector<std::vector<std::uint8_t>> masks;
    std::vector<SvPatchBlend> patches;
    bool patchesInside = true;
    for (int n = allowed(kPatchBlends) && rng_.chance(0.35) ? rng_.between(1, 2) : 0; n > 0; --n) {
        SvPatchBlend p{};
        masks.emplace_back();
        bool malformed = false;
        static const std::uint8_t maskBytes[] = {0, 1, 1, 9};
        p.mask = chooseRecord(Box{0, 0, iw, ih}, true, masks.back(), malformed, maskBytes, 4);
        // A patch has to lie wholly inside the status image. The sums are 64-bit because a record
        // may sit near INT_MAX.
        patchesInside = patchesInside && !malformed && p.mask.width > 0 && p.mask.height > 0 && p.mask.x >= 0
                        && p.mask.y >= 0 && std::int64_t(p.mask.x) + p.mask.width <= iw
                        && std::int64_t(p.mask.y) + p.mask.height <= ih;
        p.isPreviewed = rng_.chance(0.4);
        p.blendRatio = rng_.uniform(0, 1);
        p.blendType = std::uint8_t(rng_.oneOf({0, 1, 3}));
        p.firstFraction = rng_.uniform(0, 1);
        p.secondFraction = rng_.uniform(0, 1);
        patches.push_back(p);
    }
    // Takes the addresses again after masks has stopped growing, and keeps a deliberate null as
    // null.
    for (std::size_t j = 0; j < patches.size(); ++j)
        patches[j].mask.data = patches[j].mask.data ? masks[j].data() : nullptr;
    const float autoBlendWidth = rng_.uniform(0, 3);
    const float blendRatio = oddFloat(-0.5f, 1.5f);
    begin("SvGenerateMask(" + (withRect ? "{" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", "
                                              + std::to_string(rect.width) + ", " + std::to_string(rect.height) + "}"
                                        : std::string("null"))
          + ", " + hex(c.session) + ", " + bufferText(output) + ", " + bufferText(source) + ", " + hex(c.image) + ", "
          + std::to_string(edges.size()) + " edges, " + std::to_string(autoBlendWidth) + ", " + std::to_string(blendRatio)
          + ", " + std::to_string(patches.size()) + " patches)");
    if (withRect) {
        // Widened first: x = INT_MAX - 1 with width 5 has its last column at INT_MAX + 3, which
        // must be seen as out of range and not wrap.
        const std::int64_t right = std::int64_t(rect.x) + rect.width, bottom = std::int64_t(rect.y) + rect.height;
        refuseIf(c, right - 1 > INT_MAX || bottom - 1 > INT_MAX, SvResult::NotDone);
        // Refuses a rectangle with nothing left inside the image: x = -2 with width 1 ends at -1,
        // left of column 0.
        refuseIf(c, std::min<std::int64_t>(right, iw) <= std::max(rect.x, 0) || std::min<std::int64_t>(bottom, ih) <= std::max(rect.y, 0),
                 SvResult::NotDone);
    }
    // usableBuffer accepts unknown pixel types, so the range 1 to 3 is tested here.
    refuseIf(c, output.width != source.width || output.height != source.height || !usableBuffer(output)
                    || !usableBuffer(source) || source.pixelType < 1 || source.pixelType > 3,
             SvResult::NotDone);
    // passes() is tested first because the models are dereferenced only for handles that are
    // expected to be accepted.
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    refuseIf(c, !patchesInside || !edgesFinite, SvResult::NotDone);
    refuseIf(c, c.passes() && !world_.analysisAvailable(*c.sessionModel), SvResult::NoSegmentation);
    c.expected.normal |= code(SvResult::NotDone);   // palette matting failed, or no work box
    const std::vector<std::vector<std::uint8_t>> keptMasks = masks;
    const std::vector<std::uint8_t> untouched = output.storage;
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Generate, {"maskKernel.stages"});
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvGenerateMask(withRect ? &rect : nullptr, c.sessionArg(), output.descriptor(), source.descriptor(),
                              c.imageArg(), edges.empty() ? nullptr : edges.data(), std::uint32_t(edges.size()),
                              autoBlendWidth, blendRatio, patches.empty() ? nullptr : patches.data(),
                              std::uint32_t(patches.size()));
    });
    // The masks belong to the client and must stay the same whatever the call answers.
    if (masks != keptMasks)
        return fail("the client's Patch masks changed");
    const bool ran = settleEdit(c, answer, hazard, events, before);
    if (answer != SvResult::Ok && output.storage != untouched)
        return fail("a generation that answered " + std::to_string(answer) + " wrote its output");
    if (!output.paddingIntact())
        return fail("a generation wrote outside the output's pixels");
    // With a rectangle the call is a preview, so even a successful one must leave the snapshot's
    // state as it was.
    if (ran && withRect)
        expectUnchanged(before, "a preview");
}

} // namespace facadeseq
