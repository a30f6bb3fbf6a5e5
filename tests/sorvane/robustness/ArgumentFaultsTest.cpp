// Argument checks of the facade: records whose corners lie near the int limits, client
// buffers of part pixels or misaligned channels, and Select modes outside 0..3. A refused
// call returns its documented code and changes no status byte and no output.

#include "StatusFaultFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace argument_faults_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Corners computed in int overflow for these (or come so near the limits that the kernels'
// box arithmetic does); one byte of data is enough, none is read.
struct FarRecord {
    const char* what;
    SvStatusRecord record;
};
std::uint8_t gOneByte = 2;
const FarRecord kFarRecords[] = {
    {"x INT_MIN, no columns", {INT_MIN, 0, 0, 1, 1, 0, &gOneByte}},
    {"y INT_MIN, no rows", {0, INT_MIN, 1, 0, 1, 0, &gOneByte}},
    {"last column INT_MAX", {INT_MAX - 2, 0, 3, 1, 3, 0, &gOneByte}},
    {"row INT_MIN", {0, INT_MIN, 1, 1, 1, 0, &gOneByte}},
    {"column INT_MIN, no mask", {INT_MIN, 0, 1, 1, 0, 0, nullptr}},
    {"last row INT_MAX, no mask", {0, INT_MAX, 2, 1, 0, 0, nullptr}},
};

TEST_F(SmallSessionTest, RecordsNearTheIntLimitsAreRefusedBySetStatusAndSelect)
{
    const std::vector<std::uint8_t> fresh = bytes(status);
    for (const FarRecord& c : kFarRecords) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SvSetStatus(status, session, &c.record), SvResult::NotDone);
        EXPECT_EQ(SvSelect(0, status, session, &c.record, 2, 0, 1.0f, nullptr), SvResult::NotDone);
        EXPECT_EQ(bytes(status), fresh);
        EXPECT_EQ(undoCount(session), 0u);
    }
}

TEST_F(CompositeSessionTest, PatchRecordsNearTheIntLimitsAreRefused)
{
    for (const FarRecord& c : kFarRecords) {
        SCOPED_TRACE(c.what);
        SvPatchBlend patch{};
        patch.mask = c.record;
        EXPECT_EQ(run(nullptr, &patch, 1), SvResult::NotDone);
        EXPECT_EQ(output.data, untouched);
    }
}

TEST(ScaleImageBuffers, RowsOfPartPixelsAreRefused)
{
    // Room for rows of one pixel more than the width.
    std::vector<std::uint32_t> source(17 * 16, 0xFF336699u), destination(9 * 8, 0u);
    const std::vector<std::uint32_t> clean = destination;
    struct Case {
        const char* what;
        int sourceRowBytes, destinationRowBytes;
    };
    for (const Case& c : {Case{"source", 16 * 4 + 2, 8 * 4}, Case{"destination", 16 * 4, 8 * 4 + 1}}) {
        SCOPED_TRACE(c.what);
        const SvImageDescriptor s{16, 16, c.sourceRowBytes, 1, source.data()};
        const SvImageDescriptor d{8, 8, c.destinationRowBytes, 1, destination.data()};
        EXPECT_EQ(SvScaleImage(d, s), SvResult::NotDone);
        EXPECT_EQ(destination, clean);
    }
    // Whole pixels with padding are fine.
    EXPECT_EQ(SvScaleImage(SvImageDescriptor{8, 8, 8 * 4 + 4, 1, destination.data()},
                           SvImageDescriptor{16, 16, 16 * 4, 1, source.data()}),
              SvResult::Ok);
}

// Output and source of every pixel type: rows that are not whole pixels, and 16-bit
// channels at an odd address, are refused before the run.
TEST_F(CompositeSessionTest, MaskBuffersOfPartPixelsOrOddAddressesAreRefused)
{
    setStatus(trimap(disc, kW, kH, 1));
    const std::vector<std::uint8_t> statusBefore = statusBytes();
    Buffer<std::uint16_t> wide(kW, kH, 65535);
    std::vector<std::uint16_t> shifted(std::size_t(kW) * kH * 4 + 4);
    const std::vector<std::uint16_t> cleanShifted = shifted;
    SvImageDescriptor odd = wide.descriptor(2);
    odd.data = reinterpret_cast<std::uint8_t*>(shifted.data()) + 1;
    struct Case {
        const char* what;
        SvImageDescriptor output, source;
    };
    auto widen = [](SvImageDescriptor d, int extra) {
        d.rowBytes += extra;
        return d;
    };
    const SvImageDescriptor o8 = output.descriptor(1), s8 = source.descriptor(1);
    const Case cases[] = {
        {"8-bit output rows of part pixels", widen(o8, 2), s8},
        {"8-bit source rows of part pixels", o8, widen(s8, 1)},
        {"16-bit source rows of part pixels", wide.descriptor(2), widen(wide.descriptor(2), 4)},
        {"16-bit output at an odd address", odd, wide.descriptor(2)},
        {"16-bit source at an odd address", wide.descriptor(3), [&] {
             SvImageDescriptor d = odd;
             d.pixelType = 3;
             return d;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SvGenerateMask(nullptr, session, c.output, c.source, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0),
                  SvResult::NotDone);
        EXPECT_EQ(output.data, untouched);
        EXPECT_EQ(shifted, cleanShifted);
        EXPECT_EQ(statusBytes(), statusBefore);
    }
}

// A mode outside 0..3 paints nothing and succeeds, before an analysis as after one.
TEST_F(SmallSessionTest, SelectModesOutsideTheFourPaintNothingBeforeAnAnalysis)
{
    const std::vector<std::uint8_t> fresh = bytes(status);
    Block stroke(4, 4, 6, 6, 1);
    for (int mode : {-1, 4, 7, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(SvSelect(mode, status, session, &stroke.record, 2, 0, 1.0f, nullptr), SvResult::Ok);
        EXPECT_EQ(bytes(status), fresh);
        EXPECT_EQ(session->dirtyWidth, 0);
    }
    // The reach modes still need the analysis.
    EXPECT_EQ(SvSelect(1, status, session, &stroke.record, 2, 0, 1.0f, nullptr), SvResult::NoSegmentation);
}

} // namespace

} // namespace argument_faults_test
