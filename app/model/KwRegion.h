#pragma once

#include "model/ImageRectF.h"
#include "model/SegmentationStuff.h"

#include <Sorvane.h>

#include <QImage>
#include <QObject>

class KwModel;

/// A Patch: a region of the image with its own sub-session (its SegmentationStuff's
/// session). The engine reads the Patch's mask record in place for the sub-session's life.
///
/// This is the core the session commands need; the Patch kinds render their mask from their
/// shape. Here the mask is set directly: an Indexed8 image of workspace pixels, non-zero
/// inside the Patch, whose QImage offset places it in the workspace.
class KwRegion : public QObject {
    Q_OBJECT
public:
    explicit KwRegion(KwModel* model);
    ~KwRegion() override;

    KwModel* model() const { return model_; }
    SegmentationStuff& segmentation() { return segmentation_; }

    void setMask(const QImage& mask);
    const QImage& mask() const { return mask_; }
    /// The engine record of the mask, or null when there is none.
    virtual const SvStatusRecord* maskRecord();
    /// The Patch's outline bounds in image coordinates; empty without a mask.
    virtual ImageRectF bounds() const;

    /// Appends the Patch to the model's list.
    void addToModel();
    /// Submits the sub-session's beginning; owned (or null) is deleted with the command.
    void beginSubSession(QObject* owned = nullptr);
    /// Submits the sub-session's end; toDelete (this Patch for a deletion) is deleted after.
    void endSession(QObject* toDelete);
    /// The sub-session began (SvCmdBeginSubSession): repaints the outline.
    virtual void sessionHasBegun(SvSession* subSession);

private:
    KwModel* model_;
    SegmentationStuff segmentation_;
    QImage mask_;
    SvStatusRecord record_{};
};
