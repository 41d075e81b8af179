#include "services/http/transfer_runtime.hpp"

#include "base/curl_library.hpp"
#include "base/text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace varneth::http {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr auto kStopPoll = 25ms;
// How much of a body is kept while its caller looks at the headers, before the transfer
// pauses: one read's worth (the easy handle's buffer), so a small file's whole body is
// in hand by the time its caller asks for it, without another trip to this thread.
constexpr std::size_t kEarlyBody = 131072;
constexpr std::size_t kIdleHandles = 64;

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (Header const& header : headers) {
        if (base::equal_ignoring_ascii_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ResponseHead::content_length() const {
    auto text = header("Content-Length");
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

struct NetworkLoop;

// Shared by the caller's Exchange and the network thread.
struct ExchangeState {
    TransferRequest request;
    NetworkLoop* runtime = nullptr;

    // Owned by the network thread.
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    ResponseHead building;
    bool paused = false;
    // Paused at some time: curl's handle is not handed to another request then.
    bool was_paused = false;
    bool sink_stopped = false;
    // The final head is complete and its caller not yet told: told once this round of
    // the loop is over, together with the end when the body ended in the same round.
    bool head_untold = false;
    // The answer announced a body that fits what is kept before the sink: its caller is
    // told once, when the transfer ends, rather than for the head and again for the end,
    // each a wake-up of a waiting thread. Told at once when the transfer pauses.
    bool small_body = false;
    std::shared_ptr<BodySink> sink;
    Clock::time_point last_activity{};
    // The body that came before the sink, its chunks joined in order, so that a small
    // file reaches its sink as one piece; the network thread's while the transfer runs,
    // the caller's once it is done.
    std::string early_body;

    // Guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    enum class Phase { Pending, HeadReady, Done } phase = Phase::Pending;
    ResponseHead head;
    std::optional<TransportFailure> failure;
    bool ended_by_sink = false;
};

namespace {

// What came before the sink, handed to it; false when it stopped.
bool feed_early_body(ExchangeState& state, BodySink& sink) {
    std::string body = std::move(state.early_body);
    state.early_body.clear();
    return body.empty() || sink.on_data(body);
}

}  // namespace

// One network thread and the multi handle it drives, with its own pool of connections.
struct NetworkLoop {
    CURLM* multi = nullptr;
    // Exchanges started here and not yet done: where the next one goes.
    std::atomic<std::size_t> load{0};
    std::mutex posted_mutex;
    std::deque<std::function<void()>> posted;
    std::unordered_map<CURL*, std::shared_ptr<ExchangeState>> active;
    // Easy handles of requests that ran to their end, for the next ones: a new handle
    // per request is allocations this thread pays for every small file.
    std::vector<CURL*> idle_handles;
    bool stopping = false;
    // Set while the thread waits in curl_multi_poll, or is about to: only then does a
    // posted task need to wake it. A busy thread finds the task before it waits again,
    // and a wake-up per request is a write and a read of the wake-up socket each.
    std::atomic<bool> waiting{false};
    std::jthread thread;

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(posted_mutex);
            posted.push_back(std::move(task));
        }
        if (waiting.load()) {
            curl_multi_wakeup(multi);
        }
    }

    // Waits for the sockets, a wake-up or `wait_ms`, unless a task came meanwhile. The
    // flag is set before the queue is looked at, so a task posted after that look sees
    // it and wakes the thread.
    void wait_for_work(int wait_ms) {
        waiting.store(true);
        bool idle = false;
        {
            std::lock_guard lock(posted_mutex);
            idle = posted.empty() && !stopping;
        }
        if (idle) {
            curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        }
        waiting.store(false);
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<ExchangeState*>(user);
        std::string_view line(data, size * count);
        state->last_activity = Clock::now();
        if (line.starts_with("HTTP/")) {
            state->building = ResponseHead{};
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view code = line.substr(space + 1, 3);
                long status = 0;
                std::from_chars(code.data(), code.data() + code.size(), status);
                state->building.status = status;
            }
        } else if (base::trim_ascii(line).empty()) {
            // The end of one answer's headers; informational answers come before the final one.
            if (state->building.status >= 200) {
                std::lock_guard lock(state->mutex);
                if (state->phase == ExchangeState::Phase::Pending) {
                    state->head = std::move(state->building);
                    state->building = ResponseHead{};
                    state->phase = ExchangeState::Phase::HeadReady;
                    state->head_untold = true;
                    auto announced = state->head.content_length();
                    state->small_body = announced && *announced <= kEarlyBody;
                }
            }
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            state->building.headers.push_back(
                Header{std::string(base::trim_ascii(line.substr(0, colon))), std::string(base::trim_ascii(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static size_t on_write(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<ExchangeState*>(user);
        state->last_activity = Clock::now();
        if (!state->sink) {
            // The caller has not looked at the headers yet: the chunk waits for it, and
            // past one read's worth curl keeps the rest.
            if (state->early_body.size() + size * count > kEarlyBody) {
                state->paused = true;
                state->was_paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            if (state->early_body.empty()) {
                // Room for the whole announced body at once, up to what is kept.
                std::size_t announced = state->head.content_length().value_or(0);
                state->early_body.reserve(std::min(kEarlyBody, std::max(announced, size * count)));
            }
            state->early_body.append(data, size * count);
            return size * count;
        }
        if (!state->sink->on_data(std::string_view(data, size * count))) {
            state->sink_stopped = true;
            return 0;
        }
        return size * count;
    }

    void begin(std::shared_ptr<ExchangeState> const& state) {
        CURL* easy = nullptr;
        if (!idle_handles.empty()) {
            easy = idle_handles.back();
            idle_handles.pop_back();
        } else {
            easy = curl_easy_init();
        }
        if (!easy) {
            finish_with(state, TransportFailure{"could not create a curl handle", FailureKind::Request});
            return;
        }
        state->easy = easy;
        ClientConfig const& client = *state->request.client;
        apply_common_options(easy);
        curl_easy_setopt(easy, CURLOPT_URL, state->request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, client.user_agent.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.connect_timeout.count()));
        // An empty proxy and an empty exclusion list keep curl from reading the proxy
        // variables itself: the caller has already chosen.
        curl_easy_setopt(easy, CURLOPT_PROXY, client.proxy ? client.proxy->c_str() : "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 131072L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->error_buffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &NetworkLoop::on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &NetworkLoop::on_write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
        for (std::string const& line : state->request.header_lines) {
            state->header_list = curl_slist_append(state->header_list, line.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->header_list);
        state->last_activity = Clock::now();
        active.emplace(easy, state);
        if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
            finish_with(state, TransportFailure{curl_multi_strerror(added), FailureKind::Request});
        }
    }

    // `ended` says the request ran to its end, so its handle can serve another: every
    // option a request uses is set anew by `begin`.
    void release_handle(ExchangeState& state, bool ended = false) {
        if (!state.easy) {
            return;
        }
        curl_multi_remove_handle(multi, state.easy);
        if (ended && !state.was_paused && idle_handles.size() < kIdleHandles) {
            // Nothing of this request's own stays pointed at from the idle handle.
            curl_easy_setopt(state.easy, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(state.easy, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(state.easy, CURLOPT_HEADERDATA, nullptr);
            curl_easy_setopt(state.easy, CURLOPT_WRITEDATA, nullptr);
            idle_handles.push_back(state.easy);
        } else {
            curl_easy_cleanup(state.easy);
        }
        curl_slist_free_all(state.header_list);
        active.erase(state.easy);
        state.easy = nullptr;
        state.header_list = nullptr;
        state.sink.reset();
    }

    void finish_with(std::shared_ptr<ExchangeState> const& state, std::optional<TransportFailure> failure,
                     bool ended = false) {
        bool by_sink = state->sink_stopped;
        release_handle(*state, ended && !failure && !by_sink);
        std::unique_lock lock(state->mutex);
        if (state->phase == ExchangeState::Phase::Pending && !failure) {
            state->head = state->building;
        }
        if (!by_sink) {
            state->failure = std::move(failure);
        }
        state->ended_by_sink = by_sink;
        if (state->phase != ExchangeState::Phase::Done) {
            load.fetch_sub(1, std::memory_order_relaxed);
        }
        state->phase = ExchangeState::Phase::Done;
        // Told once the lock is let go, so the caller does not wake only to wait for it.
        lock.unlock();
        state->changed.notify_all();
    }

    void resume(std::shared_ptr<ExchangeState> const& state, std::shared_ptr<BodySink> sink) {
        if (!state->easy) {
            // Ended meanwhile: the caller hands what came to the sink itself.
            return;
        }
        if (!feed_early_body(*state, *sink)) {
            state->sink_stopped = true;
            finish_with(state, std::nullopt);
            return;
        }
        state->sink = std::move(sink);
        state->last_activity = Clock::now();
        if (state->paused) {
            state->paused = false;
            curl_easy_pause(state->easy, CURLPAUSE_CONT);
        }
    }

    // Tells the callers whose heads completed in this round of the loop.
    void tell_heads() {
        for (auto& [easy, state] : active) {
            if (!state->head_untold || (state->small_body && !state->paused)) {
                continue;
            }
            // The head was set under the lock, so a caller that missed it waits by now.
            state->head_untold = false;
            state->changed.notify_all();
        }
    }

    void run() {
        while (true) {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard lock(posted_mutex);
                tasks.swap(posted);
                if (stopping && tasks.empty()) {
                    break;
                }
            }
            for (auto& task : tasks) {
                task();
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                auto found = active.find(message->easy_handle);
                if (found == active.end()) {
                    continue;
                }
                auto state = found->second;
                CURLcode code = message->data.result;
                std::optional<TransportFailure> failure;
                if (code != CURLE_OK) {
                    failure = classify_curl_failure(code, state->error_buffer);
                }
                finish_with(state, std::move(failure), true);
            }
            tell_heads();
            // Read time-outs are kept here rather than by curl, whose low-speed limit
            // counts whole seconds and would also count the time a caller looks at the
            // headers.
            auto now = Clock::now();
            auto next_deadline = now + 1000ms;
            std::vector<std::shared_ptr<ExchangeState>> expired;
            for (auto& [easy, state] : active) {
                if (state->paused) {
                    continue;
                }
                auto deadline = state->last_activity + state->request.client->read_timeout;
                if (deadline <= now) {
                    expired.push_back(state);
                } else {
                    next_deadline = std::min(next_deadline, deadline);
                }
            }
            for (auto& state : expired) {
                finish_with(state, TransportFailure{"operation timed out: no data arrived in time", FailureKind::Timeout});
            }
            long curl_timeout = -1;
            curl_multi_timeout(multi, &curl_timeout);
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline - now).count() + 1;
            if (curl_timeout >= 0) {
                wait = std::min<long>(wait, curl_timeout);
            }
            wait_for_work(static_cast<int>(std::max<long>(wait, 0)));
        }
    }
};

namespace {

constexpr std::size_t kNetworkThreads = 2;

// Ends the thread, fails what still runs, and frees the handles.
void shut_down(NetworkLoop& loop) {
    {
        std::lock_guard lock(loop.posted_mutex);
        loop.stopping = true;
    }
    curl_multi_wakeup(loop.multi);
    loop.thread.join();
    for (auto& [easy, state] : std::unordered_map(loop.active)) {
        loop.finish_with(state, TransportFailure{"stopped", FailureKind::Other});
    }
    for (CURL* easy : loop.idle_handles) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(loop.multi);
}

}  // namespace

// Two network threads: one thread's share of curl's work for each request (its
// headers, its wake-ups, the loopback's own sending) is what bounds many small files
// from one host; each thread keeps its own pool, and a request goes to the thread with
// the fewest running, the first one when they are even, so requests one after another
// keep reusing one connection.
struct TransferRuntime::Impl {
    std::vector<std::unique_ptr<NetworkLoop>> loops;

    NetworkLoop& least_loaded() {
        NetworkLoop* best = loops.front().get();
        for (auto const& loop : loops) {
            if (loop->load.load(std::memory_order_relaxed) < best->load.load(std::memory_order_relaxed)) {
                best = loop.get();
            }
        }
        return *best;
    }
};

Exchange::Exchange(std::shared_ptr<ExchangeState> state) : m_state(std::move(state)) {}

Exchange::~Exchange() {
    stop();
}

void Exchange::stop() {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->phase == ExchangeState::Phase::Done) {
            return;
        }
    }
    auto state = m_state;
    auto* runtime = m_state->runtime;
    runtime->post([runtime, state] {
        if (state->easy) {
            runtime->release_handle(*state);
        }
        std::lock_guard lock(state->mutex);
        if (state->phase != ExchangeState::Phase::Done) {
            state->failure = TransportFailure{"stopped", FailureKind::Other};
            state->phase = ExchangeState::Phase::Done;
            runtime->load.fetch_sub(1, std::memory_order_relaxed);
        }
        state->changed.notify_all();
    });
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->phase == ExchangeState::Phase::Done; });
}

Exchange::HeadWait Exchange::wait_head(StopCheck const& stop_check) {
    std::unique_lock lock(m_state->mutex);
    while (m_state->phase == ExchangeState::Phase::Pending) {
        if (stop_check && stop_check()) {
            lock.unlock();
            stop();
            return HeadWait::Stopped;
        }
        m_state->changed.wait_for(lock, kStopPoll);
    }
    return HeadWait::Ready;
}

std::optional<TransportFailure> Exchange::failure() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->failure;
}

ResponseHead const& Exchange::head() const {
    return m_state->head;
}

Exchange::BodyEnd Exchange::read_body(std::shared_ptr<BodySink> sink, StopCheck const& stop_check) {
    bool done = false;
    {
        std::lock_guard lock(m_state->mutex);
        done = m_state->phase == ExchangeState::Phase::Done;
    }
    if (!done) {
        auto state = m_state;
        auto* runtime = m_state->runtime;
        runtime->post([runtime, state, sink]() mutable { runtime->resume(state, std::move(sink)); });
        std::unique_lock lock(m_state->mutex);
        while (m_state->phase != ExchangeState::Phase::Done) {
            if (stop_check && stop_check()) {
                lock.unlock();
                stop();
                return BodyEnd::Stopped;
            }
            m_state->changed.wait_for(lock, kStopPoll);
        }
    }
    // A transfer that ended before its sink reached the network thread left its body
    // here; the network thread no longer touches it.
    if (!feed_early_body(*m_state, *sink)) {
        return BodyEnd::SinkStopped;
    }
    std::lock_guard lock(m_state->mutex);
    if (m_state->ended_by_sink) {
        return BodyEnd::SinkStopped;
    }
    return m_state->failure ? BodyEnd::Failed : BodyEnd::Complete;
}

Result<std::unique_ptr<TransferRuntime>> TransferRuntime::create(long max_cached_connections) {
    TRY(base::load_curl_library());
    ensure_curl_initialised();
    auto impl = std::make_unique<Impl>();
    for (std::size_t i = 0; i < kNetworkThreads; ++i) {
        auto loop = std::make_unique<NetworkLoop>();
        loop->multi = curl_multi_init();
        if (!loop->multi) {
            for (auto& running : impl->loops) {
                shut_down(*running);
            }
            return fail("could not create the download runtime's curl multi handle");
        }
        curl_multi_setopt(loop->multi, CURLMOPT_MAXCONNECTS, max_cached_connections);
        NetworkLoop* raw = loop.get();
        loop->thread = std::jthread([raw] { raw->run(); });
        impl->loops.push_back(std::move(loop));
    }
    return std::unique_ptr<TransferRuntime>(new TransferRuntime(std::move(impl)));
}

TransferRuntime::TransferRuntime(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TransferRuntime::~TransferRuntime() {
    for (auto& loop : m_impl->loops) {
        shut_down(*loop);
    }
}

std::unique_ptr<Exchange> TransferRuntime::start(TransferRequest request) {
    auto state = std::make_shared<ExchangeState>();
    state->request = std::move(request);
    NetworkLoop& loop = m_impl->least_loaded();
    loop.load.fetch_add(1, std::memory_order_relaxed);
    state->runtime = &loop;
    loop.post([loop = &loop, state] { loop->begin(state); });
    return std::make_unique<Exchange>(state);
}

}  // namespace varneth::http
