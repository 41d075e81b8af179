// Folder handles that never follow a link, and the run-records lock files through which
// launcher processes, running games and clean-ups tell each other which folders are in
// use.
//
// A run-records root is a folder tree with a `run-leases` folder in it: `gate` is held
// shared by every open root, `publication` is shared by work that publishes into the
// tree and exclusive for removals, and one record file per folder, named after the
// folder's device and inode, is shared while a game uses the folder and exclusive while
// it is removed. Every lock is a `flock` taken without waiting, so a lock held elsewhere
// fails at once with `Locked`, and the kernel drops all of them when the process ends.
// Every descriptor kept here is close-on-exec and numbered 3 or higher, so a child never
// inherits one and none is ever taken for a standard stream.
// Thread rule: any thread; a `RunRoot` may be shared between threads (its state is
// immutable once open); a `LockedFile` or `PathRecord` has one owner thread.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::mod_package::holder {

// Why a folder-handle or record operation failed. It has no sentence of its own: each
// caller words it in its own error.
struct RecordError {
    enum class Kind {
        Locked,                 // a non-blocking lock is held elsewhere (any would-block error)
        UnsupportedFileSystem,  // outside the file systems run records work on
        BadPath,                // not absolute, not a plain name, a link, or the wrong kind of entry
        Io,                     // any other system error, in `error_number`
    };
    Kind kind = Kind::Io;
    // The path or name for `BadPath`.
    std::string path{};
    int error_number = 0;

    bool operator==(RecordError const&) const = default;
};

// `Locked` for a would-block error, else `Io` with the error.
RecordError record_error_from_io(int error_number);

template <class T>
using RecordResult = Result<T, RecordError>;

// Whether a lock file's release unlocks explicitly before closing (`No`), or only
// closes (`Yes`), for holders whose descriptor may have been shared with another
// process that must keep the lock.
enum class CloseOnly { No, Yes };

// Opens an absolute path as a folder handle (`O_PATH`), one component at a time,
// following no link on the way; "." is dropped, ".." or a link anywhere is `BadPath`
// or the open's error.
RecordResult<base::UniqueFd> open_dir_handle(std::filesystem::path const& path);

// Creates the sub-folder `name` of the folder handle with mode 0700. A name holding a
// NUL byte is EINVAL; other failures are the system's error number.
Result<void, int> make_private_dir_at(int folder, std::string_view name);

// Opens the existing sub-folder `name` of the folder handle for reading, beneath it and
// following no link; the error number of the open otherwise.
Result<base::UniqueFd, int> open_dir_at(int folder, std::string_view name);

// Opens the entry `name` of the folder handle read-only, beneath it and following no
// link; the error number of the open otherwise.
Result<base::UniqueFd, int> open_file_at(int folder, std::string_view name);

// A descriptor numbered 3 or higher: 0, 1 and 2 are moved up (close-on-exec).
RecordResult<base::UniqueFd> move_above_standard_streams(base::UniqueFd fd);

enum class EntryWanted { Folder, File };

// What lies at the path, links not followed: its metadata when it is the wanted kind,
// nothing when it is missing, `BadPath` for a link or any other kind.
RecordResult<std::optional<struct stat>> entry_metadata_no_follow(std::filesystem::path const& path,
                                                                  EntryWanted wanted);

// True when the open folder lies on a file system run records work on (local disks
// and memory file systems; not network or user-space ones).
RecordResult<bool> check_run_filesystem(int fd);

// One `flock` without waiting, exclusive or shared, on a descriptor it takes over: the
// descriptor back locked, or `Locked` when another holder has it, the descriptor closed
// on every failure.
RecordResult<base::UniqueFd> lock_file_descriptor(base::UniqueFd fd, base::LockMode mode);

// An empty regular file held under a non-blocking `flock`.
class LockedFile {
public:
    LockedFile(LockedFile&&) noexcept = default;
    LockedFile& operator=(LockedFile&& other) noexcept;
    ~LockedFile();

    int fd() const { return m_fd.get(); }

private:
    friend RecordResult<LockedFile> open_locked_file(int folder, std::string const& name, base::LockMode mode,
                                                     CloseOnly close_only, bool create);
    LockedFile(base::UniqueFd fd, CloseOnly close_only) : m_fd(std::move(fd)), m_close_only(close_only) {}
    void release();

    base::UniqueFd m_fd;
    CloseOnly m_close_only = CloseOnly::No;
};

// Opens (creating it with mode 0666 before the umask when `create`) the regular file
// `name` of the folder handle and locks it without waiting.
RecordResult<LockedFile> open_locked_file(int folder, std::string const& name, base::LockMode mode,
                                          CloseOnly close_only, bool create);

// The `run-leases` folder of an open root handle and its `gate` locked without waiting
// in the given mode, after the root's file system is checked; `create` makes the folder
// and the gate when missing. `root` names the folder in errors.
struct RunLeases {
    base::UniqueFd leases;
    LockedFile gate;
};
RecordResult<RunLeases> open_run_leases(int root_fd, std::filesystem::path const& root, bool create,
                                        base::LockMode gate_mode, CloseOnly close_only);

// An open run-records root: its `run-leases` folder and the shared `gate` lock. Copies
// share one open root; the last one released closes it.
class RunRoot {
public:
    // The root folder, canonical.
    std::filesystem::path const& path() const { return m_state->path; }
    // The handle of `run-leases`.
    int leases_fd() const { return m_state->leases.get(); }
    CloseOnly close_only() const { return m_state->close_only; }
    bool create() const { return m_state->create; }

private:
    struct State {
        std::filesystem::path path;
        base::UniqueFd leases;
        LockedFile gate;
        CloseOnly close_only;
        bool create;
    };
    friend RecordResult<RunRoot> open_run_root(std::filesystem::path const& root, CloseOnly close_only);
    explicit RunRoot(std::shared_ptr<State const> state) : m_state(std::move(state)) {}

    std::shared_ptr<State const> m_state;
};

// Opens the run-records root of a folder tree, creating the root and its `run-leases`
// when missing. A root that is a link or a file is refused as it is.
RecordResult<RunRoot> open_run_root(std::filesystem::path const& root, CloseOnly close_only = CloseOnly::No);

// The held `publication` lock, with the root it belongs to.
struct Publication {
    RunRoot root;
    LockedFile lock;
};

RecordResult<Publication> open_publication(RunRoot const& root, base::LockMode mode);

// The lock on one folder's record file.
struct PathRecord {
    std::string name;
    LockedFile lock;
    RunRoot root;
    base::LockMode mode;
};

// The record file's name for a folder: the SHA-256 of "{device}:{inode}", in hex. It
// follows the folder, not the path it was reached by.
std::string path_record_name(dev_t device, ino_t inode);

// Locks the record of the folder behind the handle `folder` (from `open_dir_handle`).
RecordResult<PathRecord> open_path_record(RunRoot const& root, int folder, base::LockMode mode);

// Removes the record's file when it is held exclusively (a shared holder removes
// nothing and gets an invalid-argument `Io`); the record is released either way.
RecordResult<void> remove_path_record(PathRecord record);

}  // namespace varneth::mod_package::holder
