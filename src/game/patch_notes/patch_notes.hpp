// Release notes, written in Markdown, as plain text for a terminal. Headings,
// paragraphs, numbered and bulleted lists, code, rules and link targets survive as
// plain characters; emphasis, HTML and the markers of images disappear (an image's
// alternative text stays). The Markdown is read as CommonMark without extensions.
// Guarantees: never fails; the result always ends with exactly one line feed and
// carries no white space before it.
// Thread rule: any thread; every call works on its own state.
#pragma once

#include <string>
#include <string_view>

namespace varneth::patch_notes {

std::string render_patch_notes(std::string_view markdown);

// Appends a character reference as md4c hands it over ("&amp;", "&#39;", "&#x1F600;")
// as the character it names; one it does not know stays as written.
void append_entity(std::string& out, std::string_view entity);

}  // namespace varneth::patch_notes
