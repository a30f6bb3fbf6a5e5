// The edge-finding state: option values and their operations, the option set, a Patch's
// start from the image's options, analysis requests (a second Apply replaces the first), a
// new session's values, project maps, outlines and the meta-type.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "queue/TestCommand.h"

#include "engine/SorvaneThread.h"
#include "model/EDOs.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwValue.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSession.h"
#include "support/PersistentOptions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Four {
    int current, applied, defaultValue, saved;
    bool operator==(const Four&) const = default;
};

// Reads the values in the order current, applied, default, saved, which is also their order in the
// project map's lists.
Four four(const KwValue<int>& v)
{
    return {v.current, v.applied, v.defaultValue, v.saved};
}

// Writes the members directly, so a test's starting state does not depend on the operations being
// tested.
KwValue<int> valueOf(Four f)
{
    KwValue<int> v;
    v.current = f.current;
    v.applied = f.applied;
    v.defaultValue = f.defaultValue;
    v.saved = f.saved;
    return v;
}

// GoogleTest finds this by argument-dependent lookup and prints the four numbers when a comparison
// fails. It has to stay in the same namespace as Four.
void PrintTo(const Four& f, std::ostream* out)
{
    *out << "{" << f.current << ", " << f.applied << ", " << f.defaultValue << ", " << f.saved << "}";
}

TEST(KwValueTest, EachOperationMovesOneValue)
{
    // Four different numbers, so a value copied from or to the wrong place shows up.
    const Four start{5, 6, 7, 8};
    const KwValue<int> other = valueOf({1, 2, 3, 4});
    struct Case {
        const char* name;
        // The operations are called through the base class, the way code that does not know the
        // value's type would use them.
        std::function<void(KwValueB&)> operation;
        Four expected;
    };
    // Each row changes one number of 5, 6, 7, 8. save copies the applied 6 over the saved 8,
    // restoreSaved goes the other way, and neither touches the current 5.
    const Case cases[] = {
        {"apply", [](KwValueB& v) { v.apply(); }, {5, 5, 7, 8}},
        {"save", [](KwValueB& v) { v.save(); }, {5, 6, 7, 6}},
        {"restoreSaved", [](KwValueB& v) { v.restoreSaved(); }, {5, 8, 7, 8}},
        {"revert", [](KwValueB& v) { v.revert(); }, {6, 6, 7, 8}},
        {"setDefault", [](KwValueB& v) { v.setDefault(); }, {7, 6, 7, 8}},
        {"copyApplied", [&](KwValueB& v) { v.copyApplied(other); }, {5, 2, 7, 8}},
    };
    for (const Case& c : cases) {
        KwValue<int> value = valueOf(start);
        c.operation(value);
        EXPECT_EQ(four(value), c.expected) << c.name;
    }
    // Edited means that current differs from applied (5 and 6); non-default means that current
    // differs from the default (5 and 7).
    const KwValue<int> edited = valueOf(start);
    EXPECT_TRUE(edited.isEdited());
    EXPECT_TRUE(edited.isNonDefault());
    // The saved value 1 differs from the rest and must not count as an edit.
    const KwValue<int> clean = valueOf({7, 7, 7, 1});
    EXPECT_FALSE(clean.isEdited());
    EXPECT_FALSE(clean.isNonDefault());
}

TEST(EDOsTest, InitialValuesAndTheSetOperations)
{
    EDOs options;
    EXPECT_EQ(four(options.sensitivity), (Four{50, 50, 50, 50}));
    EXPECT_EQ(four(options.width), (Four{3, 3, 3, 3}));
    EXPECT_EQ(four(options.texture), (Four{1, 1, 1, 1}));
    EXPECT_EQ(four(options.contrast), (Four{1, 1, 1, 1}));
    EXPECT_EQ(options.widthInImageCoords, -1);
    EXPECT_FALSE(options.anyEdited());
    EXPECT_FALSE(options.anyNonDefault());

    options.contrast.current = 2; // the last value alone is edited
    EXPECT_TRUE(options.anyEdited());
    EXPECT_TRUE(options.anyNonDefault());
    options.applyAll();
    EXPECT_FALSE(options.anyEdited());
    EXPECT_EQ(four(options.contrast), (Four{2, 2, 1, 1}));
    // Only the current value moves, giving 1, 2, 1, 1. The set then reads as default and as edited
    // at once, until applied or reverted.
    options.setDefaultsAll();
    EXPECT_FALSE(options.anyNonDefault());
    EXPECT_TRUE(options.anyEdited());
    options.revertAll();
    EXPECT_EQ(four(options.contrast), (Four{2, 2, 1, 1}));
}

TEST(EDOsTest, AFailedAnalysisRestoresTheAppliedValuesAndKeepsTheEdits)
{
    EDOs options;
    options.sensitivity.current = 80;
    options.width.current = 9;
    // The order matters: saving after the Apply would store 80 and leave nothing to go back to.
    // Sensitivity goes from 80, 50, 50, 50 through 80, 80, 50, 50 and returns to the first when
    // the saved value is restored.
    options.saveAll();  // the panel saves the applied values ...
    options.applyAll(); // ... then Apply takes the edits
    EXPECT_EQ(options.sensitivity.applied, 80);

    options.restoreSavedAll(); // the analysis failed
    EXPECT_EQ(four(options.sensitivity), (Four{80, 50, 50, 50}));
    EXPECT_EQ(four(options.width), (Four{9, 3, 3, 3}));
    EXPECT_TRUE(options.anyEdited()); // the controls still show what the user chose
}

TEST(EDOsTest, ToleranceIsTheSensitivityLessOneOverNinetyNine)
{
    EXPECT_EQ(EDOs::toleranceOf(1), 0.0f);
    EXPECT_FLOAT_EQ(EDOs::toleranceOf(50), 49.0f / 99.0f);
    EXPECT_EQ(EDOs::toleranceOf(100), 1.0f);
    // Every whole sensitivity must survive the trip through a float tolerance, although most
    // multiples of 1/99 have no exact float form.
    for (int s = EDOs::kMinSensitivity; s <= EDOs::kMaxSensitivity; ++s)
        ASSERT_EQ(EDOs::sensitivityOf(EDOs::toleranceOf(s)), s);
    // 0.25 × 99 + 1 = 25.75, which gives 26: the conversion rounds and does not cut off.
    EXPECT_EQ(EDOs::sensitivityOf(0.25f), 26);
    // Contrast goes into the low byte and texture into the next one, so contrast 2 with texture 1
    // packs to 0x0102.
    EXPECT_EQ(EDOs::contrastAndTextureOf(2, 1), 0x0102);
}

TEST(EDOsTest, ProjectMapsRoundTripAndBadEntriesKeepInitialOrClampedValues)
{
    EDOs options;
    options.sensitivity = valueOf({70, 60, 26, 40});
    options.width = valueOf({8, 7, 5, 6});
    options.texture = valueOf({2, 0, 1, 1});
    options.contrast = valueOf({0, 2, 2, 1});
    options.widthInImageCoords = 14;
    const QVariantMap map = options.toVariant();
    EXPECT_EQ(map.value("sensitivity_").toList(), (QVariantList{70, 60, 26, 40}));
    EXPECT_EQ(map.value("widthInImageCoords_").toInt(), 14);

    const EDOs restored(map);
    // Comparing whole maps covers every stored option at once, including the image-coordinate
    // width.
    EXPECT_EQ(restored.toVariant(), map);

    QVariantMap bad = map;
    bad["sensitivity_"] = QVariantList{70, 60, 26};                 // three values: initial
    bad["width_"] = QVariantList{500, 0, -3, 33};                  // out of range: clamped
    bad["texture_"] = QVariantList{QString("x"), 1, 1, 1};         // not a number: initial
    bad.remove("contrast_");                                       // missing: initial
    bad.remove("widthInImageCoords_");
    const EDOs mended(bad);
    EXPECT_EQ(four(mended.sensitivity), (Four{50, 50, 50, 50}));
    // The width's limits are 1 and 32, and each of the four entries is clamped on its own: 500 and
    // 33 become 32, 0 and -3 become 1. A bad entry in another list leaves these alone.
    EXPECT_EQ(four(mended.width), (Four{32, 1, 1, 32}));
    EXPECT_EQ(four(mended.texture), (Four{1, 1, 1, 1}));
    EXPECT_EQ(four(mended.contrast), (Four{1, 1, 1, 1}));
    EXPECT_EQ(mended.widthInImageCoords, -1);
}

class EdgeFindingTest : public ::testing::Test {
protected:
    EdgeFindingTest()
    {
        model.setImages(&source, nullptr);
        model.setLibrary(reinterpret_cast<SvLibrary*>(&libraryStandIn));
        // The maker is a static hook shared by the whole program. previousMaker_ was filled by its
        // initializer before this body runs, so it holds the maker that was in place earlier.
        SegmentationStuff::setAnalysisCommandMaker(&EdgeFindingTest::makeCommand);
    }
    ~EdgeFindingTest() override
    {
        SegmentationStuff::setAnalysisCommandMaker(previousMaker_);
        KwSession::setNextPreservation(KwSession::ResetSettings);
        model.setImages(nullptr, nullptr);
        // The list is static and would carry its entries into the next test, where the number of
        // requests is checked.
        made().clear();
    }

    // A record of one analysis request. The trace is shared with the command, so it can still be
    // read after the command has been destroyed.
    struct Made {
        KwRegion* owner;
        SegmentationStuff* stuff;
        int sensitivityApplied;
        std::shared_ptr<CommandTrace> trace;
    };
    static std::vector<Made>& made()
    {
        static std::vector<Made> list;
        return list;
    }
    /// The analysis stand-in: a queue test command that calls SvAnalyseImage.
    static SorvaneCommand* makeCommand(KwModel* model, KwRegion* owner, SegmentationStuff* stuff)
    {
        auto trace = std::make_shared<CommandTrace>();
        // The applied sensitivity is noted when the command is built. It shows whether
        // analyseImage had applied the user's edits before asking for a command.
        made().push_back({owner, stuff, stuff->options().sensitivity.applied, trace});
        return new TestCommand(model, CommandSpec().named("Finding Edges..."), trace);
    }

    void beginSession(KwSession::SettingsPreservation preservation)
    {
        // Set before the command is built, because the command copies the setting in its
        // constructor.
        KwSession::setNextPreservation(preservation);
        thread.submit(new SvCmdBeginSession(&model));
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }

    FakeSorvane fake;
    TsSourceImage source{rampImage(40, 30)};
    KwModel model;
    SorvaneThread thread;
    int libraryStandIn = 0;
    SegmentationStuff::AnalysisCommandMaker previousMaker_ = SegmentationStuff::analysisCommandMaker();
};

TEST_F(EdgeFindingTest, APatchStartsFromTheImagesAppliedValues)
{
    EDOs& image = model.segmentation()->options();
    image.sensitivity = valueOf({70, 60, 26, 40});
    image.width = valueOf({9, 4, 5, 3});
    image.widthInImageCoords = 12;

    KwRegion patch(&model);
    const EDOs& own = patch.segmentation().options();
    EXPECT_EQ(patch.segmentation().owner(), &patch);
    // The Patch takes the image's applied 60 as both current and applied and leaves the unapplied
    // 70 behind, so it starts with nothing edited. Default and saved come over unchanged.
    EXPECT_EQ(four(own.sensitivity), (Four{60, 60, 26, 40}));
    EXPECT_EQ(four(own.width), (Four{4, 4, 5, 3}));
    EXPECT_EQ(four(own.texture), (Four{1, 1, 1, 1}));
    EXPECT_EQ(own.widthInImageCoords, 12);
    EXPECT_FALSE(own.anyEdited());
    EXPECT_EQ(four(image.sensitivity), (Four{70, 60, 26, 40})); // the image's edit stays
}

TEST_F(EdgeFindingTest, ASecondApplyDiscardsAQueuedFirstRequest)
{
    fake.hold("SvAnalyseImage");
    // This command keeps the thread busy inside the held call, so the first request has to wait in
    // the queue. It is built directly and not by the maker, so it does not appear in made().
    thread.submit(new TestCommand(&model, CommandSpec().named("Busy"), std::make_shared<CommandTrace>()));
    ASSERT_TRUE(fake.waitUntilHeld());
    SegmentationStuff& stuff = *model.segmentation();
    QSignalSpy begun(&model, &KwModel::imageAnalysisHasBegun);
    QSignalSpy smeg(&model, &KwModel::smegChanged);

    stuff.options().sensitivity.current = 70;
    stuff.analyseImage();
    SorvaneCommand* first = stuff.pendingAnalysis();
    ASSERT_NE(first, nullptr);
    stuff.options().sensitivity.current = 90;
    stuff.analyseImage();

    ASSERT_EQ(made().size(), 2u);
    // Checked before the engine is released: the first command is gone as soon as the second Apply
    // returns, and it never ran.
    EXPECT_TRUE(made()[0].trace->discarded && made()[0].trace->destroyed && !made()[0].trace->executed);
    EXPECT_EQ(made()[0].sensitivityApplied, 70);
    EXPECT_EQ(made()[1].sensitivityApplied, 90);
    // A null owner stands for the image itself; a Patch's request carries the Patch.
    EXPECT_EQ(made()[1].owner, nullptr);
    EXPECT_NE(stuff.pendingAnalysis(), nullptr);
    EXPECT_EQ(begun.count(), 2);
    EXPECT_EQ(smeg.count(), 2);

    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(made()[1].trace->finished);
    EXPECT_EQ(made()[1].trace->finishResult, 0);
    EXPECT_EQ(stuff.pendingAnalysis(), nullptr); // cleared when the command went
}

TEST_F(EdgeFindingTest, ASecondApplyCancelsARunningFirstRequest)
{
    KwRegion patch(&model);
    SegmentationStuff& stuff = patch.segmentation();
    fake.hold("SvAnalyseImage");
    fake.scriptProgress("SvAnalyseImage", {50});
    QSignalSpy begun(&model, &KwModel::imageAnalysisHasBegun);

    stuff.analyseImage();
    ASSERT_TRUE(fake.waitUntilHeld());
    // The first request is already inside the engine and cannot be dropped from the queue. It ends
    // with Cancelled, and the second then runs to Ok.
    stuff.analyseImage();
    fake.release();
    ASSERT_TRUE(waitForIdle(thread, 5000));

    ASSERT_EQ(made().size(), 2u);
    EXPECT_EQ(made()[0].owner, &patch);
    EXPECT_EQ(made()[0].trace->finishResult, SvResult::Cancelled);
    EXPECT_EQ(made()[1].trace->finishResult, SvResult::Ok);
    EXPECT_EQ(begun.count(), 0); // only the image's analysis announces itself
}

/// Stands in for the edge finding options panel: analyseImage reaches its slot by name.
class PanelStandIn : public QObject {
    Q_OBJECT
public:
    int updates = 0;
public slots:
    // The slot is looked up by its name, so renaming it here would leave the count at zero.
    void setEnablednessOfButtons() { ++updates; }
};

TEST_F(EdgeFindingTest, TheOptionsPanelIsUpdatedNowAndWhenTheRequestIsGone)
{
    PanelStandIn panel;
    model.segmentation()->analyseImage(&panel);
    // The first update comes before analyseImage returns; the second needs the command to have
    // gone.
    EXPECT_EQ(panel.updates, 1);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(panel.updates, 2);
}

TEST_F(EdgeFindingTest, NothingReadsAsEditedAfterASessionBegins)
{
    EDOs& options = model.segmentation()->options();
    options.sensitivity.current = 80;
    options.width.current = 9;

    beginSession(KwSession::KeepSettings); // the edits become the applied values
    EXPECT_FALSE(options.anyEdited());
    EXPECT_TRUE(options.anyNonDefault());
    // The user's 80 becomes current, applied and saved, while the default comes from the session:
    // tolerance 0.25 is sensitivity 26.
    EXPECT_EQ(four(options.sensitivity), (Four{80, 80, 26, 80})); // the fake publishes 0.25, 5, 2, 1
    EXPECT_EQ(four(options.width), (Four{9, 9, 5, 9}));

    options.contrast.current = 0;
    beginSession(KwSession::ResetSettings); // the session's values replace everything
    EXPECT_FALSE(options.anyEdited());
    EXPECT_FALSE(options.anyNonDefault());
    EXPECT_EQ(four(options.sensitivity), (Four{26, 26, 26, 26}));
    EXPECT_EQ(four(options.width), (Four{5, 5, 5, 5}));
    EXPECT_EQ(four(options.contrast), (Four{2, 2, 2, 2}));
    EXPECT_EQ(four(options.texture), (Four{1, 1, 1, 1}));

    // With this preference on, even ResetSettings keeps the user's values: the 64 is applied and
    // saved, and only the default 26 is the session's.
    PersistentOptions preferences;
    preferences.persistOptions = true; // "Restore from Last Session" keeps the user's values
    options.sensitivity.current = 64;
    beginSession(KwSession::ResetSettings);
    EXPECT_FALSE(options.anyEdited());
    EXPECT_EQ(four(options.sensitivity), (Four{64, 64, 26, 64}));
}

TEST_F(EdgeFindingTest, OutlinesFollowTheAnalysisSessionInImageCoordinates)
{
    model.setResolutionDivisor(4);
    SvSession* session = fake.makeSession(10, 8);
    // The points are x, y pairs in workspace pixels. Divisor 4 scales (5, 3) to (20, 12) in the
    // image.
    float points[] = {1, 1, 5, 1, 5, 3};
    SvOutline outline{points, 3, 0};
    session->outlines = &outline;
    session->outlineCount = 1;
    QSignalSpy dirty(&model, &KwModel::rectDirty);

    KwRegion patch(&model);
    SegmentationStuff& stuff = patch.segmentation();
    stuff.setSession(fake.makeSession(10, 8)); // a Patch's analysis session is set on its own
    EXPECT_EQ(stuff.analysisSession(), nullptr);
    stuff.setAnalysisSession(session);
    ASSERT_EQ(stuff.edgeOutlines().items().size(), 1);
    EXPECT_EQ(stuff.edgeOutlines().items().at(0).polyline, QPolygonF({{4, 4}, {20, 4}, {20, 12}}));
    ASSERT_GE(dirty.count(), 1);
    EXPECT_EQ(dirty.last().at(2).value<PatchPreviewWanted>(), DropPatchPreview);
    EXPECT_FALSE(stuff.hasSegmentation());
    // Changing the engine's record does not change the answer at once. hasSegmentation keeps what
    // was read last until refreshOutlines reads the record again.
    session->segmented = 1;
    EXPECT_FALSE(stuff.hasSegmentation()) << "the record is read in command steps only";
    stuff.refreshOutlines(); // an analysis's finish step
    EXPECT_TRUE(stuff.hasSegmentation());

    // Clearing empties the scope's own list and leaves the session's outlines alone, so the next
    // refresh brings them back.
    stuff.clearEdgeOutlines();
    EXPECT_TRUE(stuff.edgeOutlines().items().isEmpty());
    stuff.refreshOutlines();
    EXPECT_EQ(stuff.edgeOutlines().items().size(), 1);

    SegmentationStuff& image = *model.segmentation();
    image.setSession(session); // the image's analysis session follows its session
    EXPECT_EQ(image.analysisSession(), session);
    EXPECT_EQ(image.edgeOutlines().items().size(), 1);
    // Without a session the image has nothing to outline, and its list empties without a separate
    // clear.
    image.setSession(nullptr);
    EXPECT_TRUE(image.edgeOutlines().items().isEmpty());
    // The fake's session still points at the outline on this test's stack, so the pointer is
    // cleared before the local goes out of scope.
    session->outlines = nullptr;
    session->outlineCount = 0;
}

TEST_F(EdgeFindingTest, ScopeMapsRoundTripAndTheScopeIsAMetaType)
{
    SegmentationStuff& image = *model.segmentation();
    image.setChecked(true);
    image.options().width = valueOf({8, 7, 5, 6});
    const QVariantMap map = image.toVariant();
    EXPECT_EQ(map.value("isChecked_").toBool(), true);
    EXPECT_EQ(map.value("edos_").toMap(), image.options().toVariant());

    const SegmentationStuff restored(map, nullptr);
    EXPECT_TRUE(restored.isChecked());
    EXPECT_EQ(four(restored.options().width), (Four{8, 7, 5, 6}));
    // The map carries the checked flag and the options but no session, so a restored scope starts
    // without one.
    EXPECT_EQ(restored.session(), nullptr);
    // An empty map is accepted and gives an unchecked scope with the initial option values.
    const SegmentationStuff empty(QVariantMap{}, nullptr);
    EXPECT_FALSE(empty.isChecked());
    EXPECT_EQ(four(empty.options().sensitivity), (Four{50, 50, 50, 50}));

    const QMetaType type = QMetaType::fromName("SegmentationStuff");
    ASSERT_TRUE(type.isValid());
    // The name without an asterisk is registered for the pointer type, so looking up
    // "SegmentationStuff" yields SegmentationStuff*.
    EXPECT_EQ(type, QMetaType::fromType<SegmentationStuff*>());
    const QVariant carried = QVariant::fromValue(&image);
    // The variant carries the pointer and not a copy, so the same scope comes back.
    EXPECT_EQ(carried.value<SegmentationStuff*>(), &image);
}

#include "EdgeFindingTest.moc"

} // namespace
