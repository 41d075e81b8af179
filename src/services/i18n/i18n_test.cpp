// Lookups, placeholders, the active language and the built-in tables.
#include "services/i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "services/i18n/translation_table.hpp"

namespace varneth::i18n {
namespace {

// Puts English back after a test that changes the active language.
struct ActiveLanguageGuard {
    // The active language belongs to the whole process, so a test that left another one set would
    // change what later tests read.
    ~ActiveLanguageGuard() { set_language(english); }
};

// Walks the whole list and parses each text directly with from_json, which leaves the build counts
// that other tests check untouched.
TEST(I18n, EveryBuiltInLanguageParsesAsAnObjectOfTexts) {
    for (std::size_t index = 0; index < language_count; ++index) {
        auto language = static_cast<Language>(index);
        SCOPED_TRACE(language_locale_code(language));
        auto text = detail::embedded_translation(language);
        ASSERT_FALSE(text.empty());
        // A file that does not parse would silently show the language in English.
        auto table = detail::TranslationTable::from_json(text);
        // A JSON object without a colon has no entries, as with English's "{}", so only a text
        // that has one must fill the table.
        if (text.find(':') != std::string_view::npos) {
            EXPECT_GT(table.size(), 0u);
        }
    }
    EXPECT_EQ(detail::embedded_translation(0), "{}");
}

// Compares pointers in English, where tr returns the caller's own view, and only contents once a
// language with a table is active. Index 200 is past the list and takes the English path.
TEST(I18n, UntranslatedTextComesBackByteForByte) {
    ActiveLanguageGuard guard;
    std::string text = "Play \xF0\x9F\x8E\xAE {name}";
    EXPECT_EQ(tr(text).data(), text.data());
    // 86 is the last valid index, "vec".
    set_language(86);
    EXPECT_EQ(current_language(), 86);
    EXPECT_EQ(tr(text), text);
    EXPECT_EQ(translate(200, text), text);
}

TEST(I18n, OutOfRangeLanguagesMakeEnglishActive) {
    ActiveLanguageGuard guard;
    // 87 is the first index past the list and 255 the largest a byte holds.
    for (int value : {87, 255, 100}) {
        SCOPED_TRACE(value);
        // Leaves English first; otherwise a set_language that ignored bad values would pass as
        // well.
        set_language(1);
        set_language(static_cast<Language>(value));
        EXPECT_EQ(current_language(), english);
    }
    set_language(86);
    EXPECT_EQ(language_locale_code(current_language()), "vec");
}

TEST(I18n, PlaceholdersAreReplacedInOrder) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> args;
        std::string expected;
    } cases[] = {
        {"{n} and {n}", {{"n", "3"}}, "3 and 3"},
        {"No placeholder", {{"n", "3"}}, "No placeholder"},
        {"{a} and {b}", {{"a", "1"}}, "1 and {b}"},
        {"{a}", {}, "{a}"},
        // The first value holds the second placeholder: the later step replaces it.
        {"{a}", {{"a", "<{b}>"}, {"b", "B"}}, "<B>"},
        // The second value holds the first placeholder: it stays.
        {"{b}", {{"a", "A"}, {"b", "<{a}>"}}, "<{a}>"},
        // Exact names only.
        {"{counts} { count } {count}", {{"count", "7"}}, "{counts} { count } 7"},
        // A value is not scanned again by its own step.
        {"{x}{x}", {{"x", "{x}"}}, "{x}{x}"},
        {"{x}", {{"x", ""}}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        std::string result;
        // An initializer_list cannot be made from a vector at run time, so each argument count has
        // its own call. The default branch reads args[1], so a case may hold two arguments at
        // most.
        switch (c.args.size()) {
            case 0:
                result = tr_with(c.text, {});
                break;
            case 1:
                result = tr_with(c.text, {{c.args[0].first, c.args[0].second}});
                break;
            default:
                result = tr_with(c.text, {{c.args[0].first, c.args[0].second},
                                          {c.args[1].first, c.args[1].second}});
                break;
        }
        EXPECT_EQ(result, c.expected);
    }
}

// The sizes show which inputs are refused as a whole: a number as value, an array at the top, an
// unclosed object and an empty text all give 0. A repeated key counts once.
TEST(I18n, TablesFromTranslationData) {
    struct Case {
        std::string json;
        std::size_t size;
    } cases[] = {
        {R"({"Play": "Jouer", "{count} files": "{count} fichiers"})", 2},
        {R"({"Play": "Jouer", "Play": "Lancer"})", 1},
        {R"({"Play": 3})", 0},
        {R"(["Play"])", 0},
        {R"({"Play": "Jouer")", 0},
        {"", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(detail::TranslationTable::from_json(c.json).size(), c.size);
    }
    auto table =
        detail::TranslationTable::from_json(R"({"Play": "Jouer", "Play": "Lancer", "Empty": ""})");
    // The later of two equal keys wins.
    EXPECT_EQ(table.find("Play"), "Lancer");
    EXPECT_EQ(table.find("Empty"), "");
    // An empty translation is told from a missing key by its pointer alone: "Empty" has one, while
    // "play" has none because keys are compared with their case.
    EXPECT_NE(table.find("Empty").data(), nullptr);
    EXPECT_EQ(table.find("play").data(), nullptr);
}

TEST(I18n, FirstLookupsOfTwoThreadsBuildTheTablesOnce) {
    // Tests share a process in groups; German is read by this test alone.
    constexpr Language german = 3;
    // At most 1 and not exactly 0, since the table may already exist when the tests are repeated
    // within one process.
    EXPECT_LE(detail::translation_table_builds(german), 1);
    // Holds each thread until both have arrived, so that their lookups are likely to overlap and
    // compete for the build.
    std::latch start(2);
    std::string results[2];
    {
        // Both jthreads join at the end of the enclosing block, so the checks after it read
        // results without a race.
        std::jthread first([&] {
            start.arrive_and_wait();
            results[0] = std::string(translate(german, "Settings"));
        });
        std::jthread second([&] {
            start.arrive_and_wait();
            results[1] = std::string(translate(german, "Settings"));
        });
    }
    EXPECT_EQ(detail::translation_table_builds(german), 1);
    EXPECT_EQ(results[0], "Einstellungen");
    EXPECT_EQ(results[1], "Einstellungen");
}

TEST(I18n, ALanguagesTableIsBuiltOnItsFirstLookupAlone) {
    ActiveLanguageGuard guard;
    // Ukrainian and Polish are read by this test alone.
    constexpr Language ukrainian = 6;
    constexpr Language polish = 7;
    // English returns the text before any table is touched, so its count stays 0.
    EXPECT_EQ(tr("Settings"), "Settings");
    EXPECT_EQ(detail::translation_table_builds(english), 0);
    set_language(ukrainian);
    // Choosing a language builds nothing; the tr call that follows does.
    EXPECT_EQ(detail::translation_table_builds(ukrainian), 0);
    EXPECT_EQ(tr("Settings"), "Налаштування");
    EXPECT_EQ(tr_with("Checking {count} mods", {{"count", "3"}}), "Перевірка модів: 3");
    // Two lookups, through tr and tr_with, still make one build.
    EXPECT_EQ(detail::translation_table_builds(ukrainian), 1);
    // Building one language's table must leave its neighbour in the list alone.
    EXPECT_EQ(detail::translation_table_builds(polish), 0);
}

}  // namespace
}  // namespace varneth::i18n
