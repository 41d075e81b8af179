/*
 * Moves the launcher's data roots into a new folder and recovers a move that was cut off.
 * `relocate_data` first takes the lock beside the location file, because another launcher may
 * change the roots during the wait, and only then compares them with the recorded ones. It clears
 * an unfinished move, checks and locks the destination, and leaves the copying to `move_data`. A
 * marker in the target names the roots a move started from; `clear_unfinished_move` uses it to
 * tell a partial copy from a move that had already been recorded.
 */
#include "runs/relocation/guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/tree_removal.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "services/data_location/location_file.hpp"
#include "services/data_location/paths.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/relocation/verified_copy.hpp"

namespace varneth::relocation {

namespace {

constexpr auto k_lock_wait = std::chrono::seconds(10);
constexpr auto k_lock_retry = std::chrono::milliseconds(100);
// Shared by `staging_name`, which creates these folders, and `kept_folders_notice`, which finds
// them again, so both must use the same prefix.
constexpr std::string_view k_staging = ".relocation-staging";

// The wait's sentence, naming the launcher that holds the lock as every wait for
// another launcher's lock names it, so that a move held up says why.
std::string waiting_for_launcher(fs::path const& lock_file) {
    // Opened only to ask who holds the lock. If that fails or finds nobody, the sentence goes
    // without a process number.
    auto lock = base::FileLock::open(lock_file);
    auto holders = lock ? lock->other_holders() : std::nullopt;
    if (holders && !holders->empty()) {
        return fmt::format("Waiting for another launcher (process {}) to finish …", holders->front());
    }
    return "Waiting for another launcher to finish …";
}

// The first attempt is immediate; the guard retries every 100 ms for 10 seconds, so a
// launcher that is closing has time to let go. A wait past a second is told once.
Result<base::FileLock> wait_for_migration_lock(fs::path const& location_file, MoveContext const& context) {
    auto const started = context.now();
    bool told = false;
    while (true) {
        auto lock = data_location::open_migration_lock(location_file, base::LockMode::Exclusive);
        // Every failure is retried, whatever its cause, and the last one is returned. The attempt
        // comes before the time check, so one more is made once the 10 seconds are over.
        if (lock || context.now() - started >= k_lock_wait) return lock;
        if (!told && context.now() - started >= base::k_lock_wait_notice_after) {
            told = true;
            TRY(report_phase(context.sink, waiting_for_launcher(location_file.parent_path() / "migration.lock")));
        }
        if (context.pause) {
            context.pause(k_lock_retry);
        } else {
            std::this_thread::sleep_for(k_lock_retry);
        }
    }
}

Result<std::string> staging_name() {
    static constexpr std::string_view k_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto bytes = TRY(base::random_bytes(6));
    std::string name = std::string(k_staging) + "-";
    // A byte of 200 gives 200 % 62 = 14, the letter "o". The name need not be unique, as
    // `create_staging_folder` draws again when it is taken.
    for (unsigned char byte : bytes) name += k_alphabet[byte % k_alphabet.size()];
    return name;
}

}  // namespace

Result<Relocated> relocate_data(Roots const& current, fs::path const& target, MoveContext const& context) {
    // Comes before any lock or folder is touched, so this refusal leaves nothing behind.
    if (data_location::data_roots_overridden()) {
        return fail("Unset {} and {} before moving data", data_location::k_launcher_home_variable,
                    data_location::k_varneth_home_variable);
    }
    fs::path const location_file = TRY(data_location::location_file_path());
    // Declared before the target's lock, so it is released after it.
    auto migration = TRY(wait_for_migration_lock(location_file, context));
    Roots const validated = TRY(data_location::validate_roots(current));
    // No recorded location passes. A recorded one must equal the validated roots, or the move
    // would copy from folders that are no longer in use.
    if (auto recorded = TRY(data_location::read_location_file(location_file))) {
        if (!(*recorded == validated)) {
            return fail("Data location changed while waiting; restart the launcher and retry the move");
        }
    }
    // Roots returned here mean that an earlier move to this target had already been recorded, so
    // there is nothing to copy. This runs before the destination's check, which then sees the
    // target without a partial copy.
    if (auto done = TRY(clear_unfinished_move(target, validated))) {
        return Relocated{validated, *done};
    }
    fs::path const resolved = TRY(data_location::check_move_destination(target, validated, location_file));
    auto target_lock = TRY(lock_move_target(resolved));
    TRY(remove_marker_temporaries(resolved));
    Roots const new_roots = target_roots(validated, resolved);
    // Declared out here so that the failure text can still name the folder after `move_data` has
    // returned.
    std::optional<fs::path> staging;
    auto moved = move_data(resolved, staging, validated, current, new_roots, location_file, context);
    if (!moved) return fail(move_failure_text(resolved, new_roots.build, staging, moved.error()));
    return Relocated{*moved, current};
}

// `marked_source` reads the three lines back in this order, and `clear_unfinished_move` compares
// the whole text, so a change of format would leave existing markers unrecognised.
std::string unfinished_marker_text(Roots const& source) {
    return source.launcher.string() + "\n" + source.game.string() + "\n" + source.build.string() + "\n";
}

namespace {

// The roots a marker's text names; nothing for a text the marker never holds.
std::optional<Roots> marked_source(std::string const& text) {
    std::vector<std::string_view> lines;
    for (std::string_view rest = text; !rest.empty();) {
        auto end = rest.find('\n');
        // An empty line or a last line without its break rejects the text: "/a\n/b" gives nothing,
        // even though both paths could be read.
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    if (lines.size() != 3) return std::nullopt;
    return Roots{.launcher = fs::path(lines[0]), .game = fs::path(lines[1]), .build = fs::path(lines[2])};
}

}  // namespace

// Roots mean that the marked move was complete; nothing means that the caller goes on with its own
// move and checks.
Result<std::optional<Roots>> clear_unfinished_move(fs::path const& target, Roots const& current) {
    auto resolved = data_location::resolve_root_path(target);
    if (!resolved) return std::nullopt;  // the destination's own check words this failure
    auto marker = *resolved / k_unfinished_marker;
    auto marked = [&] {
        struct stat info {};
        // `lstat` does not follow links, so a link in the marker's place is not taken for one.
        return ::lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    };
    if (!marked()) return std::nullopt;
    auto lock = TRY(lock_move_target(*resolved));
    // The first look avoids creating a lock file in a target without a marker. This second one is
    // needed because another launcher may have removed the marker before the lock was obtained.
    if (!marked()) return std::nullopt;
    auto text = base::read_whole_file(marker, base::k_record_file_limit);
    if (!text) return std::nullopt;
    if (*text != unfinished_marker_text(current)) {
        // The location file names this target's copies already: the marked move had
        // committed and was cut off only before it took its marker away.
        auto from = marked_source(*text);
        // With a marker for roots under /old and the target /new, `target_roots` gives
        // /new/launcher, /new/game and /new/build. If those are the current roots, the move had
        // taken effect.
        if (!from || !(target_roots(*from, *resolved) == current)) return std::nullopt;  // not this move's
        if (::unlink(marker.c_str()) != 0 && errno != ENOENT) return fail(base::path_error(marker, errno));
        return from;
    }
    // If a current root overlaps the target, the folders there may be data in use, so they stay
    // and only the marker goes.
    bool named = data_location::paths_overlap(*resolved, current.launcher) ||
                 data_location::paths_overlap(*resolved, current.game) ||
                 data_location::paths_overlap(*resolved, current.build);
    if (!named) {
        for (auto const* name : {"launcher", "game", "build"}) {
            auto copy = *resolved / name;
            struct stat info {};
            if (::lstat(copy.c_str(), &info) != 0) continue;
            TRY(base::remove_tree_at(AT_FDCWD, copy.string(), copy));
        }
    }
    // The marker goes last: if removing a copy fails, it is still there and the next attempt can
    // clear the rest.
    if (::unlink(marker.c_str()) != 0 && errno != ENOENT) return fail(base::path_error(marker, errno));
    return std::nullopt;
}

// Creates the target if needed. The caller must keep the returned lock for as long as it works in
// the folder.
Result<base::FileLock> lock_move_target(fs::path const& target) {
    TRY(base::create_folders(target));
    fs::path const lock_path = target / ".relocation.lock";
    struct stat info {};
    // Looked at before opening, which would follow a link and lock a file somewhere else.
    if (::lstat(lock_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return fail("Symbolic links and reparse points cannot be relocated: {}", lock_path.string());
    }
    auto lock = TRY(base::FileLock::open(lock_path));
    if (auto locked = lock.try_lock(base::LockMode::Exclusive); !locked) {
        if (locked.error().kind == base::LockFailure::WouldBlock) {
            return fail("Another move is using {}", target.string());
        }
        return fail("{}: {}", lock_path.string(), locked.error().text);
    }
    return lock;
}

Result<void> remove_marker_temporaries(fs::path const& target) {
    std::error_code error;
    fs::directory_iterator entries(target, error);
    if (error) return fail(base::path_error(target, error.value()));
    // Collected first and removed afterwards, so the folder doesn't change while it is being read.
    std::vector<fs::path> dead;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return fail(base::path_error(target, error.value()));
        auto name = entries->path().filename().string();
        auto status = entries->symlink_status(error);
        if (error) continue;
        if (name.starts_with(std::string(k_unfinished_marker) + ".") && name.ends_with(".tmp") &&
            fs::is_regular_file(status)) {
            dead.push_back(entries->path());
        }
    }
    for (auto const& path : dead) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(base::path_error(path, errno));
    }
    return {};
}

Result<fs::path> create_staging_folder(fs::path const& target) {
    fs::path staging;
    while (true) {
        auto name = staging_name();
        if (!name) return fail("{}: {}", target.string(), name.error());
        staging = target / *name;
        if (::mkdir(staging.c_str(), 0700) == 0) break;
        if (errno != EEXIST) return fail(base::path_error(target, errno));
    }
    // Checked after the folder is made, so that anything that arrived up to then is noticed. On a
    // refusal `rmdir` takes back the new folder, and it can only remove an empty one.
    auto empty = data_location::is_empty_move_target(target);
    if (!empty) return fail("{}: {}", target.string(), empty.error());
    if (!*empty) {
        if (::rmdir(staging.c_str()) != 0) return fail(base::path_error(staging, errno));
        return fail("Another move is using {}", target.string());
    }
    return staging;
}

Roots target_roots(Roots const& source, fs::path const& base) {
    Roots roots{.launcher = base / "launcher", .game = base / "game", .build = base / "build"};
    // A build folder inside the launcher's keeps its place there: /a/launcher/x becomes
    // /new/launcher/x, not /new/build. If the two are the same folder, the relative path is "."
    // and is skipped.
    if (data_location::path_starts_with(source.build, source.launcher)) {
        roots.build = roots.launcher;
        for (auto const& part : source.build.lexically_relative(source.launcher)) {
            if (part != ".") roots.build /= part;
        }
    }
    return roots;
}

std::optional<std::string> kept_folders_notice(fs::path const& target, std::optional<fs::path> const& left_out) {
    std::error_code error;
    fs::directory_iterator entries(target, error);
    if (error) return std::nullopt;
    std::vector<fs::path> kept;
    // An error part of the way ends the search, and the folders found so far are still reported.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        fs::path const& path = entries->path();
        if (!base::utf8_lossy(path.filename().native()).starts_with(k_staging)) continue;
        if (left_out && path == *left_out) continue;
        kept.push_back(path);
    }
    if (kept.empty()) return std::nullopt;
    // Directory order is not fixed; sorting gives the same notice for the same folders.
    std::sort(kept.begin(), kept.end());
    std::string folders;
    for (auto const& path : kept) folders += (folders.empty() ? "" : ", ") + path.string();
    return i18n::tr_with("Varneth left these folders in {target} as they were: {folders}",
                         {{"target", target.string()}, {"folders", folders}});
}

}  // namespace varneth::relocation
