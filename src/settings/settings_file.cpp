#include "settings/settings_file.hpp"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "backend/versions/installed_versions.hpp"
#include "data_location/paths.hpp"
#include "backend/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "settings/version_choice.hpp"

namespace varneth::settings {

namespace {

std::mutex s_save_lock;

// The file's bytes; any failure reads as empty content.
std::string read_or_empty(std::filesystem::path const& path) {
    auto bytes = base::read_whole_file(path);
    return bytes ? std::move(*bytes) : std::string();
}

// Steps shared by the loaders: defaults for what does not parse, and the following
// migration for a file from before the key existed.
template <class Tags>
Settings load_with_migration(Tags installed_tags) {
    auto content = read_or_empty(settings_path());
    auto parsed = parse_settings(content);
    Settings settings = parsed ? std::move(*parsed) : Settings{};
    if (content.empty()) {
        // A fresh installation has nothing to migrate.
        settings.instance_versions_migrated = true;
    }
    auto plain = base::parse_json(content, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (plain && plain->is_object() && !plain->contains("following") && settings.selected &&
        backend::versions::nightly_date(*settings.selected)) {
        migrate_following(settings, installed_tags());
    }
    return settings;
}

// Keeps a settings file that does not read as settings beside it before a save
// replaces it; the user may want the values the launcher could not read.
Result<void> keep_unreadable_file(std::filesystem::path const& path) {
    auto bytes = base::read_file_if_exists(path);
    if (!bytes || !*bytes || (*bytes)->empty() || parse_settings(**bytes)) {
        return {};
    }
    auto kept = path;
    kept += ".bad";
    return base::write_file_atomic(kept, **bytes, {.mode = 0600});
}

}  // namespace

std::filesystem::path settings_path() {
    return data_location::launcher_home() / "settings.json";
}

Settings load_settings() {
    return load_with_migration([] { return backend::versions::installed_versions(); });
}

Settings reload_settings_following(std::span<std::string const> tags) {
    return load_with_migration([tags] { return tags; });
}

Result<Settings> read_settings_file() {
    auto path = settings_path();
    auto bytes = base::read_whole_file(path);
    if (!bytes) {
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT) {
            Settings defaults;
            defaults.instance_versions_migrated = true;
            return defaults;
        }
        return fail(bytes.error());
    }
    auto parsed = parse_settings(*bytes);
    if (!parsed) {
        return fail("{}: {}", path.string(), parsed.error());
    }
    return parsed;
}

Result<void> save_settings(Settings const& settings) {
    std::lock_guard lock(s_save_lock);
    auto folder = data_location::launcher_home();
    auto path = folder / "settings.json";
    auto temp_name = fmt::format("settings.{}.tmp", ::getpid());
    auto text = settings_json(settings);
    if (!text) {
        return fail("{}: {}", path.string(), text.error());
    }
    // Every failure of a save names `settings.json`, whichever path the helper worked on
    // (the folder, the temporary file).
    if (auto created = base::create_folders(folder, FailureText::ReasonOnly); !created) {
        return fail("{}: {}", path.string(), created.error());
    }
    if (auto kept = keep_unreadable_file(path); !kept) {
        auto kept_path = path;
        kept_path += ".bad";
        return fail("{}: the file does not read as settings and could not be kept as {}: {}",
                    path.string(), kept_path.filename().string(), kept.error());
    }
    // A temporary file of this name can only be left from a process with our number
    // that ended mid-save; saves of this process are serialised by the lock.
    ::unlink((folder / temp_name).c_str());
    if (auto written = base::write_file_atomic(
            path, *text, {.temp_name = temp_name, .mode = 0600, .failure_text = FailureText::ReasonOnly});
        !written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

Result<void> allow_native_mods_now(Settings& settings) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    if (seconds < 0) {
        return fail("the system clock is set before 1970");
    }
    settings.native_mods_allowed_at = static_cast<std::uint64_t>(seconds);
    return save_settings(settings);
}

}  // namespace varneth::settings
