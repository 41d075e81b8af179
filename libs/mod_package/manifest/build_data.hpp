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

namespace varneth::mod_package::manifest {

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

// The internals of one game build in the file's order; one path may be listed
// several times (other kinds, other conditions, shape-only entries).
using ListedInternals = std::vector<ListedInternal>;

// internals.json's text, in two passes: the build-data schema, which must be 1, then
// `build` (read and dropped) and the `internals` list. Unknown keys are ignored at
// every level. Every message begins with "internals.json"; a JSON reader's error
// ends in " at line L column C".
Result<ListedInternals> parse_internals(std::string_view json_text);
// The file at `path` (read whole through the record cap); every failure "{path}: {why}".
Result<ListedInternals> load_internals(std::filesystem::path const& path);

// Why a mod's declared internal has no usable entry in the list.
enum class InternalFailureKind {
    // Not listed, or listed only for its shape.
    Missing,
    // Listed, but the mod declares another hash; `signature` is the listed one.
    Changed,
    // Listed only under a cfg condition.
    Gated,
    // Declared without a kind and listed with several; `kinds` in byte order.
    Ambiguous,
};

// The native-mod build turns this into its E_INTERNAL_ sentence.
struct InternalFailure {
    InternalFailureKind kind = InternalFailureKind::Missing;
    std::string mod;
    std::string path;
    std::string signature;
    std::vector<std::string> kinds;
};

struct Internal;

// The listed entry a mod's declared internal stands for: the first unconditional,
// declarable entry of its path (and kind, when declared) in file order, whose hash
// equals the declared one when a hash is declared. The reference points into `listed`.
Result<ListedInternal const*, InternalFailure> resolve_listed_internal(ListedInternals const& listed,
                                                                       std::string_view mod,
                                                                       Internal const& declared);

}  // namespace varneth::mod_package::manifest
