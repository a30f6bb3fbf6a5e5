#include "ToolOptions.h"

#include "canvas/KwTool.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QHBoxLayout>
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
