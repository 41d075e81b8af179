// The questions every command and launch asks of the installed versions that need the
// user's settings, translated texts or the prepared data: which installed version a name
// (or no name) means, whether a native build's base is there and prepared, and the
// sentences for a version that is missing or not prepared.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace varneth::version_store {

// The named version when it is installed exactly ("{} is not installed." otherwise);
// without a name the default version (following Nightlies) of the installed list and
// the settings' selection, or `no_version_message` when nothing is installed.
Result<std::string> installed_version_or_hint(std::optional<std::string_view> name);

// "No version is installed yet." and "Run `varneth-launcher install latest` to get
// one.", each translated, joined by one space.
std::string no_version_message();

// The Minecraft version the version's research lock names ("26.3" without one).
std::string version_lock_of(std::string_view name);

// "{version} is not prepared yet. Prepare it first: ..." with the command that prepares
// it from the player's own Minecraft files and the way to take them from Mojang
// instead. Not translated.
std::string unprepared_version_message(std::string_view name);

// What stands between a version (a native build's base in its place) and its start.
struct NativeBuildBase {
    // The version is prepared; its missing data generator reports were filled in.
    struct Ready {};
    // The version (the base, for a native build) must be prepared first.
    struct NeedsPreparation {
        std::string version;
    };
    // A native build whose base is gone: "This native build needs its base version
    // {base}; reinstall it."
    struct Refused {
        std::string message;
    };
    std::variant<Ready, NeedsPreparation, Refused> state;
};

// Asked before a native build or a dedicated server starts. A name whose native record
// doesn't read counts as no native build. Checks the prepared data anew.
NativeBuildBase native_build_base(std::string_view name);

// "{version} is no longer on this computer." (translated)
std::string version_gone_message(std::string_view version);

// The commit a developer build was packaged from, as the `developer.json` of its
// version folder records it: 40 hexadecimal digits, else "Invalid developer build
// revision.".
Result<std::string> read_developer_record(std::filesystem::path const& version_folder);

// For a local developer build (directly, or the base of a native or imported build):
// "Local unsigned developer build · {commit} · {id}" (translated), the commit read from
// the build's `developer.json` ("Unknown commit" when it can't be). Nothing otherwise.
std::optional<std::string> developer_build_label(std::string_view tag);

}  // namespace varneth::version_store
