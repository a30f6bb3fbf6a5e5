#pragma once
// What the canvas asks of the main window and the view options, as settable functions until
// those exist. Each empty hook falls back to its default.

#include <QAction>
#include <QBrush>
#include <QList>
#include <QPoint>

#include <functional>

class QMenu;

namespace canvashooks {

/// The groups of actions of the Workspace tab's right-click menu that the main window gives.
enum class MenuPart {
    PatchWindowToggles, ///< show/hide of "Patch Properties" and of the colour workspace
    ImageActions,       ///< "&Auto-Fill Image", "Auto-Fill with &Keep", "Auto-Fill with &Delete", "Create Cu&t-Out"
    ColourWindowToggle, ///< show/hide of the colour workspace, empty when it does not exist
};

struct Hooks {
    std::function<QBrush()> backgroundBrush; ///< Cut-out background; solid white
    std::function<bool()> showObjectEdges;   ///< "Show Object Edges"; on
    std::function<bool()> colourHighlightShown; ///< colour workspace visible with a highlight; false
    std::function<void()> beep;              ///< a press no tool takes; QApplication::beep
    std::function<QList<QAction*>(MenuPart)> menuActions; ///< none
    std::function<void(QMenu&, QPoint)> runMenu; ///< QMenu::exec at the screen point
};

/// Replaces the hooks (the main window at start-up, tests).
void setHooks(Hooks hooks);
const Hooks& hooks();

QBrush backgroundBrush();
bool showObjectEdges();
bool colourHighlightShown();
void beep();
QList<QAction*> menuActions(MenuPart part);
void runMenu(QMenu& menu, QPoint globalPos);

} // namespace canvashooks
