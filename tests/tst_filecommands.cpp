// Open, Save and Save As on a working picture, with dialogs answered by a
// script: which dialog shows on which name, what lands in which file, what
// the picture, the undo copy and the remembered path hold afterwards.

#include "fixtures.h"
#include "heiffixtures.h"
#include "picture/filecommands.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

} // namespace

// Drives OpenCommand, SaveCommand and SaveAsCommand against one picture box, undo copy, dialog and
// remembered path, which init() rebuilds before every row. Scripted scenarios run through step(),
// which queues the answer for the next dialog in answer_; the presenter installed in init() uses
// it up.
class tst_FileCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scenarios_data();
    void scenarios();
    void settingsBeforeEachDialog_data();
    void settingsBeforeEachDialog();
    void saveAsRedrawsFirst();
    void failures_data();
    void failures();

private:
    // Bundles the picture, undo copy, dialog and remembered path for each command call; the checks
    // afterwards read these same members.
    PictureFiles files() { return {PictMain_, PictSub_, dialog_, OpenedPath_}; }
    // Absolute names pass through unchanged; a relative one such as "sub/a.bmp" resolves inside
    // the temporary folder.
    QString path(const QString &name) const { return QDir::isAbsolutePath(name) ? name : dir_->filePath(name); }
    QString relative(const QString &name) const
    {
        // Reverses path() for readable expectations; an empty name stays empty, so an unset path
        // or dialog name reads as "".
        return name.isEmpty() ? name : QDir(dir_->path()).relativeFilePath(name);
    }
    // Runs one step of a script; see scenarios_data().
    void step(const QString &line);

    // Optional so that init() can create a fresh folder for each row and cleanup() can remove it
    // by resetting.
    std::optional<QTemporaryDir> dir_;
    PictureBox PictMain_;
    UndoCopy PictSub_;
    CommonDialog dialog_;
    QString OpenedPath_;

    // Named pictures the checks compare against. init() sets the fixture ones and the "snap" step
    // adds more.
    QMap<QString, Picture> labels_;
    // File name to bytes written into the folder at init; also the expected content of every file
    // a row does not list as written.
    QMap<QString, QByteArray> fixtures_;
    // An empty outer optional means no answer is queued, so any dialog that shows is a problem. An
    // inner nullopt means cancel, and a string is the path to choose.
    std::optional<std::optional<QString>> answer_; // for the next dialog
    QStringList dialogs_;                          // "open:<start name>", "save:<start name>"
    // Script errors collected instead of failing at once; every test expects this list to end up
    // empty.
    QStringList problems_;
    QStringList told_; // "open:NAME:PROBLEM" or "save:NAME:PROBLEM" for each failure handed back
    // Result of the most recent step, overwritten even by steps that succeed.
    FileOutcome last_;
    // Counts marks so each one paints a different colour, keeping snapshots such as M1 and M2
    // apart.
    int marks_ = 0;
};

void tst_FileCommands::init()
{
    // A fresh folder per row, so files written by one row never reach the next.
    dir_.emplace();
    // Drops the redraw callback that saveAsRedrawsFirst installs, which would otherwise capture a
    // dead local.
    PictMain_.onRedraw = nullptr;
    PictMain_.setScaleMode(ScaleMode::Twips);
    PictSub_ = UndoCopy();
    dialog_ = CommonDialog();
    OpenedPath_.clear();
    labels_.clear();
    fixtures_.clear();
    answer_.reset();
    dialogs_.clear();
    problems_.clear();
    told_.clear();
    last_.reset();
    marks_ = 0;

    // S0: the picture at start. A: a.bmp, another size. D: a bitmap named
    // pic.dat. J: what the loader makes of j.jpg. H: photo.heic as libheif
    // decodes it; cut.heic is its first half.
    labels_[QStringLiteral("S0")] = variedPicture(5, 3, 1);
    labels_[QStringLiteral("A")] = variedPicture(3, 7, 2);
    labels_[QStringLiteral("D")] = variedPicture(4, 4, 3);
    // a.bmp holds the BMP encoding of A, so opening it must reproduce A exactly.
    fixtures_[QStringLiteral("a.bmp")] = bmpOf(labels_[QStringLiteral("A")]);
    fixtures_[QStringLiteral("pic.dat")] = bmpOf(labels_[QStringLiteral("D")]);
    fixtures_[QStringLiteral("notes.txt")] = QByteArray("not a picture\n");
    // JPEG is lossy, so this source image is not used as a label; J is whatever the loader makes
    // of the written file.
    QImage jpeg(6, 4, QImage::Format_RGB32);
    jpeg.fill(qRgb(40, 90, 200));
    QBuffer jpegBytes;
    jpegBytes.open(QIODevice::WriteOnly);
    QImageWriter(&jpegBytes, "jpeg").write(jpeg);
    fixtures_[QStringLiteral("j.jpg")] = jpegBytes.data();
    HeifSource heif;
    heif.width = 7;
    heif.height = 5;
    const QByteArray heic = encodeHeif(heif);
    fixtures_[QStringLiteral("photo.heic")] = heic;
    // The first half of valid HEIC bytes gives the "damaged" failure case.
    fixtures_[QStringLiteral("cut.heic")] = heic.left(heic.size() / 2);
    // H comes from decoding the same bytes, so loading photo.heic can be compared with it exactly.
    labels_[QStringLiteral("H")] = libheifPicture(heic);
    // All fixtures must be on disk before LoadPicture reads j.jpg just below.
    for (auto it = fixtures_.cbegin(); it != fixtures_.cend(); ++it)
        writeBytes(path(it.key()), it.value());
    labels_[QStringLiteral("J")] = LoadPicture(path(QStringLiteral("j.jpg")));

    PictMain_.setPicture(labels_[QStringLiteral("S0")]);
    // Records each dialog as its kind plus its starting name relative to the folder. It then hands
    // over the queued answer once, so a second dialog in the same step finds none and counts as a
    // problem.
    dialog_.setPresenter([this](const CommonDialog &d, CommonDialog::Kind kind) -> std::optional<QString> {
        dialogs_.append((kind == CommonDialog::Kind::Open ? QStringLiteral("open:") : QStringLiteral("save:"))
                        + relative(d.FileName));
        if (!answer_) {
            problems_.append(QStringLiteral("a dialog nobody expected"));
            return std::nullopt;
        }
        std::optional<QString> answer = *answer_;
        answer_.reset();
        return answer;
    });
}

void tst_FileCommands::cleanup()
{
    // Destroying the QTemporaryDir removes the folder and everything written into it.
    dir_.reset();
}

// Steps: "open NAME", "saveas NAME", "save NAME" answer a dialog with NAME
// in the test folder, "cancel" dismisses it and "=" confirms the name the
// dialog starts on; a plain "save" expects no dialog. "mark" draws on the
// picture, "snap L" keeps the picture as it is now under label L, "undo"
// runs the undo item.
void tst_FileCommands::step(const QString &line)
{
    // The verb is the first word and the name is everything after it. For example, "open
    // sub/a.bmp" splits into "open" and "sub/a.bmp", while "save" gives an empty name.
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1);
    // The answer is queued before the command runs because the presenter reads it during the
    // command. "=" copies the name dialog_ holds at this moment, which is the name the dialog will
    // start on.
    if (name == QLatin1String("cancel"))
        answer_.emplace(std::nullopt);
    else if (name == QLatin1String("="))
        answer_.emplace(dialog_.FileName);
    else if (!name.isEmpty())
        answer_.emplace(path(name));

    // Stays empty for mark, snap and undo, so those steps clear last_.
    FileOutcome failure;
    if (verb == QLatin1String("open")) {
        failure = OpenCommand(files());
    } else if (verb == QLatin1String("save")) {
        failure = SaveCommand(files());
    } else if (verb == QLatin1String("saveas")) {
        failure = SaveAsCommand(files());
    } else if (verb == QLatin1String("mark")) {
        // Draws in pixel units and then restores Twips. The pre-increment makes the first mark
        // 0x00102031 and the second 0x00102032.
        PictMain_.setScaleMode(ScaleMode::Pixels);
        PictMain_.fillBox(1, 0, 1, 0, 0x00102030 + ++marks_);
        PictMain_.setScaleMode(ScaleMode::Twips);
    } else if (verb == QLatin1String("snap")) {
        // The argument of snap is a label, not a file, so the path answer queued from it is
        // dropped.
        labels_[name] = PictMain_.image();
        answer_.reset();
    } else if (verb == QLatin1String("undo")) {
        RestoreUndo(PictMain_, PictSub_);
    } else {
        problems_.append(QStringLiteral("unknown step ") + line);
    }
    if (failure) {
        // Recorded as kind, relative name and error text, for example "open:missing.bmp:missing".
        told_.append((failure->action == FileFailure::Action::Open ? QStringLiteral("open:") : QStringLiteral("save:"))
                     + relative(failure->fileName) + QLatin1Char(':') + QString::fromUtf8(failure->error.what()));
    }
    last_ = failure;
    // A leftover answer means the expected dialog never showed. Plain "save" is exempt because
    // whether it asks depends on the remembered path, and the dialogs column catches that case.
    if (answer_ && verb != QLatin1String("save"))
        problems_.append(QStringLiteral("%1: no dialog took the answer").arg(line));
    // No answer may leak into the next step.
    answer_.reset();
}

void tst_FileCommands::scenarios_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("dialogs");
    // "name=L": the file holds BMP data of picture L; files not named keep
    // their fixture bytes, and no other file appears.
    QTest::addColumn<QStringList>("written");
    // Remembered path relative to the folder, or "" when none is set.
    QTest::addColumn<QString>("opened");
    // Label of the picture the box must show afterwards, including its pixel size.
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("undoCopy"); // "" while the holder is empty
    QTest::addColumn<QStringList>("told");  // failures handed back, in order

    using L = QStringList;
    // The first save has no remembered path, so it asks from "" and writes S0 to b.bmp. The second
    // save still asks, starting on b.bmp, so saving never sets the remembered path and opened
    // stays "".
    QTest::newRow("save before any open runs save as, every time")
        << L{"save b.bmp", "mark", "snap S1", "save c.bmp"} << L{"save:", "save:b.bmp"}
        << L{"b.bmp=S0", "c.bmp=S1"} << "" << "S1" << "" << L{};
    // Save as writes M1 to c.bmp but leaves the remembered path on a.bmp. The dialog starts on
    // a.bmp, and the later plain save writes M2 there.
    QTest::newRow("save after open and save as writes the opened file")
        << L{"open a.bmp", "mark", "snap M1", "saveas c.bmp", "mark", "snap M2", "save"}
        << L{"open:", "save:a.bmp"} << L{"a.bmp=M2", "c.bmp=M1"} << "a.bmp" << "M2" << "S0" << L{};
    // The file keeps its .jpg name yet must hold BMP bytes, since scenarios() checks the "BM"
    // start.
    QTest::newRow("save after opening a jpeg writes bmp under its name")
        << L{"open j.jpg", "mark", "snap M1", "save"} << L{"open:"} << L{"j.jpg=M1"} << "j.jpg" << "M1" << "S0" << L{};
    QTest::newRow("save as over an existing file replaces it")
        << L{"saveas a.bmp"} << L{"save:"} << L{"a.bmp=S0"} << "" << "S0" << "" << L{};
    QTest::newRow("save as right after open starts on the opened file")
        << L{"open a.bmp", "mark", "snap M1", "saveas ="} << L{"open:", "save:a.bmp"} << L{"a.bmp=M1"} << "a.bmp"
        << "M1" << "S0" << L{};
    // Open confirms c.bmp as the dialog suggests, and the undo copy then holds S0, the picture
    // from just before the open.
    QTest::newRow("open after save as starts on the file written")
        << L{"saveas c.bmp", "open ="} << L{"save:", "open:c.bmp"} << L{"c.bmp=S0"} << "c.bmp" << "S0" << "S0" << L{};
    QTest::newRow("a name without extension is written as typed")
        << L{"saveas noext"} << L{"save:"} << L{"noext=S0"} << "" << "S0" << "" << L{};
    QTest::newRow("open of a HEIC, then save writes bmp under its name")
        << L{"open photo.heic", "save"} << L{"open:"} << L{"photo.heic=H"} << "photo.heic" << "H" << "S0" << L{};
    // pic.dat is not listed as written because its fixture bytes must stay untouched.
    QTest::newRow("open takes a name matching no pattern")
        << L{"open pic.dat"} << L{"open:"} << L{} << "pic.dat" << "D" << "S0" << L{};
    QTest::newRow("failed open is told, keeps picture, path and undo copy")
        << L{"open a.bmp", "mark", "snap M1", "open missing.bmp"} << L{"open:", "open:a.bmp"} << L{} << "a.bmp"
        << "M1" << "S0" << L{"open:missing.bmp:missing"};
    // The failed open leaves a.bmp remembered, so save writes M1 there instead of touching
    // notes.txt.
    QTest::newRow("failed open then save writes the file still shown over the one opened before")
        << L{"open a.bmp", "mark", "snap M1", "open notes.txt", "save"} << L{"open:", "open:a.bmp"}
        << L{"a.bmp=M1"} << "a.bmp" << "M1" << "S0" << L{"open:notes.txt:not a picture"};
    QTest::newRow("open of a file that is no picture")
        << L{"mark", "snap M1", "open notes.txt"} << L{"open:"} << L{} << "" << "M1" << ""
        << L{"open:notes.txt:not a picture"};
    // Undo brings back S0 with its own 5 by 3 size, and save then writes S0 into a.bmp.
    QTest::newRow("undo after open: previous picture and size, save writes it under the new name")
        << L{"open a.bmp", "undo", "save"} << L{"open:"} << L{"a.bmp=S0"} << "a.bmp" << "S0" << "S0" << L{};
    QTest::newRow("save and save as leave the undo copy alone")
        << L{"open a.bmp", "mark", "snap M1", "save", "saveas c.bmp", "undo"} << L{"open:", "save:a.bmp"}
        << L{"a.bmp=M1", "c.bmp=M1"} << "a.bmp" << "S0" << "S0" << L{};
    QTest::newRow("cancelled open changes nothing")
        << L{"mark", "snap M1", "open cancel"} << L{"open:"} << L{} << "" << "M1" << "" << L{};
    QTest::newRow("cancelled open keeps the earlier undo copy")
        << L{"open a.bmp", "mark", "snap M1", "open cancel"} << L{"open:", "open:a.bmp"} << L{} << "a.bmp" << "M1"
        << "S0" << L{};
    QTest::newRow("cancelled save as writes nothing") << L{"saveas cancel"} << L{"save:"} << L{} << "" << "S0" << "" << L{};
    QTest::newRow("cancelled save before open writes nothing")
        << L{"save cancel"} << L{"save:"} << L{} << "" << "S0" << "" << L{};
}

void tst_FileCommands::scenarios()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, written);
    QFETCH(QString, opened);
    QFETCH(QString, main);
    QFETCH(QString, undoCopy);
    QFETCH(QStringList, told);

    for (const QString &line : steps)
        step(line);
    // Checked first because any script problem makes the later comparisons misleading.
    QCOMPARE(problems_, QStringList());
    QCOMPARE(dialogs_, dialogs);
    QCOMPARE(told_, told);

    QMap<QString, QString> expectedFiles;
    // "a.bmp=M2" becomes the key a.bmp with the label M2.
    for (const QString &entry : written)
        expectedFiles.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // Hidden files are included, so any stray file written by a command shows up as an extra name.
    QStringList present = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden);
    // A written name that is also a fixture, such as a.bmp, would appear twice without
    // removeDuplicates.
    QStringList expectedNames = fixtures_.keys() + expectedFiles.keys();
    expectedNames.removeDuplicates();
    present.sort();
    expectedNames.sort();
    QCOMPARE(present, expectedNames);
    for (const QString &name : present) {
        const QByteArray bytes = fileBytes(path(name));
        if (!expectedFiles.contains(name)) {
            // Files not listed as written must still hold their exact fixture bytes.
            QVERIFY2(bytes == fixtures_.value(name), qPrintable(name + QStringLiteral(" changed")));
            continue;
        }
        QVERIFY2(bytes.startsWith("BM"), qPrintable(name + QStringLiteral(" holds no BMP data")));
        QVERIFY2(LoadPicture(path(name)) == labels_.value(expectedFiles.value(name)),
                 qPrintable(name + QStringLiteral(" does not hold ") + expectedFiles.value(name)));
    }

    QCOMPARE(relative(OpenedPath_), opened);
    QVERIFY2(PictMain_.image() == labels_.value(main), "the picture");
    // The box's pixel size must follow the picture, for example 3 by 7 after opening a.bmp.
    QCOMPARE(PictMain_.pixelWidth(), labels_.value(main).width());
    QCOMPARE(PictMain_.pixelHeight(), labels_.value(main).height());
    // An empty column means the undo holder must be empty, not merely hold some picture.
    if (undoCopy.isEmpty())
        QVERIFY(PictSub_.isEmpty());
    else
        QVERIFY2(PictSub_.picture() == labels_.value(undoCopy), "the undo copy");
}

void tst_FileCommands::settingsBeforeEachDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("filter");

    // Open offers the full list of picture patterns, while both save paths offer only the bitmap
    // filter.
    QTest::newRow("open") << "open"
                          << QStringLiteral("ビットマップ(*.bmp)|*.bmp;*.dib|jpegファイル(*.jpg)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                                            "すべての画像|*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.gif;*.tif;*.tiff;*.webp;"
                                            "*.heic;*.heif;*.hif;*.avif|"
                                            "PNG画像|*.png|GIF画像|*.gif|TIFF画像|*.tif;*.tiff|WebP画像|*.webp|"
                                            "HEIF画像|*.heic;*.heif;*.hif|AVIF画像|*.avif|");
    QTest::newRow("save as") << "saveas" << QStringLiteral("ビットマップ(*.bmp)|*.bmp|");
    // Save with no remembered path shows the same dialog as save as, so it expects the same
    // settings.
    QTest::newRow("save before any open") << "save" << QStringLiteral("ビットマップ(*.bmp)|*.bmp|");
}

void tst_FileCommands::settingsBeforeEachDialog()
{
    QFETCH(QString, command);
    QFETCH(QString, filter);

    // Leftover settings. The expected string requires each command to replace Filter, Flags and
    // FilterIndex while keeping FileName as it was.
    dialog_.Filter = QStringLiteral("left over|*.*|");
    dialog_.Flags = 0x7FFF;
    dialog_.FilterIndex = 9;
    dialog_.FileName = QStringLiteral("/left/over.bmp");
    QString seen;
    dialog_.setPresenter([&seen](const CommonDialog &d, CommonDialog::Kind) {
        seen = QStringLiteral("%1 %2 %3 %4").arg(d.Filter).arg(d.Flags).arg(d.FilterIndex).arg(d.FileName);
        // Every presenter cancels, so nothing is written; the open result goes unchecked because
        // the check is only on what the dialog saw.
        return std::optional<QString>();
    });
    if (command == QLatin1String("open"))
        OpenCommand(files());
    else if (command == QLatin1String("saveas"))
        QVERIFY(!SaveAsCommand(files()));
    else
        QVERIFY(!SaveCommand(files()));
    // With the open row, for example, the expected text is that row's filter, then 4, 0 and the
    // leftover name.
    QCOMPARE(seen, filter + QStringLiteral(" 4 0 /left/over.bmp"));
}

void tst_FileCommands::saveAsRedrawsFirst()
{
    int redraws = 0;
    int redrawsWhenShown = -1;
    PictMain_.onRedraw = [&redraws] { ++redraws; };
    // Captures how many redraws ran before the dialog appeared. Exactly one must precede it, and
    // the cancel answer ends the command there.
    dialog_.setPresenter([&](const CommonDialog &, CommonDialog::Kind) {
        redrawsWhenShown = redraws;
        return std::optional<QString>();
    });
    QVERIFY(!SaveAsCommand(files()));
    QCOMPARE(redrawsWhenShown, 1);
}

void tst_FileCommands::failures_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("failing"); // what the last step tells: "open:NAME:PROBLEM" or "save:NAME:PROBLEM"

    using L = QStringList;
    QTest::newRow("save as into a missing folder") << L{"saveas nosuch/x.bmp"} << "save:nosuch/x.bmp:missing";
    // a.bmp is a regular file, so a path through it fails and is reported as "missing".
    QTest::newRow("save as under a regular file") << L{"saveas a.bmp/x.bmp"} << "save:a.bmp/x.bmp:missing";
    QTest::newRow("save before open into a missing folder") << L{"save nosuch/x.bmp"} << "save:nosuch/x.bmp:missing";
    // sub/a.bmp is copied in by failures(). Removing the folder before the save makes the
    // remembered path unreachable.
    QTest::newRow("save to an opened file whose folder is gone")
        << L{"open sub/a.bmp", "mark", "drop sub", "save"} << "save:sub/a.bmp:missing";
    QTest::newRow("open of a missing file after an effect")
        << L{"open a.bmp", "mark", "open missing.bmp"} << "open:missing.bmp:missing";
    QTest::newRow("open of a file that is no picture")
        << L{"mark", "open notes.txt"} << "open:notes.txt:not a picture";
    QTest::newRow("open of a HEIC cut in half after an effect")
        << L{"open a.bmp", "mark", "open cut.heic"} << "open:cut.heic:damaged";
    // The folder sub exists in every row, so opening it hits a directory.
    QTest::newRow("open of a folder") << L{"open a.bmp", "open sub"} << "open:sub:not a regular file";
    // "starve": no pixel memory can be had in the step after it.
    QTest::newRow("open while memory runs out")
        << L{"open a.bmp", "mark", "starve", "open j.jpg"} << "open:j.jpg:out of memory";
}

// The last step fails: it is told with its file and its problem, and the
// picture, the undo copy, the remembered path and every file stay as they
// were just before it.
void tst_FileCommands::failures()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, failing);

    // Created per row because each row gets a fresh temporary folder.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    writeBytes(path(QStringLiteral("sub/a.bmp")), fixtures_.value(QStringLiteral("a.bmp")));

    Picture before;
    Picture undoBefore;
    QString openedBefore;
    bool starve = false;
    // drop and starve take no snapshot. Every other step records the state first, so after the
    // loop the snapshot holds the state just before the last step.
    for (const QString &line : steps) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString name = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("drop")) {
            QVERIFY(QDir(path(name)).removeRecursively());
            continue;
        }
        if (verb == QLatin1String("starve")) {
            starve = true;
            continue;
        }
        before = PictMain_.image();
        undoBefore = PictSub_.picture();
        openedBefore = OpenedPath_;
        // The filter refusing every allocation covers only the one step after starve and is
        // removed straight after, so later checks can allocate again.
        if (starve)
            SetPixelAllocationFilter([](std::size_t) { return false; });
        step(line);
        SetPixelAllocationFilter(nullptr);
        starve = false;
    }

    QCOMPARE(problems_, QStringList());
    QCOMPARE(told_, QStringList{failing});
    QVERIFY(last_);
    // Takes the name between the first and second colon, which assumes no name in these rows
    // contains a colon.
    QCOMPARE(last_->fileName, path(failing.section(QLatin1Char(':'), 1, 1)));
    QVERIFY(PictMain_.image() == before);
    QVERIFY(PictSub_.picture() == undoBefore);
    QCOMPARE(OpenedPath_, openedBefore);
    // Every fixture file must keep its bytes; sub/a.bmp is not among the fixtures and goes
    // unchecked.
    for (auto it = fixtures_.cbegin(); it != fixtures_.cend(); ++it)
        QCOMPARE(fileBytes(path(it.key())), it.value());
}

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
