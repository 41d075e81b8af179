// The exporter bundle: the exporter sources a Varneth version ships, compiled into a
// folder of classes with a manifest, and the rule that says when a bundle already on
// disk can be used unchanged. A bundle is named by its key, a SHA-256 over the
// compiler settings, the bundle rules, the sources and the research lock; a version
// may ship a ready bundle, else one is compiled into the work folder's cache and
// published there by a single rename, so no reader ever sees half a bundle.
// Thread rule: any thread; `classes` runs on the preparation thread and compiles the
// two sides on the worker pool.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {
class PrepareContext;
}

namespace varneth::prepare::exporters {

namespace fs = std::filesystem;

// The bundle format version and compiler settings; hashed first into every key.
inline constexpr std::string_view k_settings = "exporters-v1 --release -proc:none -encoding UTF-8";
inline constexpr std::string_view k_parity = "mods/varneth/src/test/java/dev/varnethlab/parity";

// Every file below `folder`, following links to folders, sorted by path component by
// component. "{folder}: {error}" when a folder cannot be listed, "{path}: symbolic
// link loop" when a link leads back to a folder already on its own path.
Result<std::vector<fs::path>> files(fs::path const& folder);

// The bundle key of a version root, 64 lower-case hexadecimal digits.
Result<std::string> key(fs::path const& root);

// {relative class path: SHA-256} of every class file of a bundle folder, in sorted
// path order; "Non-Varneth class in exporter bundle: {name}" for a class outside the
// two package folders.
Result<pyjson::Value> outputs(fs::path const& bundle);

// The folder holds a bundle for `key` whose classes are all there and unchanged.
bool valid(fs::path const& folder, std::string_view key);

// The root ships a valid bundle for its own key, so a Java runtime alone will do.
bool available(fs::path const& root);

// The folder of a valid bundle for the run: shipped, cached, or compiled now.
Result<fs::path> classes(PrepareContext& run);

}  // namespace varneth::prepare::exporters
