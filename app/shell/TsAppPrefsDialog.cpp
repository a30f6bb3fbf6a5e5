/*
 * Shows the workspace preferences on two tabs and carries the user's choice back into the
 * persistent options. The switches are copied into the widgets when the pages are built and read
 * back only on OK, while the colours change live and are committed or reverted afterwards. The
 * colour buttons are not the dialog's own: they are borrowed from the colours, placed in a grid
 * and detached again in the destructor. A caller that bypasses exec() must call applyResult
 * itself.
 */
#include "shell/TsAppPrefsDialog.h"

#include "support/PersistentOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The tab shown last, for the next dialog of the run.
int lastTabIndex = 0;

PersistentOptions& liveOptions()
{
    // Runs in the constructor's initialiser list, so a missing options object throws before any
    // widget is built.
    PersistentOptions* options = PersistentOptions::instance();
    if (!options)
        throw std::logic_error("TsAppPrefsDialog needs the persistent options");
    return *options;
}

} // namespace

TsAppPrefsDialog::TsAppPrefsDialog(QWidget* parent)
    : QDialog(parent), options_(liveOptions())
{
    setWindowTitle(tr("Workspace Settings"));
    tabs_ = new QTabWidget;
    tabs_->addTab(buildGeneralPage(), tr("General"));
    tabs_->addTab(buildColorsPage(), tr("Colors"));
    // Set after both pages are added, since an index is valid only once its tab exists.
    tabs_->setCurrentIndex(lastTabIndex);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);
}

TsAppPrefsDialog::~TsAppPrefsDialog()
{
    // The child widgets are deleted after this body, in the base destructors, so tabs_ and
    // colorsGrid_ can still be used here.
    lastTabIndex = tabs_->currentIndex();
    // The buttons belong to their colours and serve the next dialog again.
    for (const QPointer<QToolButton>& button : colourButtons_) {
        // Null when the button was destroyed before the dialog.
        if (!button)
            continue;
        colorsGrid_->removeWidget(button);
        // Without this the page would delete the borrowed button together with its other children.
        button->setParent(nullptr);
    }
}

QWidget* TsAppPrefsDialog::buildGeneralPage()
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);

    auto* startUp = new QGroupBox(tr("Start Up"));
    auto* startUpRow = new QHBoxLayout(startUp);
    auto* choices = new QVBoxLayout;
    // Both radio buttons end up under the same group box, which makes them exclusive: checking one
    // below is enough, and applyResult reads only one.
    useDefaults_ = new QRadioButton(tr("Use Defaults"));
    restoreFromLastSession_ = new QRadioButton(tr("Restore from Last Session"));
    choices->addWidget(useDefaults_);
    choices->addWidget(restoreFromLastSession_);
    startUpRow->addLayout(choices);
    startUpRow->addSpacing(10);
    auto* icon = new QLabel;
    const int iconSize = icon->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, icon);
    icon->setPixmap(icon->style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, icon).pixmap(iconSize));
    startUpRow->addWidget(icon);
    startUpRow->addSpacing(10);
    auto* note = new QLabel(tr("These apply to options found on the 'Edge Finding' and 'Edge Blending' "
                               "windows, and the 'Workspace Resolution'"));
    note->setWordWrap(true);
    startUpRow->addWidget(note, 1);
    (options_.persistOptions ? restoreFromLastSession_ : useDefaults_)->setChecked(true);
    pageLayout->addWidget(startUp);

    auto* optionsGroup = new QGroupBox(tr("Options"));
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    tabletPressure_ = new QCheckBox(tr("Wacom Pen pressure controls Brush Size"));
    tabletPressure_->setChecked(options_.useTabletPressure);
    optionsLayout->addWidget(tabletPressure_);
    pageLayout->addWidget(optionsGroup);
    return page;
}

QWidget* TsAppPrefsDialog::buildColorsPage()
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = new QGroupBox;
    colorsGrid_ = new QGridLayout(group);
    restoreDefaults_ = new QPushButton(tr("Restore Defaults"));
    // Two colours a row: button and label at columns 0 and 1, then 2 and 3.
    for (int i = 0; i < int(options_.colours.size()); ++i) {
        // The entry is dereferenced unchecked, so the list must not hold null. With i = 5 the
        // button goes to row 2, column 2 and its label to column 3.
        KwColor& colour = *options_.colours[i];
        const int row = i / 2;
        const int column = (i % 2) * 2;
        QToolButton* button = colour.toolButton();
        colourButtons_.append(button);
        colorsGrid_->addWidget(button, row, column, Qt::AlignLeft);
        auto* label = new QLabel(colour.description());
        label->setToolTip(colour.description());
        colorsGrid_->addWidget(label, row, column + 1, Qt::AlignLeft);
        // One click reaches every colour. The colours outlive the dialog, but the connections end
        // with the sending button.
        connect(restoreDefaults_, &QPushButton::clicked, &colour, &KwColor::restoreDefaultSlot);
    }
    pageLayout->addWidget(group);
    auto* restoreRow = new QHBoxLayout;
    // Equal stretch factors share the row about evenly between the gap and the button.
    restoreRow->addStretch(2);
    restoreRow->addWidget(restoreDefaults_, 2);
    pageLayout->addLayout(restoreRow);
    return page;
}

int TsAppPrefsDialog::exec()
{
    const int result = QDialog::exec();
    // Esc and the window's close button end the loop as rejected, so they revert the colours like
    // Cancel.
    applyResult(result);
    return result;
}

void TsAppPrefsDialog::applyResult(int result)
{
    const bool accepted = result == QDialog::Accepted;
    if (accepted) {
        // Cancel needs no counterpart for the switches, because the options were not touched while
        // the dialog was open.
        options_.persistOptions = restoreFromLastSession_->isChecked();
        options_.useTabletPressure = tabletPressure_->isChecked();
    }
    // Every colour gets one of the two calls, whether or not its button was used.
    for (auto& colour : options_.colours) {
        if (accepted)
            colour->commitChangeSlot();
        else
            colour->revertChangeSlot();
    }
}
