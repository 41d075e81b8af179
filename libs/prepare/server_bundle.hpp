// The pinned server jar in the version's local folder, and the unpacking of a server
// bundle (a jar that carries the real server jar and its libraries inside): each piece
// is checked against the SHA-256 the bundle's own lists give before it is written.
// Varneth never downloads the server: the user names it, or it is already in place.
// Thread rule: any thread; the bundle's libraries are unpacked on the worker pool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "prepare/jar.hpp"
#include "prepare/research_lock.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

// One line of a bundle list: "{sha256}\t{id}\t{path}".
struct BundleEntry {
    std::string digest;
    std::string id;
    std::string path;
    fs::path relative;
};

struct ServerBundle {
    // The jar with the game's server classes.
    fs::path jar;
    // The server's own libraries, in list order; empty for a plain server jar.
    std::vector<fs::path> libraries;
};

// Stages and commits the pinned copy of `source` at `target`; a source that is not a
// regular file gives "Missing {source}. {hint}".
Result<fs::path> pin_copy(fs::path const& target, fs::path const& source, std::string_view expected,
                          std::string_view algorithm, std::string_view hint);

enum class MissingServerJar { Refused, Accepted };

// local/jars/server.jar, copied from `explicit_jar` or VARNETH_SERVER_JAR, or already
// in place with the pinned SHA-1; nothing when it is missing and that is accepted.
Result<std::optional<fs::path>> prepare_server_jar(ResearchLock const& lock,
                                                   std::optional<fs::path> const& explicit_jar,
                                                   MissingServerJar missing);

// The jar itself for a plain server jar; for a bundle, its inner server jar written to
// local/jars/server-game.jar and its libraries below local/libraries/server.
Result<ServerBundle> unpack_server_bundle(fs::path const& local, fs::path const& server_jar,
                                          std::string_view version);

// "Malformed line in {entry}", "Unsafe bundled path: {path}".
Result<std::vector<BundleEntry>> read_bundle_list(Jar const& jar, std::string_view entry);
// "Bundled artifact checksum mismatch: {entry}"; nothing is written then.
Result<void> extract_bundle_entry(Jar const& jar, std::string_view entry, fs::path const& target,
                                  std::string_view expected_sha256);

}  // namespace varneth::prepare
