// Per-file and per-module work of one generator run spread over a few threads. Each
// piece of work writes only its own slot of a result vector, which the caller then
// reads in index order, so what is written and reported never depends on which thread
// did which piece or in what order they finished.
// Thread rule: the work must only read what the threads share; parse trees may be read
// by any number of threads, a parse memo serves only the thread that made it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace varneth::mod_api_gen {

inline constexpr unsigned k_max_work_threads = 8;

// Threads for `items` pieces of work at no fewer than `per_thread` pieces each: 1 to 8,
// never more than the machine has.
inline unsigned work_threads_for(std::size_t items, std::size_t per_thread) {
    std::size_t wanted = per_thread == 0 ? items : items / per_thread;
    unsigned machine = std::max(1U, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, std::min(machine, k_max_work_threads)));
}

// Calls work(i) for every i below `count` on up to `threads` threads, the calling one
// among them (alone when no other can start), and returns once every call ended. The
// first exception a call throws stops the handing out and is thrown again here.
template <class Work>
void for_each_index(std::size_t count, unsigned threads, Work const& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::exception_ptr thrown;
    auto run = [&] {
        for (std::size_t i = next++; i < count && !stop; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!thrown) {
                    thrown = std::current_exception();
                }
                stop = true;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < threads && t < count; ++t) {
            try {
                helpers.emplace_back(run);
            } catch (std::system_error const&) {
                break;  // the threads that started do the rest
            }
        }
        run();
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

// Runs `work` on a thread of its own while the caller goes on, or right away on the
// calling thread when no thread can start. `wait` returns once it ended and throws again
// what it threw; ending the object without `wait` (a failure path) still waits for it.
class Beside {
public:
    template <class Work>
    explicit Beside(Work work) {
        auto guarded = [this, work = std::move(work)]() mutable {
            try {
                work();
            } catch (...) {
                m_thrown = std::current_exception();
            }
        };
        try {
            m_thread = std::jthread(guarded);
        } catch (std::system_error const&) {
            guarded();
        }
    }
    Beside(Beside const&) = delete;
    Beside& operator=(Beside const&) = delete;

    void wait() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_thrown) {
            std::rethrow_exception(std::exchange(m_thrown, nullptr));
        }
    }

private:
    std::exception_ptr m_thrown;
    std::jthread m_thread;  // last: it ends, and is joined, first
};

}  // namespace varneth::mod_api_gen
