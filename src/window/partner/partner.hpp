// The pieces of the partner hosting offer that the chrome's card shows: the headline
// with its one coloured phrase, and the discount chip with the code. The code is the
// same promotional text for every player and is never translated; the partner's
// address is never part of these pieces.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace varneth::partner {

inline constexpr char const* k_discount_code = "WHDATDP52";
inline constexpr std::uint32_t k_highlight = 0x5DD4FB;

// The headline's text and the byte range of its coloured phrase.
struct Headline {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
};
// The phrase takes the place of "{online}" in the sentence; a sentence without it
// is followed by the phrase.
Headline headline_text(std::string_view sentence, std::string_view phrase);

// "Your Minecraft server, 24/7 online." with "24/7 online" in the highlight colour.
ui::Element offer_headline();
// "WHDATDP52 · 15% off": `rounded` gives 6 px corners; `code_size` the code's text
// size; `height` the chip's height.
ui::Element discount_chip(bool rounded, float code_size, float height);

}  // namespace varneth::partner
