/*
 * Lifts a 240 pixel hint to a widthHint of 300, never lowering it.
 */
#include "widgets/KwSubWindowLayout.h"

QSize KwSubWindowLayout::sizeHint() const
{
    QSize hint = QVBoxLayout::sizeHint();
    if (widthHint > hint.width())
        hint.setWidth(widthHint);
    return hint;
}
