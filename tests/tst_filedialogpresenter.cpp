// The Qt file dialog behind CommonDialog, driven as a user would: found
// among the top-level widgets once shown, a name typed into its name box,
// then accepted or dismissed.

#include "fixtures.h"
#include "picture/filecommands.h"
#include "picture/commondialog.h"
#include "ui/filedialogpresenter.h"
#include "whenshown.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Types name and accepts. A message box (a question before replacing a
// file, a refusal) is noted and closed; a dialog left open by it is then
// dismissed.
void typeAndAccept(QFileDialog *dialog, const QString &name, bool *asked)
{
    // The name box is found by its object name. Without it nothing can be typed, so the dialog is
    // rejected at once and the caller sees a dismissal rather than an open dialog.
    auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!lineEdit) {
        dialog->reject();
        return;
    }
    lineEdit->setText(name);
    // Clicking accept can raise a message box that runs its own modal event loop, so click() below
    // does not return until that box closes. This timer, polling every 10 ms, fires inside that
    // loop and closes it. It stops when the function returns, because it lives on the stack.
    QTimer watch;
    watch.setInterval(10);
    // Every visible message box among the top-level widgets is rejected and noted. asked is only
    // ever set to true here, so the caller's false stays when no box comes up.
    QObject::connect(&watch, &QTimer::timeout, [asked] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                *asked = true;
                box->reject();
            }
    });
    watch.start();
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    // The button to press follows the accept mode: Open for AcceptOpen, Save otherwise. It is null
    // when the button box is not found.
    QPushButton *acceptButton = buttons ? buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen
                                                              ? QDialogButtonBox::Open
                                                              : QDialogButtonBox::Save)
                                        : nullptr;
    // A disabled button is left alone, as a person could not press it either.
    if (acceptButton && acceptButton->isEnabled())
        acceptButton->click();
    // The dialog can still be visible if the click was refused, if a message box was rejected, or
    // if no button was pressed. Rejecting it then makes the caller get a dismissal.
    if (dialog->isVisible())
        dialog->reject();
}

// A snapshot of the shown dialog, taken inside the callback so the assertions can run after the
// presenter returns. fileMode starts at Directory, which no test expects, so a snapshot that was
// never taken fails the AnyFile check.
struct Seen {
    bool nonNative = false;
    bool noOverwriteQuestion = false;
    QString defaultSuffix;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::Directory;
    QStringList shownFilters;
    QString selectedFilter;
    QStringList appliedPatterns;
    QString folder;
    QString name;
};

// Reads the dialog's options and child widgets. shownFilters holds the combo's texts as a person
// reads them; appliedPatterns holds the patterns the file system model actually filters by. A list
// stays empty when its widget or model is absent.
Seen look(QFileDialog *dialog)
{
    Seen seen;
    seen.nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.noOverwriteQuestion = dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.defaultSuffix = dialog->defaultSuffix();
    seen.acceptMode = dialog->acceptMode();
    seen.fileMode = dialog->fileMode();
    if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            seen.shownFilters.append(combo->itemText(i));
    seen.selectedFilter = dialog->selectedNameFilter();
    if (auto *model = dialog->findChild<QFileSystemModel *>())
        seen.appliedPatterns = model->nameFilters();
    // The path is made absolute so it can be compared with QDir(dir_.path()).absolutePath().
    seen.folder = dialog->directory().absolutePath();
    if (auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        seen.name = lineEdit->text();
    return seen;
}

// The files the dialog lists, as a person sees them: those of its folder
// that can be chosen, sorted by name.
QStringList listedFiles(QFileDialog *dialog)
{
    QStringList names;
    // The view's model may differ from the file system model, so each row's path is mapped back
    // through filePath() before asking isDir. Folders are dropped, and so are disabled rows, which
    // the model can keep in the list greyed out when they match no pattern.
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!view || !model)
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if ((index.flags() & Qt::ItemIsEnabled) && !model->isDir(model->index(model->filePath(index))))
            names.append(index.data().toString());
    }
    // Sorting makes the result independent of the order the background read delivers rows in. The
    // sort is by code unit, so "F.DIB" (F is 0x46) comes before "e.bmp" (e is 0x65), as the
    // expected lists are written.
    names.sort();
    return names;
}

// Shorter names bound to the fixture's filter strings.
const QString &kOpen = kOpenFilter;
const QString &kSaveAs = kSaveAsFilter;

} // namespace

// Each slot fills in a CommonDialog, registers a whenShown callback that inspects or drives the
// QFileDialog, then runs the presenter and asserts on what the callback recorded.
class tst_FileDialogPresenter : public QObject
{
    Q_OBJECT

private slots:
    void startsOnSettings_data();
    void startsOnSettings();
    void openFileTypes();
    void listedUnderEachEntry_data();
    void listedUnderEachEntry();
    void acceptsTypedName_data();
    void acceptsTypedName();
    void dismissal();

private:
    // One folder shared by every test function and row. Start names such as previous.bmp point
    // into it, and acceptsTypedName writes existing.bmp there.
    QTemporaryDir dir_;
};

// The rows show where FilterIndex lands: 0 gives the first entry (BMP) and 2 gives the second
// (JPEG). Open entries carry their pattern list after the description, while the Save As entry
// shows the description alone.
void tst_FileDialogPresenter::startsOnSettings_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("selectedFilter");
    QTest::addColumn<QStringList>("patterns");

    QTest::newRow("open, index 0") << true << kOpen << 0 << QStringLiteral("ビットマップ(*.bmp) (*.bmp *.dib)")
                                   << QStringList{QStringLiteral("*.bmp"), QStringLiteral("*.dib")};
    QTest::newRow("open, index 2") << true << kOpen << 2
                                   << QStringLiteral("jpegファイル(*.jpg) (*.jpg *.jpeg *.jpe *.jfif)")
                                   << QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                  QStringLiteral("*.jpe"), QStringLiteral("*.jfif")};
    QTest::newRow("save as, index 0") << false << kSaveAs << 0 << QStringLiteral("ビットマップ(*.bmp)")
                                      << QStringList{QStringLiteral("*.bmp")};
}

void tst_FileDialogPresenter::startsOnSettings()
{
    QFETCH(bool, open);
    QFETCH(QString, filter);
    QFETCH(int, filterIndex);
    QFETCH(QString, selectedFilter);
    QFETCH(QStringList, patterns);

    CommonDialog dialog;
    dialog.Filter = filter;
    dialog.Flags = CommonDialog::kHideReadOnly;
    dialog.FilterIndex = std::int16_t(filterIndex);
    // A full path is given. The test expects the dialog to start in its folder with only the base
    // name, previous.bmp, in the name box.
    dialog.FileName = dir_.filePath(QStringLiteral("previous.bmp"));
    Seen seen;
    whenShown<QFileDialog>([&seen](QFileDialog *d) {
        seen = look(d);
        d->reject();
    });
    // The presenter is called directly. A rejected dialog yields a result that tests false.
    const auto chosen = FileDialogPresenter()(dialog, open ? CommonDialog::Kind::Open : CommonDialog::Kind::Save);

    QVERIFY(!chosen);
    QVERIFY(seen.nonNative);
    QVERIFY(seen.noOverwriteQuestion);
    QCOMPARE(seen.defaultSuffix, QString());
    QCOMPARE(seen.acceptMode, open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
    QCOMPARE(seen.shownFilters, dialog.nameFilters());
    QVERIFY(seen.shownFilters.constFirst().startsWith(QStringLiteral("ビットマップ(*.bmp)")));
    QCOMPARE(seen.selectedFilter, selectedFilter);
    QCOMPARE(seen.appliedPatterns, patterns);
    QCOMPARE(seen.folder, QDir(dir_.path()).absolutePath());
    QCOMPARE(seen.name, QStringLiteral("previous.bmp"));
}

// The Open dialog's file types, in order, as the dialog shows them: the two
// it has always offered, with their descriptions, first and chosen at
// start; then every picture; then each further format.
void tst_FileDialogPresenter::openFileTypes()
{
    // No FilterIndex is set here, so the first entry must be chosen at start (asserted at the
    // end).
    CommonDialog dialog;
    dialog.Filter = kOpenFilter;
    Seen seen;
    whenShown<QFileDialog>([&seen](QFileDialog *d) {
        seen = look(d);
        d->reject();
    });
    QVERIFY(!FileDialogPresenter()(dialog, CommonDialog::Kind::Open));
    QCOMPARE(seen.shownFilters,
             (QStringList{
                 QStringLiteral("ビットマップ(*.bmp) (*.bmp *.dib)"),
                 QStringLiteral("jpegファイル(*.jpg) (*.jpg *.jpeg *.jpe *.jfif)"),
                 QStringLiteral("すべての画像 (*.bmp *.dib *.jpg *.jpeg *.jpe *.jfif *.png *.gif *.tif *.tiff *.webp "
                                "*.heic *.heif *.hif *.avif)"),
                 QStringLiteral("PNG画像 (*.png)"),
                 QStringLiteral("GIF画像 (*.gif)"),
                 QStringLiteral("TIFF画像 (*.tif *.tiff)"),
                 QStringLiteral("WebP画像 (*.webp)"),
                 QStringLiteral("HEIF画像 (*.heic *.heif *.hif)"),
                 QStringLiteral("AVIF画像 (*.avif)"),
             }));
    QCOMPARE(seen.selectedFilter, seen.shownFilters.constFirst());
}

void tst_FileDialogPresenter::listedUnderEachEntry_data()
{
    // The number of Down presses from the first entry, so 2 reaches "every picture".
    QTest::addColumn<int>("entry"); // chosen with the keyboard from the first
    QTest::addColumn<QStringList>("listed");

    using L = QStringList;
    QTest::newRow("BMP, at start") << 0 << L{"F.DIB", "e.bmp"};
    QTest::newRow("JPEG") << 1 << L{"B.JPG", "a.jpeg", "c.Jpe", "d.jfif"};
    QTest::newRow("every picture") << 2
                                   << L{"B.JPG", "F.DIB", "J.TIFF", "a.jpeg", "c.Jpe", "d.jfif", "e.bmp", "g.png",
                                        "h.GIF", "i.tif", "k.webp", "l.HEIC", "m.heif", "n.hif", "o.avif"};
    QTest::newRow("PNG") << 3 << L{"g.png"};
    QTest::newRow("GIF") << 4 << L{"h.GIF"};
    QTest::newRow("TIFF") << 5 << L{"J.TIFF", "i.tif"};
    QTest::newRow("WebP") << 6 << L{"k.webp"};
    QTest::newRow("HEIF") << 7 << L{"l.HEIC", "m.heif", "n.hif"};
    QTest::newRow("AVIF") << 8 << L{"o.avif"};
}

// Under each entry of the Open dialog the folder shows the files whose
// names end in one of its extensions, in any letter case, and no others.
void tst_FileDialogPresenter::listedUnderEachEntry()
{
    QFETCH(int, entry);
    QFETCH(QStringList, listed);

    // A fresh folder per row, so only these names are listed. Mixed letter case checks that
    // patterns ignore case. notes.txt, icon.xpm and photo.jpg.txt must never show, the last
    // because a pattern must match the name's end.
    QTemporaryDir folder;
    const QStringList names{"a.jpeg", "B.JPG", "c.Jpe", "d.jfif", "e.bmp", "F.DIB", "g.png", "h.GIF",
                            "i.tif", "J.TIFF", "k.webp", "l.HEIC", "m.heif", "n.hif", "o.avif", "notes.txt",
                            "icon.xpm", "photo.jpg.txt"};
    for (const QString &name : names)
        writeBytes(folder.filePath(name), QByteArray("x"));
    CommonDialog dialog;
    dialog.Filter = kOpenFilter;
    // This file need not exist; it only places the dialog in the folder.
    dialog.FileName = folder.filePath(QStringLiteral("none"));
    QStringList seen;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        auto *combo = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (combo) {
            combo->setFocus();
            // Moving through the combo with the keyboard applies each entry's patterns as a
            // person's choice would.
            for (int i = 0; i < entry; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
        }
        // The folder is read in the background: wait until it shows, or
        // for long enough, and compare below.
        static_cast<void>(QTest::qWaitFor([&] { return listedFiles(d) == listed; }, 5000));
        seen = listedFiles(d);
        d->reject();
    });
    QVERIFY(!FileDialogPresenter()(dialog, CommonDialog::Kind::Open));
    QCOMPARE(seen, listed);
}

void tst_FileDialogPresenter::acceptsTypedName_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("typed");
    // An empty value means the Show call must throw Cancelled.
    QTest::addColumn<QString>("chosen"); // empty: dismissed
    QTest::addColumn<bool>("asked"); // a message box came up

    const int hide = CommonDialog::kHideReadOnly;
    QTest::newRow("open a missing name matching no pattern")
        << true << hide << QStringLiteral("nosuch.txt") << QStringLiteral("nosuch.txt") << false;
    QTest::newRow("open an existing file") << true << hide << QStringLiteral("existing.bmp")
                                           << QStringLiteral("existing.bmp") << false;
    QTest::newRow("save over an existing file, unasked")
        << false << hide << QStringLiteral("existing.bmp") << QStringLiteral("existing.bmp") << false;
    QTest::newRow("save a name without extension, as typed")
        << false << hide << QStringLiteral("noext") << QStringLiteral("noext") << false;
    // A null typed value means the callback retypes whatever the name box shows at start, here
    // previous.bmp.
    QTest::newRow("save on the start name") << false << hide << QString() << QStringLiteral("previous.bmp") << false;
    // The question box is rejected by typeAndAccept. The dialog then stays open and is rejected,
    // so the row expects both asked and a dismissal.
    QTest::newRow("overwrite flag asks first")
        << false << (hide | CommonDialog::kOverwritePrompt) << QStringLiteral("existing.bmp") << QString() << true;
    // A missing name under kFileMustExist is refused without any box, so the dialog is dismissed.
    QTest::newRow("must-exist flag will not take a missing name")
        << true << (hide | CommonDialog::kFileMustExist) << QStringLiteral("nosuch.bmp") << QString() << false;
}

void tst_FileDialogPresenter::acceptsTypedName()
{
    QFETCH(bool, open);
    QFETCH(int, flags);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(bool, asked);

    // Opening WriteOnly creates the file empty, or empties it, in every row. The rows only need it
    // to exist.
    QFile existing(dir_.filePath(QStringLiteral("existing.bmp")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    CommonDialog dialog;
    dialog.Filter = open ? kOpen : kSaveAs;
    dialog.Flags = flags;
    dialog.FileName = dir_.filePath(QStringLiteral("previous.bmp"));
    // With the presenter installed, ShowOpen and ShowSave go through it and report a dismissal by
    // throwing CommonDialog::Cancelled.
    dialog.setPresenter(FileDialogPresenter());
    bool wasAsked = false;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        auto *lineEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // isNull, not isEmpty, separates the start-name row, whose value is QString(), from an
        // empty name.
        typeAndAccept(d, typed.isNull() && lineEdit ? lineEdit->text() : typed, &wasAsked);
    });

    bool cancelled = false;
    try {
        open ? dialog.ShowOpen() : dialog.ShowSave();
    } catch (const CommonDialog::Cancelled &) {
        cancelled = true;
    }
    QCOMPARE(wasAsked, asked);
    if (chosen.isEmpty()) {
        QVERIFY(cancelled);
        // A dismissal leaves FileName at the start path.
        QCOMPARE(dialog.FileName, dir_.filePath(QStringLiteral("previous.bmp")));
    } else {
        QVERIFY(!cancelled);
        // The chosen name resolves in the dialog's start folder. For example, "noext" becomes
        // dir_/noext with nothing appended, as defaultSuffix is empty (checked in
        // startsOnSettings).
        QCOMPARE(dialog.FileName, dir_.filePath(chosen));
    }
}

void tst_FileDialogPresenter::dismissal()
{
    CommonDialog dialog;
    dialog.Filter = kSaveAs;
    dialog.FileName = dir_.filePath(QStringLiteral("kept.bmp"));
    dialog.setPresenter(FileDialogPresenter());
    // A name is typed and then the dialog is dismissed. Neither the typed name nor a file may
    // survive.
    whenShown<QFileDialog>([](QFileDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("typed.bmp"));
        d->reject();
    });
    QVERIFY_THROWS_EXCEPTION(CommonDialog::Cancelled, dialog.ShowSave());
    QCOMPARE(dialog.FileName, dir_.filePath(QStringLiteral("kept.bmp")));
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("typed.bmp"))));
}

// QTEST_MAIN sets up the application object the widgets need, then runs every private slot in
// order.
QTEST_MAIN(tst_FileDialogPresenter)
#include "tst_filedialogpresenter.moc"
