// The lists staging writes for a staged game source (`internals.json` and
// `points.json` too, in the same manner): `loops.json`, the published
// loops, and `functions.json`, the function index (every function a mixin may target,
// with where it lies and digests of its text, and every refused one with why). Both
// are written byte for byte the same for the same lists: keys in a fixed order, maps in
// the byte order of their keys, non-ASCII kept, control characters escaped, one line
// feed at the end; `loops.json` indented by two spaces, `functions.json` compact.
// Thread rule: plain values and functions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/internals/records.hpp"
#include "mod_api_gen/loops/published_loops.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"

namespace varneth::mod_api_gen {

struct BuildStamp {
    std::string commit;
    bool operator==(BuildStamp const&) const = default;
};

struct ModuleFile {
    std::string path;    // relative to the game source root, '/'-joined
    std::string sha256;  // of the whole file
    bool operator==(ModuleFile const&) const = default;
};

struct CrateModules {
    std::string library;
    std::map<std::string, std::vector<ModuleFile>> modules;  // module path -> files in walk order
    bool operator==(CrateModules const&) const = default;
};

struct Function {
    std::string module;
    std::string file;
    std::uint64_t start = 0;  // the item's bytes, its outer attributes included
    std::uint64_t end = 0;    // exclusive
    std::string signature_hash;
    std::string sha256;
    bool operator==(Function const&) const = default;
};

// A refused function: only MixinCode::NotReplaceable or MixinCode::TargetAmbiguous.
struct Refused {
    MixinCode code = MixinCode::NotReplaceable;
    std::string why;
    bool operator==(Refused const&) const = default;
};

struct FunctionList {
    std::uint32_t schema = 1;
    BuildStamp build;
    std::map<std::string, CrateModules> crates;
    std::map<std::string, Function> functions;
    std::map<std::string, Refused> refused;
    std::set<std::string> staged_exports;  // written only when not empty
    bool operator==(FunctionList const&) const = default;
};

struct LoopList {
    std::uint32_t schema = 1;
    BuildStamp build;
    std::vector<PublishedLoop> loops;
    bool operator==(LoopList const&) const = default;
};

std::string function_list_json(FunctionList const& list);
std::string loop_list_json(LoopList const& list);
// `internals.json`, indented: the entries in the order given, each with `path`, `kind`,
// then `cfg` when not empty, `signature`, `hash`, then `shape_only` when set,
// `opaque_reason` when present and `refs` when not empty.
std::string internals_list_json(BuildStamp const& build, std::vector<InternalEntry> const& entries);
// `points.json`, indented; its `points` stay empty.
std::string points_list_json(BuildStamp const& build);

// The lists read back strictly: the build-data schema first, which must be 1 (its
// refusals name the file: "functions.json has build-data schema 2; ..."), then the
// rest, where keys other than the listed ones are skipped and a refusal code other
// than the two words fails the whole text. Those failures are the JSON reader's
// sentences; the caller names the file.
Result<FunctionList> read_function_list(std::string_view text);
Result<LoopList> read_loop_list(std::string_view text);

}  // namespace varneth::mod_api_gen
