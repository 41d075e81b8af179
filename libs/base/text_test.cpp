// UTF-8 checks of names and paths, whose ASCII stretches are passed over eight bytes at
// a time: a bad byte is found wherever it stands.
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varneth::base {
namespace {

TEST(Utf8Check, ABadByteIsFoundAtEveryPlace) {
    struct Case {
        std::string piece;
        bool valid;
    } const cases[] = {
        {"\xc3\xa9", true},          {"\xe2\x82\xac", true},  {"\xf0\x9f\x8e\xae", true},
        {"\xff", false},             {"\xc3", false},         {"\x80", false},
        {"\xe2\x82", false},         {"\xc0\xaf", false},     {"\xed\xa0\x80", false},
    };
    for (auto const& c : cases) {
        for (std::size_t at = 0; at < 18; ++at) {
            SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.piece) << " at " << at);
            EXPECT_EQ(is_valid_utf8(std::string(at, 'a') + c.piece + std::string(17 - at, 'b')), c.valid);
            EXPECT_EQ(is_valid_utf8(std::string(at, 'a') + c.piece), c.valid);
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(64, 'x')));
}

}  // namespace
}  // namespace varneth::base
