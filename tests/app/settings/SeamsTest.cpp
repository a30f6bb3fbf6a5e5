/*
 * Checks the two points where the program's dialogs and status messages can be replaced or
 * observed: the current Prompter and the StatusMessageSink. Both are shared by the whole process,
 * so each test limits what it installs or connects to a scope.
 */
#include "settings/SettingsTestSupport.h"

#include "support/KwColor.h"

#include <QWidget>

namespace seams_test {

using namespace settingstest;

namespace {

TEST(PrompterSeam, InstalledImplementationAnswersUntilItIsGone)
{
    // Kept to compare at the end: the ScriptedPrompter installs itself when built and installs
    // null when destroyed, which must bring this one back.
    Prompter& real = Prompter::current();
    {
        ScriptedPrompter scripted;
        EXPECT_EQ(&Prompter::current(), &scripted);
        // Must be queued before ask(), since a box without a scripted answer fails the test.
        scripted.messageAnswers.push_back({QMessageBox::Discard, false});
        QWidget owner;
        EXPECT_EQ(Prompter::current().ask(QMessageBox::Warning, &owner, "Tessaro 3", "Discard?",
                                          QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel),
                  QMessageBox::Discard);
        ASSERT_EQ(scripted.messages.size(), 1u);
        const Prompter::Message& box = scripted.messages[0];
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.parent, &owner);
        EXPECT_EQ(box.title, "Tessaro 3");
        EXPECT_EQ(box.text, "Discard?");
        EXPECT_EQ(box.buttons, QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);
        EXPECT_TRUE(box.checkBoxText.isEmpty());
    }
    EXPECT_EQ(&Prompter::current(), &real);
}

TEST(PrompterSeam, ColourDialogOpensOverTheRegisteredWindow)
{
    ScriptedPrompter prompter;
    KwColor colour("Keep Mask", "Keep Mask", 0, Qt::green);
    {
        QWidget window;
        Prompter::setDialogParent(&window);
        chooseThroughDialog(prompter, colour, QColor());
        ASSERT_EQ(prompter.colourCalls.size(), 1u);
        EXPECT_EQ(prompter.colourCalls[0].parent, &window);
    }
    // Nobody reset the parent; the window's destruction alone must clear it, or the next dialog
    // would open over a dangling pointer.
    EXPECT_EQ(Prompter::dialogParent(), nullptr);   // a window that died is forgotten
}

TEST(StatusMessageSink, AnnouncesMessagesAndClears)
{
    StatusMessageSink& sink = StatusMessageSink::instance();
    // Ends both connections when the test returns, so later messages from the shared sink do not
    // reach lambdas whose captured locals are gone.
    QObject context;
    std::vector<std::pair<QString, int>> shown;
    int cleared = 0;
    QObject::connect(&sink, &StatusMessageSink::messageShown, &context,
                     [&](const QString& text, int timeout) { shown.emplace_back(text, timeout); });
    QObject::connect(&sink, &StatusMessageSink::messageCleared, &context, [&] { ++cleared; });

    sink.showMessage("Saving project a.qrlp...", 2000);
    EXPECT_EQ(sink.currentMessage(), "Saving project a.qrlp...");
    sink.clearMessage();
    EXPECT_TRUE(sink.currentMessage().isEmpty());
    EXPECT_EQ(shown, (std::vector<std::pair<QString, int>>{{"Saving project a.qrlp...", 2000}}));
    // The single count comes from clearMessage(); showing a message does not announce a clear.
    EXPECT_EQ(cleared, 1);
}

} // namespace

} // namespace seams_test
