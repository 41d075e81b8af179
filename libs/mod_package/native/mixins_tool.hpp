// The mixins tool that native mods with mixins are built with: its pinned source
// revision, the names derived from the pin and the digest of the launcher's patch to
// it, and the applier of that patch to an unpacked source tree.
// The patch text is a parameter: its contents come with the native-mod build.
// Thread rule: pure functions, but apply_patch reads and writes below its root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::mod_package::native {

inline constexpr std::string_view k_mixins_tool_rev = "e59da9094f0c2fdda6c627fe9eff22dec6a906f0";

// SHA-256 of the patch text, 64 lower-case hexadecimal digits.
std::string patch_digest(std::string_view patch);
// "varneth-mixins-{target}.tar.gz".
std::string prebuilt_tool_archive_name(std::string_view target);
// "rev = ...\npatch = ...\ntarget = ...\n": what a usable tool for the target carries.
std::string tool_identity_text(std::string_view patch, std::string_view target);

// Applies a unified diff below `root`: every changed file computed in memory first,
// written only when all were; no fuzz, hunks placed by their old start. Paths leaving
// the root are refused and files are opened beneath the root without following links.
Result<void> apply_patch(std::filesystem::path const& root, std::string_view patch);

}  // namespace varneth::mod_package::native
