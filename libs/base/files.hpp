// Whole-file reads and writes. A file written here is either its old content or its
// new content, never a mix: the bytes go to a temporary sibling created exclusively
// (never through a link planted at its name), are flushed, and renamed over the file.
// Failures are "{path}: {system error}", or the system's text alone where the caller
// asks for it (`FailureText::ReasonOnly`).
// Thread rule: any thread; no shared state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {

namespace fs = std::filesystem;

// The system's text for an errno value.
std::string system_error_text(int error_number);

// "{path}: {system error}" for an errno value; with `FailureText::ReasonOnly` the
// system's text alone. A path the system found too long (ENAMETOOLONG) is shown cut
// short, as `check_path_length` shows it, never thousands of characters of it.
std::string path_error(fs::path const& path, int error_number, FailureText text = FailureText::Whole);

// The most a path (PATH_MAX less its closing zero) and one name in it (NAME_MAX) may
// hold, in bytes.
inline constexpr std::size_t k_longest_path = 4095;
inline constexpr std::size_t k_longest_name = 255;

// A path as a failure shows it: its first 60 characters and "…" when it is longer.
std::string shown_path(fs::path const& path);

// Refuses a path the system can't take, before anything is stored or written under it:
// "{path} is too long: the system takes a path of at most 4095 bytes." or "{path} holds
// a name of {n} bytes: the system takes at most 255 in one name.", the path shown cut
// short.
Result<void> check_path_length(fs::path const& path);

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// The launcher's own records (settings, instances, accounts, the location file) are a
// few KiB; one past this size is damaged or not ours, and reading it whole would only
// cost time and memory before it is refused anyway.
inline constexpr std::uint64_t k_record_file_limit = 16ull << 20;

// The default cap of a whole-file read: far above any file the launcher reads whole,
// low enough that a runaway file cannot exhaust memory.
inline constexpr std::uint64_t k_whole_file_limit = 1ull << 30;

// Whether the path names a regular file, links followed; any error answers no.
bool is_regular_file_at(fs::path const& path);

// The whole regular file as bytes, at most `limit` of them. Only a regular file is
// read (a FIFO, a device or a socket at the path, or a link to one, is refused without
// blocking on it), so a record can never hang the launcher. Failures: "{path}: {error}",
// "{path}: not a regular file", "{path}: larger than {limit} bytes".
Result<std::string> read_whole_file(fs::path const& path, std::uint64_t limit = k_whole_file_limit);

// Opens a file the user named (or any file from outside) to read, without ever waiting
// on it: a FIFO, a device or a socket at the path, or a link to one, is refused before a
// byte is read, since opening or reading one can block for ever; so is a folder. The
// descriptor reads in blocking mode. Failures: "{path}: {error}", "{path}: not a regular
// file", or the reason alone.
Result<UniqueFd> open_regular_file(fs::path const& path, FailureText text = FailureText::Whole);

// The whole regular file already open at `fd` (opened by the caller under rules of its
// own, beneath a folder for one), with read_whole_file's refusals worded for `path`.
Result<std::string> read_open_file(UniqueFd fd, fs::path const& path, std::uint64_t limit = k_whole_file_limit,
                                   FailureText text = FailureText::Whole);

// The whole file, or nothing when no file exists at the path; as `read_whole_file`,
// or with the reason alone on failure.
Result<std::optional<std::string>> read_file_if_exists(fs::path const& path,
                                                       std::uint64_t limit = k_whole_file_limit,
                                                       FailureText text = FailureText::Whole);

// Creates a new file for writing only, failing when anything exists at the path
// (a symbolic link included). The mode is applied exactly, not narrowed by the umask.
Result<UniqueFd> create_new_file(fs::path const& path, mode_t mode = 0600);

// Writes every byte and flushes the file to disk; "{path}: {error}" names `path`.
Result<void> write_all_and_sync(int fd, std::string_view bytes, fs::path const& path);

// Writes every byte, without flushing; the system's error text alone on failure.
Result<void> write_all(int fd, std::string_view bytes);

// Flushes a folder's entries to disk; "{path}: {error}" on failure.
Result<void> sync_folder(fs::path const& path);

// realpath(3): every link resolved, absolute. The failure is the errno value, so that
// callers can tell a missing path (ENOENT) from other failures.
Result<fs::path, int> canonical_path(fs::path const& path);

// What a listing does with a name that is not UTF-8: leave it out, or keep it with its
// bad bytes replaced (where an entry counts whatever its name's bytes).
enum class NonUtf8Names : std::uint8_t { Skip, Replace };

// The names of a folder's entries other than "." and "..", in listing order, leaving
// out names that are not UTF-8 unless asked to replace their bad bytes. The failure
// is the errno value of opening or reading the folder, so callers can tell a missing
// folder (ENOENT) from other failures.
Result<std::vector<std::string>, int> utf8_entry_names(fs::path const& folder,
                                                       NonUtf8Names non_utf8 = NonUtf8Names::Skip);

// Creates a folder and its missing parents (0777 before the umask); "{path}: {error}",
// or the reason alone.
Result<void> create_folders(fs::path const& path, FailureText text = FailureText::Whole);

enum class SyncFolder { No, Yes };
enum class SyncFile { No, Yes };

struct AtomicWrite {
    // The temporary sibling's file name. Empty: "<name>.<pid>.<sequence>.tmp".
    std::string temp_name{};
    // The new file's permissions. Records that hold or may hold secrets use 0600.
    mode_t mode = 0644;
    // Flush the file's bytes to disk before the rename. Bulk copies that can be made
    // again (prepared game data) skip it: the rename alone keeps a reader from ever
    // seeing a half-written file.
    SyncFile sync_file = SyncFile::Yes;
    // Flush the folder after the rename, so the new name survives a power cut.
    // A failure of this flush is ignored: the file itself is already whole.
    SyncFolder sync_folder = SyncFolder::Yes;
    // Runs after the temporary file is whole and before the rename. Lets tests stop
    // the process at the worst moment; production code leaves it empty.
    std::function<void()> before_rename{};
    // A failure names the path it met (the temporary file's or the file's), or is the
    // reason alone, for a record whose messages name it their own way.
    FailureText failure_text = FailureText::Whole;
};

// Replaces `path` with `bytes` through a temporary sibling. The folder must exist.
// On failure the previous file is untouched and no temporary file is left behind.
Result<void> write_file_atomic(fs::path const& path, std::string_view bytes,
                               AtomicWrite const& options = {});
// The same with the bytes in parts, written one after another: a large file changed in
// one place is written from its parts without a copy of the whole.
Result<void> write_file_atomic(fs::path const& path, std::span<std::string_view const> parts,
                               AtomicWrite const& options = {});

// What a writer tells of a name in its folder: whether the name is one of its own
// temporaries, and the process number the name carries, if it carries one.
struct TemporaryName {
    bool ours = false;
    std::optional<pid_t> owner{};
};

// Removes a writer's temporaries that a crash left behind in `folder`: regular files
// (never links or folders) whose name the writer calls its own, last changed at least
// `min_age` ago and, when the name carries a process number, whose process is gone.
// Best effort: what can't be looked at or removed stays. The number removed.
std::size_t remove_stale_temporaries(fs::path const& folder,
                                     std::function<TemporaryName(std::string_view name)> const& classify,
                                     std::chrono::seconds min_age = std::chrono::seconds(60));

}  // namespace varneth::base
