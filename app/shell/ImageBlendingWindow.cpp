/*
 * Puts a CommonBlendOptsWidget into a sub-window; the title function is static because the base
 * class needs its result before this object is constructed.
 */
#include "shell/ImageBlendingWindow.h"

#include "shell/CommonBlendOptsWidget.h"

ImageBlendingWindow::ImageBlendingWindow(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Edge Blending"), edgeBlendingTitle(), menu, shortcutText),
      panel_(new CommonBlendOptsWidget(true, true))
{
    setWidget(panel_);
}

ImageBlendingWindow::~ImageBlendingWindow() = default;

QString ImageBlendingWindow::edgeBlendingTitle()
{
    return tr("Edge Blending");
}
