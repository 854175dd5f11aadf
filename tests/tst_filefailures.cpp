// What a person reads when a picture file cannot be opened or saved: the
// sentence written for each kind of failure, the message around it, and the
// kind that each real cause (the system's answers included) is told as.
// Nothing in a message is English but the file's name and format names.

#include "fixtures.h"
#include "files/filefailurewording.h"
#include "files/pictureformats.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Latin letters of message that are neither in the file's name nor in
// the name of a format.
QString strayLatin(QString message, const QString &fileName)
{
    message.remove(fileName);
    // The variants of formats a sentence names, then the formats.
    for (const char *variant : {"BigTIFF", "CMYK"})
        message.remove(QLatin1String(variant));
    for (const PictureFormat &format : kPictureFormats)
        message.remove(QLatin1String(format.name));
    QString stray;
    for (const QChar c : message)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            stray += c;
    return stray;
}

// The user 'nobody', real and effective, while this lives, where the test
// runs as root, whom the rights of files do not hold; anyone else stays
// who they are, and is held by them already. The saved identity stays
// root's, so that root comes back.
class ActingAsUser
{
public:
    ActingAsUser()
    {
        if (::geteuid() != 0)
            return;
        const passwd *user = ::getpwnam("nobody");
        if (!user) {
            error_ = u"no user 'nobody'"_s;
            return;
        }
        if (::setresgid(user->pw_gid, user->pw_gid, 0) != 0 || ::setresuid(user->pw_uid, user->pw_uid, 0) != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            restore();
            return;
        }
        switched_ = true;
    }
    ~ActingAsUser()
    {
        if (switched_)
            restore();
    }
    ActingAsUser(const ActingAsUser &) = delete;
    ActingAsUser &operator=(const ActingAsUser &) = delete;

    // Why the switch failed; empty when it did not.
    QString error() const { return error_; }

private:
    static void restore()
    {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            qFatal("could not become root again");
    }

    bool switched_ = false;
    QString error_;
};

// A tmpfs on a folder, holding one file, then made read-only; unmounted
// when this goes.
class ReadOnlyDisk
{
public:
    ReadOnlyDisk(const QString &folder, const QString &fileName) : folder_(QFile::encodeName(folder))
    {
        if (::mount("lumivex-test", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
        SavePicture(variedPicture(3, 2), folder + u'/' + fileName);
        if (::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ReadOnlyDisk()
    {
        if (mounted_ && ::umount(folder_.constData()) != 0)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    ReadOnlyDisk(const ReadOnlyDisk &) = delete;
    ReadOnlyDisk &operator=(const ReadOnlyDisk &) = delete;

    QString error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

// One cause of failure: what is set up in a fresh folder, and the read or
// write of a file that then fails.
struct Cause {
    QString file; // in the folder, or an absolute path
    std::function<void(const QDir &)> prepare;
    std::function<void(const QString &path)> attempt;
    bool asUser = false;       // attempted as ActingAsUser
    bool readOnlyDisk = false; // "disk" in the folder is a read-only tmpfs holding old.bmp
};

void load(const QString &path)
{
    LoadPicture(path);
}

void save(const QString &path)
{
    SavePicture(variedPicture(5, 3), path);
}

// A file of the given bytes in the folder, opened.
Cause opening(const QByteArray &bytes)
{
    return {u"picture.jpg"_s, [bytes](const QDir &folder) { writeBytes(folder.filePath(u"picture.jpg"_s), bytes); },
            load};
}

} // namespace

Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(FormatVariant)
Q_DECLARE_METATYPE(FileAction)

class tst_FileFailures : public QObject
{
    Q_OBJECT

private slots:
    void sentences_data();
    void sentences();
    void causes_data();
    void causes();
};

void tst_FileFailures::sentences_data()
{
    QTest::addColumn<FileProblem>("problem");
    QTest::addColumn<qint64>("width"); // the declared size, for TooLarge
    QTest::addColumn<qint64>("height");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<FormatVariant>("variant"); // for UnreadableVariant
    QTest::addColumn<int>("bits");

    const auto row = [](const char *name, FileProblem problem, const char16_t *sentence, qint64 width = 0,
                        qint64 height = 0) {
        QTest::newRow(name) << problem << width << height << QString::fromUtf16(sentence) << FormatVariant::Unnamed
                            << 0;
    };
    const auto variantRow = [](const char *name, FormatVariant variant, int bits, const char16_t *sentence) {
        QTest::newRow(name) << FileProblem::UnreadableVariant << qint64(0) << qint64(0) << QString::fromUtf16(sentence)
                            << variant << bits;
    };
    using P = FileProblem;
    row("no file name", P::NoFileName, u"ファイル名が指定されていません。");
    row("missing", P::Missing, u"ファイルまたはフォルダーが見つかりません。");
    row("no access", P::NoAccess, u"このファイルまたはフォルダーにアクセスする権限がありません。");
    row("not a file", P::NotAFile, u"この名前はフォルダーやデバイスなどを指していて、通常のファイルではありません。");
    row("name too long", P::NameTooLong, u"ファイル名またはフォルダー名が長すぎます。");
    row("not a picture", P::NotAPicture,
        u"この種類のファイルは、このプログラムで開ける画像ではありません。"
        u"開けるのは BMP、JPEG、PNG、GIF、TIFF、WebP、HEIF、AVIF の画像です。");
    using V = FormatVariant;
    variantRow("12-bit JPEG", V::JpegPrecision, 12,
               u"この画像は 12 ビット精度の JPEG です。この種類の JPEG は、このプログラムでは読めません。");
    variantRow("JPEG of an unknown precision", V::JpegPrecision, 0,
               u"この画像は 8 ビットを超える精度の JPEG です。この種類の JPEG は、このプログラムでは読めません。");
    variantRow("lossless JPEG", V::JpegLossless, 8,
               u"この画像はロスレス(可逆圧縮)の JPEG です。この種類の JPEG は、このプログラムでは読めません。");
    variantRow("hierarchical JPEG", V::JpegHierarchical, 0,
               u"この画像は階層符号化の JPEG です。この種類の JPEG は、このプログラムでは読めません。");
    variantRow("12-bit TIFF", V::TiffSampleBits, 12,
               u"この画像は 1 サンプル 12 ビットの TIFF です。この種類の TIFF は、このプログラムでは読めません。");
    variantRow("16-bit CMYK TIFF", V::TiffCmyk16, 16,
               u"この画像は 1 サンプル 16 ビットの CMYK の TIFF です。この種類の TIFF は、このプログラムでは読めません。");
    variantRow("BigTIFF", V::BigTiff, 0,
               u"この画像は 64 ビット版(BigTIFF)の TIFF です。この種類の TIFF は、このプログラムでは読めません。");
    variantRow("BMP wrapping a JPEG", V::BmpWithJpeg, 0,
               u"この画像は JPEG を中に収めた BMP です。この種類の BMP は、このプログラムでは読めません。");
    variantRow("BMP wrapping a PNG", V::BmpWithPng, 0,
               u"この画像は PNG を中に収めた BMP です。この種類の BMP は、このプログラムでは読めません。");
    variantRow("HEIF of a feature not decoded", V::HeifFeature, 0,
               u"この HEIF ファイルは、このプログラムでは読めない機能を使っています。");
    variantRow("AVIF of a feature not decoded", V::AvifFeature, 0,
               u"この AVIF ファイルは、このプログラムでは読めない機能を使っています。");
    variantRow("a variant not named", V::Unnamed, 0,
               u"この画像は、このプログラムで開ける形式のうち、読めない種類のものです。");
    row("damaged", P::Damaged, u"画像のデータが壊れているか、途中で切れています。");
    row("no pixels", P::NoPixels, u"画像の幅または高さが 0 です。");
    row("too large", P::TooLarge, u"この画像は 100000 × 3 ピクセルで、開ける大きさを超えています。", 100000, 3);
    row("too large, size unknown", P::TooLarge, u"この画像は大きすぎて開けません。");
    row("too large for BMP", P::TooLargeForBmp, u"画像が大きすぎて、BMP ファイルに収まりません。");
    row("too many metadata segments", P::TooManyMetadataSegments,
        u"この JPEG ファイルには、付加情報の区画が 1024 個を超えて含まれています。");
    row("out of memory", P::OutOfMemory, u"メモリが足りません。");
    row("disk full", P::DiskFull, u"ディスクの空き容量が足りないか、ファイルの大きさが上限を超えています。");
    row("read-only", P::ReadOnly, u"このファイルまたはディスクは読み取り専用です。");
    row("read failed", P::ReadFailed, u"データの読み込み中にエラーが発生しました。");
    row("write failed", P::WriteFailed, u"データの書き込み中にエラーが発生しました。");
}

// Each kind's sentence, and the two messages around it: the file's name in
// them as given (a "%2" in it stays), no other Latin letters but format names.
void tst_FileFailures::sentences()
{
    QFETCH(FileProblem, problem);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QString, sentence);
    QFETCH(FormatVariant, variant);
    QFETCH(int, bits);

    const PictureFileError error = problem == FileProblem::UnreadableVariant ? PictureFileError(variant, bits)
                                                                             : PictureFileError(problem, width, height);
    QCOMPARE(FileProblemSentence(error), sentence);

    const QString name = u"/home/利用者/photo_%2 Final.bmp"_s;
    QCOMPARE(FileFailureMessage(FileAction::Open, name, error),
             u"ファイル「"_s + name + u"」を開けませんでした。\n"_s + sentence);
    QCOMPARE(FileFailureMessage(FileAction::Save, name, error),
             u"ファイル「"_s + name + u"」を保存できませんでした。\n"_s + sentence);
    QCOMPARE(strayLatin(FileFailureMessage(FileAction::Open, name, error), name), QString());
}

void tst_FileFailures::causes_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<FileAction>("action");
    QTest::addColumn<FileProblem>("problem");
    QTest::addColumn<qint64>("width"); // the declared size kept, for TooLarge
    QTest::addColumn<qint64>("height");

    using P = FileProblem;
    const auto none = [](const QDir &) {};
    const auto openRow = [](const char *name, const Cause &cause, P problem, qint64 width = 0, qint64 height = 0) {
        QTest::newRow(name) << cause << FileAction::Open << problem << width << height;
    };
    const auto saveRow = [](const char *name, const Cause &cause, P problem) {
        QTest::newRow(name) << cause << FileAction::Save << problem << qint64(0) << qint64(0);
    };
    const QString longName = QString(300, u'n') + u".bmp"_s;

    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QByteArray jpeg = encoded(small, "jpeg");
    const QByteArray png = encoded(small, "png");

    openRow("open: missing file", {u"missing.bmp"_s, none, load}, P::Missing);
    openRow("open: missing folder", {u"nosuch/a.bmp"_s, none, load}, P::Missing);
    openRow("open: no name", {QString(), none, [](const QString &) { LoadPicture(QString()); }}, P::NoFileName);
    openRow("open: a folder", {u"folder.bmp"_s, [](const QDir &d) { d.mkdir(u"folder.bmp"_s); }, load}, P::NotAFile);
    openRow("open: a device", {u"/dev/null"_s, none, load}, P::NotAFile);
    openRow("open: no right to read",
            {u"locked.bmp"_s,
             [](const QDir &d) {
                 SavePicture(variedPicture(3, 2), d.filePath(u"locked.bmp"_s));
                 QFile::setPermissions(d.filePath(u"locked.bmp"_s), {});
             },
             load, true},
            P::NoAccess);
    openRow("open: name too long", {longName, none, load}, P::NameTooLong);
    openRow("open: text", opening("not a picture at all\n"), P::NotAPicture);
    openRow("open: PNG whose header is broken", opening(png.left(16) + QByteArray(64, '\x5A')), P::Damaged);
    QByteArray jpeg12 = jpeg;
    jpeg12[jpeg12.indexOf("\xFF\xC0") + 4] = 12; // the frame's sample precision
    openRow("open: 12-bit JPEG", opening(jpeg12), P::UnreadableVariant);
    openRow("open: JPEG declaring 60000 x 50000", opening(withFrameSize(jpeg, 60000, 50000)), P::TooLarge, 60000,
            50000);
    openRow("open: JPEG with 1025 comments", opening(jpeg.left(2) + emptySegments(0xFE, 1025) + jpeg.mid(2)),
            P::TooManyMetadataSegments);

    saveRow("save: missing folder", {u"nosuch/a.bmp"_s, none, save}, P::Missing);
    saveRow("save: under a file",
            {u"file/a.bmp"_s, [](const QDir &d) { writeBytes(d.filePath(u"file"_s), "x"); }, save}, P::Missing);
    saveRow("save: a folder", {u"folder.bmp"_s, [](const QDir &d) { d.mkdir(u"folder.bmp"_s); }, save}, P::NotAFile);
    saveRow("save: name too long", {longName, none, save}, P::NameTooLong);
    saveRow("save: empty picture", {u"a.bmp"_s, none, [](const QString &path) { SavePicture(Picture(), path); }},
            P::NoPixels);
    saveRow("save: folder without the right to write",
            {u"new.bmp"_s, [](const QDir &d) { ::chmod(QFile::encodeName(d.path()).constData(), 0555); }, save, true},
            P::NoAccess);
    saveRow("save: over a read-only file",
            {u"old.bmp"_s,
             [](const QDir &d) {
                 SavePicture(variedPicture(3, 2), d.filePath(u"old.bmp"_s));
                 ::chmod(QFile::encodeName(d.filePath(u"old.bmp"_s)).constData(), 0444);
                 ::chmod(QFile::encodeName(d.path()).constData(), 0777);
             },
             save, true},
            P::ReadOnly);
    saveRow("save: over a file on a read-only disk", {u"disk/old.bmp"_s, none, save, false, true}, P::ReadOnly);
    saveRow("save: new file on a read-only disk", {u"disk/new.bmp"_s, none, save, false, true}, P::ReadOnly);
    saveRow("save: a full device",
            {u"/dev/full"_s, none,
             [](const QString &path) {
                 QFile full(path);
                 if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                     WriteBmp(variedPicture(5, 3), full);
             }},
            P::DiskFull);
}

// Each cause fails with its kind (TooLarge with the declared size), and the
// message it makes holds no English.
void tst_FileFailures::causes()
{
    QFETCH(Cause, cause);
    QFETCH(FileAction, action);
    QFETCH(FileProblem, problem);
    QFETCH(qint64, width);
    QFETCH(qint64, height);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir folder(root.path());
    // Open to the user the test acts as; each cause narrows what it needs.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadOther | QFile::ExeOther));
    std::optional<ReadOnlyDisk> disk;
    if (cause.readOnlyDisk) {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a file system");
        QVERIFY(folder.mkdir(u"disk"_s));
        disk.emplace(folder.filePath(u"disk"_s), u"old.bmp"_s);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(u"cannot mount a read-only tmpfs: "_s + disk->error()));
    }
    cause.prepare(folder);

    const QString path = cause.file.isEmpty() ? QString() : folder.filePath(cause.file);
    std::optional<PictureFileError> failure;
    {
        std::optional<ActingAsUser> user;
        if (cause.asUser) {
            user.emplace();
            if (!user->error().isEmpty())
                QSKIP(qPrintable(u"cannot act as another user: "_s + user->error()));
        }
        try {
            cause.attempt(path);
        } catch (const PictureFileError &e) {
            failure = e;
        }
    }
    // Let the temporary folder go however the cause left it.
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);

    QVERIFY2(failure, "did not fail");
    QCOMPARE(failure->problem(), problem);
    QCOMPARE(failure->width(), width);
    QCOMPARE(failure->height(), height);
    QCOMPARE(strayLatin(FileFailureMessage(action, path, *failure), path), QString());
}

QTEST_MAIN(tst_FileFailures)
#include "tst_filefailures.moc"
