// The small shared rules of the Java launch road: the check every path from a version
// document, install profile or runtime manifest passes before it is joined under a
// folder, where a maven coordinate lives in a repository, the library record of a
// version document, the version id a loader version gets, the two paths of a version
// folder, and the readers of an open installer jar.
// Thread rule: pure functions; a JarFile is read from one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/instances/instance_records.hpp"

namespace varneth::archives {
class ZipArchive;
}

namespace varneth::java {

namespace fs = std::filesystem;

using instances::LoaderKind;

// "{group path}/{artifact}/{version}/{artifact}-{version}[-{classifier}].{extension}"
// of "group:artifact:version[:classifier][@extension]"; "Bad library name {quoted}".
Result<std::string> maven_artifact_path(std::string_view name);

// Where one library of a version document or install profile lives.
struct LibraryArtifact {
    std::string path;
    // Each only when given as non-empty text.
    std::optional<std::string> sha1;
    std::optional<std::string> url;
};

// From downloads.artifact.path, else from the maven "name" ("A library has no name").
Result<LibraryArtifact> library_artifact(nlohmann::ordered_json const& library);

// "fabric-loader-{l}-{mc}", "quilt-loader-{l}-{mc}", "{mc}-forge-{l}",
// "1.20.1-neoforge-{l}" or "neoforge-{l}".
std::string loader_version_id(LoaderKind kind, std::string_view loader, std::string_view minecraft);

// "Forge", "NeoForge", "Fabric", "Quilt".
std::string_view loader_display_name(LoaderKind kind);

// <game>/versions/<id>/<id>.json and <game>/versions/<id>/.downloaded, after the id
// passed the path check.
Result<fs::path> version_document_path(fs::path const& game, std::string_view id);
Result<fs::path> version_marker_path(fs::path const& game, std::string_view id);

// An open installer jar that knows its path, for messages.
struct JarFile {
    fs::path path;
    std::shared_ptr<archives::ZipArchive> archive;
};

// "{path}: {error}" when the file cannot be opened or is no ZIP archive.
Result<JarFile> open_jar(fs::path const& path);

// The entry's bytes (leading "/" of the name dropped); nothing when absent or
// unreadable.
std::optional<std::string> read_jar_entry(JarFile const& jar, std::string_view name);

// The entry as JSON with its members in order: "{jar}: no {name}",
// "{jar}: {name}: {error}".
Result<nlohmann::ordered_json> read_jar_json(JarFile const& jar, std::string_view name);

// A JSON document as the launch road reads it: members kept in order, a key given
// twice keeps its later value.
Result<nlohmann::ordered_json> parse_document(std::string_view text);

// Compact JSON of a value, invalid UTF-8 shown as U+FFFD.
std::string compact_json(nlohmann::ordered_json const& value);

// The first run of non-white-space characters of a digest text (invalid UTF-8
// replaced first); empty when there is none.
std::string first_word(std::string_view text);

}  // namespace varneth::java
