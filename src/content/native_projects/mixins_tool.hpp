// The mixins tool `varneth-mixins` that mods with mixin rows are applied with: one
// revision pinned in the launcher, patched with the launcher's own patch, kept in
// native/tools/{revision}/patched-{patch}/bin once per pin. It comes from the
// launcher's release of the pin (its SHA256SUMS proven by the release's signature before any digest in it is believed,
// the archive checked against it, its identity naming this pin, patch and target), or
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
#include "game/releases/release_trust.hpp"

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

// Where the tool comes from and what proves it.
struct MixinsSources {
    MixinsPin pin;
    releases::CodeHost host;
    std::vector<releases::ReleaseKey> keys;
    // The release download folder, without a trailing "/".
    std::string release_folder;
    // The pinned source archive (gzip and tar).
    std::string source_archive;

    // The built-in pin, the standard code host, Varneth's release keys, the release
    // "mixins-tool-{revision}-{patch}" of Varneth's own repository and the tool's
    // source archive.
    static MixinsSources standard();
};

// native/tools/{12 digits of the revision}/patched-{12 digits of the patch's SHA-256}:
// a new patch is a new tool.
fs::path mixins_tools_folder(std::string_view revision, std::string_view patch);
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

}  // namespace varneth::native_projects
