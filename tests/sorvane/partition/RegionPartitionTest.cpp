#include "classification/RegionPartition.h"

#include "classification/BandedVotes.h"

#include "progress/Clock.h"
#include "progress/SvExCancel.h"
#include "progress/SvInProgress.h"
#include "support/ForcedProcessors.h"
#include "support/PartitionTable.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {
namespace {

using Bin = tessaro::testsupport::PartitionBin;
using Key = tessaro::testsupport::PartitionKey;
using Table = tessaro::testsupport::PartitionTable;

// Feature vectors named by letters; p and q differ only in the lowest bit of every byte.
FeatureVector colour(char ch)
{
    switch (ch) {
    case 'p': return FeatureVector(100, 40, 40, 8, 8, 8);
    case 'q': return FeatureVector(101, 41, 41, 9, 9, 9);
    case 'r': return FeatureVector(200, 10, 10, 0, 0, 0);
    case 'g': return FeatureVector(10, 200, 10, 0, 0, 0);
    case 'u': return FeatureVector(7, 7, 7, 7, 7, 7);   // never in a table, nor are v and w
    case 'v': return FeatureVector(90, 90, 7, 7, 7, 7);
    case 'w': return FeatureVector(7, 7, 90, 90, 240, 240);
    default: return FeatureVector(0, 0, 0, 0, 0, 0);
    }
}

Key keyOf(char ch, int level)
{
    const FeatureVector f = colour(ch);
    Key k;
    for (int i = 0; i < 6; ++i)
        k[i] = static_cast<std::uint8_t>(f[i] >> level);
    return k;
}

template <class T>
blitz::Array<T, 2> arrayOver(const IntBox& b)
{
    return blitz::Array<T, 2>(blitz::Range(b.lower[0], b.upper[0]), blitz::Range(b.lower[1], b.upper[1]));
}

// The watershed's seven tables for the letters p, q, r, g: at level 0 p, q, r, g are the
// clusters 0, 1, 2, 3; from level 1 on p and q share a key, labelled 10 + level.
struct Fixture {
    std::array<Table, kGroupingLevels> tables;
    std::array<std::int32_t, kGroupingLevels> counts{};
    blitz::Array<FeatureVector, 2> features;
    blitz::Array<std::int32_t, 2> segments;

    explicit Fixture(const std::vector<std::string>& rows, IntPoint origin = IntPoint(0, 0))
    {
        for (int level = 0; level < kGroupingLevels; ++level) {
            Table& t = tables[level];
            if (level == 0) {
                t[keyOf('p', 0)] = {0, 1};
                t[keyOf('q', 0)] = {1, 1};
            } else {
                t[keyOf('p', level)] = {10 + level, 2};
            }
            t[keyOf('r', level)] = {2, 1};
            t[keyOf('g', level)] = {3, 1};
            counts[level] = 20;
        }
        const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
        const IntBox box(origin, IntPoint(origin[0] + h - 1, origin[1] + w - 1));
        features.reference(arrayOver<FeatureVector>(box));
        segments.reference(arrayOver<std::int32_t>(box));
        segments = -1;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                features(origin[0] + r, origin[1] + c) = colour(rows[r][c]);
    }

    // Segment labels as digits, '.' for -1.
    void setSegments(const std::vector<std::string>& rows)
    {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
                segments(segments.lbound(0) + r, segments.lbound(1) + c) = rows[r][c] == '.' ? -1 : rows[r][c] - '0';
    }

    PartitionSources<Table> sources(float imageTol, std::int32_t segmentCount)
    {
        return PartitionSources<Table>{features, tables, counts, imageTol, segments, segmentCount};
    }
};

std::vector<std::int32_t> row(const blitz::Array<std::int32_t, 2>& labels, int r)
{
    std::vector<std::int32_t> v;
    for (int c = labels.lbound(1); c <= labels.ubound(1); ++c)
        v.push_back(labels(r, c));
    return v;
}

using Row = std::vector<std::int32_t>;

TEST(RegionPartition, PixelsTakeTheirTableLabels)
{
    Fixture fx({"pqrg", "uupr"}, IntPoint(3, 5));
    RegionPartition part;
    buildRegionPartition(part, -1, fx.sources(1.0f, -1), ProgressRange());
    EXPECT_EQ(part.groupCount, 20);
    EXPECT_EQ(part.groupingLevel, -1);
    EXPECT_TRUE(boxEquals(arrayDomain(part.groupLabels), IntBox(3, 5, 4, 8)));
    EXPECT_TRUE(boxEquals(arrayDomain(part.groupLabelFrame), IntBox(1, 3, 6, 10)));
    EXPECT_EQ(row(part.groupLabels, 3), (Row{0, 1, 2, 3}));
    EXPECT_EQ(row(part.groupLabels, 4), (Row{-1, -1, 0, 2}));
    // The missing key joined table 0 unlabelled and uncounted.
    const auto it = fx.tables[0].find(keyOf('u', 0));
    ASSERT_NE(it, fx.tables[0].end());
    EXPECT_EQ(it->second.label, -1);
    EXPECT_EQ(it->second.count, 0);
    EXPECT_EQ(fx.tables[0].size(), 5u);
}

TEST(RegionPartition, RowBandsOnAnyWorkerCountGiveThePixelByPixelLabels)
{
    // Rows from 3 to 302 cut into bands at multiples of 64; 'u' is missing from the table.
    std::mt19937 rng(5);
    const std::string letters = "pqrgu";
    std::vector<std::string> rows(300, std::string(9, 'p'));
    for (std::string& r : rows)
        for (char& ch : r)
            ch = letters[rng() % letters.size()];
    for (const int workers : {1, 2, 5}) {
        SCOPED_TRACE(workers);
        tessaro::testsupport::ForcedProcessors forced(workers);
        Fixture fx(rows, IntPoint(3, 1));
        RegionPartition part;
        buildRegionPartition(part, 0, fx.sources(1.0f, -1), ProgressRange());
        const std::map<char, std::int32_t> want = {{'p', 0}, {'q', 1}, {'r', 2}, {'g', 3}, {'u', -1}};
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 9; ++c)
                ASSERT_EQ(part.groupLabels(3 + r, 1 + c), want.at(rows[r][c])) << r << ", " << c;
        const auto it = fx.tables[0].find(keyOf('u', 0));
        ASSERT_NE(it, fx.tables[0].end());
        EXPECT_EQ(it->second.label, -1);
        EXPECT_EQ(fx.tables[0].size(), 5u);
    }
}

TEST(RegionPartition, LevelsAndClamping)
{
    struct Case {
        int requested;
        int committed;
        Row labels;
    };
    const Case cases[] = {
        {-1, -1, {0, 1, 2}}, {0, 0, {0, 1, 2}},   // strengths 0 and 1 agree
        {1, 1, {11, 11, 2}}, {6, 6, {16, 16, 2}},
        {9, 6, {16, 16, 2}}, {-7, -1, {0, 1, 2}},   // outside the seven tables
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.requested);
        Fixture fx({"pqr"});
        RegionPartition part;
        buildRegionPartition(part, cs.requested, fx.sources(1.0f, -1), ProgressRange());
        EXPECT_EQ(row(part.groupLabels, 0), cs.labels);
        EXPECT_EQ(part.groupingLevel, cs.committed);
    }
}

TEST(RegionPartition, TableLabelsOutsideTheCountAreNotPublished)
{
    Fixture fx({"pqr"});
    fx.counts[0] = 2;   // r's label 2 lies outside
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(1.0f, -1), ProgressRange());
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 1, -1}));
    EXPECT_EQ(part.groupCount, 2);
}

TEST(RegionPartition, ObjectsTakeTheirMajorityGroup)
{
    // Segment 0: p p r r g -> p and r tie at two, p reached two first.
    // Segment 1: r u u g   -> the missing key's -1 wins.
    // Segment 2: g, its -1 neighbour keeps its own label.
    Fixture fx({"pprrg", "ruugg"});
    fx.setSegments({"00000", "1111."});
    fx.segments(1, 3) = 2;
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(2.0f, 4), ProgressRange());
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 0, 0, 0, 0}));
    EXPECT_EQ(row(part.groupLabels, 1), (Row{-1, -1, -1, 3, 3}));

    // At 1.0 the segments are not read at all.
    buildRegionPartition(part, 0, fx.sources(1.0f, 4), ProgressRange());
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 0, 2, 2, 3}));
}

TEST(RegionPartition, VoteCountsPerSegment)
{
    blitz::Array<std::int32_t, 2> segments(2, 4), groups(2, 4);
    segments = 2, 2, 0, -1,
               2, 2, 0, 0;
    groups = 5, 7, 1, 9,
             7, 5, 4, 4;
    std::vector<std::int32_t> votes{42};
    voteObjectGroups(4, votes, segments, groups, ProgressRange());
    // Segment 2 meets 5, 7, 7, 5: 5 leads first, but 7 is first to reach two, the winning
    // count. Segment 0: 4 twice beats 1. Segments 1 and 3 have no pixel.
    EXPECT_EQ(votes, (std::vector<std::int32_t>{4, 0, 7, 0}));
    votes.clear();
    EXPECT_THROW(voteObjectGroups(2, votes, segments, groups, ProgressRange()), std::invalid_argument);
}

TEST(RegionPartition, VoteKeepsEveryPairWhenOneSegmentMeetsManyGroups)
{
    // One segment over 300 groups (-1 among them), far more pairs than the count table
    // starts with: group 150 comes back three times apart, -1 twice, every other group once.
    std::vector<std::int32_t> sequence;
    for (std::int32_t g = -1; g < 299; ++g)
        sequence.push_back(g);
    sequence.insert(sequence.begin() + 10, 150);
    sequence.insert(sequence.begin() + 250, 150);
    sequence.push_back(-1);
    blitz::Array<std::int32_t, 2> segments(1, int(sequence.size())), groups(1, int(sequence.size()));
    segments = 0;
    for (int c = 0; c < int(sequence.size()); ++c)
        groups(0, c) = sequence[std::size_t(c)];
    std::vector<std::int32_t> votes;
    voteObjectGroups(1, votes, segments, groups, ProgressRange());
    EXPECT_EQ(votes, (std::vector<std::int32_t>{150}));
}

TEST(RegionPartition, TwoColourImageGivesTwoConstantGroups)
{
    // Left object red with green specks, right object green with a red speck.
    Fixture fx({"rrgggg", "rgrggg", "rrrgrg", "rrrggg"});
    fx.setSegments({"000111", "000111", "000111", "000111"});
    fx.segments(1, 1) = 0;
    RegionPartition a, b;
    buildRegionPartition(a, -1, fx.sources(2.0f, 2), ProgressRange());
    buildRegionPartition(b, 0, fx.sources(2.0f, 2), ProgressRange());
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(row(a.groupLabels, r), (Row{2, 2, 2, 3, 3, 3}));
        EXPECT_EQ(row(b.groupLabels, r), row(a.groupLabels, r));
    }
}

TEST(RegionPartition, CountedVotesGiveTheLabelsOfTheTablePassAtEveryLevel)
{
    // Segments that tie, one that meets a missing key, one without pixels (3) and pixels
    // without a segment, which keep their table labels.
    Fixture fx({"pprrgu", "qqrgug", "rrpgqp"});
    fx.setSegments({"000111", "00.111", "224.44"});
    for (int level = 0; level < kGroupingLevels; ++level) {
        SCOPED_TRACE(level);
        RegionPartition plain, counted;
        buildRegionPartition(plain, level, fx.sources(2.0f, 5), ProgressRange());

        std::vector<std::int32_t> votes;
        countLevelVotes(fx.sources(2.0f, 5), level, votes);
        blitz::Array<std::int32_t, 2> tableLabels(fx.features.shape());
        tableLabels.reindexSelf(fx.features.lbound());
        partitionWatershedRegions(fx.features, fx.tables[level], level, 20, tableLabels, ProgressRange());
        std::vector<std::int32_t> expected;
        voteObjectGroups(5, expected, fx.segments, tableLabels, ProgressRange());
        EXPECT_EQ(votes, expected);

        // Planted votes that differ from the table's show that the build reads them.
        counted.levelVotes[level] = {7, 8, 9, 10, 11};
        buildRegionPartition(counted, level, fx.sources(2.0f, 5), ProgressRange());
        EXPECT_EQ(row(counted.groupLabels, 0), (Row{7, 7, 7, 8, 8, 8}));
        EXPECT_EQ(row(counted.groupLabels, 1)[2], row(plain.groupLabels, 1)[2]);

        counted.levelVotes[level] = votes;
        buildRegionPartition(counted, level, fx.sources(2.0f, 5), ProgressRange());
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(row(counted.groupLabels, r), row(plain.groupLabels, r)) << r;
        EXPECT_EQ(counted.groupCount, plain.groupCount);

        // Votes counted for another segment count are not read.
        counted.levelVotes[level] = {7, 8};
        buildRegionPartition(counted, level, fx.sources(2.0f, 5), ProgressRange());
        EXPECT_EQ(row(counted.groupLabels, 0), row(plain.groupLabels, 0));
    }
}

// The fixture's table that also remembers the order in which keys joined it.
struct OrderedTable {
    using key_type = Key;
    Table table;
    std::vector<Key> added;

    Table::iterator find(const Key& k) { return table.find(k); }
    Table::iterator end() { return table.end(); }
    std::pair<Table::iterator, bool> try_emplace(const Key& k)
    {
        auto result = table.try_emplace(k);
        if (result.second)
            added.push_back(k);
        return result;
    }
};

TEST(RegionPartition, VotesCountedInBandsAreTheOnePassVotes)
{
    // Tall segments (two columns wide, down most rows) cross many bands; random letters give
    // ties and keys the tables lack (u, v, w); some pixels have no segment.
    std::mt19937 rng(11);
    const std::string letters = "pqrguvw";
    const int rows = 40, columns = 12;
    std::vector<std::string> features(rows, std::string(columns, 'p')), segments(features);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            features[r][c] = letters[rng() % letters.size()];
            const int stripe = c / 2 + (r >= rows / 2 && c >= 6 ? 6 : 0);
            segments[r][c] = rng() % 9 == 0 ? '.' : static_cast<char>('0' + stripe);
        }
    for (const int bandRows : {1, 3, 7, 64}) {
        for (int level = 0; level < kGroupingLevels; ++level) {
            SCOPED_TRACE(::testing::Message() << "bands of " << bandRows << ", level " << level);
            Fixture plain(features, IntPoint(-5, 2)), banded(features, IntPoint(-5, 2));
            plain.setSegments(segments);
            banded.setSegments(segments);
            std::array<OrderedTable, kGroupingLevels> plainTables, bandedTables;
            for (int l = 0; l < kGroupingLevels; ++l) {
                plainTables[l].table = plain.tables[l];
                bandedTables[l].table = banded.tables[l];
            }
            const PartitionSources<OrderedTable> one{plain.features, plainTables, plain.counts, 2.0f,
                                                     plain.segments, 13};
            const PartitionSources<OrderedTable> inBands{banded.features, bandedTables, banded.counts, 2.0f,
                                                         banded.segments, 13};
            std::vector<std::int32_t> expected, votes;
            countLevelVotes(one, level, expected);
            countLevelVotesInBands(inBands, level, bandRows, votes);
            EXPECT_EQ(votes, expected);
            EXPECT_EQ(bandedTables[level].added, plainTables[level].added);
            EXPECT_EQ(bandedTables[level].added.size(), 3u);   // u, v and w were met
        }
    }

    Fixture fx(features);
    fx.setSegments(segments);
    std::vector<std::int32_t> votes;
    EXPECT_THROW(countLevelVotesInBands(fx.sources(2.0f, 11), 0, 4, votes), std::invalid_argument);
}

TEST(RegionPartition, UnchangedDomainIsRewrittenInPlace)
{
    Fixture fx({"pqr", "rgp"});
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(1.0f, -1), ProgressRange());
    const blitz::Array<std::int32_t, 2> held = part.groupLabels;   // a sub-session's view
    const std::int32_t* storage = part.groupLabelFrame.data();

    buildRegionPartition(part, 0, fx.sources(1.0f, -1), ProgressRange());   // same level again
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 1, 2}));
    buildRegionPartition(part, 3, fx.sources(1.0f, -1), ProgressRange());
    EXPECT_EQ(part.groupLabelFrame.data(), storage);
    EXPECT_EQ(row(held, 0), (Row{13, 13, 2}));
    EXPECT_EQ(row(held, 1), (Row{2, 3, 13}));

    // A new domain gets a fresh frame; the old view keeps what it had.
    Fixture wider({"pqrg"});
    buildRegionPartition(part, 0, wider.sources(1.0f, -1), ProgressRange());
    EXPECT_TRUE(boxEquals(arrayDomain(part.groupLabelFrame), IntBox(-2, -2, 2, 5)));
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 1, 2, 3}));
    EXPECT_EQ(row(held, 0), (Row{13, 13, 2}));
    EXPECT_EQ(part.groupLabelFrame(-2, -2), -1);
}

// A clock that moves a second per reading, so every report reaches the callback.
std::int64_t ticks = 0;
std::int64_t fastClock() { return ticks += 1000; }

TEST(RegionPartition, CancelledRebuildKeepsTheOldPartition)
{
    ProgressClock::setForTesting(&fastClock, 1000);
    std::vector<std::string> rows(600, "pr");
    Fixture fx(rows);
    fx.segments = 0;
    fx.segments(blitz::Range::all(), 1) = 1;
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(2.0f, 2), ProgressRange());
    const std::int32_t* storage = part.groupLabels.data();

    fx.counts[4] = 30;
    {
        // Stop at the last walk's report of row 512 (about 95 %): rows 0 .. 511 of the new
        // level have been computed by then.
        auto stopLate = [](std::uint8_t percent, int) { return percent >= 90 ? 2 : 0; };
        SvInProgress progress(+stopLate, true, "Select");
        ProgressRange root(&progress);
        EXPECT_THROW(buildRegionPartition(part, 4, fx.sources(2.0f, 2), root), SvExCancel);
    }
    ProgressClock::setForTesting(nullptr, 0);
    EXPECT_EQ(part.groupingLevel, 0);
    EXPECT_EQ(part.groupCount, 20);
    EXPECT_EQ(part.groupLabels.data(), storage);
    for (int r = 0; r < 600; ++r)
        ASSERT_EQ(row(part.groupLabels, r), (Row{0, 2})) << r;
}

TEST(RegionPartition, RefusedInputsKeepThePartition)
{
    Fixture fx({"pq", "rg"});
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(1.0f, -1), ProgressRange());

    fx.counts[2] = -1;   // the watershed never finished level 2
    EXPECT_THROW(buildRegionPartition(part, 2, fx.sources(1.0f, -1), ProgressRange()), std::invalid_argument);
    fx.segments = 0;
    fx.segments(1, 1) = 5;   // beyond the segment count
    EXPECT_THROW(buildRegionPartition(part, 1, fx.sources(2.0f, 2), ProgressRange()), std::invalid_argument);
    fx.segments.free();   // no segment labels while imageTol asks for them
    EXPECT_THROW(buildRegionPartition(part, 1, fx.sources(2.0f, 2), ProgressRange()), std::invalid_argument);

    EXPECT_EQ(part.groupingLevel, 0);
    EXPECT_EQ(part.groupCount, 20);
    EXPECT_EQ(row(part.groupLabels, 0), (Row{0, 1}));
    EXPECT_EQ(row(part.groupLabels, 1), (Row{2, 3}));
}

// Records every report.
struct PartitionRecorder : dravik::utility::NxUI {
    std::vector<std::pair<float, std::string>> reports;
    void progress(float f, const std::string& m) override { reports.emplace_back(f, m); }
};

TEST(RegionPartition, ReportsAtTheDocumentedRows)
{
    std::vector<std::string> rows(1100, "p");
    Fixture fx(rows);
    fx.segments = 0;
    PartitionRecorder rec;
    ProgressRange root(&rec);
    rec.reports.clear();
    RegionPartition part;
    buildRegionPartition(part, 0, fx.sources(2.0f, 1), root);
    const std::string checkpoint =
        checkpointMessage("sorvane/include/classification/GlobalClassification", 168, "partition");
    // Table pass on [0, 0.3]: rows 0 and 1024; vote on [0.3, 0.7]: rows 0, 256, ..., 1024;
    // object walk on [0.7, 1]: rows 0 and 512, 1024.
    std::vector<std::pair<float, std::string>> expected = {
        {0.0f, checkpoint}, {0.3f * (1024.0f / 1100.0f), checkpoint}};
    for (int r = 0; r < 1100; r += 256)
        expected.emplace_back(0.3f + 0.4f * (static_cast<float>(r) / 1100.0f), std::string());
    for (int r = 0; r < 1100; r += 512)
        expected.emplace_back(0.7f + 0.3f * (static_cast<float>(r) / 1100.0f), std::string());
    ASSERT_EQ(rec.reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(rec.reports[i].first, expected[i].first, 1e-6f) << i;
        EXPECT_EQ(rec.reports[i].second, expected[i].second) << i;
    }

    // With imageTol 1.0 nothing after the table pass is reported.
    rec.reports.clear();
    ProgressRange again(&rec);
    rec.reports.clear();
    buildRegionPartition(part, 0, fx.sources(1.0f, 1), again);
    EXPECT_EQ(rec.reports.size(), 2u);
}

} // namespace
} // namespace sorvane
