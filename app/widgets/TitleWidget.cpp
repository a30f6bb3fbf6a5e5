/*
 * Lays out a stretching title beside the close button and colours bar and text through palettes.
 */
#include "widgets/TitleWidget.h"

#include "widgets/TitleButton.h"

#include <QHBoxLayout>
#include <QLabel>

TitleWidget::TitleWidget(QWidget* parent)
    : QWidget(parent), label_(new QLabel(QStringLiteral("Title"), this)),
      button_(new TitleButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_, 1);
    layout->addWidget(button_, 0, Qt::AlignVCenter);

    QPalette barPalette = palette();
    barPalette.setColor(QPalette::All, QPalette::Window, QColor(kColour));
    setPalette(barPalette);
    // Without this a plain child widget does not paint its Window colour.
    setAutoFillBackground(true);
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::All, QPalette::WindowText, QColor(255, 255, 255));
    label_->setPalette(labelPalette);
    // Starts hidden because a sub-window begins as a floating tool window; docking shows the bar.
    hide();
}
