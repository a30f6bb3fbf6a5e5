#pragma once

#include "support/PersistentWidget.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

/// The status bar's view controls: object edges shown, mask opacity and workspace
/// resolution. The edges box and the slider are kept in the settings always, the resolution
/// only while "Restore from Last Session" is on.
class ViewOptions : public QWidget {
    Q_OBJECT
public:
    ViewOptions();
    ~ViewOptions() override;

    /// The live panel; null while none exists.
    static ViewOptions* instance();
    /// The slider's place in its range as 0..1; 0.5 without a panel.
    static double maskOpacity();
    /// Whether object edges are to be shown; true without a panel.
    static bool showObjectEdges();

    QCheckBox* showEdgesBox() const { return showEdgesBox_; }
    QSlider* opacitySlider() const { return opacitySlider_; }
    QLabel* opacityLabel() const { return opacityLabel_; }
    QComboBox* resolutionBox() const { return resolutionBox_; }

signals:
    void modified();
    void showVectorEdges(bool show);
    void opacityChanged(int value);

public slots:
    void syncResolutionSlot(int, int newRes);
    void setShowVectorEdges(bool show);
    void setShowVectorEdgesEnabled(bool enabled);

private slots:
    void changeResolutionSlot(QString text);
    void showVectorEdgesSlot(bool show);
    void updateMaskLabel(int value);

private:
    void buildEdgesPart();
    void buildOpacityPart();
    void buildResolutionPart();
    void fillResolutionBox();
    void addSeparator();

    QHBoxLayout* layout_;
    PersistentWidget<QCheckBox, bool>* showEdgesBox_ = nullptr;
    PersistentWidget<QSlider, int>* opacitySlider_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    PersistentWidget<QComboBox, QString>* resolutionBox_ = nullptr;
    QMap<QString, int> resolutionMap_;
    /// The user's choice while the edges box is disabled (taken on the first disabling).
    bool rememberedEdges_ = true;
    bool edgesRemembered_ = false;
};
