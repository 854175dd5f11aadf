// The picture in and out of the main window without a file dialog: pasted
// from the clipboard (picture data, a copied file), copied to it, and
// dragged out of the view. The clipboard is the offscreen platform's, in
// this process.

#include "effects/effects.h"
#include "files/filefailurewording.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"
#include "fixtures.h"
#include "heiffixtures.h"
#include "pixels/qrgb.h"
#include "ui/commands.h"
#include "ui/dragout.h"
#include "ui/main_window.h"
#include "view/pictureboxwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage imageOf(const Picture &p)
{
    QImage image(p.width(), p.height(), QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            image.setPixel(x, y, ToQRgb(p.pixel(x, y)));
    return image;
}

QByteArray pngOf(const Picture &p)
{
    return encoded(imageOf(p), "png");
}

// The pictures: the one opened before each paste, and the one pasted.
Picture openedPicture() { return variedPicture(17, 9, 1); }
Picture pastedPicture() { return variedPicture(29, 23, 2); }

// What a test puts on the clipboard, made in the test's folder.
using Clipboard = std::function<QMimeData *(const QDir &folder)>;

QMimeData *withData(const char *kind, const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kind), bytes);
    return data;
}

// A file list as a file manager writes it: percent-encoded, CR LF.
QMimeData *withUriList(const QByteArray &list)
{
    return withData("text/uri-list", list);
}

QByteArray uriOf(const QString &file)
{
    return QUrl::fromLocalFile(file).toEncoded() + "\r\n";
}

void give(const QDir &folder, const Clipboard &clipboard)
{
    QGuiApplication::clipboard()->setMimeData(clipboard(folder));
}

// A HEIC as a phone writes it: turned a quarter (irot), in Display P3.
QByteArray turnedP3Heic()
{
    HeifSource s;
    s.width = 24;
    s.height = 10;
    s.orientation = heif_orientation_rotate_90_cw;
    s.lossless = true;
    return withNclxBox(encodeHeif(s), 12, 13);
}

} // namespace

Q_DECLARE_METATYPE(Clipboard)

class tst_Transfer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pasteOpens_data();
    void pasteOpens();
    void nothingToPaste_data();
    void nothingToPaste();
    void failedPasteIsTold_data();
    void failedPasteIsTold();
    void pasteItemFollowsClipboard();
    void copyGivesWorkingPicture();
    void dragOut_data();
    void dragOut();

private:
    std::unique_ptr<MainWindow> window;
    QStringList told;
    QTemporaryDir dir;
    QString openedFile;
    Picture shown; // the opened picture after an effect
};

void tst_Transfer::init()
{
    told.clear();
    QGuiApplication::clipboard()->clear();
    window = std::make_unique<MainWindow>();
    window->endProgram = [] {};
    window->showFileFailure = [this](const QString &text) { told << text; };
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    openedFile = dir.filePath(u"opened.bmp"_s);
    SavePicture(openedPicture(), openedFile);
    window->openPath(openedFile);
    MonoCommand(window->PictMain(), window->PictSub());
    shown = window->PictMain().image();
    QCOMPARE(shown, mapped(openedPicture(), MonoColor));
}

void tst_Transfer::cleanup()
{
    window.reset();
    QGuiApplication::clipboard()->clear();
}

void tst_Transfer::pasteOpens_data()
{
    QTest::addColumn<Clipboard>("clipboard");
    QTest::addColumn<QString>("file"); // the file it opens, in the folder; empty: data
    const QByteArray png = pngOf(pastedPicture());
    QTest::newRow("PNG data, as a screenshot tool copies it") << Clipboard([png](const QDir &) {
        return withData("image/png", png);
    }) << QString();
    QTest::newRow("BMP data") << Clipboard([](const QDir &) {
        return withData("image/bmp", bmpOf(pastedPicture()));
    }) << QString();
    QTest::newRow("a picture of this process, PNG kept exact") << Clipboard([](const QDir &) {
        auto *data = new QMimeData;
        data->setImageData(imageOf(pastedPicture()));
        return data;
    }) << QString();
    QTest::newRow("a copied HEIC file, its name with a space") << Clipboard([](const QDir &folder) {
        writeBytes(folder.filePath(u"phone photo.heic"_s), turnedP3Heic());
        return withUriList(uriOf(folder.filePath(u"phone photo.heic"_s)));
    }) << u"phone photo.heic"_s;
    QTest::newRow("several files: the first picture") << Clipboard([png](const QDir &folder) {
        writeBytes(folder.filePath(u"notes.txt"_s), "no picture\n");
        writeBytes(folder.filePath(u"b.png"_s), png);
        return withUriList(uriOf(folder.filePath(u"notes.txt"_s)) + uriOf(folder.filePath(u"b.png"_s)));
    }) << u"b.png"_s;
}

// Ctrl+V opens what the clipboard holds as an Open opens a file: the undo
// copy is the picture before; data leaves no remembered path, a copied file
// is read as Open reads it and remembered.
void tst_Transfer::pasteOpens()
{
    QFETCH(Clipboard, clipboard);
    QFETCH(QString, file);
    const QDir folder(dir.path());
    give(folder, clipboard);
    QVERIFY(window->pasteAction()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);

    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
    if (file.isEmpty()) {
        QCOMPARE(window->PictMain().image(), pastedPicture());
        QVERIFY(window->OpenedPath().isEmpty());
    } else {
        const Picture read = LoadPicture(folder.filePath(file));
        QCOMPARE(window->PictMain().image(), read);
        QCOMPARE(window->OpenedPath(), folder.filePath(file));
        if (file.endsWith(u".heic"_s)) // upright: turned a quarter
            QCOMPARE(QSize(read.width(), read.height()), QSize(10, 24));
    }
    QCOMPARE(window->PictSub().picture(), shown);
    window->undo();
    QCOMPARE(window->PictMain().image(), shown);
}

void tst_Transfer::nothingToPaste_data()
{
    QTest::addColumn<Clipboard>("clipboard");
    QTest::newRow("an empty clipboard") << Clipboard([](const QDir &) { return new QMimeData; });
    QTest::newRow("text only") << Clipboard([](const QDir &) {
        auto *data = new QMimeData;
        data->setText(u"photo.png"_s);
        return data;
    });
    QTest::newRow("a web address") << Clipboard([](const QDir &) {
        return withUriList("https://example.org/photo.png\r\n");
    });
}

// With nothing to paste the item is greyed, and a paste (Ctrl+V, or the
// command itself) changes nothing and tells nothing.
void tst_Transfer::nothingToPaste()
{
    QFETCH(Clipboard, clipboard);
    give(QDir(dir.path()), clipboard);
    QVERIFY(!window->pasteAction()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    window->paste();
    QCOMPARE(window->PictMain().image(), shown);
    QCOMPARE(window->PictSub().picture(), openedPicture());
    QCOMPARE(window->OpenedPath(), openedFile);
    QVERIFY(told.isEmpty());
}

void tst_Transfer::failedPasteIsTold_data()
{
    QTest::addColumn<QByteArray>("bytes"); // as image/png
    QTest::addColumn<FileProblem>("problem");
    QTest::newRow("PNG data cut short") << pngOf(pastedPicture()).left(60) << FileProblem::Damaged;
    QTest::newRow("data that is no picture") << QByteArray("GIF? no, text") << FileProblem::NotAPicture;
}

// Picture data that cannot be read is told once, from the clipboard, in the
// words for its problem; the picture, the undo copy and the remembered path
// stay as they were.
void tst_Transfer::failedPasteIsTold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileProblem, problem);
    QGuiApplication::clipboard()->setMimeData(withData("image/png", bytes));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(told, QStringList{FileFailureMessage(FileAction::Paste, {}, PictureFileError(problem))});
    QVERIFY(told[0].startsWith(u"クリップボードの画像を貼り付けられませんでした。\n"_s));
    QCOMPARE(window->PictMain().image(), shown);
    QCOMPARE(window->PictSub().picture(), openedPicture());
    QCOMPARE(window->OpenedPath(), openedFile);
}

// The paste item is greyed exactly while the clipboard holds nothing to
// paste, following each change.
void tst_Transfer::pasteItemFollowsClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QVERIFY(!window->pasteAction()->isEnabled());
    const struct {
        QMimeData *data;
        bool enabled;
    } steps[] = {
        {withData("image/png", pngOf(pastedPicture())), true},
        {withData("text/plain", "text"), false},
        {withUriList(uriOf(openedFile)), true},
        {new QMimeData, false},
        {withData("image/jpeg", "ÿØ"), true},
    };
    for (const auto &step : steps) {
        clipboard->setMimeData(step.data);
        QCOMPARE(window->pasteAction()->isEnabled(), step.enabled);
    }
    clipboard->clear();
    QVERIFY(!window->pasteAction()->isEnabled());
}

// Ctrl+C puts the working picture, full size with its effects, on the
// clipboard: PNG and BMP give it back exactly, JPEG at its size; a later
// effect does not reach what was copied.
void tst_Transfer::copyGivesWorkingPicture()
{
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), (QStringList{u"image/png"_s, u"image/bmp"_s, u"image/jpeg"_s}));
    InvertCommand(window->PictMain(), window->PictSub());
    QCOMPARE(readBytes(data->data(u"image/png"_s)), shown);
    QCOMPARE(readBytes(data->data(u"image/bmp"_s)), shown);
    const Picture jpeg = readBytes(data->data(u"image/jpeg"_s));
    QCOMPARE(QSize(jpeg.width(), jpeg.height()), QSize(shown.width(), shown.height()));
    // And it pastes back as itself.
    QVERIFY(window->pasteAction()->isEnabled());
    window->paste();
    QCOMPARE(window->PictMain().image(), shown);
}

void tst_Transfer::dragOut_data()
{
    QTest::addColumn<int>("distance"); // how far the pointer moves, pressed
    QTest::addColumn<bool>("wheel");   // the wheel scrolls the actual-size view in between
    QTest::addColumn<bool>("drags");
    const int start = QApplication::startDragDistance();
    QTest::newRow("past the start distance") << start + 2 << false << true;
    QTest::newRow("short of the start distance") << start - 1 << false << false;
    QTest::newRow("scrolled by the wheel meanwhile") << start + 2 << true << false;
}

// The picture pressed and moved past the start distance is dragged out as
// PNG, BMP and JPEG data and as a PNG file named after the opened file, in
// a private folder that goes when the program ends; dropped back on its own
// window it does nothing. A shorter move or a scroll does not drag.
void tst_Transfer::dragOut()
{
    QFETCH(int, distance);
    QFETCH(bool, wheel);
    QFETCH(bool, drags);
    // A picture larger than the view, at actual size, so that the wheel scrolls it.
    const Picture large = variedPicture(3000, 2500, 3);
    const QString photo = dir.filePath(u"holiday photo.bmp"_s);
    SavePicture(large, photo);
    window->openPath(photo);
    window->actualSizeAction()->trigger();
    PictureBoxWidget *view = window->pictureWidget();
    QVERIFY(view->verticalScrollBar()->maximum() > 0);

    int dragged = 0;
    QStringList formats, urls;
    QString file, folder;
    Picture asPng, inFile;
    window->dragOut().run = [&](QDrag &drag) {
        ++dragged;
        const QMimeData *data = drag.mimeData();
        formats = data->formats();
        asPng = readBytes(data->data(u"image/png"_s));
        for (const QUrl &url : data->urls())
            urls << url.toLocalFile();
        file = urls.value(0);
        inFile = LoadPicture(file);
        folder = window->dragOut().folder();
        // Dropped back on its own window: no Open.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        dropped.ignore();
        QApplication::sendEvent(window.get(), &dropped);
        QVERIFY(!dropped.isAccepted());
    };

    QWidget *area = view->viewport();
    const QPoint from(40, 40);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    if (wheel) {
        QWheelEvent turn(QPointF(from), area->mapToGlobal(QPointF(from)), QPoint(), QPoint(0, -120), Qt::LeftButton,
                         {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &turn);
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(distance, 0)),
                     area->mapToGlobal(QPointF(from + QPoint(distance, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, from + QPoint(distance, 0));

    QCOMPARE(dragged, drags ? 1 : 0);
    QCOMPARE(window->PictMain().image(), large);
    QCOMPARE(window->OpenedPath(), photo);
    if (!drags)
        return;
    QCOMPARE(formats, (QStringList{u"image/png"_s, u"image/bmp"_s, u"image/jpeg"_s, u"text/uri-list"_s}));
    QCOMPARE(asPng, large);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(QFileInfo(file).fileName(), u"holiday photo.png"_s);
    QCOMPARE(QFileInfo(file).absolutePath(), folder);
    QCOMPARE(inFile, large);
    QCOMPARE(QFile(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QVERIFY(QFile::exists(file));
    window->close();
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(tst_Transfer)
#include "tst_transfer.moc"
