/*
 * Control runs from transfer_artifact through its permits, the folder sweep and the check of an
 * existing destination to the making of a part file. That file is then filled either by one stream
 * (whole_file_stream) or by a one-byte probe that leads to parallel ranges (ranged_transfer) or
 * back to one stream. Both ways share one open descriptor and one StreamDigest. An error marked
 * `restart` leads from the ranges or the probe to a whole stream. The final check and the rename
 * follow only when the fetch has succeeded.
 */
#include "base/process.hpp"
#include "services/downloads/transfer.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <charconv>
#include <cstring>
#include <vector>

#include <fmt/core.h>

#include "services/http/http_agents.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::downloads {

namespace {

// transfer_artifact builds names from these two texts and sweep_stale_part_files takes them apart
// again. They are 18 and 5 characters long, and the 23 in the sweep is their sum, so a change here
// must be made there too.
constexpr std::string_view kPartPrefix = ".varneth-download-";
constexpr std::string_view kPartSuffix = ".part";

bool is_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A bare name such as "a.jar" has an empty parent, which could not be opened as a folder, so it
// becomes ".".
fs::path folder_of(fs::path const& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The file open at `fd`, read from its first byte, against the artifact's size and SHA-1.
Outcome<bool> open_file_matches(Artifact const& artifact, int fd, std::uint64_t chunk_size) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        return tl::unexpected(download_error_from_io(errno));
    }
    std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    if (artifact.size && length != *artifact.size) {
        return false;
    }
    base::Hasher hasher(base::DigestKind::Sha1);
    // No larger than the file, and left unfilled: clearing it would cost more than
    // hashing a small file.
    std::uint64_t chunk = std::max<std::uint64_t>(chunk_size, 4096);
    // A 100-byte file gets a 101-byte buffer: one read takes it all and the next one returns 0,
    // which ends the loop.
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, length + 1));
    auto buffer = std::make_unique_for_overwrite<char[]>(piece);
    for (std::uint64_t offset = 0;;) {
        // Reading at an explicit offset leaves the descriptor's own position out of play. A short
        // read only moves the offset by what arrived, and an interrupted one is repeated at the
        // same offset.
        ssize_t got = ::pread(fd, buffer.get(), piece, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(download_error_from_io(errno));
        }
        if (got == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
        offset += static_cast<std::uint64_t>(got);
    }
    return base::equal_ignoring_ascii_case(hasher.finish_hex(), artifact.sha1);
}

Outcome<> whole_file_stream(DownloadContext const& context, Artifact const& artifact, int part_fd,
                            StreamDigest& digest, StopFlags const& stop) {
    // Each run cuts the file to 0 bytes before its first byte is written (fetch_once).
    for (int run = 0;; ++run) {
        // Each run builds a new Segment without a validator, so the second does not insist on the
        // ETag of the first. A second `restart` is returned as an ordinary failure, which bounds
        // the loop at two runs.
        auto result = fetch_segment(Segment{std::nullopt, &context, &artifact, part_fd, std::nullopt, &digest}, stop);
        if (result || !result.error().restart || run == 1) {
            return result;
        }
    }
}

Outcome<> ranged_transfer(DownloadContext const& context, Artifact const& artifact, int part_fd,
                          std::optional<std::string> const& etag, StreamDigest& digest, StopFlags const& stop) {
    // The size must be known here; transfer_artifact chooses the probe only for an artifact that
    // has one.
    std::uint64_t size = *artifact.size;
    TRY(detail::set_file_length(part_fd, size));
    SegmentPlan plan = segment_plan(size, context.settings);
    std::vector<Segment> segments;
    segments.reserve(plan.segment_count);
    for (std::uint64_t i = 0; i < plan.segment_count; ++i) {
        std::uint64_t first = i * plan.segment_length;
        // Both ends are inclusive: 10 bytes in segments of 4 give 0-3, 4-7 and 8-9, the last one
        // cut to the file's size.
        std::uint64_t last = std::min((i + 1) * plan.segment_length, size) - 1;
        // Every range starts with the probe's ETag, when there was one, so that pieces of two
        // different versions of the file are not joined.
        segments.push_back(Segment{ByteRange{first, last, size}, &context, &artifact, part_fd, etag});
    }
    auto results = download_segments(std::move(segments), context.settings.segments, stop);
    // The results come in the order the segments ended, and the first failure among them decides
    // between a whole stream and giving up.
    for (auto& result : results) {
        if (!result) {
            if (result.error().restart) {
                return whole_file_stream(context, artifact, part_fd, digest, stop);
            }
            return result;
        }
    }
    return {};
}

// The probe: one byte asked for; the answer decides whether ranges can be trusted.
Outcome<> probe_then_fetch(DownloadContext const& context, Artifact const& artifact, int part_fd,
                           StreamDigest& digest, StopFlags const& stop) {
    // Only a retryable failure goes round again, so at most retries + 1 probes are sent; every
    // other path leaves the function.
    for (std::uint32_t attempt = 0;; ++attempt) {
        auto response = send_download_request(context, artifact.url, true, 0, 0, std::nullopt, stop);
        if (!response) {
            DownloadError const& error = response.error();
            if (error.retryable && attempt < context.settings.retries) {
                if (!retry_delay(context, attempt, error.retry_after, stop)) {
                    return tl::unexpected(DownloadError::plain(kCancelledText));
                }
                continue;
            }
            if (error.restart) {
                return whole_file_stream(context, artifact, part_fd, digest, stop);
            }
            return tl::unexpected(error);
        }
        // For a file of 5000 bytes only "bytes 0-0/5000" will do. An unknown total ("*") or
        // another size means one stream instead of ranges.
        std::string expected = fmt::format("bytes 0-0/{}", *artifact.size);
        auto range = response->head.header("Content-Range");
        bool usable = response->head.status == 206 && range && *range == expected &&
                      std::all_of(range->begin(), range->end(), [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
        // The ETag is copied out now because the response is dropped before the ranges start.
        std::optional<std::string> etag = strong_etag(response->head);
        if (usable) {
            // The body must be exactly one byte in one piece.
            struct OneByte final : http::BodySink {
                std::uint64_t pieces = 0;
                std::uint64_t bytes = 0;
                bool on_data(std::string_view chunk) override {
                    ++pieces;
                    bytes += chunk.size();
                    return pieces == 1 && bytes == 1;
                }
            };
            auto sink = std::make_shared<OneByte>();
            auto end = response->exchange->read_body(sink, stop.check());
            if (end == http::Exchange::BodyEnd::Stopped) {
                return tl::unexpected(DownloadError::plain(kCancelledText));
            }
            // The counts are checked again because an empty body can end as Complete without
            // on_data ever being called.
            usable = end == http::Exchange::BodyEnd::Complete && sink->pieces == 1 && sink->bytes == 1;
        }
        // A 200 answer is dropped unread here, with its permits.
        response = tl::unexpected(DownloadError{});
        // The probe's permits must be back by now: the requests that follow need their own, and
        // with a limit of one they would wait for a permit this function still held.
        if (usable) {
            return ranged_transfer(context, artifact, part_fd, etag, digest, stop);
        }
        return whole_file_stream(context, artifact, part_fd, digest, stop);
    }
}

}  // namespace

PartFileGuard::~PartFileGuard() {
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

SegmentPlan segment_plan(std::uint64_t size, DownloadSettings const& settings) {
    // Dividing first and then adding the remainder's share cannot overflow, as a + b - 1 could.
    // With size 1000, 4 segments at once and a minimum of 50, the length is 1000 / 16 rounded up,
    // 63, and the count is 16. `settings.segments` must not be 0.
    auto divide_up = [](std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); };
    std::uint64_t length = std::max(settings.minimum_segment, divide_up(size, 4 * settings.segments));
    return SegmentPlan{length, length == 0 ? 0 : divide_up(size, length)};
}

Outcome<bool> artifact_matches(Artifact const& artifact, fs::path const& path, std::uint64_t chunk_size) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing file is an ordinary "no match"; other failures to open it are errors.
        if (errno == ENOENT) {
            return false;
        }
        return tl::unexpected(download_error_from_io(errno));
    }
    return open_file_matches(artifact, fd.get(), chunk_size);
}

void sweep_stale_part_files(fs::path const& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (auto const& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!base::is_valid_utf8(name) || !name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix) ||
            name.size() < 23) {
            continue;
        }
        std::string_view middle(name);
        // ".varneth-download-4711-9f3a.part" leaves "4711-9f3a", split below into process and
        // random part. The size check above keeps this subtraction from wrapping.
        middle = middle.substr(kPartPrefix.size(), middle.size() - kPartPrefix.size() - kPartSuffix.size());
        auto dash = middle.find('-');
        if (dash == std::string_view::npos) {
            continue;
        }
        std::string_view process = middle.substr(0, dash);
        std::string_view random = middle.substr(dash + 1);
        if (process.starts_with('+')) {
            process.remove_prefix(1);
        }
        std::uint32_t pid = 0;
        auto [end, parse_error] = std::from_chars(process.data(), process.data() + process.size(), pid);
        if (process.empty() || process.find_first_not_of("0123456789") != std::string_view::npos ||
            parse_error != std::errc() || end != process.data() + process.size() || pid == 0) {
            continue;
        }
        // A 64-bit number written in hex has at most 16 digits, so a longer text was not made by
        // transfer_artifact.
        if (random.empty() || random.size() > 16 || !is_hex(random)) {
            continue;
        }
        struct stat info{};
        // lstat does not follow links, so a symbolic link or a folder with a fitting name is left
        // alone.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // A number too large for pid_t cannot be a running process, and testing that first keeps
        // the cast from turning it negative.
        if (pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()) ||
            !base::process_alive(static_cast<pid_t>(pid))) {
            ::unlink(entry.path().c_str());
        }
    }
}

Outcome<> transfer_artifact(DownloadContext const& context, Artifact const& artifact, StopFlags const& stop) {
    if (artifact.sha1.size() != 40 || !is_hex(artifact.sha1)) {
        return tl::unexpected(DownloadError::plain("Artifact requires a 40-character SHA-1"));
    }
    auto cancelled = [] { return tl::unexpected(DownloadError::plain(kCancelledText)); };

    std::shared_ptr<Semaphore> destination_lock;
    {
        // The map does not keep a semaphore alive; the transfers using it do. Two transfers to the
        // same path share one, so the second waits and then finds the finished file in the check
        // below. The mutex covers the lookup only, not the wait.
        std::lock_guard lock(context.destination_locks->mutex);
        auto& entry = context.destination_locks->locks[artifact.path.native()];
        destination_lock = entry.lock();
        if (!destination_lock) {
            destination_lock = std::make_shared<Semaphore>(1);
            entry = destination_lock;
        }
    }
    auto destination_permit = take_permit(destination_lock, stop);
    if (!destination_permit) {
        return cancelled();
    }
    // Taken after the destination's permit, so a transfer waiting for its twin does not use up a
    // file slot.
    auto file_permit = take_permit(context.file_permits, stop);
    if (!file_permit) {
        return cancelled();
    }
    context.progress->active_files.fetch_add(1);
    // The destructor lowers the count on every return below, early ones included.
    struct ActiveCount {
        DownloadProgress& progress;
        ~ActiveCount() { progress.active_files.fetch_sub(1); }
    } active{*context.progress};

    fs::path folder = folder_of(artifact.path);
    std::shared_ptr<OnceCell> cell;
    {
        std::lock_guard lock(context.directory_locks->mutex);
        auto& entry = context.directory_locks->cells[folder.native()];
        if (!entry) {
            entry = std::make_shared<OnceCell>();
        }
        cell = entry;
    }
    // One transfer per folder gets true and sweeps; the others wait for set(). False without a
    // stop request means the folder has been swept already.
    if (cell->begin_or_wait(stop)) {
        sweep_stale_part_files(folder);
        cell->set();
    } else if (stop.requested()) {
        return cancelled();
    }

    if (TRY(artifact_matches(artifact, artifact.path, context.settings.buffer))) {
        return {};
    }
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        return tl::unexpected(DownloadError::plain(base::system_error_text(errno)));
    }
    fs::path part = folder / fmt::format("{}{}-{:x}{}", kPartPrefix, ::getpid(), random, kPartSuffix);
    // The part file stays open for the whole transfer: every stream and range writes
    // through this one descriptor, and a file that must be read back is read from it.
    auto create_part = [&] {
        // O_EXCL refuses a name that exists, so two transfers cannot write into one part file. The
        // descriptor is also readable because the check may read the file back.
        return base::UniqueFd(::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    };
    base::UniqueFd part_fd = create_part();
    if (!part_fd && errno == ENOENT) {
        // The folder is made only when it is missing: most files go into folders that
        // are there, and looking for each of them first costs a call per file.
        if (auto created = base::create_folders(folder); !created) {
            return tl::unexpected(DownloadError::plain(created.error()));
        }
        part_fd = create_part();
    }
    if (!part_fd) {
        return tl::unexpected(download_error_from_io(errno));
    }
    // Made only after the file was created here: an earlier guard would delete another transfer's
    // file when O_EXCL refuses the name.
    PartFileGuard guard(part);

    DownloadSettings const& settings = context.settings;
    // A file no larger than the minimum segment would be a single range, which makes a probe
    // pointless.
    bool ranged = artifact.size && *artifact.size >= settings.threshold && *artifact.size > settings.minimum_segment &&
                  settings.segments >= 2;
    StreamDigest digest;
    TRY(ranged ? probe_then_fetch(context, artifact, part_fd.get(), digest, stop)
               : whole_file_stream(context, artifact, part_fd.get(), digest, stop));

    // A file streamed whole in one pass was hashed as it was stored; any other is read
    // back. Either way its size and SHA-1 are checked before it takes its name.
    struct stat info{};
    if (::fstat(part_fd.get(), &info) != 0) {
        return tl::unexpected(download_error_from_io(errno));
    }
    std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    bool matches = false;
    // After a transfer in ranges the digest has seen no bytes, so it has no answer for this length
    // and the file is read back.
    if (auto streamed = digest.finish(length)) {
        matches = (!artifact.size || *artifact.size == length) &&
                  base::equal_ignoring_ascii_case(*streamed, artifact.sha1);
    } else {
        matches = TRY(open_file_matches(artifact, part_fd.get(), settings.buffer));
    }
    if (!matches) {
        return tl::unexpected(DownloadError::plain("Downloaded size or SHA-1 does not match the manifest"));
    }
    // The last point at which a stop takes effect; once renamed, the file stays and the transfer
    // counts as done.
    if (stop.requested()) {
        return cancelled();
    }
    if (::rename(part.c_str(), artifact.path.c_str()) != 0) {
        return tl::unexpected(download_error_from_io(errno));
    }
    guard.release();
    return {};
}

}  // namespace varneth::downloads
