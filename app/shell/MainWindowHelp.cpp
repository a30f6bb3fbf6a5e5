/*
 * Builds the rich-text help, welcome and error messages of the main window. Each function
 * translates its text when called, so the result follows the translator installed at that moment.
 * Names and shortcuts are filled into numbered places after the translation, which lets a
 * translation reorder them. Links to the manual are appended outside the translated text. The
 * functions keep no state and can be called in any order.
 */
#include "shell/MainWindowHelp.h"

#include "support/HelpLinks.h"
#include "support/ProductName.h"
#include "shell/TsApp.h"

#include <QCoreApplication>

namespace mainwindowhelp {
namespace {

// Stands in for QObject::tr() in these free functions. The source text and the context
// "TsMainWindow" together form the lookup key: changing either one loses the existing translation,
// and the source text is then shown instead.
QString tr(const char* text)
{
    return QCoreApplication::translate("TsMainWindow", text);
}

// The manual page shared by the clean and auto-fill texts, in the form learnMoreLink() is given.
const char kMenusPage[] = "4-Tessaro_Tools/Menus.htm";

} // namespace

QString undo()
{
    // Adjacent literals are joined into one string and so one lookup key; the space before a
    // closing quote keeps words apart across the break.
    return tr("<p><b>Undo</b></p><p>Undo any <b>Delete</b>, <b>Blend</b> or <b>Erase</b> strokes. There are an "
              "unlimited number of Undo steps.</p>");
}

QString redo()
{
    return tr("<p><b>Redo</b></p><p>Redo any <b>Undo</b> steps.</p>");
}

QString cleanAll()
{
    return tr("<p><b>Clean All</b></p><p>Fill small holes inside any masked area(s), with the same mask type "
              "(<b>Keep</b>, <b>Delete</b> etc) surrounding the hole.</p><p>The maximum size of holes filled is "
              "determined by the <b>Strength</b> setting of the <b>Clean Tool</b>.</p>") +
        learnMoreLink(kMenusPage);
}

// One arg() call fills both places: "Keep" gives "Clean All Keep" and "inside any Keep mask(s)".
// The name is inserted into the markup as it stands, so it must be plain text.
QString cleanClass(const QString& className)
{
    // The class name goes in after the link, so a "%1" in the link's page would be filled too.
    return (tr("<p><b>Clean All %1</b></p><p>Fill small holes inside any <b>%1</b> mask(s).</p><p>The maximum "
               "size of holes filled is determined by the <b>Strength</b> setting of the <b>Clean Tool</b>.</p>") +
        learnMoreLink(kMenusPage))
        .arg(className);
}

QString cleanLastSelection()
{
    return tr("<p><b>Clean Last Selection</b></p><p>Fill small holes inside the masked area created by your last "
              "brush stroke.</p><p>The maximum size of holes filled is determined by the <b>Strength</b> setting "
              "of the <b>Clean Tool</b>.</p>") +
        learnMoreLink(kMenusPage);
}

QString autoFillImage()
{
    return tr("<p><b>Auto-Fill Image</b></p><p> When you have only created <b>Keep</b> or <b>Delete</b> mask, "
              "but not both, this will fill the rest of the image with the opposite type of mask.</p><p>Blend "
              "masks will be applied to the borders between the two masks according to the settings in the "
              "Edge Blending Options palette.</p><p>If you have neither <b>Keep</b> and <b>Delete</b> masks, or "
              "both, this command is disabled.</p>") +
        learnMoreLink(kMenusPage);
}

QString autoFillWith(const QString& className)
{
    // Here the name is filled in before the link is appended, so arg() never sees the link, unlike
    // in cleanClass().
    return tr("<p><b>Auto-Fill with %1</b></p><p>Fills any unmasked areas of the image with <b>%1</b> mask.</p>")
               .arg(className) +
        learnMoreLink(kMenusPage);
}

QString createCutout()
{
    // Links to the page on making the cut-out instead of the menus page.
    return tr("<p><b>Create Cut-out</b></p><p>Once all masks have been painted, Create Cut-out applies masks to "
              "the image and renders the cut-out image in the <b>Cut-out</b> view.</p><p><b><i>Note:</i></b> "
              "Your view automatically swaps from the <b>Workspace view</b> to the <b>Cut-out view</b> where you "
              "see the result.</p><p>You must create a cut-out before you can save and apply the cut-out in the "
              "original application or to file.</p>") +
        learnMoreLink("2-Using_Tessaro/Making_the_Cut-out.htm");
}

QString screenMode()
{
    // The F key and the three modes are written into the text, not read from the actions, so a
    // changed shortcut or mode needs a change here too.
    return tr("<p><b>Screen Mode</b> (F)</p><p>You can choose from three screen modes, depending on which best "
              "suits your workflow:</p><ul><li><b>Standard Screen Mode</b>: Shows the window title bar and menu "
              "in a resizable window (default).</li><li><b>Full Screen with Menu Mode</b>: Maximizes the working "
              "area while keeping all functionality &mdash; the window title bar is hidden, while the menu and "
              "operating system taskbar remain visible.</li><li><b>Full Screen Mode</b>: Maximizes the working "
              "area &mdash; the window title bar, its menu, and the operating system taskbar are all "
              "hidden.</li></ul><p>You can swap Screen Modes by:</p><ul><li>Toggling through them, using the "
              "&lsquo;F&rsquo; shortcut key.</li><li>Clicking a Screen Mode button at the bottom of the <b>Tool "
              "Palette</b>.</li><li>Choosing from the &lsquo;View&rsquo; &gt; &lsquo;Screen Mode&rsquo; "
              "menu.</li></ul>") +
        learnMoreLink("4-Tessaro_Tools/About_the_Tessaro_Workspace.htm");
}

QString progressBar()
{
    return tr("<b>Progress Bar</b><p>Indicates time spent and remaining till a command is complete. Click the red "
              "cross button to cancel the command.</p>");
}

QString welcome()
{
    // Both values go into a single arg() call, which fills all places in one pass: a "%2" inside
    // the product name would stay as it is.
    return tr("<p>Welcome to <b>%1</b> &mdash; %2.</p><p><b>How to use the Tip Window?</b></p><p>Point at an area "
              "of interest in the interface and hold for a couple of seconds. In this <b>Tip</b> window you will "
              "find:</p><p><ul><li>A brief description of the area.</li><li>Details on how to use it.</li>"
              "<li>Suggestions of what to consider doing next.</li><li>Link(s) to the manual for further "
              "reading.</li></ul></p>")
        .arg(productName(), TsApp::productTagline());
}

QString internalError(const QString& message, const QString& commandName, const QString& saveProjectKeys,
    const QString& loadProjectKeys)
{
    // The argument order must match the numbers %1 to %5, and %1, the product name, is used twice.
    // The single arg() call matters most here because the message can be any text: if it contains
    // "%3", that is shown unchanged, whereas chained calls would replace it with the command name.
    return tr("<p>%1 has detected an internal error:</p><p><center>%2</center></p><p>while performing the "
              "operation:</p><p><center>%3</center></p><p>If possible, you should Save your work in a<br/>Project "
              "File (%4) and then Exit.</p><p>When you restart %1, you can <br/>Load the Project File (%5) "
              "and<br/>continue with your work.</p>")
        .arg(productName(), message, commandName, saveProjectKeys, loadProjectKeys);
}

} // namespace mainwindowhelp
