/*
 * Reads, copies, lists, creates and atomically replaces files through Linux system calls, turning
 * errno into worded failures or handing it back as a number. Readers open without blocking, check
 * the open descriptor and only then read, so a FIFO or device can't hang them. An atomic write
 * runs create, write, sync, close, rename and folder sync in that order, and removes its temporary
 * when a step up to the rename fails. The writing steps first ask a process-wide hook whether to
 * fail, which lets tests reach each error path. The temporary names made here carry a process
 * number, which the clean-up at the end uses to spare files of running writers.
 */
#include "base/files.hpp"
#include "base/file_copy.hpp"
#include "base/write_steps.hpp"

#include <dirent.h>
#include <fmt/core.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/process.hpp"
#include "base/text.hpp"

namespace varneth::base {

std::string system_error_text(int error_number) {
    // The text is copied into the returned string before this buffer goes out of scope, so either
    // home of the text will do.
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

std::string path_error(fs::path const& path, int error_number, FailureText text) {
    if (text == FailureText::ReasonOnly) {
        return system_error_text(error_number);
    }
    return fmt::format("{}: {}", error_number == ENAMETOOLONG ? shown_path(path) : path.string(),
                       system_error_text(error_number));
}

std::string shown_path(fs::path const& path) {
    return shortened(path.native(), 60);
}

Result<void> check_path_length(fs::path const& path) {
    // Sizes are counted in bytes, not characters: a name of 128 two-byte letters is 256 bytes and
    // is refused, while one of exactly 255 bytes passes.
    if (path.native().size() > k_longest_path) {
        return fail("{} is too long: the system takes a path of at most {} bytes.", shown_path(path), k_longest_path);
    }
    for (auto const& part : path) {
        if (part.native().size() > k_longest_name) {
            return fail("{} holds a name of {} bytes: the system takes at most {} in one name.", shown_path(path),
                        part.native().size(), k_longest_name);
        }
    }
    return {};
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The other object gives up its descriptor before this one takes it, so the two never both
        // close the same number.
        reset(other.release());
    }
    return *this;
}

// After this the caller has to close the descriptor; the destructor sees -1 and does nothing.
int UniqueFd::release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Closes the descriptor held so far, then takes the new one. Don't pass the number already held:
// it would be closed and then kept as if still open.
void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

namespace {

std::string too_large(fs::path const& path, std::uint64_t limit, FailureText text) {
    auto reason = fmt::format("larger than {} bytes", limit);
    return text == FailureText::ReasonOnly ? reason : path.string() + ": " + reason;
}

// Refuses anything but a regular file at `fd` (opened without blocking) and puts the
// descriptor back in blocking mode; the file's status.
Result<struct stat> check_regular_open_file(int fd, fs::path const& path, FailureText text) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(path_error(path, errno, text));
    }
    // A folder opens for reading without an error, so it is refused here, with the system's own
    // EISDIR text.
    if (S_ISDIR(info.st_mode)) {
        return fail(path_error(path, EISDIR, text));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(text == FailureText::ReasonOnly ? std::string("not a regular file") : path.string() + ": not a regular file");
    }
    // The flags are read first so that only O_NONBLOCK is cleared and the others stay as they
    // were.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(path_error(path, errno, text));
    }
    return info;
}

// Opens without blocking (a FIFO would otherwise wait for a writer), refuses anything
// but a regular file, then reads in blocking mode up to one byte past the limit.
Result<std::optional<std::string>> read_regular_file(fs::path const& path, std::uint64_t limit, bool missing_is_none,
                                                     FailureText text) {
    // O_NOCTTY keeps a terminal found at the path from becoming this process's controlling
    // terminal.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        // ENOENT alone counts as missing, which includes a link whose target is gone. Other
        // errors, such as a denied permission, are still failures.
        if (missing_is_none && errno == ENOENT) {
            return std::optional<std::string>();
        }
        return fail(path_error(path, errno, text));
    }
    return std::optional<std::string>(TRY(read_open_file(std::move(fd), path, limit, text)));
}

}  // namespace

Result<UniqueFd> open_regular_file(fs::path const& path, FailureText text) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return fail(path_error(path, errno, text));
    }
    // The status isn't needed here; the call is made for its refusals and for the return to
    // blocking mode.
    TRY(check_regular_open_file(fd.get(), path, text));
    return fd;
}

// Takes the descriptor by value, so it is closed on every return, failures included.
Result<std::string> read_open_file(UniqueFd fd, fs::path const& path, std::uint64_t limit, FailureText text) {
    auto info = TRY(check_regular_open_file(fd.get(), path, text));
    // A file known to be too large is refused before a byte is read. A file of exactly the limit
    // passes.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return fail(too_large(path, limit, text));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // Reads until the end of the file and not for st_size bytes, since the size may change
    // meanwhile and files such as those in /proc report 0.
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(path_error(path, errno, text));
        }
        if (got == 0) {
            return bytes;
        }
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
            return fail(too_large(path, limit, text));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool is_regular_file_at(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Result<std::string> read_whole_file(fs::path const& path, std::uint64_t limit) {
    // The dereference holds because a missing file is a failure when missing_is_none is false, so
    // a successful result has a value.
    return std::move(*TRY(read_regular_file(path, limit, false, FailureText::Whole)));
}

Result<std::optional<std::string>> read_file_if_exists(fs::path const& path, std::uint64_t limit,
                                                       FailureText text) {
    return read_regular_file(path, limit, true, text);
}

namespace {

// Null means no step is made to fail. Relaxed order passes on the pointer alone: data a hook reads
// from another thread needs its own synchronisation.
std::atomic<FileStepHook> s_file_step_hook{nullptr};

// The errno value the test seam asks this step to fail with; 0 to go on.
int injected_failure(std::string_view step, fs::path const& path) {
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // can't lead to a null call.
    auto hook = s_file_step_hook.load(std::memory_order_relaxed);
    return hook ? hook(step, path) : 0;
}

Result<UniqueFd> create_new_file_worded(fs::path const& path, mode_t mode, FailureText text) {
    // Asked before the file exists, so an injected failure has nothing to remove.
    if (int injected = injected_failure("create", path)) {
        return fail(path_error(path, injected, text));
    }
    // O_EXCL guarantees that a file opened here is new, which is what allows the unlink further
    // down.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
        return fail(path_error(path, errno, text));
    }
    // The umask may have narrowed the mode; the caller's mode is the one it asked for.
    if (::fchmod(fd.get(), mode) != 0) {
        // Saved first, because unlink may overwrite errno.
        int error_number = errno;
        ::unlink(path.c_str());
        return fail(path_error(path, error_number, text));
    }
    return fd;
}

// Writes the parts in order to a descriptor the caller still owns. On failure the bytes already
// written stay, so closing and removing the file is left to the caller.
Result<void> write_all_worded(int fd, std::span<std::string_view const> parts, fs::path const& path, FailureText text,
                              SyncFile sync) {
    for (auto bytes : parts) {
        // An empty part makes no write call and doesn't reach the hook.
        while (!bytes.empty()) {
            if (int injected = injected_failure("write", path)) {
                return fail(path_error(path, injected, text));
            }
            ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail(path_error(path, errno, text));
            }
            // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers
            // the remaining 6.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    if (sync == SyncFile::Yes) {
        if (int injected = injected_failure("sync", path)) {
            return fail(path_error(path, injected, text));
        }
        if (::fsync(fd) != 0) {
            return fail(path_error(path, errno, text));
        }
    }
    return {};
}

}  // namespace

// Creates a destination that must not exist yet and fills it from the source. The failure tells
// which side it met and carries the text both with and without the path.
Result<void, CopyFailure> copy_file_contents(fs::path const& source, fs::path const& destination,
                                             FileCopy const& options) {
    auto failed = [](CopySide side, fs::path const& path, int error_number) {
        return tl::unexpected(CopyFailure{side, path_error(path, error_number), system_error_text(error_number)});
    };
    // O_NOFOLLOW concerns the last name of the path alone: a link there makes the open fail, while
    // links among the parent folders are still followed.
    int follow = options.follow == FollowLinks::Yes ? 0 : O_NOFOLLOW;
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | follow));
    if (!in) {
        return failed(CopySide::Source, source, errno);
    }
    // The open descriptor is examined rather than the path, so the file checked is the very file
    // read, even if the path is replaced in between.
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0) {
        return failed(CopySide::Source, source, errno);
    }
    if (!S_ISREG(opened.st_mode)) {
        return tl::unexpected(CopyFailure{CopySide::Source, source.string() + ": not a regular file", "not a regular file"});
    }
    // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755. A mode
    // given in the options wins over the source's.
    mode_t mode = options.mode.value_or(opened.st_mode & 07777);
    if (int injected = injected_failure("create", destination)) {
        return failed(CopySide::Target, destination, injected);
    }
    UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out) {
        // Nothing is unlinked here: with EEXIST the file at the destination belongs to someone
        // else.
        return failed(CopySide::Target, destination, errno);
    }
    // From here on the file is this copy's own: a failure takes it away again.
    auto target_failed = [&](int error_number) {
        // The error number arrives by value, so errno was read before the close and the unlink can
        // change it.
        out.reset();
        ::unlink(destination.c_str());
        return failed(CopySide::Target, destination, error_number);
    };
    // The umask applies to open but not to fchmod: 0666 under a umask of 022 is created as 0644
    // and set to 0666 here.
    if (::fchmod(out.get(), mode) != 0) {
        return target_failed(errno);
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // A failed read removes the half-made destination too, but is reported against the
            // source.
            int error_number = errno;
            out.reset();
            ::unlink(destination.c_str());
            return failed(CopySide::Source, source, error_number);
        }
        if (got == 0) break;
        // A write may be short, so `done` moves on by what was taken until the whole buffer is
        // out.
        for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
            if (int injected = injected_failure("write", destination)) {
                return target_failed(injected);
            }
            ssize_t put = ::write(out.get(), buffer + done, static_cast<std::size_t>(got) - done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                return target_failed(errno);
            }
            done += static_cast<std::size_t>(put);
        }
    }
    if (options.sync == SyncFile::Yes) {
        if (int injected = injected_failure("sync", destination)) {
            return target_failed(injected);
        }
        if (::fsync(out.get()) != 0) {
            return target_failed(errno);
        }
    }
    // A file system that writes late (NFS, a full quota) tells its failure on close.
    int close_failure = injected_failure("close", destination);
    // The real close comes first in the condition, so the descriptor is closed even when a failure
    // is injected. Releasing it keeps the destructor from closing that number a second time.
    if (::close(out.release()) != 0 || close_failure != 0) {
        int error_number = close_failure != 0 ? close_failure : errno;
        ::unlink(destination.c_str());
        return failed(CopySide::Target, destination, error_number);
    }
    return {};
}

Result<UniqueFd> create_new_file(fs::path const& path, mode_t mode) {
    return create_new_file_worded(path, mode, FailureText::Whole);
}

Result<void> write_all_and_sync(int fd, std::string_view bytes, fs::path const& path) {
    return write_all_worded(fd, {&bytes, 1}, path, FailureText::Whole, SyncFile::Yes);
}

Result<void> write_all(int fd, std::string_view bytes) {
    // The empty path never shows in a message, because ReasonOnly leaves the path out.
    return write_all_worded(fd, {&bytes, 1}, {}, FailureText::ReasonOnly, SyncFile::No);
}

Result<void> sync_folder(fs::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // If the open fails the flush is skipped, so errno belongs to whichever call failed.
    if (!fd || ::fsync(fd.get()) != 0) {
        return fail(path_error(path, errno));
    }
    return {};
}

Result<fs::path, int> canonical_path(fs::path const& path) {
    // With a null buffer realpath allocates the result, which has to be freed once it has been
    // copied into the path.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return tl::unexpected(errno);
    }
    fs::path result(resolved);
    std::free(resolved);
    return result;
}

Result<std::vector<std::string>, int> utf8_entry_names(fs::path const& folder, NonUtf8Names non_utf8) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return tl::unexpected(errno);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error. Clearing errno before each call is
        // what tells them apart below.
        errno = 0;
        dirent const* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return tl::unexpected(errno);
            }
            return names;
        }
        // The view points into storage that the next readdir may overwrite, so names are stored as
        // copies.
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (is_valid_utf8(name)) {
            names.emplace_back(name);
        } else if (non_utf8 == NonUtf8Names::Replace) {
            names.push_back(utf8_lossy(name));
        }
    }
}

Result<void> create_folders(fs::path const& path, FailureText text) {
    std::error_code error;
    // A folder that is already there is no error.
    fs::create_directories(path, error);
    if (error) {
        return fail(path_error(path, error.value(), text));
    }
    return {};
}

Result<void> write_file_atomic(fs::path const& path, std::string_view bytes,
                               AtomicWrite const& options) {
    return write_file_atomic(path, std::span<std::string_view const>(&bytes, 1), options);
}

Result<void> write_file_atomic(fs::path const& path, std::span<std::string_view const> parts,
                               AtomicWrite const& options) {
    // The temporary goes into the target's own folder because rename can't move a file across file
    // systems.
    fs::path folder = path.parent_path();
    std::string temp_name = options.temp_name;
    // A name chosen by the caller must be free: creation is exclusive, so a leftover under that
    // name makes the write fail.
    if (temp_name.empty()) {
        temp_name = atomic_write_temporary_name(path.filename().string());
    }
    fs::path temp = folder / temp_name;

    FailureText text = options.failure_text;
    // A failure here returns without an unlink, since a file already at that name isn't this
    // call's.
    UniqueFd fd = TRY(create_new_file_worded(temp, options.mode, text));
    if (auto written = write_all_worded(fd.get(), parts, temp, text, options.sync_file); !written) {
        fd.reset();
        ::unlink(temp.c_str());
        return written;
    }
    int close_failure = injected_failure("close", temp);
    if (::close(fd.release()) != 0 || close_failure != 0) {
        int error_number = close_failure != 0 ? close_failure : errno;
        ::unlink(temp.c_str());
        return fail(path_error(temp, error_number, text));
    }
    // The temporary is already closed at this point, and the target still has its old content.
    if (options.before_rename) {
        options.before_rename();
    }
    if (auto renamed = rename_file(temp, path, text); !renamed) {
        ::unlink(temp.c_str());
        return renamed;
    }
    // An injected failure skips the flush and the write still succeeds. A bare name such as
    // "a.json" has an empty parent path, which can't be opened, so "." stands for it.
    if (options.sync_folder == SyncFolder::Yes && injected_failure("sync folder", folder) == 0) {
        // The file is whole under its name already; only its survival of a power cut
        // depends on this flush.
        best_effort(sync_folder(folder.empty() ? fs::path(".") : folder));
    }
    return {};
}

Result<void> rename_file(fs::path const& from, fs::path const& to, FailureText text) {
    if (int injected = injected_failure("rename", to)) {
        return fail(path_error(to, injected, text));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // The message names the target even when the trouble lies with the source path.
        return fail(path_error(to, errno, text));
    }
    return {};
}

Result<void, int> rename_no_replace(fs::path const& from, fs::path const& to) {
    if (int injected = injected_failure("rename", to)) {
        return tl::unexpected(injected);
    }
    // The kernel checks for an existing target and renames in one step, so no other process can
    // slip a file in between. A taken name gives EEXIST; a file system without support for the
    // flag gives EINVAL.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return tl::unexpected(errno);
    }
    return {};
}

void set_file_step_hook(FileStepHook hook) {
    s_file_step_hook.store(hook, std::memory_order_relaxed);
}

std::string atomic_write_temporary_name(std::string_view file_name) {
    // Shared by all threads, so two writes of the same file at once get different names; the
    // process number keeps other processes apart.
    static std::atomic<unsigned> s_sequence{0};
    return fmt::format("{}.{}.{}.tmp", file_name, ::getpid(), s_sequence.fetch_add(1));
}

// Reads back the names built above. "a.json.12.0.tmp" for "a.json" has 15 characters, so the
// middle is 15 - 6 - 5 = 4 long: "12.0", which gives owner 12.
TemporaryName atomic_write_temporary(std::string_view file_name, std::string_view name) {
    // The size test comes before the index and the subtraction below: "a.json.tmp" has 10
    // characters, not more than 6 + 4, and is turned away.
    if (!name.starts_with(file_name) || !name.ends_with(".tmp") || name.size() <= file_name.size() + 4 ||
        name[file_name.size()] != '.') {
        return {};
    }
    auto middle = name.substr(file_name.size() + 1, name.size() - file_name.size() - 5);
    auto dot = middle.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    auto pid_text = middle.substr(0, dot);
    // Nine digits at most fit a 32-bit number, so the conversion below can't overflow. The
    // sequence needs no such bound because it is never converted.
    if (!digits(pid_text) || !digits(middle.substr(dot + 1)) || pid_text.size() > 9) {
        return {};
    }
    auto pid = static_cast<pid_t>(std::stol(std::string(pid_text)));
    // The digits may still spell 0, which is no writer's process number.
    if (pid <= 0) {
        return {};
    }
    return {.ours = true, .owner = pid};
}

std::size_t remove_stale_temporaries(fs::path const& folder,
                                     std::function<TemporaryName(std::string_view name)> const& classify,
                                     std::chrono::seconds min_age) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0;
    }
    auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    for (auto const& entry : entries) {
        auto name = entry.path().filename().string();
        // The name is judged first, so files the writer doesn't claim are not even looked at.
        auto kind = classify(name);
        if (!kind.ours) {
            continue;
        }
        struct stat info {};
        // lstat looks at the entry itself, so a link is skipped whatever it points to.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
        // With a minimum of 60 seconds, a file changed 59 seconds ago stays. One dated in the
        // future has a negative age and stays too.
        if (now - changed < min_age) {
            continue;
        }
        // A name without a process number is judged by age alone. A number in use again by another
        // process keeps the file for a later run.
        if (kind.owner && (*kind.owner == ::getpid() || process_alive(*kind.owner))) {
            continue;
        }
        // Counted on success alone, so a file that another process removed first isn't included.
        if (::unlink(entry.path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace varneth::base
