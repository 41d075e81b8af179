/*
 * Brings one file from a web address or a local path into a folder, so that its final name only
 * ever receives bytes that match the listed checksum and, where one is stated, the size.
 * `fetch_to_folder` picks the route; `download_verified` and `copy_verified` check the file's
 * record first and then feed the same `Staging` object. That object must be used in the order
 * `open`, `take` for each chunk, `finish`; leaving early lets its destructor remove the partial
 * file. Partial files are guarded by a lock held on the open descriptor, which is also how
 * leftovers of ended processes are told from downloads under way.
 */
#include "content/mod_browser/downloads/downloads.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/files.hpp"
#include "base/removed_on_signal.hpp"
#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"

namespace varneth::mod_browser::downloads {

namespace fs = std::filesystem;

namespace {

// Counted in bytes of UTF-8, not in characters. The partial file's name adds six bytes, the dot
// and `.part`, so 200 becomes 206, still under the usual limit of 255 for a file name.
constexpr std::size_t k_longest_name = 200;
constexpr std::size_t k_buffer_size = 64 * 1024;

// The code points of a UTF-8 text; nothing when it is not UTF-8.
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The leading byte gives the length of the sequence. Zero marks a byte that can't lead
        // one, such as a continuation byte 10xxxxxx, and ends the decoding below, as does a
        // sequence cut off by the end of the text.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return std::nullopt;
        }
        // The mask strips the length bits from the leading byte. For C2 B9 the length is 2, the
        // mask 0x1F, and C2 leaves 0x02; the loop then gives (0x02 << 6) | 0x39 = 0xB9, a
        // superscript one.
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// Zero-width characters, direction marks, embeddings, overrides and isolates, and the byte order
// mark. They don't show, but can change how a name reads: after U+202E the following text is
// displayed right to left, so an extension can appear to be another.
bool is_hidden_direction_mark(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Names Windows reserves for devices, in either case. The exact length is tested along with the
// word, so "con" matches and "config" does not.
bool is_device_stem(std::vector<char32_t> const& stem) {
    auto upper = [](char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    auto is = [&](std::u32string_view word) {
        if (stem.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (upper(stem[i]) != word[i]) return false;
        }
        return true;
    };
    for (std::u32string_view word : {U"CON", U"PRN", U"AUX", U"NUL"}) {
        if (stem.size() == 3 && is(word)) return true;
    }
    for (std::u32string_view word : {U"COM", U"LPT"}) {
        if (stem.size() == 4 && is(word)) {
            char32_t last = stem[3];
            // Windows also counts the superscript digits one, two and three as port numbers, so
            // COM followed by one of them is reserved like COM1.
            if ((last >= '0' && last <= '9') || last == U'\u00B9' || last == U'\u00B2' || last == U'\u00B3') return true;
        }
    }
    return false;
}

bool starts_with_any(std::string_view url, std::initializer_list<std::string> prefixes) {
    for (auto const& prefix : prefixes) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

bool is_plain_segment(std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment) {
        bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Neither "?" nor "#" is in the list, so a segment with a query or fragment attached
        // fails.
        if (!letter_or_digit && std::string_view("%+-._").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers that count segments rely on that. The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> split_at_slashes(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        auto slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        text.remove_prefix(slash + 1);
    }
}

std::string system_error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Partial files of this downloader's own naming, ".{name}.part", that no download is
// writing: left by a process ended mid-write (killed, or the machine gone down). Each
// download holds a lock on its partial file for as long as it writes it, and a lock
// ends with its process, so one that can be locked has no writer.
void sweep_stale_partials(fs::path const& folder) {
    constexpr std::string_view k_suffix = ".part";
    std::error_code error;
    // With the error code passed in, a folder that can't be listed ends the loop instead of
    // throwing; sweeping is a courtesy and never fails a download.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        // The middle must itself be a name a download could have used. ".pack.zip.part" has 14
        // bytes, so 14 - 1 - 5 = 8 of them, "pack.zip", are tested; ".part" alone is too short.
        if (name.size() <= 1 + k_suffix.size() || name.front() != '.' || !name.ends_with(k_suffix) ||
            !safe_file_name(std::string_view(name).substr(1, name.size() - 1 - k_suffix.size()))) {
            continue;
        }
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting when the
        // name belongs to a FIFO.
        base::UniqueFd fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // The lock is tried without waiting and is still held while the name is removed. A
        // download that opened the file meanwhile either fails to lock it or finds it without a
        // name, which `Staging::open` checks for.
        if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        ::unlink(it->path().c_str());
    }
}

// The staging file: written chunk by chunk while the digest runs, removed on every
// failure once it exists, and by the signal that ends the process while it is written.
class Staging {
public:
    // `file` and `progress` are kept as references and must outlive the object. `m_digest` is
    // declared before `m_hasher`, because the hasher is built from its kind.
    Staging(SourceFile const& file, ListedDigest digest, fs::path folder, std::string name, Progress const& progress)
        : m_file(file), m_digest(std::move(digest)), m_hasher(m_digest.kind), m_folder(std::move(folder)),
          m_name(std::move(name)), m_progress(progress) {}
    ~Staging() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        // `m_opened` is set only once the lock is held, so a refused `open` does not delete the
        // partial file another download is writing.
        if (m_opened && !m_done) {
            std::error_code ignored;
            fs::remove(temporary_path(), ignored);
        }
    }
    Staging(Staging const&) = delete;
    Staging& operator=(Staging const&) = delete;

    // Beside the final file, so the rename stays within one folder. `sweep_stale_partials`
    // recognises this pattern; change both together.
    fs::path temporary_path() const { return m_folder / ("." + m_name + ".part"); }
    fs::path final_path() const { return m_folder / m_name; }

    Result<void> open() {
        std::error_code error;
        fs::create_directories(m_folder, error);
        if (error) {
            return fail("{}: {}", m_folder.string(), error.message());
        }
        sweep_stale_partials(m_folder);
        auto temporary = temporary_path();
        // Locked before it is emptied, so a download of the same file under way
        // elsewhere is not cut into; a file swept between its opening and its lock is
        // made again.
        for (int attempt = 0; m_fd < 0 && attempt < 3; ++attempt) {
            // O_TRUNC is left out on purpose, because emptying has to wait for the lock.
            m_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd < 0) {
                return fail("{}: {}", temporary.string(), system_error_text(errno));
            }
            if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(m_fd);
                // Reset after each close, so the destructor doesn't close a descriptor number that
                // may since belong to another file.
                m_fd = -1;
                return fail("{}: another download of it is under way.", temporary.string());
            }
            struct stat info {};
            // No links left means a sweep removed the name between the open and the lock. Bytes
            // written now would go to a file that can't be renamed into place, so the loop opens a
            // new one.
            if (::fstat(m_fd, &info) == 0 && info.st_nlink == 0) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
        // All three tries lost their file to a sweep. No system call failed, so `errno` holds
        // nothing useful and ENOENT is named instead.
        if (m_fd < 0) {
            return fail("{}: {}", temporary.string(), system_error_text(ENOENT));
        }
        m_opened = true;
        m_removed_on_signal.emplace(temporary);
        // A partial file left over from before may be longer than the new one; without this its
        // tail would remain behind the new bytes.
        if (::ftruncate(m_fd, 0) != 0) {
            return fail("{}: {}", temporary.string(), system_error_text(errno));
        }
        return {};
    }

    // One chunk of at most 64 KiB: cap, digest, write, progress.
    Result<void> take(std::string_view chunk) {
        m_total += chunk.size();
        // A size of 0 means none was stated, and then only the general limit applies. The total is
        // raised before the test, so the chunk that crosses the cap is never written: with a size
        // of 10, 8 bytes received and 4 more arriving, 12 > 10 fails.
        std::uint64_t cap = m_file.size == 0 ? k_largest_file : std::min(m_file.size, k_largest_file);
        if (m_total > cap) {
            return fail("The download is larger than its source says.");
        }
        m_hasher.update(chunk);
        // A write may take fewer bytes than offered, so the rest is offered again; one interrupted
        // by a signal is repeated.
        while (!chunk.empty()) {
            auto written = ::write(m_fd, chunk.data(), chunk.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail("{}", system_error_text(errno));
            }
            chunk.remove_prefix(static_cast<std::size_t>(written));
        }
        if (m_progress) {
            // With a stated size the value is a fraction, 5 of 10 bytes giving 0.5; the 1.0 avoids
            // dividing by zero.
            auto size = m_file.size == 0 ? 1.0 : static_cast<double>(m_file.size);
            m_progress(static_cast<float>(static_cast<double>(m_total) / size));
        }
        return {};
    }

    Result<fs::path> finish() {
        // `take` already refuses too many bytes, so a difference here means the transfer ended
        // short.
        if (m_file.size != 0 && m_total != m_file.size) {
            return fail("Got {} bytes of {}.", m_total, m_file.size);
        }
        auto hex = m_hasher.finish_hex();
        // Sources may write their digits in upper case, hence the comparison without case.
        if (!base::equal_ignoring_ascii_case(hex, m_digest.hex)) {
            return fail("The {} checksum doesn't match: the file isn't the one its source lists. Nothing was installed.",
                        m_digest.label);
        }
        // The data must reach the disk before the rename, or a crash could leave the final name on
        // a file with missing contents.
        if (::fsync(m_fd) != 0) {
            return fail("{}", system_error_text(errno));
        }
        ::close(m_fd);
        m_fd = -1;
        std::error_code error;
        // Replaces a file of that name in one step, so a reader sees the old file or the new one,
        // never a half. If it fails, `m_done` stays false and the destructor removes the partial
        // file.
        fs::rename(temporary_path(), final_path(), error);
        if (error) {
            return fail("{}: {}", final_path().string(), error.message());
        }
        m_done = true;
        return final_path();
    }

private:
    SourceFile const& m_file;
    ListedDigest m_digest;
    base::Hasher m_hasher;
    fs::path m_folder;
    std::string m_name;
    Progress const& m_progress;
    int m_fd = -1;
    bool m_opened = false;
    bool m_done = false;
    std::uint64_t m_total = 0;
    // Registered once the file exists; goes after the destructor has removed it.
    std::optional<base::RemovedOnSignal> m_removed_on_signal;
};

}  // namespace

// Only the strongest digest given is used: with both SHA-512 and SHA-1 listed, the SHA-1 is not
// looked at. The label ends up in messages and in `checksum_text`.
std::optional<ListedDigest> strongest_digest(SourceFile const& file) {
    if (file.sha512) return ListedDigest{"SHA-512", base::DigestKind::Sha512, *file.sha512};
    if (file.sha256) return ListedDigest{"SHA-256", base::DigestKind::Sha256, *file.sha256};
    if (file.sha1) return ListedDigest{"SHA-1", base::DigestKind::Sha1, *file.sha1};
    return std::nullopt;
}

// Label and digits joined by a colon, as in "SHA-512:5a1...", the form of the `checksum` field in
// `mod-browser.json`.
std::optional<std::string> checksum_text(SourceFile const& file) {
    auto digest = strongest_digest(file);
    if (!digest) return std::nullopt;
    return fmt::format("{}:{}", digest->label, digest->hex);
}

bool safe_file_name(std::string_view name) {
    // Refusing a leading dot rules out ".", ".." and hidden names, and keeps a final name from
    // looking like a partial file. Windows drops trailing spaces and dots, so two names could
    // become one there.
    if (name.empty() || name.size() > k_longest_name || name.front() == '.' || name.back() == ' ' || name.back() == '.') {
        return false;
    }
    auto points = code_points(name);
    if (!points) {
        return false;
    }
    for (char32_t c : *points) {
        // The test c < 0x80 has to come before the cast to char: U+012A would be cut to 0x2A and
        // be mistaken for an asterisk.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) ||
            is_hidden_direction_mark(c)) {
            return false;
        }
    }
    std::vector<char32_t> stem;
    for (char32_t c : *points) {
        // The stem ends at the first dot, not the last, since "nul.tar.gz" is still the device NUL
        // on Windows.
        if (c == '.') break;
        stem.push_back(c);
    }
    return !is_device_stem(stem);
}

std::optional<std::string> plain_file_name(std::string_view name) {
    std::string plain(name);
    for (char& c : plain) {
        // Slash and backslash are not in this list, so a name with a path in it is refused below
        // instead of being flattened: "Pack: v1?.zip" becomes "Pack- v1-.zip", while "a/b.zip"
        // gives nothing.
        if (std::string_view("\"*:<>?|").find(c) != std::string_view::npos) c = '-';
    }
    if (!safe_file_name(plain)) {
        return std::nullopt;
    }
    return plain;
}

bool is_release_asset_url(std::string_view url) {
    auto prefix = endpoints::endpoint(endpoints::Endpoint::GithubWeb) + "/";
    // The GitHub address comes from the endpoint settings; unless it is https, no link passes as a
    // release asset.
    if (!prefix.starts_with("https://") || !url.starts_with(prefix)) {
        return false;
    }
    auto segments = split_at_slashes(url.substr(prefix.size()));
    // Counts what follows the host: "owner/repo/releases/download/v1.0/pack.zip" has six segments,
    // with the two fixed words at 2 and 3.
    return segments.size() == 6 && segments[2] == "releases" && segments[3] == "download" &&
           is_plain_segment(segments[0]) && is_plain_segment(segments[1]) && is_plain_segment(segments[4]) &&
           is_plain_segment(segments[5]);
}

// Must pass before the callers dereference `plain_file_name` and `strongest_digest`, which is why
// both are tried here. A size of 0 passes and is left to the cap in `take`.
Result<void> check_fetch_file(SourceFile const& file) {
    if (!plain_file_name(file.filename)) {
        return fail("{} isn't a plain file name.", file.filename);
    }
    if (!strongest_digest(file)) {
        return fail("Its source gives no checksum, so it can't be checked.");
    }
    if (file.size > k_largest_file) {
        return fail("It is larger than any pack should be.");
    }
    return {};
}

Result<void> check_fetch_source(SourceFile const& file) {
    using endpoints::Endpoint;
    using endpoints::endpoint;
    // Only the organisation's copy of the mods repository is let in by its prefix, whatever
    // follows it; a copy under a personal account is one the project does not control, and
    // its plain release files still pass as release assets below.
    bool allowed = starts_with_any(file.url, {endpoint(Endpoint::ModrinthCdn) + "/",
                                              endpoint(Endpoint::CurseforgeEdgeCdn) + "/",
                                              endpoint(Endpoint::CurseforgeMediaCdn) + "/",
                                              endpoint(Endpoint::GithubWeb) + "/varneth-labs/varneth-mods/releases/download/"});
    if (!allowed && !is_release_asset_url(file.url)) {
        return fail("{} isn't on Modrinth's, CurseForge's or Varneth's file servers, or a GitHub release.", file.url);
    }
    // An accepted address is not enough; the name, checksum and size rules hold for every source.
    return check_fetch_file(file);
}

Result<fs::path> download_verified(SourceFile const& file, fs::path const& folder, Progress const& progress) {
    TRY(check_fetch_source(file));
    auto digest = *strongest_digest(file);
    Staging staging(file, digest, folder, *plain_file_name(file.filename), progress);

    http::Request request;
    request.url = file.url;
    request.agent = *http::agent_for_url("browser", file.url);
    // The address was checked only for the first request. Redirects may lead to other hosts but
    // must stay on https, and the checksum decides about whatever they deliver.
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    // A callback can only answer false to end the transfer, so the reason is kept here. It is read
    // before the outcome, so the message names the real cause.
    std::optional<std::string> stopped;
    bool body_started = false;
    http::BodyReceiver receiver{
        .on_head =
            [&](http::Response const&) {
                body_started = true;
                // Nothing is created in the folder until an answer arrives, so a connection that
                // fails before that leaves no trace.
                if (auto opened = staging.open(); !opened) {
                    stopped = opened.error();
                    return false;
                }
                return true;
            },
        .on_chunk =
            [&](std::string_view chunk) {
                while (!chunk.empty()) {
                    // The HTTP layer decides how large its chunks are; cutting them here keeps the
                    // limit `take` expects. A chunk of 150 KiB goes in as 64, 64 and 22.
                    auto part = chunk.substr(0, k_buffer_size);
                    if (auto taken = staging.take(part); !taken) {
                        stopped = taken.error();
                        return false;
                    }
                    chunk.remove_prefix(part.size());
                }
                return true;
            },
    };
    auto outcome = http::send_request_streaming(request, receiver);
    if (stopped) {
        return fail("{}", *stopped);
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fail("{} answered {}.", file.url, refused->response.status);
    }
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
        // Tells a transfer that broke off from one that never got an answer.
        if (body_started) {
            return fail("Download interrupted: {}", failed->description);
        }
        if (failed->refused_redirect) {
            return fail(failed->message());
        }
        return fail("No connection: {}", failed->description);
    }
    return staging.finish();
}

Result<fs::path> copy_verified(SourceFile const& file, int source_fd, fs::path const& folder, Progress const& progress) {
    struct Closer {
        int fd;
        // The function owns `source_fd` from the call on. The closer stands before the first
        // check, so the descriptor is closed on every way out, a refused record included.
        ~Closer() { ::close(fd); }
    } closer{source_fd};
    TRY(check_fetch_file(file));
    auto digest = *strongest_digest(file);
    Staging staging(file, digest, folder, *plain_file_name(file.filename), progress);
    TRY(staging.open());
    std::vector<char> buffer(k_buffer_size, 0);
    while (true) {
        auto got = ::read(source_fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("Download interrupted: {}", system_error_text(errno));
        }
        if (got == 0) break;
        // A failure returns from here, and the destructor of `staging` removes what was written so
        // far.
        TRY(staging.take(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
    }
    return staging.finish();
}

Result<fs::path> fetch_to_folder(SourceFile const& file, fs::path const& folder, LocalFiles local,
                                 Progress const& progress) {
    constexpr std::string_view k_local = "file://";
    if (local == LocalFiles::Allowed && std::string_view(file.url).starts_with(k_local)) {
        auto path = file.url.substr(k_local.size());
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return fail("{}: {}", path, system_error_text(errno));
        }
        return copy_verified(file, fd, folder, progress);
    }
    return download_verified(file, folder, progress);
}

}  // namespace varneth::mod_browser::downloads
