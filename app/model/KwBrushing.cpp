#include "model/KwBrushing.h"

#include "model/KwModel.h"

KwBrushing::KwBrushing(const QColor& colour, QObject* parent) : QObject(parent), brushing_(colour)
{
    KwModel::instance()->addBrushStroke(this);
}

KwBrushing::~KwBrushing()
{
    KwModel::instance()->removeBrushStroke(this);
}
