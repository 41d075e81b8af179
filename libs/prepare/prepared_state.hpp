// The check that a version's local folder still holds exactly what the import put
// there and what the research lock pins: the manifest, the client jar, the server
// classes, the server's libraries and the staged client libraries. It only reads,
// hashes and compares, and gives the paths the rest of the preparation works with.
// Thread rule: any thread; the jars and the libraries are checked on the worker pool.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "prepare/pyjson.hpp"
#include "prepare/research_lock.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct PreparedJars {
    std::vector<fs::path> server_classpath;
    // The staged client libraries, as `run_prepare_workers` finds them.
    std::vector<fs::path> client_libraries;
    pyjson::Value manifest;
    // "client" and "server" (the jar holding the server classes).
    std::map<std::string, fs::path> jars;
    // The SHA-256 of each of `jars`, read while checking them (one that could not be
    // read is left out).
    std::map<std::string, std::string> sha256;
    // "prepared.json" says the manifest came from Prism.
    bool prism = false;
    // "prepared.json" says the server side is the client jar.
    bool server_from_client = false;
};

// Failures: "{manifest} is missing: prepare with --prepare first", "Manifest checksum
// changed; prepare again with --prepare", "Manifest version differs from the lock",
// "{client|server} artifact checksum changed; prepare again with --prepare",
// "Unexpected server bundle", "Inner server artifact checksum changed", and those of
// the reads, digests and library checks, unchanged; the client libraries' come last.
Result<PreparedJars> verify(ResearchLock const& lock);

}  // namespace varneth::prepare
