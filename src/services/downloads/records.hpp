// The records every layer of the downloader passes around: one file to fetch
// (Artifact), the failure of a request, an attempt, a range or a file (DownloadError),
// and the counters the download jobs keep for the window (DownloadProgress).
// Thread rule: Artifact and DownloadError are plain values; DownloadProgress is shared
// and changed only by atomic additions, so readers may combine slightly different
// moments.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "services/http/curl_common.hpp"

namespace varneth::downloads {

namespace fs = std::filesystem;

// The text that ends every cancelled job; callers tell a cancelled job from a failed
// one by this exact text.
inline constexpr char const* kCancelledText = "Download cancelled. Download again to go on where it stopped.";

struct Artifact {
    // Expected size in bytes, when the caller knows it.
    std::optional<std::uint64_t> size;
    std::string url;
    fs::path path;
    // Expected SHA-1, 40 hexadecimal digits in either case.
    std::string sha1;
};

struct DownloadError {
    std::string message;
    // What the server asked to wait before a retry; never above 60 seconds.
    std::chrono::nanoseconds retry_after{0};
    // The same range may be asked for again after a wait.
    bool retryable = false;
    // The partial data or the server's handling of ranges can no longer be trusted:
    // fetch the file again from its first byte without ranges. Never with `retryable`.
    bool restart = false;

    static DownloadError plain(std::string message);
    static DownloadError retry(std::string message);
    static DownloadError restarting(std::string message);
};

// An error of the HTTP client: retryable for time-outs, connection failures and
// failures while sending or receiving; not for building a request.
DownloadError download_error_from_client(http::TransportFailure const& failure);

// An input or output error: the system's description, neither flag.
DownloadError download_error_from_io(int error_number);

struct DownloadProgress {
    std::atomic<std::uint64_t> queued{0};
    std::atomic<std::uint64_t> active_files{0};
    std::atomic<std::uint64_t> completed{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0};
    std::atomic<std::uint64_t> finished_bytes{0};
    std::chrono::steady_clock::time_point const started = std::chrono::steady_clock::now();

    // Items handed to a job that hold no file permit yet; 0 rather than a wrapped
    // number when the counters were read at slightly different moments.
    std::uint64_t pending() const;
};

// `queued` - (`active` + `completed` + `failed`), clamped at 0.
std::uint64_t pending_items(std::uint64_t queued, std::uint64_t active, std::uint64_t completed,
                            std::uint64_t failed);

}  // namespace varneth::downloads
