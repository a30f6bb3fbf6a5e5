#pragma once

#include <QVBoxLayout>

/// A sub-window's own layout: title bar, then content. `widthHint` (-1: none) raises the
/// size-hint width, so a restored width survives a re-layout.
class KwSubWindowLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    QSize sizeHint() const override;
    int widthHint = -1;
};
