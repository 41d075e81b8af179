// The internals sync: which of the game's internals a native mod's own code uses, found
// by checking the mod with Cargo in a working copy of its discovered game workspace,
// the launcher itself as the compiler wrapper forcing deprecation warnings on for the
// mod's crate alone, and each use resolved against the game's internals index. The
// mod's folder is never written.
// Thread rule: the calling thread, under the build lock discovery hands over.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_tool_records.hpp"
#include "content/native_projects/game_source.hpp"
#include "content/native_projects/planning.hpp"
#include "mod_package/manifest/build_data.hpp"

namespace varneth::native_projects {

struct CompileError {
    std::string text;
};
// (kind, path) of one use.
struct UsedInternal {
    std::string kind;
    std::string path;
    auto operator<=>(UsedInternal const&) const = default;
};
using CheckMessage = std::variant<std::monostate, CompileError, UsedInternal>;

// Whether the span, or any span of its macro expansion chain, lies in the check crate
// (relative file names are taken from the stage).
bool span_in_crate(native_mods::Span const& span, std::filesystem::path const& crate,
                   std::filesystem::path const& stage);

// One line of `cargo check --message-format=json`: an error of any crate, a
// "varneth-internal:{kind}:{path}" deprecation of the check crate, or nothing.
CheckMessage classify_check_message(std::string_view line, std::filesystem::path const& crate,
                                    std::filesystem::path const& stage);

// The index records of the uses, sorted by kind then path; a module is never listed.
// E_INTERNAL_GATED or E_INTERNAL_MISSING for the first use without an unconditional record.
Result<std::vector<mod_package::manifest::ListedInternal>> resolve_internal_uses(
    mod_package::manifest::ListedInternals const& index, std::string_view mod, std::set<UsedInternal> const& uses);

// The stage copied from the game once (through "{stage}.new"), its Cargo.toml refreshed
// on later runs, and its generated folders removed.
Result<void> prepare_stage(std::filesystem::path const& game, std::filesystem::path const& stage);

// The mod's used internals, resolved.
tl::expected<std::vector<mod_package::manifest::ListedInternal>, NativeError> internals_sync(
    std::filesystem::path const& folder, GameSourcePlace const& place = GameSourcePlace::standard());

}  // namespace varneth::native_projects
