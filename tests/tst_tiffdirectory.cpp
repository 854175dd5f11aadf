// The TIFF directory reader over a chain of directories written byte by
// byte, classic and BigTIFF, in either byte order: each directory's one
// field read in the file's order, the chain walked to its end, and a chain
// that loops back, names no directory there or declares more entries than
// it holds walked no further than its bytes.

#include "files/tiff/tiffdirectory.h"

#include <QList>
#include <QTest>

namespace {

// A file of count directories of one field each, ImageWidth (LONG) set to
// the directory's number from 1; directory i names next[i] as the next (a
// directory's number from 0; -1 for none, past the end for -2), the first
// declares declared entries (1 unless told).
QByteArray chain(bool big, bool bigEndian, const QList<int> &next, quint64 declared = 1)
{
    const auto number = [bigEndian](quint64 v, int bytes) {
        QByteArray out(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            out[bigEndian ? bytes - 1 - i : i] = char(v >> (8 * i) & 0xFF);
        return out;
    };
    const int wide = big ? 8 : 4;
    const quint64 header = big ? 16 : 8, size = big ? 36 : 18;
    QByteArray file = QByteArray(bigEndian ? "MM" : "II") + number(big ? 43 : 42, 2);
    file += big ? number(8, 2) + number(0, 2) + number(header, 8) : number(header, 4);
    for (int i = 0; i < next.size(); ++i) {
        file += number(i == 0 ? declared : 1, big ? 8 : 2);
        // A value shorter than the field stands at its start, in either order.
        file += number(TiffDirectory::ImageWidth, 2) + number(4, 2) + number(1, wide) + number(quint64(i + 1), 4)
            + QByteArray(wide - 4, '\0');
        const quint64 to = next[i] == -1 ? 0 : next[i] == -2 ? 1u << 20 : header + quint64(next[i]) * size;
        file += number(to, wide);
    }
    return file;
}

} // namespace

class tst_TiffDirectory : public QObject
{
    Q_OBJECT

private slots:
    void walksTheChain_data();
    void walksTheChain();
};

void tst_TiffDirectory::walksTheChain_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<quint64>>("widths");
    const QList<int> three{1, 2, -1};
    for (const bool big : {false, true})
        for (const bool bigEndian : {false, true}) {
            const QByteArray name = QByteArray(big ? "BigTIFF" : "classic") + (bigEndian ? " MM" : " II");
            QTest::newRow(name + ", three in a chain") << chain(big, bigEndian, three) << QList<quint64>{1, 2, 3};
            QTest::newRow(name + ", the last naming the first") << chain(big, bigEndian, {1, 2, 0})
                                                                << QList<quint64>{1, 2, 3};
        }
    QTest::newRow("a directory naming itself") << chain(false, false, {0}) << QList<quint64>{1};
    QTest::newRow("BigTIFF, two naming each other") << chain(true, true, {1, 0}) << QList<quint64>{1, 2};
    QTest::newRow("a next directory past the end") << chain(false, false, {-2}) << QList<quint64>{1};
    // The first declares 65,535 entries, of which the bytes hold the
    // whole file: its own, the next offset and the second directory read
    // as entries; no next.
    QTest::newRow("65,535 entries declared, one there") << chain(false, false, {1, -1}, 65535)
                                                        << QList<quint64>{1};
    QTest::newRow("BigTIFF, 2^64 - 1 entries declared, one there") << chain(true, false, {1, -1}, ~quint64(0))
                                                                   << QList<quint64>{1};
}

void tst_TiffDirectory::walksTheChain()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<quint64>, widths);
    std::optional<TiffDirectory> directory = TiffDirectory::read(TiffBytes(std::string_view(file.constData(), std::size_t(file.size()))));
    QVERIFY(directory);
    QList<quint64> read;
    // A walk longer than the directories the file holds is a fault; it is
    // cut off there, so that it shows as one.
    do
        read.append(directory->first(TiffDirectory::ImageWidth).value_or(0));
    while (read.size() <= widths.size() && directory->next());
    QCOMPARE(read, widths);
}

QTEST_GUILESS_MAIN(tst_TiffDirectory)
#include "tst_tiffdirectory.moc"
