/*
 * A version change reads the settings, the store and the folder names under `instances.lock`,
 * finds the instance, compares the folder's identity when the caller passes one, and writes the
 * store only if the recorded version differs. The three public setters go through
 * `record_instance_version` and differ in how they name the instance and report a false result.
 * Play time takes the same lock, read and write path. The migration also takes the settings lock,
 * writes the store first and saves the settings last. Finding who uses a version takes no lock
 * here, so its answer is a snapshot.
 */
#include "game/instances/versions.hpp"

#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/random.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "services/settings/settings_file.hpp"
#include "game/versions/version_choice.hpp"

namespace varneth::instances {

namespace {

using Identity = std::array<std::uint8_t, 16>;
using versions::FollowNightlies;

// The view points into `text`, so the string passed must outlive every use of the result; a
// temporary would leave it dangling.
std::optional<std::string_view> view_of(std::optional<std::string> const& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

FollowNightlies follows(Channel channel) {
    return channel == Channel::Nightly ? FollowNightlies::Yes : FollowNightlies::No;
}

// The error of an identity file: "{path}: {error}".
struct IdentityError {
    std::string text;
};

// Takes 16 bytes at most, as a longer input would be copied past the end of the array. Both
// callers keep to this: one asks for 16 random bytes, the other checks the file's length first.
Identity identity_from(std::string_view bytes) {
    Identity identity{};
    std::copy(bytes.begin(), bytes.end(), identity.begin());
    return identity;
}

// Makes the identity file without ever replacing one: the bytes go to a fresh temporary
// file that is then hard-linked to the final name, which fails when another process
// made the file first; that file's identity is then the one.
Result<Identity> create_identity(fs::path const& folder, fs::path const& path) {
    auto bytes = TRY(base::random_bytes(16));
    auto temp = folder / detail::fresh_temp_name(folder);
    auto fd = TRY(base::create_new_file(temp, 0600));
    auto written = base::write_all_and_sync(fd.get(), bytes, temp);
    fd.reset();
    if (!written) {
        ::unlink(temp.c_str());
        return tl::unexpected(written.error());
    }
    int linked = ::link(temp.c_str(), path.c_str());
    // Saved before the `unlink` below, which may overwrite `errno` and hide why the link failed.
    int error_number = errno;
    ::unlink(temp.c_str());
    if (linked == 0) {
        return identity_from(bytes);
    }
    // Another process won, so its identity is returned and the bytes made here are dropped. Should
    // that file be gone again by the time it is read, the link's own error is reported.
    if (error_number == EEXIST) {
        auto existing = TRY(read_instance_identity(path));
        if (existing) {
            return *existing;
        }
    }
    return fail(base::system_error_text(error_number));
}

}  // namespace

Result<std::optional<Identity>> read_instance_identity(fs::path const& path) {
    // The reason alone, so that callers put the path in front once.
    auto bytes = TRY(base::read_file_if_exists(path, base::k_record_file_limit, FailureText::ReasonOnly));
    if (!bytes) {
        return std::optional<Identity>();
    }
    // An empty or cut-off file is an error and not a missing one, so `instance_identity` doesn't
    // go on to create an identity over it.
    if (bytes->size() != 16) {
        return fail("invalid instance identity");
    }
    return std::optional(identity_from(*bytes));
}

Result<InstanceIdentity> instance_identity(std::string_view id) {
    InstanceIdentity record{std::string(id), std::nullopt};
    if (id == k_main_id) {
        return record;
    }
    auto roots = data_location::current_roots();
    // Held until the function returns, so the folder found in the list and the identity read or
    // made in it belong to one state of the store.
    auto lock = TRY(lock_instances(roots.launcher));
    auto list = TRY(all_instances_strict());
    // A Java instance counts as not found here and ends as a record without bytes.
    auto found = std::find_if(list.begin(), list.end(),
                              [&](Instance const& entry) { return entry.id == id && !entry.is_java(); });
    if (found == list.end()) {
        return record;
    }
    auto path = found->folder / k_identity_file;
    auto identity = [&]() -> Result<Identity> {
        auto existing = TRY(read_instance_identity(path));
        if (existing) {
            return *existing;
        }
        return create_identity(found->folder, path);
    }();
    // Only a failure of the identity file is softened into a record without bytes. A failure to
    // lock or to list the instances was already returned above.
    if (!identity) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), identity.error().c_str());
        return record;
    }
    record.bytes = *identity;
    return record;
}

// The checks run in a fixed order: instance, identity, then tag. An instance that is gone
// therefore gives false even when the tag isn't installed either.
Result<bool> record_instance_version(std::optional<std::string_view> id, InstanceIdentity const* identity,
                                     std::string_view tag) {
    auto roots = data_location::current_roots();
    // Taken before the store is read, since the whole file is written back below and a change made
    // between an unlocked read and that write would be lost.
    auto lock = TRY(lock_instances(roots.launcher));
    auto settings = TRY(settings::read_settings_file());
    auto store = TRY(load_instances(roots.launcher));
    auto names = TRY(list_instance_dirs(roots.game));
    auto list = build_instance_list(roots.game, names.value_or(std::vector<std::string>()), &store);
    Instance entry;
    if (id) {
        auto found = std::find_if(list.begin(), list.end(), [&](Instance const& e) { return e.id == *id; });
        if (found == list.end()) {
            return false;
        }
        entry = *found;
    } else {
        entry = selected_instance_in(list, settings);
    }
    // A Java instance has no Varneth version to record, so this is a success with nothing written,
    // whatever the tag or identity.
    if (entry.is_java()) {
        return true;
    }
    // The main entry is exempt because `instance_identity` never gives it bytes. For the others,
    // missing bytes mean the folder can't be shown to be the same one, so nothing is recorded.
    if (identity && entry.kind != InstanceKind::Main) {
        if (!identity->bytes) {
            return false;
        }
        auto path = entry.folder / k_identity_file;
        auto on_disk = read_instance_identity(path);
        if (!on_disk) {
            return fail("{}: {}", path.string(), on_disk.error());
        }
        if (!*on_disk || **on_disk != *identity->bytes) {
            return false;
        }
    }
    auto installed = TRY(versions::try_installed_versions());
    if (std::find(installed.begin(), installed.end(), tag) == installed.end()) {
        return fail(version_store::version_gone_message(tag));
    }
    // With a default of "b", choosing "b" leaves `value` empty and clears an earlier "a", while
    // choosing "a" stores "a".
    auto fallback = versions::default_version_tag(follows(entry.channel), installed, view_of(settings.selected));
    std::optional<std::string> value;
    if (fallback != tag) {
        value = std::string(tag);
    }
    if (entry.version == value) {
        return true;
    }
    // Indexing makes a record for an instance that had none; an existing record keeps its other
    // fields.
    store.instances[entry.id].version = value;
    TRY(write_instances_file(roots.launcher, store));
    return true;
}

Result<bool> set_instance_version(InstanceIdentity const& identity, std::string_view tag) {
    return record_instance_version(identity.id, &identity, tag);
}

Result<void> set_selected_instance_version(std::string_view tag) {
    // The result can be dropped: false comes only from an id that isn't found or an identity that
    // doesn't match, and neither is passed here.
    TRY(record_instance_version(std::nullopt, nullptr, tag));
    return {};
}

Result<void> set_instance_version_by_id(std::string_view id, std::string_view tag) {
    if (!TRY(record_instance_version(id, nullptr, tag))) {
        return fail(instance_gone_message(id));
    }
    return {};
}

Result<void> record_play_time(std::string_view id, std::uint64_t seconds) {
    auto roots = data_location::current_roots();
    auto lock = TRY(lock_instances(roots.launcher));
    auto store = TRY(load_instances(roots.launcher));
    // An id without a record gets one here; it isn't looked up among the instances.
    auto& meta = store.instances[std::string(id)];
    auto limit = std::numeric_limits<std::uint64_t>::max();
    // Compared by subtraction because the sum itself could wrap. With 100 played, 50 more gives
    // 150; with 10 below the limit played, 20 more gives the limit.
    meta.played_secs = meta.played_secs > limit - seconds ? limit : meta.played_secs + seconds;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge unsigned time,
    // so no time is stored.
    meta.last_played = now >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(now)) : std::nullopt;
    return write_instances_file(roots.launcher, store);
}

Result<void> migrate_instance_versions() {
    auto settings = TRY(settings::read_settings_file());
    // Checked without a lock first, so a data folder that has migrated never waits here.
    if (settings.instance_versions_migrated) {
        return {};
    }
    auto roots = data_location::current_roots();
    // The store's lock comes before the settings' lock. Code that holds both must keep this order,
    // or two processes could wait for each other forever.
    auto lock = TRY(lock_instances(roots.launcher));
    auto settings_lock = TRY(settings::lock_settings());
    // Read again because another process may have migrated or changed the settings while this one
    // waited.
    settings = TRY(settings::read_settings_file());
    if (settings.instance_versions_migrated) {
        return {};
    }
    auto installed = TRY(versions::try_installed_versions());
    versions::migrate_following(settings, installed);
    TRY(migrate_instance_versions_locked(roots.game, roots.launcher, installed, settings));
    // Saved after the store is written. If saving fails, the mark isn't on disk and the migration
    // runs again, skipping the instances that already got a version.
    return settings::save_settings(settings);
}

Result<void> migrate_instance_versions_locked(fs::path const& game_root, fs::path const& launcher_root,
                                              std::span<std::string const> installed,
                                              settings::Settings& settings) {
    if (settings.instance_versions_migrated) {
        return {};
    }
    // The selected version if it is still installed, else the first installed one; empty only when
    // nothing is installed.
    std::optional<std::string> preferred;
    if (settings.selected && std::find(installed.begin(), installed.end(), *settings.selected) != installed.end()) {
        preferred = settings.selected;
    } else if (!installed.empty()) {
        preferred = installed.front();
    }
    auto nightly_default = versions::default_version_tag(FollowNightlies::Yes, installed, std::nullopt);
    auto store = TRY(load_instances(launcher_root));
    auto list = TRY(build_instance_list_strict(game_root, store));
    bool changed = false;
    for (auto const& entry : list) {
        if (entry.version || entry.java) {
            continue;
        }
        std::optional<std::string> candidate;
        if (!installed.empty()) {
            candidate = entry.channel == Channel::Nightly ? preferred
                                                          : versions::fallback_version_tag(installed, view_of(preferred));
            if (!candidate) candidate = preferred;
        }
        // Judged with `nightly_default` as the selection, because that is what the settings hold
        // once this function ends. A candidate "a" is recorded when this default is "b", and left
        // out when it is "a" too.
        auto fallback = versions::default_version_tag(follows(entry.channel), installed, view_of(nightly_default));
        if (candidate && candidate != fallback) {
            store.instances[entry.id].version = candidate;
            changed = true;
        } else if (!candidate && fallback) {
            // Reached only when nothing is installed. Indexing alone adds an empty record if there
            // was none, and an existing one stays as it is.
            store.instances[entry.id];
            changed = true;
        }
    }
    if (changed) {
        TRY(write_instances_file(launcher_root, store));
    }
    // Set only after the store was written, so an earlier failure leaves the caller's settings
    // unmarked.
    settings.selected = nightly_default;
    settings.following = nightly_default;
    settings.instance_versions_migrated = true;
    return {};
}

Result<std::vector<std::pair<std::string, std::string>>> collect_instance_versions(
    std::span<std::string const> installed, settings::Settings const& settings) {
    auto roots = data_location::current_roots();
    auto store = TRY(load_instances(roots.launcher));
    auto list = TRY(build_instance_list_strict(roots.game, store));
    std::vector<std::pair<std::string, std::string>> users;
    for (auto const& entry : list) {
        if (entry.version) {
            users.emplace_back(*entry.version, entry.name);
        } else if (!entry.java) {
            // An instance without a recorded version still uses its channel's default, so that
            // version counts as in use. When there is no default, the instance adds no pair.
            if (auto tag = versions::default_version_tag(follows(entry.channel), installed,
                                                        view_of(settings.selected))) {
                users.emplace_back(*tag, entry.name);
            }
        }
    }
    // Taken from the store itself, so a port or pack record counts even if the list doesn't show
    // it. A pair may then repeat, which doesn't matter to `instances_using_version`, as it stops
    // at the first match.
    for (auto const& [id, meta] : store.instances) {
        if (id.find(':') != std::string::npos && meta.version) {
            users.emplace_back(*meta.version, meta.name.value_or(id));
        }
    }
    // Until the migration has run, the selection may still become the recorded version of
    // instances, so it counts as used.
    if (!settings.instance_versions_migrated && settings.selected) {
        users.emplace_back(*settings.selected, std::string(i18n::tr("Varneth")));
    }
    return users;
}

Result<std::optional<std::string>> instances_using_version(std::span<std::string const> installed,
                                                           std::string_view tag) {
    auto settings = TRY(settings::read_settings_file());
    auto users = TRY(collect_instance_versions(installed, settings));
    for (auto const& [version, user] : users) {
        if (version == tag) {
            return std::optional(user);
        }
    }
    return std::optional<std::string>();
}

}  // namespace varneth::instances
