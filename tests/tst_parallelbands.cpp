// Work in bands of rows: every row once, in bands apart, on every core when
// the work is large, on the calling thread alone when it is small.

#include "pixels/parallelbands.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Band {
    std::int32_t first;
    std::int32_t end;
    std::thread::id thread;
};

// The bands ForEachBand hands out, sorted by their first row.
std::vector<Band> bandsOf(std::int32_t rows, std::size_t rowBytes)
{
    std::mutex lock;
    std::vector<Band> bands;
    ForEachBand(rows, rowBytes, [&](std::int32_t first, std::int32_t end) {
        const std::lock_guard<std::mutex> held(lock);
        bands.push_back({first, end, std::this_thread::get_id()});
    });
    std::sort(bands.begin(), bands.end(), [](const Band &a, const Band &b) { return a.first < b.first; });
    return bands;
}

std::int32_t cores()
{
    return std::max<std::int32_t>(1, std::int32_t(std::thread::hardware_concurrency()));
}

} // namespace

class tst_ParallelBands : public QObject
{
    Q_OBJECT

private slots:
    void bandsCoverEveryRowOnce_data();
    void bandsCoverEveryRowOnce();
    void everyRowWrittenOnce();
    void nestedCallsFinish();
};

void tst_ParallelBands::bandsCoverEveryRowOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qulonglong>("rowBytes");
    QTest::addColumn<int>("bands"); // 0: one a core, but no more than the rows
    QTest::newRow("no rows") << 0 << qulonglong(24000) << 0;
    QTest::newRow("rows below 0") << -3 << qulonglong(24000) << 0;
    QTest::newRow("one small row") << 1 << qulonglong(4) << 1;
    QTest::newRow("just under the threshold") << 256 << qulonglong(kOneThreadBytes / 256 - 1) << 1;
    QTest::newRow("rows of no bytes") << 5000 << qulonglong(0) << 1;
    QTest::newRow("at the threshold") << 256 << qulonglong(kOneThreadBytes / 256) << -1;
    QTest::newRow("a 24-megapixel picture") << 4000 << qulonglong(24000) << -1;
    QTest::newRow("one huge row") << 1 << qulonglong(kOneThreadBytes * 4) << 1;
    QTest::newRow("three huge rows") << 3 << qulonglong(kOneThreadBytes) << -1;
    QTest::newRow("odd rows") << 1001 << qulonglong(4096) << -1;
}

// The bands follow each other without a gap or an overlap from row 0 to the
// last, differ by at most one row, and the first is the calling thread's;
// small work is one call on the calling thread, large work one band a core.
void tst_ParallelBands::bandsCoverEveryRowOnce()
{
    QFETCH(int, rows);
    QFETCH(qulonglong, rowBytes);
    QFETCH(int, bands);
    if (bands < 0)
        bands = std::min(cores(), rows);
    const std::vector<Band> got = bandsOf(rows, std::size_t(rowBytes));
    QCOMPARE(int(got.size()), bands);
    QCOMPARE(BandCount(rows, std::size_t(rowBytes)), bands);
    if (bands == 0)
        return;
    QCOMPARE(got.front().first, 0);
    QCOMPARE(got.front().thread, std::this_thread::get_id());
    QCOMPARE(got.back().end, rows);
    std::int32_t smallest = rows, largest = 0;
    for (std::size_t b = 0; b < got.size(); ++b) {
        QVERIFY(got[b].first < got[b].end);
        if (b > 0) {
            QCOMPARE(got[b].first, got[b - 1].end);
            QVERIFY(got[b].thread != std::this_thread::get_id());
        }
        smallest = std::min(smallest, got[b].end - got[b].first);
        largest = std::max(largest, got[b].end - got[b].first);
    }
    QVERIFY(largest - smallest <= 1);
}

// Each band's rows written by its own thread: nothing is left out or written
// twice, and everything is written when the call returns.
void tst_ParallelBands::everyRowWrittenOnce()
{
    constexpr std::int32_t kRows = 3001;
    constexpr std::size_t kRowBytes = 4096;
    std::vector<std::atomic<int>> written(kRows);
    ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t y = first; y < end; ++y)
            written[std::size_t(y)].fetch_add(1);
    });
    for (std::int32_t y = 0; y < kRows; ++y)
        QCOMPARE(written[std::size_t(y)].load(), 1);
}

// A band may itself run work in bands (a pass started from within another's
// work), and everything finishes.
void tst_ParallelBands::nestedCallsFinish()
{
    constexpr std::int32_t kRows = 64;
    constexpr std::size_t kRowBytes = kOneThreadBytes;
    std::atomic<int> inner{0};
    ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
        ForEachBand(end - first, kRowBytes, [&](std::int32_t a, std::int32_t b) { inner.fetch_add(b - a); });
    });
    QCOMPARE(inner.load(), kRows);
}

QTEST_APPLESS_MAIN(tst_ParallelBands)
#include "tst_parallelbands.moc"
