// The language list, locale codes, the computer's language and the JSON form.
#include "services/i18n/languages.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "support/temp_root.hpp"

namespace varneth::i18n {
namespace {

using Json = nlohmann::ordered_json;

// The checked positions are spread from the first index to the last, so an entry inserted or
// removed in between shifts at least one of them. Inserting one at index 20, for example, would
// move "fil" from 56 to 57.
TEST(Languages, FixedOrderAndNames) {
    EXPECT_EQ(language_locale_code(0), "en");
    EXPECT_EQ(language_locale_code(8), "pt-br");
    EXPECT_EQ(language_locale_code(56), "fil");
    EXPECT_EQ(language_locale_code(86), "vec");
    EXPECT_EQ(language_name(8), "Português (Brasil)");
    EXPECT_EQ(language_name(68), "ʻŌlelo Hawaiʻi");
    EXPECT_EQ(language_name(86), "Vèneto");
    // Past the list: English, never a read past the table.
    EXPECT_EQ(language_locale_code(255), "en");
    // 87 equals language_count, the first index past the end; 255 above is follow_system, which
    // can reach these functions as an ordinary Language value.
    EXPECT_EQ(language_name(87), "English");
}

// Case, outer spaces (no-break ones too), "_" for "-" and a tail from "." or "@" make no
// difference. An unlisted region falls back to its base language: "pt-brx" is not "pt-br", so it
// gives 16, the same as "pt". "nb" and "nn" share index 22. English names and the "C" locale give
// 255, not English.
TEST(Languages, FromCode) {
    struct Case {
        std::string code;
        Language expected;
    } cases[] = {
        {"fr", 1},
        {" FR ", 1},
        {"de_DE.UTF-8", 3},
        {"pt_BR.UTF-8", 8},
        {"pt-br", 8},
        {"pt_PT", 16},
        {"pt", 16},
        {"zh-tw", 4},
        {"nb", 22},
        {"nn_NO", 22},
        {"sr@latin", 39},
        {"haw", 68},
        {"vec", 86},
        {"C", 255},
        {"", 255},
        {"english", 255},
        {"pt-brx", 16},
        {"C.UTF-8", 255},
        {"\u00A0es\u00A0", 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(language_from_code(c.code), c.expected);
    }
}

// A value naming no listed language passes the search on instead of ending it, even in LC_ALL. In
// the "::" row the empty entries, "C.UTF-8" and "POSIX" are all skipped and LANG decides with 3.
TEST(Languages, SystemLanguageWalksTheLocaleVariablesInOrder) {
    struct Case {
        char const* language;
        char const* lc_all;
        char const* lc_messages;
        char const* lang;
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", 3},
        {nullptr, "ja_JP", "fr_FR", "de_DE", 9},
        {nullptr, "", "fr_FR", "de_DE", 1},
        {"C:xx:pt_BR", "ja_JP", nullptr, nullptr, 8},
        {"::", "C.UTF-8", "POSIX", "de", 3},
        {"C", "C", "C", "C", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
                     << (c.lang ? c.lang : "-"));
        testing::ScopedEnv env;
        // All four variables are set or unset for each row, so neither the computer running the
        // test nor the row before can decide a result.
        auto put = [&](char const* name, char const* value) {
            // A null unsets the variable while "" sets it to an empty value; both must let the
            // search move on.
            value ? env.set(name, value) : env.unset(name);
        };
        put("LANGUAGE", c.language);
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(system_language(), c.expected);
    }
}

// A row without an expected index is a refusal. An object needs exactly one member, and its value
// must be null.
TEST(Languages, JsonForm) {
    struct Case {
        std::string json;
        std::optional<Language> expected;
        std::string refusal;
    } cases[] = {
        {R"("fil")", 56, ""},
        {R"("vec")", 86, ""},
        {R"({"fr": null})", 1, ""},
        {R"("pt-BR")", std::nullopt, "unknown variant `pt-BR`, expected one of `en`, `fr`,"},
        {R"("EN")", std::nullopt, "unknown variant `EN`"},
        {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
        {R"(3)", std::nullopt, "invalid type: integer `3`, expected string or map"},
        {R"({"fr": null, "de": null})", std::nullopt, "invalid length 2"},
        {R"({})", std::nullopt, "invalid length 0"},
        {R"({"fr": "x"})", std::nullopt, "invalid type: string \"x\", expected unit"},
        {R"({"xx": null})", std::nullopt, "unknown variant `xx`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = read_language(base::parse_json(c.json).value());
        if (c.expected) {
            // ASSERT rather than EXPECT, because the next line dereferences the result, which
            // holds no language after a refusal.
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read);
            // Only the start is compared, since the full sentence goes on to list the codes.
            EXPECT_TRUE(read.error().starts_with(c.refusal)) << read.error();
        }
    }
}

}  // namespace
}  // namespace varneth::i18n
