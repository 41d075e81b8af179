/*
 * Checks candidate mod packages in the order given and splits them into accepted paths and problem
 * texts. A package with a bad layout, or one whose names clash with a package taken earlier, adds
 * a problem and is skipped while the rest go on. Order therefore decides who wins a clash: the
 * first one stays.
 */
#include "content/port/pipeline/port_mods.hpp"

#include <fmt/core.h>

#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_layout.hpp"

namespace varneth::port::pipeline {

std::vector<std::filesystem::path> accepted_port_mods(std::span<PortMod const> mods) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(mods.size());
    for (auto const& mod : mods) paths.push_back(mod.path);
    return paths;
}

PortMods install_port_mods(std::span<std::filesystem::path const> candidates) {
    PortMods mods;
    std::vector<PortMod> loaded;
    for (auto const& path : candidates) {
        auto package = mod_package::files::check_package_layout(path);
        if (!package) {
            mods.problems.push_back(fmt::format("{}: {}", path.string(), package.error()));
            continue;
        }
        auto const& manifest = package->manifest;
        // The id counts as a namespace too: id "a" with namespace "b" is compared as {"a", "b"}.
        PortMod candidate{path, manifest.id, {manifest.id}};
        candidate.namespaces.insert(candidate.namespaces.end(), manifest.namespaces.begin(), manifest.namespaces.end());
        mod_package::files::NamedMod const named{candidate.id, candidate.namespaces};
        std::optional<std::string> clash;
        // Refused packages aren't in `loaded`, so they can't block a later one.
        for (auto const& earlier : loaded) {
            clash = mod_package::files::find_namespace_clash({earlier.id, earlier.namespaces}, named);
            if (clash) break;
        }
        if (clash) {
            mods.problems.push_back(fmt::format("{} not loaded: {}", manifest.id, *clash));
            continue;
        }
        loaded.push_back(std::move(candidate));
    }
    mods.accepted = accepted_port_mods(loaded);
    return mods;
}

}  // namespace varneth::port::pipeline
