// The tool base: the order of a tool switch, installing and falling back, Escape's steps,
// the drag state and the action a tool shows.

#include "ToolsFixture.h"

#include "canvas/SelectTool.h"
#include "model/ForcedEdge.h"
#include "model/KwRegion.h"

#include <QAction>
#include <QSignalSpy>

namespace {

namespace tool_base_test {

using namespace toolstest;

/// A tool that logs its activation and deactivation; enabledness and the colour highlight
/// rule are the test's.
class RecordingTool : public KwTool {
public:
    // The log is held by reference and must outlive the tool. Tools of one test share it, so it
    // records the order of events across them.
    RecordingTool(const QString& name, QStringList& log, const QString& shortcut = {}, const QString& help = {})
        : KwTool(nullptr, nullptr, name, name, QIcon(), shortcut, help, nullptr, nullptr), log_(log)
    {
        // Called here because a virtual call made during KwTool's constructor would not reach this
        // class's isEnabled(). By now the member initialisers have run and enabled is true.
        setEnabledSlot();
    }

    void activate(KwTool* previous) override
    {
        log_ << name() + " activated after " + (previous ? previous->name() : QStringLiteral("none"));
    }
    // Unlike previous in activate(), next is used without a null check, so a deactivation has to
    // name its successor.
    void deactivate(KwTool* next) override { log_ << name() + " deactivated for " + next->name(); }
    // The flag can only take enabledness away. With enabled left true, the base's own conditions,
    // such as the need for an image, still apply.
    bool isEnabled() const override { return enabled && KwTool::isEnabled(); }
    bool clearsColourHighlight() const override { return clearsHighlight; }

    bool enabled = true;
    bool clearsHighlight = true;

private:
    QStringList& log_;
};

using ToolBaseTest = ToolsFixture;

// Expected order of a switch: clear the highlight, deactivate the old tool, announce the new one,
// show its options, activate it, then move the view tab. The first switch has no deactivation
// entry because the inert tool writes no log.
TEST_F(ToolBaseTest, ASwitchDeactivatesAnnouncesShowsActivatesAndMovesTheViewTab)
{
    RecordingTool a("A", log), b("B", log);
    ASSERT_TRUE(a.installSlot());
    EXPECT_EQ(log, QStringList({"clear highlight", "changed A", "options A", "A activated after No Tool",
                       "view tab 2/2"}));
    log.clear();

    // During a Space-bar switch the view tab stays.
    KwTool::Hooks hooks = KwTool::hooks();
    // The hooks are copied, changed and set again, so the fixture's logging hooks stay in place
    // beside the new one.
    hooks.inToolSwitch = [] { return true; };
    KwTool::setHooks(hooks);
    b.action()->trigger(); // as a menu, palette button or shortcut does
    EXPECT_EQ(log, QStringList({"clear highlight", "A deactivated for B", "changed B", "options B",
                       "B activated after A"}));
    EXPECT_EQ(KwTool::currentTool(), &b);
    EXPECT_TRUE(b.action()->isChecked());
    EXPECT_FALSE(a.action()->isChecked()) << "one exclusive group";

    // A tool that keeps the colour highlight.
    log.clear();
    // The incoming tool decides about the highlight: a refuses to clear it, b as the outgoing tool
    // would still allow it, and the entry is missing from the log.
    a.clearsHighlight = false;
    hooks.inToolSwitch = [] { return false; };
    KwTool::setHooks(hooks);
    a.action()->trigger();
    EXPECT_EQ(log, QStringList({"B deactivated for A", "changed A", "options A", "A activated after B",
                       "view tab 2/2"}));

    log.clear();
    // Installing the current tool succeeds but runs none of the steps, so it is not deactivated
    // and activated again.
    EXPECT_TRUE(a.installSlot()) << "already current";
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ToolBaseTest, WithoutAnImageEveryToolButTheInertOneFallsBackToIt)
{
    RecordingTool arrow("Arrow", log);
    KwTool::setDefaultTool(&arrow);
    KeepExactTool keep;
    KeepLocalTool local;
    ASSERT_TRUE(keep.installSlot());
    // Clears the images and then emits the change. Tools update their actions on that signal, and
    // the current one gives way.
    removeImage();
    EXPECT_EQ(KwTool::currentTool(), noTool.get()) << "the default tool has no image either";
    for (KwTool* tool : {static_cast<KwTool*>(&arrow), static_cast<KwTool*>(&keep), static_cast<KwTool*>(&local)})
        EXPECT_FALSE(tool->action()->isEnabled()) << tool->name().toStdString();
    EXPECT_TRUE(noTool->action()->isEnabled());

    log.clear();
    // A refused install returns false and leaves the current tool in place, without even clearing
    // the highlight.
    EXPECT_FALSE(keep.installSlot());
    EXPECT_EQ(KwTool::currentTool(), noTool.get());
    EXPECT_TRUE(log.isEmpty()) << "nothing was switched";

    // The main window's fallback, when it is there, decides instead.
    int fallbacks = 0;
    KwTool::Hooks hooks = KwTool::hooks();
    hooks.ensureEnabledTool = [&] { ++fallbacks; };
    KwTool::setHooks(hooks);
    // The hook here only counts, so the single call shows that a refused install hands the choice
    // over once and still reports failure.
    EXPECT_FALSE(arrow.installSlot());
    EXPECT_EQ(fallbacks, 1);
}

TEST_F(ToolBaseTest, ACurrentToolThatLosesItsStateFallsBackToTheDefaultTool)
{
    RecordingTool arrow("Arrow", log), picky("Picky", log);
    KwTool::setDefaultTool(&arrow);
    ASSERT_TRUE(picky.installSlot());
    picky.enabled = false;
    // Changing the flag alone goes unnoticed. The model's signal makes the tool check itself
    // again, disable its action and hand over to the default tool.
    emit model.smegChanged();
    EXPECT_EQ(KwTool::currentTool(), &arrow);
    EXPECT_FALSE(picky.action()->isEnabled());

    // Enabled again without any signal: installing still selects it.
    picky.enabled = true;
    // The action was last set to disabled, so the install has to ask isEnabled() afresh instead of
    // relying on the action.
    EXPECT_TRUE(picky.installSlot());
    EXPECT_EQ(KwTool::currentTool(), &picky);
}

// One press of Escape takes one step, the most temporary thing first. Three presses are needed
// here before the tool itself is left.
TEST_F(ToolBaseTest, EscapeDropsThePreviewThenThePatchThenInstallsTheDefaultTool)
{
    RecordingTool arrow("Arrow", log), other("Other", log);
    KwTool::setDefaultTool(&arrow);
    ASSERT_TRUE(other.installSlot());
    model.setPreviewRect(2, 2, 12, 10);
    auto* patch = new KwRegion(&model);
    patch->setMask(statusBlock(10, 8, 1, {5, 5}));
    patch->addToModel();
    model.setActiveRegion(patch, KwModel::Permanent);
    // Created after the patch became active, so the spy counts only what Escape causes.
    QSignalSpy activeChanges(&model, &KwModel::activeRegionChanged);

    // Puts the tool into Pressed. Escape must reset both the current and the previous drag state,
    // or a later move would carry on the abandoned drag.
    send(other, Mouse::Press, {3, 3});
    other.escapePressed();
    EXPECT_EQ(model.previewRect(), nullptr);
    EXPECT_EQ(model.activeRegion(), patch);
    EXPECT_EQ(other.dragState(), KwTool::Idle);
    EXPECT_EQ(other.previousDragState(), KwTool::Idle);

    other.escapePressed();
    EXPECT_EQ(model.activeRegion(), nullptr);
    // Exactly one change after two presses means that the first one, which dropped the preview,
    // did not touch the active region.
    ASSERT_EQ(activeChanges.count(), 1);
    EXPECT_EQ(activeChanges.at(0).at(1).value<KwModel::Permanence>(), KwModel::Permanent);
    EXPECT_EQ(KwTool::currentTool(), &other);

    other.escapePressed();
    EXPECT_EQ(KwTool::currentTool(), &arrow);

    // An active forced edge goes before the tool; with no default tool the inert one comes.
    auto* edge = new ForcedEdge(&model, 4, 4, 3);
    model.addForcedEdge(edge);
    model.setActiveForcedEdge(edge);
    KwTool::setDefaultTool(nullptr);
    arrow.escapePressed();
    EXPECT_EQ(model.activeForcedEdge(), nullptr);
    EXPECT_EQ(KwTool::currentTool(), &arrow);
    arrow.escapePressed();
    EXPECT_EQ(KwTool::currentTool(), noTool.get());
    // Escape only deactivates the patch and the edge; both still exist. The patch is deleted
    // directly, the edge through the model it was added to.
    delete patch;
    model.deleteForcedEdge(edge);
}

// The steps run in order on one tool, so a row starts from the state the row before it left. An
// ignored event changes neither state, while an accepted move updates the previous one even when
// the state stays Dragging.
TEST_F(ToolBaseTest, OnlyTheLeftButtonDrags)
{
    RecordingTool tool("Tool", log);
    struct Step {
        Mouse kind;
        Qt::MouseButton button;
        int state, previous;
    } steps[] = {
        {Mouse::Move, Qt::LeftButton, KwTool::Idle, KwTool::Idle},       // a move does not start a drag
        {Mouse::Press, Qt::RightButton, KwTool::Idle, KwTool::Idle},     // nor another button
        {Mouse::Press, Qt::LeftButton, KwTool::Pressed, KwTool::Idle},
        {Mouse::Move, Qt::RightButton, KwTool::Pressed, KwTool::Idle},   // moving with the right button held
        {Mouse::Move, Qt::LeftButton, KwTool::Dragging, KwTool::Pressed},
        {Mouse::Move, Qt::LeftButton, KwTool::Dragging, KwTool::Dragging},
        {Mouse::Release, Qt::RightButton, KwTool::Dragging, KwTool::Dragging},
        {Mouse::Release, Qt::LeftButton, KwTool::Idle, KwTool::Dragging},
        {Mouse::DoubleClick, Qt::LeftButton, KwTool::Pressed, KwTool::Idle},
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        // For a move, send() passes the button as the one held down, not as the one that changed.
        send(tool, step.kind, {5, 5}, step.button);
        EXPECT_EQ(tool.dragState(), step.state);
        EXPECT_EQ(tool.previousDragState(), step.previous);
    }
}

TEST_F(ToolBaseTest, TheActionCarriesNameShortcutAndHelp)
{
    struct Row {
        const char* shortcut;
        const char* help;
        const char* toolTip;
        const char* whatsThis;
    } rows[] = {
        {"K", "<p>Paints.</p>", "Brush (K)", "<p><b>Brush</b></p><p>Paints.</p>"},
        {"", "", "Brush", ""}, // no help: no bare name either
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shortcut);
        // Built anew for each row because the texts come from the constructor arguments. The
        // tooltip is the name with the shortcut in parentheses, and the help gets the name in bold
        // as a paragraph of its own in front.
        RecordingTool tool("Brush", log, row.shortcut, row.help);
        EXPECT_EQ(tool.action()->toolTip(), row.toolTip);
        EXPECT_EQ(tool.action()->whatsThis(), row.whatsThis);
        EXPECT_EQ(tool.action()->shortcut(), QKeySequence(row.shortcut));
        EXPECT_TRUE(tool.action()->isCheckable());
    }
}

} // namespace tool_base_test

} // namespace
