/*
 * Decides when a panel is shown and moves it between a floating tool window and the dock. Slots
 * and setters change the wanted flag, Tab hiding or the action's enabled state, then call
 * updateVisibility, which combines the three. Show, hide and close events come back through
 * event(), which syncs the toggle action and emits visibilityChanged for the dock. Unless forced,
 * docking saves the floating geometry and floating restores it; saveState stores it together with
 * the wanted flag.
 */
#include "widgets/KwSubWindow.h"

#include "model/KwModel.h"
#include "widgets/FakeDock.h"
#include "widgets/KwSubWindowLayout.h"
#include "widgets/TitleButton.h"
#include "widgets/TitleWidget.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSizeGrip>

KwSubWindow::KwSubWindow(QWidget* parent, const QString& name, const QString& title,
    QMenu* menu, const QString& shortcutText)
    : QWidget(parent, Qt::Tool), mainWindow_(parent), layout_(new KwSubWindowLayout(this)),
      titleWidget_(new TitleWidget(this)), toggleAction_(new QAction(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(titleWidget_);
    toggleAction_->setCheckable(true);
    connect(toggleAction_, &QAction::triggered, this, &KwSubWindow::toggleViewSlot);
    connect(titleWidget_->button(), &QAbstractButton::clicked, this, &KwSubWindow::closeViewSlot);

    setObjectName(QStringLiteral("DockWidget: ") + name);
    setWindowTitle(title);
    toggleAction_->setText(title);
    titleWidget_->label()->setText(title);
    if (menu) {
        if (!shortcutText.isEmpty())
            toggleAction_->setShortcut(QKeySequence(shortcutText));
        menu->addAction(toggleAction_);
    }
    const QString tip = title + QStringLiteral(" (") + shortcutText + QStringLiteral(")");
    setToolTip(tip);
    toggleAction_->setToolTip(tip);
}

void KwSubWindow::setWidget(QWidget* content)
{
    if (content_)
        layout_->removeWidget(content_);
    content_ = content;
    if (content) {
        layout_->addWidget(content, 1);
        if (QLayout* own = content->layout()) {
            own->setContentsMargins(0, 0, 0, 0);
            own->setSpacing(5);
        }
    }
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(5);
}

// Only loosens the layout here; the fixed size of a non-resizable window is applied when
// floatWindow runs.
void KwSubWindow::setResizable(bool resizable)
{
    resizable_ = resizable;
    if (resizable)
        layout_->setSizeConstraint(QLayout::SetDefaultConstraint);
}

void KwSubWindow::setHiddenByTab(bool hidden)
{
    hiddenByTab_ = hidden;
    updateVisibility();
}

void KwSubWindow::updateVisibility()
{
    const bool wanted = wantedVisible_ && !hiddenByTab_ && toggleAction_->isEnabled();
    // isHidden() is this widget's own flag, so a panel shown inside a hidden dock counts as shown
    // already.
    if (wanted == !isHidden())
        return;
    if (wanted) {
        titleWidget_->setVisible(!isWindow());
        // Inside a hidden dock show() delivers no Show event, so this emission is what lets the
        // dock open itself.
        emit visibilityChanged();
        show();
    } else {
        if (isWindow())
            saveFloatingGeometry();
        hide();
    }
}

void KwSubWindow::userShow()
{
    wantedVisible_ = true;
    updateVisibility();
    show();
}

void KwSubWindow::viewTabChangedSlot(int tab)
{
    // With viewTabs 1, tab 2 gives 0 and hides the panel; the wanted flag stays, so tab 1 can
    // bring it back.
    toggleAction_->setEnabled((viewTabs() & tab) != 0);
    updateVisibility();
}

void KwSubWindow::toggleViewSlot(bool on)
{
    wantedVisible_ = on;
    // Switching on also ends Tab hiding; otherwise the panel would stay hidden although the user
    // asked for it.
    if (on)
        hiddenByTab_ = false;
    updateVisibility();
}

void KwSubWindow::setWantedVisible(bool wanted)
{
    wantedVisible_ = wanted;
    updateVisibility();
}

void KwSubWindow::closeViewSlot()
{
    wantedVisible_ = false;
    updateVisibility();
}

void KwSubWindow::saveFloatingGeometry()
{
    floatingGeometry_ = saveGeometry();
}

void KwSubWindow::restoreFloatingGeometry()
{
    if (!floatingGeometry_.isEmpty()) {
        restoreGeometry(floatingGeometry_);
    } else {
        resize(floatingSize_);
        move(floatingPosition_);
    }
    if (keepWidth_)
        layout_->widthHint = width();
    if (wantedVisible_)
        show();
}

void KwSubWindow::setFloatingMode(bool floating, bool force)
{
    if (floating)
        floatWindow(force);
    else
        dockWindow(force);
}

// Re-parenting and new window flags hide a widget: updateVisibility shows it again when it is
// wanted, so a wanted window stays shown across float and dock.
void KwSubWindow::floatWindow(bool force)
{
    if (!force && isWindow()) {
        updateVisibility();
        return;
    }
    // Must leave the dock before re-parenting: that takes the widget out of the dock's layout, so
    // holds() would turn false and the signal would stay connected.
    if (fakeDock_)
        fakeDock_->removeSubWindow(this);
    if (parentWidget() != mainWindow_)
        setParent(mainWindow_, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    titleWidget_->hide();
    // SetFixedSize keeps the window at the layout's size hint, which widthHint can raise.
    if (!resizable_)
        layout_->setSizeConstraint(QLayout::SetFixedSize);
    else if (!sizeGrip_) {
        sizeGrip_ = new QSizeGrip(this);
        sizeGrip_->resize(sizeGrip_->sizeHint());
        placeSizeGrip();
        sizeGrip_->show();
    }
    if (!force)
        restoreFloatingGeometry();
    updateVisibility();
}

void KwSubWindow::dockWindow(bool force)
{
    if (fakeDock_) {
        // Has to come before setWindowFlags, which turns a floating window into a child and loses
        // its place on the screen.
        if (!force)
            saveFloatingGeometry();
        if (!resizable_) {
            // Floating pinned the maximum size; lift it so the dock can stretch the panel.
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            layout_->setSizeConstraint(QLayout::SetDefaultConstraint);
        }
        delete sizeGrip_;
        sizeGrip_ = nullptr;
        setWindowFlags(Qt::Widget);
        titleWidget_->show();
        fakeDock_->addSubWindow(this);
    }
    if (!force)
        updateVisibility();
}

void KwSubWindow::placeSizeGrip()
{
    if (!sizeGrip_)
        return;
    const QSize grip = sizeGrip_->size();
    // A 300 by 200 window with a 16 pixel grip puts it at 284, 184, or at 0, 184 in a
    // right-to-left layout.
    const int x = QApplication::layoutDirection() == Qt::RightToLeft ? 0 : width() - grip.width();
    sizeGrip_->move(x, height() - grip.height());
}

QByteArray KwSubWindow::saveState()
{
    if (isWindow())
        saveFloatingGeometry();
    // Byte 0 is the wanted flag, the rest saveGeometry's data; restoreState relies on this order.
    QByteArray state(1, wantedVisible_ ? 1 : 0);
    return state + floatingGeometry_;
}

void KwSubWindow::restoreState(const QByteArray& state)
{
    if (state.isEmpty())
        return;
    // Cleared first so that restoreFloatingGeometry does not show the window. The stored flag is
    // set last and takes effect at the next updateVisibility.
    wantedVisible_ = false;
    floatingGeometry_ = state.mid(1);
    restoreFloatingGeometry();
    wantedVisible_ = state.at(0) != 0 && restoresVisibility();
}

bool KwSubWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        closedByUser_ = false;
        break;
    case QEvent::Close:
        closedByUser_ = true;
        wantedVisible_ = false;
        break;
    case QEvent::ChildRemoved:
        // Drops the pointer when the content is deleted or re-parented, so a later setWidget does
        // not touch it.
        if (static_cast<QChildEvent*>(event)->child() == content_)
            content_ = nullptr;
        break;
    default:
        break;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Close) {
        emit visibilityChanged();
        // setChecked does not emit triggered, so toggleViewSlot is not called back.
        toggleAction_->setChecked(type == QEvent::Show);
    }
    return QWidget::event(event);
}

// Other keys go on to the parent (the main window's shortcuts and key handling).
void KwSubWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit escapeKeyPressed(event);
    } else if (event->key() == Qt::Key_Backspace) {
        KwModel* model = KwModel::instance();
        if (KwRegion* active = model->activeRegion())
            model->deleteRegion(active);
    } else {
        event->ignore();
    }
}

void KwSubWindow::resizeEvent(QResizeEvent* event)
{
    placeSizeGrip();
    QWidget::resizeEvent(event);
}

void KwSubWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        toggleAction_->setText(windowTitle());
        titleWidget_->label()->setText(windowTitle());
    }
    QWidget::changeEvent(event);
}
