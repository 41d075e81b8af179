// Installs a Forge or NeoForge loader version the way its installer's client side
// would, without its window: downloads and checks the installer jar, places every
// library, runs the processors, and writes the self-contained version folder
// versions/<id>/ (document and client jar) into the game data folder.
// Guarantees: the installer is used only when its SHA-1 matches the published digest
// text; every library with a listed digest is checked before it is written; loader
// downloads go to https addresses only (loopback aside); the work folder is removed
// whatever the processors gave; the version's jar is replaced by a rename, never
// truncated under a running game. Nothing else is rolled back.
// Thread rule: the caller's thread (a launch worker); library downloads run on at most
// 8 scoped threads that end before it returns.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "game/java/pinned_files.hpp"
#include "game/java/version_paths.hpp"
#include "game/loaders/forge_install/processors.hpp"

namespace varneth::loaders::forge_install {

using java::Fetcher;
using java::LoaderKind;

// The loader services' base addresses (scheme and host, no trailing "/").
struct LoaderHosts {
    std::string fabric_meta;
    std::string quilt_meta;
    std::string forge_maven;
    std::string neoforge_maven;
    std::string maven_central;
    // Forge's file site: the promotions file lives there, not in the maven repository.
    std::string forge_files;
};

// The addresses of the endpoint table.
LoaderHosts standard_loader_hosts();

// The fetcher wrapped so that it refuses anything but an https address (or http on
// this computer): "{url} is not an https address".
Fetcher https_only(Fetcher fetcher);

// Empty when the address may be fetched from; "{url} is not an https address".
Result<void> check_https(std::string_view url);

// The libraries that a processor must produce (destination, listed sha1); the others
// are taken from the installer's maven/ folder or downloaded.
Result<std::vector<std::pair<fs::path, std::optional<std::string>>>> fetch_installer_libraries(
    nlohmann::ordered_json const& libraries, fs::path const& game, java::JarFile const& installer,
    Fetcher const& fetcher);

struct ForgeInstall {
    LoaderKind kind = LoaderKind::Forge;
    std::string loader_version;
    std::string minecraft;
    fs::path game;
    fs::path java;
    LoaderHosts hosts;
    // The time limit and cancel flag; the cancelled text is filled in here.
    ProcessorLimits limits;
};

// The installed version id.
Result<std::string> install_forge(ForgeInstall const& install, Fetcher const& fetcher, InstallProgress const& progress);

}  // namespace varneth::loaders::forge_install
