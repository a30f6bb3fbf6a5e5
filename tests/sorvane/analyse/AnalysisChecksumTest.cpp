// Pins what Analyse Image produces on the standard photographs to the bit: the feature
// image, the edge image, the segment and group labels and the published outlines, each as a
// 64-bit FNV-1a digest recorded from a known-good build. Work that makes the analysis faster
// must leave every digest as it is; a digest that moves means a result moved.
//
// The sanitizer and Debug builds check the small photograph only (they run about ten times
// slower).

#include "classification/ClassificationState.h"
#include "session/SvInSession.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

using namespace sorvane;
using namespace tessaro::testsupport;

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

int ignoreProgress(std::uint8_t, int)
{
    return 0;
}

class Digest {
public:
    void bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001b3ULL;
        }
    }
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }
    // Element by element in index order, so strides and padding never enter the digest.
    template <class T> void array(const blitz::Array<T, 2>& a)
    {
        value(a.lbound(0));
        value(a.lbound(1));
        value(a.extent(0));
        value(a.extent(1));
        for (int r = a.lbound(0); r <= a.ubound(0); ++r)
            for (int c = a.lbound(1); c <= a.ubound(1); ++c)
                value(a(r, c));
    }
    std::uint64_t result() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

struct AnalysisDigests {
    std::uint64_t featureImage = 0;
    std::uint64_t edgeImage = 0;
    std::uint64_t segmentLabels = 0;
    std::uint64_t groupLabels = 0;
    std::uint64_t outlines = 0;
};

AnalysisDigests digestsAfterAnalysis(const Photo& photo)
{
    AnalysisDigests d;
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
    EXPECT_NE(session, nullptr);
    if (session && SvAnalyseImage(session, &ignoreProgress) == SvResult::Ok) {
        const ClassificationState& st = static_cast<SvInSession*>(session)->state();
        Digest f, e, s, g, o;
        f.array(st.featureImage);
        d.featureImage = f.result();
        e.array(st.edgeImage);
        e.value(st.edgeScale);
        d.edgeImage = e.result();
        s.value(st.segmentCount);
        s.array(st.segmentLabelFrame);
        d.segmentLabels = s.result();
        g.value(st.groupCount);
        g.value(st.groupingLevel);
        g.array(st.partition.groupLabels);
        d.groupLabels = g.result();
        o.value(session->outlineCount);
        for (int i = 0; i < session->outlineCount; ++i) {
            const SvOutline& rec = session->outlines[i];
            o.value(rec.n);
            o.bytes(rec.points, sizeof(float) * 2 * std::size_t(rec.n));
        }
        d.outlines = o.result();
    } else {
        ADD_FAILURE() << "Analyse Image failed";
    }
    SvFinish(library);
    return d;
}

void expectDigests(const AnalysisDigests& got, const AnalysisDigests& want)
{
    EXPECT_EQ(got.featureImage, want.featureImage) << std::hex << "feature image 0x" << got.featureImage;
    EXPECT_EQ(got.edgeImage, want.edgeImage) << std::hex << "edge image 0x" << got.edgeImage;
    EXPECT_EQ(got.segmentLabels, want.segmentLabels) << std::hex << "segment labels 0x" << got.segmentLabels;
    EXPECT_EQ(got.groupLabels, want.groupLabels) << std::hex << "group labels 0x" << got.groupLabels;
    EXPECT_EQ(got.outlines, want.outlines) << std::hex << "outlines 0x" << got.outlines;
}

TEST(AnalysisChecksum, SmallPhotoResultsAreUnchanged)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    expectDigests(digestsAfterAnalysis(*photo), {0x721e3a0454ea842bULL, 0xce06d7c0837a574bULL, 0x01b8668699fef212ULL,
                                                   0x7665f270ae009d26ULL, 0xd0cf7bfee3cf14a5ULL});
}

TEST(AnalysisChecksum, MediumPhotoResultsAreUnchanged)
{
    if (kSlowBuild)
        GTEST_SKIP() << "the 4-megapixel check runs in the optimised build only";
    const auto photo = loadStandardPhoto(PhotoSize::Medium);
    TESSARO_REQUIRE_PHOTO(photo);
    expectDigests(digestsAfterAnalysis(*photo), {0xd4aa033a27e6d0c2ULL, 0x44e7b1fa97dd9f0cULL, 0xaae1cb4657ef7062ULL,
                                                   0x63cc50e52a39f210ULL, 0xa541e63612997e75ULL});
}

} // namespace
