#pragma once
// Keeps Tab and Shift+Tab from moving the focus inside the image area: they become
// tabPressed(backwards) for the main window.

#include <QObject>

class TabFilter : public QObject {
    Q_OBJECT
public:
    /// Filters parent (installs itself on it).
    explicit TabFilter(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void tabPressed(bool backwards);
};
