// The pinned Minecraft: Java Edition version file: the pin record, fetching the file
// from Mojang's metadata host by its SHA-1 when the one on disk is not an accepted one,
// and the small readers the game-files planner uses on it (text fields, safe relative
// paths).
// Guarantees: the version file on disk is replaced only by bytes with the pinned SHA-1,
// written whole through a temporary sibling of its own and a rename.
// Thread rule: any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::downloads {

namespace fs = std::filesystem;

struct MinecraftPin {
    std::string version;
    // 40 hexadecimal digits, or empty.
    std::string client_sha1;
    // The accepted digests of the version file; the first is the one it is fetched by.
    std::vector<std::string> manifest_sha1s;
};

// The pin of one Minecraft version as Mojang's version list names it: the version id
// and the digest of its version file, by which the file is fetched. The client's own
// digest is left empty: it is read from the version file, which that digest pins.
MinecraftPin minecraft_version_request(std::string version, std::string version_file_sha1);

// Fetches a small file whole: the URL's bytes or a failure text.
using FetchFn = std::function<Result<std::string>(std::string const& url)>;
using LineFn = std::function<void(std::string const&)>;

// Makes sure `path` holds a version file with an accepted SHA-1, fetching it by the
// pinned one from a metadata host (Mojang's, a mirror, or a test server) when needed.
Result<void> fetch_mojang_version_file(std::string const& metadata_host, MinecraftPin const& pin,
                                       fs::path const& path, FetchFn const& fetch, LineFn const& report);

// The text under `key` of an object; "The version file has no {key} in {object}".
Result<std::string> version_string_field(nlohmann::ordered_json const* object, std::string_view key);

// The text when it is a safe relative path (no backslash, no leading "/" or "." part,
// no ".." part); "Unsafe path {quoted} in the version file".
Result<std::string> safe_version_path(std::string_view path);

}  // namespace varneth::downloads
