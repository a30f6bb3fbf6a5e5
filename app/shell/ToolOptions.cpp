#include "ToolOptions.h"

#include "canvas/KwTool.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>

namespace {
constexpr QSize kIconSize(20, 20);
}

ToolOptions::ToolOptions()
    : iconLabel_(new QLabel)
    , stack_(new QStackedWidget)
{
    setObjectName(tr("Tool Options"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel_);
    layout->addSpacing(8);
    layout->addWidget(stack_);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void ToolOptions::setTool(KwTool* tool)
{
    QAction* action = tool->action();
    const QIcon icon = action ? action->icon() : QIcon();
    iconLabel_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, QIcon::Normal, QIcon::Off));
    iconLabel_->setToolTip(tr("Current Tool: %1").arg(tool->displayName()));
    if (QWidget* options = tool->optionsWidget()) {
        if (stack_->indexOf(options) < 0)
            stack_->addWidget(options);
        stack_->setCurrentWidget(options);
    }
    setWindowTitle(tool->displayName());
    if (action)
        TipWindow::showActionHelp(action);
}

// Enter in an option's number box has applied the value and passed the key on to here: the
// box gives up the focus, so that the tool keys (K, B, Shift+D ...) reach the tools again
// instead of going into the box. The key itself goes on to the window as before.
void ToolOptions::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus))
            focus->clearFocus();
    }
    QWidget::keyPressEvent(event);
}
