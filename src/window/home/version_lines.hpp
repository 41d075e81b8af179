// The rules of the Versions page's lines that both looks share: a version's name, the
// instances that play it and what the line says of them, the "Use" decision and its
// press, the two-step removal, and which release notes are open.
// Thread rule: the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/home/home.hpp"

namespace varneth::home {

// A native build's display name, else the version's label, else an imported build's,
// else the tag without its leading "v"s.
std::string version_name(std::string_view tag);
// The installed tags, then those being removed, that `keep` takes, in that order.
std::vector<std::string> group_tags(Launcher const& launcher, std::function<bool(std::string const&)> const& keep);
// The names of the Varneth instances that play the version, in list order.
std::vector<std::string> users_of(Launcher const& launcher, std::string_view tag);
// "Used by {names}" (one or two), "Used by {name} and {count} other instances" (three
// or more), "No instance plays it" for an installed version nobody plays, else empty.
std::string users_text(std::vector<std::string> const& users, bool installed);
// The bin's tip for a version with users: "In use by {names}. Pick another version
// for it first." (one), "... for them first." (more).
std::string bin_tip(std::vector<std::string> const& users);
// The detail parts of an installed build: what it was built on, or the game files it
// takes and its file.
std::vector<std::string> build_details(std::string_view tag);

// "Use" for the selected instance: its id and the tip, or none when it would change
// nothing (or it is a Java instance).
std::optional<std::pair<std::string, std::string>> use_choice(Launcher const& launcher, std::string_view tag);
// Records the version for the instance; a failure becomes the line's notice.
void use_version(Launcher& launcher, std::string const& instance_id, std::string const& tag);
// The blocks look's "Remove": the first press on a line asks, the second removes.
void press_remove(Launcher& launcher, std::string const& tag);

// Whether the release's What's new is open; `by_default` before the first click.
bool whats_new_is_open(Launcher const& launcher, std::string const& tag, bool by_default);
// A click on a What's new header: the first click starts from the newest release open.
void toggle_whats_new(Launcher& launcher, std::string const& tag);

}  // namespace varneth::home
