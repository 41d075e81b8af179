// How a version tag is shown to people, and the big monospaced tag of the version
// rows: a Nightly by its name and what follows its date, an imported build by its
// import date, any other tag without its leading "v".
// Thread rule: `version_display_name` on any thread; `version_tag` on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace varneth::widgets {

// "Nightly", or "Nightly · {rest}" when the tag goes on after its date; "Imported ·
// {date}" for an imported build; else the tag without its leading "v" characters.
// A native build (its tag starts "native-") by the version it was built from: "{version},
// with your mods", or "A build with your mods" when its record names none.
std::string version_display_name(std::string_view tag);
// The version a native build was made from, as its record names it; read once per tag
// for the life of the process. Nothing for any other tag or an unreadable record.
std::optional<std::string> native_build_base_version(std::string_view tag);
// A native build's base as its status line names it: "Nightly MM-DD" for a Nightly, a
// commit's first nine digits and "…", else the text as it stands.
std::string native_base_label(std::string_view base);
// The display name in "Geist Mono" 22 px, line height 28 px, weight 500, no colour.
ui::Element version_tag_text(std::string_view tag);

}  // namespace varneth::widgets
