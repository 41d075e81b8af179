// Preparation's worker pool: one job over a list on a bounded number of threads, a few
// different tasks each on a thread of its own, and the whole preparation on a thread
// while the caller's thread relays its log lines and progress. Results come back as if
// the work had run in order, and every thread a call starts has ended before it
// returns, so jobs may read the caller's data without copying it.
// An exception escaping a job is a fault of the program, not an answer about the
// user's files: `map` rethrows it once every worker has ended, `run_all` turns it into
// "A preparation step stopped unexpectedly", `run_preparation_thread` into "The
// preparation stopped unexpectedly".
// Thread rule: any thread; jobs are called from several threads at once, each for a
// different item, and must guard shared state of their own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "prepare/progress.hpp"

namespace varneth::prepare::pool {

// How many threads may work at once: VARNETH_PREPARE_JOBS when it is a whole number
// above 0 (white space around it and one leading "+" allowed), else the processors
// available to this process, at most 8, or 1 when that cannot be found. Read afresh
// on every call.
std::size_t jobs();
// The rule above over given inputs.
std::size_t jobs_from(std::optional<std::string> const& variable, std::optional<unsigned> available_processors);
// This process's CPU affinity, narrowed by a control-group CPU quota.
std::optional<unsigned> available_processors();

template <class Job, class Item>
using MapValue = typename std::invoke_result_t<Job const&, Item const&>::value_type;

// One job over every item on min(jobs, items) workers taking items one at a time. The
// values in item order, or the error of the lowest-numbered failing item that ran (a
// failure stops the workers between items). Under two workers the items run in order
// on the calling thread.
template <class Item, class Job>
Result<std::vector<MapValue<Job, Item>>> map(std::span<Item const> items, Job const& job,
                                             std::size_t job_count = jobs()) {
    using Value = MapValue<Job, Item>;
    std::vector<Value> values;
    values.reserve(items.size());
    std::size_t workers = std::min(job_count, items.size());
    if (workers < 2) {
        for (auto const& item : items) {
            values.push_back(TRY(job(item)));
        }
        return values;
    }

    using Entry = std::pair<std::size_t, Result<Value>>;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Entry> results;  // guarded by mutex
    std::exception_ptr fault;    // guarded by mutex
    results.reserve(items.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                std::vector<Entry> own;
                try {
                    while (!stop) {
                        std::size_t index = next.fetch_add(1);
                        if (index >= items.size()) {
                            break;
                        }
                        auto result = job(items[index]);
                        if (!result) {
                            stop = true;
                        }
                        own.emplace_back(index, std::move(result));
                    }
                } catch (...) {
                    std::lock_guard lock(mutex);
                    fault = std::current_exception();
                }
                std::lock_guard lock(mutex);
                for (auto& entry : own) {
                    results.push_back(std::move(entry));
                }
            });
        }
    }
    if (fault) {
        std::rethrow_exception(fault);
    }
    std::sort(results.begin(), results.end(), [](Entry const& a, Entry const& b) { return a.first < b.first; });
    for (auto& [index, result] : results) {
        if (!result) {
            return tl::unexpected(std::move(result).error());
        }
        values.push_back(std::move(*result));
    }
    return values;
}

template <class Item, class Job>
auto map(std::vector<Item> const& items, Job const& job, std::size_t job_count = jobs()) {
    return map(std::span<Item const>(items), job, job_count);
}

// Each task on a thread of its own, all at once, however low the job count (under two
// jobs they run in order on the calling thread and the first error ends the run). The
// values in task order, or the first error in task order once all have ended.
template <class Value>
Result<std::vector<Value>> run_all(std::vector<std::function<Result<Value>()>> const& tasks,
                                   std::size_t job_count = jobs()) {
    std::vector<Value> values;
    values.reserve(tasks.size());
    if (job_count < 2) {
        for (auto const& task : tasks) {
            values.push_back(TRY(task()));
        }
        return values;
    }
    std::vector<std::optional<Result<Value>>> results(tasks.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            threads.emplace_back([&, i] {
                try {
                    results[i].emplace(tasks[i]());
                } catch (...) {
                    results[i].emplace(fail("A preparation step stopped unexpectedly"));
                }
            });
        }
    }
    for (auto& result : results) {
        values.push_back(TRY(std::move(*result)));
    }
    return values;
}

}  // namespace varneth::prepare::pool

namespace varneth::prepare {

// Runs `body(inputs)` on a thread of its own while this thread relays the messages the
// body sends (the inputs carry the channel's sending end and drop it when the body
// returns), then returns what the body returned, or "The preparation stopped
// unexpectedly" when it ended by an exception.
template <class Inputs>
Result<std::filesystem::path> run_preparation_thread(
    std::function<Result<std::filesystem::path>(Inputs)> const& body, Inputs inputs, MessageReceiver& messages,
    std::function<void(std::string const&)> const& log, ProgressCallback const& progress) {
    std::optional<Result<std::filesystem::path>> result;
    {
        std::jthread thread([&, inputs = std::move(inputs)]() mutable {
            try {
                result.emplace(body(std::move(inputs)));
            } catch (...) {
                result.emplace(fail("The preparation stopped unexpectedly"));
            }
        });
        pump_preparation_progress(messages, log, progress);
    }
    return std::move(*result);
}

}  // namespace varneth::prepare
