/*
 * Paints a channel's caption centred in a strip, turned by 90 degrees when the strip is vertical,
 * and measures the strip from a list of names. The setters store their value and ask for a
 * repaint; paintEvent then gets its text from caption(), so the linked display's mode is read
 * afresh each time.
 */
#include "colour/AxisWidget.h"

#include "colour/ColourDisplay.h"

#include <colourSpace/Channel.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

AxisWidget::AxisWidget(QWidget* parent) : QWidget(parent) {}

// Leaves the cached size hint alone: call resetSizeHint afterwards, or a hint already measured
// keeps its old width and height order.
void AxisWidget::setOrientation(int orientation)
{
    orientation_ = orientation == Qt::Vertical ? Qt::Vertical : Qt::Horizontal;
    update();
}

void AxisWidget::setChannel(int channel)
{
    channel_ = channel;
    update();
}

void AxisWidget::setChannelNames(const QStringList& names)
{
    names_ = names;
    resetSizeHint();
    update();
}

void AxisWidget::resetSizeHint()
{
    sizeHint_.reset();
    updateGeometry();
}

QString AxisWidget::caption() const
{
    QString name;
    switch (channel_) {
    case Dv::colour::hue: name = tr("Hue"); break;
    case Dv::colour::lightness: name = tr("Lightness"); break;
    case Dv::colour::saturation: name = tr("Saturation"); break;
    case Dv::colour::red: name = tr("Red"); break;
    case Dv::colour::green: name = tr("Green"); break;
    case Dv::colour::blue: name = tr("Blue"); break;
    case Dv::colour::nonRgb: name = tr("Non RGB"); break;
    // Leaves before the histogram wording, so an unknown channel gives an empty strip and not
    // "Frequency ()".
    default: return {};
    }
    if (orientation_ == Qt::Vertical && display_ && display_->mode() == ColourDisplay::HistogramMode)
        return tr("Frequency (") + name + QStringLiteral(")");
    return name;
}

QSize AxisWidget::sizeHint() const
{
    if (!sizeHint_) {
        const QFontMetrics metrics(font());
        int w = 1;
        int h = 1;
        for (const QString& name : names_) {
            const QRect r = metrics.boundingRect(name);
            w = std::max(w, r.width());
            h = std::max(h, r.height());
        }
        // Room along the text: a longest name of 60 by 14 pixels gives 70 by 14, or 14 by 70 when
        // vertical.
        w += 10;
        sizeHint_ = orientation_ == Qt::Vertical ? QSize(h, w) : QSize(w, h);
    }
    return *sizeHint_;
}

void AxisWidget::paintEvent(QPaintEvent*)
{
    const QString text = caption();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const QRect box = metrics.boundingRect(text);
    const bool vertical = orientation_ == Qt::Vertical;
    const int length = vertical ? height() : width();
    const int thickness = vertical ? width() : height();
    const int a = (length - box.width()) / 2;
    const int b = (thickness - box.height()) / 2 + metrics.ascent();
    if (!vertical) {
        painter.drawText(a, b, text);
        return;
    }
    // Centred, reading from bottom to top.
    painter.translate(b, a + box.width());
    // After the turn, text runs upwards from the translated origin: at height 200 and text width
    // 60, it starts at y = 130 and ends at 70.
    painter.rotate(-90);
    painter.drawText(0, 0, text);
}
