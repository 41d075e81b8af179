// The mixins road of a native build: the installed mods' `[[native.mixin]]`,
// `[[native.loop]]`, `[[native.module]]`, `[[native.bridge]]` and `[[native.state]]`
// rows turned into a small workspace of game functions copied out of the pinned source
// (the mirror), the pinned `varneth-mixins` tool applied to it ("apply --workspace W
// --mods M --out O"), and the patched crates compiled as rlibs against the prebuilt game
// and the mods' own libraries. Loop rows are checked against the loops the game build
// publishes first, with every E_LOOP_ refusal gathered into one failure.
// Guarantees: "patch-workspace", "patch-mods" and "patch-applied" are rebuilt in the
// output folder on every call, nothing else of it is touched before the compiles; a
// mod's own folder is only read, and every file a row names is read beneath it. The
// tool is fetched once per pin under its folder's ".lock", whose wait stops at the
// build's cancel flag. A patched crate whose fingerprint (the revision, each mod's
// inputs and library, and the patched source's files) is unchanged is not compiled
// again; its fingerprint is written only after the compiler succeeded.
// Thread rule: the native build's thread, under the build lock.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/prebuilt.hpp"
#include "content/native_mods/replacement_summary.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::native_prebuilt {

namespace fs = std::filesystem;

struct PrebuiltMod;

enum class ToolFetched { Downloaded, Built };

// What the road needs from the build driver: where the pinned tool lives and how it
// is fetched, and the pinned game source.
struct MixinServices {
    // The program is {tool_folder}/bin/varneth-mixins; ".lock" and the ".prebuilt-"
    // download folders lie in it too.
    fs::path tool_folder;
    // Puts the program in place (a download or a build from source).
    std::function<Result<ToolFetched>()> fetch_tool;
    // The unpacked game source of a commit, stopped by the build's cancel flag.
    std::function<Result<fs::path>(std::string_view commit)> game_source;
};

// {tool_folder}/bin/varneth-mixins.
fs::path mixins_tool_program(fs::path const& tool_folder);

// The program of the pin, fetched once under the tool folder's ".lock": a second
// process waiting on the lock finds it in place and logs nothing.
Result<fs::path> ensure_mixins_tool(MixinServices const& services);

// The mod's crate files, the helper files its rows name (read beneath its folder) and
// its varneth-mixin.toml, written into `folder` for the tool. A row target found in
// `targets` is written as its mapped path, the others as the row gives them.
Result<void> write_mixin_mod(PrebuiltMod const& mod, fs::path const& folder, std::string_view revision,
                             std::map<std::string, std::string> const& targets = {});

// The tool's "apply --workspace W --mods M --out O" in the pinned toolchain's
// environment, logged as a build step.
Result<void> apply_mixins(native_toolchain::RustToolchain const& toolchain, fs::path const& program,
                          fs::path const& workspace, fs::path const& mods, fs::path const& out);

struct MixinPatch {
    // "patch-applied" when the tool ran, else "patch-workspace".
    fs::path root;
    // The workspace's crates in the generator's order.
    std::vector<std::string> crates;
    std::vector<std::string> redirects;
    // The mods with native rows, in input order.
    std::vector<PrebuiltMod const*> mods;
    native_mods::ReplacementTiming timing;
};

// Nothing when no mod has a native row (nothing read or written), else the patch.
// Failures: the gathered "E_LOOP_UNKNOWN: ..."/"E_LOOP_ENTRY_REPLACED: ..." lines,
// "E_MIXIN_INDEX: ...", the generator's refusals one per line, the tool's failure,
// "{path}: {why}" for files, "Build cancelled".
Result<std::optional<MixinPatch>> prepare_mixin_patch(native_toolchain::RustToolchain const& toolchain,
                                                      fs::path const& sdk, fs::path const& output,
                                                      std::vector<PrebuiltMod const*> const& mods,
                                                      native_mods::Identity const& identity,
                                                      MixinServices const& services);

struct PatchedCrate {
    std::string name;
    fs::path library;
};

struct PatchedCrates {
    std::vector<PatchedCrate> crates;
    std::vector<std::string> redirects;
};

// The patch prepared and each of its crates compiled into {output}/lib{crate}.rlib
// (`game` is the merged prebuilt game), then the function-replacement line logged.
// `libraries` maps a mod id to its compiled library. Nothing when no mod has native
// rows.
Result<std::optional<PatchedCrates>> compile_patched_functions(native_toolchain::RustToolchain const& toolchain,
                                                               fs::path const& game, fs::path const& output,
                                                               std::vector<PrebuiltMod const*> const& mods,
                                                               std::map<std::string, fs::path> const& libraries,
                                                               native_mods::Identity const& identity,
                                                               MixinServices const& services);

}  // namespace varneth::native_prebuilt
