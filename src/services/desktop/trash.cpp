#include "services/desktop/trash.hpp"

#include <errno.h>
#include <fmt/chrono.h>
#include <fmt/core.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "services/data_location/paths.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/write_steps.hpp"

namespace varneth::desktop {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(fs::path const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool exists_no_follow(fs::path const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

fs::path without_trailing_separator(fs::path const& path) {
    auto text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

// The Trash specification writes the original path percent-encoded, keeping "/" and
// the unreserved characters of a URL.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// The device a path lies on; for a path that does not exist yet, its nearest existing
// ancestor's.
std::optional<dev_t> device_of(fs::path path) {
    for (;;) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) {
            return info.st_dev;
        }
        if (!path.has_relative_path()) {
            return std::nullopt;
        }
        path = path.parent_path();
    }
}

// The top of the mounted volume that holds `folder` (an existing, absolute folder):
// its highest ancestor on the same device.
fs::path volume_top(fs::path const& folder, dev_t device) {
    auto top = folder;
    while (top.has_relative_path()) {
        auto parent = top.parent_path();
        struct stat info;
        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device) {
            break;
        }
        top = parent;
    }
    return top;
}

// A folder of the trash we may write into: created 0700 when missing, and then a real
// folder (never a link planted at its name) owned by us and closed to everyone else.
Result<void> ensure_private_folder(fs::path const& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(base::path_error(folder, errno));
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0) {
        return fail(base::path_error(folder, errno));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) {
        return fail(fmt::format("{}: not a private trash folder of this user", folder.string()));
    }
    return {};
}

// The volume's own trash for a path on another file system than the home trash:
// `$top/.Trash/$uid` when the administrator made `$top/.Trash` (a real folder with the
// sticky bit), else `$top/.Trash-$uid`.
Result<fs::path> volume_trash(fs::path const& top) {
    auto uid = std::to_string(::geteuid());
    auto shared = top / ".Trash";
    struct stat info;
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) {
        auto own = shared / uid;
        if (ensure_private_folder(own)) {
            return own;
        }
    }
    auto own = top / (".Trash-" + uid);
    TRY(ensure_private_folder(own));
    return own;
}

// The temporary an information file is written under before it takes its name:
// "<name>.trashinfo.<pid>.<sequence>.tmp" in the `info` folder, whole before it is named.
base::TemporaryName info_temporary(std::string_view name) {
    constexpr std::string_view k_suffix = ".trashinfo";
    auto at = name.rfind(std::string(k_suffix) + ".");
    if (at == std::string_view::npos) {
        return {};
    }
    return base::atomic_write_temporary(name.substr(0, at + k_suffix.size()), name);
}

// The line by which an information file tells it was written here. The Trash
// specification has every reader pass over lines other than its own two keys.
constexpr std::string_view k_written_here = "X-Varneth-Launcher=true";

// What an information file says: the `Path=` it records, as written (nothing when it
// can't be read), and whether it was written here.
struct InfoRecord {
    std::optional<std::string> path;
    bool written_here = false;
};

InfoRecord read_info_record(fs::path const& info_path) {
    auto text = base::read_whole_file(info_path, 64 * 1024);
    if (!text) {
        return {};
    }
    InfoRecord record;
    record.written_here = text->find("\n" + std::string(k_written_here) + "\n") != std::string::npos;
    constexpr std::string_view k_key = "\nPath=";
    if (auto at = text->find(k_key); at != std::string::npos) {
        at += k_key.size();
        record.path = text->substr(at, text->find('\n', at) - at);
    }
    return record;
}

// Sweeps what a trashing cut short left in the trash's `info` folder: information
// files whose item never arrived, and the temporaries one was being written under.
// An information file goes first, so one without its item is left by a kill before the
// move, or belongs to a move under way. A move of this launcher holds a lock on its
// information file until its item has arrived, so one of ours that nobody holds is
// left by a kill, whichever name it has, and goes at the next trashing. Another
// program's goes when it records the path being trashed now (this is that move's
// retry), or once it is older than any move takes, so its move under way keeps it.
void sweep_unfinished_info(fs::path const& trash, std::string const& recorded_path) {
    auto info_folder = trash / "info";
    base::remove_stale_temporaries(info_folder, info_temporary, std::chrono::seconds(0));
    auto names = base::utf8_entry_names(info_folder);
    if (!names) {
        return;
    }
    auto now = std::chrono::system_clock::now();
    for (auto const& name : *names) {
        constexpr std::string_view k_suffix = ".trashinfo";
        if (!name.ends_with(k_suffix) || name.size() == k_suffix.size()) {
            continue;
        }
        auto info_path = info_folder / name;
        auto item = trash / "files" / name.substr(0, name.size() - k_suffix.size());
        struct stat info {};
        if (::lstat(info_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || exists_no_follow(item)) {
            continue;
        }
        auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
        auto record = read_info_record(info_path);
        if (!record.written_here && now - changed < std::chrono::minutes(10) &&
            record.path != percent_encoded(recorded_path)) {
            continue;
        }
        base::UniqueFd held(::open(info_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Held: its move is under way. Taken: the item may have arrived just before.
        if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0 || exists_no_follow(item)) {
            continue;
        }
        ::unlink(info_path.c_str());
    }
}

// Writes the information file whole under a temporary name, locked, then gives it its
// name only while that name is free. The open file, which holds the lock until the
// item has arrived, or nothing when the name is taken.
Result<std::optional<base::UniqueFd>> place_info_file(fs::path const& info_path, std::string const& info_text) {
    static std::atomic<unsigned> s_sequence{0};
    auto temporary = info_path.parent_path() /
                     fmt::format("{}.{}.{}.tmp", info_path.filename().string(), ::getpid(), s_sequence.fetch_add(1));
    auto written = [&]() -> Result<base::UniqueFd> {
        auto file = TRY(base::create_new_file(temporary, 0600));
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            return fail(base::path_error(temporary, errno));
        }
        TRY(base::write_all_and_sync(file.get(), info_text, temporary));
        return file;
    }();
    if (!written) {
        ::unlink(temporary.c_str());
        return tl::unexpected(written.error());
    }
    auto named = base::rename_no_replace(temporary, info_path);
    if (!named) {
        ::unlink(temporary.c_str());
        if (named.error() == EEXIST) {
            return std::optional<base::UniqueFd>();
        }
        return fail(base::path_error(info_path, named.error()));
    }
    return std::optional<base::UniqueFd>(std::move(*written));
}

// Moves `source` into the trash folder `trash` with an information file whose `Path=`
// holds `recorded_path`.
Result<Trashed> move_into_trash(fs::path const& source, fs::path const& trash, std::string const& recorded_path) {
    sweep_unfinished_info(trash, recorded_path);
    auto name = source.filename().string();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    auto info_text = fmt::format("[Trash Info]\nPath={}\nDeletionDate={:%Y-%m-%dT%H:%M:%S}\n{}\n",
                                 percent_encoded(recorded_path), local, k_written_here);
    for (int n = 1;; ++n) {
        auto candidate = n == 1 ? name : fmt::format("{} {}", name, n);
        auto info_path = trash / "info" / (candidate + ".trashinfo");
        auto destination = trash / "files" / candidate;
        if (exists_no_follow(info_path) || exists_no_follow(destination)) {
            continue;
        }
        // The freedesktop order: the information file first, whole, under a name taken
        // in the same step that finds it free; then the item. A kill between the two
        // leaves the item where it was and an information file without its item, which
        // the next trashing sweeps; never an item in the Trash that can't be restored.
        // The information file stays locked until the item is in.
        auto held = TRY(place_info_file(info_path, info_text));
        if (!held) {
            continue;
        }
        if (auto moved = base::rename_no_replace(source, destination); !moved) {
            ::unlink(info_path.c_str());
            if (moved.error() == EEXIST) {
                continue;
            }
            return fail(base::system_error_text(moved.error()));
        }
        return Trashed{destination, info_path};
    }
}

Result<Trashed> move_to_desktop_trash(fs::path const& path) {
    auto source = without_trailing_separator(path);
    if (!source.has_filename() || source.filename() == "." || source.filename() == "..") {
        return fail("Nothing to move");
    }
    struct stat source_info;
    if (::lstat(source.c_str(), &source_info) != 0) {
        return fail(base::path_error(source, errno));
    }
    auto absolute = source.is_absolute() ? source : fs::absolute(source);
    auto home_trash = data_location::user_data_folder() / "Trash";
    auto home_device = device_of(home_trash);
    if (home_device && *home_device != source_info.st_dev) {
        // A rename cannot cross volumes, and copying a whole world to the home volume
        // would be slow and could fill it: the item goes to its own volume's trash,
        // which records where it came from relative to the volume's top.
        auto top = volume_top(absolute.parent_path(), source_info.st_dev);
        auto trash = TRY(volume_trash(top));
        TRY(ensure_private_folder(trash / "files"));
        TRY(ensure_private_folder(trash / "info"));
        return move_into_trash(source, trash, absolute.lexically_relative(top).string());
    }
    TRY(base::create_folders(home_trash / "files"));
    TRY(base::create_folders(home_trash / "info"));
    return move_into_trash(source, home_trash, absolute.string());
}

}  // namespace

Result<fs::path> move_into_folder(fs::path const& path, fs::path const& folder) {
    TRY(base::create_folders(folder));
    auto source = without_trailing_separator(path);
    if (!source.has_filename() || source.filename() == "." || source.filename() == "..") {
        return fail("Nothing to move");
    }
    auto name = source.filename().string();
    auto destination = folder / name;
    for (int n = 2; exists_following_links(destination) || exists_no_follow(destination); ++n) {
        destination = folder / fmt::format("{} {}", name, n);
    }
    if (auto moved = base::rename_no_replace(source, destination); !moved) {
        return fail(base::system_error_text(moved.error()));
    }
    return destination;
}

Result<Trashed> move_to_trash(fs::path const& path) {
    if (auto folder = base::env_value("VARNETH_LAUNCHER_TRASH")) {
        return Trashed{TRY(move_into_folder(path, fs::path(*folder))), {}};
    }
    // On a thread of its own, joined at once: whatever the trash code throws becomes
    // the caller's error instead of ending the launcher.
    Result<Trashed> moved;
    std::thread([&] {
        try {
            moved = move_to_desktop_trash(path);
        } catch (std::exception const& thrown) {
            moved = fail(std::string(thrown.what()));
        } catch (...) {
            moved = fail("it panicked");
        }
    }).join();
    return moved;
}

Result<void> take_back_from_trash(Trashed const& trashed, fs::path const& path) {
    // The item first: a kill between leaves it back in its place and an information
    // file without its item, which the next trashing sweeps.
    if (auto moved = base::rename_no_replace(trashed.item, without_trailing_separator(path)); !moved) {
        return fail("{}: {}", path.string(), base::system_error_text(moved.error()));
    }
    if (!trashed.info.empty() && ::unlink(trashed.info.c_str()) != 0 && errno != ENOENT) {
        return fail(base::path_error(trashed.info, errno));
    }
    return {};
}

}  // namespace varneth::desktop
