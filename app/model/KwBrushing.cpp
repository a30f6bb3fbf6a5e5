/*
 * Lists a stroke in the model for as long as it holds one; after a hand-over the destructor merely
 * repeats the removal.
 */
#include "model/KwBrushing.h"

#include "model/KwModel.h"

KwBrushing::KwBrushing(const QColor& colour, QObject* parent)
    : QObject(parent), brushing_(std::make_unique<Brushing>(colour))
{
    KwModel::instance()->addBrushStroke(this);
}

KwBrushing::~KwBrushing()
{
    KwModel::instance()->removeBrushStroke(this);
}

std::unique_ptr<Brushing> KwBrushing::takeBrushing()
{
    KwModel::instance()->removeBrushStroke(this);
    return std::move(brushing_);
}
