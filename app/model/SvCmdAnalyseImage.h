#pragma once

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"

#include <QPointer>

class KwRegion;
class SegmentationStuff;

/// Edge finding for the image or a Patch, with the applied values of the scope's options.
/// A Patch analysed separately gets its analysis sub-session made here on first use. A
/// failed or cancelled analysis gives the options their saved values back as applied ones.
class SvCmdAnalyseImage : public SorvaneCommand {
public:
    SvCmdAnalyseImage(KwModel* model, KwRegion* region, SegmentationStuff* stuff);
    ~SvCmdAnalyseImage() override;

    /// The factory SegmentationStuff::analyseImage uses.
    static SorvaneCommand* make(KwModel* model, KwRegion* region, SegmentationStuff* stuff);

    QString parameters() const override;
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool countsAsChange() const override { return false; }

    float tolerance() const { return tolerance_; }
    int edgeWidth() const { return edgeWidth_; }
    int contrastAndTexture() const { return contrastAndTexture_; }

private:
    QPointer<SegmentationStuff> stuff_;
    SvSession* parent_ = nullptr;
    SvStatusRecord record_{};
    SvSession* analysisSession_ = nullptr;
    SvSession* newSubSession_ = nullptr;
    float tolerance_;
    int edgeWidth_;
    int contrastAndTexture_;
};
