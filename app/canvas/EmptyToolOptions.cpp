/*
 * Hands out one lazily made blank panel, held by a QPointer that turns null when its owner deletes
 * it.
 */
#include "canvas/EmptyToolOptions.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget> thePanel; // GUI thread

} // namespace

QWidget* emptyToolOptionsWidget()
{
    if (!thePanel) {
        thePanel = new QWidget;
        auto* layout = new QVBoxLayout(thePanel);
        layout->addStretch();
    }
    return thePanel;
}
