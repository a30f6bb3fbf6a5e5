// The main window's action machinery: each subject's table walked into actions, targets that
// come later, the menu bar, and the window-wide actions.

#include "shell/TsMainWindowActionRow.h"

#include "canvas/ImageView.h"
#include "model/FileHandler.h"
#include "shell/KwAction.h"
#include "shell/TsApp.h"
#include "shell/WebAddresses.h"
#include "support/ProductName.h"
#include "support/RunMode.h"
#include "support/SettingsHandle.h"

#include <QMenu>
#include <QMenuBar>

#include <type_traits>
#include <variant>

namespace {

// The backgrounds page name (a setting, empty by default).
QString backgroundsPageName()
{
    return SettingsHandle()->value(QStringLiteral("BackgroundsPage")).toString();
}

// Decides whether a row becomes an action in this run. For a row left out, makeActions stores
// nothing in actions_, so code that handles optional actions tests the entry for null first.
bool rowPresent(TsMainWindowActionRow::Presence presence)
{
    using Row = TsMainWindowActionRow;
    // Every run mode other than Interactive counts as hosted here. StandAloneOnly and HostedOnly
    // therefore exclude each other, and two such rows can share a key, as "Save" and "Save and
    // Apply" share Ctrl+S.
    const bool standAlone = runmode::current() == runmode::Interactive;
    switch (presence) {
    case Row::Always:
        return true;
    case Row::StandAloneOnly:
        return standAlone;
    case Row::HostedOnly:
        return !standAlone;
    case Row::WithBackgroundsPage:
        return !backgroundsPageName().isEmpty();
    case Row::WithNewsPage:
        return !web::newsPageUrl().isEmpty();
    }
    return false;
}

QString rowText(const TsMainWindowActionRow& row)
{
    // The text is translated with its "%1" still in place, because that is the form the
    // translation is looked up by. "E&xit %1" is translated first, and the product name then
    // replaces the "%1".
    const QString text = TsMainWindow::tr(row.text);
    switch (row.name) {
    case TsMainWindowActionRow::Product:
        return text.arg(productName());
    case TsMainWindowActionRow::Organisation:
        return text.arg(TsApp::organisationName());
    case TsMainWindowActionRow::NoName:
        break;
    }
    return text;
}

QAction* newRowAction(const TsMainWindowActionRow& row, QObject* parent)
{
    const QIcon icon = row.icon ? QIcon(QString::fromLatin1(row.icon)) : QIcon();
    const QString text = rowText(row);
    if (!row.keys)
        return new QAction(icon, text, parent);
    const QString keys = TsMainWindow::tr(row.keys);
    // A row that keeps its keys out of the tip may list several, parted by "; ", and each becomes
    // a shortcut of a plain QAction. The KwAction branches below pass one QKeySequence instead.
    if (!row.keysInTip) {
        auto* a = new QAction(icon, text, parent);
        a->setShortcuts(QKeySequence::listFromString(keys, QKeySequence::NativeText));
        return a;
    }
    if (row.tip)
        return new KwAction(icon, text, parent, QKeySequence(keys), TsMainWindow::tr(row.tip));
    return new KwAction(icon, text, parent, QKeySequence(keys));
}

} // namespace

// Must run before createMenus, which takes its entries from actions_. Rows with a Files or View
// receiver read fileHandler_ and imageView_ during this call, so those objects must exist by now
// or their actions end up disabled.
void TsMainWindow::createActions()
{
    createFileActions();
    createEditActions();
    createImageActions();
    createViewActions();
    createHelpActions();
    createScreenModeActions();
}

void TsMainWindow::makeActions(std::span<const TsMainWindowActionRow> rows)
{
    for (const TsMainWindowActionRow& row : rows) {
        if (!rowPresent(row.presence))
            continue;
        QAction* a = newRowAction(row, this);
        // Stored before connectRow runs, because connectTarget finds the action again through
        // actions_.
        actions_[row.id] = a;
        if (row.objectName)
            a->setObjectName(QString::fromLatin1(row.objectName));
        if (row.whatsThis)
            a->setWhatsThis(tr(row.whatsThis));
        // Comes after the fixed text, so a row that has both keeps what its function returns.
        if (row.help)
            a->setWhatsThis(row.help());
        a->setCheckable(row.checkable);
        a->setMenuRole(row.role);
        connectRow(row, a);
    }
}

void TsMainWindow::connectRow(const TsMainWindowActionRow& row, QAction* a)
{
    auto byName = [this, &row](TsMainWindowActionRow::ByName target) {
        QObject* receiver = nullptr; // the navigator comes with its window, later
        switch (target.receiver) {
        case TsMainWindowActionRow::Files:
            receiver = fileHandler_;
            break;
        case TsMainWindowActionRow::View:
            receiver = imageView_;
            break;
        case TsMainWindowActionRow::Application:
            receiver = TsApp::instance();
            break;
        case TsMainWindowActionRow::Navigator:
            break;
        }
        connectTarget(row.id, receiver, target.slot);
    };
    // The exact type held by the variant picks the branch. The last one takes both the window's
    // own slots and those of its QWidget base, such as &QWidget::close, with the window as
    // receiver.
    std::visit(
        [this, a, &byName](auto slot) {
            using Slot = decltype(slot);
            if constexpr (std::is_same_v<Slot, TsMainWindowActionRow::ByName>)
                byName(slot);
            else if constexpr (std::is_same_v<Slot, void (*)(QWidget*)>)
                connect(a, &QAction::triggered, this, [this, slot] { slot(this); });
            else if constexpr (std::is_same_v<Slot, void (KwModel::*)()>)
                connect(a, &QAction::triggered, KwModel::instance(), slot);
            else if constexpr (std::is_same_v<Slot, void (SorvaneThread::*)()>)
                connect(a, &QAction::triggered, thread_.data(), slot);
            else
                connect(a, &QAction::triggered, this, slot);
        },
        row.handler);
}

void TsMainWindow::connectTarget(ActionId id, QObject* receiver, const char* slot)
{
    QAction* a = actions_[id];
    if (!a)
        return;
    // A target that does not exist yet (a later window or handler) leaves the action
    // disabled for good; the enabling rules skip it.
    const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    // SLOT() puts a code digit before the signature, so slot + 1 turns "1fileOpenSlot()" into
    // "fileOpenSlot()" for this lookup, while connect needs the string with its digit. A null
    // receiver and a receiver without the slot are treated alike.
    if (receiver && receiver->metaObject()->indexOfMethod(signature) >= 0) {
        connect(a, SIGNAL(triggered()), receiver, slot);
    } else {
        untargeted_.append(a);
        a->setEnabled(false);
    }
}

// The request is combined with untargeted_, so passing true still leaves an action without a
// target disabled. An id that has no action in this run is ignored, which lets callers list ids
// without checking the run mode.
void TsMainWindow::setEnabledIfExists(ActionId id, bool enabled)
{
    if (QAction* a = actions_[id])
        a->setEnabled(enabled && !untargeted_.contains(a));
}

// ---- Menus -------------------------------------------------------------------------------

void TsMainWindow::addExisting(QMenu* menu, std::initializer_list<ActionId> ids)
{
    for (ActionId id : ids)
        if (QAction* a = actions_[id])
            menu->addAction(a);
}

void TsMainWindow::createMenus()
{
    // The loop uses one index for titles and menus_, so the titles must stand in the order of the
    // menu ids. They are only marked for translation here and translated by tr() in the loop.
    const char* titles[MenuCount] = {QT_TR_NOOP("&File"), QT_TR_NOOP("&Edit"), QT_TR_NOOP("&Image"),
        QT_TR_NOOP("&Brush"), QT_TR_NOOP("&Patch"), QT_TR_NOOP("&View"), QT_TR_NOOP("&Window"), QT_TR_NOOP("&Help")};
    for (int i = 0; i < MenuCount; ++i)
        menus_[i] = menuBar()->addMenu(tr(titles[i]));
    createFileMenu();
    createEditMenu();
    createImageMenu();
    // The tools of the Image, Brush and Patch menus add themselves.
    createViewMenu();
    createHelpMenu();
    // Comes last because it copies the actions the menus hold at this moment; one put into a menu
    // later is not picked up by this pass.
    addMenuActionsToWindow();
}

void TsMainWindow::addMenuActionsToWindow()
{
    // Window actions keep their shortcuts while the menu bar is hidden.
    for (QMenu* m : menus_)
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                addAction(a);
    addAction(actions_[ToggleScreenModeAction]);
}
