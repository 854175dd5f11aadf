// The display scaler's footprint geometry on one axis, against overlaps
// worked out here from the definition: source cell k covers [k * m,
// (k + 1) * m) and shown cell i covers [i * n, (i + 1) * n) when n source
// cells show as m, so every overlap is a whole number of m-ths of a source
// cell. Sizes whole and fractional, a shown cell meeting one source cell
// or thousands, and sizes near the largest a picture can have.

#include "view/areafootprint.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Source cell k's overlap with shown cell i, in m-ths of a source cell.
std::int64_t overlap(std::int64_t n, std::int64_t m, std::int64_t k, std::int64_t i)
{
    return std::max<std::int64_t>(0, std::min((k + 1) * m, (i + 1) * n) - std::max(k * m, i * n));
}

// The shown cells checked: all of a small axis; of a large one the first
// and last few and some between.
std::vector<std::int64_t> shownCells(std::int64_t m)
{
    std::vector<std::int64_t> cells;
    if (m <= 5000) {
        for (std::int64_t i = 0; i < m; ++i)
            cells.push_back(i);
        return cells;
    }
    for (std::int64_t i = 0; i < 50; ++i)
        cells.push_back(i);
    for (std::int64_t i = 50; i < m - 50; i += (m - 100) / 97 + 1)
        cells.push_back(i);
    for (std::int64_t i = m - 50; i < m; ++i)
        cells.push_back(i);
    return cells;
}

// A failure's words: the shown cell and what went wrong.
QByteArray at(std::int64_t i, const char *what)
{
    return "shown cell " + QByteArray::number(i) + ": " + what;
}

} // namespace

class tst_AreaFootprint : public QObject
{
    Q_OBJECT

private slots:
    void axes_data();
    void units();
    void units_data() { axes_data(); }
    void spans();
    void spans_data() { axes_data(); }
    void covers();
    void covers_data() { axes_data(); }
    void meeting_data();
    void meeting();
    void emptyMeetsNothing();
};

void tst_AreaFootprint::axes_data()
{
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("shown");
    QTest::newRow("1 as 1") << qint64(1) << qint64(1);
    QTest::newRow("7 as 7, unshrunk") << qint64(7) << qint64(7);
    QTest::newRow("12 as 4, whole cells") << qint64(12) << qint64(4);
    QTest::newRow("7 as 3") << qint64(7) << qint64(3);
    QTest::newRow("17 as 5, a partial last cell") << qint64(17) << qint64(5);
    QTest::newRow("100 as 99, barely shrunk") << qint64(100) << qint64(99);
    QTest::newRow("545 as 544") << qint64(545) << qint64(544);
    QTest::newRow("601 as 100") << qint64(601) << qint64(100);
    QTest::newRow("97 as 1, all in one") << qint64(97) << qint64(1);
    QTest::newRow("16001 as 1777") << qint64(16001) << qint64(1777);
    QTest::newRow("6000 as 1919") << qint64(6000) << qint64(1919);
    QTest::newRow("largest as one less") << qint64(2147483647) << qint64(2147483646);
    QTest::newRow("largest as 1366") << qint64(2147483647) << qint64(1366);
    QTest::newRow("2^31 - 2 as 2^30 - 1") << qint64(2147483646) << qint64(1073741823);
}

// A source cell is unit() units and a shown one length(), in lowest terms,
// so that n * unit() == m * length() and every overlap is whole.
void tst_AreaFootprint::units()
{
    QFETCH(qint64, source);
    QFETCH(qint64, shown);
    const AreaFootprint axis(source, shown);
    QVERIFY(axis.unit() >= 1);
    QVERIFY(axis.length() >= axis.unit());
    QCOMPARE(source * axis.unit(), shown * axis.length());
    QCOMPARE(shown % axis.unit(), 0);
    // In lowest terms: no smaller unit makes the two lengths whole.
    QCOMPARE(source / (shown / axis.unit()) * (shown / axis.unit()), source);
    for (std::int64_t d = 2; d <= 97; ++d)
        QVERIFY2(axis.unit() % d != 0 || axis.length() % d != 0, QByteArray::number(d));
}

// span(i): the first source cell that overlaps, how many do, and the
// first's and the last's overlaps, against the overlaps from the definition.
void tst_AreaFootprint::spans()
{
    QFETCH(qint64, source);
    QFETCH(qint64, shown);
    const AreaFootprint axis(source, shown);
    const std::int64_t scale = shown / axis.unit(); // m-ths per unit
    for (const std::int64_t i : shownCells(shown)) {
        const AreaFootprint::Span span = axis.span(i);
        const std::int64_t first = span.first, last = std::int64_t(span.first) + span.count - 1;
        QVERIFY2(span.count >= 1, at(i, "meets no source cell"));
        QVERIFY2(first >= 0 && last < source, at(i, "outside the source"));
        QVERIFY2(overlap(source, shown, first, i) > 0, at(i, "its first cell does not overlap"));
        QVERIFY2(first == 0 || overlap(source, shown, first - 1, i) == 0, at(i, "a cell before the first overlaps"));
        QVERIFY2(overlap(source, shown, last, i) > 0, at(i, "its last cell does not overlap"));
        QVERIFY2(last + 1 == source || overlap(source, shown, last + 1, i) == 0, at(i, "a cell after the last overlaps"));
        QVERIFY2(span.firstShare * scale == overlap(source, shown, first, i), at(i, "first share"));
        QVERIFY2(span.lastShare * scale == overlap(source, shown, last, i), at(i, "last share"));
        if (span.count <= 2)
            QVERIFY2(span.count == 1 ? span.firstShare == span.lastShare : span.firstShare + span.lastShare == axis.length(),
                     at(i, "shares do not add up to the footprint"));
    }
}

// cover(i): the cells it covers wholly weigh unit() each and the part cells
// their overlaps; together exactly the overlaps from the definition, with
// the part cells at the ends.
void tst_AreaFootprint::covers()
{
    QFETCH(qint64, source);
    QFETCH(qint64, shown);
    const AreaFootprint axis(source, shown);
    const std::int64_t scale = shown / axis.unit();
    for (const std::int64_t i : shownCells(shown)) {
        const AreaFootprint::Cover cover = axis.cover(i);
        const AreaFootprint::Span span = axis.span(i);
        const std::int64_t first = span.first, last = std::int64_t(span.first) + span.count - 1;
        QVERIFY2((cover.top < 0) == (cover.bottom < 0), at(i, "one part cell of none"));
        QVERIFY2(cover.first <= cover.end && cover.first >= first && cover.end <= last + 1, at(i, "whole cells"));
        if (cover.top < 0) {
            QVERIFY2(cover.topShare == 0 && cover.bottomShare == 0, at(i, "a share without a part cell"));
            QVERIFY2(cover.first == first && cover.end == last + 1, at(i, "whole cells without parts"));
        } else {
            QVERIFY2(cover.top <= cover.bottom, at(i, "part cells reversed"));
            QVERIFY2(cover.topShare < axis.unit() && cover.bottomShare < axis.unit(), at(i, "a part cell covered wholly"));
            QVERIFY2(cover.top == first || cover.top == last, at(i, "top part cell not at an end"));
            QVERIFY2(cover.bottom == first || cover.bottom == last, at(i, "bottom part cell not at an end"));
        }
        // Each cell's weight from the cover, against its overlap: the cells
        // at both ends and their neighbours outside (those between are
        // covered wholly, like the ends' inner neighbours).
        for (std::int64_t k = std::max<std::int64_t>(first - 1, 0); k <= std::min<std::int64_t>(last + 1, source - 1);
             k = k == first + 3 && last - 3 > k ? last - 3 : k + 1) {
            std::int64_t weight = k >= cover.first && k < cover.end ? axis.unit() : 0;
            if (k == cover.top)
                weight += cover.topShare;
            if (k == cover.bottom)
                weight += cover.bottomShare;
            if (weight * scale != overlap(source, shown, k, i))
                QFAIL(at(i, QByteArray("weight of source cell " + QByteArray::number(k)).constData()).constData());
            if (k >= cover.first && k < cover.end && (k == cover.top || k == cover.bottom))
                QFAIL(at(i, "a whole cell is also a part cell").constData());
        }
    }
}

void tst_AreaFootprint::meeting_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("shown");
    QTest::newRow("1 as 1") << 1 << 1;
    QTest::newRow("7 as 7") << 7 << 7;
    QTest::newRow("7 as 3") << 7 << 3;
    QTest::newRow("12 as 4") << 12 << 4;
    QTest::newRow("41 as 12") << 41 << 12;
    QTest::newRow("100 as 99") << 100 << 99;
    QTest::newRow("97 as 1") << 97 << 1;
}

// For every range of source cells, including ranges that reach outside the
// axis: exactly the shown cells that overlap one of them.
void tst_AreaFootprint::meeting()
{
    QFETCH(int, source);
    QFETCH(int, shown);
    const AreaFootprint axis(source, shown);
    for (int from = -2; from <= source + 1; ++from)
        for (int to = from; to <= source + 2; ++to) {
            int first = shown, end = 0;
            for (int i = 0; i < shown; ++i)
                for (int k = std::max(from, 0); k < std::min(to, source); ++k)
                    if (overlap(source, shown, k, i) > 0) {
                        first = std::min(first, i);
                        end = std::max(end, i + 1);
                    }
            const std::pair<std::int32_t, std::int32_t> expected = first < end ? std::pair(first, end) : std::pair(0, 0);
            QVERIFY2(axis.meeting(from, to) == expected,
                     QByteArray("source cells " + QByteArray::number(from) + " to " + QByteArray::number(to)));
        }
}

void tst_AreaFootprint::emptyMeetsNothing()
{
    const AreaFootprint none;
    QCOMPARE(none.meeting(0, 10), std::make_pair(0, 0));
    QCOMPARE(none.meeting(-5, 5), std::make_pair(0, 0));
}

QTEST_APPLESS_MAIN(tst_AreaFootprint)
#include "tst_areafootprint.moc"
