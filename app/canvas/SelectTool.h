#pragma once

#include "canvas/BrushingTool.h"
#include "model/KwRegion.h" // QPointer<KwRegion> needs the whole type

#include <QCheckBox>
#include <QPointer>

#include <memory>

class KwBrushing;

/// The row of the brush table a mask brush is built from.
struct SelectBrushRow {
    const char* name;        ///< untranslated, e.g. "Keep Exact Brush"
    const char* shortcut;
    const char* icon;
    int statusClass;         ///< Keep 2, Delete 4, Complex 8, Unassigned 1 (erase)
    int selectMode;          ///< Exact 0, Local 1, Global 2
    const char* help;        ///< translated text before the learn-more link
};

/// A mask brush: each finished stroke becomes one SvCmdSelect with the brush's class, reach
/// mode and the classes the stroke may overwrite (the protect boxes).
class SelectTool : public BrushingTool {
    Q_OBJECT
public:
    /// row: index into selectBrushTable().
    explicit SelectTool(int row, QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~SelectTool() override;

    static const SelectBrushRow* selectBrushTable();
    static constexpr int kBrushCount = 12;

    virtual int statusClass() const { return row_.statusClass; }
    virtual int selectMode() const { return row_.selectMode; }
    virtual bool mayOverwriteKeep() const;
    virtual bool mayOverwriteDelete() const;
    virtual bool mayOverwriteComplex() const;
    virtual bool needsSegmentation() const { return selectMode() != 0; }
    /// 1 plus 2, 4, 8 for each class the stroke may overwrite.
    int overwriteSet() const;
    QCheckBox* protectBox(int index) const { return protect_[index]; }
    /// The Patch set aside for the stroke in progress, or null.
    KwRegion* setAsideRegion() const;

    QColor cursorColour() const override { return classColour(); }
    QColor strokeColour() const override { return classColour(); }
    bool isEnabled() const override;
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;
    bool usesStrength() const override { return selectMode() != 0; }
    QWidget* extraOptionsWidget() override;
    Brushing* newStroke(double x, double y) override;
    void finishStroke() override;
    Brushing* stroke() const override;
    void dropStroke() override;

private:
    QColor classColour() const;
    void restoreSetAside();

    const SelectBrushRow& row_;
    QPointer<QCheckBox> protect_[3];
    std::unique_ptr<KwBrushing> stroke_; ///< listed in the model's strokes, so the canvas draws it
    QPointer<KwRegion> setAside_;
};

/// The twelve brushes, one per table row.
template <int Row>
class SelectBrush : public SelectTool {
public:
    explicit SelectBrush(QWidget* menu = nullptr, QWidget* toolBar = nullptr) : SelectTool(Row, menu, toolBar) {}
};
using KeepExactTool = SelectBrush<0>;
using DeleteExactTool = SelectBrush<1>;
using ComplexExactTool = SelectBrush<2>;
using EraseExactTool = SelectBrush<3>;
using KeepLocalTool = SelectBrush<4>;
using DeleteLocalTool = SelectBrush<5>;
using ComplexLocalTool = SelectBrush<6>;
using EraseLocalTool = SelectBrush<7>;
using KeepGlobalTool = SelectBrush<8>;
using DeleteGlobalTool = SelectBrush<9>;
using ComplexGlobalTool = SelectBrush<10>;
using EraseGlobalTool = SelectBrush<11>;
