/*
 * Finds the source revision an instance plays and words how a mod's pin compares with it.
 * native_fit_line asks played_game_revision, which pairs the installed version with the commit in
 * its build record and looks that pair up in a shared map. On a miss, find_revision takes the
 * recorded commit or has version_source_revision read that of a matching installed build. Whatever
 * can't be found ends as an empty value, and then there is no line.
 */
#include "content/native_projects/fit_line.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "content/native_mods/build_record.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_mods/notices.hpp"
#include "content/native_projects/build_ids.hpp"
#include "content/native_sdk/sdk_cache.hpp"
#include "game/instances/installed_version.hpp"
#include "game/versions/installed_versions.hpp"

namespace varneth::native_projects {

namespace {

// The version the instance plays and the base revision its native build record gives.
using Key = std::pair<std::string, std::optional<std::string>>;

// An empty revision is a remembered miss. Only then does the time matter, as a found revision
// doesn't expire.
struct CachedRevision {
    std::chrono::steady_clock::time_point made;
    std::optional<std::string> revision;
};

// A look-up that found nothing is asked again after this long.
constexpr auto k_retry_after = std::chrono::seconds(60);

struct RevisionCache {
    std::mutex mutex;
    std::map<Key, CachedRevision> entries;
};

// A static inside the function is made on first use, and the language makes that safe from several
// threads.
RevisionCache& revision_cache() {
    static RevisionCache s_cache;
    return s_cache;
}

std::optional<std::string> find_revision(std::string const& version, std::optional<std::string> const& base,
                                         RevisionSources const& sources) {
    if (base) {
        return base;
    }
    auto installed = sources.installed_versions();
    auto build = native_mods::native_build_for(version, installed, native_mods::IgnoreGiven::No);
    if (!build) {
        return std::nullopt;
    }
    auto revision = version_source_revision(*build);
    if (!revision) {
        return std::nullopt;
    }
    return std::move(*revision);
}

}  // namespace

Result<std::string> version_source_revision(std::string_view version) {
    auto record = TRY(native_mods::read_native_build_record(version));
    if (record) {
        return std::move(record->commit);
    }
    // A developer build's revision is in its own folder; nothing is fetched for it.
    if (version.size() >= 10 && version.starts_with("developer-")) {
        // Returned even when it fails: a developer build never falls through to the SDK cache.
        return version_build_commit(version);
    }
    if (auto kept = native_sdk::kept_sdk_build_of_version(version)) {
        return std::move(*kept);
    }
    return fail("The Varneth source revision of {} isn't known yet.", version);
}

RevisionSources standard_revision_sources() {
    return {.installed_versions = [] { return versions::installed_versions(); },
            .now = [] { return std::chrono::steady_clock::now(); }};
}

std::optional<std::string> played_game_revision(instances::Instance const& instance, RevisionSources const& sources) {
    if (instance.java) {
        return std::nullopt;
    }
    auto version = instances::installed_version_for_instance(instance);
    if (!version) {
        return std::nullopt;
    }
    // A native build records the revision it was built from: its base revision.
    std::optional<std::string> base;
    // Read on every call, before the cache, because the commit is part of the key: a version
    // rebuilt from another commit gets a new entry, not the old answer. A record that can't be
    // read counts as none.
    if (auto record = native_mods::read_native_build_record(*version); record && *record) {
        base = (*record)->commit;
    }
    Key key{*version, base};
    auto& cache = revision_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.entries.find(key); found != cache.entries.end()) {
            if (found->second.revision) {
                return found->second.revision;
            }
            // A miss stored at second 0 still answers at second 59; at second 60 the search runs
            // again.
            if (sources.now() - found->second.made < k_retry_after) {
                return std::nullopt;
            }
        }
    }
    // Runs without the mutex, so slow disk reads don't hold up other threads.
    auto revision = find_revision(*version, base, sources);
    std::lock_guard lock(cache.mutex);
    // The time is taken after the search, so the wait counts from its end. Assigning also replaces
    // an expired miss.
    cache.entries[key] = CachedRevision{sources.now(), revision};
    return revision;
}

std::optional<std::string> native_fit_line(instances::Instance const& instance, std::string_view pin,
                                           RevisionSources const& sources) {
    auto played = played_game_revision(instance, sources);
    if (!played) {
        return std::nullopt;
    }
    // An empty pin tells the notice that the two revisions match.
    if (*played == pin) {
        return native_mods::native_pin_notice(std::nullopt, *played);
    }
    return native_mods::native_pin_notice(std::string(pin), *played);
}

namespace detail {

void forget_revisions() {
    auto& cache = revision_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

}  // namespace detail

}  // namespace varneth::native_projects
