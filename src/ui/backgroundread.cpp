#include "ui/backgroundread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kTick{100};
constexpr int kNotTold = -1;

} // namespace

void RunInBackground(const std::function<void(const ReadProgress &progress)> &read, const BackgroundTick &onTick)
{
    QEventLoop loop;
    std::atomic<int> permille{kNotTold};
    std::atomic<bool> done{false};
    std::exception_ptr failure; // the worker's until it has ended

    const ReadProgress progress = [&permille](double fraction) {
        permille.store(std::clamp(static_cast<int>(fraction * 1000.0), 0, 1000), std::memory_order_relaxed);
    };
    QElapsedTimer clock;
    clock.start();
    const auto tick = [&] {
        const int p = permille.load(std::memory_order_relaxed);
        onTick(std::chrono::milliseconds(clock.elapsed()),
               p == kNotTold ? std::nullopt : std::optional<double>(p / 1000.0));
    };
    QTimer ticker;
    ticker.setInterval(kTick);
    QObject::connect(&ticker, &QTimer::timeout, &loop, tick);
    ticker.start();

    std::thread worker([&] {
        try {
            read(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop ends when the worker's quit arrives; should the application
    // quit first, the read is waited for here without a loop (see the header).
    while (!done.load(std::memory_order_acquire) && loop.exec() == 0) {
    }
    worker.join();
    ticker.stop();
    tick();
    if (failure)
        std::rethrow_exception(failure);
}
