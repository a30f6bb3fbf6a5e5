/*
 * Reads an XML control file that names an input and an output image, and keeps one current reader
 * together with the two paths taken from it. create replaces the reader, and load parses the file
 * and checks both paths. The document, the id index and the paths are stored together only after
 * the last check, so a failed load leaves the earlier values in place.
 */
#include "model/GasPipe.h"

#include "model/ImageReadProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

std::unique_ptr<GasPipe> currentReader;
QString inputPath;
QString outputPath;

// Pre-order walk: each element before its children, so a later duplicate id replaces an
// earlier one in document order.
void indexElements(const QDomElement& element, QHash<QString, QDomElement>& index)
{
    if (element.hasAttribute(QStringLiteral("id")))
        index.insert(element.attribute(QStringLiteral("id")), element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        indexElements(child, index);
}

// A "src" must name a file inside the control file's folder: the run reads and writes
// whatever it names.
bool staysInFolder(const QString& source)
{
    // An element missing from the file ends up here as well: the null element found for its id has
    // an empty "src".
    if (source.isEmpty() || QDir::isAbsolutePath(source))
        return false;
    // Inner steps are folded before the test: "a/../b.png" becomes "b.png" and passes, while
    // "a/../../b.png" becomes "../b.png" and is refused.
    const QString clean = QDir::cleanPath(source);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

void refuseUnsafe(const QString& source)
{
    throw GasPipe::Error(("Unsafe image path in XML control file: " + source).toStdString());
}

bool sameFile(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    // Finds one file reached under two names, through a link for instance. The canonical path of a
    // file that does not exist is empty, so without the isEmpty test two missing files would count
    // as the same.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

GasPipe::GasPipe(const QString& path) : path_(path), document_(QStringLiteral("GasPipe")) {}

GasPipe::~GasPipe() = default;

GasPipe* GasPipe::instance()
{
    return currentReader.get();
}

GasPipe* GasPipe::create(const QString& path)
{
    // Destroys the previous reader, so pointers obtained earlier from create or instance dangle.
    // The new one stays owned here.
    currentReader.reset(new GasPipe(path));
    return currentReader.get();
}

void GasPipe::reset()
{
    currentReader.reset();
    inputPath.clear();
    outputPath.clear();
}

bool GasPipe::load()
{
    return currentReader && currentReader->loadFile();
}

// Fails in two ways that callers must tell apart: malformed XML returns false, while a file that
// cannot be opened or a refused path throws Error.
bool GasPipe::loadFile()
{
    // Only a regular file, opened without blocking: a pipe would hang the run.
    QFile file(path_);
    if (const ImageReadProblem problem = openRegularQFile(file)) {
        // A missing or unreadable file speaks for itself; a pipe or a device is named.
        const QString cause = problem.kind == ImageReadProblem::NotRegularFile ? " (" + describeProblem(problem) + ")"
                                                                               : QString();
        throw Error(("Unable to open XML control file: " + path_ + cause).toStdString());
    }
    QDomDocument document(QStringLiteral("GasPipe"));
    if (!document.setContent(&file))
        return false;
    QHash<QString, QDomElement> index;
    indexElements(document.documentElement(), index);

    const QString sourceIn = index.value(QStringLiteral("imageIn")).attribute(QStringLiteral("src"));
    const QString sourceOut = index.value(QStringLiteral("imageOut")).attribute(QStringLiteral("src"));
    for (const QString& source : {sourceIn, sourceOut})
        if (!staysInFolder(source))
            refuseUnsafe(source);
    const QString folder = QFileInfo(path_).absolutePath();
    const QString in = folder + '/' + sourceIn;
    const QString out = folder + '/' + sourceOut;
    if (sameFile(in, out))
        refuseUnsafe(sourceOut);

    document_ = document;
    idIndex_ = std::move(index);
    inputPath = in;
    outputPath = out;
    return true;
}

QDomElement GasPipe::elementById(const QString& id) const
{
    return idIndex_.value(id);
}

QString GasPipe::attribute(const QString& id, const QString& name) const
{
    // An unknown id gives an empty string, just as a missing attribute does.
    return elementById(id).attribute(name);
}

QString GasPipe::inputImagePath()
{
    return inputPath;
}

QString GasPipe::outputImagePath()
{
    return outputPath;
}
