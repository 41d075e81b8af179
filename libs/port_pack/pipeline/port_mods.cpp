/*
 * Decides which mod packages of a port can be loaded together. Each candidate's layout is checked,
 * then its id and namespaces are compared with those of the packages accepted before it, so the
 * order of the candidates decides who wins a clash. Refusals become problem texts and don't stop
 * the rest.
 */
#include "port_pack/pipeline/port_mods.hpp"

#include <fmt/core.h>

#include "mod_package/files/package_content.hpp"
#include "mod_package/files/package_layout.hpp"

namespace varneth::port_pack::pipeline {

PortMods install_port_mods(std::span<std::filesystem::path const> candidates) {
    PortMods mods;
    std::vector<mod_package::files::NamedMod> loaded;
    for (auto const& path : candidates) {
        auto package = mod_package::files::check_package_layout(path);
        if (!package) {
            mods.problems.push_back(fmt::format("{}: {}", path.string(), package.error()));
            continue;
        }
        auto const& manifest = package->manifest;
        // The id goes in as the first namespace, ahead of those the manifest lists.
        mod_package::files::NamedMod candidate{manifest.id, {manifest.id}};
        candidate.namespaces.insert(candidate.namespaces.end(), manifest.namespaces.begin(), manifest.namespaces.end());
        std::optional<std::string> clash;
        for (auto const& earlier : loaded) {
            if ((clash = mod_package::files::find_namespace_clash(earlier, candidate))) break;
        }
        if (clash) {
            mods.problems.push_back(fmt::format("{} not loaded: {}", manifest.id, *clash));
            continue;
        }
        // Only accepted packages are remembered, so a refused one can't block a later one.
        loaded.push_back(std::move(candidate));
        mods.accepted.push_back(path);
    }
    return mods;
}

}  // namespace varneth::port_pack::pipeline
