#pragma once

#include <QBrush>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class KwColor;
class QMouseEvent;

/// The swatches under the tools that choose what shows through deleted areas in the Cut-out
/// view: the front entry is the active background. A click on a swatch edits the front
/// entry's colour, a click right of the swatches or a double click brings the back entry
/// to the front.
class BackgroundPicker : public QWidget {
    Q_OBJECT
public:
    struct Background {
        std::unique_ptr<KwColor> colour;
        QPixmap pixmap; ///< the texture, or null for a plain colour
    };

    BackgroundPicker();
    ~BackgroundPicker() override;

    /// The front entry's brush.
    QBrush activeBackground() const;
    QBrush brushAt(int i) const;
    /// Swatch i for the current size: two cells square, each one cell right of and below the
    /// one before; both corners inclusive.
    QRect swatchRect(int i) const;
    const std::vector<std::unique_ptr<Background>>& backgrounds() const { return backgrounds_; }
    /// The last entry to the front.
    void rotate();

    QSize minimumSizeHint() const override;

signals:
    void activeBrushChanged();

private slots:
    void singleClickEvent(const QMouseEvent* event);
    void doubleClickEvent(const QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<Background>> backgrounds_;
};
