#pragma once

#include <QObject>

struct SvSession;
class KwRegion;

/// The edge-finding scope of the whole image (no owner) or of one Patch: its engine
/// sessions and whether it is analysed (for a Patch: separately). The session is where the
/// scope's edits happen; the analysis session holds its segmentation. For the image both are
/// the main session; for a Patch the sub-session and, when analysed separately, a second one.
class SegmentationStuff : public QObject {
    Q_OBJECT
public:
    explicit SegmentationStuff(KwRegion* owner = nullptr);
    ~SegmentationStuff() override;

    KwRegion* owner() const { return owner_; }

    SvSession* session() const { return session_; }
    /// Without owner the analysis session follows the session.
    void setSession(SvSession* session);
    SvSession* analysisSession() const { return analysisSession_; }
    void setAnalysisSession(SvSession* session);

    /// For a Patch "Analyze Patch Separately"; for the image set when an image is set.
    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }

    /// The analysis session exists and reports a segmentation. GUI thread, between commands.
    bool hasSegmentation() const;

private:
    KwRegion* owner_;
    SvSession* session_ = nullptr;
    SvSession* analysisSession_ = nullptr;
    bool checked_ = false;
};
