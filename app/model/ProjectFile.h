#pragma once
// Project files (".qrlp", "Tessaro Project"): a header and the document map.
//
//   offset 0  quint32 magic 0x08E11602
//   offset 4  qint32  format version (11 written; 8 to 11 read alike)
//   offset 8  quint16 the source image's check value (0 without a valid image)
//   offset 10 variant the document map (KwModel::saveState) in the layout of VariantStream.h
//
// GUI thread.

#include "model/ProjectState.h"

#include <QByteArray>
#include <QVariantMap>
#include <QString>

class KwModel;
struct ProjectSnapshot;
class TsSourceImage;

namespace projectfile {

constexpr quint32 kMagic = 0x08E11602;
constexpr qint32 kVersion = 11;
constexpr qint32 kOldestVersion = 8;
constexpr auto kExtension = "qrlp";

/// The bytes of a project file for the document; empty when the map holds a value the
/// format does not carry or an image does not encode.
QByteArray projectBytes(KwModel& model);

/// What stops a project from loading.
enum class Fault {
    None,
    NotProject,         ///< the magic is wrong or the file ends inside the header
    UnsupportedVersion, ///< a version outside 8..11 (ProjectReading::version)
    OtherImage,         ///< run modes 1 to 3: not made from the run's image
    BadFormat,          ///< damaged or truncated map, bytes after it, or a map that cannot be restored
    ImageTooLarge,      ///< an image an image file of its size could not be opened at (ProjectReading::tooLarge)
};

struct ProjectReading {
    Fault fault = Fault::None;
    qint32 version = 0;
    ImageReadProblem tooLarge; ///< ImageTooLarge: the size and the memory it needs
    QString why;               ///< any fault: which check failed, and where (for the log)
    ProjectState state; ///< usable when fault is None
};

/// Reads and checks a whole file's bytes for the run mode; currentSource is the document's
/// source image (null without one), against which modes 1 to 3 check the image and
/// every mode but 0 the status size. Only the images the document reads in the run mode
/// are counted and decoded (projectImageSelection), and only once their claimed sizes agree.
/// Never touches the document. Any failure to allocate reads as BadFormat.
ProjectReading readProject(const QByteArray& bytes, int runMode, const TsSourceImage* currentSource);

/// Completes a snapshot asked for earlier (KwModel::projectSnapshot) at the save's turn, on
/// the GUI thread: the source image's check value and the whole document map
/// (KwModel::saveState(asked): the pixels and statuses the commands before it left). The map's
/// images share the snapshot's pixels; the PNGs of buffer pixels are made by the write.
void takeAtTurn(const KwModel& model, ProjectSnapshot& asked);

/// How writing a snapshot went: opened says whether the file could be opened at all;
/// reason is the system's words for the first failure.
struct ProjectWrite {
    bool saved = false;
    bool opened = false;
    QString reason;
};
/// Writes a snapshot completed by takeAtTurn to path through a CheckedSaveFile, put in place
/// only when all of it reached the disk (the file at path is as it was otherwise). Touches
/// nothing but the snapshot and the file: any thread, while no one writes the pixels its
/// images share. The buffer images' PNGs are encoded here, on the calling thread.
ProjectWrite writeProjectFile(const ProjectSnapshot& taken, const QString& path);
/// The warning box of a write that failed: "Could not open file \n%1\n\n%2" when the file
/// could not be opened, else "Could not save project to file\n%1\n\n%2". GUI thread.
void tellProjectNotSaved(const ProjectWrite& write, const QString& path);

/// Writes the document to path: status-bar text "Saving project %1..." (2 s), wait cursor,
/// the bytes through a CheckedSaveFile, put in place only when all reached the disk. True
/// when it was (the caller then records SorvaneThread::changeCount as the project's). On
/// failure a warning box ("Could not open file \n%1\n\n%2" when the file cannot be opened,
/// else "Could not save project to file\n%1\n\n%2", with the system's reason) and false;
/// the file at path is as it was.
bool saveProject(KwModel& model, const QString& path);
/// The same for the document as it was when the save was asked for (KwModel::projectSnapshot).
bool saveProject(const KwModel& model, const ProjectSnapshot& asked, const QString& path);

enum class LoadResult {
    Loaded,  ///< the document is the project's
    Refused, ///< a warning was shown, the document is as it was
    Kept,    ///< closeImage answered false: nothing shown, the document as it was
};

/// Loads the project at path: status-bar text "Loading Project %1..." (2 s), the whole file
/// read and checked (readProject) before KwModel::closeImage, then KwModel::restoreState.
/// Refusals show "Could not open file\n%1", "File is not of the correct format \n%1",
/// "Cannot load unsupported version %1 of %2 file \n%3" or "Cannot load %1 file\n\n%2\n\n
/// because it was not created from the current image"; an image too large to open says
/// "Could not open file\n%1\n\n" and the cause an image file of its size is refused with
/// (describeProblem), found before its pixels are decoded. Each refusal is logged as
/// "Project file refused: " with the box's text and, in parentheses, ProjectReading::why.
/// A project that loads with stored
/// Patches or forced edges that could not be restored (KwModel::restoreState) says so:
/// "Could not restore %1 of the %2 Patches and forced edges of\n%3". On Loaded the caller
/// records the change count and the project path and adds the recent project; on anything
/// else it changes neither.
LoadResult loadProject(KwModel& model, const QString& path);

} // namespace projectfile
