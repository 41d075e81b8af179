// How the player's game build and another build are named in native-mod notices: by
// the version a Varneth source revision belongs to when it is known, else in words.
// Thread rule: any thread; reads files only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varneth::native_mods {

// True for a 40-character lower-case hexadecimal commit.
bool is_full_commit(std::string_view revision);

// The release a game build belongs to: the one its cached SDK index names, else the
// first installed Nightly whose name ends with the commit's first seven characters;
// nothing for a text that is not a full commit.
std::optional<std::string> release_tag_of_build(std::string_view revision);

// "the {day} update" ("the Oct 15 update") of a Nightly, "the {day}, {time} UTC update"
// when another known release shares its day; none for another name.
std::optional<std::string> update_day_label(std::string_view name);

// A version's label: its update day, else its name.
std::string version_label(std::string_view version);

// The label of the player's build: its version's label (given, or looked up), else
// "your Varneth version" for a full commit, else the revision's first seven characters.
std::string game_build_label(std::string_view revision, std::optional<std::string> const& version);

// The label of another build: its version's label when known, else "another Varneth
// version" for a full commit, else the revision's first seven characters.
std::string other_build_label(std::string_view revision);

// No notice compares two builds by age, so no Nightly order of builds is offered here.

}  // namespace varneth::native_mods
