// Field readers the JSON record readers of several modules share, beside RecordReader:
// enumerations written as a word, lists and maps of texts, nested values of a record,
// and the pretty writer's UTF-8 check for paths.
// Thread rule: pure functions.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace varneth::base {

// The index of an enumeration's word, read from the word as a string or from an
// object whose one key is the word and whose value is null. Anything else is refused:
// "unknown variant `x`, expected one of `a`, `b`" or "invalid type: ..., expected
// string or map".
Result<std::size_t> read_word(nlohmann::ordered_json const& value, std::span<std::string_view const> words);

// The same forms read leniently: nothing for any other well-formed value.
std::optional<std::size_t> read_word_leniently(nlohmann::ordered_json const& value,
                                               std::span<std::string_view const> words);

// A JSON array of strings.
Result<std::vector<std::string>> read_text_list(nlohmann::ordered_json const& value);

// A JSON object of strings; a key given twice keeps the later value.
Result<std::map<std::string, std::string>> read_text_map(nlohmann::ordered_json const& value);

// A required nested value, or "missing field `name`".
Result<nlohmann::ordered_json const*> required_raw(RecordReader const& reader, std::string_view name);

// The nested value when present and not null.
nlohmann::ordered_json const* optional_raw(RecordReader const& reader, std::string_view name);

// A list field with a default: empty when absent; null refused.
Result<std::vector<std::string>> text_list_or_empty(RecordReader const& reader, std::string_view name);

// A path as JSON text; "path contains invalid UTF-8 characters" when it can't be.
Result<std::string> path_text(std::filesystem::path const& path);

}  // namespace varneth::base
