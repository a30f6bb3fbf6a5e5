#pragma once
// Pop-up menus of the colour workspace go through one seam: QMenu::exec blocks, so tests
// answer the menu themselves.

#include <QAction>
#include <QMenu>
#include <QPoint>

#include <functional>

namespace colourws {

/// Answers the chosen action of a menu shown at a global point, or null when dismissed.
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;

inline MenuRunner& menuRunnerSlot()
{
    static MenuRunner runner;
    return runner;
}

/// Replaces QMenu::exec (an empty runner restores it).
inline void setMenuRunnerForTesting(MenuRunner runner) { menuRunnerSlot() = std::move(runner); }

inline QAction* runMenu(QMenu& menu, const QPoint& globalPos)
{
    if (const MenuRunner& runner = menuRunnerSlot())
        return runner(menu, globalPos);
    return menu.exec(globalPos);
}

} // namespace colourws
