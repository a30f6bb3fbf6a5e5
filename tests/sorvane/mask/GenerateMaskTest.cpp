#include "GenerateFixture.h"
#include "support/ForcedProcessors.h"

#include "core/FaultInjection.h"
#include "mask/MaskDriver.h"
#include "mask/MaskPipeline.h"
#include "progress/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace generate_mask_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// ---- the driver's arithmetic ----------------------------------------------------------

TEST(MaskScaleFactor, PicksKFromTheRowsAndChecksTheColumns)
{
    struct Case {
        int outputHeight, outputWidth, statusHeight, statusWidth, k;
    };
    const Case cases[] = {
        {100, 80, 100, 80, 1},   // same size
        {200, 160, 100, 80, 2},  // r = 199 / 99
        {199, 159, 100, 80, 2},  // odd output sizes still fit
        {10, 10, 5, 5, 0},       // r = 2.25 fits no K
        {300, 240, 100, 80, 0},  // 3 fits no K
        {150, 120, 100, 80, 0},  // 1.5 fits no K
        {400, 320, 100, 80, 4},
        {800, 640, 100, 80, 8},
        {200, 80, 100, 80, 0},   // the columns give 1 where the rows give 2
        {1, 16, 1, 8, 2},        // one row: the columns decide
        {1, 1, 1, 1, 0},         // neither axis has two pixels
        {5, 5, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.outputHeight << "x" << c.outputWidth << " over " << c.statusHeight
                                          << "x" << c.statusWidth);
        EXPECT_EQ(maskScaleFactor(c.outputHeight, c.outputWidth, c.statusHeight, c.statusWidth), c.k);
    }
}

TEST(MaskOutputBox, ScalesTheWorkBoxAndClipsToTheOutput)
{
    EXPECT_TRUE(boxEquals(maskOutputBox(IntBox(2, 3, 4, 5), 2, 100, 100), IntBox(4, 6, 9, 11)));
    EXPECT_TRUE(boxEquals(maskOutputBox(IntBox(0, 0, 49, 39), 2, 99, 80), IntBox(0, 0, 98, 79)));
    EXPECT_TRUE(boxEquals(maskOutputBox(IntBox(0, 0, 9, 9), 1, 10, 10), IntBox(0, 0, 9, 9)));
}

TEST(ForcedEdgeRecords, DropRepeatsSwapToRowColumnAndLeaveOutShortLines)
{
    const float repeated[] = {3, 4, 3, 4, 3, 4};
    const float twoLeft[] = {0, 0, 0, 0, 5, 0};
    const float line[] = {1, 2, 7, 9};
    const SvForcedEdgeLine edges[] = {{repeated, 3, 1.0f}, {twoLeft, 3, 1.5f}, {line, 2, 2.0f}};
    const std::vector<ForcedEdgeRecord> records = forcedEdgeRecords(edges, 3);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].width, 1.5f);
    ASSERT_EQ(records[0].points.size(), 2u);
    EXPECT_TRUE(pointEqualsF(records[0].points[1], FloatPoint(0, 5)));
    EXPECT_TRUE(pointEqualsF(records[1].points[0], FloatPoint(2, 1)));
    EXPECT_TRUE(pointEqualsF(records[1].points[1], FloatPoint(9, 7)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[] = {0, 0, nan, 1};
    const SvForcedEdgeLine badEdges[] = {{bad, 2, 1.0f}};
    const SvForcedEdgeLine missing[] = {{nullptr, 2, 1.0f}};
    EXPECT_TRUE(forcedEdgesUsable(edges, 3));
    EXPECT_FALSE(forcedEdgesUsable(badEdges, 1));
    EXPECT_FALSE(forcedEdgesUsable(missing, 1));
    EXPECT_FALSE(forcedEdgesUsable(nullptr, 1));
    EXPECT_TRUE(forcedEdgesUsable(nullptr, 0));
}

TEST(PatchBlendRecords, MapTheClientFields)
{
    std::vector<std::uint8_t> mask(6, 1);
    SvPatchBlend patches[2] = {};
    patches[0].mask = SvStatusRecord{4, 2, 3, 2, 3, 0, mask.data()};
    patches[0].blendType = 3;
    patches[0].firstFraction = 0.25f;
    patches[0].blendRatio = 1.7f;
    patches[1].mask = SvStatusRecord{0, 0, 5, 5, 0, 0, nullptr};
    patches[1].blendType = 1;
    patches[1].isPreviewed = 7;
    patches[1].firstFraction = 0.5f;
    patches[1].secondFraction = 0.75f;
    patches[1].blendRatio = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PatchBlendRecord> r = patchBlendRecords(patches, 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(boxEquals(r[0].box, IntBox(2, 4, 3, 6)));
    EXPECT_EQ(&r[0].mask(2, 4), mask.data());   // a view of the client's bytes in status coordinates
    EXPECT_EQ(r[0].isMembrane, 1);
    EXPECT_EQ(r[0].isChoices, 0);
    EXPECT_EQ(r[0].membraneFraction, 0.25f);
    EXPECT_EQ(r[0].blendRatio, 1.0f);
    EXPECT_EQ(r[1].mask.numElements(), 0);
    EXPECT_EQ(r[1].isPreviewed, 1);
    EXPECT_EQ(r[1].isChoices, 1);
    EXPECT_EQ(r[1].choicesFirstFraction, 0.5f);
    EXPECT_EQ(r[1].choicesSecondFraction, 0.75f);
    EXPECT_EQ(r[1].blendRatio, 0.0f);

    const IntBox status(0, 0, 9, 9);
    EXPECT_TRUE(patchBlendsUsable(patches, 2, status));
    patches[0].mask.x = 8;   // columns 8 .. 10 leave the image
    EXPECT_FALSE(patchBlendsUsable(patches, 2, status));
    patches[0].mask.x = 4;
    patches[0].mask.rowBytes = 2;
    EXPECT_FALSE(patchBlendsUsable(patches, 2, status));
}

TEST(MaskPipelineHelpers, RatioBytesAndContextMargin)
{
    EXPECT_EQ(ratioByte(0.2f), 51);
    EXPECT_EQ(ratioByte(0.5f), 127);
    EXPECT_EQ(ratioByte(1.0f), 255);
    EXPECT_EQ(ratioByte(-0.2f), 0);
    EXPECT_EQ(ratioByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(pointEquals(contextMargin(IntBox(0, 0, 99, 47)), IntPoint(6, 2)));
}

TEST(MaskPipelineHelpers, ForcedEdgesGoFromCellCentresToBlockCentres)
{
    std::vector<ForcedEdgeRecord> edges(1);
    edges[0].width = 1.5f;
    edges[0].points = {FloatPoint(10.0f, 20.0f), FloatPoint(0.0f, 3.0f)};
    scaleForcedEdges(edges, FloatPoint(2.0f, 2.0f));
    EXPECT_EQ(edges[0].width, 3.0f);
    EXPECT_EQ(edges[0].points[0][0], 21.0f);
    EXPECT_EQ(edges[0].points[0][1], 41.0f);
    EXPECT_EQ(edges[0].points[1][0], 1.0f);
    EXPECT_EQ(edges[0].points[1][1], 7.0f);

    scaleForcedEdges(edges, FloatPoint(1.0f, 1.0f));   // K = 1 still moves to the pixel centre
    EXPECT_EQ(edges[0].width, 3.0f);
    EXPECT_EQ(edges[0].points[0][0], 21.5f);
}

// ---- the cut-out through the facade ---------------------------------------------------

template <class C, int Max, int Type> struct PixelKind {
    using Channel = C;
    static constexpr int maximum = Max;
    static constexpr int pixelType = Type;
};
using Kinds = ::testing::Types<PixelKind<std::uint8_t, 255, 1>, PixelKind<std::uint16_t, 65535, 2>,
                               PixelKind<std::uint16_t, 32768, 3>>;

template <class Kind> class CutOutTest : public GenerateTest {};
TYPED_TEST_SUITE(CutOutTest, Kinds);

// The session sees the composite at 1 / k of the output's size, reduced by the engine.
TYPED_TEST(CutOutTest, SoftDiscAlphaIsRecoveredAtK1AndK2)
{
    using C = typename TypeParam::Channel;
    constexpr int kMax = TypeParam::maximum;
    for (int k : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "K " << k);
        const int w = 96, h = 80;
        const SoftDisc disc{40.0, 50.0, 22.0, 6.0};
        Buffer<std::uint8_t> full8 = compositeBuffer<std::uint8_t>(disc, w, h, 255);
        Buffer<std::uint8_t> work(w / k, h / k, 255);
        if (k == 1)
            work = full8;
        else
            ASSERT_EQ(SvScaleImage(work.descriptor(1), full8.descriptor(1)), SvResult::Ok);
        this->begin(work);
        this->analyse();
        const std::vector<std::uint8_t> map = trimap(disc, work.width, work.height, k);
        this->setStatus(map);

        Buffer<C> source = compositeBuffer<C>(disc, w, h, kMax);
        Buffer<C> output = source;
        ASSERT_EQ(this->generate(output, source, TypeParam::pixelType), SvResult::Ok);

        double error = 0;
        int blend = 0, keepWrong = 0, deleteWrong = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const std::uint8_t s = map[std::size_t(r / k) * work.width + c / k];
                const C* o = output.pixel(r, c);
                // Above K = 1 a pixel also samples the neighbouring cells: only pixels
                // whose neighbouring cells share their class must be exact.
                auto uniform = [&] {
                    for (int i = std::max(r / k - 1, 0); i <= std::min(r / k + 1, work.height - 1); ++i)
                        for (int j = std::max(c / k - 1, 0); j <= std::min(c / k + 1, work.width - 1); ++j)
                            if (map[std::size_t(i) * work.width + j] != s)
                                return false;
                    return true;
                };
                const C* in = source.pixel(r, c);
                if (s != kBlend && k > 1 && !uniform())
                    continue;
                if (s == kKeep)
                    keepWrong += !(o[0] == in[0] && o[1] == in[1] && o[2] == in[2] && o[3] == kMax);
                else if (s == kDelete)
                    deleteWrong += o[3] != 0;
                else {
                    error += std::abs(double(o[3]) / kMax - disc.alpha(r, c));
                    ++blend;
                }
            }
        EXPECT_EQ(keepWrong, 0);
        EXPECT_EQ(deleteWrong, 0);
        ASSERT_GT(blend, 100);
        EXPECT_LE(error / blend, 0.03);
        EXPECT_FALSE(this->anyWorkBits());
        SvFinish(this->library);
        this->library = nullptr;
    }
}

TYPED_TEST(CutOutTest, EarlyResultsCopyTheSourceOrClearTheAlpha)
{
    using C = typename TypeParam::Channel;
    constexpr int kMax = TypeParam::maximum;
    const SoftDisc disc{16.0, 24.0, 8.0, 4.0};
    this->begin(compositeBuffer<std::uint8_t>(disc, 48, 32, 255));
    this->analyse();
    Buffer<C> source = compositeBuffer<C>(disc, 48, 32, kMax);
    Buffer<C> before(48, 32, kMax);
    for (std::size_t i = 0; i < before.data.size(); ++i)
        before.data[i] = C(i % 251);

    this->setStatus(std::vector<std::uint8_t>(48 * 32, kKeep));
    Buffer<C> output = before;
    EXPECT_EQ(this->generate(output, source, TypeParam::pixelType), SvResult::Ok);
    EXPECT_EQ(output.data, source.data);

    this->setStatus(std::vector<std::uint8_t>(48 * 32, kDelete));
    output = before;
    EXPECT_EQ(this->generate(output, source, TypeParam::pixelType), SvResult::Ok);
    for (std::size_t i = 0; i < output.data.size(); ++i)
        ASSERT_EQ(output.data[i], i % 4 == 3 ? C(0) : before.data[i]) << "channel " << i;
}

// Above K = 1 every output pixel of the image is still composed by some stage when a
// Patch's mask leaves part of its box out: the Patch stage owns the pixels of its own
// cells, the image-wide stage all others. A pixel composed by none keeps whatever the output held.
TEST_F(GenerateTest, EveryPixelIsComposedBesideTheEdgeOfAPatchMaskAtK2)
{
    const int k = 2, w = 48, h = 32;
    const SoftDisc disc{32.0, 48.0, 18.0, 6.0};
    Buffer<std::uint8_t> full = compositeBuffer<std::uint8_t>(disc, w * k, h * k, 255);
    Buffer<std::uint8_t> work(w, h, 255);
    ASSERT_EQ(SvScaleImage(work.descriptor(1), full.descriptor(1)), SvResult::Ok);
    begin(work);
    analyse();
    setStatus(trimap(disc, w, h, k));
    // The Patch covers the image; its mask takes the columns from the disc's centre on, so
    // its left edge runs through Keep, Blend and Delete cells.
    std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
    for (int r = 0; r < h; ++r)
        for (int c = w / 2; c < w; ++c)
            mask[std::size_t(r) * w + c] = 1;
    for (std::uint8_t type : {std::uint8_t(1), std::uint8_t(3)}) {
        SCOPED_TRACE(::testing::Message() << "blend type " << int(type));
        SvPatchBlend patch{};
        patch.mask = SvStatusRecord{0, 0, w, h, w, 0, mask.data()};
        patch.blendType = type;
        patch.firstFraction = patch.secondFraction = 0.5f;
        // Two runs over outputs that differ only in the marker: a composed pixel does not
        // depend on what the output held.
        auto cutOut = [&](std::uint8_t marker) {
            Buffer<std::uint8_t> output = full;
            for (std::size_t i = 3; i < output.data.size(); i += 4)
                output.data[i] = marker;
            EXPECT_EQ(generate(output, full, 1, nullptr, &patch, 1), SvResult::Ok);
            return output;
        };
        const Buffer<std::uint8_t> first = cutOut(77), second = cutOut(78);
        int missed = 0;
        for (int r = 0; r < h * k; ++r)
            for (int c = 0; c < w * k; ++c)
                missed += first.pixel(r, c)[3] != second.pixel(r, c)[3];
        EXPECT_EQ(missed, 0);
    }
}

// ---- result codes, previews, undo and failures ----------------------------------------

class GenerateCodesTest : public DiscCompositeTest {};

// Where alpha first rises through half the maximum along row r between columns from and to,
// in the continuous coordinates of pixel centres (column c's centre is c + 0.5), linear
// between centres; NaN when it never does.
double halfAlphaCrossing(const Buffer<std::uint8_t>& image, int r, int from, int to)
{
    const double half = image.maximum / 2.0;
    for (int c = from; c < to; ++c) {
        const double a0 = image.pixel(r, c)[3], a1 = image.pixel(r, c + 1)[3];
        if (a0 < half && a1 >= half)
            return c + 0.5 + (half - a0) / (a1 - a0);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

TEST_F(GenerateCodesTest, HandleAndArgumentChecks)
{
    SvImageDescriptor o = output.descriptor(1), s = source.descriptor(1);
    EXPECT_EQ(SvGenerateMask(nullptr, nullptr, o, s, nullptr, nullptr, 0, 0.75f, 0.2f, nullptr, 0), SvResult::BadImage);
    EXPECT_EQ(SvGenerateMask(nullptr, nullptr, o, s, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0),
              SvResult::BadSession);
    EXPECT_EQ(run(), SvResult::NoSegmentation);
    analyse();
    setStatus(trimap(disc, kW, kH, 1));
    const std::vector<std::uint8_t> statusBefore = statusBytes();

    struct Case {
        const char* what;
        int pixelType;
        int outputHeight;
        int sourceWidth;
        SvRect rectangle;
        bool useRectangle;
    };
    const Case cases[] = {
        {"pixel type 0", 0, kH, kW, {}, false},
        {"pixel type 4", 4, kH, kW, {}, false},
        {"rectangle outside", 1, kH, kW, {60, 0, 10, 10}, true},
        {"rectangle of no pixels", 1, kH, kW, {5, 5, 0, 3}, true},
        {"no K fits", 1, kH * 3 / 2, kW, {}, false},
        {"source of another size", 1, kH, kW - 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SvImageDescriptor od = output.descriptor(c.pixelType), sd = source.descriptor(c.pixelType);
        od.height = c.outputHeight;
        Buffer<std::uint8_t> tall(kW, kH * 3 / 2, 255);
        sd.width = c.sourceWidth;
        if (c.outputHeight != kH)
            od = sd = tall.descriptor(1);   // the same size, but no K between it and the status
        EXPECT_EQ(SvGenerateMask(c.useRectangle ? &c.rectangle : nullptr, session, od, sd, status, nullptr, 0, 0.75f,
                                 0.2f, nullptr, 0),
                  SvResult::NotDone);
        EXPECT_EQ(output.data, untouched);
    }

    SvPatchBlend outside{};
    outside.mask = SvStatusRecord{40, 0, 10, 10, 0, 0, nullptr};
    EXPECT_EQ(run(nullptr, &outside, 1), SvResult::NotDone);
    const SvForcedEdgeLine noPoints{nullptr, 3, 1.0f};
    EXPECT_EQ(SvGenerateMask(nullptr, session, o, s, status, &noPoints, 1, 0.75f, 0.2f, nullptr, 0), SvResult::NotDone);
    EXPECT_EQ(output.data, untouched);
    EXPECT_EQ(statusBytes(), statusBefore);
}

TEST_F(GenerateCodesTest, PatchPreviewLeavesTheStatusAndPrintsItsUndoCount)
{
    analyse();
    struct Case {
        const char* what;
        bool keepOnly;   // auto fill: the cut-out follows the filled border, not the disc's rim
        const char* printed;
    };
    for (const Case& c : {Case{"trimap", false, "nUndo 0\n"}, Case{"Keep only: filled, then undone", true, "nUndo 1\n"}}) {
        SCOPED_TRACE(c.what);
        setStatus(c.keepOnly ? keepOnly() : trimap(disc, kW, kH, 1));
        const std::vector<std::uint8_t> before = statusBytes();
        const unsigned undo = undoCount();
        output.data = untouched;
        const SvRect rectangle{10, 4, 20, 14};
        SvPatchBlend patch{};
        patch.mask = SvStatusRecord{10, 4, 20, 14, 0, 0, nullptr};
        patch.isPreviewed = 1;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run(&rectangle, &patch, 1), SvResult::Ok);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(undoCount(), undo);
        int changedInside = 0;
        for (int r = 0; r < kH; ++r)
            for (int col = 0; col < kW; ++col) {
                const std::size_t i = (std::size_t(r) * kW + col) * 4 + 3;
                const bool inside = r >= 4 && r < 18 && col >= 10 && col < 30;
                if (!inside) {
                    ASSERT_EQ(output.data[i], untouched[i]) << r << "," << col;
                }
                changedInside += inside && output.data[i] != untouched[i];
            }
        EXPECT_GT(changedInside, 0);
        if (c.keepOnly)
            continue;
        // Rows 8..17 meet the disc's left rim inside the rectangle: there the preview's alpha
        // crosses half within half the rim's width of the true edge.
        for (int r = 8; r < 18; ++r) {
            const double dy = r + 0.5 - disc.centreRow;
            const double edge = disc.centreColumn - std::sqrt(disc.radius * disc.radius - dy * dy);
            EXPECT_NEAR(halfAlphaCrossing(output, r, 10, 29), edge, disc.rim / 2) << "row " << r;
        }
    }
}

TEST_F(GenerateCodesTest, AKeepOnlyImageIsFilledInOneGroupThatUndoTakesBack)
{
    analyse();
    setStatus(keepOnly());
    const std::vector<std::uint8_t> before = statusBytes();
    const unsigned undo = undoCount();
    EXPECT_EQ(run(), SvResult::Ok);
    EXPECT_EQ(undoCount(), undo + 1);
    const std::vector<std::uint8_t> filled = statusBytes();
    EXPECT_EQ(std::count(filled.begin(), filled.end(), kUnassigned), 0);
    EXPECT_GT(std::count(filled.begin(), filled.end(), kDelete), 0);
    EXPECT_EQ(output.pixel(0, 0)[3], 0);               // far outside the disc
    EXPECT_EQ(output.pixel(16, 24)[3], 255);           // its centre
    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(statusBytes(), before);
}

std::atomic<std::int64_t> gTicks{0};
std::int64_t steppingClock() { return gTicks += 1000; }

// Stops the run at every report in turn, with the session's stack empty and full: each
// cancelled run leaves output, status and undo history as they were.
TEST_F(GenerateCodesTest, CancellingAtAnyReportChangesNothing)
{
    ProgressClock::setForTesting(&steppingClock, 1000);
    analyse();
    for (bool fullStack : {false, true}) {
        SCOPED_TRACE(fullStack ? "full stack" : "empty stack");
        for (int i = 0; fullStack && i < 205; ++i) {
            ASSERT_EQ(SvBeginUndoStep(session), SvResult::Ok);
        }
        int cancelled = 0;
        for (int stop = 0;; ++stop) {
            SCOPED_TRACE(::testing::Message() << "stop at report " << stop);
            setStatus(keepOnly());
            const std::vector<std::uint8_t> before = statusBytes();
            const unsigned undo = undoCount();
            output.data = untouched;
            gReportCount = 0;
            gStopAtReport = stop;
            const int code = run();
            gStopAtReport = -1;
            if (code == SvResult::Ok) {
                break;
            }
            ASSERT_EQ(code, SvResult::Cancelled);
            ++cancelled;
            EXPECT_EQ(output.data, untouched);
            EXPECT_EQ(statusBytes(), before);
            // On a full stack the fill's group pushed the oldest out; the roll-back
            // brings it back.
            EXPECT_EQ(undoCount(), undo);
            ASSERT_LT(stop, 200);
        }
        EXPECT_GE(cancelled, 3);
    }
    ProgressClock::setForTesting(nullptr, 0);
}

// Faults after the fill, on the engine thread and in a band of the feathering (on eight
// workers, the second band): the fill is taken back and the output left untouched.
TEST_F(GenerateCodesTest, FailuresAfterTheFillTakeItBack)
{
    analyse();
    const tessaro::testsupport::ForcedProcessors forced(8);
    struct Case {
        const char* point;
        int skip;
        FaultKind kind;
        int code;
    };
    for (const Case& c : {Case{"maskKernel.stages", 0, FaultKind::OutOfMemory, SvResult::OutOfMemory},
                          Case{"featherCore.band", 1, FaultKind::OutOfMemory, SvResult::OutOfMemory},
                          Case{"featherCore.band", 1, FaultKind::Cancel, SvResult::Cancelled},
                          Case{"featherCore.band", 0, FaultKind::Other, SvResult::Failure}}) {
        SCOPED_TRACE(c.point);
        setStatus(keepOnly());
        const std::vector<std::uint8_t> before = statusBytes();
        const unsigned undo = undoCount();
        armFault(c.point, c.kind, c.skip);
        EXPECT_EQ(run(), c.code);
        disarmFault();
        EXPECT_EQ(statusBytes(), before);
        EXPECT_EQ(output.data, untouched);
        if (c.code != SvResult::Failure) {
            EXPECT_EQ(undoCount(), undo);   // the library is still usable
        }
    }
    EXPECT_EQ(run(), SvResult::LibraryDead);
}

// A palette-matting Patch with Blend cells but no Delete cells can find no background
// colour: the run falls back to the source and is not a success.
TEST_F(GenerateCodesTest, APaletteFailureGivesOneAndLeavesTheOutput)
{
    analyse();
    std::vector<std::uint8_t> t = trimap(disc, kW, kH, 1);
    blendInsideKeep(t);
    setStatus(t);
    const std::vector<std::uint8_t> before = statusBytes();
    SvPatchBlend patch{};
    patch.mask = SvStatusRecord{21, 13, 6, 6, 0, 0, nullptr};
    patch.blendType = 1;
    patch.firstFraction = patch.secondFraction = 0.5f;
    EXPECT_EQ(run(nullptr, &patch, 1), SvResult::NotDone);
    EXPECT_EQ(output.data, untouched);
    EXPECT_EQ(statusBytes(), before);
}

// Two overlapping palette-matting Patches with different palette sizes: the overlap is
// composed by whichever comes first in the list.
TEST_F(GenerateCodesTest, TheEarlierOfOverlappingPatchesWins)
{
    analyse();
    setStatus(trimap(disc, kW, kH, 1));
    SvPatchBlend a{}, b{};
    a.mask = SvStatusRecord{10, 4, 18, 24, 0, 0, nullptr};
    a.blendType = 1;
    a.firstFraction = a.secondFraction = 0.0f;
    b.mask = SvStatusRecord{20, 4, 18, 24, 0, 0, nullptr};
    b.blendType = 1;
    b.firstFraction = b.secondFraction = 1.0f;
    auto cutOut = [&](std::vector<SvPatchBlend> patches) {
        output.data = untouched;
        EXPECT_EQ(run(nullptr, patches.data(), std::uint32_t(patches.size())), SvResult::Ok);
        return output.data;
    };
    const auto onlyA = cutOut({a}), onlyB = cutOut({b}), ab = cutOut({a, b}), ba = cutOut({b, a});
    // Overlap: columns 20 .. 27; a alone owns 10 .. 19, b alone 28 .. 37. The stage's 3 x 3
    // median reads its neighbours, so the columns beside the overlap may differ.
    int differ = 0;
    for (int r = 4; r < 28; ++r)
        for (int c = 10; c < 38; ++c)
            for (int k = 0; k < 4; ++k) {
                const std::size_t i = (std::size_t(r) * kW + c) * 4 + k;
                if (c >= 20 && c < 28) {
                    differ += onlyA[i] != onlyB[i];
                    ASSERT_EQ(ab[i], onlyA[i]) << r << "," << c;
                    ASSERT_EQ(ba[i], onlyB[i]) << r << "," << c;
                } else if (c < 19 || c > 28) {
                    ASSERT_EQ(ab[i], c < 20 ? onlyA[i] : onlyB[i]) << r << "," << c;
                }
            }
    EXPECT_GT(differ, 0);   // the two palettes give different pixels there
}

} // namespace

namespace {

// A sub-session over the disc's left rim that shares the session's analysis: its run covers
// its Patch only, and a Keep-only Patch is filled with the parent's edge widths.
TEST_F(GenerateCodesTest, ASharingSubSessionCutsOutItsPatch)
{
    SvStatusRecord patch{2, 2, 24, 28, 0, 0, nullptr};
    SvSession* early = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(SvGenerateMask(nullptr, early, output.descriptor(1), source.descriptor(1), status, nullptr, 0, 0.75f,
                             0.2f, nullptr, 0),
              SvResult::NoSegmentation);   // the parent is not analysed yet
    analyse();
    for (bool keepOnlyStatus : {false, true}) {
        SCOPED_TRACE(keepOnlyStatus ? "Keep only" : "trimap");
        setStatus(keepOnlyStatus ? keepOnly() : trimap(disc, kW, kH, 1));
        output.data = untouched;
        EXPECT_EQ(SvGenerateMask(nullptr, early, output.descriptor(1), source.descriptor(1), status, nullptr, 0,
                                 0.75f, 0.2f, nullptr, 0),
                  SvResult::Ok);
        EXPECT_FALSE(anyWorkBits());
        int insideChanged = 0;
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c) {
                const std::size_t i = (std::size_t(r) * kW + c) * 4 + 3;
                const bool inside = r >= 2 && r < 30 && c >= 2 && c < 26;
                if (!inside) {
                    ASSERT_EQ(output.data[i], untouched[i]) << r << "," << c;
                }
                insideChanged += inside && output.data[i] != untouched[i];
            }
        EXPECT_GT(insideChanged, 100);
    }
}

// A forced edge drawn inside the disc's rim, where the plain cut-out is above half: along
// the line the alpha crosses half within the edge's width (exactly half on the line, Keep
// towards the disc's centre), and nothing far from the line changes.
TEST_F(GenerateCodesTest, AForcedEdgeCrossesHalfAlphaAlongItsLine)
{
    analyse();
    setStatus(trimap(disc, kW, kH, 1));
    EXPECT_EQ(run(), SvResult::Ok);
    const std::vector<std::uint8_t> plain = output.data;
    const int lineColumn = 19;
    const float width = 1.5f;
    const float points[] = {float(lineColumn), 8.0f, float(lineColumn), 24.0f};   // (x, y), vertical
    const SvForcedEdgeLine edge{points, 2, width};
    output.data = untouched;
    EXPECT_EQ(SvGenerateMask(nullptr, session, output.descriptor(1), source.descriptor(1), status, &edge, 1, 0.75f,
                             0.2f, nullptr, 0),
              SvResult::Ok);
    auto alpha = [](const std::vector<std::uint8_t>& data, int r, int c) { return data[(std::size_t(r) * kW + c) * 4 + 3]; };
    for (int r = 10; r <= 22; ++r) {
        SCOPED_TRACE(::testing::Message() << "row " << r);
        // The plain cut-out is above half on both sides here: the edge makes the crossing.
        ASSERT_GE(alpha(plain, r, lineColumn - 1), 128);
        EXPECT_NEAR(halfAlphaCrossing(output, r, lineColumn - 2, lineColumn + 2), lineColumn + 0.5, width);
        EXPECT_EQ(alpha(output.data, r, lineColumn), 127);   // the pixel centred on the line
    }
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            if (c > 24 || c < 14 || r < 5 || r > 27) {
                ASSERT_EQ(alpha(output.data, r, c), alpha(plain, r, c)) << r << "," << c;
            }
}

} // namespace

namespace {

// A status image larger than the session's image: the run stays inside the session's area.
TEST_F(GenerateCodesTest, AStatusImageLargerThanTheSessionIsCutToIt)
{
    analyse();
    const int w = kW + 8, h = kH + 4;
    Buffer<std::uint8_t> wide(w, h, 255);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            std::copy_n(r < kH && c < kW ? source.pixel(r, c) : wide.pixel(0, 0), 4, wide.pixel(r, c));
    SvImage* big = SvNewStatusImage(library, w, h, w * 4, 1, wide.data.data());
    ASSERT_NE(big, nullptr);
    std::vector<std::uint8_t> map = keepOnly();
    SvStatusRecord block{0, 0, kW, kH, kW, 0, map.data()};
    ASSERT_EQ(SvSetStatus(big, session, &block), SvResult::Ok);
    auto bigByte = [&](int r, int c) { return static_cast<std::uint8_t*>(big->data)[std::size_t(r) * big->rowBytes + c]; };
    std::vector<std::uint8_t> outsideBefore;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (r >= kH || c >= kW)
                outsideBefore.push_back(bigByte(r, c));
    Buffer<std::uint8_t> out = wide, src = wide;
    SvPatchBlend patch{};
    patch.mask = SvStatusRecord{0, 0, w, h, 0, 0, nullptr};
    patch.blendType = 3;
    patch.firstFraction = 0.5f;
    EXPECT_EQ(SvGenerateMask(nullptr, session, out.descriptor(1), src.descriptor(1), big, nullptr, 0, 0.75f, 0.2f,
                             &patch, 1),
              SvResult::Ok);
    std::size_t n = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (r >= kH || c >= kW) {
                ASSERT_EQ(bigByte(r, c), outsideBefore[n++]) << r << "," << c;   // not auto-filled
                ASSERT_TRUE(std::equal(out.pixel(r, c), out.pixel(r, c) + 4, wide.pixel(r, c))) << r << "," << c;
            }
}

} // namespace

} // namespace generate_mask_test
