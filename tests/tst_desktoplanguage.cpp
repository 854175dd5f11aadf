// Qt's own words in the desktop's language, the program's own as they are.
// The system locale is fixed for a process, so each desktop is a child
// process (this program run again with --words-child) started under its
// LANG, which installs the translations as the program does at start, opens
// the main window's Open dialog and a refused file's message box, and
// prints what it finds; this process compares.

#include "fixtures.h"
#include "ui/main_window.h"
#include "ui/qttranslations.h"
#include "whenshown.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kChildFlag[] = "--words-child";

void print(const char *key, QString value)
{
    std::printf("%s\t%s\n", key, qPrintable(value.replace(QLatin1Char('\n'), QLatin1String("\\n"))));
}

// The child: argv holds the flag, a refused file to open, and the folder of
// Qt's translations, empty for where Qt keeps them.
int wordsChild(const QString &refusedFile, const QString &folder)
{
    folder.isEmpty() ? InstallQtTranslations() : InstallQtTranslations(folder);
    MainWindow window;
    window.show();

    for (QAction *menu : window.menuBar()->actions()) {
        print("CAPTION", menu->text());
        for (QAction *item : menu->menu()->actions()) {
            if (item->isSeparator())
                continue;
            print("CAPTION", item->text());
            print("SHORTCUT", item->shortcut().toString(QKeySequence::NativeText));
        }
    }
    for (QAction *button : window.Toolbar1()->actions())
        if (!button->isSeparator())
            print("CAPTION", button->text());
    print("LAYOUT", QGuiApplication::layoutDirection() == Qt::LeftToRight ? "left to right" : "right to left");

    whenShown<QFileDialog>([](QFileDialog *dialog) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (buttons && buttons->button(QDialogButtonBox::Cancel))
            print("CANCEL", buttons->button(QDialogButtonBox::Cancel)->text());
        if (buttons && buttons->button(QDialogButtonBox::Open))
            print("OPEN", buttons->button(QDialogButtonBox::Open)->text());
        if (auto *lookIn = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel")))
            print("LOOKIN", lookIn->text());
        for (const QString &type : dialog->nameFilters())
            print("CAPTION", type);
        dialog->reject();
    });
    window.openFile();

    whenShown<QMessageBox>([](QMessageBox *box) {
        print("MESSAGE", box->text());
        for (QAbstractButton *button : box->buttons())
            print("BUTTON", button->text());
        box->accept();
    });
    window.openPath(refusedFile);
    std::fflush(stdout);
    return 0;
}

// What a child printed, by key, in order.
using Words = QMap<QString, QStringList>;

Words runChild(const QString &lang, const QString &refusedFile, const QString &folder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), refusedFile, folder});
    Words words;
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("the child under %s failed:\n%s", qPrintable(lang), child.readAllStandardError().constData());
        return words;
    }
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            words[line.left(tab)].append(line.mid(tab + 1));
    }
    return words;
}

} // namespace

class tst_DesktopLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void words_data();
    void words();

private:
    QTemporaryDir dir_;
    QString refusedFile_;
    Words before_; // with no translation loaded at all
};

void tst_DesktopLanguage::initTestCase()
{
    refusedFile_ = dir_.filePath(QStringLiteral("icon.jpg"));
    writeBytes(refusedFile_, otherKindFiles().constFirst().second);
    before_ = runChild(QStringLiteral("C.UTF-8"), refusedFile_, dir_.filePath(QStringLiteral("no translations")));
    QVERIFY(before_.value(QStringLiteral("CAPTION")).size() > 10);
    QCOMPARE(before_.value(QStringLiteral("CANCEL")), QStringList{QStringLiteral("Cancel")});
}

void tst_DesktopLanguage::words_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("translationsInstalled");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("open"); // with its access key
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QString>("ok"); // the message box's button
    QTest::addColumn<bool>("shortcutsAsBefore"); // else in the desktop's words

    const bool yes = true, no = false;
    QTest::newRow("Japanese") << "ja_JP.UTF-8" << yes << "キャンセル" << "開く(&O)" << "アドレス:" << "OK" << yes;
    QTest::newRow("English") << "en_US.UTF-8" << yes << "Cancel" << "&Open" << "Look in:" << "OK" << yes;
    QTest::newRow("German") << "de_DE.UTF-8" << yes << "Abbrechen" << "&Öffnen" << "Suchen in:" << "OK" << no;
    QTest::newRow("Hebrew, written right to left")
        << "he_IL.UTF-8" << yes << "ביטול" << "&פתח" << "חפש בתוך:" << "אישור" << no;
    QTest::newRow("Thai, which Qt has no words for")
        << "th_TH.UTF-8" << yes << "Cancel" << "&Open" << "Look in:" << "OK" << yes;
    QTest::newRow("Japanese, no translations installed")
        << "ja_JP.UTF-8" << no << "Cancel" << "&Open" << "Look in:" << "OK" << yes;
}

// Under each desktop language the dialog's own words are Qt's in that
// language (English where Qt has none), while the menus, the toolbar, the
// file types and the message that a file cannot be opened read as they do
// with no translation at all, and the window stays left to right.
void tst_DesktopLanguage::words()
{
    QFETCH(QString, lang);
    QFETCH(bool, translationsInstalled);
    QFETCH(QString, cancel);
    QFETCH(QString, open);
    QFETCH(QString, lookIn);
    QFETCH(QString, ok);
    QFETCH(bool, shortcutsAsBefore);

    const Words words = runChild(lang, refusedFile_,
                                 translationsInstalled ? QString() : dir_.filePath(QStringLiteral("no translations")));
    QCOMPARE(words.value(QStringLiteral("CANCEL")), QStringList{cancel});
    QCOMPARE(words.value(QStringLiteral("OPEN")), QStringList{open});
    QCOMPARE(words.value(QStringLiteral("LOOKIN")), QStringList{lookIn});
    QCOMPARE(words.value(QStringLiteral("BUTTON")), QStringList{ok});

    QCOMPARE(words.value(QStringLiteral("CAPTION")), before_.value(QStringLiteral("CAPTION")));
    if (shortcutsAsBefore)
        QCOMPARE(words.value(QStringLiteral("SHORTCUT")), before_.value(QStringLiteral("SHORTCUT")));
    QCOMPARE(words.value(QStringLiteral("LAYOUT")), QStringList{QStringLiteral("left to right")});
    QCOMPARE(words.value(QStringLiteral("MESSAGE")),
             QStringList{QStringLiteral("ファイル「%1」を開けませんでした。\\nこの種類のファイルは、"
                                        "このプログラムで開ける画像ではありません。"
                                        "開けるのは BMP、JPEG、PNG、GIF、TIFF、WebP、HEIF、AVIF の画像です。")
                             .arg(refusedFile_)});
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        QApplication app(argc, argv);
        return wordsChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return execChildStartingTests<tst_DesktopLanguage>(argc, argv);
}

#include "tst_desktoplanguage.moc"
