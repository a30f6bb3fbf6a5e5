/*
 * Base of the blending option panels: it builds the layout once and ties the controls to the
 * active region's settings, or to the model's when no region is active. On the first build either
 * the widget's values or the settings win, depending on persistence.
 */
#include "shell/BlendOptsWidget.h"

#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "support/PersistentOptions.h"

#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

BlendOptsWidget::BlendOptsWidget(bool persists) : QWidget(nullptr), persists_(persists) {}

BlendOptsWidget::~BlendOptsWidget() = default;

BlendingStuff* BlendOptsWidget::targetSettings()
{
    KwModel* model = KwModel::instance();
    if (KwRegion* region = model->activeRegion())
        return &region->blending();
    return model->blending();
}

bool BlendOptsWidget::restoresLastSession()
{
    const PersistentOptions* options = PersistentOptions::instance();
    return options && options->persistOptions;
}

void BlendOptsWidget::buildLayout()
{
    if (layout())
        return;
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    setLayout(box);
    // The controls must exist before saveTo or loadFrom runs on them.
    createControls(box);
    BlendingStuff* stuff = targetSettings();
    if (persists_ && restoresLastSession())
        saveTo(stuff); // the restored widget values become the document's
    else
        loadFrom(stuff);
}

void BlendOptsWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass needs this for style sheet backgrounds to show.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
