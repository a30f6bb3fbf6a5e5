// Auto complex on an analysed photograph must give the same bytes whatever queue the flood
// runs on: the hashes below were taken from the flood over the plain binary heap of
// (level, plateau, path) edges, before its queue was made faster. A changed hash means the
// order in which the flood takes its edges has changed, not merely its speed.
//
// A tripwire for speed work on the flood: the auto-complex tests say what is right. To
// re-record after a change that is meant to move the bytes, make those pass first, then run
// this test: each failure prints the hash the build gives ("0x...ull"), which replaces the
// recorded one.
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace auto_complex_photo_test {

using namespace tessaro::testsupport;

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

struct Scenario {
    const char* name;
    int mode;         // 0 Exact, 1 Local, 2 Global
    int statusClass;  // 2 Keep, 4 Delete
    float column, row;   // stroke centre as fractions of the photograph
    int size;
    float blendWidth;
};

// Strokes of both classes and all three reaches, with and without a band.
constexpr Scenario kScenarios[] = {
    {"local keep, band 1", 1, 2, 0.5f, 0.5f, 24, 1.0f},
    {"global keep, band 2", 2, 2, 0.5f, 0.5f, 24, 2.0f},
    {"local delete, holes only", 1, 4, 0.7f, 0.3f, 16, 0.0f},
    {"exact keep by the deletes, band 1.5", 0, 2, 0.17f, 0.17f, 20, 1.5f},
};

// One session over a photograph with Delete painted in its upper left and Keep in its
// lower right, so that both classes compete with every stroke.
class StrokedPhoto {
public:
    explicit StrokedPhoto(Photo photo) : photo_(std::move(photo)), library_(SvInit())
    {
        session_ = SvBeginSession(library_, photo_.width, photo_.height, photo_.rowBytes(), 1, photo_.data());
        status_ = SvNewStatusImage(library_, photo_.width, photo_.height, photo_.rowBytes(), 1, photo_.data());
        if (session_ == nullptr || status_ == nullptr || SvAnalyseImage(session_, nullptr) != 0)
            return;
        const SvStatusRecord deletes{photo_.width / 10, photo_.height / 10, 48, 48, 48, 0, nullptr};
        const SvStatusRecord keeps{photo_.width * 8 / 10, photo_.height * 8 / 10, 32, 32, 32, 0, nullptr};
        ready_ = SvBeginUndoStep(session_) == 0 && SvSelect(1, status_, session_, &deletes, 4, 15, 1.0f, nullptr) == 0
              && SvBeginUndoStep(session_) == 0 && SvSelect(1, status_, session_, &keeps, 2, 15, 1.0f, nullptr) == 0;
    }
    ~StrokedPhoto() { SvFinish(library_); }

    bool ready() const { return ready_; }

    std::vector<std::uint8_t> statusBytes() const
    {
        std::vector<std::uint8_t> v;
        v.reserve(std::size_t(status_->width) * std::size_t(status_->height));
        const auto* base = static_cast<const std::uint8_t*>(status_->data);
        for (int r = 0; r < status_->height; ++r)
            v.insert(v.end(), base + std::ptrdiff_t(r) * status_->rowBytes,
                     base + std::ptrdiff_t(r) * status_->rowBytes + status_->width);
        return v;
    }

    /// The stroke then auto complex, in one undo step; the status bytes they leave.
    std::vector<std::uint8_t> strokeThenAutoComplex(const Scenario& s)
    {
        const int x = int(s.column * float(photo_.width)) - s.size / 2;
        const int y = int(s.row * float(photo_.height)) - s.size / 2;
        const SvStatusRecord stroke{x, y, s.size, s.size, s.size, 0, nullptr};
        EXPECT_EQ(SvBeginUndoStep(session_), 0);
        EXPECT_EQ(SvSelect(s.mode, status_, session_, &stroke, s.statusClass, 15, 1.0f, nullptr), 0);
        EXPECT_EQ(SvAutoComplex(status_, session_, s.blendWidth, nullptr), 0);
        return statusBytes();
    }
    void undo() { EXPECT_EQ(SvUndo(session_), 0); }

private:
    Photo photo_;
    SvLibrary* library_;
    SvSession* session_ = nullptr;
    SvImage* status_ = nullptr;
    bool ready_ = false;
};

// Each scenario must change pixels beyond what its stroke painted (or the hash would not
// test the flood), and its undo must bring back the bytes from before.
void expectHashes(const Photo& photo, const std::uint64_t (&expected)[std::size(kScenarios)])
{
    StrokedPhoto p(photo);
    ASSERT_TRUE(p.ready());
    const std::vector<std::uint8_t> before = p.statusBytes();
    for (std::size_t i = 0; i < std::size(kScenarios); ++i) {
        const Scenario& s = kScenarios[i];
        SCOPED_TRACE(s.name);
        const std::vector<std::uint8_t> after = p.strokeThenAutoComplex(s);
        int complex = 0, changed = 0;
        for (std::size_t k = 0; k < after.size(); ++k) {
            changed += after[k] != before[k];
            complex += after[k] == 8 && before[k] != 8;
        }
        EXPECT_GT(changed, s.size * s.size);
        if (s.blendWidth != 0.0f) {
            EXPECT_GT(complex, 0);
        }
        const std::uint64_t h = fnv1a(after);
        EXPECT_EQ(h, expected[i]) << std::hex << "0x" << h << "ull";
        p.undo();
        EXPECT_TRUE(p.statusBytes() == before);
    }
}

TEST(AutoComplexPhoto, CentreCutGivesTheRecordedBytes)
{
    const std::optional<Photo> cut = loadPhoto("ColorfulCups", 530, 354);
    TESSARO_REQUIRE_PHOTO(cut);
    const std::uint64_t expected[] = {0xc86fd7cc99c75817ull, 0x6827514d3e8ecedbull, 0xbce6fd47e62c160dull,
                                      0x940ae93f48a872a5ull};
    expectHashes(*cut, expected);
}

TEST(AutoComplexPhoto, SmallPhotoGivesTheRecordedBytes)
{
    if (kSlowBuild)
        GTEST_SKIP() << "the whole small photograph only in optimised builds";
    const std::optional<Photo> small = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(small);
    const std::uint64_t expected[] = {0xea45fd63ba001da1ull, 0x992be15adaa04ac2ull, 0xf12745c96ba4f185ull,
                                      0x36dbd48203965839ull};
    expectHashes(*small, expected);
}

} // namespace

} // namespace auto_complex_photo_test
