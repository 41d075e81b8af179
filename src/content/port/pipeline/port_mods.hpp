// Which of a port's carried mod packages a game loads together: each package is held
// to the mod-package reader's layout rules, and one whose namespaces (its id among
// them) meet a package accepted before it is left out with a sentence saying which.
// Nothing is copied or written.
// Thread rule: any thread; reads the package folders.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace varneth::port::pipeline {

struct PortMods {
    // In the order of the candidates.
    std::vector<std::filesystem::path> accepted;
    // One per refused candidate: "{path}: {error}" or "{id} not loaded: {clash}".
    std::vector<std::string> problems;
};

// An accepted package while the list is built: its namespaces are its id, then those
// its manifest names.
struct PortMod {
    std::filesystem::path path;
    std::string id;
    std::vector<std::string> namespaces;
};

std::vector<std::filesystem::path> accepted_port_mods(std::span<PortMod const> mods);

PortMods install_port_mods(std::span<std::filesystem::path const> candidates);

}  // namespace varneth::port::pipeline
