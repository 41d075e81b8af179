/*
 * Maps interface languages between their index, code and displayed name, and picks one from the
 * environment or from a JSON value. A Language is an index into two parallel arrays, the codes and
 * the names. language_from_code is lenient and reduces a locale such as "de_AT.UTF-8" to a known
 * code; system_language feeds it the environment's locales in order of preference. read_language
 * accepts exact codes only and explains a refusal.
 */
#include "services/i18n/languages.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/env.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::i18n {

namespace {

using Json = nlohmann::ordered_json;

// Same order as language_codes: the name at an index belongs to the code at that index. A name too
// many does not compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, language_count> s_names = {
    "English",
    "Français",
    "Русский",
    "Deutsch",
    "简体中文",
    "Español",
    "Українська",
    "Polski",
    "Português (Brasil)",
    "日本語",
    "Türkçe",
    "한국어",
    "Hrvatski",
    "العربية",
    "हिन्दी",
    "Bahasa Indonesia",
    "Português (Portugal)",
    "עברית",
    "Magyar",
    "Română",
    "Dansk",
    "Suomi",
    "Norsk",
    "Български",
    "Slovenčina",
    "Lietuvių",
    "Italiano",
    "Nederlands",
    "Tiếng Việt",
    "ไทย",
    "اردو",
    "Čeština",
    "Svenska",
    "Ελληνικά",
    "فارسی",
    "Català",
    "Eesti",
    "Latviešu",
    "Slovenščina",
    "Српски",
    "Íslenska",
    "Afrikaans",
    "Bahasa Melayu",
    "Беларуская",
    "Azərbaycanca",
    "Oʻzbekcha",
    "Қазақша",
    "ქართული",
    "Հայերեն",
    "Bosanski",
    "Македонски",
    "Shqip",
    "Cymraeg",
    "Gaeilge",
    "Euskara",
    "Galego",
    "Filipino",
    "தமிழ்",
    "Монгол",
    "ລາວ",
    "Soomaali",
    "Frysk",
    "Gàidhlig",
    "Lëtzebuergesch",
    "Кыргызча",
    "ಕನ್ನಡ",
    "Malti",
    "Esperanto",
    "ʻŌlelo Hawaiʻi",
    "Igbo",
    "Latina",
    "Татарча",
    "ייִדיש",
    "Yorùbá",
    "isiZulu",
    "Башҡортса",
    "Brezhoneg",
    "Чӑвашла",
    "Føroyskt",
    "Furlan",
    "Limburgs",
    "Lombard",
    "Occitan",
    "Саха тыла",
    "Davvisámegiella",
    "Ślōnskŏ",
    "Vèneto",
};

// "invalid type: <what the value is>, expected <expected>", in the record reader's words.
std::string type_refusal(Json const& value, std::string_view expected) {
    // A reader that cannot take the value, so that its refusal names the value's kind.
    auto refusal = value.is_string() ? base::read_value<bool>(value).error()
                                     : base::read_value<std::string>(value).error();
    // Cuts at the last "expected ", because the value's own text may come earlier in the message
    // and contain that word too.
    return refusal.substr(0, refusal.rfind("expected ")) + "expected " + std::string(expected);
}

// The exact code's index, or 255.
Language index_of_code(std::string_view code) {
    auto at = std::find(language_codes.begin(), language_codes.end(), code);
    // follow_system doubles as the "not found" result, so callers must compare with it before they
    // use the index.
    return at == language_codes.end() ? follow_system
                                      : static_cast<Language>(at - language_codes.begin());
}

std::string expected_codes() {
    std::string text = "expected one of ";
    for (std::size_t index = 0; index < language_count; ++index) {
        text += fmt::format("{}`{}`", index == 0 ? "" : ", ", language_codes[index]);
    }
    return text;
}

}  // namespace

// The position is the Language value, so inserting or reordering a code shifts the meaning of the
// ones after it, and of the 8 returned in language_from_code. The code also names the language's
// JSON file in embedded_translation.
std::array<std::string_view, language_count> const language_codes = {
    "en", "fr", "ru", "de", "zh",  "es", "uk",  "pl", "pt-br", "ja", "tr",  "ko",  "hr", "ar", "hi",
    "id", "pt", "he", "hu", "ro",  "da", "fi",  "no", "bg",    "sk", "lt",  "it",  "nl", "vi", "th",
    "ur", "cs", "sv", "el", "fa",  "ca", "et",  "lv", "sl",    "sr", "is",  "af",  "ms", "be", "az",
    "uz", "kk", "ka", "hy", "bs",  "mk", "sq",  "cy", "ga",    "eu", "gl",  "fil", "ta", "mn", "lo",
    "so", "fy", "gd", "lb", "ky",  "kn", "mt",  "eo", "haw",   "ig", "la",  "tt",  "yi", "yo", "zu",
    "ba", "br", "cv", "fo", "fur", "li", "lmo", "oc", "sah",   "se", "szl", "vec",
};

std::string_view language_locale_code(Language language) {
    return language_codes[language < language_count ? language : english];
}

std::string_view language_name(Language language) {
    return s_names[language < language_count ? language : english];
}

// Traced for " pt_BR.UTF-8 ": trimmed and lowered to "pt_br.utf-8", cut to "pt_br", written as
// "pt-br", giving 8. An unknown code such as "C" gives follow_system.
Language language_from_code(std::string_view code) {
    auto text = base::ascii_lower(base::trim_white_space(code));
    text = text.substr(0, text.find_first_of("@."));
    std::replace(text.begin(), text.end(), '_', '-');
    // Must come before the region is cut off, or Brazilian Portuguese would end as "pt", index 16.
    if (text == "pt-br") {
        return 8;
    }
    text = text.substr(0, text.find('-'));
    // The two written forms of Norwegian, Bokmål and Nynorsk, share the single entry "no".
    if (text == "nb" || text == "nn") {
        text = "no";
    }
    return index_of_code(text);
}

// Collects candidates from the most to the least preferred and returns the first that has an
// entry; with none it is English, never follow_system.
Language system_language() {
    std::vector<std::string> locales;
    auto add = [&](std::string_view value) {
        if (value.empty()) {
            return;
        }
        std::string locale(value.substr(0, value.find_first_of(".@")));
        std::replace(locale.begin(), locale.end(), '_', '-');
        // Keeps the first place of a repeated locale, as when LC_ALL and LANG are both
        // "fr_FR.UTF-8".
        if (std::find(locales.begin(), locales.end(), locale) == locales.end()) {
            locales.push_back(std::move(locale));
        }
    };
    if (auto list = base::env_value("LANGUAGE")) {
        std::string_view rest = *list;
        // Splits a list such as "xx:de", where "xx" is skipped later and German is chosen. The
        // last piece has no colon after it, so it is added before the loop ends; add drops empty
        // pieces.
        while (true) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    // LC_ALL overrides LC_MESSAGES, which overrides LANG, as in POSIX.
    for (char const* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = base::env_value(name)) {
            add(*value);
        }
    }
    for (auto const& locale : locales) {
        if (auto language = language_from_code(locale); language != follow_system) {
            return language;
        }
    }
    return english;
}

// Takes "fr" or an object with one key and a null value, {"fr": null}.
Result<Language> read_language(Json const& value) {
    std::string code;
    if (value.is_string()) {
        code = value.get<std::string>();
    } else if (value.is_object()) {
        auto const& entries = value.get_ref<Json::object_t const&>();
        if (entries.size() != 1) {
            return fail("invalid length {}, expected map with a single key", entries.size());
        }
        auto const& [key, unit] = *entries.begin();
        if (!unit.is_null()) {
            return fail(type_refusal(unit, "unit"));
        }
        code = key;
    } else {
        return fail(type_refusal(value, "string or map"));
    }
    // Compares the code as written, so "FR" or "fr-FR" is refused here although language_from_code
    // would take both.
    auto language = index_of_code(code);
    if (language == follow_system) {
        return fail("unknown variant `{}`, {}", code, expected_codes());
    }
    return language;
}

}  // namespace varneth::i18n
