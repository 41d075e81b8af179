// Installs a Java instance's mod loader into the game data folder: Fabric and Quilt
// from the ready profiles of their meta services, Forge and NeoForge through their
// installer. The version folder's ".downloaded" marker says the loader with all its
// libraries is in place; while it stands nothing is installed again.
// Guarantees: every library is checked against its digest before it is written, and
// fetched from https addresses only (loopback aside); the document is written whole.
// Thread rule: the caller's thread (a launch worker); libraries are fetched one after
// the other.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "game/loaders/forge_install/forge_install.hpp"
#include "game/loaders/loader_versions.hpp"

namespace varneth::loaders {

namespace fs = std::filesystem;

using forge_install::ProcessorLimits;
using java::InstallProgress;

struct LoaderInstall {
    Loader loader;
    std::string minecraft;
    fs::path game;
    // The Java that runs a Forge or NeoForge installer's processors.
    fs::path java;
    LoaderHosts hosts;
    ProcessorLimits limits;
};

// The version id now under versions/ holding the loader's document.
Result<std::string> install_loader_profile(LoaderInstall const& install, Fetcher const& fetcher,
                                           InstallProgress const& progress);

// The launch road's rule: nothing when the marker of the loader's version stands,
// else the install and then the marker. The id to launch.
Result<std::string> ensure_loader_profile(LoaderInstall const& install, Fetcher const& fetcher,
                                          InstallProgress const& progress);

}  // namespace varneth::loaders
