// Moves the bytes of one file, or one byte range of it, from a server into the file's
// part file, and refuses every answer that could corrupt that file: one request with
// its redirects (HTTPS only, at most 10) and proxy, one attempt with its status,
// Content-Range, ETag and length checks, one range with its retries, and the driver
// that runs the ranges of one file at once.
// Guarantees: every request holds its host's permit, then a connection permit, until
// its attempt ends; bytes counted as written are really in the part file; a failure
// says whether a retry may help (`retryable`) or the file must be fetched again from
// its first byte without ranges (`restart`).
// Thread rule: plain threads (a download job's); the body is written on the network
// thread. A stop flag ends every wait within about 25 ms with the cancellation text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/records.hpp"
#include "services/http/transfer_runtime.hpp"

namespace varneth::downloads {

template <class T = void>
using Outcome = tl::expected<T, DownloadError>;

// A 2xx answer with its body unread, holding its host and connection permits until
// it is dropped.
struct DownloadResponse {
    std::unique_ptr<http::Exchange> exchange;
    http::ResponseHead head;
    Permit connection_permit;
    Permit host_permit;
};

Outcome<DownloadResponse> send_download_request(DownloadContext const& context, std::string const& url,
                                                bool use_range, std::uint64_t first, std::uint64_t last,
                                                std::optional<std::string> const& validator, StopFlags const& stop);

// The SHA-1 of a part file taken from its bytes as they are stored, for as long as they
// are stored in order from the file's first byte: a file streamed whole is checked
// without being read back. Any write elsewhere (a resumed attempt that does not follow
// on, a range) makes it worthless for the file, and the file is read back instead.
class StreamDigest {
public:
    // The file was cut to length 0: the digest starts over.
    void restart();
    void stored(std::string_view bytes, std::uint64_t offset);
    // The digest of the file's first `length` bytes, when it saw exactly those, in order.
    std::optional<std::string> finish(std::uint64_t length);

private:
    base::Hasher m_hasher{base::DigestKind::Sha1};
    std::uint64_t m_length = 0;
    bool m_in_order = true;
};

// One attempt at a range, written into the open part file `part_fd` (the caller keeps
// it open across the attempt). `written` grows by the bytes stored (also when the
// attempt fails after storing some); an absent `validator` is taken from the first
// answer. `digest`, when given, sees every byte stored.
Outcome<> fetch_once(DownloadContext const& context, Artifact const& artifact, int part_fd, bool use_range,
                     std::uint64_t start, std::uint64_t& written, std::uint64_t end,
                     std::optional<std::string>& validator, std::uint64_t total, StopFlags const& stop,
                     StreamDigest* digest = nullptr);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

struct Segment {
    // Nothing: the whole file.
    std::optional<ByteRange> range;
    DownloadContext const* context = nullptr;
    Artifact const* artifact = nullptr;
    // The part file, open for writing; every segment of a file writes through it at its
    // own offsets.
    int part_fd = -1;
    std::optional<std::string> validator;
    // Only for the whole file: ranges arrive in any order.
    StreamDigest* digest = nullptr;
};

// One range (or the whole file) with its retries.
Outcome<> fetch_segment(Segment segment, StopFlags const& stop);

// The wait before attempt n + 1: 250 ms shifted left by min(n, 7) plus the jitter (0 to
// 250 ms), at most 30 s, or the server's wish (at most 60 s) when longer. `unit` is
// the 250 ms step.
std::chrono::milliseconds retry_wait(std::chrono::milliseconds unit, std::uint32_t attempt,
                                     std::chrono::nanoseconds retry_after, std::uint64_t jitter_ms);

// Waits before the next attempt; false when stopped first.
bool retry_delay(DownloadContext const& context, std::uint32_t attempt, std::chrono::nanoseconds retry_after,
                 StopFlags const& stop);

// Runs the segments, at most `limit` at once, and gives every result in the order the
// segments ended. A failure stops nothing.
std::vector<Outcome<>> download_segments(std::vector<Segment> segments, std::uint64_t limit, StopFlags const& stop);

// Seconds, or an HTTP date minus `now`; zero for anything else or a past date; at most
// 60 seconds.
std::chrono::nanoseconds parse_retry_after(std::string_view text, std::chrono::system_clock::time_point now);

// The ETag when it is a strong validator (quoted, visible ASCII), quotes included.
std::optional<std::string> strong_etag(http::ResponseHead const& head);

// The next URL of a redirect: the Location resolved against the current URL; it must
// use https ("Redirect target must use HTTPS").
Outcome<std::string> join_redirect(std::string const& current, std::string const& location);

// "404 Not Found", or "<code> <unknown status code>".
std::string status_text(long status);

namespace detail {
// Gives an open file that length, without touching a file that has it already.
Outcome<> set_file_length(int fd, std::uint64_t length);
}  // namespace detail

}  // namespace varneth::downloads
