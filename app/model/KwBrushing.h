#pragma once

#include "model/Brushing.h"

#include <QColor>
#include <QObject>

#include <memory>

/// A brush stroke of the document: owns one Brushing and is listed in the model's strokes
/// from construction until it is destroyed or hands its stroke over. GUI thread.
class KwBrushing : public QObject {
    Q_OBJECT
public:
    explicit KwBrushing(const QColor& colour, QObject* parent = nullptr);
    ~KwBrushing() override;

    /// The stroke; only while it has not been handed over.
    Brushing& brushing() { return *brushing_; }
    const Brushing& brushing() const { return *brushing_; }
    /// Hands the stroke to its new owner (the select command) and leaves the model's list,
    /// so nothing draws an object that no longer holds a stroke. Only deletion may follow.
    std::unique_ptr<Brushing> takeBrushing();

private:
    std::unique_ptr<Brushing> brushing_;
};
