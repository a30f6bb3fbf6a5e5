/*
 * Waits for an engine thread to fall idle, builds images with known pixels, measures colour
 * differences and checks for screenshot tools, each function standing alone without shared state.
 */
#include "AppTestSupport.h"

#include "engine/SorvaneThread.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

bool waitForIdle(SorvaneThread& thread, int timeoutMs)
{
    const auto idle = [&thread] { return !thread.currentCommand() && thread.isQueueEmpty(); };
    QDeadlineTimer deadline(timeoutMs);
    // closureComplete may start new work (a session reopening), so wait again until idle.
    while (!idle() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&thread, &SorvaneThread::queueEmptied, &loop, &QEventLoop::quit);
        QObject::connect(&thread, &SorvaneThread::closureComplete, &loop, &QEventLoop::quit);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Each round gets only what is left of the one deadline, so many rounds together still
        // keep to timeoutMs; the floor of 1 covers a deadline that runs out just before this line.
        guard.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    return idle();
}

QImage rampImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // Dividing by the size keeps the ramps below 255: at width 100 the last column has red 99 *
    // 255 / 100 = 252.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, (x + y) % 256, 255));
    // The extra bounds clip the block in images smaller than 16 × 6.
    for (int y = 0; y < 6 && y < height; ++y)
        for (int x = 0; x < 16 && x < width; ++x)
            image.setPixel(x, y, qRgba(10, 20, 30, x < 8 ? 0 : 128));
    return image;
}

QImage statusBlock(int width, int height, unsigned char value, QPoint offset)
{
    QImage block(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    // The table maps index i to grey i, so a block filled with 128 also shows as grey 128.
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    block.setColorTable(table);
    block.fill(value);
    block.setOffset(offset);
    return block;
}

std::string screenshotSkipReason()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server: the xvfb-labelled test runs it under xvfb-run";
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return "ImageMagick's import is not installed (scripts/setup installs imagemagick)";
    return {};
}

int pixelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
