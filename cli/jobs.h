// SPDX-License-Identifier: GPL-3.0-or-later
// Work cut into pieces that threads do in any order, written in the order it was cut: how
// --jobs runs a batch or a sweep.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

// Starts `count` threads running `body` into `threads`, with SIGINT and SIGTERM blocked in
// them so that a signal reaches the calling thread (and interrupts its reads), not a worker.
void StartWorkers(std::vector<std::thread>& threads, unsigned count,
                  const std::function<void()>& body);

// Runs pieces of work on `jobs` threads, at most 2 * jobs pieces in hand at once. Each piece
// is made by `next` on the calling thread (false when there is none left) in a Piece that an
// earlier piece may have used, so that its buffers keep their memory: `next` sets all of it
// that `work` and `write` read. Then `work` does it on any of the threads, and `write` gets it
// on the calling thread in the order made; `write` returns false to write no more (a piece
// cut short). Between pieces and while it waits, the calling thread asks `stop`; once it says
// so, no piece is made and `stopping()` turns true for `work`, which ends its piece early at
// a whole row. An exception from any of them ends the run: the workers are stopped and
// joined, and it is raised on the calling thread. The calling thread is one of the jobs,
// doing a piece whenever it would wait; with one job there are no other threads: each piece
// is made, done and written in turn, and `stopping()` asks `stop` itself.
template <typename Piece>
class OrderedJobs {
public:
    explicit OrderedJobs(unsigned jobs) : jobs_(jobs < 1 ? 1 : jobs) {}
    ~OrderedJobs() { Join(); }
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    bool stopping() const {
        return jobs_ == 1 ? stop_() : stopping_.load(std::memory_order_relaxed);
    }

    void Run(const std::function<bool(Piece&)>& next, const std::function<void(Piece&)>& work,
             const std::function<bool(Piece&)>& write, const std::function<bool()>& stop) {
        work_ = work;
        stop_ = stop;
        if (jobs_ == 1) {
            Piece piece;
            while (!stop() && next(piece)) {
                work(piece);
                if (!write(piece)) return;
            }
            return;
        }
        // The calling thread is one of the jobs: it makes and writes the pieces, and does
        // one itself when it would wait.
        StartWorkers(threads_, jobs_ - 1, [this] { Worker(); });
        std::deque<std::shared_ptr<Slot>> in_hand;  // in the order made
        std::vector<std::shared_ptr<Slot>> spare;   // written, to be used again
        bool more = true;
        bool writing = true;
        for (;;) {
            while (!in_hand.empty() && Done(*in_hand.front())) {
                const std::shared_ptr<Slot> slot = std::move(in_hand.front());
                in_hand.pop_front();
                if (slot->error) std::rethrow_exception(slot->error);
                if (writing) writing = write(slot->piece);
                slot->done = false;
                spare.push_back(slot);
            }
            if (more && stop()) {
                more = false;
                stopping_ = true;
            }
            if (!more && in_hand.empty()) break;
            if (more && in_hand.size() < 2 * jobs_) {
                std::shared_ptr<Slot> slot;
                if (spare.empty()) {
                    slot = std::make_shared<Slot>();
                } else {
                    slot = std::move(spare.back());
                    spare.pop_back();
                }
                if (!next(slot->piece)) {
                    more = false;
                    continue;
                }
                in_hand.push_back(slot);
                {
                    std::lock_guard lock(mutex_);
                    queue_.push_back(std::move(slot));
                }
                wake_workers_.notify_one();
                continue;
            }
            if (DoOne()) continue;
            // The oldest piece, asking `stop` now and then: a signal wakes no wait.
            std::unique_lock lock(mutex_);
            wake_writer_.wait_for(lock, std::chrono::milliseconds(20),
                                  [&] { return in_hand.front()->done; });
        }
        Join();
    }

private:
    struct Slot {
        Piece piece;
        bool done = false;  // guarded by mutex_
        std::exception_ptr error;
    };

    bool Done(const Slot& slot) {
        std::lock_guard lock(mutex_);
        return slot.done;
    }

    void Worker() {
        for (;;) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex_);
                wake_workers_.wait(lock, [&] { return finished_ || !queue_.empty(); });
                if (queue_.empty()) return;
                slot = std::move(queue_.front());
                queue_.pop_front();
            }
            Do(*slot);
        }
    }

    // A piece not yet taken, done on the calling thread; false when there is none.
    bool DoOne() {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            slot = std::move(queue_.front());
            queue_.pop_front();
        }
        Do(*slot);
        return true;
    }

    void Do(Slot& slot) {
        try {
            work_(slot.piece);
        } catch (...) {
            slot.error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            slot.done = true;
        }
        wake_writer_.notify_one();
    }

    void Join() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            // All is done, or an exception ends the run: what is not yet taken is dropped,
            // what is under way cut short.
            stopping_ = true;
            queue_.clear();
        }
        wake_workers_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    const unsigned jobs_;
    std::function<void(Piece&)> work_;
    std::function<bool()> stop_;
    std::mutex mutex_;
    std::condition_variable wake_workers_;
    std::condition_variable wake_writer_;
    std::deque<std::shared_ptr<Slot>> queue_;  // made, not yet taken
    std::atomic<bool> stopping_ = false;
    bool finished_ = false;  // guarded by mutex_: no more pieces come
    std::vector<std::thread> threads_;
};

}  // namespace cli
