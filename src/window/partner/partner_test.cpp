/*
 * Checks the joined headline and its coloured range with the placeholder inside the sentence, at
 * its start and missing.
 */
#include "window/partner/partner.hpp"

#include <gtest/gtest.h>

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
        // Cutting the text by the returned range tests both ends at once: an offset one byte out
        // would lose or gain a character.
        EXPECT_EQ(headline.text.substr(headline.start, headline.end - headline.start), c.coloured);
    }
}

}  // namespace
}  // namespace varneth::partner
