// Drops, Tab keys and click telling, each through its Qt events.
#include "canvas/DragDropReceiver.h"
#include "canvas/MouseClickFilter.h"
#include "canvas/TabFilter.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What one drop produced: each file name signalled, the number of images signalled, and whether
// the event ended accepted. The defaults describe a refused drop, so a case that expects nothing
// compares against an untouched result.
struct DropResult { QStringList files; int images = 0; bool accepted = false; };

DropResult drop(QMimeData& data)
{
    // The receiver lives just for this call. instance() must point to it meanwhile, and the two
    // connections, which write into the local result by reference, end with it.
    DragDropReceiver receiver;
    EXPECT_EQ(DragDropReceiver::instance(), &receiver);
    DropResult result;
    QObject::connect(&receiver, &DragDropReceiver::droppedFilename,
                     [&](const QString& name) { result.files << name; });
    QObject::connect(&receiver, &DragDropReceiver::droppedImage, [&](const QImage&) { ++result.images; });
    QDropEvent event(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts refused, so an accepted result can only come from handleDrop().
    event.setAccepted(false);
    receiver.handleDrop(&event);
    result.accepted = event.isAccepted();
    return result;
}

} // namespace

TEST(DragDropReceiver, FilesImagesAndRefusals)
{
    QTemporaryDir dir;
    // Only photo.png is written to the temporary folder. The "missing file" case relies on
    // gone.png never being created there.
    const QString file = dir.filePath("photo.png");
    QImage(4, 4, QImage::Format_ARGB32).save(file);
    const QImage image(3, 3, QImage::Format_ARGB32);

    struct Case { const char* name; QList<QUrl> urls; bool withImage; QStringList files; int images; };
    const Case cases[] = {
        {"local file", {QUrl::fromLocalFile(file)}, false, {file}, 0},
        {"first url only", {QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.path())}, false, {file}, 0},
        {"folder", {QUrl::fromLocalFile(dir.path())}, true, {}, 0},
        {"missing file", {QUrl::fromLocalFile(dir.filePath("gone.png"))}, false, {}, 0},
        {"remote url beats image", {QUrl("http://example.invalid/a.png")}, true, {}, 0},
        {"image alone", {}, true, {}, 1},
        {"nothing usable", {}, false, {}, 0},
    };
    for (const Case& c : cases) {
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (c.withImage)
            data.setImageData(image);
        // canAccept() looks at the kind of data, not its usefulness: a folder or a missing file
        // passes here, yet the drop below must refuse it. The empty case makes no claim about
        // canAccept().
        if (!c.urls.isEmpty() || c.withImage) {
            EXPECT_TRUE(DragDropReceiver::canAccept(&data)) << c.name;
        }
        const DropResult r = drop(data);
        EXPECT_EQ(r.files, c.files) << c.name;
        EXPECT_EQ(r.images, c.images) << c.name;
        // The event must end accepted exactly when something was signalled: "image alone" expects
        // 1 image, so true; "folder" expects no file and no image, so false, although it carries
        // an image too.
        EXPECT_EQ(r.accepted, !c.files.isEmpty() || c.images > 0) << c.name;
    }
    QMimeData text;
    text.setText("words");
    EXPECT_FALSE(DragDropReceiver::canAccept(&text));
    // The receivers made in drop() are gone by now, so the instance pointer must have been
    // cleared.
    EXPECT_EQ(DragDropReceiver::instance(), nullptr);
}

TEST(TabFilter, TabKeysBecomeSignalsAndKeepFocus)
{
    QWidget window;
    auto* first = new QLineEdit(&window);
    // A second field gives Tab somewhere to go; without it, the focus check at the end would prove
    // little.
    new QLineEdit(&window);
    auto* filter = new TabFilter(first);
    QSignalSpy spy(filter, &TabFilter::tabPressed);
    window.show();
    first->setFocus();
    // A widget gets the keyboard focus only in the active window, so hasFocus() below depends on
    // this call.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(first, Qt::Key_A);
    // Three keys but two signals: the letter must not be reported. The assertion stops the test
    // before at(1) could read past the list.
    ASSERT_EQ(spy.count(), 2);
    // The signal's argument tells the direction: false for Tab, true for Backtab.
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_EQ(first->text(), "a"); // other keys pass
    EXPECT_TRUE(first->hasFocus());
}

TEST(MouseClickFilter, SingleAndDoubleClicksAreToldApart)
{
    QWidget target;
    MouseClickFilter filter;
    target.installEventFilter(&filter);
    QSignalSpy singles(&filter, &MouseClickFilter::singleClick);
    QSignalSpy doubles(&filter, &MouseClickFilter::doubleClick);
    EXPECT_GT(MouseClickFilter::doubleClickInterval(), 0);

    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    EXPECT_EQ(singles.count(), 0); // held for the double-click time
    // The wait returns as soon as the signal arrives; the extra two seconds only allow for a slow
    // machine.
    EXPECT_TRUE(singles.wait(MouseClickFilter::doubleClickInterval() + 2000));
    EXPECT_EQ(doubles.count(), 0);

    // A double click as the platform delivers it: press, release, double click, release.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // Qt separates the button that caused the event, left in all of these, from the buttons
        // held afterwards, which is why a release passes NoButton.
        QMouseEvent event(type, QPointF(3, 4), QPointF(3, 4), QPointF(3, 4), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(doubles.count(), 1);
    // Waiting past the interval gives a wrongly held single click time to appear. The count of 1
    // is still the one from the first click.
    QTest::qWait(MouseClickFilter::doubleClickInterval() + 100);
    EXPECT_EQ(singles.count(), 1);

    // Two releases with no double-click event between them: no single click either.
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    QTest::qWait(MouseClickFilter::doubleClickInterval() + 100);
    EXPECT_EQ(singles.count(), 1);
}
