// The one game release a Varneth source root pins in its "research-lock.json": the
// version, the jar and version-file digests and the Java release it needs; and the
// version's pinned "manifest.json", made only from a version file that matches the pins.
// Thread rule: any thread; `run_prepare_workers` fans out on the worker pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "prepare/discovery.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct ResearchLock {
    std::string version;
    // root/.local/minecraft/{version}: the imported game's jars, libraries and manifest.
    fs::path local;
    pyjson::Value document;
    // "minecraft"."java_major", as the version installer and the launch side read it.
    std::int64_t java_major = 0;
};

// The one reader of "research-lock.json": the document as stored in `root` (a Varneth
// source root; an installed version's folder is one). Every reading of the file starts
// here: the strict one below, the launcher's preparation plan and its prepared-data
// checks. "{path}: {error}" when the file cannot be read or parsed.
Result<pyjson::Value> read_lock_document(fs::path const& root);
// The text member `key` of the stored document's "minecraft" object; nothing when the
// document is no object, "minecraft" is no object or the member is no text.
std::optional<std::string> stored_pin(pyjson::Value const& document, std::string_view key);
// The text items of the array member `key` of "minecraft", in order, others left out;
// empty when there is no such array.
std::vector<std::string> stored_pin_list(pyjson::Value const& document, std::string_view key);

// The stored document read strictly. Failures, in the order tested: "research-lock.json
// has no minecraft", "... has no minecraft version", "Unsafe version identifier in lock
// file", "research-lock.json has no java_major". No Java release is assumed: a lock
// without one fails.
Result<ResearchLock> research_lock_of(fs::path const& root, pyjson::Value document);
// `research_lock_of` the document `read_lock_document` reads, whose failure comes first.
Result<ResearchLock> read_research_lock(fs::path const& root);
// The text member `key` of "minecraft"; "research-lock.json has no minecraft {key}".
Result<std::string> minecraft_pin(ResearchLock const& lock, std::string_view key);
bool manifest_sha1_accepted(ResearchLock const& lock, std::string_view sha1);
bool asset_index_sha1_accepted(ResearchLock const& lock, std::string_view sha1);

// The version file is the pinned one: its "id" is the lock's version, its client and
// server download SHA-1s agree with the pins (both absent counts as agreeing) and its
// "javaVersion"."majorVersion" is the lock's Java major as a whole number.
bool describes_pinned_release(ResearchLock const& lock, pyjson::Value const& version_json);

// Where the rewritten-version-file advice sends the user for Mojang's own copy; the
// launcher passes the address from its table of outside services.
inline constexpr std::string_view k_default_metadata_host = "https://piston-meta.mojang.com";

// The version's "manifest.json" in `lock.local`, made from the installation's version
// file (Mojang's format, or a Prism/MultiMC component converted) when it matches the
// pins, and returned as read back.
Result<pyjson::Value> pin_version_manifest(ResearchLock const& lock, Installation const& installation,
                                        std::string_view metadata_host = k_default_metadata_host);

// The first platform library the installation's libraries folder lacks (a staged copy
// with the pinned SHA-1 under local/libraries/client also counts); nothing when all
// are there or the version file cannot be read.
// The installation path of the first library neither in `libraries` (netty native
// transports aside) nor staged in local/libraries/client with its SHA-1.
std::optional<fs::path> first_unstaged_library(std::vector<LibraryRef> const& list, fs::path const& libraries,
                                               std::optional<fs::path> const& local);
std::optional<fs::path> first_missing_library(fs::path const& libraries, std::optional<fs::path> const& local,
                                              fs::path const& version_json);

// The staged client libraries (local/libraries/client) checked against their SHA-1
// on the worker pool, in library order; an absent netty native transport is left out.
// "Unsafe client library path", "Client dependency checksum changed: {path}".
Result<std::vector<fs::path>> run_prepare_workers(ResearchLock const& lock, pyjson::Value const& manifest);

}  // namespace varneth::prepare
