/*
 * Lets tests dock and float sub-windows without the application's own main window. Window shows
 * its main window on construction and then hands out panels; dockable ones are tied to its dock,
 * free-floating ones are not. Panels are children of the main window but owned by the caller's
 * pointer, so they must be destroyed before the Window, which means declaring them after it.
 */
#pragma once
// A plain main window with a splitter, an image-view stand-in and a FakeDock, and the panels
// the sub-window and layout tests put into it.

#include "canvas/ImageView.h"
#include "widgets/FakeDock.h"
#include "widgets/KwSubWindow.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>

#include <memory>

namespace subwindowtest {

class Panel : public KwSubWindow {
public:
    Panel(QWidget* parent, const QString& name, QMenu* menu, bool freeFloating = false)
        : KwSubWindow(parent, name, name, menu, QStringLiteral("Ctrl+T")),
          freeFloating_(freeFloating)
    {
        auto* content = new QLabel(QStringLiteral("content"));
        content->setMinimumWidth(80);
        setWidget(content);
    }
    bool isFreeFloating() const override { return freeFloating_; }
    // A free-floating panel is limited to the Workspace tab, so a change to another tab hides it.
    int viewTabs() const override { return freeFloating_ ? ImageView::Workspace : kAllViewTabs; }
    bool restoresVisibility() const override { return !freeFloating_; }

private:
    bool freeFloating_;
};

struct Window {
    Window()
    {
        main.setCentralWidget(splitter);
        // The view goes in before the dock, so index 0 of the splitter's sizes is the view and 1
        // the dock.
        splitter->addWidget(view);
        dock = new FakeDock(splitter);
        splitter->addWidget(dock);
        main.resize(800, 600);
        main.show();
    }
    std::unique_ptr<Panel> panel(const QString& name, bool freeFloating = false)
    {
        auto p = std::make_unique<Panel>(&main, name, &menu, freeFloating);
        if (!freeFloating)
            p->setFakeDock(dock);
        return p;
    }
    QMainWindow main;
    QMenu menu;
    // The main window takes the splitter, and the splitter the view and the dock, so none of these
    // pointers is deleted here.
    QSplitter* splitter = new QSplitter;
    QWidget* view = new QWidget;
    FakeDock* dock = nullptr;
};

} // namespace subwindowtest
