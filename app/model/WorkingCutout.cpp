/*
 * Writes the pixels of a working image to a cut-out file. The pixel type selects which view goes
 * to writeRgbaFile, and the 0..32768 type passes through a temporary widened buffer first.
 * writeCutout wraps writeCutoutFile with what the user sees: a status message before the write and
 * a report when it fails.
 */
#include "model/WorkingCutout.h"

#include "model/TsSourceImage.h"
#include "support/StatusMessageSink.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// 0..32768 channels become 0..65535: 32768 gives 65535, out-of-range channels stay there.
RgbaBuffer16 widened(const RgbaView16& from)
{
    RgbaBuffer16 wide;
    wide.allocate(from.width, from.height);
    const RgbaView16 to = wide.view();
    for (int y = 0; y < from.height; ++y) {
        const std::uint16_t* src = from.row(y);
        std::uint16_t* dst = to.row(y);
        // The product fits 32 bits even for 65535 * 65535, and the shift divides by 32768, so
        // 16384 becomes 32767. An input of 65535 would give 131068, which is why the minimum is
        // taken before the narrowing cast.
        for (int i = 0; i < 4 * from.width; ++i)
            dst[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>((std::uint32_t{src[i]} * 65535) >> 15, 65535));
    }
    return wide;
}

} // namespace

bool writeCutoutFile(const TsSourceImage& working, const QString& fileName, CutoutFormat format, QString* error)
{
    try {
        switch (working.pixelType()) {
        case SvPixelType::Rgba8: return writeRgbaFile(working.view8(), fileName, format, error);
        case SvPixelType::Rgba16: return writeRgbaFile(working.view16(), fileName, format, error);
        // The widened buffer is a temporary that lives until the return expression ends, so its
        // view stays usable for the whole write.
        case SvPixelType::Rgba32768: return writeRgbaFile(widened(working.view16()).view(), fileName, format, error);
        default: break;
        }
        if (error)
            *error = QStringLiteral("unsupported pixel type");
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("out of memory");
    }
    return false;
}

bool writeCutout(TsSourceImage& working, const QString& fileName, CutoutFormat format)
{
    if (!working.valid())
        return false;
    if (working.pixelType() == SvPixelType::Rgba8 && format == CutoutFormat::Png)
        StatusMessageSink::instance().showMessage(
            QCoreApplication::translate("FileHandler", "Saving cut-out %1...").arg(QFileInfo(fileName).fileName()),
            2000);
    QString error;
    if (writeCutoutFile(working, fileName, format, &error))
        return true;
    tellCutoutNotSaved(fileName, error);
    return false;
}
