// The tip window: shortcuts in help texts, list flattening, which objects' help shows, the
// menu hover timer and links.
#include "widgets/Browser.h"
#include "support/HelpLinks.h"
#include "shell/ShowMenuActionWhatsThis.h"
#include "widgets/TipWindow.h"
#include "support/UrlOpener.h"
#include "support/RecordingPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The tests hand help events and link addresses straight to the tip window and the help browser,
// then read back the text shown, the pages opened and the boxes raised. TipFixture owns one tip
// window between a main window and a menu; its send() calls the window's event filter, and the
// static TipWindow calls change the text of that same window. The link tests put a recording
// opener in place of the real one, so no browser starts. The help root outlives a test, so each
// test that sets it clears it at its end.
struct RecordingOpener : UrlOpener {
    // The opener is in force from construction to destruction. Destruction sets the hook to null
    // instead of an earlier opener, so two of these must not overlap.
    RecordingOpener() { UrlOpener::setForTesting(this); }
    ~RecordingOpener() override { UrlOpener::setForTesting(nullptr); }
    bool open(const QUrl& url) override
    {
        // The address is recorded before the answer is given, so an open that reports failure is
        // still counted.
        opened.push_back(url);
        return opens;
    }
    std::vector<QUrl> opened;
    bool opens = true; // false: as when no browser can be found
};

struct TipFixture : ::testing::Test {
    QString shown() const { return tips.browser()->toPlainText(); }
    // Returns the filter's verdict, true when the event was consumed. The point serves as both
    // local and global position, so it is given in the object's own coordinates.
    bool send(QObject* object, QEvent::Type type, QPoint at = {1, 1})
    {
        QHelpEvent event(type, at, at);
        return static_cast<QObject&>(tips).eventFilter(object, &event);
    }
    // The tip window gets pointers to main and menu, so both are declared before it: members are
    // destroyed in reverse order and the tip window goes first.
    QMainWindow main;
    QMenu menu;
    struct Exposed : TipWindow {
        using TipWindow::TipWindow;
        using TipWindow::eventFilter;
    } tips{&main, &menu, QStringLiteral("Ctrl+T")};
};

TEST(HelpText, AddShortcutToHelp)
{
    struct Row { const char* text; const char* keys; bool changed; const char* result; };
    // The shortcut goes before the first closing paragraph tag only, as the two-paragraph row
    // shows. The tag is matched in lower case, so a text with </P> stays as it is, and no opening
    // tag is needed. Without a closing tag or without keys the text is unchanged and the result is
    // false.
    const Row rows[] = {
        {"<p>Keep brush</p><p>more</p>", "Ctrl+K", true, "<p>Keep brush (Ctrl+K)</p><p>more</p>"},
        {"<p>Keep brush</p>", "", false, "<p>Keep brush</p>"},
        {"Keep brush", "B", false, "Keep brush"},
        {"<p>Upper</P>", "B", false, "<p>Upper</P>"},
        {"<b>x</b></p>", "Shift+Tab", true, "<b>x</b> (Shift+Tab)</p>"},
    };
    for (const Row& row : rows) {
        QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(TipWindow::addShortcutToHelp(text, QKeySequence(QString::fromLatin1(row.keys))),
            row.changed) << row.text;
        EXPECT_EQ(text, QString::fromLatin1(row.result));
    }
}

TEST(HelpText, Links)
{
    // Without a page there is no paragraph at all, so the result can be appended to a help text
    // unconditionally.
    EXPECT_EQ(learnMoreLink(QString()), QString());
    EXPECT_EQ(learnMoreLink(QStringLiteral("a/b.htm")),
        QStringLiteral("<p><a href=\"a/b.htm\">Learn More</a></p>"));
}

TEST_F(TipFixture, TwoItemListBecomesTwoBulletLines)
{
    // Upper and lower case tags are mixed on purpose: the flattening must not depend on the case
    // of the list markup.
    TipWindow::showText(QStringLiteral("<UL><li>One</li><LI>Two</li></ul>"));
    EXPECT_EQ(shown(), QStringLiteral("\u2022 One\n\u2022 Two"));
    // Plain text is not parsed, so the tags themselves appear in the window.
    TipWindow::showPlainText(QStringLiteral("<b>plain</b>"));
    EXPECT_EQ(shown(), QStringLiteral("<b>plain</b>"));
}

TEST_F(TipFixture, LabelShowsItsPanelsHelpWithShortcut)
{
    QWidget panel(&main);
    panel.setWhatsThis(QStringLiteral("<p>Panel help</p>"));
    // The label has neither help nor shortcut of its own. Both come from the panel: its What's
    // This text, and the key of an action added to it.
    auto* action = new QAction(&panel);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    panel.addAction(action);
    auto* label = new QLabel(QStringLiteral("x"), &panel);
    EXPECT_FALSE(send(label, QEvent::ToolTip)) << "tool tips are not consumed";
    EXPECT_EQ(shown(), QStringLiteral("Panel help (Ctrl+E)"));
    // The remembered object is the label that got the event, not the panel that supplied the text.
    EXPECT_EQ(tips.shownObject(), label);

    // Other text goes in first, so the next check can pass only if the What's This event itself
    // filled the window again.
    TipWindow::showText(QStringLiteral("other"));
    EXPECT_TRUE(send(label, QEvent::WhatsThis)) << "what's-this is consumed";
    EXPECT_EQ(shown(), QStringLiteral("Panel help (Ctrl+E)"));
}

TEST_F(TipFixture, SameWidgetTwiceIsNotRefreshed)
{
    QLabel label(&main);
    label.setWhatsThis(QStringLiteral("<p>Label</p>"));
    send(&label, QEvent::ToolTip);
    // This writes to the browser behind the tip window's back, so the remembered object stays the
    // label. The text surviving the next event shows that the repeat was skipped.
    TipWindow::instance()->browser()->setPlainText(QStringLiteral("changed"));
    send(&label, QEvent::ToolTip);
    EXPECT_EQ(shown(), QStringLiteral("changed"));
    TipWindow::showPlainText(QStringLiteral("message"));
    send(&label, QEvent::ToolTip);
    EXPECT_EQ(shown(), QStringLiteral("Label")) << "after a message the help shows again";
}

TEST_F(TipFixture, TabBarShowsTheTabUnderThePointer)
{
    QTabBar bar(&main);
    bar.addTab(QStringLiteral("Edit"));
    bar.addTab(QStringLiteral("Workspace"));
    bar.setTabWhatsThis(0, QStringLiteral("<p>Edit tab</p>"));
    bar.setTabWhatsThis(1, QStringLiteral("<p>Workspace tab</p>"));
    // The bar is never shown, so it is given its size by hand before the tab rectangles are used
    // as pointer positions.
    bar.resize(bar.sizeHint());
    send(&bar, QEvent::ToolTip, bar.tabRect(0).center());
    EXPECT_EQ(shown(), QStringLiteral("Edit tab"));
    // No object is remembered for a tab. If the bar were, the next event would count as a repeat
    // for the same widget and the second tab's help would not appear.
    EXPECT_EQ(tips.shownObject(), nullptr);
    // The corner is the tab's first pixel, which checks the border between the two tabs as well as
    // their middles.
    send(&bar, QEvent::ToolTip, bar.tabRect(1).topLeft());
    EXPECT_EQ(shown(), QStringLiteral("Workspace tab"));
}

TEST_F(TipFixture, MenuHoverTimer)
{
    ShowMenuActionWhatsThis timer;
    QMenu hovered;
    QAction* first = hovered.addAction(QStringLiteral("First"));
    first->setWhatsThis(QStringLiteral("<p>First help</p>"));
    QAction* second = hovered.addAction(QStringLiteral("Second"));
    QObject::connect(&hovered, &QMenu::aboutToShow, &timer, &ShowMenuActionWhatsThis::menuShown);
    QObject::connect(&hovered, &QMenu::aboutToHide, &timer, &ShowMenuActionWhatsThis::menuHidden);
    // The menu is never popped up; its signals are emitted by hand, in the order a real menu sends
    // them.
    emit hovered.aboutToShow();
    emit hovered.hovered(first);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 700);
    // Stopped here so that only the next hover can have made the timer active again.
    timer.stop();
    emit hovered.hovered(second);
    EXPECT_TRUE(timer.isActive()) << "a new entry restarts the wait";
    EXPECT_EQ(timer.pendingAction(), second);
    emit hovered.hovered(first);
    // The slot is called directly, which spares the test the 700 ms wait.
    timer.timeoutSlot();
    EXPECT_EQ(shown(), QStringLiteral("First help"));
    EXPECT_FALSE(timer.isActive());
    emit hovered.hovered(second);
    emit hovered.aboutToHide();
    EXPECT_FALSE(timer.isActive()) << "closing the menu cancels";
    emit hovered.hovered(first);
    EXPECT_FALSE(timer.isActive()) << "no longer connected";
}

TEST(TipLinks, RelativeLinksOpenUnderTheHelpRoot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path() + QStringLiteral("/Help/en");
    // The pages must exist on disk, because a missing one is reported in a box instead of being
    // opened.
    for (const char* page : {"/4-Tools/Clean_Tool.htm", "/Brushes.htm"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + QLatin1String(page)).path()));
        QFile file(root + QLatin1String(page));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The application object stores the root as a local-file address; a plain folder works too.
    for (const QString& stored : {QUrl::fromLocalFile(root).toString(), root}) {
        SCOPED_TRACE(stored.toStdString());
        RecordingOpener opener;
        RecordingPrompter prompter;
        setHelpRoot(stored);
        Browser browser;
        browser.setSource(QUrl(QStringLiteral("4-Tools/Clean_Tool.htm")));
        browser.setSource(QUrl(QStringLiteral("https://example.invalid/x")));
        // An empty address is ignored: four calls to setSource lead to three opened addresses.
        browser.setSource(QUrl());
        browser.setSource(QUrl(QStringLiteral("Brushes.htm#local")));
        ASSERT_EQ(opener.opened.size(), 3u);
        EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(root + QStringLiteral("/4-Tools/Clean_Tool.htm")));
        EXPECT_EQ(opener.opened[1], QUrl(QStringLiteral("https://example.invalid/x")));
        // The fragment is set separately because fromLocalFile would take a # as part of the file
        // name.
        QUrl anchored = QUrl::fromLocalFile(root + QStringLiteral("/Brushes.htm"));
        anchored.setFragment(QStringLiteral("local"));
        EXPECT_EQ(opener.opened[2], anchored);
        EXPECT_TRUE(prompter.boxes.empty());
    }
    setHelpRoot(QString());
}

TEST(TipLinks, PagesThatCannotBeOpenedAreReportedInABox)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile page(folder.filePath(QStringLiteral("Menus.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    setHelpRoot(QUrl::fromLocalFile(folder.path()).toString());
    // Each case fails for one reason only: the first page is missing while the opener would
    // succeed, the second exists while the opener refuses.
    struct Case {
        const char* link;
        bool browserFound;
        const char* says;
    };
    for (const Case& c : {Case{"Missing.htm", true, "is not installed"},
             Case{"Menus.htm", false, "No web browser was found"}}) {
        SCOPED_TRACE(c.link);
        RecordingOpener opener;
        opener.opens = c.browserFound;
        RecordingPrompter prompter;
        Browser browser;
        browser.setSource(QUrl(QString::fromLatin1(c.link)));
        // An assertion, because the lines below index the first box.
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(prompter.boxes[0].title, QStringLiteral("Tessaro 3"));
        EXPECT_TRUE(prompter.boxes[0].text.contains(QString::fromLatin1(c.says)))
            << prompter.boxes[0].text.toStdString();
        EXPECT_TRUE(prompter.boxes[0].text.contains(QString::fromLatin1(c.link)));
    }
    setHelpRoot(QString());
}

} // namespace
