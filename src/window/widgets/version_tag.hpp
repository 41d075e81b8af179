// How a version tag is shown to people, and the big monospaced tag of the version
// rows: a Nightly by its name and what follows its date, an imported build by its
// import date, any other tag without its leading "v".
// Thread rule: `version_display_name` on any thread; `version_tag` on the UI thread.
#pragma once

#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace varneth::widgets {

// "Nightly", or "Nightly · {rest}" when the tag goes on after its date; "Imported ·
// {date}" for an imported build; else the tag without its leading "v" characters.
std::string version_display_name(std::string_view tag);
// The display name in "Geist Mono" 22 px, line height 28 px, weight 500, no colour.
ui::Element version_tag(std::string_view tag);

}  // namespace varneth::widgets
