#pragma once

#include "model/Brushing.h"

#include <QColor>
#include <QObject>

/// A brush stroke of the document: owns one Brushing and is listed in the model's strokes
/// from construction to destruction. GUI thread.
class KwBrushing : public QObject {
    Q_OBJECT
public:
    explicit KwBrushing(const QColor& colour, QObject* parent = nullptr);
    ~KwBrushing() override;

    Brushing& brushing() { return brushing_; }
    const Brushing& brushing() const { return brushing_; }

private:
    Brushing brushing_;
};
