#pragma once
// What the tool tests share: a document over the fake engine (image, main session, status
// image, queue), the inert tool, hooks that log what the main window would be asked, and
// mouse events delivered the way the canvas delivers them.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"

#include "canvas/KwTool.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"

#include <QMouseEvent>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace toolstest {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

inline quintptr word(const void* handle)
{
    return reinterpret_cast<quintptr>(handle);
}

/// One mouse event as the canvas hands it on: updateDragState, then the tool's handler.
enum class Mouse { Press, Move, Release, DoubleClick };

inline void send(KwTool& tool, Mouse kind, QPointF at, Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    static const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease,
        QEvent::MouseButtonDblClick};
    const QEvent::Type type = types[int(kind)];
    // A move carries the held buttons and no button; a release no longer holds its button.
    const Qt::MouseButton changed = kind == Mouse::Move ? Qt::NoButton : button;
    const Qt::MouseButtons held = kind == Mouse::Release ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, at, changed, held, modifiers);
    tool.updateDragState(&event);
    switch (kind) {
    case Mouse::Press: tool.mousePressed(&event, at.x(), at.y()); break;
    case Mouse::Move: tool.mouseMoved(&event, at.x(), at.y()); break;
    case Mouse::Release: tool.mouseReleased(&event, at.x(), at.y()); break;
    case Mouse::DoubleClick: tool.mouseDoubleClicked(&event, at.x(), at.y()); break;
    }
}

/// A left-button drag through the points, released at the last one.
inline void drag(KwTool& tool, const std::vector<QPointF>& points)
{
    send(tool, Mouse::Press, points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        send(tool, Mouse::Move, points[i]);
    send(tool, Mouse::Release, points.back());
}

class ToolsFixture : public ::testing::Test {
protected:
    ToolsFixture()
    {
        QSettings().clear(); // protect boxes and sizes of earlier tests persist
        qRegisterMetaType<KwRegion*>();
        model.setImages(&source, nullptr);
        main = fake.makeSession(kWidth, kHeight);
        model.segmentation()->setSession(main);
        model.segmentation()->setChecked(true);
        model.setStatusImage(fake.makeStatusImage(kWidth, kHeight));
        KwTool::Hooks hooks;
        hooks.showInOptionsBar = [this](KwTool* tool) { log << "options " + tool->name(); };
        hooks.ensureViewTab = [this](int tabs, int preferred) {
            log << QStringLiteral("view tab %1/%2").arg(tabs).arg(preferred);
        };
        hooks.clearColourHighlight = [this] { log << "clear highlight"; };
        KwTool::setHooks(hooks);
        QObject::connect(&model, &KwModel::toolChanged, [this](KwTool* tool) { log << "changed " + tool->name(); });
        noTool = std::make_unique<NoTool>();
        noTool->installSlot();
        log.clear();
    }
    ~ToolsFixture() override
    {
        waitForIdle(thread, 5000);
        KwTool::setHooks({});
        noTool.reset();
        model.setStatusImage(nullptr);
        model.setImages(nullptr, nullptr);
    }

    void removeImage()
    {
        model.setImages(nullptr, nullptr);
        emit model.tellImageChanged(nullptr);
    }

    /// The calls of function since mark (a count of calls).
    std::vector<FakeCall> since(std::size_t mark, const std::string& function) const
    {
        std::vector<FakeCall> found;
        const std::vector<FakeCall> all = fake.calls();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].function == function)
                found.push_back(all[i]);
        return found;
    }

    /// The fake keeps no analysis: the main session reports a segmentation (or none), and
    /// the image's scope reads it as an analysis's finish step does.
    void markSegmented(bool on)
    {
        main->segmented = on ? 1 : 0;
        model.segmentation()->refreshOutlines();
    }

    FakeSorvane fake;
    TsSourceImage source{rampImage(kWidth, kHeight)};
    KwModel model;
    SorvaneThread thread;
    SvSession* main = nullptr;
    QStringList log;
    std::unique_ptr<NoTool> noTool;
};

} // namespace toolstest
