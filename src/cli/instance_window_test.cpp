/*
 * Checks how parse_window_choice reads a window size: accepted spellings give a width and height,
 * the word default gives an empty size, and a refusal quotes the text as given.
 */
#include <gtest/gtest.h>

#include "cli/instance_command.hpp"

namespace varneth::cli {
namespace {

TEST(WindowChoice, SizesDefaultAndRefusals) {
    using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    // The literal is split because a hex escape would also take the digits of 720.
    for (char const* text : {"1280x720", " 1280 X 720 ", "1280\xC3\x97" "720", "+1280x+720"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_window_choice(text).value().size, (Size{{1280, 720}}));
    }
    for (char const* text : {"DEFAULT", " default "}) {
        EXPECT_EQ(parse_window_choice(text).value().size, Size{});
    }
    for (char const* text : {"0x720", "16385x720", "1280x", "x720", "-5x720", "1280*720", "1280x720x1", "+x1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_window_choice(text).error(), std::string(text) + " isn't a window size: 1280x720, or default.");
    }
}

}  // namespace
}  // namespace varneth::cli
