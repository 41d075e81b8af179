// Reading and writing the settings record.
#include "services/settings/settings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_root.hpp"
#include "services/themes/themes.hpp"
#include "support/settings_print.hpp"

namespace varneth::settings {

namespace {

using themes::Accent;

// The exact text written for a default Settings, compared as a whole, so key order, two-space
// indent and the lack of a final line break all count. Some unset fields appear as null here,
// while others, such as "instance", "glass" and "language", leave no key at all.
constexpr std::string_view default_text = R"({
  "selected": null,
  "following": null,
  "instance_versions_migrated": false,
  "game_architecture": "auto",
  "minecraft_dir": null,
  "server_dir": null,
  "install_new_versions": null,
  "skip_opening": false,
  "appearance": "dark",
  "ping_notice_seen": false,
  "ping_off": false,
  "effects": {
    "glow": true,
    "gradients": true,
    "sheen": true
  },
  "welcomed": false,
  "partner_seen_secs": 0,
  "partner_hidden": false,
  "while_playing": "stay",
  "accent": "violet"
})";

// Checks both directions against one text: the defaults write to it, and it reads back to the
// defaults, so each null stands for an unset field and not for a fault.
TEST(Settings, DefaultsWriteTheAlwaysWrittenKeysInOrder) {
    EXPECT_EQ(settings_json(Settings{}).value(), default_text);
    EXPECT_EQ(parse_settings(default_text).value(), Settings{});
}

// Each case names what a read changes in a default Settings, and the whole record is compared. An
// empty function therefore means that the odd value was dropped and that no other field moved with
// it.
TEST(Settings, LenientReading) {
    struct Case {
        std::string json;
        // What differs from the defaults.
        std::function<void(Settings&)> expected;
    } cases[] = {
        {"{}", [](Settings&) {}},
        {R"({"appearance": "light"})",
         [](Settings& s) {
             // The light appearance is carried over as a theme plus an accent; no other field of
             // the record differs from the defaults afterwards.
             s.theme = "taiga";
             s.accent = themes::accent_from_rgb(0x2B7690);
         }},
        {R"({"appearance": {"light": null}, "theme_accents": {"taiga": "red"}})",
         [](Settings& s) {
             // An object with the name as its key counts the same as the plain word. The accent
             // stored for "taiga" wins over the one that "light" alone would bring, so both fields
             // hold hue 356.
             s.theme = "taiga";
             s.accent = Accent{356.0f, std::nullopt};
             s.theme_accents = {{"taiga", Accent{356.0f, std::nullopt}}};
         }},
        {R"({"appearance": "system", "theme": "nord"})", [](Settings& s) { s.theme = "nord"; }},
        {R"({"appearance": "Light", "welcomed": true})", [](Settings& s) { s.welcomed = true; }},
        {R"({"while_playing": "minimise", "ping_off": true})",
         [](Settings& s) { s.ping_off = true; }},
        {R"({"while_playing": {"hide": null}})",
         [](Settings& s) { s.while_playing = WhilePlaying::Hide; }},
        {R"({"game_architecture": 3})", [](Settings&) {}},
        {R"({"game_architecture": "arm64"})",
         [](Settings& s) { s.game_architecture = GameArchitecture::Arm64; }},
        {R"({"language": "pt-br"})", [](Settings& s) { s.language = 8; }},
        {R"({"language": "pt-BR"})", [](Settings&) {}},
        {R"({"language": null})", [](Settings&) {}},
        {R"({"language": 1})", [](Settings&) {}},
        {R"({"language": {"fr": null}})", [](Settings& s) { s.language = 1; }},
        {R"({"effects": {"glow": false, "sheen": "no", "other": 1}})",
         [](Settings& s) { s.effects.glow = false; }},
        {R"({"effects": []})", [](Settings&) {}},
        {R"({"theme_accents": {"nord": "blue", "taiga": "orange"}})",
         [](Settings& s) {
             // Entries are judged one at a time: "orange" is dropped with its theme, while "blue"
             // stays as hue 212.
             s.theme_accents = {{"nord", Accent{212.0f, std::nullopt}}};
         }},
        {R"({"theme_accents": "blue"})", [](Settings&) {}},
        {R"({"accent": " Purple "})", [](Settings&) {}},
        {R"({"accent": "#bE185d"})",
         [](Settings& s) {
             // Hex digits are read without regard to letter case. This colour becomes hue 322 with
             // an empty second member, unlike "#123456", which is written back as hex in
             // WrittenForms.
             s.accent = Accent{322.0f, std::nullopt};
         }},
        {R"({"accent": "400"})",
         [](Settings& s) {
             // Hues wrap around the circle instead of being refused: 400 - 360 = 40.
             s.accent = Accent{40.0f, std::nullopt};
         }},
        {R"({"accent": "#12345"})", [](Settings&) {}},
        {R"({"accent": "nan"})", [](Settings&) {}},
        {R"({"accent": ""})", [](Settings&) {}},
        {R"({"accent": 212})", [](Settings&) {}},
        {R"({"glass": "6", "blur": 40})", [](Settings& s) { s.blur = 40.0f; }},
        {R"({"reduce_motion": "yes"})", [](Settings&) {}},
        {R"({"reduce_motion": null, "performance": false})",
         [](Settings& s) { s.performance = false; }},
        // A key given twice keeps its last value, nested ones included.
        {R"({"selected": "v0.2.100", "selected": "v0.2.101", "effects": {"glow": false, "glow": true}})",
         [](Settings& s) { s.selected = "v0.2.101"; }},
        {R"({"unknown": [1, 2], "proxy": "http://u:p@proxy:3128", "keep_versions": 18446744073709551615})",
         [](Settings& s) {
             // The unknown key is skipped together with its array, and the proxy text is kept
             // unchanged. The number is 2^64 - 1, the largest a 64-bit unsigned field can hold;
             // one more fails the read, as the next test shows.
             s.proxy = "http://u:p@proxy:3128";
             s.keep_versions = 18446744073709551615u;
         }},
        // The put-off sign-in prompt is remembered; a value that isn't true or false
        // counts as not seen, and the rest of the file still reads.
        {R"({"owner_notice_seen": true})", [](Settings& s) { s.owner_notice_seen = true; }},
        {R"({"owner_notice_seen": "yes", "ping_off": true})", [](Settings& s) { s.ping_off = true; }},
        // The array form holds the fields in order.
        {R"(["v0.2.100", null, true, "x64"])",
         [](Settings& s) {
             // Four elements fill the first four fields in the key order of default_text. The null
             // leaves "following" unset, and fields past the end of the array keep their defaults.
             s.selected = "v0.2.100";
             s.instance_versions_migrated = true;
             s.game_architecture = GameArchitecture::X64;
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        // Starts from fresh defaults for each case, so no change carries over from the case
        // before.
        Settings expected;
        c.expected(expected);
        auto read = parse_settings(c.json);
        // An unreadable case ends the whole test here, because the next line needs a value to
        // dereference. A mere difference is reported and the loop goes on.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, expected);
    }
}

// Counterpart of LenientReading: a bad value in these keys loses the whole record, not just one
// field. The array form is stricter too, as an unknown architecture or accent fails there, while
// as a keyed value it falls back to the default. The array of 35 elements is one longer than the
// record accepts.
TEST(Settings, FaultsOutsideTheRepairedKeysFailTheWholeRead) {
    struct Case {
        std::string json;
        // Holds just the beginning of the message, so a case stays valid when the parser adds more
        // text, such as a position.
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{", "EOF while parsing an object"},
        {R"({"selected": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"skip_opening": null})", "invalid type: null, expected a boolean"},
        {R"({"game_args": null})", "invalid type: null, expected a string"},
        {R"({"keep_versions": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"keep_versions": 18446744073709551616})", "invalid type: floating point"},
        {R"({"partner_seen_secs": 1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"native_mods_allowed_at": "1700000000"})",
         "invalid type: string \"1700000000\", expected u64"},
        {R"("settings")", "invalid type: string \"settings\", expected struct Settings"},
        {R"([null, null, false, "x64", null, null, null, null, null, null, false, null, "", null, "dark", false,
             false, {}, false, 0, false, "stay", "violet", null, null, null, null, null, null, null, null, null,
             {}, null, null])",
         "invalid length 35, expected fewer elements in array"},
        {R"([null, null, false, "risc"])",
         "unknown variant `risc`, expected one of `auto`, `x64`, `arm64`"},
        {R"([null, null, false, "auto", null, null, null, null, null, null, false, null, "", null, "dark", false,
             false, {}, false, 0, false, "stay", "nope"])",
         "nope: a colour name or a hue in degrees"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = parse_settings(c.json);
        // Must stop the test when the read succeeds, since there would be no error to look at
        // below.
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
}

// Fills the fields that need special care in writing, checks pieces of the text, then reads it
// back to show that nothing was lost.
TEST(Settings, WrittenForms) {
    Settings s;
    // An unset instance leaves its key out, unlike an unset install_new_versions, which
    // default_text shows as null.
    s.instance = std::nullopt;
    s.install_new_versions = true;
    // The name lookup ignores case and outer spaces, though the same " Purple " inside a settings
    // file is dropped by the reader. The result is written under the name "violet".
    s.accent = themes::accent_color_from_name(" Purple ").value();
    // Written as 0.7, the shortest digits that give the same float; widened to double first it
    // would come out as 0.699999988. The whole number below keeps its ".0".
    s.glass = 0.7f;
    s.blur = 40.0f;
    s.language = 8;
    // Given with "taiga" first but expected with "nord" first, as the themes are written in name
    // order. A bare hue becomes a string of digits, and an exact colour becomes hex.
    s.theme_accents = {{"taiga", Accent{246.0f, std::nullopt}},
                       {"nord", themes::accent_from_rgb(0x123456)}};
    s.game_args = "-Xmx2G \"quoted\"";
    auto text = settings_json(s).value();
    EXPECT_EQ(text.find("\"instance\""), std::string::npos);
    EXPECT_NE(text.find("\n  \"install_new_versions\": true,\n"), std::string::npos);
    // Searching for the three lines as one piece also proves that these keys follow each other
    // directly.
    EXPECT_NE(text.find("\n  \"accent\": \"violet\",\n  \"glass\": 0.7,\n  \"blur\": 40.0,\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n  \"language\": \"pt-br\",\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"game_args\": \"-Xmx2G \\\"quoted\\\"\",\n"), std::string::npos);
    // The accents close the text as long as owner_notice_seen is false, because that key is left
    // out until it is true; the checks below then find it after them.
    EXPECT_TRUE(text.ends_with(
        "\n  \"theme_accents\": {\n    \"nord\": \"#123456\",\n    \"taiga\": \"246\"\n  }\n}"))
        << text;
    EXPECT_EQ(parse_settings(text).value(), s);
    EXPECT_EQ(text.find("owner_notice_seen"), std::string::npos);
    s.owner_notice_seen = true;
    text = settings_json(s).value();
    EXPECT_TRUE(text.ends_with("\n  },\n  \"owner_notice_seen\": true\n}")) << text;
    EXPECT_EQ(parse_settings(text).value(), s);

    // Accents and numbers come back in their written form.
    struct Case {
        // Each text is read and written again, which shows the normal form: -30 + 360 gives 330,
        // hex letters become small, and a colour with a name is written by that name. 1e300 is too
        // large for a float, and JSON has no infinity, so it is written as null.
        std::string json;
        std::string written;
    } cases[] = {
        {R"({"accent": "#2563EB"})", R"("accent": "blue")"},
        {R"({"accent": "-30"})", R"("accent": "330")"},
        {R"({"accent": "#123456"})", R"("accent": "#123456")"},
        {R"({"accent": "#ABCDEF"})", R"("accent": "#abcdef")"},
        {R"({"blur": 1e300})", R"("blur": null)"},
        {R"({"glass": 1e20})", R"("glass": 1e20)"},
        {R"({"glass": -0.000001})", R"("glass": -1e-6)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto written = settings_json(parse_settings(c.json).value()).value();
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
    }

    // The byte 0xFF never occurs in UTF-8, so this path cannot be put into JSON text. The whole
    // write fails instead of storing a changed path.
    s.minecraft_dir = std::filesystem::path("/home/\xff");
    EXPECT_EQ(settings_json(s).error(), "path contains invalid UTF-8 characters");
}

TEST(Settings, SmallConversions) {
    testing::ScopedEnv env;
    // Only the exact lower-case "light" gives Light. Other case, an empty value, "system" and an
    // unset variable all end in Dark, which is also the fallback passed in.
    for (auto [value, expected] :
         std::initializer_list<std::pair<char const*, Appearance>>{{nullptr, Appearance::Dark},
                                                                   {"light", Appearance::Light},
                                                                   {"Light", Appearance::Dark},
                                                                   {"dark", Appearance::Dark},
                                                                   {"system", Appearance::Dark},
                                                                   {"", Appearance::Dark}}) {
        // A null pointer must not be handed on as text, so the unset case gets a label of its own.
        SCOPED_TRACE(value ? value : "(unset)");
        value ? env.set("VARNETH_LAUNCHER_APPEARANCE", value)
              : env.unset("VARNETH_LAUNCHER_APPEARANCE");
        EXPECT_EQ(appearance_from_environment(Appearance::Dark), expected);
    }
    // These words may be typed loosely: outer spaces and case are ignored, and "minimise" works
    // here although the settings reader ignores it. Shortened words such as "min" don't match.
    EXPECT_EQ(while_playing_from_word("  MINIMISE "), WhilePlaying::Minimize);
    EXPECT_EQ(while_playing_from_word("Keep"), WhilePlaying::Stay);
    EXPECT_EQ(while_playing_from_word("hide"), WhilePlaying::Hide);
    EXPECT_EQ(while_playing_from_word("min"), std::nullopt);
    EXPECT_EQ(while_playing_from_word(""), std::nullopt);
    // Accepts several names for one architecture, without regard to case or outer spaces. A blank
    // text gives nothing rather than Auto, and "x86" is not taken for the 64-bit one.
    EXPECT_EQ(parse_game_architecture(" AUTO "), GameArchitecture::Auto);
    EXPECT_EQ(parse_game_architecture("Default"), GameArchitecture::Auto);
    EXPECT_EQ(parse_game_architecture("x86_64"), GameArchitecture::X64);
    EXPECT_EQ(parse_game_architecture("AArch64"), GameArchitecture::Arm64);
    EXPECT_EQ(parse_game_architecture("x86"), std::nullopt);
    EXPECT_EQ(parse_game_architecture(" "), std::nullopt);

    // With no language in the settings, the environment decides, and German has index 3. Once a
    // language is set, here index 1, it wins although LANGUAGE is unchanged.
    env.set("LANGUAGE", "de_DE");
    Settings s;
    EXPECT_EQ(effective_language(s), 3);
    s.language = 1;
    EXPECT_EQ(effective_language(s), 1);
}

}  // namespace
}  // namespace varneth::settings
