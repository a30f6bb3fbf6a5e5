/*
 * Shows the active patch's settings in a floating window made of two stacked pages, one for a
 * patch and one for none. Signals of the shared KwModel drive it: a change of active region picks
 * the page and loads the panels through showPatch, and a permanent change also decides whether the
 * window is wanted. The protection and separate-analysis boxes write back to the active patch.
 * Ticking the latter may start an analysis, and its slot depends on a strict order of steps.
 */
#include "shell/RegionalProperties.h"

#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "shell/CommonBlendOptsWidget.h"
#include "shell/EdgeDetectionOptions.h"
#include "support/HelpLinks.h"
#include "shell/RegionBlendOptsWidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kRegionsHelpPage = QStringLiteral("4-Tessaro_Tools/Working_with_Regions.htm");

} // namespace

RegionalProperties::RegionalProperties(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Patch Properties"), tr("Patch Properties"), menu, shortcutText)
{
    pages_ = new QStackedWidget;
    auto* patchPage = new QWidget;
    auto* patchLayout = new QVBoxLayout(patchPage);

    protectBox_ = new QCheckBox(tr("Protect Patch"));
    protectBox_->setToolTip(tr("Check to prevent mask(s) being changed in this Patch"));
    protectBox_->setWhatsThis(
        tr("<p><b>Protect Patch</b></p><p>Check the Protect Patch check box to prevent any further masking in that "
           "Patch. To edit a protected Patch uncheck the check box.</p><p><b><i>Consider:</i></b> Turning on Protect "
           "Patch once you are satisfied with masking inside a Patch. Otherwise masking <b>Local</b> and "
           "<b>Global</b> masks outside the Patch will affect your mask selections in the Patch.</p>") +
        learnMoreLink(kRegionsHelpPage));
    // clicked is used so that the setChecked in showPatch does not write the protection back to
    // the patch.
    connect(protectBox_, &QCheckBox::clicked, this, &RegionalProperties::protectionCheckBoxClickedSlot);

    KwModel* model = KwModel::instance();
    connect(model, &KwModel::protectionChanged, this, &RegionalProperties::protectionChangedSlot);
    connect(model, &KwModel::activeRegionChanged, this,
        qOverload<KwRegion*, KwModel::Permanence>(&RegionalProperties::updateVisibilitySlot));

    auto* tabs = new QTabWidget;
    tabs->addTab(buildEdgeFindingPage(), tr("Edge Finding"));
    tabs->addTab(buildBlendingPage(), tr("Edge Blending"));
    patchLayout->addWidget(tabs);
    patchLayout->addWidget(protectBox_);

    // The order of these two calls fixes the page numbers that activeRegionChangedSlot relies on:
    // 0 without a patch, 1 with one.
    pages_->addWidget(buildNoPatchPage());
    pages_->addWidget(patchPage);
    pages_->setCurrentIndex(0);
    setWidget(pages_);

    // A second connection to the same signal, which leaves out the permanence: the contents follow
    // temporary changes too, while visibility follows permanent ones only. Qt calls slots in the
    // order they were connected, so visibility is settled before the page changes.
    connect(model, &KwModel::activeRegionChanged, this,
        [this](KwRegion* region, KwModel::Permanence) { activeRegionChangedSlot(region); });
    setResizable(false);
}

RegionalProperties::~RegionalProperties()
{
    // Deleted here, ahead of the other child widgets, while this object is still whole. A deleted
    // QObject leaves its parent's child list, so the base class does not delete it again.
    delete edgePanel_;
}

QWidget* RegionalProperties::buildEdgeFindingPage()
{
    edgePanel_ = new EdgeDetectionOptions(false);
    separateBox_ = new QGroupBox(tr("Analyze Patch Separately"));
    separateBox_->setToolTip(tr("Modify Edge Finding settings for this Patch"));
    separateBox_->setWhatsThis(tr("<p><b>Analyze Patch Separately</b></p><p>Applies a separate set of <b>Edge "
                                  "Finding</b> settings to a Patch &mdash; rather than those for the whole "
                                  "image.</p>") +
                               learnMoreLink(kRegionsHelpPage));
    // Qt disables the children of an unticked group box, so the edge panel inside can be used only
    // while the box is ticked.
    separateBox_->setCheckable(true);
    separateBox_->setChecked(false);
    connect(separateBox_, &QGroupBox::clicked, this, &RegionalProperties::regSmegCheckBoxStateChangedSlot);
    auto* boxLayout = new QVBoxLayout(separateBox_);
    boxLayout->addWidget(edgePanel_);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(separateBox_);
    layout->addStretch();
    return page;
}

QWidget* RegionalProperties::buildBlendingPage()
{
    blendPanel_ = new CommonBlendOptsWidget(false, false); // builds its layout itself
    // Both slots are private: connected by name.
    connect(KwModel::instance(), SIGNAL(imageBlendRatioChanged(float)), blendPanel_,
        SLOT(imageBlendRatioChangedSlot(float)));
    complexBlendPanel_ = new RegionBlendOptsWidget;
    // Must come before the next line, which uses the layout that this call makes.
    complexBlendPanel_->buildLayout();
    complexBlendPanel_->layout()->setContentsMargins(0, 0, 0, 0);
    // Connections by name are checked only at run time: if either signature changes, the code
    // still compiles and the link is lost with just a warning. It is made before any patch is
    // loaded, so the first load's signal gets through.
    connect(complexBlendPanel_, SIGNAL(enableStandardBlending(bool)), blendPanel_,
        SLOT(enableStandardBlendingSlot(bool)));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(9);
    layout->addWidget(blendPanel_);
    layout->addWidget(complexBlendPanel_);
    layout->addStretch();
    return page;
}

QWidget* RegionalProperties::buildNoPatchPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QLabel(tr("No Active Patch")));
    row->addStretch();
    layout->addLayout(row);
    return page;
}

void RegionalProperties::resolutionChangedSlot(int oldRes, int newRes)
{
    edgePanel_->resolutionChangedSlot(oldRes, newRes);
}

void RegionalProperties::updateVisibilitySlot()
{
    // Both conditions must hold: an active patch does not bring the window back while
    // closedByUser() is true.
    setWantedVisible(!closedByUser() && KwModel::instance()->activeRegion() != nullptr);
}

void RegionalProperties::updateVisibilitySlot(KwRegion*, KwModel::Permanence permanence)
{
    // A Patch set aside for a stroke and restored after it neither shows nor hides the window.
    if (permanence == KwModel::Permanent)
        updateVisibilitySlot();
}

void RegionalProperties::activeRegionChangedSlot(KwRegion* region)
{
    if (!region) {
        pages_->setCurrentIndex(0);
        return;
    }
    pages_->setCurrentIndex(1);
    showPatch(region);
}

void RegionalProperties::protectionChangedSlot(KwRegion* region)
{
    // A change to a patch that is not active is passed over, as showPatch would put that patch's
    // settings into the panels.
    if (region && region == KwModel::instance()->activeRegion())
        showPatch(region);
}

void RegionalProperties::protectionCheckBoxClickedSlot(bool on)
{
    if (KwRegion* active = KwModel::instance()->activeRegion())
        active->setProtected(on);
}

void RegionalProperties::showPatch(KwRegion* region)
{
    blendPanel_->loadFrom(&region->blending());
    // Loaded after blendPanel_, because this load emits enableStandardBlending, which then reaches
    // a panel already holding the same patch's values.
    complexBlendPanel_->loadFrom(&region->blending());
    linkSegmentation(&region->segmentation());
    protectBox_->setChecked(region->isProtected());
}

void RegionalProperties::linkSegmentation(SegmentationStuff* stuff)
{
    edgePanel_->link(stuff);
    // linkedOptions() is read only after link, so the values shown belong to the new scope. A null
    // scope leaves the box below unticked.
    edgePanel_->showValues(edgePanel_->linkedOptions());
    separateBox_->setChecked(stuff && stuff->isChecked());
}

void RegionalProperties::regSmegCheckBoxStateChangedSlot()
{
    KwModel* model = KwModel::instance();
    KwRegion* active = model->activeRegion();
    // With no active patch the model's own segmentation takes the change. The flag is stored first
    // because the steps below read it back.
    SegmentationStuff* stuff = active ? &active->segmentation() : model->segmentation();
    stuff->setChecked(separateBox_->isCheckable() && separateBox_->isChecked());
    // The analysis request announces the change itself: the listeners hear it once.
    const bool analyses = stuff->isChecked() && edgePanel_->linkedOptions() == &stuff->options();
    // `analyses` is worked out before the panel is linked again: it is true only when the box is
    // ticked and the panel already stands on this scope's own options. Unticking therefore emits
    // here and starts no analysis.
    if (!analyses)
        emit model->smegChanged();
    linkSegmentation(stuff);
    emit model->ownSmegStatusChanged(stuff->owner());
    if (analyses) {
        // The options are saved before the analysis starts, and shown again once it returns so
        // that the panel matches what they hold by then.
        edgePanel_->linkedOptions()->saveAll();
        stuff->analyseImage(edgePanel_);
        edgePanel_->showValues(edgePanel_->linkedOptions());
    }
    edgePanel_->setEnablednessOfButtons();
    // Asked for last, when flag, link and any analysis are settled.
    model->signalDirtyImageSlot(PatchPreviewWanted(0));
}
