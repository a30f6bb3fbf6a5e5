/*
 * Keeps one process-wide set of callbacks and answers the canvas through it, with a fixed answer
 * or Qt's own action where a callback is empty.
 */
#include "canvas/CanvasHooks.h"

#include <QApplication>
#include <QMenu>

namespace canvashooks {

namespace {

Hooks& theHooks()
{
    static Hooks hooks; // GUI thread only
    return hooks;
}

} // namespace

void setHooks(Hooks hooks)
{
    // The whole set is replaced, so a hook left empty in the new set falls back to its default
    // even if it was set before.
    theHooks() = std::move(hooks);
}

const Hooks& hooks()
{
    return theHooks();
}

QBrush backgroundBrush()
{
    return theHooks().backgroundBrush ? theHooks().backgroundBrush() : QBrush(Qt::white);
}

bool showObjectEdges()
{
    return theHooks().showObjectEdges ? theHooks().showObjectEdges() : true;
}

bool colourHighlightShown()
{
    return theHooks().colourHighlightShown ? theHooks().colourHighlightShown() : false;
}

void beep()
{
    if (theHooks().beep)
        theHooks().beep();
    else
        QApplication::beep();
}

QList<QAction*> menuActions(MenuPart part)
{
    return theHooks().menuActions ? theHooks().menuActions(part) : QList<QAction*>();
}

void runMenu(QMenu& menu, QPoint globalPos)
{
    if (theHooks().runMenu)
        theHooks().runMenu(menu, globalPos);
    else
        menu.exec(globalPos);
}

} // namespace canvashooks
