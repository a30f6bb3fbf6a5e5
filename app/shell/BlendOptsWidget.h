#pragma once

#include <QObjectCleanupHandler>
#include <QWidget>

class BlendingStuff;
class QBoxLayout;

/// The base of the blending option panels: builds its controls once, then shows the
/// document's settings, or, when it persists and "Restore from Last Session" is on, writes
/// the values its settings-backed widgets restored into the document.
class BlendOptsWidget : public QWidget {
    Q_OBJECT
public:
    explicit BlendOptsWidget(bool persists);
    ~BlendOptsWidget() override;

    /// Creates the layout and the controls once; later calls do nothing.
    void buildLayout();
    /// The controls show the settings (null: nothing after building).
    virtual void loadFrom(BlendingStuff* stuff) = 0;
    /// The controls' values go into the settings (null: nothing).
    virtual void saveTo(BlendingStuff* stuff) = 0;
    virtual void createControls(QBoxLayout* layout) = 0;

    bool persists() const { return persists_; }
    /// The settings a panel edits: the active Patch's, else the image's.
    static BlendingStuff* targetSettings();
    /// "Restore from Last Session" (false without preferences).
    static bool restoresLastSession();

protected:
    /// Drawn by the style, so style sheets can give the panel a background.
    void paintEvent(QPaintEvent* event) override;
    /// Deletes with the panel what it made without a parent.
    void keepUntilDestroyed(QObject* object) { cleanup_.add(object); }

private:
    bool persists_;
    QObjectCleanupHandler cleanup_;
};
