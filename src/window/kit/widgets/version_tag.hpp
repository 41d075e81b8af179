// How a version tag is shown to people, and the big monospaced tag of the version
// rows: a Nightly by its day, an imported build by its import date, any other tag as
// it stands.
// Thread rule: the texts on any thread; `version_tag_text` on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace varneth::widgets {

// How a version is named in lists and choices: a local developer build by its label; a
// native build (its tag starts "native-") by the version it was built from, "{version},
// with your mods", or "A build with your mods" when its record names none; a Nightly by
// its day (`missing_version_label`); "Imported · {date}" for an imported build; else
// the tag as it stands.
std::string version_display_name(std::string_view tag);
// A Nightly by its day, "{date} update" ("Nov 10 update"), with ", {time} UTC" after the
// day when another known release shares it; any other tag unchanged.
std::string missing_version_label(std::string_view tag);
// The version a native build was made from, as its record names it; read once per tag
// for the life of the process. Nothing for any other tag or an unreadable record.
std::optional<std::string> native_build_base_version(std::string_view tag);
// A native build's base as its status line names it: "Nightly MM-DD" for a Nightly, a
// commit's first nine digits and "…", else the text as it stands.
std::string native_base_label(std::string_view base);
// A developer build's label; "Nightly" or "Nightly · {commit}" for a Nightly tag; none
// for any other tag. The two Nightly words are names, never translated.
std::optional<std::string> version_tag_label(std::string_view tag);
// The first 7 characters after the label's " · ", or empty.
std::string short_build_commit(std::string_view tag);
// Its `version_tag_label`, else its import label, else the tag without its leading "v"s.
std::string version_title_text(std::string_view tag);
// The version's name in "Geist Mono" 22 px, line height 28 px, weight 500, no colour:
// `version_title_text`.
ui::Element version_tag_text(std::string_view tag);

}  // namespace varneth::widgets
