// The file-dialog control: its filter text, its start entry and how showing
// it reports a choice or a dismissal.

#include "picture/commondialog.h"

#include <QTest>

using Entries = QList<QPair<QString, QString>>;

// Checks how CommonDialog reads its bar-separated Filter, how FilterIndex picks the entry the
// dialog starts on, and how ShowOpen and ShowSave hand the dialog to a presenter and report either
// a choice or a dismissal.
class tst_CommonDialog : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void startEntry_data();
    void startEntry();
    void showLeavesChosenName_data();
    void showLeavesChosenName();
    void dismissalThrows();
};

void tst_CommonDialog::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("nameFilters");

    // A description that already carries its pattern in parentheses goes to Qt unchanged as its
    // name filter.
    QTest::newRow("open: bitmap then jpeg")
        << QStringLiteral("ビットマップ(*.bmp)|*.bmp|jpegファイル(*.jpg)|*.jpg|")
        << Entries{{QStringLiteral("ビットマップ(*.bmp)"), QStringLiteral("*.bmp")},
                   {QStringLiteral("jpegファイル(*.jpg)"), QStringLiteral("*.jpg")}}
        << QStringList{QStringLiteral("ビットマップ(*.bmp)"), QStringLiteral("jpegファイル(*.jpg)")};
    QTest::newRow("save as: bitmap alone")
        << QStringLiteral("ビットマップ(*.bmp)|*.bmp|")
        << Entries{{QStringLiteral("ビットマップ(*.bmp)"), QStringLiteral("*.bmp")}}
        << QStringList{QStringLiteral("ビットマップ(*.bmp)")};
    // Here the name filter gets the pattern added in parentheses, with the semicolon turned into a
    // space: "Pictures" with "*.bmp;*.jpg" becomes "Pictures (*.bmp *.jpg)".
    QTest::newRow("description without its pattern")
        << QStringLiteral("Pictures|*.bmp;*.jpg|")
        << Entries{{QStringLiteral("Pictures"), QStringLiteral("*.bmp;*.jpg")}}
        << QStringList{QStringLiteral("Pictures (*.bmp *.jpg)")};
    QTest::newRow("no final bar") << QStringLiteral("All files|*") << Entries{{QStringLiteral("All files"), QStringLiteral("*")}}
                                  << QStringList{QStringLiteral("All files (*)")};
    // A trailing description whose pattern is empty yields no entry, so only the Bitmaps pair
    // remains.
    QTest::newRow("description left without pattern")
        << QStringLiteral("Bitmaps|*.bmp|Orphan|")
        << Entries{{QStringLiteral("Bitmaps"), QStringLiteral("*.bmp")}} << QStringList{QStringLiteral("Bitmaps (*.bmp)")};
    QTest::newRow("empty") << QString() << Entries{} << QStringList{};
}

void tst_CommonDialog::filter()
{
    QFETCH(QString, filter);
    QFETCH(Entries, entries);
    QFETCH(QStringList, nameFilters);

    CommonDialog dialog;
    dialog.Filter = filter;
    QCOMPARE(dialog.filterEntries(), entries);
    QCOMPARE(dialog.nameFilters(), nameFilters);
}

// FilterIndex counts entries from 1. Any value outside 1 to the entry count, including zero and
// negatives, starts on entry 0. With two entries, 2 gives entry 1 (the jpeg one) and 3 falls back
// to 0.
void tst_CommonDialog::startEntry_data()
{
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<int>("entry");

    QTest::newRow("0 names no entry: the first") << 0 << 0;
    QTest::newRow("1 is the first") << 1 << 0;
    QTest::newRow("2 is the second") << 2 << 1;
    QTest::newRow("past the end: the first") << 3 << 0;
    QTest::newRow("negative: the first") << -1 << 0;
}

void tst_CommonDialog::startEntry()
{
    QFETCH(int, filterIndex);
    QFETCH(int, entry);

    CommonDialog dialog;
    dialog.Filter = QStringLiteral("ビットマップ(*.bmp)|*.bmp|jpegファイル(*.jpg)|*.jpg|");
    dialog.FilterIndex = std::int16_t(filterIndex);
    QCOMPARE(dialog.startEntry(), entry);
}

void tst_CommonDialog::showLeavesChosenName_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("ShowOpen") << true;
    QTest::newRow("ShowSave") << false;
}

void tst_CommonDialog::showLeavesChosenName()
{
    QFETCH(bool, open);

    CommonDialog dialog;
    dialog.Filter = QStringLiteral("a|*.a|");
    dialog.Flags = CommonDialog::kHideReadOnly;
    dialog.FilterIndex = 1;
    dialog.FileName = QStringLiteral("/before/name.bmp");
    QList<CommonDialog::Kind> shown;
    QStringList startedOn, settings;
    // The presenter records each showing's kind, the FileName it starts from and the settings it
    // sees. It then answers with a name numbered by the showing: the first call returns
    // /chosen/1.bmp and the second /chosen/2.bmp.
    dialog.setPresenter([&](const CommonDialog &d, CommonDialog::Kind kind) -> std::optional<QString> {
        shown.append(kind);
        startedOn.append(d.FileName);
        settings.append(QStringLiteral("%1 %2 %3").arg(d.Filter).arg(d.Flags).arg(d.FilterIndex));
        return QStringLiteral("/chosen/%1.bmp").arg(shown.size());
    });

    open ? dialog.ShowOpen() : dialog.ShowSave();
    open ? dialog.ShowOpen() : dialog.ShowSave();
    const CommonDialog::Kind kind = open ? CommonDialog::Kind::Open : CommonDialog::Kind::Save;
    QCOMPARE(shown, (QList<CommonDialog::Kind>{kind, kind}));
    // Each showing starts on the name the previous one left.
    QCOMPARE(startedOn, (QStringList{QStringLiteral("/before/name.bmp"), QStringLiteral("/chosen/1.bmp")}));
    QCOMPARE(dialog.FileName, QStringLiteral("/chosen/2.bmp"));
    // Both showings see Filter, Flags and FilterIndex unchanged, and kHideReadOnly formats as 4
    // here.
    QCOMPARE(settings, QStringList(2, QStringLiteral("a|*.a| 4 1")));
}

// A missing presenter and one that answers std::nullopt both count as a dismissal. Each throws
// Cancelled, for ShowOpen and ShowSave alike, and FileName keeps its earlier value.
void tst_CommonDialog::dismissalThrows()
{
    CommonDialog dialog;
    dialog.FileName = QStringLiteral("/kept.bmp");
    QVERIFY_THROWS_EXCEPTION(CommonDialog::Cancelled, dialog.ShowOpen()); // no presenter at all
    dialog.setPresenter([](const CommonDialog &, CommonDialog::Kind) { return std::optional<QString>(); });
    QVERIFY_THROWS_EXCEPTION(CommonDialog::Cancelled, dialog.ShowOpen());
    QVERIFY_THROWS_EXCEPTION(CommonDialog::Cancelled, dialog.ShowSave());
    QCOMPARE(dialog.FileName, QStringLiteral("/kept.bmp"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. No showing here needs a real window,
// since each one goes through a presenter or has none.
QTEST_GUILESS_MAIN(tst_CommonDialog)
#include "tst_commondialog.moc"
