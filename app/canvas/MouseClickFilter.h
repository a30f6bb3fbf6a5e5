#pragma once
// Tells single clicks from double clicks on the widget it filters: a release is held for the
// double-click time and reported as singleClick unless a double click arrives first.

#include <QMouseEvent>
#include <QTimer>

#include <memory>

class MouseClickFilter : public QTimer {
    Q_OBJECT
public:
    explicit MouseClickFilter(QObject* parent = nullptr);
    ~MouseClickFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The platform's double-click time, 400 ms when it reports none.
    static int doubleClickInterval();

signals:
    void singleClick(const QMouseEvent* event);
    void doubleClick(const QMouseEvent* event);

private slots:
    void singleClickTimeout();

private:
    std::unique_ptr<QMouseEvent> held_;
};
