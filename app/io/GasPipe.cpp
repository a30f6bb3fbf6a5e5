#include "io/GasPipe.h"

#include "io/ImageReadProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <memory>
#include <utility>

namespace {

std::unique_ptr<GasPipe> currentReader;
QString inputPath;
QString outputPath;
HeldFolder outputHeld;
QString outputName;
HeldFolder inputHeld;
QString inputName;
std::function<void(QFile&)> sizeCheckedProbe;

// Pre-order walk without recursion: each element before its children, so a later
// duplicate id replaces an earlier one in document order.
QHash<QString, QDomElement> indexElements(const QDomElement& root)
{
    QHash<QString, QDomElement> index;
    const QString id = QStringLiteral("id");
    QDomElement element = root;
    while (!element.isNull()) {
        if (element.hasAttribute(id))
            index.insert(element.attribute(id), element);
        QDomElement next = element.firstChildElement();
        // No child: the next sibling of this element or of the nearest ancestor that has one.
        for (QDomElement up = element; next.isNull() && up != root; up = up.parentNode().toElement())
            next = up.nextSiblingElement();
        element = next;
    }
    return index;
}

// Elements nested deeper than any control file needs are refused before the document is
// built: the toolkit's document tree costs more than linear time and stack in the depth.
constexpr int kMaxDepth = 256;

// Answers false for text that is not well-formed XML; raises Error past kMaxDepth.
bool scanDepth(const QByteArray& text, const QString& path)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth)
            throw GasPipe::Error(("XML control file nested too deeply: " + path).toStdString());
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return !reader.hasError();
}

// Where the system reaches through path (absolute): the real path of its longest leading
// part that exists, then the rest as written, which holds no links since it does not
// exist. Empty when a link on the way leads nowhere: writing through it would make its
// target, wherever that is.
QString realLocation(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype n = parts.size(); n > 0; --n) {
        const QString head = n == 1 ? QStringLiteral("/") : parts.mid(0, n).join(QLatin1Char('/'));
        const QFileInfo info(head);
        if (info.exists()) {
            const QString rest = parts.mid(n).join(QLatin1Char('/'));
            return QDir::cleanPath(info.canonicalFilePath() + QLatin1Char('/') + rest);
        }
        if (info.isSymLink())
            return {};
    }
    return {};
}

// A "src" must name a file inside the control file's folder, by its text and by where its
// links lead (real, its realLocation): the run reads and writes whatever it names.
bool staysInFolder(const QString& source, const QString& real, const QString& realFolder)
{
    if (source.isEmpty() || QDir::isAbsolutePath(source))
        return false;
    // A name ending in "/" or "." names a folder: cleaned, it would become another name.
    if (source.endsWith(QLatin1Char('/')) || source == QLatin1String(".") || source.endsWith(QLatin1String("/.")))
        return false;
    const QString clean = QDir::cleanPath(source);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return false;
    if (realFolder.isEmpty())
        return false;
    const QString inside = realFolder.endsWith(QLatin1Char('/')) ? realFolder : realFolder + QLatin1Char('/');
    return real.startsWith(inside);
}

void refuseUnsafe(const QString& source)
{
    throw GasPipe::Error(("Unsafe image path in XML control file: " + source).toStdString());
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
    currentReader.reset(new GasPipe(path));
    return currentReader.get();
}

void GasPipe::reset()
{
    currentReader.reset();
    inputPath.clear();
    outputPath.clear();
    outputHeld = HeldFolder();
    outputName.clear();
    inputHeld = HeldFolder();
    inputName.clear();
}

bool GasPipe::load()
{
    return currentReader && currentReader->loadFile();
}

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
    // Refused before its text is read: its document tree would cost far more than the text.
    // A file grown since its size was looked at is read one byte past the limit, and refused.
    const bool fits = file.size() <= kMaxControlFileBytes;
    if (fits && sizeCheckedProbe)
        sizeCheckedProbe(file);
    const QByteArray text = fits ? file.read(kMaxControlFileBytes + 1) : QByteArray();
    if (!fits || text.size() > kMaxControlFileBytes)
        throw Error(("XML control file too large: " + path_).toStdString());
    QDomDocument document(QStringLiteral("GasPipe"));
    if (!scanDepth(text, path_) || !document.setContent(text))
        return false;
    QHash<QString, QDomElement> index = indexElements(document.documentElement());

    const QString sourceIn = index.value(QStringLiteral("imageIn")).attribute(QStringLiteral("src"));
    const QString sourceOut = index.value(QStringLiteral("imageOut")).attribute(QStringLiteral("src"));
    const QString folder = QFileInfo(path_).absolutePath();
    const QString realFolder = realLocation(folder);
    const QString in = folder + '/' + sourceIn;
    const QString out = folder + '/' + sourceOut;
    const QString realIn = realLocation(in);
    const QString realOut = realLocation(out);
    if (!staysInFolder(sourceIn, realIn, realFolder))
        refuseUnsafe(sourceIn);
    if (!staysInFolder(sourceOut, realOut, realFolder))
        refuseUnsafe(sourceOut);
    if (realIn == realOut)
        refuseUnsafe(sourceOut);
    // Writing the output over the control file, or reading it as the input, is no job.
    const QString realControl = realLocation(QFileInfo(path_).absoluteFilePath());
    if (realOut == realControl)
        refuseUnsafe(sourceOut);
    if (realIn == realControl)
        refuseUnsafe(sourceIn);
    // Input and output are read and written through the folders as checked now: what is
    // swapped in later on the way (a link for a folder or for the name) leads nowhere.
    const QFileInfo realInInfo(realIn);
    const QFileInfo realOutInfo(realOut);
    HeldFolder heldIn = HeldFolder::open(realInInfo.path());
    HeldFolder heldOut = HeldFolder::open(realOutInfo.path());

    document_ = document;
    idIndex_ = std::move(index);
    loaded_ = true;
    inputPath = in;
    outputPath = out;
    inputHeld = std::move(heldIn);
    inputName = realInInfo.fileName();
    outputHeld = std::move(heldOut);
    outputName = realOutInfo.fileName();
    return true;
}

void GasPipe::setSizeCheckedProbeForTesting(std::function<void(QFile& file)> probe)
{
    sizeCheckedProbe = std::move(probe);
}

QDomElement GasPipe::elementById(const QString& id) const
{
    return idIndex_.value(id);
}

QString GasPipe::attribute(const QString& id, const QString& name) const
{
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

const HeldFolder& GasPipe::outputFolder()
{
    return outputHeld;
}

QString GasPipe::outputFileName()
{
    return outputName;
}

const HeldFolder& GasPipe::inputFolder()
{
    return inputHeld;
}

QString GasPipe::inputFileName()
{
    return inputName;
}

bool GasPipe::loaded()
{
    return currentReader && currentReader->loaded_;
}
