#include "pixels/parallelbands.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One piece of work at a time, its bands handed out under the lock. The pool
// lives as long as the process: its threads wait for work and are never
// joined, so it is never destroyed under them.
class Pool
{
public:
    // Starts up to helpers threads; false if none could be.
    bool start(unsigned helpers)
    {
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                std::thread(&Pool::serve, this).detach();
                ++threads_;
            } catch (const std::system_error &) {
                break;
            }
        }
        return threads_ > 0;
    }

    // Runs the bands with the pool's threads; false, having run nothing, when
    // another caller's work holds the pool.
    bool run(std::int32_t rows, std::int32_t bandRows, BandWork work, const void *context)
    {
        std::unique_lock<std::mutex> held(lock_);
        if (busy_)
            return false;
        busy_ = true;
        job_ = {work, context, rows, bandRows, 0, 0, (rows + bandRows - 1) / bandRows};
        held.unlock();
        wake_.notify_all();
        held.lock();
        takeBands(held);
        finished_.wait(held, [this] { return job_.done == job_.bands; });
        busy_ = false;
        job_ = {};
        return true;
    }

private:
    struct Job {
        BandWork work = nullptr;
        const void *context = nullptr;
        std::int32_t rows = 0;
        std::int32_t bandRows = 1;
        std::int32_t next = 0; // the next band to hand out
        std::int32_t done = 0;
        std::int32_t bands = 0;
    };

    // Takes bands one after another until none is left; held on entry and exit.
    void takeBands(std::unique_lock<std::mutex> &held)
    {
        while (job_.next < job_.bands) {
            const Job job = job_;
            const std::int32_t band = job_.next++;
            held.unlock();
            const std::int32_t first = band * job.bandRows;
            job.work(job.context, first, std::min(job.rows, first + job.bandRows));
            held.lock();
            if (++job_.done == job_.bands)
                finished_.notify_all();
        }
    }

    [[noreturn]] void serve()
    {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            wake_.wait(held, [this] { return job_.next < job_.bands; });
            takeBands(held);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Job job_;
    bool busy_ = false;
    unsigned threads_ = 0;
};

// The pool, started at the first call; nullptr on a machine of one core or
// when no thread could be started.
Pool *pool()
{
    static Pool *const shared = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        if (cores < 2)
            return static_cast<Pool *>(nullptr);
        auto *made = new Pool;
        if (made->start(cores - 1))
            return made;
        delete made; // no thread of it runs
        return static_cast<Pool *>(nullptr);
    }();
    return shared;
}

} // namespace

std::int32_t BandRows(std::int32_t rows, std::size_t rowBytes)
{
    if (rows <= 0)
        return 0;
    if (std::size_t(rows) * rowBytes < kOneThreadBytes)
        return rows;
    return std::int32_t(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(rows)));
}

void RunBands(std::int32_t rows, std::size_t rowBytes, BandWork work, const void *context)
{
    const std::int32_t bandRows = BandRows(rows, rowBytes);
    if (bandRows <= 0)
        return;
    if (bandRows < rows) {
        if (Pool *shared = pool(); shared && shared->run(rows, bandRows, work, context))
            return;
    }
    for (std::int64_t first = 0; first < rows; first += bandRows)
        work(context, std::int32_t(first), std::int32_t(std::min<std::int64_t>(rows, first + bandRows)));
}
