/*
 * Turns library names, loader versions and version ids into the paths and names used in a game
 * folder, and reads entries from jars. library_artifact uses the path a library lists and falls
 * back on maven_artifact_path when there is none. The two version path functions check the id
 * before they join it. For jars, open_jar comes first; its result goes to read_jar_entry, on which
 * read_jar_json builds with parse_document.
 */
#include "game/java/version_paths.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

// An installer's entries are a few MiB; the cap only keeps a hostile entry from
// exhausting memory.
constexpr std::size_t k_jar_entry_limit = std::size_t{1} << 30;

// Treats a missing member, another type and an empty text alike, so a caller that gets a value has
// real text in it.
std::optional<std::string> non_empty_text(nlohmann::ordered_json const& object, char const* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<std::string const&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

// "org.a:b:1.0:c@zip" is cut at the "@" into the coordinate and the extension "zip", then at the
// colons into four parts, and gives "org/a/b/1.0/b-1.0-c.zip". Without an "@" the extension is
// "jar".
Result<std::string> maven_artifact_path(std::string_view name) {
    std::string_view coordinate = name;
    std::string_view extension = "jar";
    if (auto at = name.find('@'); at != std::string_view::npos) {
        coordinate = name.substr(0, at);
        extension = name.substr(at + 1);
    }
    std::vector<std::string_view> parts;
    while (true) {
        auto colon = coordinate.find(':');
        parts.push_back(coordinate.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        coordinate = coordinate.substr(colon + 1);
    }
    // Stricter than library_key: a version is required and a fifth part is refused, since a file
    // name cannot be formed otherwise.
    if (parts.size() != 3 && parts.size() != 4) {
        return fail("Bad library name {}", base::quoted_text(name));
    }
    std::string group(parts[0]);
    // Only the group's dots become folders; those in the artifact and version stay, as "1.0" does
    // above.
    std::replace(group.begin(), group.end(), '.', '/');
    std::string file = parts.size() == 3 ? fmt::format("{}-{}.{}", parts[1], parts[2], extension)
                                         : fmt::format("{}-{}-{}.{}", parts[1], parts[2], parts[3], extension);
    return fmt::format("{}/{}/{}/{}", group, parts[1], parts[2], file);
}

Result<LibraryArtifact> library_artifact(nlohmann::ordered_json const& library) {
    // Points into `library` and stays null unless "downloads" and its "artifact" are both objects,
    // so one test below covers every malformed shape.
    nlohmann::ordered_json const* artifact = nullptr;
    if (library.is_object()) {
        auto downloads = library.find("downloads");
        if (downloads != library.end() && downloads->is_object()) {
            auto found = downloads->find("artifact");
            if (found != downloads->end() && found->is_object()) {
                artifact = &*found;
            }
        }
    }
    LibraryArtifact result;
    // The default iterator only fills the other branch; `artifact` is tested before it is
    // compared. The name lookup below does the same with its is_object test.
    auto path = artifact ? artifact->find("path") : nlohmann::ordered_json::const_iterator{};
    if (artifact && path != artifact->end() && path->is_string()) {
        result.path = path->get<std::string>();
    } else {
        auto name = library.is_object() ? library.find("name") : nlohmann::ordered_json::const_iterator{};
        if (!library.is_object() || name == library.end() || !name->is_string()) {
            return fail("A library has no name");
        }
        result.path = TRY(maven_artifact_path(name->get_ref<std::string const&>()));
    }
    // Digest and URL are taken even when the path came from the name. Without an artifact object
    // both stay unset.
    if (artifact) {
        result.sha1 = non_empty_text(*artifact, "sha1");
        result.url = non_empty_text(*artifact, "url");
    }
    return result;
}

// Forge puts the Minecraft version first, Fabric and Quilt put it last. NeoForge names it only for
// 1.20.1: loader 47.1.0 there gives "1.20.1-neoforge-47.1.0", while 20.4.1 on another version
// gives "neoforge-20.4.1".
std::string loader_version_id(LoaderKind kind, std::string_view loader, std::string_view minecraft) {
    switch (kind) {
        case LoaderKind::Fabric: return fmt::format("fabric-loader-{}-{}", loader, minecraft);
        case LoaderKind::Quilt: return fmt::format("quilt-loader-{}-{}", loader, minecraft);
        case LoaderKind::Forge: return fmt::format("{}-forge-{}", minecraft, loader);
        case LoaderKind::Neoforge:
            return minecraft == "1.20.1" ? fmt::format("1.20.1-neoforge-{}", loader) : fmt::format("neoforge-{}", loader);
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new loader is not handled.
    return {};
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view loader_display_name(LoaderKind kind) {
    switch (kind) {
        case LoaderKind::Fabric: return "Fabric";
        case LoaderKind::Quilt: return "Quilt";
        case LoaderKind::Forge: return "Forge";
        case LoaderKind::Neoforge: return "NeoForge";
    }
    return {};
}

Result<fs::path> version_document_path(fs::path const& game, std::string_view id) {
    // Must come before the join, since an id with ".." or a leading slash could lead out of the
    // versions folder.
    TRY(downloads::safe_version_path(id));
    return game / "versions" / std::string(id) / (std::string(id) + ".json");
}

// Only builds the path; whether the marker exists is for the caller to find out.
Result<fs::path> version_marker_path(fs::path const& game, std::string_view id) {
    TRY(downloads::safe_version_path(id));
    return game / "versions" / std::string(id) / ".downloaded";
}

Result<JarFile> open_jar(fs::path const& path) {
    auto archive = archives::ZipArchive::open(path);
    if (!archive) {
        // The reader names the path itself when the file cannot be opened.
        if (archive.error().starts_with(path.string() + ": ")) {
            return fail(archive.error());
        }
        return fail("{}: {}", path.string(), archive.error());
    }
    // The path travels with the open archive so that later failures can name the jar.
    return JarFile{path, std::move(*archive)};
}

std::optional<std::string> read_jar_entry(JarFile const& jar, std::string_view name) {
    // Zip entry names have no leading slash, so "/data/x" is looked up as "data/x".
    while (name.starts_with('/')) {
        name.remove_prefix(1);
    }
    auto index = jar.archive->find(name);
    if (!index) {
        return std::nullopt;
    }
    auto bytes = jar.archive->read(*index, k_jar_entry_limit);
    // An entry that is over the limit or cannot be read gives nothing, just like a missing one, so
    // read_jar_json reports both as "no {name}".
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

Result<nlohmann::ordered_json> read_jar_json(JarFile const& jar, std::string_view name) {
    auto bytes = read_jar_entry(jar, name);
    if (!bytes) {
        return fail("{}: no {}", jar.path.string(), name);
    }
    auto value = parse_document(*bytes);
    if (!value) {
        return fail("{}: {}: {}", jar.path.string(), name, value.error());
    }
    return value;
}

Result<nlohmann::ordered_json> parse_document(std::string_view text) {
    base::JsonReadOptions options;
    // With a repeated key the later value counts: {"a":1,"a":2} reads as 2.
    options.duplicate_keys = base::DuplicateKeys::LastWins;
    return base::parse_json(text, options);
}

std::string compact_json(nlohmann::ordered_json const& value) {
    // An indent of -1 keeps everything on one line, and text outside ASCII is written as it is.
    // Invalid UTF-8 becomes the replacement character; the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string first_word(std::string_view text) {
    // Both views below point into `readable`, so it has to be a named local, and the result is
    // copied out of it. "abc  file.jar" gives "abc", and blank text gives an empty string.
    std::string readable = base::utf8_lossy(text);
    std::string_view rest = base::trim_white_space(readable);
    // A digest is ASCII, so the first ASCII white space ends the word; other white
    // space inside it would only make the digest fail its check.
    auto end = rest.find_first_of(" \t\n\v\f\r");
    return std::string(rest.substr(0, end));
}

}  // namespace varneth::java
