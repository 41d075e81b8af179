// The rules of the Versions page's lines that both looks share: a version's name, the
// instances that play it and what the line says of them, the "Use" decision, the
// two-step removal's first press and the bin's tip, and which release notes are open.
// Giving and removing a version are the window's (`window/root/launcher/version_work.hpp`).
// Thread rule: the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/home/home/home.hpp"

namespace varneth::home {

// A native build's display name, else the version's label, else an imported build's,
// else the tag without its leading "v"s.
std::string version_name(std::string_view tag);
// What an instance's version choice is called on Home, in the blocks header's chooser,
// the instance editor and the versions page: a Java instance's game version with its
// loader ("1.21.1 · Fabric 0.16.5"), "Latest version" for a Varneth instance that
// follows its channel, else `version_display_name` of its pinned version (a release
// by its tag as it stands, "v0.3.0").
std::string version_choice_label(Instance const& entry);
// A local developer build's line: its label, " · " and "Ready" or "Needs preparing";
// none for any other version.
std::optional<std::string> developer_build_status(std::string_view tag, bool prepared);
// The computer a release's missing build is explained for: any other than a Mac, an
// Intel Mac, or an Apple Silicon Mac running the Intel launcher.
enum class BuildPlatform : std::uint8_t { Other, IntelMac, IntelLauncherOnAppleSilicon };
BuildPlatform this_build_platform();
// Why a release offers no install on this computer, and the page that helps, when one does.
struct PlatformBuildNotice {
    std::string text;
    std::optional<std::string> link;
};
// `website` is the launcher links' site, whose install guide the Apple Silicon case names.
PlatformBuildNotice platform_build_notice(BuildPlatform platform, std::string_view website);
// The installed tags, then those being removed, that `keep` takes, in that order.
std::vector<std::string> group_tags(Shared const& shared, operation_queue::OperationQueue const& operations,
                                    std::function<bool(std::string const&)> const& keep);
// The names of the Varneth instances that play the version, in list order.
std::vector<std::string> users_of(Shared const& shared, std::string_view tag);
// "Used by {names}" (one or two), "Used by {name} and {count} other instances" (three
// or more), "No instance plays it" for an installed version nobody plays, else empty.
std::string users_text(std::vector<std::string> const& users, bool installed);
// The bin's tip for a version with users: "In use by {names}. Pick another version
// for it first." (one), "... for them first." (more).
std::string bin_tip(std::vector<std::string> const& users);
// The detail parts of an installed build: what it was built on, or the game files it
// takes and its file. The glass look names a native build's base by its display name
// and adds the build's own tag; the blocks look shows the base as recorded.
std::vector<std::string> build_details(std::string_view tag, bool glass = false);

// "Use" for the selected instance: its id and the tip, or none when it would change
// nothing (or it is a Java instance).
std::optional<std::pair<std::string, std::string>> use_choice(Shared const& shared, std::string_view tag);
// The blocks look's "Remove": the first press on a line asks; true for the second, which
// removes (`launcher::remove_version`).
bool on_remove_pressed(home_state::VersionsPage& page, std::string const& tag);
// The bin's tip while a Varneth instance plays the version, which then stays; none
// when nobody plays it.
std::optional<std::string> in_use_tip(Shared const& shared, std::string_view tag);

// A click on a What's new header: the first click starts from the newest release of a
// loaded list open (`home_state::toggle_whats_new`). `newest` is the first release of
// the list the clicked frame drew, none for an empty one.
void toggle_whats_new(home_state::VersionsPage& page, std::optional<std::string> const& newest, std::string const& tag);

}  // namespace varneth::home
