#pragma once
// The central widget: a tab bar with the Source, Workspace and Cut-out view tabs over one
// shared page, the scroll area that holds the canvas. A tab change only tells the canvas
// and the other listeners which picture to show.

#include "model/ImageRectF.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QWidget>

class QAction;
class QActionGroup;
class QTabBar;
class KwZoomWidget;
class TsWorkspace;

class ImageView : public QWidget {
    Q_OBJECT
public:
    /// Bits, as KwTool's view tabs: Source 1, Workspace 2, Cut-out 4.
    enum ViewTab : int { Source = 1, Workspace = 2, Cutout = 4 };
    using ViewTabs = int;

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    /// The tab of the current index; Workspace when there is none.
    ViewTab currentViewTab() const;
    /// Nothing when the current tab is allowed; else the first tab showing target.
    void ensureViewTab(ViewTabs allowed, ViewTab target);
    /// Adds a tab over page (shared pages are added once) and its checkable action.
    QAction* addViewTab(QWidget* page, const QString& label, const QString& help, const QString& toolTip,
                        ViewTab tab);

    TsWorkspace* workspace() const { return workspace_; }
    KwZoomWidget* canvas() const;
    QTabBar* tabBar() const { return tabBar_; }
    const QList<QAction*>& tabActions() const { return actions_; }

    QSize minimumSizeHint() const override { return QSize(400, 300); }

signals:
    void sayViewportRectChanged(QRectF rect, qreal zoom);
    void viewTabChanged(int tab);
    void activateArrowTargetAt(ImagePointF point);
    void addTabAction(QAction* action);
    /// The page index to show (every tab shares page 0).
    void switchToTab(int page);

public slots:
    void fitImageOnScreenSlot();
    void minCheckedMoveImageViewportToSlot(ImageRectF rect);
    void moveImageViewportToSlot(ImageRectF rect);
    void panImageViewportSlot(QPoint delta);
    void centreViewportOnSlot(QPoint point);
    void zoomInSlot();
    void zoomOutSlot();
    void zoomToSlot(qreal zoom);
    void zoomTo100PercentSlot();

private slots:
    void currentTabChanged(int index);
    void switchTab();

private:
    struct Entry {
        ViewTab tab;
        int page;
    };

    QActionGroup* group_;
    QTabBar* tabBar_;
    TsWorkspace* workspace_;
    QList<QAction*> actions_;
    QList<Entry> entries_;
    QList<QWidget*> pages_;
};
