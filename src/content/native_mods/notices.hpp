// Sentences about native mods that the window and the command line show: which build a
// mod was made for, why a mod can't be built, the build panel's step names and the
// label of the player's own build.
// Thread rule: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "mod_package/files/package_picks.hpp"

namespace varneth::native_mods {

// A refusal of the native-mod build: the mod tools could not be had (its sentence), or
// one mod can't be built for a reason of its own.
using NativeRefusal = std::variant<ModToolsError, PrebuiltRouteError>;

// What the SDK description of a Varneth build says of itself.
struct SdkDescription {
    std::string revision;
    std::optional<std::string> version;
};

// The SDK description the native-mod build keeps of a revision in the SDK cache
// (`launcher_home`/native/sdk/{revision}/sdk.json), as far as naming the build needs
// it. Fails when the revision is not a full commit or no readable description of it
// is cached; nothing is fetched.
Result<SdkDescription> read_sdk_description(std::string_view revision);

// "Made for the Varneth you play" without a pin (the mod was made for the very revision
// the player plays); else which build the pin names, and the player's build when the
// version of the `played` revision is known (from the SDK cache or the installed
// versions).
std::string native_pin_notice(std::optional<std::string> const& pin, std::string_view played);

// The player's sentence of a refusal: a mod's reason in plain words and what to do
// ("... Switch it off to play, or send the log to its author."), where the coded text
// of `prebuilt_route_error_text` is the mod author's; the mod tools' own sentence.
std::string native_refusal_text(NativeRefusal const& refusal);

// 0 "Prepare", 1 "Build", anything else "Install".
std::string native_build_step_label(int step);

// The label of the player's build, from the SDK description when there is one.
std::string i18n_your_version(std::optional<SdkDescription> const& description, std::string_view game_revision);

// One installed package of an instance as the mods lists show it.
struct ModRow {
    // "{folder}/{file}" under the instance folder.
    std::string path;
    // The mod key: its line in `varneth-mods.txt` and the row's title.
    std::string key{};
    // Present for a mod installed from GitHub.
    std::optional<Origin> origin{};
    // False for a package the listing sets aside (one that doesn't read as a package).
    bool active = true;
    bool old_native_format = false;
    bool uses_inject = false;
};

// The warning of an installed mod row, translated, or nothing: an old `.vnmod` file,
// then a package set aside that uses the removed [[inject]] (it shares its id with
// another mod), then one made for the old native mod format.
std::optional<std::string> legacy_package_note(ModRow const& row);

// The same warning for an entry of the browser's listing of the package folders, whose
// marks say what the row's do: a package sharing its id with another is set aside.
std::optional<std::string> installed_package_note(mod_package::files::ListedPackageEntry const& entry);

}  // namespace varneth::native_mods
