#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class PersistentOptions;
class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

/// The modal "Workspace Settings" dialog over the preferences: a General page with the two
/// start-up choices and the pen-pressure switch, and a Colors page with every workspace
/// colour's tool button. Colour changes are in use at once; `applyResult` commits them on
/// OK and reverts them on Cancel, and takes the switches on OK. `exec` runs the dialog and
/// then `applyResult`; tests press OK or Cancel and call `applyResult` without a modal loop.
class TsAppPrefsDialog : public QDialog {
    Q_OBJECT
public:
    /// Throws std::logic_error when there are no persistent options.
    explicit TsAppPrefsDialog(QWidget* parent = nullptr);
    /// Remembers the tab shown and gives the colours' tool buttons back (no parent).
    ~TsAppPrefsDialog() override;

    /// Runs the dialog modally and applies its result; answers it (1 accepted).
    int exec() override;
    /// The step after the modal loop: result 1 (accepted) takes the switches and commits
    /// the colours, anything else reverts the colours. Nothing is written to the settings.
    void applyResult(int result);

    QTabWidget* tabs() const { return tabs_; }
    QRadioButton* useDefaultsButton() const { return useDefaults_; }
    QRadioButton* restoreFromLastSessionButton() const { return restoreFromLastSession_; }
    QCheckBox* tabletPressureBox() const { return tabletPressure_; }
    QGridLayout* colorsGrid() const { return colorsGrid_; }
    QPushButton* restoreDefaultsButton() const { return restoreDefaults_; }
    QDialogButtonBox* buttonBox() const { return buttons_; }

private:
    QWidget* buildGeneralPage();
    QWidget* buildColorsPage();

    PersistentOptions& options_;
    QTabWidget* tabs_ = nullptr;
    QRadioButton* useDefaults_ = nullptr;
    QRadioButton* restoreFromLastSession_ = nullptr;
    QCheckBox* tabletPressure_ = nullptr;
    QGridLayout* colorsGrid_ = nullptr;
    QPushButton* restoreDefaults_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QList<QPointer<QToolButton>> colourButtons_;   // lent by the colours
};
