/*
 * Saves cutout images and trimaps as PNG files and reports how a trimap save went. Both kinds go
 * through writePng, which replaces the target only once the whole image has been encoded and
 * committed; a cutout is first painted over a checkerboard. Failure reasons travel back through an
 * optional string, which saveTrimap passes on to the log and the message box.
 */
#include "io/CutoutExport.h"

#include "io/CheckedSaveFile.h"
#include "support/Prompter.h"

#include <QFileInfo>
#include <QPainter>

namespace {

bool writePng(const QImage& image, const QString& fileName, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("no image"));
    CheckedSaveFile file(fileName);
    if (!file.openForWriting())
        return fail(file.reason());
    // A failed write and a failed encoding both end up here; the file's own reason is used when it
    // has one.
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return fail(file.reason().isEmpty() ? QStringLiteral("the image could not be encoded") : file.reason());
    }
    return file.commitChecked() || fail(file.reason());
}

} // namespace

QPixmap cutoutBackgroundTile()
{
    QPixmap tile(80, 80);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    // Two grey squares on the diagonal of a white tile make a checkerboard of 40-pixel squares
    // when repeated.
    painter.fillRect(40, 0, 40, 40, QColor(Qt::darkGray));
    painter.fillRect(0, 40, 40, 40, QColor(Qt::darkGray));
    return tile;
}

QImage flattenedCutout(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    // An empty input gives a null image, which writePng then refuses with "no image".
    if (flat.isNull())
        return flat;
    QPainter painter(&flat);
    painter.drawTiledPixmap(flat.rect(), cutoutBackgroundTile());
    painter.drawImage(0, 0, image);
    return flat;
}

bool writeFlattenedCutout(const QImage& image, const QString& fileName, QString* reason)
{
    return writePng(flattenedCutout(image), fileName, reason);
}

QString trimapFileName(const QString& imageFileName)
{
    const QFileInfo info(imageFileName);
    // Only the last suffix is dropped: photo.v2.jpg becomes photo.v2_trimap.png in the same
    // folder. Both parts go into one arg call, so a %1 or %2 within the path is not replaced.
    return QStringLiteral("%1/%2_trimap.png").arg(info.absolutePath(), info.completeBaseName());
}

bool writeTrimapFile(const QImage& trimap, const QString& imageFileName, QString* reason)
{
    return writePng(trimap, trimapFileName(imageFileName), reason);
}

void tellTrimapSaved(const QString& imageFileName, bool saved, const QString& reason)
{
    const QString name = trimapFileName(imageFileName);
    if (!saved)
        logSaveFailure(QStringLiteral("the trimap"), name, reason);
    Prompter::current().ask(QMessageBox::Information, Prompter::dialogParent(), QStringLiteral("Save Trimap"),
                            QStringLiteral("Save trimap to\n%1\n\n%2")
                                .arg(name, saved ? QStringLiteral("OK") : QStringLiteral("Failed: ") + reason),
                            QMessageBox::Ok);
}

bool saveTrimap(const QImage& trimap, const QString& imageFileName)
{
    QString reason;
    const bool saved = writeTrimapFile(trimap, imageFileName, &reason);
    tellTrimapSaved(imageFileName, saved, reason);
    return saved;
}
