/*
 * Finds out which shader APIs an installed game serves by running its client with --launch-api,
 * and remembers the outcome per installation. A query looks in the cache first. On a miss an
 * ordinary thread runs the client and waits, while a thread marked as the UI thread gets the
 * fallback at once and a detached worker fills the cache. New answers raise a generation counter
 * and call the listener, so that a caller knows to ask again. Functions without a version argument
 * use the answer set for the current thread, or else the selected instance.
 */
#include "content/shader_api/game_shader_api.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/pipe_read.hpp"
#include "base/process.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/instances/installed_version.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "mod_package/holder/launch_api.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::game_shader_api {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Checked after each read, so the buffer can pass it by one read before the child is stopped.
constexpr std::size_t k_output_limit = 65536;
constexpr auto k_poll = std::chrono::milliseconds(10);
// A child that has exited may still have bytes in flight in a pipe a grandchild holds.
constexpr auto k_after_exit = std::chrono::milliseconds(250);
// A stored failure is reused while at most this many whole seconds old.
constexpr auto k_failure_reuse = std::chrono::seconds(59);

// An empty answer records a failed ask. The time matters only for those: a real answer is served
// at any age.
struct CacheEntry {
    std::optional<std::vector<std::string>> answer;
    Clock::time_point stored;
};

std::mutex s_cache_lock;
std::map<VersionKey, CacheEntry> s_cache;
std::mutex s_running_lock;
// Keys a worker is busy with, so that repeated queries from the UI thread start one worker per
// key.
std::vector<VersionKey> s_running;
std::atomic<std::uint64_t> s_generation{0};
std::mutex s_listener_lock;
std::function<void()> s_listener;  // guarded by s_listener_lock
thread_local bool t_background = false;

// An empty list counts as no answer, just like output that can't be read.
std::optional<std::vector<std::string>> served_list(std::string_view output) {
    auto list = mod_package::holder::read_launch_api_shader(output);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return *list;
}

// Calls a copy with the lock released, so a listener may itself call on_new_answer without a
// deadlock.
void tell_listener() {
    std::function<void()> listener;
    {
        std::lock_guard lock(s_listener_lock);
        listener = s_listener;
    }
    if (listener) listener();
}

// Without a marker time the key is dropped, and the fallback then counts as settled instead of
// pending.
ShaderApiAnswer fallback(std::optional<VersionKey> key) {
    if (key && !key->marker_time) {
        key.reset();
    }
    return {{std::string(k_fallback_shader_api)}, std::move(key)};
}

// Kills the whole group so that the child's own children go too, then waits so that no zombie
// stays behind.
void stop(base::Child& child) {
    child.kill_group(SIGKILL);
    (void)child.wait();
}

// The outcome is stored before the key leaves s_running. The other way round, a query in between
// would find neither and start a second worker. Listeners are told here even after a failure,
// which store_shader_api doesn't announce.
void launch_api_worker(VersionKey key) {
    store_shader_api(key, run_launch_api(key.name));
    {
        std::lock_guard lock(s_running_lock);
        std::erase(s_running, key);
    }
    ++s_generation;
    tell_listener();
}

ShaderApiAnswer in_background(VersionKey const& key) {
    {
        std::lock_guard lock(s_running_lock);
        if (std::ranges::find(s_running, key) != s_running.end()) {
            return fallback(key);
        }
        s_running.push_back(key);
    }
    try {
        std::thread(launch_api_worker, key).detach();
    } catch (std::system_error const&) {
        // No thread to ask on: the key stays pending and the next frame asks again.
        std::lock_guard lock(s_running_lock);
        std::erase(s_running, key);
    }
    return fallback(key);
}

std::optional<std::string> version_of_selected() {
    auto settings = settings::load_settings();
    auto version = instances::installed_version_for_instance(instances::selected_instance(settings));
    return version ? std::optional(*version) : std::nullopt;
}

// An instance that matches the folder decides the result even when it has no version. The hint is
// used only if no instance matches.
std::optional<std::string> version_of_folder(fs::path const& game_folder) {
    for (auto const& instance : instances::all_instances()) {
        if (shader_packs::same_folder(instance.home, game_folder)) {
            auto version = instances::installed_version_for_instance(instance);
            return version ? std::optional(*version) : std::nullopt;
        }
    }
    auto version = version_store::installed_version_or_hint(std::nullopt);
    return version ? std::optional(*version) : std::nullopt;
}

Result<void> known(ShaderApiAnswer const& answer) {
    if (answer.pending_key) {
        return fail(std::string(i18n::tr("the installed game didn't say which shader API it serves. Try again")));
    }
    return {};
}

}  // namespace

// The marker's modification time is part of the key, so a version installed again gets a new key
// and old answers no longer match.
VersionKey installed_version_stamp(std::string_view name) {
    VersionKey key{std::string(name), std::nullopt};
    struct stat info {};
    if (::stat((versions::version_dir(name) / ".installed").c_str(), &info) == 0) {
        key.marker_time = std::pair<std::int64_t, std::int64_t>(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    }
    return key;
}

std::optional<std::vector<std::string>> run_launch_api(std::string_view version, std::chrono::milliseconds limit) {
    base::ChildSpec spec;
    spec.program = versions::version_dir(version) / "varneth-client";
    spec.args = {"--launch-api"};
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Pipe;
    spec.stderr_ = base::Stdio::Null;
    auto child = base::spawn(spec);
    if (!child) {
        return std::nullopt;
    }
    int fd = child->stdout_pipe().get();
    // Reads must not block, or a silent child would keep the loop from ever reaching its deadline
    // check.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        stop(*child);
        return std::nullopt;
    }
    auto deadline = Clock::now() + limit;
    std::string output;
    std::optional<base::ExitStatus> status;
    Clock::time_point exited;
    for (;;) {
        bool ended = false;
        // Drains what is there now: it stops at the end of the pipe, when a read adds nothing, or
        // past the size limit.
        for (;;) {
            auto before = output.size();
            auto read = base::read_available(fd, output);
            if (!read) {
                stop(*child);
                return std::nullopt;
            }
            ended = *read;
            if (ended || output.size() == before || output.size() > k_output_limit) {
                break;
            }
        }
        if (output.size() > k_output_limit) {
            stop(*child);
            return std::nullopt;
        }
        if (!status) {
            auto waited = child->try_wait();
            if (!waited) {
                stop(*child);
                return std::nullopt;
            }
            if (*waited) {
                status = **waited;
                exited = Clock::now();
            } else if (Clock::now() >= deadline) {
                stop(*child);
                return std::nullopt;
            } else {
                std::this_thread::sleep_for(k_poll);
                continue;
            }
        }
        // A complete list is enough even if the pipe is still open, since a grandchild may hold it
        // long after the client has exited.
        if (ended || served_list(output)) {
            break;
        }
        // Measured from the exit, not from the deadline: a client seen to exit at 1.00 s has until
        // about 1.25 s for its output to arrive.
        if (Clock::now() - exited >= k_after_exit) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(k_poll);
    }
    if (!status->succeeded()) {
        return std::nullopt;
    }
    return served_list(output);
}

std::optional<std::vector<std::string>> store_shader_api(VersionKey const& key,
                                                         std::optional<std::vector<std::string>> outcome) {
    std::unique_lock lock(s_cache_lock);
    auto found = s_cache.find(key);
    if (!outcome) {
        // A failure never replaces a known answer for the same key. The caller gets the earlier
        // one.
        if (found != s_cache.end() && found->second.answer) {
            return found->second.answer;
        }
        s_cache[key] = CacheEntry{std::nullopt, Clock::now()};
        return std::nullopt;
    }
    if (found != s_cache.end() && found->second.answer == outcome) {
        return outcome;
    }
    s_cache[key] = CacheEntry{outcome, Clock::now()};
    ++s_generation;
    // Released before the listener runs, because a listener that queries again would need this
    // same lock.
    lock.unlock();
    tell_listener();
    return outcome;
}

ShaderApiAnswer query_shader_api(std::optional<std::string_view> version, bool force) {
    if (!version) {
        return fallback(std::nullopt);
    }
    auto key = installed_version_stamp(*version);
    {
        std::lock_guard lock(s_cache_lock);
        if (auto found = s_cache.find(key); found != s_cache.end()) {
            if (found->second.answer) {
                return {*found->second.answer, std::nullopt};
            }
            // The cast drops fractions: a failure 59.9 s old counts as 59 and is reused, one of 60
            // s is asked again. `force` skips the reuse, but not on the UI thread.
            auto age = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - found->second.stored);
            if (age <= k_failure_reuse && (t_background || !force)) {
                return fallback(key);
            }
        }
    }
    if (t_background) {
        return in_background(key);
    }
    // Runs with no lock held, so other threads can use the cache while the client is working.
    if (auto list = store_shader_api(key, run_launch_api(key.name))) {
        return {*list, std::nullopt};
    }
    return fallback(key);
}

// Marks only the calling thread, so it has to be called on the UI thread itself.
void mark_ui_thread() { t_background = true; }

std::uint64_t shader_api_generation() { return s_generation.load(); }

void on_new_answer(std::function<void()> listener) {
    std::lock_guard lock(s_listener_lock);
    s_listener = std::move(listener);
}

CurrentShaderApi current_shader_api_for(fs::path const& game_folder) {
    // Forced, so that a recent failure is tried again here instead of being reused.
    return CurrentShaderApi{game_folder, query_shader_api(version_of_folder(game_folder), true)};
}

ShaderApiScope shader_api_of_version(fs::path const& game_folder) {
    return ShaderApiScope(game_folder, [&] { return current_shader_api_for(game_folder); });
}

Result<void> shader_api_cached() {
    // An answer already set for this thread wins, so checks made under it agree with each other
    // and run nothing.
    if (auto current = shader_packs::thread_state<CurrentShaderApi>()) {
        return known(current->answer);
    }
    return known(query_shader_api(version_of_selected(), false));
}

std::vector<std::string> served_shader_apis() {
    if (auto current = shader_packs::thread_state<CurrentShaderApi>()) {
        return current->answer.api;
    }
    // Gives the fallback list when the answer is still pending. A caller that must tell the two
    // apart uses shader_api_cached.
    return query_shader_api(version_of_selected(), false).api;
}

}  // namespace varneth::game_shader_api
