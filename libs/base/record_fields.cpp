/*
 * Reads the JSON shapes that record readers share and turns each refusal into a sentence. The
 * functions that return a Result pass the first failure straight up, so no half-built list or map
 * gets out. The raw-field helpers look a name up through the RecordReader and differ only in how
 * they treat an absent or null field. The word readers give an index into the caller's word list,
 * so the order of that list must match the enumeration it stands for.
 */
#include "base/record_fields.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace varneth::base {

namespace {

using Json = nlohmann::ordered_json;

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": the JSON reader's own wording.
std::string expected_words(std::span<std::string_view const> words) {
    // Two words get their own form, so the "one of" wording is kept for three or more.
    if (words.size() == 2) {
        return fmt::format("`{}` or `{}`", words[0], words[1]);
    }
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += fmt::format("{}`{}`", i == 0 ? "" : ", ", words[i]);
    }
    // A single word stands bare, as "`a`", while three give "one of `a`, `b`, `c`".
    return words.size() == 1 ? text : "one of " + text;
}

std::optional<std::size_t> find_word(std::string_view word, std::span<std::string_view const> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == word) return i;
    }
    return std::nullopt;
}

// "invalid type: <what the value is>, expected <expected>", worded as the shared
// reader words its own refusals.
std::string invalid_type(Json const& value, std::string_view expected) {
    // The wording is borrowed by asking for a type the value can't be: a string is read as bool,
    // anything else as a string. The map to false only gives both branches the same value type.
    auto refusal = value.is_string() ? base::read_value<bool>(value) : base::read_value<std::string>(value).map([](auto const&) { return false; });
    auto text = refusal ? std::string("invalid type") : refusal.error();
    // Cuts at the last ", expected " so the caller's expectation replaces the reader's. Where that
    // phrase is missing, rfind gives npos and the whole text is kept.
    return fmt::format("{}, expected {}", text.substr(0, text.rfind(", expected ")), expected);
}

}  // namespace

Result<std::size_t> read_word(Json const& value, std::span<std::string_view const> words) {
    std::string const* word = nullptr;
    if (value.is_string()) {
        word = &value.get_ref<std::string const&>();
    } else if (value.is_object()) {
        auto const& entries = value.get_ref<Json::object_t const&>();
        // Checked before front(), which is undefined on an empty object.
        if (entries.size() != 1) {
            return fail("invalid length {}, expected a map of one variant", entries.size());
        }
        if (!entries.front().second.is_null()) {
            return fail("invalid type: a variant with a value, expected a unit variant");
        }
        // Points into `value` without copying, so both accepted forms share the lookup below.
        word = &entries.front().first;
    } else {
        return fail(invalid_type(value, "string or map"));
    }
    if (auto index = find_word(*word, words)) {
        return *index;
    }
    return fail("unknown variant `{}`, expected {}", *word, expected_words(words));
}

// Accepts just what read_word accepts. An unknown word, a wrong type and an object of another
// shape all give nullopt, so the caller can't tell them apart.
std::optional<std::size_t> read_word_leniently(Json const& value, std::span<std::string_view const> words) {
    if (value.is_string()) {
        return find_word(value.get_ref<std::string const&>(), words);
    }
    if (value.is_object()) {
        auto const& entries = value.get_ref<Json::object_t const&>();
        if (entries.size() == 1 && entries.front().second.is_null()) {
            return find_word(entries.front().first, words);
        }
    }
    return std::nullopt;
}

Result<std::vector<std::string>> read_text_list(Json const& value) {
    if (!value.is_array()) {
        return fail(invalid_type(value, "a sequence"));
    }
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (auto const& element : value) {
        texts.push_back(TRY(base::read_value<std::string>(element)));
    }
    return texts;
}

Result<std::map<std::string, std::string>> read_text_map(Json const& value) {
    std::map<std::string, std::string> map;
    for (auto const& [key, entry] : TRY(base::read_map(value))) {
        // Assignment replaces an earlier entry under the same key, where emplace would keep the
        // first.
        map[key] = TRY(base::read_value<std::string>(*entry));
    }
    return map;
}

// Only absence fails here: a field that is present but null comes back as a pointer to that null,
// for the caller to judge.
Result<Json const*> required_raw(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (value == nullptr) {
        return fail("missing field `{}`", name);
    }
    return value;
}

Json const* optional_raw(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    return value == nullptr || value->is_null() ? nullptr : value;
}

Result<std::vector<std::string>> text_list_or_empty(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (value == nullptr) {
        return std::vector<std::string>();
    }
    // A null field reaches this call and is refused as not being a sequence.
    return read_text_list(*value);
}

Result<std::string> path_text(std::filesystem::path const& path) {
    // Linux file names are plain bytes, but JSON text must be UTF-8.
    if (!base::is_valid_utf8(path.native())) {
        return fail("path contains invalid UTF-8 characters");
    }
    return path.native();
}

}  // namespace varneth::base
