#include "support/SettingsStore.h"

#include "support/Logger.h"
#include "support/RegularFile.h"
#include "support/StaleTemporaries.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

SettingsStore* liveStore = nullptr; // GUI thread only
void (*settingsSaveStepHook)() = nullptr;
SettingsStore::ParseText parseSettingsText = nullptr;
SettingsStore::RenderText renderSettingsText = nullptr;

// Below /dev/null nothing exists and no folder can be made: the toolkit's store there reads
// nothing and fails every write without opening a file. A name of its own for each store,
// as the toolkit shares what it holds of a name among the stores open on it.
QString unreachableSettingsName()
{
    static std::atomic<int> stores{0};
    return QStringLiteral("/dev/null/tessaro-settings-%1.conf").arg(++stores);
}

// A save's temporary beside the file `name`: ".<name>.<random>.part".
const QByteArray temporarySuffix = QByteArrayLiteral(".part");

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name + '.';
}

QString settingsErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameSettingsFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// What a read of a settings file found.
struct SettingsFileRead {
    enum Outcome { Absent, Unchanged, Read, NotRegular, TooLarge, Unreadable } outcome = Absent;
    QSettings::SettingsMap keys;
    struct stat status {};
    int error = 0;
};

bool readWholeSettingsFile(int fd, qint64 size, QByteArray& bytes)
{
    bytes.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return true;
}

// The file openRegularFile or openRegularFileAt opened (the descriptor is closed here); its
// keys are parsed only when it is not the file `known` describes, and a file above the size
// cap is not read at all.
SettingsFileRead readOpenedSettingsFile(const OpenedFile& opened, const struct stat* known)
{
    SettingsFileRead read;
    if (opened.kind != FileKind::Regular) {
        read.error = opened.error;
        read.outcome = opened.kind != FileKind::Unreadable ? SettingsFileRead::NotRegular
            : opened.error == ENOENT                       ? SettingsFileRead::Absent
                                                           : SettingsFileRead::Unreadable;
        return read;
    }
    QByteArray bytes;
    bool ok = ::fstat(opened.fd, &read.status) == 0;
    if (ok && known && sameSettingsFile(read.status, *known)) {
        read.outcome = SettingsFileRead::Unchanged;
    } else if (ok && read.status.st_size > SettingsStore::kLargestFile) {
        read.outcome = SettingsFileRead::TooLarge;
    } else if (ok && readWholeSettingsFile(opened.fd, read.status.st_size, bytes)) {
        read.outcome = SettingsFileRead::Read;
        read.keys = parseSettingsText(bytes);
    } else {
        read.outcome = SettingsFileRead::Unreadable;
        read.error = errno;
    }
    ::close(opened.fd);
    return read;
}

// The file `name` of the folder, opened without waiting and without following a link.
SettingsFileRead readSettingsFileAt(int folder, const QByteArray& name, const struct stat* known)
{
    return readOpenedSettingsFile(openRegularFileAt(folder, name.constData()), known);
}

// Why a read found no keys to use, as the log says it after the file's name; empty when it
// did (or found no file).
QString settingsReadProblem(const SettingsFileRead& read)
{
    switch (read.outcome) {
    case SettingsFileRead::NotRegular:
        return QStringLiteral("is not a regular file");
    case SettingsFileRead::TooLarge:
        return QStringLiteral("is too large (%1 bytes; settings files of more than %2 bytes are not read)")
            .arg(read.status.st_size)
            .arg(SettingsStore::kLargestFile);
    case SettingsFileRead::Unreadable:
        return "cannot be read (" + settingsErrorText(read.error) + ')';
    default:
        return {};
    }
}

bool writeWholeSettingsFile(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Puts the file `temporary` at `name` unless a file of another kind stands there: the two are
// exchanged, and what came out is removed when it is a regular file, else put back. A file
// system without exchanges gets a plain rename after a check.
bool commitSettingsFileAt(int folder, const QByteArray& temporary, const QByteArray& name,
                          const struct stat& written, bool& notRegular)
{
    if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT)
            return ::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        const OpenedFile old = openRegularFileAt(folder, name.constData());
        if (old.fd >= 0)
            ::close(old.fd);
        notRegular = old.kind != FileKind::Regular && !(old.kind == FileKind::Unreadable && old.error == ENOENT);
        return !notRegular && ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    }
    struct stat out {};
    if (::fstatat(folder, temporary.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(out.st_mode)) {
        ::unlinkat(folder, temporary.constData(), 0);
        return true;
    }
    notRegular = true;
    ::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE);
    // Ours is removed; should the name have changed meanwhile, what is there now stays.
    if (::fstatat(folder, temporary.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0
        && out.st_ino == written.st_ino && out.st_dev == written.st_dev)
        ::unlinkat(folder, temporary.constData(), 0);
    return false;
}

// A synced file of our own in the folder, put at `name` (the old file stays whole until
// then) with the old file's permissions. False with errno on a failure; `notRegular` when a
// file of another kind stood at the name. The temporary's name comes from the system's
// generator: processes forked from one another share the global generator's state.
bool writeSettingsFileAt(int folder, const QByteArray& name, const QByteArray& bytes,
                         const struct stat* old, struct stat& written, bool& notRegular)
{
    const QByteArray temporary = temporaryPrefix(name)
        + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + temporarySuffix;
    const int fd = ::openat(folder, temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeWholeSettingsFile(fd, bytes) && (!old || ::fchmod(fd, old->st_mode & 07777) == 0)
        && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) && ::fstat(fd, &written) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (settingsSaveStepHook)
        settingsSaveStepHook();
    if (ok && commitSettingsFileAt(folder, temporary, name, written, notRegular))
        return true;
    if (ok)
        error = errno;
    if (!notRegular)
        ::unlinkat(folder, temporary.constData(), 0);
    errno = error;
    return false;
}

// Into `keys`, what changed from `before` to `now`; the `own` keys count as changed.
void mergeSettingsChanges(const QSettings::SettingsMap& now, const QSettings::SettingsMap& before,
                  const QSet<QString>& own, QSettings::SettingsMap& keys)
{
    for (auto i = now.cbegin(); i != now.cend(); ++i) {
        const auto old = before.constFind(i.key());
        if (old == before.cend() || !(old.value() == i.value()) || own.contains(i.key()))
            keys.insert(i.key(), i.value());
    }
    for (auto i = before.cbegin(); i != before.cend(); ++i) {
        if (!now.contains(i.key()))
            keys.remove(i.key());
    }
}

// How long a save waits for the saves of other runs (a few milliseconds each, more on a disk
// slow to sync). A folder locked for longer (a run stuck in its save, any process of the
// user's holding it) does not keep this run's settings from the file: the save then goes on
// without the lock.
constexpr auto kSettingsLockWait = std::chrono::seconds(5);

// The folder's exclusive lock, held by every save from its read to its rename, so that a
// save merges into what the one before it wrote; -1 when the folder cannot be opened for
// reading (a folder this process may write but not read) or stays locked. A lock on the
// held folder itself, so no name can be swapped for something whose open blocks.
int lockSettingsFolder(int folder, bool& stayedLocked)
{
    stayedLocked = false;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + kSettingsLockWait;
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            stayedLocked = errno == EWOULDBLOCK || errno == EINTR;
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    return fd;
}

// The installation's folders: those XDG_CONFIG_DIRS names (absolute ones only), else /etc/xdg.
QStringList installationFolders()
{
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

QString installationFile(const QString& folder, bool application)
{
    const QString organisation = QCoreApplication::organizationName();
    return application ? folder + '/' + organisation + '/' + QCoreApplication::applicationName() + ".conf"
                       : folder + '/' + organisation + ".conf";
}

// An installation's file, read as the user's are: a link followed once to a regular file, no
// open that waits, the kind checked on the descriptor, the size cap. One that cannot be read
// gives no keys, logged once a process.
QSettings::SettingsMap installationFileKeys(const QString& file)
{
    if (!parseSettingsText)
        return {};
    const SettingsFileRead read =
        readOpenedSettingsFile(openRegularFile(QFile::encodeName(file).constData()), nullptr);
    const QString problem = settingsReadProblem(read);
    static QSet<QString> logged; // GUI thread only
    if (!problem.isEmpty() && !logged.contains(file + problem)) {
        logged.insert(file + problem);
        appLog() << "Installation settings file " << logEscaped(file) << ' ' << problem
                 << ": its settings are not used";
    }
    return read.keys;
}

} // namespace

void setSettingsSaveStepHookForTesting(void (*hook)())
{
    settingsSaveStepHook = hook;
}

QSettings::SettingsMap SettingsStore::installationKeys()
{
    QSettings::SettingsMap keys;
    const QStringList folders = installationFolders();
    for (const bool application : {true, false}) {
        for (const QString& folder : folders) {
            const QSettings::SettingsMap file = installationFileKeys(installationFile(folder, application));
            for (auto i = file.cbegin(); i != file.cend(); ++i) {
                if (!keys.contains(i.key()))
                    keys.insert(i.key(), i.value());
            }
        }
    }
    return keys;
}

QVariant SettingsStore::installationValue(const QString& key, const QVariant& fallback)
{
    return installationFileKeys(installationFile(installationFolders().constFirst(), true)).value(key, fallback);
}

void SettingsStore::useTextFormat(ParseText parse, RenderText render)
{
    parseSettingsText = parse;
    renderSettingsText = render;
}

SettingsStore::SettingsStore() : QSettings(unreachableSettingsName(), QSettings::defaultFormat())
{
    readAtStart();
    shown_ = fallback_;
    for (auto i = own_.cbegin(); i != own_.cend(); ++i)
        shown_.insert(i.key(), i.value());
    for (auto i = shown_.cbegin(); i != shown_.cend(); ++i)
        setValue(i.key(), i.value());
    liveStore = this;
}

SettingsStore::~SettingsStore()
{
    if (liveStore == this)
        liveStore = nullptr;
    if (folder_ >= 0)
        ::close(folder_);
}

SettingsStore* SettingsStore::live()
{
    return liveStore;
}

// The user's file (a link to it resolved once, here) and the organisation's beside it: when
// either is there but cannot be read as a regular file, nothing of the run is saved.
void SettingsStore::readAtStart()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    file_ = config + '/' + organisation + '/' + QCoreApplication::applicationName() + ".conf";
    QByteArray path = QFile::encodeName(file_);
    const auto refuse = [this](const QString& file, const QString& why) {
        logOnce("Settings file " + logEscaped(file) + ' ' + why
                + ": it is left alone and the settings of this run are not saved");
        refused_ = true;
    };
    if (!parseSettingsText || !renderSettingsText)
        return refuse(file_, QStringLiteral("has no text format"));
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char* target = ::realpath(path.constData(), nullptr);
        if (!target)
            return refuse(file_, "is a link that leads nowhere (" + settingsErrorText(errno) + ')');
        path = target;
        std::free(target);
    }
    const qsizetype slash = path.lastIndexOf('/');
    folderPath_ = path.left(qMax<qsizetype>(slash, 1));
    name_ = path.mid(slash + 1);
    if (!holdFolder() && errno != ENOENT)
        return refuse(file_, "cannot be read (" + settingsErrorText(errno) + ')');

    const QByteArray organisationFile = QFile::encodeName(organisation + ".conf");
    const int configFolder = ::open(QFile::encodeName(config).constData(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
    const SettingsFileRead organisationRead =
        configFolder >= 0 ? readSettingsFileAt(configFolder, organisationFile, nullptr) : SettingsFileRead{};
    if (configFolder >= 0)
        ::close(configFolder);
    const SettingsFileRead read = folder_ >= 0 ? readSettingsFileAt(folder_, name_, nullptr) : SettingsFileRead{};
    for (const auto& [file, result] : {std::pair(file_, &read),
                                       std::pair(config + '/' + organisation + ".conf", &organisationRead)}) {
        if (const QString problem = settingsReadProblem(*result); !problem.isEmpty())
            return refuse(file, problem);
    }
    own_ = read.keys;
    known_ = read.status;
    fallback_ = installationKeys();
    for (auto i = organisationRead.keys.cbegin(); i != organisationRead.keys.cend(); ++i)
        fallback_.insert(i.key(), i.value());
}

// The file's folder, held from the start; one that was missing then is made by the first save.
bool SettingsStore::holdFolder()
{
    if (folder_ >= 0)
        return true;
    folder_ = ::open(folderPath_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_ >= 0;
}

bool SettingsStore::save()
{
    // The toolkit's own update clears its mark of pending changes, so that the next change
    // posts its update again; over the unreachable name it writes nothing.
    QEvent update(QEvent::UpdateRequest);
    QSettings::event(&update);
    if (refused_)
        return false;
    const QSettings::SettingsMap now = keysInMemory();
    if (now == shown_ && ownKeys_.isEmpty())
        return true;
    if (!holdFolder() && !(errno == ENOENT && QDir().mkpath(QFile::decodeName(folderPath_)) && holdFolder())) {
        logOnce("Settings file " + logEscaped(file_) + " could not be saved: " + settingsErrorText(errno));
        return false;
    }
    // Under the lock no other save of the file runs: every temporary there is a killed one's.
    bool stayedLocked = false;
    const int lock = lockSettingsFolder(folder_, stayedLocked);
    if (lock >= 0)
        removeTemporaryNames(folder_, temporaryPrefix(name_).constData(), temporarySuffix.constData());
    if (stayedLocked)
        logOnce("Settings folder " + logEscaped(QFile::decodeName(folderPath_))
                + " stayed locked by another process: this save did not wait for it");
    const bool saved = mergeIntoFile(now);
    if (lock >= 0)
        ::close(lock);
    return saved;
}

// Reads the file as it is now, puts the changes since the last read or save into it and
// writes it.
bool SettingsStore::mergeIntoFile(const QSettings::SettingsMap& now)
{
    const SettingsFileRead read = readSettingsFileAt(folder_, name_, &known_);
    if (read.outcome == SettingsFileRead::NotRegular) {
        logOnce(noLongerRegular());
        return false;
    }
    if (read.outcome == SettingsFileRead::Unreadable || read.outcome == SettingsFileRead::TooLarge) {
        logOnce("Settings file " + logEscaped(file_) + ' ' + settingsReadProblem(read)
                + ": the settings are not saved");
        return false;
    }
    QSettings::SettingsMap keys = read.outcome == SettingsFileRead::Unchanged ? own_
        : read.outcome == SettingsFileRead::Read                             ? read.keys
                                                                             : QSettings::SettingsMap();
    mergeSettingsChanges(now, shown_, ownKeys_, keys);
    struct stat written {};
    bool notRegular = false;
    const bool exists = read.outcome != SettingsFileRead::Absent;
    if (!writeSettingsFileAt(folder_, name_, renderSettingsText(keys), exists ? &read.status : nullptr,
                             written, notRegular)) {
        logOnce(notRegular ? noLongerRegular() : "Settings file " + logEscaped(file_)
                        + " could not be saved: " + settingsErrorText(errno) + "; the file is left as it was");
        return false;
    }
    own_ = keys;
    known_ = written;
    ownKeys_.clear();
    QSettings::SettingsMap shown = fallback_;
    for (auto i = keys.cbegin(); i != keys.cend(); ++i)
        shown.insert(i.key(), i.value());
    showKeys(shown, now);
    return true;
}

void SettingsStore::close(std::unique_ptr<SettingsStore> store)
{
    if (store)
        store->save();
}

bool SettingsStore::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    if (!held_)
        save();
    return true;
}

QSettings::SettingsMap SettingsStore::keysInMemory() const
{
    QSettings::SettingsMap keys;
    for (const QString& key : allKeys())
        keys.insert(key, value(key));
    return keys;
}

// The keys after a save, with what another writer put into the file, replace `before`.
void SettingsStore::showKeys(const QSettings::SettingsMap& keys, const QSettings::SettingsMap& before)
{
    for (auto i = before.cbegin(); i != before.cend(); ++i) {
        if (!keys.contains(i.key()))
            remove(i.key());
    }
    for (auto i = keys.cbegin(); i != keys.cend(); ++i) {
        const auto old = before.constFind(i.key());
        if (old == before.cend() || !(old.value() == i.value()))
            setValue(i.key(), i.value());
    }
    shown_ = keys;
}

void SettingsStore::setOwnValue(const QString& key, const QVariant& value)
{
    setValue(key, value);
    ownKeys_.insert(key);
}

QString SettingsStore::noLongerRegular() const
{
    return "Settings file " + logEscaped(file_)
        + " is no longer a regular file: it is left alone and the settings are not saved while"
          " it is not";
}

void SettingsStore::logOnce(const QString& line)
{
    if (line == lastLogged_)
        return;
    lastLogged_ = line;
    appLog() << line;
}
