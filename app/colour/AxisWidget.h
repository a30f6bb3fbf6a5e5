#pragma once

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>

class ColourDisplay;

/// The caption strip beside (vertical) or below (horizontal) the colour display: the
/// channel's name, centred; a vertical strip whose display is in histogram mode reads
/// "Frequency (" + name + ")". Sized by the longest of the channel names.
class AxisWidget : public QWidget {
    Q_OBJECT
public:
    explicit AxisWidget(QWidget* parent = nullptr);

    /// Qt::Horizontal (1) or Qt::Vertical (2).
    void setOrientation(int orientation);
    int orientation() const { return orientation_; }
    void setChannel(int channel);
    int channel() const { return channel_; }
    /// The names the size hint is measured from; clears the cached hint, updates the geometry.
    void setChannelNames(const QStringList& names);
    /// The display whose mode the vertical caption follows (none: the channel's name).
    void setDisplay(const ColourDisplay* display) { display_ = display; }
    /// Forgets the cached size hint (after an orientation change).
    void resetSizeHint();

    /// The text the strip shows.
    QString caption() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int orientation_ = Qt::Horizontal;
    int channel_ = 0;
    QStringList names_;
    QPointer<const ColourDisplay> display_;
    mutable std::optional<QSize> sizeHint_;
};
