/*
 * Picks the installed version for a native build: the requested one when it is there, else the
 * first one named like a release. Nothing is sorted, so the caller's order decides which release
 * wins.
 */
#include "content/native_mods/native_fit.hpp"

#include <string_view>

#include "game/versions/imported_builds.hpp"

namespace varneth::native_mods {

namespace {

// The size test comes first, so a bare "v" fails before name[1] is read.
bool is_release_name(std::string_view name) {
    return (name.size() >= 2 && name[0] == 'v' && name[1] >= '0' && name[1] <= '9') || name.starts_with("nightly-");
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
        // An imported version is looked up by its base, not its own name.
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

}  // namespace varneth::native_mods
