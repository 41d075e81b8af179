#include "content/native_mods/native_fit.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "game/versions/imported_builds.hpp"
#include "game/versions/installed_versions.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/notices.hpp"

namespace varneth::native_mods {

namespace {

using Key = std::pair<std::string, std::optional<std::string>>;

struct CachedRevision {
    std::chrono::steady_clock::time_point made;
    std::optional<std::string> revision;
};

// A lookup that found nothing is asked again after this long.
constexpr auto k_retry_after = std::chrono::seconds(60);

struct RevisionCache {
    std::mutex mutex;
    std::map<Key, CachedRevision> entries;
};

RevisionCache& revision_cache() {
    static RevisionCache cache;
    return cache;
}

bool is_release_name(std::string_view name) {
    return (name.size() >= 2 && name[0] == 'v' && name[1] >= '0' && name[1] <= '9') || name.starts_with("nightly-");
}

std::optional<std::string> find_revision(std::string const& version, std::optional<std::string> const& base,
                                         RevisionSources const& sources) {
    if (base) {
        return base;
    }
    auto installed = sources.installed_versions();
    auto build = native_build_for(version, installed, IgnoreGiven::No);
    if (!build) {
        return std::nullopt;
    }
    auto revision = version_source_revision(*build);
    if (!revision) {
        return std::nullopt;
    }
    return *revision;
}

}  // namespace

std::optional<std::string> first_release_name(std::span<std::string const> names) {
    for (auto const& name : names) {
        if (is_release_name(name)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> native_build_for(std::optional<std::string> const& version,
                                            std::span<std::string const> installed, IgnoreGiven ignore) {
    if (version) {
        std::string chosen = *version;
        if (auto imported = versions::read_imported_version(chosen)) {
            chosen = imported->base;
        }
        if (ignore == IgnoreGiven::No) {
            for (auto const& name : installed) {
                if (name == chosen) {
                    return chosen;
                }
            }
        }
    }
    return first_release_name(installed);
}

Result<std::string> version_source_revision(std::string_view version) {
    auto record = TRY(read_native_build_record(version));
    if (record) {
        return record->commit;
    }
    // FIXME: a release's or Nightly's revision is in the SDK's signed description of it,
    // which is not read yet; until it is, only a native build's record answers.
    return fail("The Varneth source revision of {} isn't known: only a native build records its own.", version);
}

RevisionSources standard_revision_sources() {
    return {.installed_versions = [] { return versions::installed_versions(); },
            .now = [] { return std::chrono::steady_clock::now(); }};
}

std::optional<std::string> played_game_revision(std::optional<std::string> const& played_version,
                                                RevisionSources const& sources) {
    if (!played_version) {
        return std::nullopt;
    }
    // A native build records the revision it was built from: its base revision.
    std::optional<std::string> base;
    if (auto record = read_native_build_record(*played_version); record && *record) {
        base = (*record)->commit;
    }
    Key key{*played_version, base};
    auto& cache = revision_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.entries.find(key); found != cache.entries.end()) {
            if (found->second.revision) {
                return found->second.revision;
            }
            if (sources.now() - found->second.made < k_retry_after) {
                return std::nullopt;
            }
        }
    }
    auto revision = find_revision(*played_version, base, sources);
    std::lock_guard lock(cache.mutex);
    cache.entries[key] = CachedRevision{sources.now(), revision};
    return revision;
}

std::optional<std::string> native_fit_line(std::optional<std::string> const& played_version, std::string_view pin,
                                           RevisionSources const& sources) {
    auto played = played_game_revision(played_version, sources);
    if (!played) {
        return std::nullopt;
    }
    return native_pin_notice(*played == pin ? std::nullopt : std::optional<std::string>(pin), *played);
}

namespace detail {

void forget_revisions() {
    auto& cache = revision_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

}  // namespace detail

}  // namespace varneth::native_mods
