#pragma once
// What Analyse Image leaves in a session, as 64-bit FNV-1a digests: the feature image, the
// edge image, the segment and group labels and the published outlines. Two analyses that
// agree on all five produced the same results to the bit.

#include "classification/ClassificationState.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <blitz/array.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace sorvane::testing {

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

/// The digests of an analysed session's results.
inline AnalysisDigests analysisDigests(SvSession* session)
{
    const ClassificationState& st = static_cast<SvInSession*>(session)->state();
    AnalysisDigests d;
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
    return d;
}

inline void expectDigests(const AnalysisDigests& got, const AnalysisDigests& want)
{
    EXPECT_EQ(got.featureImage, want.featureImage) << std::hex << "feature image 0x" << got.featureImage;
    EXPECT_EQ(got.edgeImage, want.edgeImage) << std::hex << "edge image 0x" << got.edgeImage;
    EXPECT_EQ(got.segmentLabels, want.segmentLabels) << std::hex << "segment labels 0x" << got.segmentLabels;
    EXPECT_EQ(got.groupLabels, want.groupLabels) << std::hex << "group labels 0x" << got.groupLabels;
    EXPECT_EQ(got.outlines, want.outlines) << std::hex << "outlines 0x" << got.outlines;
}

} // namespace sorvane::testing
