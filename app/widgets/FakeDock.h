#pragma once

#include <QWidget>

class KwSubWindow;
class QSplitter;
class QVBoxLayout;

/// The column right of the image view into which sub-windows dock, one above the other,
/// above a trailing stretch. Shown while it holds a visible sub-window.
class FakeDock : public QWidget {
    Q_OBJECT
public:
    explicit FakeDock(QSplitter* splitter);
    QSize sizeHint() const override { return minimumSizeHint(); }
    void addSubWindow(KwSubWindow* window);
    void removeSubWindow(KwSubWindow* window);
    bool holds(KwSubWindow* window) const;

public slots:
    /// Shows or hides the dock after a child's visibility changed, and widens it (taking
    /// from the image view) to the widest visible child's minimum width.
    void childVisibilityChanged();

private:
    QVBoxLayout* layout_;
    QSplitter* splitter_;
};
