#pragma once
// A document over the fake engine large enough for Patches and forced edges, the inert and
// the arrow tool, and the calls of the select command read back by name.

#include "tools/ToolsFixture.h"

#include "canvas/ArrowTool.h"
#include "model/ForcedEdge.h"
#include "model/Rectangle.h"

#include <QPainter>

namespace arrowtest {

using toolstest::drag;
using toolstest::Mouse;
using toolstest::send;

constexpr int kWidth = 200;
constexpr int kHeight = 150;

/// A Patch whose outline is a snapped rectangle.
class RectPatch : public KwRegion {
public:
    RectPatch(KwModel* model, const QRectF& rect) : KwRegion(model), rectangle_(true, rect.topLeft())
    {
        rectangle_.setCorner(rect.bottomRight());
        addToModel();
    }
    Shape* shape() override { return &rectangle_; }
    Rectangle& rectangle() { return rectangle_; }

private:
    Rectangle rectangle_;
};

/// Clicks the corners and double clicks the last one, as the canvas delivers them.
inline void clickPolygon(KwTool& tool, const std::vector<QPointF>& corners)
{
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
        send(tool, Mouse::Press, corners[i]);
        send(tool, Mouse::Release, corners[i]);
        send(tool, Mouse::Move, corners[i + 1], Qt::NoButton);
    }
    send(tool, Mouse::Press, corners.back());
    send(tool, Mouse::Release, corners.back());
    send(tool, Mouse::DoubleClick, corners.back());
    send(tool, Mouse::Release, corners.back());
}

/// Shapes answer hits within the handle radius they were last painted with.
inline void paintWithHandles(Shape& shape, double handleSize = 6)
{
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    shape.paint(&painter, ImageRectF{0, 0, double(kWidth), double(kHeight)}, ShapeWithHandles, handleSize);
}

/// One SvSelect call read back: class, overwrite set, the record's y and height (-1: no
/// record).
struct SelectCall {
    int statusClass;
    int overwrite;
    int recordY;
    int recordHeight;
};

inline SelectCall selectCall(const FakeCall& call)
{
    const QVariantList& a = call.arguments;
    const bool hasRecord = a.size() > 7;
    return {a[a.size() - 3].toInt(), a[a.size() - 2].toInt(), hasRecord ? a[4].toInt() : -1,
        hasRecord ? a[6].toInt() : -1};
}

class ArrowFixture : public ::testing::Test {
protected:
    ArrowFixture()
    {
        QSettings().clear();
        qRegisterMetaType<KwRegion*>();
        model.setImages(&source, nullptr);
        model.segmentation()->setSession(fake.makeSession(kWidth, kHeight));
        model.setStatusImage(fake.makeStatusImage(kWidth, kHeight));
        noTool = std::make_unique<NoTool>();
        arrow = std::make_unique<ArrowTool>();
        noTool->installSlot();
    }
    ~ArrowFixture() override
    {
        waitForIdle(thread, 5000);
        ForcedEdge::setEdgesChanged(false);
        model.deleteAllArrowTargets();
        waitForIdle(thread, 5000);
        arrow.reset();
        noTool.reset();
        model.setStatusImage(nullptr);
        model.setImages(nullptr, nullptr);
    }

    RectPatch* patch(const QRectF& rect)
    {
        auto* p = new RectPatch(&model, rect);
        paintWithHandles(p->rectangle());
        return p;
    }
    ForcedEdge* edge(const QPolygonF& points, int width = 3)
    {
        auto* e = new ForcedEdge(&model, points.first().x(), points.first().y(), width);
        for (qsizetype i = 1; i < points.size(); ++i)
            e->polygon().addPoint(points[i]);
        paintWithHandles(e->polygon());
        return e;
    }
    std::vector<SelectCall> selectsSince(std::size_t mark)
    {
        waitForIdle(thread, 5000);
        std::vector<SelectCall> found;
        const std::vector<FakeCall> all = fake.calls();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].function == "SvSelect")
                found.push_back(selectCall(all[i]));
        return found;
    }
    std::size_t callsSince(std::size_t from, const std::string& function)
    {
        waitForIdle(thread, 5000);
        const std::vector<FakeCall> all = fake.calls();
        std::size_t n = 0;
        for (std::size_t i = from; i < all.size(); ++i)
            n += all[i].function == function;
        return n;
    }
    std::size_t mark()
    {
        waitForIdle(thread, 5000);
        return fake.calls().size();
    }

    FakeSorvane fake;
    TsSourceImage source{rampImage(kWidth, kHeight)};
    KwModel model;
    SorvaneThread thread;
    std::unique_ptr<NoTool> noTool;
    std::unique_ptr<ArrowTool> arrow;
};

} // namespace arrowtest
