#pragma once

#include <QWidget>

class KwTool;
class QKeyEvent;
class QLabel;
class QStackedWidget;

/// The options bar: the current tool's icon and its options widget. Every options widget
/// shown once stays in the stack until its tool deletes it.
class ToolOptions : public QWidget {
    Q_OBJECT
public:
    ToolOptions();

    void setTool(KwTool* tool);
    QLabel* iconLabel() const { return iconLabel_; }
    QStackedWidget* optionsStack() const { return stack_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* iconLabel_;
    QStackedWidget* stack_;
};
