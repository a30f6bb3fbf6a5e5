#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QPoint>
#include <QSize>

class QAction;
class QGridLayout;
class QMainWindow;
class QMenu;
class QVBoxLayout;
class ToolPaletteButton;

/// The dockable "Tools" panel: a grid two columns wide of tool buttons and other widgets,
/// filled row by row, with an optional logo link on top. It remembers whether the user wants
/// it shown, whether and where it floated.
class ToolPalette : public QDockWidget {
    Q_OBJECT
public:
    /// Kept for the main window; written out by saveState.
    struct State {
        bool hiddenByTab = false;
        bool wantedVisible = true;
        bool floating = false;
        QPoint floatingPosition{-1, -1};
    };

    ToolPalette(QMainWindow* parent, QMenu* menu, const QString& shortcutText);

    void setHeaderLink(const QString& link, const QString& normalImage, const QString& highlightedImage,
                       const QString& toolTip);
    ToolPaletteButton* addToolButton(QAction* action, int columnSpan = 1, Qt::Alignment alignment = Qt::AlignCenter);
    ToolPaletteButton* addToolButtonWithSecond(QAction* action, QAction* second);
    ToolPaletteButton* addToolGroup(const QList<QAction*>& actions);
    void placeWidget(int columnSpan, QWidget* widget, int rowSpan = 1, Qt::Alignment alignment = Qt::AlignCenter);
    void addSeparator();

    void setHiddenByTab(bool hidden);
    void rememberFloatingPosition();
    QByteArray saveState();
    void restoreState(const QByteArray& bytes);

    State& state() { return state_; }
    const State& state() const { return state_; }
    QGridLayout* grid() const { return grid_; }
    const QString& headerLink() const { return headerLink_; }
    ToolPaletteButton* headerButton() const { return headerButton_; }

protected:
    bool event(QEvent* event) override;

private slots:
    void invokeHeaderLink();
    void slotTopLevelChanged(bool topLevel);

private:
    void placeButton(int span, ToolPaletteButton* button, Qt::Alignment alignment);

    QString headerLink_;
    int columns_ = 2;
    int row_ = 1;
    int column_ = 0;
    QSize iconUnit_{-1, -1};
    QVBoxLayout* content_;
    QGridLayout* grid_;
    ToolPaletteButton* headerButton_ = nullptr;
    State state_;
};
