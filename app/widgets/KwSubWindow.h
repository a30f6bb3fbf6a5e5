#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QWidget>

class FakeDock;
class KwSubWindowLayout;
class QAction;
class QKeyEvent;
class QMenu;
class QSizeGrip;
class TitleWidget;

/// A panel that floats above the main window as a tool window or sits docked in the
/// `FakeDock` under its own title bar. Shown exactly when wanted, not hidden by Tab and its
/// toggle action enabled in the current view tab.
class KwSubWindow : public QWidget {
    Q_OBJECT
public:
    /// Every view tab, as a mask of ImageView::ViewTab bits (Source 1, Workspace 2, Cut-out 4).
    static constexpr int kAllViewTabs = 63;

    KwSubWindow(QWidget* parent, const QString& name, const QString& title, QMenu* menu,
        const QString& shortcutText);

    virtual bool isFreeFloating() const = 0;
    virtual void setFloatingMode(bool floating, bool force);
    /// The view tabs (ImageView::ViewTabs, a mask of tab bits) in which the toggle action is
    /// enabled.
    virtual int viewTabs() const { return kAllViewTabs; }
    virtual bool restoresVisibility() const { return true; }

    void setWidget(QWidget* content);
    QWidget* widget() const { return content_; }
    void setFakeDock(FakeDock* dock) { fakeDock_ = dock; }
    void setResizable(bool resizable);
    bool isResizable() const { return resizable_; }
    void setKeepWidth(bool keep) { keepWidth_ = keep; }
    void setFloatingPosition(QPoint position) { floatingPosition_ = position; }
    void setFloatingSize(QSize size) { floatingSize_ = size; }
    QPoint floatingPosition() const { return floatingPosition_; }
    QSize floatingSize() const { return floatingSize_; }
    void setHiddenByTab(bool hidden);
    bool hiddenByTab() const { return hiddenByTab_; }
    bool wantedVisible() const { return wantedVisible_; }
    bool closedByUser() const { return closedByUser_; }
    QByteArray floatingGeometry() const { return floatingGeometry_; }
    QAction* toggleAction() const { return toggleAction_; }
    TitleWidget* titleWidget() const { return titleWidget_; }
    KwSubWindowLayout* subWindowLayout() const { return layout_; }

    QByteArray saveState();
    void restoreState(const QByteArray& state);
    void updateVisibility();

signals:
    void visibilityChanged();
    void escapeKeyPressed(QKeyEvent* event);

public slots:
    void userShow();
    /// `tab` is the ImageView::ViewTab bit ImageView::viewTabChanged sends; the action is
    /// enabled when `viewTabs` holds it.
    void viewTabChangedSlot(int tab);
    void toggleViewSlot(bool on);
    void closeViewSlot();

protected:
    /// Sets whether the window is wanted visible (the Tab-key hiding stays as it is); then
    /// updateVisibility.
    void setWantedVisible(bool wanted);
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void saveFloatingGeometry();
    void restoreFloatingGeometry();
    void placeSizeGrip();
    void floatWindow(bool force);
    void dockWindow(bool force);

    QWidget* mainWindow_;
    FakeDock* fakeDock_ = nullptr;
    KwSubWindowLayout* layout_;
    TitleWidget* titleWidget_;
    QWidget* content_ = nullptr;
    bool hiddenByTab_ = false;
    bool wantedVisible_ = false;
    QSizeGrip* sizeGrip_ = nullptr;
    bool resizable_ = false;
    bool keepWidth_ = false;
    QAction* toggleAction_;
    QPoint floatingPosition_{0, 0};
    QSize floatingSize_{-1, -1};
    QByteArray floatingGeometry_;
    bool closedByUser_ = false;
};
