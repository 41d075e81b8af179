// Small text helpers over UTF-8 that need no locale: validity, and trimming the
// Unicode White_Space characters (not only ASCII spaces).
// Thread rule: pure functions.
#pragma once

#include <string_view>

namespace varneth::base {

bool is_valid_utf8(std::string_view text);

// Drops leading and trailing Unicode White_Space characters. Invalid UTF-8 is kept.
std::string_view trim_white_space(std::string_view text);

}  // namespace varneth::base
