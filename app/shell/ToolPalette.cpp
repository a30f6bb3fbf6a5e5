/*
 * Builds the tool panel and keeps its visibility and position across runs. Buttons, separators and
 * other widgets all pass through placeWidget, which puts them at a shared cursor, row_ and
 * column_, so the order of the add calls is the order on screen. Visibility runs through state_:
 * event() notes each show and close, setHiddenByTab hides the panel without losing the wish to see
 * it, and saveState and restoreState turn part of that state into a fixed record and back.
 */
#include "ToolPalette.h"

#include "ToolPaletteButton.h"
#include "support/UrlOpener.h"

#include <QAction>
#include <QDataStream>
#include <QEvent>
#include <QFrame>
#include <QIODevice>
#include <QGridLayout>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The stored state is exactly these bytes: x, y (32-bit), wanted visible, floating.
constexpr int kStateSize = 10;

// Both the writer and the reader call this. With the version and byte order fixed, the record is
// the same on every platform and Qt release: 4 + 4 + 1 + 1 = 10 bytes, which is what restoreState
// checks for.
void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_4_0);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace

ToolPalette::ToolPalette(QMainWindow* parent, QMenu* menu, const QString& shortcutText)
    : QDockWidget(tr("Tools"), parent)
    , content_(new QVBoxLayout)
    , grid_(new QGridLayout)
{
    if (parent)
        iconUnit_ = parent->iconSize();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    if (parent)
        parent->addDockWidget(Qt::LeftDockWidgetArea, this, Qt::Vertical);
    else
        setFloating(true);

    QAction* toggle = toggleViewAction();
    toggle->setText(tr("Tools"));
    if (menu) {
        if (!shortcutText.isEmpty())
            toggle->setShortcut(QKeySequence(shortcutText));
        menu->addAction(toggle);
    }

    auto* frame = new QFrame;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    grid_->setContentsMargins(0, 0, 0, 0);
    content_->addLayout(grid_);
    // The stretch below the grid takes the spare height, so the buttons stay together at the top.
    content_->addStretch(1);
    frame->setLayout(content_);
    setWidget(frame);
    layout()->setContentsMargins(0, 0, 0, 0);

    // Connected after the first docking or floating above, so that this initial placement does not
    // run the slot.
    connect(this, &QDockWidget::topLevelChanged, this, &ToolPalette::slotTopLevelChanged);
    // QMainWindow's own saveState and restoreState find a dock by its object name; changing it
    // would lose the placement users have stored.
    setObjectName(QStringLiteral("DockWidget: Tools"));
}

void ToolPalette::setHeaderLink(const QString& link, const QString& normalImage, const QString& highlightedImage,
                                const QString& toolTip)
{
    headerLink_ = link;
    const QPixmap normal(normalImage);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(highlightedImage), QIcon::Active, QIcon::Off);
    // A second call replaces the earlier button, and index 0 below puts the new one above the grid
    // again.
    delete headerButton_;
    headerButton_ = new ToolPaletteButton;
    headerButton_->setIcon(icon);
    headerButton_->setIconSize(normal.size());
    headerButton_->setMinimumSize(normal.size());
    headerButton_->setToolTip(toolTip);
    headerButton_->setAutoRaise(true);
    headerButton_->setFocusPolicy(Qt::NoFocus);
    connect(headerButton_, &QToolButton::clicked, this, &ToolPalette::invokeHeaderLink);
    content_->insertWidget(0, headerButton_, 0, Qt::AlignCenter);
}

void ToolPalette::placeButton(int span, ToolPaletteButton* button, Qt::Alignment alignment)
{
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The icon widens with the span but keeps its height: with 24 x 24 main window icons, a button
    // across two columns gets 48 x 24.
    button->setIconSize(QSize(span * iconUnit_.width(), iconUnit_.height()));
    placeWidget(span, button, 1, alignment);
}

ToolPaletteButton* ToolPalette::addToolButton(QAction* action, int columnSpan, Qt::Alignment alignment)
{
    if (!action)
        return nullptr;
    auto* button = new ToolPaletteButton;
    button->setDefaultAction(action);
    placeButton(columnSpan, button, alignment);
    return button;
}

ToolPaletteButton* ToolPalette::addToolButtonWithSecond(QAction* action, QAction* second)
{
    if (!action || !second)
        return nullptr;
    ToolPaletteButton* button = addToolButton(action, 1, Qt::AlignCenter);
    button->setSecondAction(second);
    return button;
}

ToolPaletteButton* ToolPalette::addToolGroup(const QList<QAction*>& actions)
{
    // A group needs at least two actions, and the first two must not be null; otherwise nothing is
    // placed and the caller gets nullptr.
    if (actions.size() < 2 || !actions[0] || !actions[1])
        return nullptr;
    auto* button = new ToolPaletteButton;
    button->addActions(actions);
    button->setDefaultAction(actions[0]);
    // The button takes on whichever of its actions was triggered last, so the next plain click
    // repeats that choice.
    connect(button, &QToolButton::triggered, button, &QToolButton::setDefaultAction);
    placeButton(1, button, Qt::AlignCenter);
    return button;
}

void ToolPalette::placeWidget(int columnSpan, QWidget* widget, int rowSpan, Qt::Alignment alignment)
{
    if (!widget || columnSpan <= 0)
        return;
    // A widget too wide for the rest of the row starts the next one: at column 1 a span of 2 gives
    // 3 > 2, so a warning is logged and the widget goes to column 0.
    if (column_ + columnSpan > columns_) {
        qWarning("Tool Palette: Misaligned widget add");
        ++row_;
        column_ = 0;
    }
    grid_->addWidget(widget, row_, column_, rowSpan, columnSpan, alignment);
    column_ += columnSpan;
    if (column_ >= columns_) {
        row_ += rowSpan;
        column_ = 0;
    }
}

void ToolPalette::addSeparator()
{
    auto* line = new QFrame;
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Closes a half-filled row first, so that the full-width line does not run into placeWidget's
    // misalignment warning.
    if (column_ != 0) {
        ++row_;
        column_ = 0;
    }
    placeWidget(columns_, line, 1, Qt::AlignVCenter);
}

void ToolPalette::setHiddenByTab(bool hidden)
{
    state_.hiddenByTab = hidden;
    // isVisible() == hidden means the panel is in the opposite of the state asked for. Unhiding
    // also needs wantedVisible, so a panel the user closed stays closed.
    if ((hidden || state_.wantedVisible) && isVisible() == hidden)
        setVisible(!hidden);
}

void ToolPalette::rememberFloatingPosition()
{
    state_.floatingPosition = pos();
}

bool ToolPalette::event(QEvent* event)
{
    // setVisible(false) sends Hide and not Close, so hiding through setHiddenByTab leaves
    // wantedVisible alone. Only a real close clears it.
    if (event->type() == QEvent::Show) {
        state_.hiddenByTab = false;
        state_.wantedVisible = true;
    } else if (event->type() == QEvent::Close) {
        state_.hiddenByTab = false;
        state_.wantedVisible = false;
    }
    return QDockWidget::event(event);
}

QByteArray ToolPalette::saveState()
{
    // pos() is a screen position only while the panel is a window of its own; docked, the position
    // remembered earlier is written.
    if (isWindow())
        rememberFloatingPosition();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepare(stream);
    stream << qint32(state_.floatingPosition.x()) << qint32(state_.floatingPosition.y())
           << quint8(state_.wantedVisible ? 1 : 0) << quint8(state_.floating ? 1 : 0);
    return bytes;
}

// Anything but a whole record read cleanly leaves the palette as it is: a short or long
// value is another program's or a damaged one.
void ToolPalette::restoreState(const QByteArray& bytes)
{
    if (bytes.size() != kStateSize)
        return;
    QDataStream stream(bytes);
    prepare(stream);
    // Read into locals first, so that a failed read leaves state_ untouched.
    qint32 x = 0, y = 0;
    quint8 wanted = 0, floating = 0;
    stream >> x >> y >> wanted >> floating;
    if (stream.status() != QDataStream::Ok)
        return;
    state_.floatingPosition = QPoint(x, y);
    state_.wantedVisible = wanted != 0;
    state_.floating = floating != 0;
    // (-1, -1) is the initial value and means that no position was ever remembered, so the panel
    // is not moved.
    if (state_.floatingPosition != QPoint(-1, -1))
        move(state_.floatingPosition);
    if (state_.wantedVisible)
        show();
}

void ToolPalette::invokeHeaderLink()
{
    if (!headerLink_.isEmpty())
        UrlOpener::current().open(QUrl(headerLink_));
}

void ToolPalette::slotTopLevelChanged(bool topLevel)
{
    if (topLevel) {
        // While floating, the window is held to the size its layout asks for. Docked, the
        // constraint is lifted so that the dock area can size the panel.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
        state_.floatingPosition = pos();
    }
}
