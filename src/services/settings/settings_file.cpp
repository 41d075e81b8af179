#include "services/settings/settings_file.hpp"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <charconv>
#include <optional>

#include "services/data_location/paths.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"

namespace varneth::settings {

namespace {

std::mutex s_save_lock;
std::atomic<FollowingMigration> s_following_migration{nullptr};

// The file's bytes; any failure reads as empty content.
std::string read_or_empty(std::filesystem::path const& path) {
    auto bytes = base::read_whole_file(path, base::k_record_file_limit);
    return bytes ? std::move(*bytes) : std::string();
}

// Steps shared by the loaders: defaults for what does not parse, and the following
// migration for a file from before the key existed.
Settings load_with_migration(std::optional<std::span<std::string const>> installed_tags) {
    auto content = read_or_empty(settings_path());
    auto parsed = parse_settings(content);
    Settings settings = parsed ? std::move(*parsed) : Settings{};
    if (content.empty()) {
        // A fresh installation has nothing to migrate.
        settings.instance_versions_migrated = true;
    }
    auto plain = base::parse_json(content, {.duplicate_keys = base::DuplicateKeys::LastWins});
    auto migrate = s_following_migration.load();
    if (migrate && plain && plain->is_object() && !plain->contains("following") && settings.selected) {
        migrate(settings, installed_tags);
    }
    return settings;
}

// Keeps a settings file that does not read as settings beside it before a save
// replaces it; the user may want the values the launcher could not read.
Result<void> keep_unreadable_file(std::filesystem::path const& path, std::optional<std::string> const& bytes) {
    if (!bytes || bytes->empty() || parse_settings(*bytes)) {
        return {};
    }
    auto kept = path;
    kept += ".bad";
    return base::write_file_atomic(kept, *bytes, {.mode = 0600});
}

}  // namespace

std::filesystem::path settings_path() {
    return data_location::launcher_home() / "settings.json";
}

Settings load_settings() {
    return load_with_migration(std::nullopt);
}

Settings reload_settings_following(std::span<std::string const> tags) {
    return load_with_migration(tags);
}

void set_following_migration(FollowingMigration migration) {
    s_following_migration.store(migration);
}

Result<Settings> read_settings_file() {
    auto path = settings_path();
    auto bytes = base::read_whole_file(path, base::k_record_file_limit);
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

namespace detail {

base::TemporaryName settings_temporary(std::string_view name) {
    constexpr std::string_view prefix = "settings.", suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
        return {};
    }
    auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return {};
    }
    return {.ours = true, .owner = pid};
}

}  // namespace detail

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
    // What stands at the path is read before anything replaces it: a file that cannot
    // be read (not a regular file, or far too large to be settings) is never written
    // over, since it could not be kept either.
    auto existing = base::read_file_if_exists(path, base::k_record_file_limit);
    if (!existing) {
        return fail(existing.error());
    }
    if (auto kept = keep_unreadable_file(path, *existing); !kept) {
        auto kept_path = path;
        kept_path += ".bad";
        return fail("{}: the file does not read as settings and could not be kept as {}: {}",
                    path.string(), kept_path.filename().string(), kept.error());
    }
    // A temporary file of this name can only be left from a process with our number
    // that ended mid-save; saves of this process are serialised by the lock. Those of
    // other processes that ended mid-save go once they are a minute old.
    ::unlink((folder / temp_name).c_str());
    base::remove_stale_temporaries(folder, detail::settings_temporary);
    if (auto written = base::write_file_atomic(
            path, *text, {.temp_name = temp_name, .mode = 0600, .failure_text = FailureText::ReasonOnly});
        !written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

namespace {

// Threads of one process take turns on the file lock: two opens of one lock file
// conflict even inside a process, so the second would wait on the first anyway.
std::mutex s_change_mutex;

}  // namespace

SettingsLock::SettingsLock(base::FileLock lock) : m_lock(std::move(lock)) {}

SettingsLock::~SettingsLock() {
    if (m_lock) {
        m_lock->unlock();
        s_change_mutex.unlock();
    }
}

Result<SettingsLock> lock_settings() {
    auto folder = data_location::launcher_home();
    auto path = folder / "settings.lock";
    TRY(base::create_folders(folder));
    auto lock = base::FileLock::open(path, FailureText::ReasonOnly);
    if (!lock) {
        return fail("Could not lock {}: {}", path.string(), lock.error());
    }
    s_change_mutex.lock();
    if (auto locked = lock->lock(base::LockMode::Exclusive); !locked) {
        s_change_mutex.unlock();
        return fail("Could not lock {}: {}", path.string(), locked.error().text);
    }
    return SettingsLock(std::move(*lock));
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

Settings merge_changed_settings(Settings const& base, Settings const& mine, Settings const& file) {
    auto as_json = [](Settings const& settings) -> nlohmann::ordered_json {
        auto text = settings_json(settings);
        return text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json();
    };
    auto before = as_json(base);
    auto wanted = as_json(mine);
    auto merged = as_json(file);
    if (!before.is_object() || !wanted.is_object() || !merged.is_object()) return mine;
    for (auto const& [key, value] : wanted.items()) {
        if (!before.contains(key) || before[key] != value) merged[key] = value;
    }
    for (auto const& [key, value] : before.items()) {
        if (!wanted.contains(key)) merged.erase(key);
    }
    auto result = parse_settings(merged.dump());
    // A merge the reader refuses cannot happen for records of this build; should it, the
    // holder's own record is what it asked for.
    return result ? *result : mine;
}

Result<Settings> save_changed_settings(Settings const& base, Settings const& mine) {
    auto lock = TRY(lock_settings());
    auto saved = merge_changed_settings(base, mine, load_settings());
    TRY(save_settings(saved));
    return saved;
}

}  // namespace varneth::settings
