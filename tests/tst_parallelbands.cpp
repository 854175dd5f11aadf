// Work in bands of rows: every row once, in bands apart, on every core when
// the work is large, on the calling thread alone when it is small or when
// the pool is taken.

#include "pixels/parallelbands.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <functional>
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
    void callersOnTwoThreads();
};

void tst_ParallelBands::bandsCoverEveryRowOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qulonglong>("rowBytes");
    QTest::addColumn<int>("bandRows");
    constexpr int kRowsOfABand = int(kBandBytes / 24000); // 10 rows of 6000 pixels
    QTest::newRow("no rows") << 0 << qulonglong(24000) << 0;
    QTest::newRow("rows below 0") << -3 << qulonglong(24000) << 0;
    QTest::newRow("one small row") << 1 << qulonglong(4) << 1;
    QTest::newRow("just under the threshold") << 256 << qulonglong(kOneThreadBytes / 256 - 1) << 256;
    QTest::newRow("rows of no bytes") << 5000 << qulonglong(0) << 5000;
    QTest::newRow("at the threshold") << 256 << qulonglong(kOneThreadBytes / 256) << 64;
    QTest::newRow("a 24-megapixel picture") << 4000 << qulonglong(24000) << kRowsOfABand;
    QTest::newRow("one huge row") << 1 << qulonglong(kOneThreadBytes * 4) << 1;
    QTest::newRow("three rows wider than a band") << 3 << qulonglong(kOneThreadBytes) << 1;
    QTest::newRow("rows that do not fill the last band") << 1001 << qulonglong(4096) << 64;
}

// The bands follow each other without a gap or an overlap from row 0 to the
// last, each of bandRows rows but the last; small work is one call on the
// calling thread; large work runs on no more threads than there are cores.
void tst_ParallelBands::bandsCoverEveryRowOnce()
{
    QFETCH(int, rows);
    QFETCH(qulonglong, rowBytes);
    QFETCH(int, bandRows);
    QCOMPARE(BandRows(rows, std::size_t(rowBytes)), bandRows);
    const std::vector<Band> got = bandsOf(rows, std::size_t(rowBytes));
    if (bandRows == 0) {
        QVERIFY(got.empty());
        return;
    }
    QCOMPARE(int(got.size()), (rows + bandRows - 1) / bandRows);
    QCOMPARE(got.front().first, 0);
    QCOMPARE(got.back().end, rows);
    std::vector<std::thread::id> threads;
    for (std::size_t b = 0; b < got.size(); ++b) {
        if (b > 0)
            QCOMPARE(got[b].first, got[b - 1].end);
        QCOMPARE(got[b].end - got[b].first, b + 1 < got.size() ? bandRows : rows - got[b].first);
        if (std::find(threads.begin(), threads.end(), got[b].thread) == threads.end())
            threads.push_back(got[b].thread);
    }
    if (got.size() == 1)
        QCOMPARE(got.front().thread, std::this_thread::get_id());
    QVERIFY(int(threads.size()) <= cores());
}

// Each band's rows written by whichever thread took it: nothing is left out
// or written twice, and everything is written when the call returns.
void tst_ParallelBands::everyRowWrittenOnce()
{
    constexpr std::int32_t kRows = 3001;
    constexpr std::size_t kRowBytes = 4096;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> written(kRows);
        ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
            for (std::int32_t y = first; y < end; ++y)
                written[std::size_t(y)].fetch_add(1);
        });
        for (std::int32_t y = 0; y < kRows; ++y)
            QCOMPARE(written[std::size_t(y)].load(), 1);
    }
}

// A band may itself run work in bands (a pass started from within another's
// work): that runs on the band's own thread, and everything finishes.
void tst_ParallelBands::nestedCallsFinish()
{
    constexpr std::int32_t kRows = 64;
    constexpr std::size_t kRowBytes = kOneThreadBytes;
    std::atomic<int> inner{0};
    std::atomic<bool> sameThread{true};
    ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
        const std::thread::id outer = std::this_thread::get_id();
        ForEachBand(end - first, kRowBytes, [&](std::int32_t a, std::int32_t b) {
            inner.fetch_add(b - a);
            if (std::this_thread::get_id() != outer)
                sameThread = false;
        });
    });
    QCOMPARE(inner.load(), kRows);
    QVERIFY(sameThread.load());
}

// Two threads calling at once: each call covers its own rows once, whether
// it gets the pool or works alone.
void tst_ParallelBands::callersOnTwoThreads()
{
    constexpr std::int32_t kRows = 2000;
    constexpr std::size_t kRowBytes = 4096;
    std::vector<std::atomic<int>> a(kRows), b(kRows);
    const auto fill = [](std::vector<std::atomic<int>> &rows) {
        for (int round = 0; round < 10; ++round)
            ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
                for (std::int32_t y = first; y < end; ++y)
                    rows[std::size_t(y)].fetch_add(1);
            });
    };
    std::thread other(fill, std::ref(b));
    fill(a);
    other.join();
    for (std::int32_t y = 0; y < kRows; ++y) {
        QCOMPARE(a[std::size_t(y)].load(), 10);
        QCOMPARE(b[std::size_t(y)].load(), 10);
    }
}

QTEST_APPLESS_MAIN(tst_ParallelBands)
#include "tst_parallelbands.moc"
