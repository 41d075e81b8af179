#include "services/data_location/data_location.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

#include "services/data_location/paths.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "services/data_location/location_file.hpp"
#include "services/data_location/path_rules.hpp"

namespace varneth::data_location {

namespace {

std::mutex s_problem_mutex;
std::optional<std::string> s_problem;

std::mutex s_lock_mutex;
std::optional<base::FileLock> s_held_lock;

std::mutex s_move_mutex;
std::optional<std::string> s_move_refusal;

void hold_lock(std::optional<base::FileLock> lock) {
    std::lock_guard guard(s_lock_mutex);
    s_held_lock = std::move(lock);
}

bool is_symlink(fs::path const& path, int* error_number) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        *error_number = errno;
        return false;
    }
    *error_number = 0;
    return S_ISLNK(info.st_mode);
}

// The adoption's exclusive lock. This process's own shared lock must not refuse it,
// and flock locks taken through two opens conflict even inside one process, so the
// held lock is upgraded in place (and put back to shared afterwards).
class ExclusiveMigrationLock {
public:
    static Result<ExclusiveMigrationLock> take(fs::path const& location_file) {
        fs::path resolved = TRY(resolve_absolute_path(location_file));
        fs::path lock_path = resolved.parent_path() / "migration.lock";
        {
            std::unique_lock guard(s_lock_mutex);
            if (s_held_lock && s_held_lock->path() == lock_path) {
                if (auto upgraded = s_held_lock->try_lock(base::LockMode::Exclusive); !upgraded) {
                    return fail(lock_refusal(lock_path, upgraded.error()));
                }
                return ExclusiveMigrationLock(std::move(guard));
            }
        }
        return ExclusiveMigrationLock(TRY(open_migration_lock(location_file, base::LockMode::Exclusive)));
    }

    ExclusiveMigrationLock(ExclusiveMigrationLock&&) = default;
    ~ExclusiveMigrationLock() {
        if (m_own) {
            m_own->unlock();
        } else if (m_guard.owns_lock() && s_held_lock) {
            // A destructor has nobody to tell. Going down from exclusive to shared is
            // never refused for another holder; should the kernel refuse it anyway, the
            // process runs on without the lock, as after a refused start-up lock.
            best_effort(s_held_lock->try_lock(base::LockMode::Shared));
        }
    }

private:
    explicit ExclusiveMigrationLock(std::unique_lock<std::mutex> guard) : m_guard(std::move(guard)) {}
    explicit ExclusiveMigrationLock(base::FileLock own) : m_own(std::move(own)) {}

    static std::string lock_refusal(fs::path const& lock_path, base::LockError const& error) {
        char const* reason = error.kind == base::LockFailure::WouldBlock
                                 ? "lock acquisition failed because the operation would block"
                                 : "lock acquisition failed due to I/O error";
        return fmt::format("Cannot lock {}: {}; close other launchers and stop games/builds before retrying",
                           lock_path.string(), reason);
    }

    std::unique_lock<std::mutex> m_guard;
    std::optional<base::FileLock> m_own;
};

// The folder a data move holding the migration lock copies into, as its process was
// started with it ("--relocate-data TARGET"); nothing when the holder is no move.
std::optional<fs::path> moving_target() {
    auto location = location_file_path();
    auto resolved = location ? resolve_absolute_path(*location) : Result<fs::path>(tl::unexpected(location.error()));
    if (!resolved) {
        return std::nullopt;
    }
    auto lock = base::FileLock::open(resolved->parent_path() / "migration.lock");
    auto holders = lock ? lock->other_holders() : std::nullopt;
    if (!holders) {
        return std::nullopt;
    }
    for (int pid : *holders) {
        auto process = fs::path("/proc") / std::to_string(pid);
        auto line = base::read_whole_file(process / "cmdline", 1u << 20);
        if (!line) continue;
        std::vector<std::string_view> args;
        for (std::string_view rest = *line; !rest.empty();) {
            auto end = rest.find('\0');
            args.push_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        if (args.size() < 3 || args[1] != "--relocate-data" || args[2].empty()) continue;
        fs::path target{std::string(args[2])};
        if (target.is_relative()) {
            std::error_code error;
            auto cwd = fs::read_symlink(process / "cwd", error);
            if (!error) target = cwd / target;
        }
        return target.lexically_normal();
    }
    return std::nullopt;
}

void note_data_move() {
    auto target = moving_target();
    std::lock_guard guard(s_move_mutex);
    if (target) {
        s_move_refusal = fmt::format("The data is being moved to {}: try again when it finishes.", target->string());
    } else {
        s_move_refusal.reset();
    }
}

Result<void> create_missing_roots(Roots const& roots) {
    for (auto const* root : {&roots.launcher, &roots.game, &roots.build}) {
        std::error_code error;
        if (!fs::is_directory(*root, error)) {
            TRY(base::create_folders(*root));
        }
    }
    return {};
}

}  // namespace

Result<std::optional<base::FileLock>> lock_data_location_shared() {
    if (both_roots_overridden()) {
        return std::optional<base::FileLock>();
    }
    fs::path location = TRY(location_file_path());
    return std::optional<base::FileLock>(TRY(open_migration_lock(location, base::LockMode::Shared)));
}

Result<void> open_data_location() {
    std::string problems;
    auto note = [&](std::string const& problem) {
        if (!problems.empty()) {
            problems.push_back('\n');
        }
        problems += problem;
    };
    if (auto roots = data_roots(); !roots) {
        set_data_roots_bypass(true);
        note(fmt::format("Cannot open the data folder: {}", roots.error()));
    }
    if (auto lock = lock_data_location_shared(); lock) {
        hold_lock(std::move(*lock));
    } else if (note_data_move(); auto moving = data_move_refusal()) {
        note(*moving);
    } else {
        note(lock.error());
    }
    if (problems.empty()) {
        set_data_location_problem(std::nullopt);
        return {};
    }
    set_data_location_problem(problems);
    return fail(problems);
}

void set_data_location_problem(std::optional<std::string> problem) {
    std::lock_guard guard(s_problem_mutex);
    s_problem = std::move(problem);
}

std::optional<std::string> data_move_refusal() {
    std::lock_guard guard(s_move_mutex);
    return s_move_refusal;
}

std::optional<std::string> data_location_problem() {
    std::lock_guard guard(s_problem_mutex);
    return s_problem;
}

Result<void> retry_data_location() {
    set_data_roots_bypass(false);
    reset_data_roots_cache();
    if (auto roots = data_roots(); !roots) {
        set_data_roots_bypass(true);
        set_data_location_problem(roots.error());
        return fail(roots.error());
    }
    auto lock = lock_data_location_shared();
    note_data_move();
    if (!lock) {
        auto problem = data_move_refusal().value_or(lock.error());
        set_data_location_problem(problem);
        return fail(problem);
    }
    hold_lock(std::move(*lock));
    set_data_location_problem(std::nullopt);
    return {};
}

Result<void> forget_data_location() {
    fs::path location = TRY(location_file_path());
    struct stat info {};
    if (::stat(location.c_str(), &info) == 0) {
        fs::path old = location;
        old.replace_filename("location.json.old");
        if (::lstat(old.c_str(), &info) == 0 && ::unlink(old.c_str()) != 0) {
            return fail(base::path_error(old, errno));
        }
        if (::rename(location.c_str(), old.c_str()) != 0) {
            return fail(base::path_error(location, errno));
        }
    }
    set_data_roots_bypass(true);
    set_data_roots_no_location();
    set_data_location_problem(std::nullopt);
    return {};
}

std::optional<fs::path> linked_launcher_folder() {
    if (data_roots_overridden()) {
        return std::nullopt;
    }
    auto location = location_file_path();
    if (!location) {
        return std::nullopt;
    }
    auto stored = read_location_file_raw(*location);
    if (!stored) {
        return std::nullopt;
    }
    fs::path launcher = *stored ? (*stored)->launcher : data_location::launcher_home();
    int error_number = 0;
    if (!is_symlink(launcher, &error_number)) {
        return std::nullopt;
    }
    auto real = base::canonical_path(launcher);
    return real ? std::optional<fs::path>(*real) : std::nullopt;
}

Result<void> adopt_linked_launcher_folder() {
    if (data_roots_overridden()) {
        return fail("Data folders are set by VARNETH_LAUNCHER_HOME or VARNETH_HOME");
    }
    fs::path location = TRY(location_file_path());
    auto exclusive = TRY(ExclusiveMigrationLock::take(location));
    auto stored = TRY(read_location_file_raw(location));
    Roots roots = stored ? *stored
                         : Roots{data_location::launcher_home(), data_location::varneth_home(), data_location::build_home()};

    int error_number = 0;
    bool linked = is_symlink(roots.launcher, &error_number);
    if (error_number != 0) {
        return fail(base::path_error(roots.launcher, error_number));
    }
    if (!linked) {
        return fail("The launcher data folder is not a link: {}", roots.launcher.string());
    }
    auto real = base::canonical_path(roots.launcher);
    if (!real) {
        return fail(base::path_error(roots.launcher, real.error()));
    }
    if (path_starts_with(roots.build, roots.launcher) && path_starts_with(roots.launcher, roots.build)) {
        roots.build = *real;
    }
    roots.launcher = *real;

    Roots validated = TRY(validate_roots(roots));
    TRY(create_missing_roots(validated));
    validated = TRY(validate_roots(validated));
    return write_location_file(location, validated);
}

}  // namespace varneth::data_location
