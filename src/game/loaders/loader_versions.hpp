// The mod loaders of a Java instance: reading a loader's name, the versions each
// loader offers for a Minecraft version (newest first, each stable or not) from the
// Fabric and Quilt meta services, Forge's maven metadata and promotions, and the
// NeoForge maven's version API, and choosing one of them.
// Thread rule: any plain thread; each call makes one or two requests, one after the
// other, and keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "game/loaders/forge_install/forge_install.hpp"
#include "game/instances/instance_records.hpp"

namespace varneth::loaders {

using forge_install::LoaderHosts;
using java::Fetcher;
using instances::JavaGame;
using instances::Loader;
using instances::LoaderKind;

// "fabric", "quilt", "forge", "neoforge".
std::string_view loader_name(LoaderKind kind);

// The trimmed text compared without ASCII case; "No mod loader {text}: fabric, quilt,
// forge or neoforge.".
Result<LoaderKind> parse_loader(std::string_view text);

struct LoaderVersion {
    std::string version;
    bool stable = false;
    bool operator==(LoaderVersion const&) const = default;
};

// The order of loader versions: core numbers, then a release above its pre-releases,
// then the pre-release identifiers (number, then text).
struct VersionKey {
    std::vector<std::uint64_t> core;
    bool release = true;
    std::vector<std::pair<std::uint64_t, std::string>> pre;
    auto operator<=>(VersionKey const&) const = default;
};
VersionKey version_sort_key(std::string_view version);

// A Fabric or Quilt list: "The loader's version list: {error}", "... is not a list".
Result<std::vector<LoaderVersion>> parse_loader_version_list(std::string_view text);

// Forge's or NeoForge's versions for the Minecraft version, possibly none.
Result<std::vector<LoaderVersion>> forge_loader_versions(LoaderKind kind, std::string_view minecraft,
                                                         Fetcher const& fetcher, LoaderHosts const& hosts);

// Every loader's list, newest first; `no_loader_text` when empty.
Result<std::vector<LoaderVersion>> loader_versions(LoaderKind kind, std::string_view minecraft,
                                                   Fetcher const& fetcher, LoaderHosts const& hosts);
// "{name} has no loader for Minecraft {mc}.", the failure a caller may word its own way.
std::string no_loader_text(LoaderKind kind, std::string_view minecraft);

// No wanted version or "latest" (trimmed): the first stable one; else the first equal
// to it; "{name} has no loader {wanted} for this Minecraft version.".
Result<std::string> choose_loader_version(LoaderKind kind, std::vector<LoaderVersion> const& versions,
                                        std::optional<std::string_view> wanted);

Result<Loader> resolve_loader_version(std::string_view loader, std::string_view minecraft,
                                      std::optional<std::string_view> wanted, Fetcher const& fetcher,
                                      LoaderHosts const& hosts);

// The launcher's fetcher for the loader services: the code host client without its
// token, redirects to https only, and https addresses only (loopback aside).
Fetcher loader_fetcher();

// What an instance can install: its Minecraft version and its loader's name.
struct ContentTarget {
    std::string game_version;
    std::optional<std::string> loader;
    bool operator==(ContentTarget const&) const = default;
};
ContentTarget content_target(JavaGame const& java);

}  // namespace varneth::loaders
