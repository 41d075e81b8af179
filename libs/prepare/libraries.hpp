// The game's libraries as a version file names them: names from outside turned into
// relative paths that cannot leave their folder, Maven coordinates, and the libraries
// that apply to this machine (Linux on x86-64) under the file's rules.
// Thread rule: any thread; pure functions apart from running "uname -r".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/relative_path.hpp"
#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

// Library paths, asset names and jar entries from outside are checked by base's one
// rule (`base::RelativePath`, `base::is_single_folder_name`) before they are joined.

// A name from a version file, bundle list or asset index as a path that stays below the
// folder it is joined to; nothing for a backslash, a NUL, a leading "/", a ".." component
// or a name of no file (a "." component is dropped, and a name left empty would name the
// folder), and each caller words the refusal for what it was reading.
std::optional<base::RelativePath> safe_relative_path(std::string_view text);

// group:artifact:version[:classifier] as its repository path
// ("net/example/lib/1.2/lib-1.2-natives-linux.jar"); nothing for a malformed coordinate.
std::optional<std::string> maven_path(std::string_view coordinate);

// The (path, sha1) texts of a library's "downloads"."artifact" object.
Result<std::pair<std::string, std::string>> library_artifact(pyjson::Value const& artifact);

// The library's file in an installation's libraries folder: `path` when it is there,
// else the layout that folds the classifier into the artifact name; else `path`, missing.
fs::path locate_library(fs::path const& libraries, std::string_view coordinate, std::string_view path);

// The platform-specific netty transports, which the game runs without.
bool is_netty_native(std::string_view coordinate);

// One library of the version file that applies here; both refer into the version file.
struct LibraryRef {
    std::string_view name;
    pyjson::Value const* artifact;
};

// The libraries whose rules admit Linux on x86-64 and whose classifier names no other
// processor, in file order. Fails with "The version JSON has no libraries", or with the
// regular-expression engine's text for a pattern it refuses.
Result<std::vector<LibraryRef>> platform_libraries(pyjson::Value const& version_json);

}  // namespace varneth::prepare
