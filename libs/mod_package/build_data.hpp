// What native mods are told about a game build: `layouts.json`, the memory-layout
// fingerprints a package was built against, and `internals.json`, the internal items
// of one build. Both are read strictly and whole, through a cap; nothing is kept
// between calls.
// Thread rule: pure functions; the *_file readers read the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package {

// Library name to type name to a 16-digit lower-case hexadecimal fingerprint.
using Layouts = std::map<std::string, std::map<std::string, std::string>>;

inline constexpr std::size_t k_layouts_limit = 1u << 20;

// The bytes of layouts.json, read by the caller through a cap one byte above the
// limit: "layouts.json: exceeds 1 MiB", "layouts.json is malformed: ...",
// "layouts.json: {library} type {type}: expected 16 lowercase hex digits".
Result<Layouts> read_layouts(std::string_view bytes);
// The same from a file, read through the cap.
Result<Layouts> read_layouts_file(std::filesystem::path const& path);

struct ListedInternal {
    std::string path;
    std::string kind;
    // Non-empty: the item exists only under this condition.
    std::string cfg;
    std::string signature;
    std::string hash;
    // Never matched when a mod's use is resolved.
    bool shape_only = false;
};

struct InternalsFile {
    std::string build_commit;
    std::vector<ListedInternal> internals;
};

// The build-data schema of internals.json, or nothing when absent or null.
Result<std::optional<std::uint64_t>> read_internals_schema(std::string_view json_text);
// The `build` object and the `internals` list of internals.json (schema not looked at).
Result<InternalsFile> read_internals_file(std::string_view json_text);
// The file at `path` with its schema checked first; every failure "{path}: {why}".
Result<InternalsFile> load_internals_file(std::filesystem::path const& path);

}  // namespace varneth::mod_package
