#include "services/data_location/location_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <variant>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::data_location {

namespace {

Result<Roots> parse_roots(nlohmann::ordered_json const& value) {
    auto reader = TRY(base::RecordReader::open(value, {"launcher", "game", "build"},
                                               {.description = "struct Roots", .unknown_keys = base::UnknownKeys::Skip}));
    // Read one by one: g++ leaks the members already made when a failure leaves the
    // middle of an aggregate's initialiser.
    auto launcher = TRY(reader.required<std::string>("launcher"));
    auto game = TRY(reader.required<std::string>("game"));
    auto build = TRY(reader.required<std::string>("build"));
    return Roots{.launcher = std::move(launcher), .game = std::move(game), .build = std::move(build)};
}

struct Location {
    std::uint32_t version;
    Roots roots;
};

Result<Location> parse_location(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    // Keys it doesn't know are passed over, so a file a newer launcher wrote with more in
    // it still names the folders; the ones it needs must all be there.
    auto reader = TRY(base::RecordReader::open(document, {"version", "roots"},
                                               {.description = "struct Location",
                                                .unknown_keys = base::UnknownKeys::Skip}));
    auto version = TRY(reader.required<std::uint32_t>("version"));
    auto const* roots = reader.raw("roots");
    if (roots == nullptr) {
        return fail("missing field `roots`");
    }
    return Location{version, TRY(parse_roots(*roots))};
}

// The outcome cache of `data_roots`.
struct NotResolved {};
struct NoLocation {};
using Outcome = std::variant<NotResolved, std::string, NoLocation, Roots>;

std::mutex s_outcome_mutex;
Outcome s_outcome;
std::atomic<bool> s_bypass{false};

}  // namespace

Result<fs::path> location_file_path() {
    if (auto named = base::env_value("VARNETH_LAUNCHER_LOCATION_FILE")) {
        return resolve_absolute_path(*named);
    }
    auto config = user_config_folder();
    if (!config) {
        return fail("Cannot locate the platform configuration folder for location.json");
    }
    return *config / "varneth-launcher-location" / "location.json";
}

Result<std::optional<Roots>> read_location_file(fs::path const& path) {
    auto stored = TRY(read_location_file_raw(path));
    if (!stored) {
        return stored;
    }
    Roots resolved = TRY(validate_roots(*stored));
    for (auto const* root : {&stored->launcher, &stored->game, &stored->build}) {
        struct stat info {};
        if (::stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return fail("Data folder {} is missing; reconnect its drive or restore location.json",
                        root->string());
        }
    }
    return std::optional<Roots>(resolved);
}

Result<std::optional<Roots>> read_location_file_raw(fs::path const& path) {
    TRY(resolve_absolute_path(path));
    auto text = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    if (!text) {
        return std::optional<Roots>();
    }
    auto location = parse_location(*text);
    if (!location) {
        return fail("Invalid {}: {}; restore this file or the previous data folder", path.string(),
                    location.error());
    }
    if (location->version != 1) {
        return fail("Unsupported data location version {} in {}", location->version, path.string());
    }
    return std::optional<Roots>(location->roots);
}

Result<void> write_location_file(fs::path const& path, Roots const& roots, std::function<void()> before_rename) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) {
        return fail("second time provided was later than self");
    }
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    for (auto const* root : {&roots.launcher, &roots.game, &roots.build}) {
        if (!base::is_valid_utf8(root->native())) {
            return fail("path contains invalid UTF-8 characters");
        }
    }
    nlohmann::ordered_json document;
    document["version"] = 1;
    document["roots"]["launcher"] = roots.launcher.native();
    document["roots"]["game"] = roots.game.native();
    document["roots"]["build"] = roots.build.native();
    return base::write_file_atomic(
        path, base::to_pretty_json(document),
        {.temp_name = fmt::format("location.{}.{}.new", ::getpid(), nanoseconds),
         .mode = 0600,
         .before_rename = std::move(before_rename)});
}

Result<base::FileLock> open_migration_lock(fs::path const& location_file, base::LockMode mode) {
    fs::path resolved = TRY(resolve_absolute_path(location_file));
    fs::path folder = resolved.parent_path();
    if (folder.empty() || resolved == folder) {
        return fail("Bootstrap needs a parent folder");
    }
    TRY(base::create_folders(folder));
    auto lock = TRY(base::FileLock::open(folder / "migration.lock"));
    if (auto locked = lock.try_lock(mode); !locked) {
        char const* reason = locked.error().kind == base::LockFailure::WouldBlock
                                 ? "lock acquisition failed because the operation would block"
                                 : "lock acquisition failed due to I/O error";
        return fail("Cannot lock {}: {}; close other launchers and stop games/builds before retrying",
                    lock.path().string(), reason);
    }
    return lock;
}

Result<std::optional<Roots>> data_roots() {
    if (s_bypass.load()) {
        return std::optional<Roots>();
    }
    std::lock_guard guard(s_outcome_mutex);
    if (std::holds_alternative<NotResolved>(s_outcome)) {
        if (both_roots_overridden()) {
            s_outcome = NoLocation{};
        } else if (auto path = location_file_path(); !path) {
            s_outcome = path.error();
        } else if (auto read = read_location_file(*path); !read) {
            s_outcome = read.error();
        } else if (!*read) {
            s_outcome = NoLocation{};
        } else {
            s_outcome = **read;
        }
    }
    if (auto const* error = std::get_if<std::string>(&s_outcome)) {
        return fail(*error);
    }
    if (auto const* roots = std::get_if<Roots>(&s_outcome)) {
        return std::optional<Roots>(*roots);
    }
    return std::optional<Roots>();
}

Result<void> check_data_roots() {
    TRY(data_roots());
    return {};
}

bool data_roots_overridden() {
    return launcher_home_variable() || varneth_home_variable();
}

void set_data_roots_bypass(bool bypass) {
    s_bypass.store(bypass);
}

void reset_data_roots_cache() {
    std::lock_guard guard(s_outcome_mutex);
    s_outcome = NotResolved{};
}

void set_data_roots_no_location() {
    std::lock_guard guard(s_outcome_mutex);
    s_outcome = NoLocation{};
}

}  // namespace varneth::data_location
