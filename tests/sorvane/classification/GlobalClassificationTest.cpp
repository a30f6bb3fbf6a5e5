/*
 * Checks how a feature image is counted into one histogram per level, how the bins of each level
 * are flooded into numbered clusters, and how clusterOf then finds the cluster of a pixel. The
 * tests build synthetic images, hand them over with reset, run the counting or the whole phase,
 * and compare the outcome with a plain recount or with a second run made another way. An entry of
 * levelResults is -1 until its level is done and afterwards one past the highest label given. The
 * order is reset, count, flood; label tables can replace the histograms only after the flood.
 */
#include "classification/GlobalClassification.h"

#include "classification/ClassificationState.h"
#include "core/FaultInjection.h"
#include "pool/ProcessorCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace sorvane::classification {
namespace {

// The callback gets offsets counted from 0, not image coordinates, so the same pattern can be
// placed at another base unchanged.
FeatureImage makeImage(int rows, int columns, IntPoint base, const std::function<FeaturePixel(int, int)>& at)
{
    FeatureImage image(rows, columns);
    // Must come before the writes, which index from base.
    image.reindexSelf(base);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            image(base[0] + r, base[1] + c) = at(r, c);
    return image;
}

// Smooth ramps with noise: several clusters per level, many bins at level 0.
FeatureImage structuredImage(int rows, int columns, unsigned seed)
{
    // A fixed seed makes equal arguments give equal images, so runs can be compared.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 5);
    return makeImage(rows, columns, IntPoint(0, 0), [&](int r, int c) {
        FeaturePixel p;
        // Each plane weighs rows and columns differently. At r = 20, c = 10, k = 2 the ramp is (60
        // + 40) / 3 = 33, and noise makes it 33 to 38. The mask wraps sums past 255 back to 0.
        for (int k = 0; k < 6; ++k)
            p[k] = static_cast<std::uint8_t>(((r * (k + 1) + c * (6 - k)) / 3 + noise(rng)) & 0xFF);
        return p;
    });
}

// Recounts the pixels without FeatureHistogram, shifting each of the six bytes right by the level.
// Being a map, the result does not depend on the order of pixels or bins.
std::map<FeatureKey, int> referenceCounts(const FeatureImage& image, int level)
{
    std::map<FeatureKey, int> counts;
    for (auto it = image.begin(); it != image.end(); ++it) {
        FeatureKey k;
        for (int i = 0; i < 6; ++i)
            k[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((*it)[i] >> level);
        ++counts[k];
    }
    return counts;
}

std::map<FeatureKey, int> histogramCounts(const FeatureHistogram& h)
{
    std::map<FeatureKey, int> counts;
    // Assigns rather than adds: a key held by two bins would keep only the later count and so
    // differ from the reference.
    for (std::uint32_t i = 0; i < h.size(); ++i)
        counts[h.key(i)] = h.bin(i).count;
    return counts;
}

struct GlobalRecorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    std::vector<std::string> messages;
    void progress(float f, const std::string& m) override
    {
        fractions.push_back(f);
        messages.push_back(m);
    }
    int countContaining(const std::string& name) const
    {
        // The brackets are part of the search, so "histogram" does not also count the "[histogram
        // subsample]" messages.
        int n = 0;
        for (const std::string& m : messages)
            n += m.find("[" + name + "]") != std::string::npos;
        return n;
    }
};

class GlobalClassificationTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so that a forced processor count or an
    // armed fault does not reach the next test.
    void TearDown() override
    {
        setProcessorCountForTesting(0);
        disarmFault();
    }
};

TEST_F(GlobalClassificationTest, FreshRecordHasNoLevels)
{
    FeatureClassification g;
    for (int r : g.levelResults)
        EXPECT_EQ(r, -1);
    for (const LabelAllocator& a : g.allocators) {
        EXPECT_EQ(a.largestLabel, 0x7FFFFFFE);
        EXPECT_EQ(a.count, 0);
    }
    EXPECT_FALSE(g.levelsComplete());
}

TEST_F(GlobalClassificationTest, UniformImageGivesOneBinAndOneClusterPerLevel)
{
    // Holds both ends of the byte range, 0 and 255. Plane 1 is the one followed through the
    // levels: 200, 100, 50, 25, 12, 6, 3.
    const FeaturePixel v(17, 200, 3, 99, 0, 255);
    FeatureClassification g;
    g.reset(makeImage(13, 7, IntPoint(5, 9), [&](int, int) { return v; }));
    runWatershedPhase(g, ProgressRange());
    for (int level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        const FeatureHistogram& h = g.histograms[static_cast<std::size_t>(level)];
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h.bin(0).count, 13 * 7);
        EXPECT_EQ(h.bin(0).label, 0);
        EXPECT_EQ(h.key(0)[1], 200 >> level);
        // One cluster with label 0 gives the result 1, the end of the labels and not the last
        // label.
        EXPECT_EQ(g.levelResults[static_cast<std::size_t>(level)], 1);
        EXPECT_EQ(g.clusterOf(level, v), 0);
    }
}

TEST_F(GlobalClassificationTest, PixelsDifferingInTheLowestBitsMergeFromLevelOne)
{
    // The two pixels differ only in bit 0 of each plane. One shift turns 2 and 3 into 1, 4 and 5
    // into 2, and so on, so from level 1 both fall into one bin.
    FeatureClassification g;
    g.reset(makeImage(1, 2, IntPoint(0, 0), [](int, int c) {
        return c == 0 ? FeaturePixel(2, 4, 6, 8, 10, 12) : FeaturePixel(3, 5, 7, 9, 11, 13);
    }));
    buildWatershedHistograms(g, ProgressRange());
    EXPECT_EQ(g.histograms[0].size(), 2u);
    for (std::size_t level = 1; level < 7; ++level) {
        ASSERT_EQ(g.histograms[level].size(), 1u);
        EXPECT_EQ(g.histograms[level].bin(0).count, 2);
    }
}

TEST_F(GlobalClassificationTest, EveryLevelCountsTheShiftedKeysOfThePixels)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    FeatureClassification g;
    const FeatureImage image = makeImage(40, 30, IntPoint(0, 0), [&](int, int) {
        FeaturePixel p;
        // Planes 3 to 5 have their low four bits cleared and so take at most 16 values, while
        // planes 0 to 2 use the whole byte range.
        for (int k = 0; k < 6; ++k)
            p[k] = static_cast<std::uint8_t>(k < 3 ? byte(rng) : byte(rng) & 0xF0);
        return p;
    });
    // A strided view: the counting walks the view's own strides.
    const FeatureImage transposed = image.transpose(1, 0);
    // The view holds the same pixels in another order, which is why counts taken from the
    // untransposed image still serve as the reference.
    g.reset(transposed);
    buildWatershedHistograms(g, ProgressRange());
    for (int level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(histogramCounts(g.histograms[static_cast<std::size_t>(level)]), referenceCounts(image, level));
    }
    // Six shifts leave two bits of a byte: 255 >> 6 = 3.
    for (std::uint32_t i = 0; i < g.histograms[6].size(); ++i)
        for (std::uint8_t b : g.histograms[6].key(i))
            EXPECT_LE(b, 3);
}

TEST_F(GlobalClassificationTest, HistogramCheckpointOnlyAtRowsDividedBy256)
{
    // The expected fraction is the distance of the reporting row from the first row, divided by
    // the number of rows. For rows 2046 to 2049 the row is 2048, giving 2 / 4 = 0.5; rows 1 to 3
    // hold no multiple of 256 and report nothing.
    struct Case {
        int firstRow, rows;
        std::vector<float> fractions;
    };
    const Case cases[] = {
        {0, 5, {0.0f}},
        {254, 4, {0.5f}},   // row 256 is the third of four
        {1, 3, {}},
        {2046, 4, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstRow);
        FeatureClassification g;
        g.reset(makeImage(c.rows, 2, IntPoint(c.firstRow, 0), [](int r, int) { return FeaturePixel(r, 0, 0, 0, 0, 0); }));
        GlobalRecorder rec;
        ProgressRange root(&rec);
        // Drops anything reported while the root range was made, so that only the reports of
        // countHistogram are compared.
        rec.fractions.clear();
        rec.messages.clear();
        countHistogram(g, g.histograms[0], root.split(1.0f));
        EXPECT_EQ(rec.fractions, c.fractions);
        for (const std::string& m : rec.messages)
            EXPECT_EQ(m, "sorvane/include/classification/GlobalClassification: 208:\n(before [histogram]): ");
    }
}

TEST_F(GlobalClassificationTest, PhaseReportsWithinItsSharesAndSkipsWhenDone)
{
    FeatureClassification g;
    g.reset(structuredImage(20, 20, 1));
    GlobalRecorder rec;
    ProgressRange root(&rec);
    runWatershedPhase(g, root.split(1.0f));
    // Of the 20 rows only row 0 is a multiple of 256, hence the single report of the counting.
    EXPECT_EQ(rec.countContaining("histogram"), 1);
    EXPECT_EQ(rec.countContaining("histogram subsample"), 6);
    EXPECT_EQ(rec.countContaining("histogram subsample internal"), 6);   // bin 0 of each level
    // The histograms take the first fifth, and their last 1/64 of the second half is unused.
    for (float f : rec.fractions)
        EXPECT_LE(f, 0.1f + 0.1f * 63.0f / 64.0f + 1e-6f);
    // The value is 0.1 + 0.0984375 = 0.1984375. As it is also the last report, the floods add none
    // after the histograms' fifth.
    EXPECT_NEAR(rec.fractions.back(), 0.1f + 0.1f * 63.0f / 64.0f, 1e-6f);
    EXPECT_TRUE(g.levelsComplete());

    // A second run on a finished record must leave without reporting or flooding again.
    const auto before = g.levelResults;
    rec.fractions.clear();
    runWatershedPhase(g, root.split(1.0f));
    EXPECT_TRUE(rec.fractions.empty());
    EXPECT_EQ(g.levelResults, before);
}

// Per level, the label of every bin in bin order.
std::vector<std::vector<int>> labelsOf(const FeatureClassification& g)
{
    // Two results compare equal only when the bins stand in the same order too, since labels are
    // matched by position.
    std::vector<std::vector<int>> all;
    for (const FeatureHistogram& h : g.histograms) {
        std::vector<int> labels;
        for (std::uint32_t i = 0; i < h.size(); ++i)
            labels.push_back(h.bin(i).label);
        all.push_back(labels);
    }
    return all;
}

TEST_F(GlobalClassificationTest, OneAndSevenWorkersGiveIdenticalLabels)
{
    const FeatureImage image = structuredImage(64, 48, 2);
    FeatureClassification one;
    FeatureClassification seven;
    one.reset(image);
    seven.reset(image);
    // The count is forced just before each run, so the two records differ in nothing but the
    // number of workers.
    setProcessorCountForTesting(1);
    runWatershedPhase(one, ProgressRange());
    setProcessorCountForTesting(7);
    runWatershedPhase(seven, ProgressRange());
    EXPECT_EQ(labelsOf(one), labelsOf(seven));
    EXPECT_EQ(one.levelResults, seven.levelResults);
    // With a single cluster the comparison above would hold trivially.
    EXPECT_GT(one.levelResults[0], 1);
    const auto labels = labelsOf(one);
    for (std::size_t level = 0; level < 7; ++level)
        for (int l : labels[level]) {
            ASSERT_GE(l, 0);
            ASSERT_LT(l, one.levelResults[level]);
        }
}

TEST_F(GlobalClassificationTest, NumberingContinuesAfterANewFeatureImage)
{
    FeatureClassification g;
    g.reset(structuredImage(30, 30, 4));
    runWatershedPhase(g, ProgressRange());
    // The allocators outlive reset, so these ends are where the next image's labels begin. If a
    // level ended at 12 and the new image has 5 clusters, they are labelled 12 to 16 and the
    // result is 17.
    const auto first = g.levelResults;

    g.reset(structuredImage(25, 35, 5));
    for (int r : g.levelResults)
        EXPECT_EQ(r, -1);
    runWatershedPhase(g, ProgressRange());
    const auto labels = labelsOf(g);
    for (std::size_t level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        // The set is sorted and free of duplicates: its first element is the lowest label and its
        // size the number of clusters.
        const std::set<int> used(labels[level].begin(), labels[level].end());
        EXPECT_EQ(*used.begin(), first[level]);
        EXPECT_EQ(g.levelResults[level], first[level] + static_cast<int>(used.size()));
        EXPECT_EQ(g.levelResults[level], g.allocators[level].count);
    }
}

TEST_F(GlobalClassificationTest, WorkerFailureIsRaisedAndARerunCountsAfresh)
{
    FeatureClassification g;
    const FeatureImage image = structuredImage(16, 16, 6);
    g.reset(image);
    // With one worker the levels are flooded in turn from 6 downwards, which fixes the two that
    // finish before the fault.
    setProcessorCountForTesting(1);
    armFault("watershedLevel", FaultKind::Other, 2);   // levels 6 and 5 complete
    try {
        runWatershedPhase(g, ProgressRange());
        FAIL() << "the failure must reach the starter";
    } catch (const WorkerFailure& e) {
        EXPECT_STREQ(e.what(), kWorkerFailureText);
    }
    EXPECT_NE(g.levelResults[6], -1);
    EXPECT_NE(g.levelResults[5], -1);
    for (std::size_t level = 0; level < 5; ++level)
        EXPECT_EQ(g.levelResults[level], -1);

    // The fault is not disarmed before this run, which therefore counts on its having fired only
    // once.
    runWatershedPhase(g, ProgressRange());
    EXPECT_TRUE(g.levelsComplete());
    // Counts left over from the failed run would show here as sums above the reference.
    EXPECT_EQ(histogramCounts(g.histograms[3]), referenceCounts(image, 3));
}

// Counts g's histograms over image and floods them on the pool, as the analysis does.
void countAndFloodOnThePool(FeatureClassification& g, const FeatureImage& image, StopRequest* stop,
                            LevelLatch* done = nullptr)
{
    g.reset(image);
    buildWatershedHistograms(g, ProgressRange());
    // Without a latch the flooded histograms keep their bins, so labelsOf can still read them.
    // With one, each level's histogram gives way to its label table.
    runWatershedPool(g, ProgressRange(), stop, done);
}

// The analysis hands the floods a stop request when the segmentation beside them fails: a
// request already made ends the pool with a cancel before any level is done, and one never
// made changes nothing.
TEST_F(GlobalClassificationTest, AStopRequestEndsTheFloodsAndAnUnusedOneChangesNothing)
{
    const FeatureImage image = structuredImage(64, 48, 3);
    setProcessorCountForTesting(4);
    FeatureClassification stopped;
    StopRequest stop;
    stop.request();
    EXPECT_THROW(countAndFloodOnThePool(stopped, image, &stop), SvExCancel);
    for (int r : stopped.levelResults)
        EXPECT_EQ(r, -1);

    FeatureClassification plain;
    plain.reset(image);
    runWatershedPhase(plain, ProgressRange());
    FeatureClassification watched;
    StopRequest unused;
    countAndFloodOnThePool(watched, image, &unused);
    EXPECT_EQ(labelsOf(plain), labelsOf(watched));
    EXPECT_EQ(plain.levelResults, watched.levelResults);
}

// Every pixel's cluster at every level.
std::vector<int> clustersOf(const FeatureClassification& g, const FeatureImage& image)
{
    // The level is the outer loop, so a pixel's seven answers lie one image size apart. Going
    // through clusterOf makes the result independent of whether histograms or label tables answer.
    std::vector<int> all;
    for (int level = 0; level < FeatureClassification::kLevels; ++level)
        for (auto it = image.begin(); it != image.end(); ++it)
            all.push_back(g.clusterOf(level, *it));
    return all;
}

// The analysis's road: each level is announced with its labels made and its histogram gone,
// and every pixel's cluster is the one the serial phase's histograms give; labelling the
// serial phase's levels afterwards changes no answer either.
TEST_F(GlobalClassificationTest, LevelsFloodedBesideTheAnalysisAreKeptAsTheirLabels)
{
    const FeatureImage image = structuredImage(64, 48, 5);
    setProcessorCountForTesting(3);
    FeatureClassification plain;
    plain.reset(image);
    runWatershedPhase(plain, ProgressRange());
    const std::vector<int> expected = clustersOf(plain, image);
    // Makes sure some level has more than one cluster, or equal answers would prove little.
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0);

    FeatureClassification latched;
    LevelLatch done;
    StopRequest stop;
    countAndFloodOnThePool(latched, image, &stop, &done);
    for (int level = 0; level < FeatureClassification::kLevels; ++level) {
        EXPECT_TRUE(done.wait(level));
        EXPECT_TRUE(latched.histograms[std::size_t(level)].empty());
        // A label table has one entry for each bin of the histogram it replaces.
        EXPECT_EQ(latched.labels[std::size_t(level)].size(), plain.histograms[std::size_t(level)].size());
    }
    EXPECT_EQ(latched.levelResults, plain.levelResults);
    EXPECT_EQ(clustersOf(latched, image), expected);

    plain.labelFloodedLevels();
    for (const FeatureHistogram& h : plain.histograms)
        EXPECT_TRUE(h.empty());
    EXPECT_EQ(clustersOf(plain, image), expected);
    // A new image must drop the old label tables as well, or clusterOf could answer from the
    // previous image.
    plain.reset(image);
    for (const LevelLabels& l : plain.labels)
        EXPECT_TRUE(l.empty());
}

} // namespace
} // namespace sorvane::classification
