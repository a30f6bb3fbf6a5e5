/*
 * Stacks sub-windows in a column and hides itself when none is visible. A queued link from each
 * held window's visibilityChanged leads to childVisibilityChanged, which rechecks visibility and
 * may take width from the splitter's first pane.
 */
#include "widgets/FakeDock.h"

#include "widgets/KwSubWindow.h"

#include <QSplitter>
#include <QVBoxLayout>

FakeDock::FakeDock(QSplitter* splitter)
    : QWidget(splitter), layout_(new QVBoxLayout(this)), splitter_(splitter)
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addStretch(1);
    hide();
}

bool FakeDock::holds(KwSubWindow* window) const
{
    return layout_->indexOf(window) >= 0;
}

void FakeDock::addSubWindow(KwSubWindow* window)
{
    if (!holds(window)) {
        // Inserted before the trailing stretch. Factor 10000 against its 1 gives a resizable
        // window nearly all spare height.
        layout_->insertWidget(layout_->count() - 1, window, window->isResizable() ? 10000 : 0);
        // Queued because KwSubWindow::updateVisibility emits before it shows; a direct call would
        // see the old state.
        connect(window, &KwSubWindow::visibilityChanged, this,
            &FakeDock::childVisibilityChanged, Qt::QueuedConnection);
    }
    if (layout_->count() > 1 && isHidden() && window->isVisibleTo(this))
        show();
}

void FakeDock::removeSubWindow(KwSubWindow* window)
{
    if (holds(window)) {
        layout_->removeWidget(window);
        disconnect(window, &KwSubWindow::visibilityChanged, this,
            &FakeDock::childVisibilityChanged);
    }
    if (layout_->count() == 1 && isVisible())
        hide();
}

void FakeDock::childVisibilityChanged()
{
    bool anyVisible = false;
    int widest = 0;
    for (KwSubWindow* window : findChildren<KwSubWindow*>()) {
        if (!window->isVisibleTo(this))
            continue;
        anyVisible = true;
        if (isHidden())
            show();
        widest = qMax(widest, window->minimumSizeHint().width() - width());
    }
    // widest is the shortfall, not a width: a 200 wide dock whose child needs 260 turns sizes 800,
    // 200 into 740, 260.
    if (widest > 0 && splitter_ && splitter_->count() >= 2) {
        QList<int> sizes = splitter_->sizes();
        sizes[0] -= widest;
        sizes[1] += widest;
        splitter_->setSizes(sizes);
    }
    if (!anyVisible && isVisible())
        hide();
}
