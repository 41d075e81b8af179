/*
 * Fetches files or byte ranges over HTTP into an open part file, with redirects, permits, retries
 * and cancellation. download_segments spreads segments over worker threads; each runs
 * fetch_segment, which repeats fetch_once, which sends one request and streams the body through
 * PartFileSink. The byte count and the ETag of the first answer are carried from one attempt to
 * the next, so a broken transfer can go on where it stopped. Answer headers are checked before the
 * part file is touched. Only retryable errors are repeated here; a restart error goes back to the
 * caller.
 */
#include "services/downloads/request.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include "services/http/proxy_choice.hpp"
#include "base/files.hpp"
#include "services/http/proxy/proxy_env.hpp"

namespace varneth::downloads {

namespace {

using namespace std::chrono_literals;

DownloadError cancelled() {
    return DownloadError::plain(kCancelledText);
}

// Bytes of 128 and above fail whether char is signed or not, being either negative or above 126.
// An empty text passes, so callers that need content test for it themselves.
bool visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

UrlHandle new_url() {
    return UrlHandle(curl_url(), &curl_url_cleanup);
}

// Copies the part out of curl's own allocation, which must be freed with curl_free. A part the URL
// lacks gives nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) {
        return std::nullopt;
    }
    std::string value(text);
    curl_free(text);
    return value;
}

struct ParsedUrl {
    UrlHandle parts;
    // Serialised by the parser.
    std::string text;
};

// The parser's description on failure.
Outcome<ParsedUrl> parse_url(std::string const& text) {
    UrlHandle url = new_url();
    // The flag lets through schemes that libcurl cannot fetch, so a successful parse says nothing
    // about the scheme.
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        return tl::unexpected(DownloadError::plain(curl_url_strerror(code)));
    }
    std::string serialised = url_part(url.get(), CURLUPART_URL).value_or(text);
    return ParsedUrl{std::move(url), std::move(serialised)};
}

std::uint64_t random_u64() {
    std::uint64_t value = 0;
    // Only spreads out retry waits, so the clock will do when the system gives no full set of
    // random bytes.
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return value;
}

// Writes the body at its offset in the part file through one write buffer. Runs on
// a network thread or in read_body; the attempt's thread reads it once the body has
// ended. The part file stays open, and the digest alive, until then.
class PartFileSink final : public http::BodySink {
public:
    // With a buffer setting of 65536 and an expected body of 1000 bytes the capacity is 1000; an
    // expected body of 0 bytes still gives 1. An unknown length uses the full setting.
    PartFileSink(int fd, std::uint64_t offset, std::size_t buffer_size, std::optional<std::uint64_t> expected,
                 std::atomic<std::uint64_t>* received_counter, StreamDigest* digest)
        : m_fd(fd),
          m_offset(offset),
          // No larger than the body: most files are far smaller than the buffer.
          m_capacity(std::max<std::size_t>(
              1, static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, expected.value_or(buffer_size))))),
          m_expected(expected),
          m_received_counter(received_counter),
          m_digest(digest) {}

    // Keeps bytes in file order: whatever is buffered is written before a chunk that does not fit
    // beside it. With a capacity of 10, a chunk of 6 is buffered, a second 6 flushes the first and
    // is buffered, and a chunk of 10 flushes that and is written directly. Returning false ends
    // the transfer, with the reason in m_error.
    bool on_data(std::string_view chunk) override {
        // Tested before anything is stored, so no byte lands past the end of the range, where
        // another range's data may lie.
        if (m_expected && m_received + chunk.size() > *m_expected) {
            m_error = DownloadError::restarting("Response exceeds expected length");
            return false;
        }
        if (m_buffered + chunk.size() > m_capacity && !flush_buffer()) {
            return false;
        }
        // The buffer is empty on this branch: a chunk this large exceeds the capacity together
        // with any buffered byte, so the flush above has already run.
        if (chunk.size() >= m_capacity) {
            if (!write_at(chunk.data(), chunk.size())) {
                return false;
            }
        } else {
            // Made on the first chunk it holds, and left unfilled: a small file's body
            // comes in one piece and is written straight from it.
            if (!m_buffer) {
                m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
            }
            std::memcpy(m_buffer.get() + m_buffered, chunk.data(), chunk.size());
            m_buffered += chunk.size();
        }
        // Counts buffered bytes too, so the number matches the file only after a successful
        // flush_buffer.
        m_received += chunk.size();
        // Relaxed order is enough because no other data is published through this counter. Bytes
        // fetched again after a failed attempt are counted again.
        m_received_counter->fetch_add(chunk.size(), std::memory_order_relaxed);
        return true;
    }

    // Must be called once more after the body ends, since on_data leaves the last small chunks in
    // memory.
    bool flush_buffer() {
        if (m_buffered == 0) {
            return true;
        }
        if (!write_at(m_buffer.get(), m_buffered)) {
            return false;
        }
        m_buffered = 0;
        return true;
    }

    std::uint64_t received() const { return m_received; }
    std::optional<DownloadError> const& error() const { return m_error; }
    bool write_failed() const { return m_write_failed; }

private:
    // Uses pwrite with its own offset, so sinks sharing one descriptor do not move each other's
    // file position. A short write goes round the loop with the rest, and an interrupted one is
    // repeated unchanged.
    bool write_at(char const* data, std::size_t size) {
        while (size > 0) {
            ssize_t done = ::pwrite(m_fd, data, size, static_cast<off_t>(m_offset));
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                m_error = download_error_from_io(errno);
                m_write_failed = true;
                return false;
            }
            // The digest sees only what pwrite accepted, with the offset it was stored at, so
            // after a short write it never runs ahead of the file.
            if (m_digest) {
                m_digest->stored(std::string_view(data, static_cast<std::size_t>(done)), m_offset);
            }
            data += done;
            size -= static_cast<std::size_t>(done);
            m_offset += static_cast<std::uint64_t>(done);
        }
        return true;
    }

    int m_fd;
    // File position of the next write; bytes still in the buffer are not included.
    std::uint64_t m_offset;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffered = 0;
    std::optional<std::uint64_t> m_expected;
    std::uint64_t m_received = 0;
    std::atomic<std::uint64_t>* m_received_counter;
    // May be null, when no running digest is wanted.
    StreamDigest* m_digest;
    std::optional<DownloadError> m_error;
    // Separates a failed write from an over-long body. After an over-long body the buffered bytes
    // are still good and can be flushed; after a failed write flushing is not tried again.
    bool m_write_failed = false;
};

// The exclusion list comes first and beats even a configured proxy; the environment variable for
// the scheme is asked last.
std::optional<std::string> proxy_for(std::string const& url, std::string const& scheme) {
    if (http::no_proxy_matches(url)) {
        return std::nullopt;
    }
    if (auto setting = http::configured_proxy()) {
        return setting;
    }
    return http::proxy_env_value(scheme);
}

}  // namespace

namespace detail {

Outcome<> set_file_length(int fd, std::uint64_t length) {
    // A file that has the length already is left alone: on ext4, cutting a file to 0
    // bytes (even an empty one) makes its next close start writing it out, which
    // made each small download wait for the disk.
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        return tl::unexpected(download_error_from_io(errno));
    }
    // Works in both directions: a longer file is cut, and a shorter one grows with zero bytes at
    // its end.
    if (static_cast<std::uint64_t>(info.st_size) != length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        return tl::unexpected(download_error_from_io(errno));
    }
    return {};
}

}  // namespace detail

void StreamDigest::restart() {
    // Finishing and dropping the result discards what was hashed so far; with nothing hashed there
    // is nothing to discard.
    if (m_length > 0) {
        (void)m_hasher.finish();
    }
    m_length = 0;
    m_in_order = true;
}

// Hashes bytes only while they arrive as one unbroken run from offset 0, where m_length is the
// next offset expected. After 4096 bytes at offset 0, a piece at 8192 breaks the run, and from
// then on everything is ignored until restart.
void StreamDigest::stored(std::string_view bytes, std::uint64_t offset) {
    if (!m_in_order || offset != m_length) {
        m_in_order = false;
        return;
    }
    m_hasher.update(bytes);
    m_length += bytes.size();
}

// Gives a digest only if the run was unbroken and exactly as long as asked. It works once:
// clearing m_in_order makes a second call return nullopt until restart.
std::optional<std::string> StreamDigest::finish(std::uint64_t length) {
    if (!m_in_order || m_length != length) {
        return std::nullopt;
    }
    m_in_order = false;
    return m_hasher.finish_hex();
}

// 404 gives "404 Not Found"; a code missing from the table, such as 599, gives "599 <unknown
// status code>".
std::string status_text(long status) {
    static constexpr std::pair<long, char const*> kPhrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {204, "No Content"}, {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
        {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {307, "Temporary Redirect"},
        {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
        {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
        {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
        {511, "Network Authentication Required"}};
    for (auto const& [code, phrase] : kPhrases) {
        if (code == status) {
            return fmt::format("{} {}", status, phrase);
        }
    }
    return fmt::format("{} <unknown status code>", status);
}

Outcome<std::string> join_redirect(std::string const& current, std::string const& location) {
    UrlHandle url = new_url();
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, current.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK) {
        return tl::unexpected(DownloadError::plain(curl_url_strerror(code)));
    }
    // Setting a URL on a handle that already holds one resolves a relative reference against it:
    // from path /a/b, the location "c" leads to /a/c.
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK) {
        return tl::unexpected(DownloadError::plain(curl_url_strerror(code)));
    }
    // Checked after joining, so a relative location is judged by the scheme it inherits: a
    // redirect within a plain HTTP site is refused too.
    if (url_part(url.get(), CURLUPART_SCHEME) != "https") {
        return tl::unexpected(DownloadError::plain("Redirect target must use HTTPS"));
    }
    auto joined = url_part(url.get(), CURLUPART_URL);
    if (!joined) {
        return tl::unexpected(DownloadError::plain("Redirect has no Location"));
    }
    return *joined;
}

// A weak tag starts with W/ rather than a quote and is refused, since If-Range needs a strong
// validator to join bytes from two answers.
std::optional<std::string> strong_etag(http::ResponseHead const& head) {
    auto etag = head.header("ETag");
    if (!etag || etag->empty() || !visible_ascii(*etag) || etag->front() != '"' || etag->back() != '"') {
        return std::nullopt;
    }
    return etag;
}

// Reads either a number of seconds or one of the three HTTP date forms. "5" and "+5" give 5
// seconds, "120" gives the 60-second cap, and a past date or unreadable text gives 0.
std::chrono::nanoseconds parse_retry_after(std::string_view text, std::chrono::system_clock::time_point now) {
    constexpr auto kCap = std::chrono::nanoseconds(60s);
    std::string_view digits = text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::uint64_t seconds = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            // Compared before converting, because a huge count of seconds would overflow when
            // turned into nanoseconds.
            return seconds >= 60 ? kCap : std::chrono::nanoseconds(std::chrono::seconds(seconds));
        }
    }
    std::string value(text);
    for (char const* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm parts{};
        char const* end = ::strptime(value.c_str(), format, &parts);
        // The format must use up the whole text; trailing characters rule it out and the next
        // format is tried.
        if (!end || *end != '\0') {
            continue;
        }
        // timegm reads the fields as UTC, whatever the local time zone.
        auto moment = std::chrono::system_clock::from_time_t(::timegm(&parts));
        if (moment <= now) {
            return std::chrono::nanoseconds(0);
        }
        return std::min<std::chrono::nanoseconds>(moment - now, kCap);
    }
    return std::chrono::nanoseconds(0);
}

// Doubles the wait with each attempt, adds up to one unit of jitter and caps the sum at 120 units.
// With a unit of 250 ms, attempt 2 and jitter 125, that is 1000 + 125 = 1125 ms. A longer wait
// asked for by the server wins, even above that cap, up to 60 seconds.
std::chrono::milliseconds retry_wait(std::chrono::milliseconds unit, std::uint32_t attempt,
                                     std::chrono::nanoseconds retry_after, std::uint64_t jitter_ms) {
    // The shift stops at 7, or 128 units, which is already above the cap; this also keeps a large
    // attempt number from overflowing it.
    std::chrono::milliseconds backoff = unit * (std::int64_t{1} << std::min<std::uint32_t>(attempt, 7)) +
                                        std::chrono::milliseconds(jitter_ms % 251) * unit.count() / 250;
    backoff = std::min<std::chrono::milliseconds>(backoff, unit * 120);
    // Rounded up, so the wait is never shorter than the server asked for.
    auto wish = std::chrono::ceil<std::chrono::milliseconds>(std::min<std::chrono::nanoseconds>(retry_after, 60s));
    return std::max<std::chrono::milliseconds>(backoff, wish);
}

// Sleeps in steps of at most 25 ms so that a stop request is noticed quickly. False means stopped,
// also when the stop came during the last step.
bool retry_delay(DownloadContext const& context, std::uint32_t attempt, std::chrono::nanoseconds retry_after,
                 StopFlags const& stop) {
    auto wait = retry_wait(context.settings.backoff_unit, attempt, retry_after, random_u64());
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stop.requested()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            25ms, deadline - std::chrono::steady_clock::now()));
    }
    return !stop.requested();
}

// Follows redirects until an answer is neither a redirect nor an error, and hands it over with its
// body unread. Each hop takes its own permits, proxy and client, since the next URL may be on
// another host.
Outcome<DownloadResponse> send_download_request(DownloadContext const& context, std::string const& url_text,
                                                bool use_range, std::uint64_t first, std::uint64_t last,
                                                std::optional<std::string> const& validator, StopFlags const& stop) {
    ParsedUrl parsed = TRY(parse_url(url_text));
    std::uint32_t hops = 0;
    while (true) {
        // The first request counts as a hop, so ten redirects are followed and an eleventh fails.
        if (hops > 10) {
            return tl::unexpected(DownloadError::plain("Too many redirects"));
        }
        ++hops;
        std::string const& url = parsed.text;
        auto host = url_part(parsed.parts.get(), CURLUPART_HOST);
        if (!host || host->empty()) {
            return tl::unexpected(DownloadError::plain("URL has no host"));
        }
        std::string scheme = url_part(parsed.parts.get(), CURLUPART_SCHEME).value_or("");

        std::shared_ptr<Semaphore> host_semaphore;
        {
            // The lock covers only the lookup. The semaphore is copied out so that waiting for a
            // permit does not block downloads from other hosts.
            std::lock_guard lock(context.host_permits->mutex);
            auto& entry = context.host_permits->hosts[*host];
            if (!entry) {
                entry = std::make_shared<Semaphore>(context.settings.per_host);
            }
            host_semaphore = entry;
        }
        // Taken before the connection permit, so a download waiting for a busy host does not hold
        // one of the shared connections meanwhile.
        auto host_permit = take_permit(host_semaphore, stop);
        if (!host_permit) {
            return tl::unexpected(cancelled());
        }
        auto connection_permit = take_permit(context.connection_permits, stop);
        if (!connection_permit) {
            return tl::unexpected(cancelled());
        }

        std::optional<std::string> proxy = proxy_for(url, scheme);
        if (proxy) {
            proxy = normalize_proxy_url(*proxy);
        }
        auto client = client_for_proxy(context, proxy);
        if (!client) {
            return tl::unexpected(client.error());
        }

        http::TransferRequest request;
        request.url = url;
        request.client = *client;
        // Ranges, lengths and the digest all refer to the file's own bytes, which a compressed
        // answer would not match.
        request.header_lines.push_back("Accept-Encoding: identity");
        if (use_range) {
            request.header_lines.push_back(fmt::format("Range: bytes={}-{}", first, last));
        }
        if (validator) {
            // If the file has changed, the server answers with the whole of it and status 200
            // instead of 206, which fetch_once turns into a restart.
            request.header_lines.push_back("If-Range: " + *validator);
        }
        auto exchange = context.runtime->start(std::move(request));
        if (exchange->wait_head(stop.check()) == http::Exchange::HeadWait::Stopped) {
            return tl::unexpected(cancelled());
        }
        if (auto failure = exchange->failure()) {
            return tl::unexpected(download_error_from_client(*failure));
        }
        http::ResponseHead head = exchange->head();
        long status = head.status;
        if (status >= 300 && status <= 399) {
            auto location = head.header("Location");
            if (!location || !visible_ascii(*location)) {
                return tl::unexpected(DownloadError::plain("Redirect has no Location"));
            }
            // The joined address is complete before parsed is overwritten; this matters because
            // url refers to parsed.text.
            parsed = TRY(parse_url(TRY(join_redirect(url, *location))));
            // Released in this order before the next hop: the answer, the connection
            // permit, the host permit.
            exchange.reset();
            connection_permit.reset();
            host_permit.reset();
            continue;
        }
        if (status >= 200 && status <= 299) {
            // The permits travel with the response and stay taken while the body is read. They are
            // gone once fetch_once returns, so a wait between attempts holds none.
            return DownloadResponse{std::move(exchange), std::move(head), std::move(*connection_permit),
                                    std::move(*host_permit)};
        }
        DownloadError error = DownloadError::plain(fmt::format("{} answered {}", url, status_text(status)));
        if (auto retry_after = head.header("Retry-After"); retry_after && visible_ascii(*retry_after)) {
            error.retry_after = parse_retry_after(*retry_after, std::chrono::system_clock::now());
        }
        // A 503 with "Retry-After: 30" is retryable after at least 30 seconds. For a 404 the wait
        // is stored too but has no effect, as fetch_segment does not retry it.
        error.retryable = status == 408 || status == 429 || (status >= 500 && status <= 599);
        // Neither status is in the retryable set above, so the two flags are never set together.
        error.restart = use_range && (status == 400 || status == 416);
        return tl::unexpected(error);
    }
}

// Makes one attempt at the bytes from start + written to end, both inclusive. written grows by
// what reached the file, even when the attempt fails, and validator is filled from the first
// answer; fetch_segment relies on both to continue.
Outcome<> fetch_once(DownloadContext const& context, Artifact const& artifact, int part_fd, bool use_range,
                     std::uint64_t start, std::uint64_t& written, std::uint64_t end,
                     std::optional<std::string>& validator, std::uint64_t total, StopFlags const& stop,
                     StreamDigest* digest) {
    DownloadResponse response =
        TRY(send_download_request(context, artifact.url, use_range, start + written, end, validator, stop));
    http::ResponseHead const& head = response.head;
    if (use_range) {
        // With start 65536, written 4096, end 131071 and total 131072 the header must read "bytes
        // 69632-131071/131072". Comparing the whole text also refuses an answer whose total is
        // unknown or different.
        std::string expected = fmt::format("bytes {}-{}/{}", start + written, end, total);
        auto range = head.header("Content-Range");
        if (head.status != 206 || !range || !visible_ascii(*range) || *range != expected) {
            return tl::unexpected(DownloadError::restarting("Server ignored or changed the requested byte range"));
        }
    } else if (head.status != 200) {
        return tl::unexpected(DownloadError::restarting("Unexpected partial response"));
    }
    auto etag = strong_etag(head);
    // The first strong tag is kept for all later attempts. Once one is known, an answer without a
    // strong tag counts as changed too.
    if (!validator) {
        validator = etag;
    } else if (!etag || *etag != *validator) {
        return tl::unexpected(DownloadError::restarting("Resource changed during transfer"));
    }
    std::optional<std::uint64_t> expected_length;
    if (use_range) {
        // The end is inclusive, hence the 1: 131071 - 69632 + 1 = 61440 bytes.
        expected_length = end - (start + written) + 1;
    } else if (artifact.size) {
        expected_length = artifact.size;
    } else {
        expected_length = head.content_length();
    }
    if (auto announced = head.content_length(); announced && expected_length && *announced != *expected_length) {
        return tl::unexpected(DownloadError::restarting("Inconsistent Content-Length"));
    }

    // The body starts at byte 0 here, as fetch_segment asks without a range only when start and
    // written are both 0. Old bytes must go, or a shorter body would leave their tail behind.
    if (!use_range) {
        TRY(detail::set_file_length(part_fd, 0));
        if (digest) {
            digest->restart();
        }
    }
    auto sink = std::make_shared<PartFileSink>(part_fd, start + written, context.settings.buffer, expected_length,
                                               &context.progress->received, digest);
    http::Exchange::BodyEnd body_end = response.exchange->read_body(sink, stop.check());
    if (body_end == http::Exchange::BodyEnd::Stopped) {
        return tl::unexpected(cancelled());
    }
    // Flushed after a broken transfer as well, so the bytes that did arrive are kept. written must
    // grow only after this, since the next attempt starts right behind it.
    bool flushed = !sink->write_failed() && sink->flush_buffer();
    if (!flushed) {
        return tl::unexpected(*sink->error());
    }
    written += sink->received();
    switch (body_end) {
        case http::Exchange::BodyEnd::SinkStopped:
            // Failed writes have already returned above, so this is the over-long body and its
            // restart error.
            return tl::unexpected(*sink->error());
        case http::Exchange::BodyEnd::Failed: {
            http::TransportFailure failure = response.exchange->failure().value_or(http::TransportFailure{});
            // A body cut short is retried whatever kind of failure the client reports; other
            // failures are judged by their kind.
            if (failure.partial_body && expected_length && sink->received() < *expected_length) {
                return tl::unexpected(DownloadError::retry("Truncated response"));
            }
            return tl::unexpected(download_error_from_client(failure));
        }
        default:
            break;
    }
    // Catches a body that ended without an error but too early. With no known length there is
    // nothing to compare.
    if (expected_length && sink->received() != *expected_length) {
        return tl::unexpected(DownloadError::retry("Truncated response"));
    }
    return {};
}

// Repeats fetch_once until the segment is complete, an error is not retryable or the retries are
// used up. With 3 retries there are at most 4 attempts.
Outcome<> fetch_segment(Segment segment, StopFlags const& stop) {
    DownloadContext const& context = *segment.context;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t total = 0;
    if (segment.range) {
        start = segment.range->first;
        end = segment.range->last;
        total = segment.range->total;
    } else {
        // Without a range, a total of 0 stands for an unknown size as well as an empty file;
        // neither can be resumed.
        total = segment.artifact->size.value_or(0);
        end = total == 0 ? 0 : total - 1;
    }
    std::uint64_t written = 0;
    std::optional<std::string> validator = segment.validator;
    std::uint32_t limit = context.settings.retries;
    for (std::uint32_t attempt = 0;; ++attempt) {
        // Without a validator, old and new bytes could come from different versions of the file;
        // without a total, the rest cannot be named as a range. Both cases begin again.
        if (attempt > 0 && (!validator || total == 0)) {
            written = 0;
        }
        // The last attempt may have failed after its final byte arrived. Asking again would then
        // name a range that starts behind its end.
        if (written > 0 && total > 0 && written == end - start + 1) {
            return {};
        }
        // A whole-file download becomes a ranged one once part of it is stored: with a size of
        // 100000 and 40000 bytes written, the next request asks for 40000-99999.
        bool use_range = segment.range.has_value() || (written > 0 && validator && total > 0);
        auto result = fetch_once(context, *segment.artifact, segment.part_fd, use_range, start, written, end,
                                 validator, total, stop, segment.digest);
        if (result) {
            return {};
        }
        if (!result.error().retryable || attempt >= limit) {
            return result;
        }
        if (!retry_delay(context, attempt, result.error().retry_after, stop)) {
            return tl::unexpected(cancelled());
        }
    }
}

// Runs the segments on at most limit threads and waits for all of them. Results come in order of
// completion, not of the segments, and one failure does not stop the others.
std::vector<Outcome<>> download_segments(std::vector<Segment> segments, std::uint64_t limit, StopFlags const& stop) {
    std::vector<Outcome<>> results;
    std::mutex results_mutex;
    std::atomic<std::size_t> next{0};
    // A limit of 0 still gives one worker; an empty list gives none and an empty result.
    std::size_t workers = std::min<std::size_t>(std::max<std::uint64_t>(limit, 1), segments.size());
    {
        // The threads are joined at the end of this block, so results is complete and no longer
        // shared when it is returned.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < workers; ++i) {
            threads.emplace_back([&] {
                while (true) {
                    std::size_t index = next.fetch_add(1);
                    if (index >= segments.size()) {
                        return;
                    }
                    // The counter hands out each index once, so no two workers move from the same
                    // segment.
                    auto result = fetch_segment(std::move(segments[index]), stop);
                    std::lock_guard lock(results_mutex);
                    results.push_back(std::move(result));
                }
            });
        }
    }
    return results;
}

}  // namespace varneth::downloads
