#pragma once
// Small helpers the application tests share.

#include "QtPrinters.h"

#include "model/TsSourceImage.h"

#include <QImage>

#include <string>

class SorvaneThread;

/// Why a screenshot test cannot run here (it needs an X server and ImageMagick's import);
/// empty when it can.
std::string screenshotSkipReason();

/// The largest difference of the red, green and blue values of two pixels.
int pixelDifference(QRgb a, QRgb b);

/// Runs the event loop until the thread has no current and no queued command; false after
/// timeoutMs without getting there.
bool waitForIdle(SorvaneThread& thread, int timeoutMs = 60000);

/// An ARGB32 image of colour ramps, opaque except a transparent 8 × 6 block at the top left
/// and a half-transparent one beside it.
QImage rampImage(int width, int height);

/// A status image in workspace pixels (Indexed8, every byte value), placed at offset.
QImage statusBlock(int width, int height, unsigned char value, QPoint offset = {});

/// A source image that reports its own end, so tests see when a command frees it.
class TrackedSourceImage : public TsSourceImage {
public:
    TrackedSourceImage(const QImage& image, bool* freed) : TsSourceImage(image), freed_(freed) {}
    ~TrackedSourceImage() override { *freed_ = true; }

private:
    bool* freed_;
};
