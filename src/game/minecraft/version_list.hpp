// Mojang's list of Minecraft: Java Edition versions, fetched from the metadata host
// and kept as a copy in the launcher's game data folder, which serves when the fetch
// fails; and the entry a version request (an id, "latest", "latest-snapshot") names.
// Thread rule: any plain thread; the fetch blocks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/java/pinned_files.hpp"

namespace varneth::minecraft {

namespace fs = std::filesystem;

enum class VersionKind { Release, Snapshot, OldBeta, OldAlpha };

// "release", "snapshot", "old_beta", "old_alpha".
std::string_view version_kind_json(VersionKind kind);
// "Release", "Snapshot", "OldBeta", "OldAlpha".
std::string_view version_kind_name(VersionKind kind);

struct MinecraftVersion {
    std::string id;
    VersionKind kind = VersionKind::Release;
    std::string url;
    // The digest that pins the version file.
    std::string sha1;
    // As Mojang writes it, such as 2024-06-13T08:24:03+00:00.
    std::string released;
    bool operator==(MinecraftVersion const&) const = default;
};

struct VersionManifest {
    std::string latest_release;
    std::string latest_snapshot;
    // In Mojang's order, newest first.
    std::vector<MinecraftVersion> versions;
};

// The manifest's text read into a list: "{reason}" on a malformed list.
Result<VersionManifest> parse_version_manifest(std::string_view text);

// The list from `metadata_host`, its copy written to <game>/version_manifest_v2.json;
// the copy when the fetch fails; else "Mojang's version list could not be fetched:
// {reason}".
Result<VersionManifest> fetch_minecraft_versions_from(std::string const& metadata_host, java::Fetcher const& fetch,
                                                      fs::path const& game);

// The same from Mojang's metadata host of the endpoint table, kept in
// <launcher home>/minecraft.
Result<VersionManifest> fetch_minecraft_versions();

// The entry of an id, or of "latest" (the newest release) or "latest-snapshot";
// "Mojang's version list has no Minecraft {request}".
Result<MinecraftVersion> resolve_minecraft_version(VersionManifest const& list, std::string_view request);

}  // namespace varneth::minecraft
