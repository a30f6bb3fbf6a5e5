#include "shell/TsMainWindow.h"

#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "model/SorvaneThread.h"
#include "shell/ProductName.h"
#include "shell/Prompter.h"
#include "shell/Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

#include <memory>

namespace {
// The mask classes of the overlay's status bits (Keep, Delete, Blend).
constexpr int kKeepBit = 2;
constexpr int kDeleteBit = 4;
constexpr int kBlendBit = 8;
constexpr int kMaskBits = kKeepBit | kDeleteBit | kBlendBit;

TsMainWindow* theWindow = nullptr;
int theExitCode = 0;
} // namespace

TsMainWindow::TsMainWindow()
{
    theWindow = this;
    setWindowTitle(productName());
    setAttribute(Qt::WA_DeleteOnClose);
    setIconSize(QSize(24, 24));
    Prompter::setDialogParent(this);
}

TsMainWindow::~TsMainWindow()
{
    if (theWindow == this)
        theWindow = nullptr;
}

TsMainWindow* TsMainWindow::instance()
{
    return theWindow;
}

KwTool* TsMainWindow::brush(int row) const
{
    return row >= 0 && row < int(brushes_.size()) ? brushes_[row] : nullptr;
}

void TsMainWindow::ensureEnabledTool()
{
    KwTool* current = KwTool::currentTool();
    if (!current || current->isEnabled())
        return;
    if (arrowTool_ && arrowTool_->isEnabled())
        installTool(arrowTool_);
    else
        installTool(noTool_);
}

void TsMainWindow::selectToolForTab(KwTool* tool)
{
    const int tab = currentViewTab();
    KwTool* chosen = noTool_;
    if (tool && (tool->viewTabs() & tab))
        chosen = tool;
    else if (arrowTool_ && (arrowTool_->viewTabs() & tab))
        chosen = arrowTool_;
    if (chosen && chosen != KwTool::currentTool())
        installTool(chosen);
}

QBrush TsMainWindow::backgroundBrush() const
{
    return QBrush(Qt::white);
}

void TsMainWindow::installTool(KwTool* tool)
{
    if (tool)
        tool->installSlot();
}

int TsMainWindow::currentViewTab() const
{
    return currentViewTab_;
}

void TsMainWindow::setExitCode(int code)
{
    theExitCode = code;
}

bool TsMainWindow::nothingToLose() const
{
    KwModel* model = KwModel::instance();
    return (model->statusesPresent() & kMaskBits) == 0 && model->arrowTargets().isEmpty();
}

bool TsMainWindow::confirmDiscardChanges(const QString& title)
{
    setExitCode(0);
    if (nothingToLose()) {
        setExitCode(2);
        return true;
    }
    if (!askBeforeDiscarding_)
        return true;
    Prompter::Message box;
    box.icon = QMessageBox::Warning;
    box.parent = this;
    box.title = title;
    box.text = tr("You have made unsaved changes that will be lost.\nDo you wish to discard these changes?");
    box.buttons = QMessageBox::Discard | QMessageBox::Cancel;
    box.defaultButton = QMessageBox::Cancel;
    if (Prompter::current().message(box).button != QMessageBox::Discard)
        return false;
    setExitCode(1);
    return true;
}

void TsMainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmDiscardChanges(tr("Unsaved changes"))) {
        event->ignore();
        return;
    }
    event->accept();
}

void TsMainWindow::aboutSlot(QWidget* parent)
{
    std::unique_ptr<QApplication> temporary;
    int argc = 0;
    if (!qApp)
        temporary = std::make_unique<QApplication>(argc, nullptr);
    const QString text = QObject::tr("Version: %1\n\n%2").arg(QStringLiteral("%1.%2.%3 (%4)").arg(version::kMajor).arg(version::kMinor).arg(version::kPatch).arg(version::kBuild), QString());
    Prompter::current().ask(QMessageBox::Information, parent, productName(), text, QMessageBox::Ok);
}
