// Work in bands of rows: every row once, in the same bands whether the pool
// takes them or the calling thread alone (when the pool is taken), one band
// on the calling thread when the work is small.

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

struct Banding {
    std::vector<Band> bands; // sorted by their first row
    std::thread::id caller;
};

// The bands ForEachBand hands out to a caller.
Banding bandsOf(std::int32_t rows, std::size_t rowBytes)
{
    std::mutex lock;
    Banding got{{}, std::this_thread::get_id()};
    ForEachBand(rows, rowBytes, [&](std::int32_t first, std::int32_t end) {
        const std::lock_guard<std::mutex> held(lock);
        got.bands.push_back({first, end, std::this_thread::get_id()});
    });
    std::sort(got.bands.begin(), got.bands.end(), [](const Band &a, const Band &b) { return a.first < b.first; });
    return got;
}

// The same, asked from within a band of other large work, which holds the
// pool (if there is one) until all its bands are done.
Banding bandsWithThePoolTaken(std::int32_t rows, std::size_t rowBytes)
{
    Banding got;
    ForEachBand(2, kOneThreadBytes, [&](std::int32_t first, std::int32_t) {
        if (first == 0)
            got = bandsOf(rows, rowBytes);
    });
    return got;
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
    QTest::addColumn<bool>("poolTaken");
    const auto add = [](const char *name, int rows, std::size_t rowBytes, int bandRows) {
        for (bool taken : {false, true})
            QTest::addRow("%s%s", name, taken ? ", the pool taken" : "")
                << rows << qulonglong(rowBytes) << bandRows << taken;
    };
    constexpr int kRowsOfABand = int(kBandBytes / 24000); // 10 rows of 6000 pixels
    add("no rows", 0, 24000, 0);
    add("rows below 0", -3, 24000, 0);
    add("one small row", 1, 4, 1);
    add("just under the threshold", 256, kOneThreadBytes / 256 - 1, 256);
    add("rows of no bytes", 5000, 0, 5000);
    add("at the threshold", 256, kOneThreadBytes / 256, 64);
    add("a 24-megapixel picture", 4000, 24000, kRowsOfABand);
    add("one huge row", 1, kOneThreadBytes * 4, 1);
    add("three rows wider than a band", 3, kOneThreadBytes, 1);
    add("rows that do not fill the last band", 1001, 4096, 64);
}

// The bands follow each other without a gap or an overlap from row 0 to the
// last, each of bandRows rows but the last, whether the pool takes them or
// the caller alone; small work is one call on the calling thread; large
// work runs on no more threads than there are cores, and on the calling
// thread alone while the pool is taken.
void tst_ParallelBands::bandsCoverEveryRowOnce()
{
    QFETCH(int, rows);
    QFETCH(qulonglong, rowBytes);
    QFETCH(int, bandRows);
    QFETCH(bool, poolTaken);
    QCOMPARE(BandRows(rows, std::size_t(rowBytes)), bandRows);
    const Banding banding =
        poolTaken ? bandsWithThePoolTaken(rows, std::size_t(rowBytes)) : bandsOf(rows, std::size_t(rowBytes));
    const std::vector<Band> &got = banding.bands;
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
    if (got.size() == 1 || poolTaken)
        QCOMPARE(threads, std::vector<std::thread::id>{banding.caller});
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
// work), large enough to ask for the pool: that finds the pool taken, runs
// on the band's own thread, and everything finishes.
void tst_ParallelBands::nestedCallsFinish()
{
    constexpr std::int32_t kRows = 64;
    constexpr std::size_t kRowBytes = kOneThreadBytes;
    constexpr std::int32_t kInnerRows = 8;
    constexpr std::size_t kInnerRowBytes = kBandBytes;
    QVERIFY(BandRows(kRows, kRowBytes) < kRows);
    QVERIFY(BandRows(kInnerRows, kInnerRowBytes) < kInnerRows);
    std::vector<std::atomic<int>> inner(std::size_t(kRows) * kInnerRows);
    std::atomic<bool> sameThread{true};
    ForEachBand(kRows, kRowBytes, [&](std::int32_t first, std::int32_t end) {
        const std::thread::id outer = std::this_thread::get_id();
        for (std::int32_t y = first; y < end; ++y) {
            ForEachBand(kInnerRows, kInnerRowBytes, [&](std::int32_t a, std::int32_t b) {
                for (std::int32_t i = a; i < b; ++i)
                    inner[std::size_t(y) * kInnerRows + std::size_t(i)].fetch_add(1);
                if (std::this_thread::get_id() != outer)
                    sameThread = false;
            });
        }
    });
    for (std::size_t i = 0; i < inner.size(); ++i)
        QCOMPARE(inner[i].load(), 1);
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
