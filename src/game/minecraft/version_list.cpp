/*
 * Turns the version manifest's JSON into a list and finds the entry a request names. A fetch takes
 * the text from the host, parses it, and stores it as the local copy after the parse succeeded, so
 * a malformed answer does not replace a good copy. When the fetch or the parse fails, the copy
 * goes through the same parser. Parsing is strict about the outer shape and lenient about entries,
 * and the lookup works on the parsed list alone.
 */
#include "game/minecraft/version_list.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "game/minecraft/java_runtime.hpp"
#include "game/java/version_paths.hpp"

namespace varneth::minecraft {

namespace {

using nlohmann::ordered_json;

// Gives an empty text when the value is not an object, the key is absent or its value is not a
// string, so callers treat the three alike.
std::string text_of(ordered_json const& object, char const* key) {
    auto found = object.is_object() ? object.find(key) : object.end();
    return object.is_object() && found != object.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

}  // namespace

// Release leaves the switch by `break` and shares the final return, which also answers for a value
// outside the enum.
std::string_view version_kind_json(VersionKind kind) {
    switch (kind) {
    case VersionKind::Snapshot: return "snapshot";
    case VersionKind::OldBeta: return "old_beta";
    case VersionKind::OldAlpha: return "old_alpha";
    case VersionKind::Release: break;
    }
    return "release";
}

std::string_view version_kind_name(VersionKind kind) {
    switch (kind) {
    case VersionKind::Snapshot: return "Snapshot";
    case VersionKind::OldBeta: return "OldBeta";
    case VersionKind::OldAlpha: return "OldAlpha";
    case VersionKind::Release: break;
    }
    return "Release";
}

Result<VersionManifest> parse_version_manifest(std::string_view text) {
    auto json = TRY(java::parse_document(text));
    auto versions = json.is_object() ? json.find("versions") : json.end();
    // Asks is_object again because for other JSON `versions` was set to end() without a search.
    if (!json.is_object() || versions == json.end() || !versions->is_array()) {
        return fail("the list has no versions");
    }
    VersionManifest manifest;
    // A list without `latest` is still accepted. Both names then stay empty, and "latest" resolves
    // to an error.
    if (auto latest = json.find("latest"); latest != json.end()) {
        manifest.latest_release = text_of(*latest, "release");
        manifest.latest_snapshot = text_of(*latest, "snapshot");
    }
    for (auto const& entry : *versions) {
        // Filled by position, so the order has to follow the struct's members: id, kind, url,
        // sha1, released. The kind is a placeholder until the type is read below.
        MinecraftVersion version{text_of(entry, "id"), VersionKind::Release, text_of(entry, "url"),
                                 text_of(entry, "sha1"), text_of(entry, "releaseTime")};
        // The id is the one field an entry must have; an absent url, sha1 or time is left empty
        // and the entry is kept.
        if (version.id.empty()) {
            continue;
        }
        std::string type = text_of(entry, "type");
        // A type that is absent or unknown counts as Release.
        version.kind = type == "snapshot"  ? VersionKind::Snapshot
                       : type == "old_beta"  ? VersionKind::OldBeta
                       : type == "old_alpha" ? VersionKind::OldAlpha
                                             : VersionKind::Release;
        manifest.versions.push_back(std::move(version));
    }
    return manifest;
}

Result<VersionManifest> fetch_minecraft_versions_from(std::string const& metadata_host, java::Fetcher const& fetch,
                                                      fs::path const& game) {
    fs::path copy = game / "version_manifest_v2.json";
    // The path starts with a slash, so `metadata_host` is given without one at its end.
    auto fetched = fetch(metadata_host + "/mc/game/version_manifest_v2.json");
    std::string reason;
    if (fetched) {
        auto manifest = parse_version_manifest(*fetched);
        if (manifest) {
            // The copy is a convenience for the next offline start; failing to keep it
            // does not fail the list.
            if (base::create_folders(game)) {
                best_effort(java::write_file_atomically(copy, *fetched));
            }
            return manifest;
        }
        // An answer that arrived but could not be parsed falls through to the copy just as a
        // failed fetch does.
        reason = manifest.error();
    } else {
        reason = fetched.error();
    }
    // Reads at most 64 MiB. If the copy is absent or malformed too, the error below gives the
    // reason the fetch failed, not what was wrong with the copy.
    if (auto kept = base::read_whole_file(copy, 64ull << 20)) {
        if (auto manifest = parse_version_manifest(*kept)) {
            return manifest;
        }
    }
    return fail("Mojang's version list could not be fetched: {}", reason);
}

Result<VersionManifest> fetch_minecraft_versions() {
    auto source = standard_runtime_source();
    if (!source) {
        return fail("Mojang's version list could not be fetched: {}", source.error());
    }
    return fetch_minecraft_versions_from(source->metadata, source->fetch, data_location::launcher_home() / "minecraft");
}

Result<MinecraftVersion> resolve_minecraft_version(VersionManifest const& list, std::string_view request) {
    std::string_view id = request;
    if (request == "latest") {
        id = list.latest_release;
    } else if (request == "latest-snapshot") {
        id = list.latest_snapshot;
    }
    // The first entry with the id wins. The empty check keeps an empty request, or "latest" on a
    // list that names no release, from matching an entry without an id.
    for (auto const& version : list.versions) {
        if (!id.empty() && version.id == id) {
            return version;
        }
    }
    // Names the request as it was written, so a failed "latest" is reported under that word and
    // not as the id it stood for.
    return fail("Mojang's version list has no Minecraft {}", request);
}

}  // namespace varneth::minecraft
