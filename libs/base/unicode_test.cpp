#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varneth::base::unicode {
namespace {

// Forward and back over the same text give the same characters; a broken or cut
// sequence reads as one bad step, never as a character or past the text's end.
TEST(Unicode, WalksCharactersBothWays) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::int32_t> forward;
        std::vector<std::int32_t> backward;
    };
    for (auto const& each : std::vector<Case>{
             {"ascii", "ab", {'a', 'b'}, {'b', 'a'}},
             {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", {0xE9, 0x20AC, 0x1F642},
              {0x1F642, 0x20AC, 0xE9}},
             {"a lone continuation byte", "a\x80", {'a', -1}, {-1, 'a'}},
             {"a cut sequence", "\xE2\x82", {-1}, {-1, -1}},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<std::int32_t> forward;
        for (std::size_t at = 0; at < each.text.size();) forward.push_back(next_code_point(each.text, at));
        std::vector<std::int32_t> backward;
        for (std::size_t at = each.text.size(); at > 0;) backward.push_back(previous_code_point(each.text, at));
        EXPECT_EQ(forward, each.forward);
        EXPECT_EQ(backward, each.backward);
    }
}

TEST(Unicode, PropertiesAndLowerCaseComeFromTheSystemsTables) {
    EXPECT_EQ(to_lower(0xC4), 0xE4);          // Ä
    EXPECT_EQ(to_lower(0x41C), 0x43C);        // Cyrillic М
    EXPECT_TRUE(is_alphanumeric(0x4E2D));     // 中
    EXPECT_FALSE(is_alphanumeric('-'));
    EXPECT_FALSE(is_printable(0x7));
    EXPECT_TRUE(is_grapheme_extend(0x301));   // a combining acute accent
    EXPECT_FALSE(is_grapheme_extend('e'));
    // The full mapping: one character may lower to two, and bad bytes stay as they are.
    EXPECT_EQ(lower("\xC4Rger", LowerRules::Root), "\xC4rger");
    EXPECT_EQ(lower("\xC3\x84RGER", LowerRules::Root), "\xC3\xA4rger");
    EXPECT_EQ(lower("\xC4\xB0", LowerRules::Root), "i\xCC\x87");
}

}  // namespace
}  // namespace varneth::base::unicode
