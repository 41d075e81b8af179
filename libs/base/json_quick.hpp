// The quick road of parse_json: one pass over the text that builds the same tree as
// the full reader for every text the full reader accepts, and gives up on anything
// else (a malformed byte, a key given twice that is refused, a lone surrogate, an
// integer of 19 digits or more, a float beyond a double). The full reader then reads
// the text again and words the refusal, so every error sentence keeps one author.
// Thread rule: a pure function; an array of a megabyte or more is read on up to four
// threads of its own, joined before it returns.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"

namespace varneth::base::detail {

std::optional<nlohmann::ordered_json> quick_parse_json(std::string_view text, JsonReadOptions const& options);

// One value of a larger text, for readers that take a large document one value at a
// time: white space at `at` is skipped, the value read, and `at` left just past it.
// Nothing when the value is not one the quick road takes; `at` then means nothing.
// The depth limit counts from this value.
std::optional<nlohmann::ordered_json> quick_parse_json_value(std::string_view text, std::size_t& at,
                                                             JsonReadOptions const& options);

// One string of a larger text, for readers that build their records straight from
// the text: white space at `at` is skipped, the string decoded and appended to `out`,
// and `at` left just past it. False when there is no string at `at` or it is not one
// the quick road takes; `at` and `out` then mean nothing.
bool quick_read_string(std::string_view text, std::size_t& at, std::string& out);

// Where each element of the array opening at `open` ends (the offset of its following
// ',' or of the closing ']'), found by counting brackets outside strings without
// judging the text, so that readers can share a long array out in stretches of whole
// elements. Nothing when no closing bracket is found.
std::optional<std::vector<std::size_t>> quick_element_ends(std::string_view text, std::size_t open);

}  // namespace varneth::base::detail
