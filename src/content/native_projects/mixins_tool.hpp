// The mixins tool `varneth-mixins` that mods with mixin rows are applied with: one
// revision pinned in the launcher, patched with the launcher's own patch, kept in
// native/tools/{revision}/bin once per pin. It comes from the tool's release (the
// archive checked against the release's SHA256SUMS, its identity naming this pin,
// patch and target), or
// is built from the pinned source: the archive unpacked with every entry name checked,
// the unpacked tree compared with its pinned digest, the patch applied, then installed
// with the pinned toolchain's Cargo. A revision the launcher doesn't pin is never built.
// Guarantees: the prebuilt tool replaces "bin" by one rename after every check passed,
// so a tool that failed a check is never seen; a failed source build leaves no program.
// Thread rule: the native build's thread, under the build lock; downloads and Cargo
// block it and stop at the build's cancel flag.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "game/releases/code_host.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

// What the launcher pins of the tool.
struct MixinsPin {
    // 40 lower-case hexadecimal digits.
    std::string revision;
    // The launcher's patch, applied to the source and named in the tool's identity.
    std::string patch;
    // `source_tree_digest` of the unpacked source archive, before the patch.
    std::string source_tree_sha256;
};

// Where the tool comes from.
struct MixinsSources {
    MixinsPin pin;
    releases::CodeHost host;
    // The release download folder, without a trailing "/".
    std::string release_folder;
    // The pinned source archive (gzip and tar).
    std::string source_archive;

    // The built-in pin, the standard code host, and the tool's release
    // "mixins-{revision}" and source archive on it.
    static MixinsSources standard();
};

enum class MixinsRoad { PrebuiltFirst, FromSource };

// native/tools/{revision}.
fs::path mixins_tools_folder(std::string_view revision);
// {tools}/bin/varneth-mixins.
fs::path mixins_tool_path(fs::path const& tools);

// SHA-256 over every file below the folder in path order: its "/"-joined relative path,
// a NUL, its size as 8 little-endian bytes, its bytes. Links and special files refused.
Result<std::string> source_tree_digest(fs::path const& folder);

enum class PrebuiltTool { Installed, NoPrebuilt };

// The tool from its release for the target, into `{tools}/bin`.
Result<PrebuiltTool> fetch_prebuilt_mixins_tool(MixinsSources const& sources, fs::path const& tools,
                                                std::string_view target);

// The tool built from the pinned source with the toolchain's Cargo, into `{tools}/bin`.
// `announce` logs that no prebuilt exists for the target.
Result<void> build_mixins_tool_from_source(MixinsSources const& sources, bool announce, std::string_view target,
                                           native_toolchain::RustToolchain const& toolchain, fs::path const& tools);

// The program of the revision `mod` asks for, installed once: "{mod} asks for mixins
// tool revision {rev}, which this launcher doesn't pin." for any revision but the pin.
// The toolchain is asked for only when the tool must be built.
Result<fs::path> ensure_mixins_tool(MixinsSources const& sources, std::string_view mod, std::string_view revision,
                                    MixinsRoad road,
                                    std::function<Result<native_toolchain::RustToolchain>()> const& toolchain);

}  // namespace varneth::native_projects
