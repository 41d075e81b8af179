#include "services/http/transfer_runtime.hpp"

#include "base/curl_library.hpp"
#include "base/text.hpp"

#include <curl/curl.h>

#include <algorithm>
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

// Shared by the caller's Exchange and the network thread.
struct ExchangeState {
    TransferRequest request;
    TransferRuntime::Impl* runtime = nullptr;

    // Owned by the network thread.
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    ResponseHead building;
    bool paused = false;
    bool sink_stopped = false;
    std::shared_ptr<BodySink> sink;
    Clock::time_point last_activity{};

    // Guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    enum class Phase { Pending, HeadReady, Done } phase = Phase::Pending;
    ResponseHead head;
    std::optional<TransportFailure> failure;
    bool ended_by_sink = false;
};

struct TransferRuntime::Impl {
    CURLM* multi = nullptr;
    std::mutex posted_mutex;
    std::deque<std::function<void()>> posted;
    std::unordered_map<CURL*, std::shared_ptr<ExchangeState>> active;
    bool stopping = false;
    std::jthread thread;

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(posted_mutex);
            posted.push_back(std::move(task));
        }
        curl_multi_wakeup(multi);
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
                    state->head = state->building;
                    state->phase = ExchangeState::Phase::HeadReady;
                }
                state->changed.notify_all();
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
            // The caller has not looked at the headers yet; curl keeps the chunk.
            state->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (!state->sink->on_data(std::string_view(data, size * count))) {
            state->sink_stopped = true;
            return 0;
        }
        return size * count;
    }

    void begin(std::shared_ptr<ExchangeState> const& state) {
        CURL* easy = curl_easy_init();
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
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_write);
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

    void release_handle(ExchangeState& state) {
        if (!state.easy) {
            return;
        }
        curl_multi_remove_handle(multi, state.easy);
        curl_easy_cleanup(state.easy);
        curl_slist_free_all(state.header_list);
        active.erase(state.easy);
        state.easy = nullptr;
        state.header_list = nullptr;
        state.sink.reset();
    }

    void finish_with(std::shared_ptr<ExchangeState> const& state, std::optional<TransportFailure> failure) {
        bool by_sink = state->sink_stopped;
        release_handle(*state);
        std::lock_guard lock(state->mutex);
        if (state->phase == ExchangeState::Phase::Pending && !failure) {
            state->head = state->building;
        }
        if (!by_sink) {
            state->failure = std::move(failure);
        }
        state->ended_by_sink = by_sink;
        state->phase = ExchangeState::Phase::Done;
        state->changed.notify_all();
    }

    void resume(std::shared_ptr<ExchangeState> const& state, std::shared_ptr<BodySink> sink) {
        if (!state->easy) {
            return;
        }
        state->sink = std::move(sink);
        state->last_activity = Clock::now();
        if (state->paused) {
            state->paused = false;
            curl_easy_pause(state->easy, CURLPAUSE_CONT);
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
                finish_with(state, std::move(failure));
            }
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
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long>(wait, 0)), nullptr);
        }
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
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->phase == ExchangeState::Phase::Done) {
            return m_state->failure ? BodyEnd::Failed : BodyEnd::Complete;
        }
    }
    auto state = m_state;
    auto* runtime = m_state->runtime;
    runtime->post([runtime, state, sink = std::move(sink)]() mutable { runtime->resume(state, std::move(sink)); });
    std::unique_lock lock(m_state->mutex);
    while (m_state->phase != ExchangeState::Phase::Done) {
        if (stop_check && stop_check()) {
            lock.unlock();
            stop();
            return BodyEnd::Stopped;
        }
        m_state->changed.wait_for(lock, kStopPoll);
    }
    if (m_state->ended_by_sink) {
        return BodyEnd::SinkStopped;
    }
    return m_state->failure ? BodyEnd::Failed : BodyEnd::Complete;
}

Result<std::unique_ptr<TransferRuntime>> TransferRuntime::create(long max_cached_connections) {
    TRY(base::load_curl_library());
    ensure_curl_initialised();
    auto impl = std::make_unique<Impl>();
    impl->multi = curl_multi_init();
    if (!impl->multi) {
        return fail("could not create the download runtime's curl multi handle");
    }
    curl_multi_setopt(impl->multi, CURLMOPT_MAXCONNECTS, max_cached_connections);
    Impl* raw = impl.get();
    impl->thread = std::jthread([raw] { raw->run(); });
    return std::unique_ptr<TransferRuntime>(new TransferRuntime(std::move(impl)));
}

TransferRuntime::TransferRuntime(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TransferRuntime::~TransferRuntime() {
    {
        std::lock_guard lock(m_impl->posted_mutex);
        m_impl->stopping = true;
    }
    curl_multi_wakeup(m_impl->multi);
    m_impl->thread.join();
    for (auto& [easy, state] : std::unordered_map(m_impl->active)) {
        m_impl->finish_with(state, TransportFailure{"stopped", FailureKind::Other});
    }
    curl_multi_cleanup(m_impl->multi);
}

std::unique_ptr<Exchange> TransferRuntime::start(TransferRequest request) {
    auto state = std::make_shared<ExchangeState>();
    state->request = std::move(request);
    state->runtime = m_impl.get();
    auto* impl = m_impl.get();
    impl->post([impl, state] { impl->begin(state); });
    return std::make_unique<Exchange>(state);
}

}  // namespace varneth::http
