// Save and Save As from the real main window when the write cannot succeed:
// a file-size limit, a full or too small file system, folders and files
// that the user may not write, immutable ones, and a save killed half-way.
// Each save runs in a child process (tools/savechild), the window offscreen.
//
// Whatever the failure, the file that was there keeps every byte, the
// folder holds nothing new (no temporary file, no new name), and the user
// is told once, with the file's name, in the words written for the kind of
// failure the system answered.

#include "fixtures.h"
#include "files/filefailurewording.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Command { Save, SaveAsExisting, SaveAsNew };

enum class Trap {
    FileSizeLimit,   // bound: the limit in bytes
    SmallDisk,       // bound: the file system's size in KiB
    FullDisk,        // bound: as SmallDisk, filled up before the save
    NearlyFullDisk,  // bound: as SmallDisk; the picture overflows it by less than a row
    ReadOnlyFolder,  // another user's folder without write access
    ReadOnlyFile,    // another user's file without write access, in a folder the user may write
    OthersFileShared, // a file of someone else that the user may write, in a shared (sticky) folder
    ImmutableFolder,
    ImmutableFile,
};

constexpr char kSaveChild[] = SAVECHILD;
const QString kOldName = u"old.bmp"_s;
// Under QFileDevice's 16 KiB buffer: its writes fail only when flushed.
constexpr QSize kSmall(33, 33); // 3 354 bytes as BMP
constexpr QSize kLarge(300, 300); // 270 054 bytes

qint64 bmpBytes(QSize size)
{
    return 54 + qint64((size.width() * 3 + 3) / 4 * 4) * size.height();
}

// The picture in the file before each save: small, and unlike the child's.
Picture oldPicture()
{
    return variedPicture(7, 5);
}

QStringList namesBeside(const QMap<QString, QByteArray> &entries, const QString &name)
{
    QStringList names = entries.keys();
    names.removeAll(name);
    return names;
}

// A tmpfs of a given size mounted on an empty folder for as long as it lives.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, int kib) : folder_(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("lumivex-test", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (mounted_ && ::umount(folder_.constData()) != 0)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

// The immutable attribute on a file or folder for as long as this lives, so
// that a failed check never leaves it behind on the machine.
class Immutable
{
public:
    explicit Immutable(const QString &path) : path_(QFile::encodeName(path)) { set_ = change(true); }
    ~Immutable()
    {
        if (set_ && !change(false))
            qWarning("could not clear the immutable attribute of %s", path_.constData());
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

    bool isSet() const { return set_; }
    QString error() const { return error_; }

private:
    bool change(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    QByteArray path_;
    bool set_ = false;
    QString error_;
};

// One test's folder and what is set on it; leaving, the immutable attribute
// is cleared first, the folder made writable, the file system unmounted and
// the folder removed.
struct Scene {
    QTemporaryDir root;
    QString folder = root.path();
    std::optional<SmallFileSystem> disk;
    std::optional<Immutable> immutable;

    ~Scene()
    {
        immutable.reset();
        // A folder left read-only could not be emptied by anyone but root.
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    }
    QString path(const QString &name) const { return folder + u'/' + name; }
};

struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList told;
    QString openedPath;
    QByteArray out;
    QByteArray err;

    QString describe() const
    {
        return u"exit %1%2\nstdout: %3\nstderr: %4"_s.arg(exitCode)
            .arg(status == QProcess::CrashExit ? u" (crashed)"_s : QString(), QString::fromLocal8Bit(out),
                 QString::fromLocal8Bit(err));
    }
};

QStringList childArguments(Command command, const QString &target, QSize picture)
{
    return {command == Command::Save ? u"save"_s : u"saveas"_s, target, u"--size"_s,
            u"%1x%2"_s.arg(picture.width()).arg(picture.height())};
}

// The child in the C locale: what it tells must not come in the system's
// language, whatever that is.
void startChild(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    process.start(QString::fromLocal8Bit(kSaveChild), arguments);
}

ChildRun runChild(const QStringList &arguments)
{
    QProcess process;
    startChild(process, arguments);
    ChildRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    const QJsonObject result = QJsonDocument::fromJson(run.out.trimmed()).object();
    for (const QJsonValue &text : result.value(u"told"_s).toArray())
        run.told << text.toString();
    run.openedPath = result.value(u"openedPath"_s).toString();
    return run;
}

bool becomesOthers(const QString &path, const passwd &user)
{
    return ::chown(QFile::encodeName(path).constData(), user.pw_uid, user.pw_gid) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Fills the file system under folder up to its last byte.
void fillUp(const QString &folder)
{
    QFile filler(folder + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();
}

// The open file descriptor of pid that is an unnamed temporary file in
// folder, as /proc shows it, with its size; no value while there is none.
std::optional<qint64> unnamedTemporarySize(qint64 pid, const QString &folder)
{
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFile::symLinkTarget(fds + u'/' + fd);
        if (link.startsWith(folder + u"/#"_s) && link.endsWith(u" (deleted)"_s)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &st) == 0)
                return qint64(st.st_size);
        }
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Trap)

class tst_FailingSaves : public QObject
{
    Q_OBJECT

private slots:
    void refusedWrite_data();
    void refusedWrite();
    void killedWhileWriting_data();
    void killedWhileWriting();
};

void tst_FailingSaves::refusedWrite_data()
{
    QTest::addColumn<Trap>("trap");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("namedTemporary");
    QTest::addColumn<FileProblem>("problem"); // the kind the system's answer stands for

    struct Case {
        const char *name;
        Trap trap;
        QSize picture;
        qint64 bound;
        bool anyName; // the trap is on the folder: Save As to a new name fails too
        FileProblem problem;
    };
    // A file size limit (EFBIG) is told as the disk's room; a folder that may
    // not be written (EACCES), or whose entries belong to others (EPERM), as
    // no access; a file that may not be written, as read-only.
    const FileProblem full = FileProblem::DiskFull, denied = FileProblem::NoAccess, readOnly = FileProblem::ReadOnly;
    const Case cases[] = {
        {"file size limit 64 KiB, large picture", Trap::FileSizeLimit, kLarge, 64 * 1024, true, full},
        {"file size limit 1000 bytes, small picture", Trap::FileSizeLimit, kSmall, 1000, true, full},
        {"64 KiB file system, large picture", Trap::SmallDisk, kLarge, 64, true, full},
        {"full file system, small picture", Trap::FullDisk, kSmall, 64, true, full},
        {"file system short of less than a row", Trap::NearlyFullDisk, QSize(545, 0), 256, true, full},
        {"read-only folder", Trap::ReadOnlyFolder, kSmall, 0, true, denied},
        {"read-only file", Trap::ReadOnlyFile, kSmall, 0, false, readOnly},
        {"another's file in a shared folder", Trap::OthersFileShared, kSmall, 0, false, denied},
        {"immutable folder", Trap::ImmutableFolder, kSmall, 0, true, denied},
        {"immutable file", Trap::ImmutableFile, kSmall, 0, false, readOnly},
    };
    const struct {
        const char *name;
        Command command;
    } commands[] = {{"Save", Command::Save}, {"Save As, existing name", Command::SaveAsExisting},
                    {"Save As, new name", Command::SaveAsNew}};
    for (const Case &c : cases)
        for (const auto &command : commands)
            if (c.anyName || command.command != Command::SaveAsNew)
                QTest::addRow("%s / %s", c.name, command.name)
                    << c.trap << command.command << c.picture << c.bound << false << c.problem;

    // Where the file system offers no unnamed temporary files, the temporary
    // file has a name in the folder until it is renamed or removed.
    QTest::newRow("named temporary: file size limit, large picture / Save")
        << Trap::FileSizeLimit << Command::Save << kLarge << qint64(64 * 1024) << true << full;
    QTest::newRow("named temporary: full file system, small picture / Save As, new name")
        << Trap::FullDisk << Command::SaveAsNew << kSmall << qint64(64) << true << full;
    QTest::newRow("named temporary: another's file in a shared folder / Save")
        << Trap::OthersFileShared << Command::Save << kSmall << qint64(0) << true << denied;
}

void tst_FailingSaves::refusedWrite()
{
    QFETCH(Trap, trap);
    QFETCH(Command, command);
    QFETCH(QSize, picture);
    QFETCH(qint64, bound);
    QFETCH(bool, namedTemporary);
    QFETCH(FileProblem, problem);

    const bool onDisk = trap == Trap::SmallDisk || trap == Trap::FullDisk || trap == Trap::NearlyFullDisk;
    const bool immutable = trap == Trap::ImmutableFolder || trap == Trap::ImmutableFile;
    const bool root = ::geteuid() == 0;
    // Root ignores the rights of folders and files: it saves as another user.
    // Anyone else is held by them already, but cannot give a file away.
    const bool byRights = trap == Trap::ReadOnlyFolder || trap == Trap::ReadOnlyFile || trap == Trap::OthersFileShared;
    const passwd *other = root && byRights ? ::getpwnam("nobody") : nullptr;
    if (onDisk && !root)
        QSKIP("needs root to mount a small file system");
    if (immutable && !root)
        QSKIP("needs root to make a file immutable");
    if (trap == Trap::OthersFileShared && !root)
        QSKIP("needs root to give a file to another user");
    if (root && byRights && !other)
        QSKIP("needs a user 'nobody' to save as, since root ignores the rights of files");

    Scene scene;
    QVERIFY(scene.root.isValid());
    if (onDisk) {
        scene.folder = scene.root.filePath(u"disk"_s);
        QVERIFY(QDir().mkdir(scene.folder));
        scene.disk.emplace(scene.folder, int(bound));
        if (!scene.disk->mounted())
            QSKIP(qPrintable(u"cannot mount a tmpfs: "_s + scene.disk->error()));
    }
    const QString old = scene.path(kOldName);
    SavePicture(oldPicture(), old);
    const QString target = command == Command::SaveAsNew ? scene.path(u"new.bmp"_s) : old;

    QStringList extra;
    switch (trap) {
    case Trap::FileSizeLimit:
        extra << u"--file-size-limit"_s << QString::number(bound);
        break;
    case Trap::SmallDisk:
        QVERIFY(bmpBytes(picture) > bound * 1024);
        break;
    case Trap::FullDisk: {
        fillUp(scene.folder);
        struct statvfs fs {};
        QVERIFY(::statvfs(QFile::encodeName(scene.folder).constData(), &fs) == 0);
        QCOMPARE(fs.f_bavail, fsblkcnt_t(0));
        break;
    }
    case Trap::NearlyFullDisk: {
        struct statvfs fs {};
        QVERIFY(::statvfs(QFile::encodeName(scene.folder).constData(), &fs) == 0);
        const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        const int stride = (picture.width() * 3 + 3) / 4 * 4;
        picture.setHeight(int((room - 54) / stride + 1));
        QVERIFY(bmpBytes(picture) > room && bmpBytes(picture) - room <= stride);
        break;
    }
    case Trap::ReadOnlyFolder:
        if (other)
            QVERIFY(becomesOthers(scene.folder, *other) && becomesOthers(old, *other));
        QVERIFY(setMode(scene.folder, 0555) && setMode(old, 0644));
        break;
    case Trap::ReadOnlyFile:
        if (other)
            QVERIFY(becomesOthers(scene.folder, *other) && becomesOthers(old, *other));
        QVERIFY(setMode(scene.folder, 0755) && setMode(old, 0444));
        break;
    case Trap::OthersFileShared:
        // The user may write the file but not replace it: the sticky bit keeps
        // a shared folder's entries to their owners.
        QVERIFY(setMode(scene.folder, 01777) && setMode(old, 0666));
        break;
    case Trap::ImmutableFolder:
    case Trap::ImmutableFile:
        scene.immutable.emplace(trap == Trap::ImmutableFolder ? scene.folder : old);
        if (!scene.immutable->isSet())
            QSKIP(qPrintable(u"cannot make a file immutable here: "_s + scene.immutable->error()));
        break;
    }
    if (other)
        extra << u"--as-user"_s << QString::fromLocal8Bit(other->pw_name);
    if (namedTemporary)
        extra << u"--named-temporary"_s;

    const QMap<QString, QByteArray> before = snapshot(scene.folder);
    const ChildRun run = runChild(childArguments(command, target, picture) + extra);
    if (run.exitCode == 4)
        QSKIP(qPrintable(u"the child cannot set this up here: "_s + QString::fromLocal8Bit(run.err)));
    QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.describe()));

    QCOMPARE(snapshot(scene.folder), before);
    QVERIFY2(run.told.size() == 1, qPrintable(run.describe()));
    const QString &text = run.told[0];
    QCOMPARE(text, FileFailureMessage(FileAction::Save, target, PictureFileError(problem)));
    QCOMPARE(run.openedPath, command == Command::Save ? old : QString());
    qInfo("told: %s", qPrintable(QString(text).replace(u'\n', u" | "_s)));
}

void tst_FailingSaves::killedWhileWriting_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("namedTemporary");

    QTest::newRow("Save") << Command::Save << false;
    QTest::newRow("Save As, existing name") << Command::SaveAsExisting << false;
    QTest::newRow("named temporary / Save") << Command::Save << true;
    QTest::newRow("named temporary / Save As, existing name") << Command::SaveAsExisting << true;
}

// The program killed while it writes a large picture over an existing file.
void tst_FailingSaves::killedWhileWriting()
{
    QFETCH(Command, command);
    QFETCH(bool, namedTemporary);

    const QSize large(6000, 4000);
    const qint64 finalBytes = bmpBytes(large);
    constexpr qint64 kWrittenBeforeKill = 1 << 20;
    Scene scene;
    QVERIFY(scene.root.isValid());
    const QString old = scene.path(kOldName);
    SavePicture(oldPicture(), old);
    const QMap<QString, QByteArray> before = snapshot(scene.folder);

    QStringList arguments = childArguments(command, old, large);
    if (namedTemporary)
        arguments << u"--named-temporary"_s;
    QProcess child;
    startChild(child, arguments);
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();

    // Poll until the temporary file holds part of the picture, then kill.
    QStringList namesSeen;
    bool caught = false;
    QElapsedTimer clock;
    clock.start();
    while (!caught && clock.elapsed() < 30000) {
        QDirIterator it(scene.folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == kOldName)
                continue;
            if (!namesSeen.contains(it.fileName()))
                namesSeen << it.fileName();
            const qint64 size = it.fileInfo().size();
            caught = caught || (namedTemporary && size >= kWrittenBeforeKill && size < finalBytes);
        }
        if (!namedTemporary) {
            const std::optional<qint64> size = unnamedTemporarySize(pid, scene.folder);
            caught = size && *size >= kWrittenBeforeKill && *size < finalBytes;
        }
        if (caught)
            ::kill(pid_t(pid), SIGKILL);
        else if (child.waitForFinished(1))
            break;
    }
    if (!caught)
        child.kill();
    child.waitForFinished();
    QVERIFY2(caught, qPrintable(u"the save was not caught writing; stderr: "_s
                                + QString::fromLocal8Bit(child.readAllStandardError())));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    if (!namedTemporary)
        QVERIFY2(namesSeen.isEmpty(), qPrintable(namesSeen.join(u", "_s)));

    const QMap<QString, QByteArray> afterKill = snapshot(scene.folder);
    QCOMPARE(afterKill.value(kOldName), before.value(kOldName));
    const QStringList leftAfterKill = namesBeside(afterKill, kOldName);
    if (namedTemporary) {
        // Only the temporary file of this save can be left, under the name of
        // the file it was to replace followed by a random suffix.
        static const QRegularExpression temporaryName(u"^old\\.bmp\\.[A-Za-z0-9]{6}$"_s);
        QVERIFY(leftAfterKill.size() <= 1);
        for (const QString &name : leftAfterKill)
            QVERIFY2(temporaryName.match(name).hasMatch(), qPrintable(name));
    } else {
        QCOMPARE(leftAfterKill, QStringList());
    }

    // The next save that succeeds writes the file and adds nothing beside it.
    const ChildRun next = runChild(childArguments(command, old, kSmall)
                                   + (namedTemporary ? QStringList{u"--named-temporary"_s} : QStringList()));
    QVERIFY2(next.status == QProcess::NormalExit && next.exitCode == 0 && next.told.isEmpty(),
             qPrintable(next.describe()));
    const Picture saved = LoadPicture(old);
    QCOMPARE(QSize(saved.width(), saved.height()), kSmall);
    const QStringList leftAfterNext = namesBeside(snapshot(scene.folder), kOldName);
    for (const QString &name : leftAfterNext)
        QVERIFY2(leftAfterKill.contains(name), qPrintable(name));
    qInfo("left beside the file after the kill: [%s]; after the next save: [%s]",
          qPrintable(leftAfterKill.join(u", "_s)), qPrintable(leftAfterNext.join(u", "_s)));
}

int main(int argc, char **argv)
{
    return execChildStartingTests<tst_FailingSaves>(argc, argv);
}
#include "tst_failingsaves.moc"
