/*
 * Derives the default name for a cut-out and turns the name picked in a save dialog into a file
 * name and format that agree. chooseCutoutFile first completes a bare name from the selected
 * filter, then judges the suffix of the result, so an extension taken from a filter passes the
 * same check as a typed one. Nothing here touches a file's contents or keeps state between calls.
 */
#include "io/CutoutFileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString inFileHandler(const char* text, const char* comment = nullptr)
{
    // The comment is part of the translation lookup, so rewording it at a call loses the existing
    // translation.
    return QCoreApplication::translate("FileHandler", text, comment);
}

// The folder and name without the last suffix: the stem every derived name starts from.
QString folderAndBaseName(const QString& fileName)
{
    if (fileName.isEmpty())
        return QDir::currentPath() + QLatin1Char('/');
    const QFileInfo info(fileName);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

CutoutFormat formatOfSuffix(const QString& suffix, bool* known)
{
    const QString lower = suffix.toLower();
    *known = lower == QLatin1String("png") || lower == QLatin1String("tif") || lower == QLatin1String("tiff");
    return lower.startsWith(QLatin1String("tif")) ? CutoutFormat::Tiff : CutoutFormat::Png;
}

} // namespace

QString exportFileFilters()
{
    // Each filter must end in one pattern and its closing parenthesis, since filterExtension cuts
    // exactly one character off the end.
    return QStringLiteral("%1 %2").arg(QStringLiteral("Portable Network Graphics"), QStringLiteral("(*.png)"))
           + QStringLiteral(";;%1 (*.tif)").arg(QStringLiteral("Tagged Image File Format"));
}

QString filterExtension(const QString& filter)
{
    const qsizetype dot = filter.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || filter.size() - 1 <= dot)
        return {};
    return filter.mid(dot, filter.size() - 1 - dot);
}

QString defaultCutoutFileName(const QString& imageFileName)
{
    return folderAndBaseName(imageFileName)
           + inFileHandler("Cutout", "String added to the original filename to construct the default name of the "
                                     "output file");
}

CutoutFileChoice chooseCutoutFile(const QString& chosen, const QString& selectedFilter)
{
    CutoutFileChoice choice;
    if (chosen.isEmpty())
        return choice;
    choice.fileName = chosen;
    if (QFileInfo(chosen).suffix().isEmpty()) {
        const QString extension = filterExtension(selectedFilter);
        // A filter ending in "(*.)" yields a lone ".", which the size test turns into ".png".
        choice.fileName += extension.size() > 1 ? extension : QStringLiteral(".png");
    }
    const QFileInfo info(choice.fileName);
    bool known = false;
    choice.format = formatOfSuffix(info.suffix(), &known);
    if (!known) {
        // Only the suffix is chopped and its dot stays: "a.jpg" becomes "a." and then "a.png".
        const QString replaced = choice.fileName.chopped(info.suffix().size()) + QStringLiteral("png");
        choice.warning = inFileHandler("<p>To preserve the transparency of the background, cut-outs can be saved "
                                       "only in PNG or TIF format.</p><p>The filename: <font color=blue>%1</font> "
                                       "will be replaced by <font color=blue>%3</font></p>")
                             .arg(info.fileName(), QFileInfo(replaced).fileName());
        choice.fileName = replaced;
        // Needed because formatOfSuffix tests only the prefix: "tifx" is unknown yet comes back as
        // Tiff.
        choice.format = CutoutFormat::Png;
    }
    // Also true when an extension was merely appended, which leaves warning empty.
    choice.adjusted = choice.fileName != chosen;
    return choice;
}
