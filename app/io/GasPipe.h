#pragma once

#include "io/HeldFolder.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class QFile;

/// The process-wide reader of an XML control file (".qrlx"), which names the image an
/// unattended run cuts out and the file that receives the result. Elements are found
/// anywhere in the document by their "id" attribute; the elements "imageIn" and "imageOut"
/// carry in "src" the two image file names, relative to the control file's folder.
/// GUI thread only.
class GasPipe : public QObject {
    Q_OBJECT
public:
    /// Raised by `load` with the text the run reports ("Unable to open XML control file: ",
    /// "XML control file too large: ", "XML control file nested too deeply: ", each followed
    /// by the control file's path, or
    /// "Unsafe image path in XML control file: " followed by the "src").
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// The largest control file read: far more than any job needs (it names two images).
    static constexpr qint64 kMaxControlFileBytes = 64 * 1024;

    ~GasPipe() override;

    /// The current reader, or nullptr before `create`.
    static GasPipe* instance();
    /// Makes a reader for `path` the current one (the previous one is deleted). Reads nothing.
    static GasPipe* create(const QString& path);
    /// Deletes the current reader and forgets both image paths.
    static void reset();

    /// Reads the current reader's control file and sets both image paths. Raises `Error`
    /// when the file cannot be opened, when it is larger than kMaxControlFileBytes (before
    /// reading it), when elements nest deeper than 256 levels, when a "src" is empty,
    /// absolute, ends in "/" or "." (a folder) or leads out of the control file's folder (by
    /// its text or through links, which are followed to where they lead; a dangling link
    /// counts as leading out), or when the output names the input; answers false when the file is not
    /// well-formed XML. The output may not be the input nor the control file itself (also
    /// through links). The folders the input's and the output's real locations lie in are held
    /// from here on (`inputFolder`, `outputFolder`). On any failure document, index, paths and
    /// folders stay as they were.
    static bool load();

    /// The last element in document order whose "id" is `id`, or a null element.
    QDomElement elementById(const QString& id) const;
    /// The attribute `name` of `elementById(id)`; empty when either is missing.
    QString attribute(const QString& id, const QString& name) const;

    /// The image paths of the last successful load (empty before one): the control file's
    /// absolute folder, "/" and the "src" of "imageIn" and "imageOut".
    static QString inputImagePath();
    static QString outputImagePath();
    /// Where the output is to be written, as the last successful load checked it: the folder
    /// its real location lies in, held since (not held when it could not be opened, error()
    /// says why), and its file name there. Writes go through these, not through the path.
    static const HeldFolder& outputFolder();
    static QString outputFileName();
    /// Where the input is to be read from, held the same way: reads go through these.
    static const HeldFolder& inputFolder();
    static QString inputFileName();
    /// Whether the current reader has loaded its control file once (what the run then uses).
    static bool loaded();

    /// Called with the open control file after its size was checked and before it is read
    /// (an empty probe: nothing), where tests change the file.
    static void setSizeCheckedProbeForTesting(std::function<void(QFile& file)> probe);

private:
    explicit GasPipe(const QString& path);
    bool loadFile();

    QString path_;
    QDomDocument document_;
    QHash<QString, QDomElement> idIndex_;
    bool loaded_ = false;
};
