// The partner hosting offer of the chrome: the card with the partner's artwork, logo,
// headline and discount chip, in a full and a compact form, and the small "HIDE"
// control its callers put over it once it has been seen long enough. A click on the
// card opens the partner's referral page in the desktop's browser. The code is the
// same promotional text for every player and is never translated. The pictures are
// built into the program; the card reads no file and no network. The card's clock
// counts its time on screen, which the settings keep, until it may offer "HIDE".
// Thread rule: the UI thread, during a frame and in the clock's ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::partner {

inline constexpr char const* k_discount_code = "WHDATDP52";
inline constexpr std::uint32_t k_highlight = 0x5DD4FB;
// The partner's referral page, opened by a click on the card.
inline constexpr char const* k_referral_url = "https://partner.varneth.dev/ref/varneth";
// Seconds on screen before the card offers "HIDE".
inline constexpr std::uint64_t k_hide_after_secs = 180;
// The clock ticks every this many seconds of open window.
inline constexpr std::uint64_t k_clock_step_secs = 10;

// One tick of the card's clock over the seconds seen so far: the seconds seen now, 10
// more, and whether they are to be saved (at each full minute and at the mark from which
// the card offers "HIDE"; saving every tick would write the settings file six times a
// minute). None once that mark is reached or the card was hidden: the clock stops.
struct ClockTick {
    std::uint64_t seen = 0;
    bool save = false;
};
std::optional<ClockTick> clock_tick(std::uint64_t seen, bool hidden);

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
// "WHDATDP52 · 15% off" in the mono face at `label_size`, its corners the look's thin
// strip's (6 px in glass, square in blocks); `height` the chip's height.
ui::Element discount_chip(palette::Metrics const& metrics, float label_size, float height);

// The card, `width` px wide, with the element id `id` (also its hover group). The
// compact form, for little vertical room, has neither the subtitle nor the button.
// The glass look rounds the body, button and chip; the blocks look draws them square.
ui::Element offer_card(std::string const& id, bool compact, float width, palette::Palette const& palette);
// "HIDE", at the top right of the caller's relatively placed slot; the caller adds
// the click.
ui::Element hide_button(std::string const& id, palette::Palette const& palette);
// The partner's hosting picture, `width` px wide and as high as its proportions give,
// lifted off the page; a click opens the referral page.
ui::Element picture(std::string const& id, float width, palette::Palette const& palette);
// The "PARTNER" caption over the partner's hosting banner, `width` px wide and as high
// as its proportions give; hovering the card lifts the banner and brightens the
// caption, and a click opens the referral page.
ui::Element banner_card(std::string const& id, float width, palette::Palette const& palette);
// Opens the referral page with the desktop's opener; a failure is the toast.
void open_referral();

}  // namespace varneth::partner
