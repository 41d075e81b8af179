#include "window/chrome/partner/partner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/pictures.hpp"

namespace varneth::partner {
namespace {

TEST(Partner, HeadlineColoursOnlyThePhrase) {
    struct Case {
        char const* sentence;
        char const* phrase;
        char const* text;
        char const* coloured;
    };
    for (auto const& c : {Case{"Your Minecraft server, {online}.", "24/7 online", "Your Minecraft server, 24/7 online.", "24/7 online"},
                          Case{"{online}: ton serveur.", "24/7", "24/7: ton serveur.", "24/7"},
                          Case{"Dein Server.", " rund um die Uhr", "Dein Server. rund um die Uhr", " rund um die Uhr"}}) {
        SCOPED_TRACE(c.sentence);
        auto headline = headline_text(c.sentence, c.phrase);
        EXPECT_EQ(headline.text, c.text);
        EXPECT_EQ(headline.text.substr(headline.start, headline.end - headline.start), c.coloured);
    }
}

// Drawn: only the phrase takes the highlight; the chip's code keeps its own colour and
// its discount takes the highlight. The display list keeps ASCII glyphs only.
TEST(Partner, TheDrawnHeadlineAndChipColourOnlyTheirWords) {
    ui::testing::TestWindow window(
        [](ui::Window&) { return ui::div().w(900).flex_col().child(offer_headline()).child(discount_chip(palette::k_glass_metrics, 12, 30)); }, {900, 200});
    std::string coloured;
    std::string plain;
    std::string code;
    for (auto const& primitive : window.draw().primitives) {
        auto const* run = std::get_if<ui::GlyphRun>(&primitive);
        if (!run) continue;
        std::string text;
        for (auto const& glyph : run->glyphs) {
            if (glyph.glyph_id < 128 && glyph.glyph_id != ' ') text += static_cast<char>(glyph.glyph_id);
        }
        if (run->color == ui::Rgba::hex(k_highlight, 1)) {
            coloured += text;
        } else if (run->color == ui::Rgba::hex(0xF1F5F9, 1)) {
            code += text;
        } else {
            plain += text;
        }
    }
    EXPECT_EQ(coloured, "24/7online15%off");
    EXPECT_EQ(code, "WHDATDP52");
    EXPECT_EQ(plain, "YourMinecraftserver,.");
}

// The chip's code, dot and discount stand in one mono line at the size its caller gives.
TEST(Partner, TheChipsWordsShareTheLabelSize) {
    float heights[2] = {0, 0};
    int n = 0;
    for (float size : {11.0f, 12.0f}) {
        ui::testing::TestWindow window([size](ui::Window&) { return ui::div().w(400).child(discount_chip(palette::k_blocks_metrics, size, 30)); }, {400, 100});
        window.draw();
        auto code = window.window.find("code");
        auto discount = window.window.find("discount");
        ASSERT_TRUE(code && discount);
        EXPECT_EQ(code->bounds.size.height, discount->bounds.size.height);
        EXPECT_EQ(window.window.find("partner-chip")->bounds.size.height, 30);
        heights[n++] = code->bounds.size.height;
    }
    EXPECT_LT(heights[0], heights[1]);
}

// The card's caption stands over a 600 px banner of the picture's proportions; the
// pointer anywhere on the card, caption included, lifts the banner and lights the caption.
TEST(Partner, HoveringTheBannerCardLiftsTheBannerAndLightsTheCaption) {
    auto const palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow window(
        [&](ui::Window&) { return ui::div().id("root").p(20).child(banner_card("card", 600, palette)); }, {800, 400});
    auto banner = window.window.find("card/banner").value().bounds;
    EXPECT_FLOAT_EQ(banner.size.height, 220.5f);
    EXPECT_EQ(window.window.find("card/caption")->text_color, palette.ink_muted().rgba());
    auto caption = window.window.find("card/caption").value().bounds;
    EXPECT_LT(caption.origin.y + caption.size.height, banner.origin.y);
    window.send(ui::MouseMoveEvent{window.middle("card/caption"), std::nullopt, {}});
    EXPECT_FLOAT_EQ(window.window.find("card/banner")->bounds.origin.y, banner.origin.y - 2);
    EXPECT_EQ(window.window.find("card/caption")->text_color, palette.ink().rgba());
}

// The picture keeps the banner's 1200 × 441 proportions at any width, is decoded once
// however often it is drawn, and a click opens the referral page in the browser.
TEST(Partner, ThePictureKeepsItsProportionsAndOpensTheReferralPage) {
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "opener");
    stand_ins.add_recorder("xdg-open");
    stand_ins.put_first_on_path(root.env());
    auto const palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow window(
        [&](ui::Window&) { return ui::div().id("root").p(20).child(picture("partner-servers", 300, palette)); }, {800, 400});
    window.draw();
    EXPECT_FLOAT_EQ(window.window.find("partner-servers")->bounds.size.height, 110.25f);
    EXPECT_EQ(glass_ui::partner_banner(), glass_ui::partner_banner());
    ASSERT_TRUE(glass_ui::partner_banner());
    window.click("partner-servers");
    for (int i = 0; i < 2000 && stand_ins.calls("xdg-open").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto calls = stand_ins.calls("xdg-open");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), k_referral_url);
    EXPECT_TRUE(std::string_view(k_referral_url).ends_with("/ref/varneth"));
}

// Without a program to open links the card says so in the reader's language; the
// system's own sentence ("Cannot start xdg-open: ...") stays in the log.
TEST(Partner, WithoutAnOpenerTheCardSaysSoInTheReadersLanguage) {
    testing::TempRoot root;
    root.env().set("PATH", (root.path() / "empty").string());
    auto const palette = palette::build_palette({}, palette::WindowAppearance::Dark);
    ui::testing::TestWindow window(
        [&](ui::Window&) { return ui::div().id("root").p(20).child(picture("partner-servers", 300, palette)); }, {800, 400});
    for (char const* code : {"en", "fr", "de", "ru"}) {
        SCOPED_TRACE(code);
        i18n::set_language(i18n::language_from_code(code));
        window.click("partner-servers");
        auto toast = glass_toast::current();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->message, i18n::tr("Varneth couldn't open it: this computer has no xdg-open, the program that opens "
                                           "links and folders."));
        EXPECT_EQ(toast->message.find("Cannot start"), std::string::npos);
        if (code != std::string_view("en")) {
            EXPECT_EQ(toast->message.find("program that opens"), std::string::npos);
        }
    }
    i18n::set_language(i18n::english);
}

}  // namespace
}  // namespace varneth::partner
