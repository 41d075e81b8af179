/*
 * Writes a mod's mixin rows out as a TOML document and derives related texts from mod and copy
 * records. mixin_document builds its arrays of tables through array_table, which sorts the keys,
 * while with_extra adds a row's free-form values, written on one line by inline_value. The
 * remaining public functions stand apart from that path: they gather strings from a TOML value,
 * map targets to copy paths, form module identifiers and build redirect lines. None of them keeps
 * state between calls.
 */
#include "content/native_prebuilt/mixin_records.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "content/native_prebuilt/prebuilt_game.hpp"

namespace varneth::native_prebuilt {

namespace {

namespace toml = base::toml;

// The ranges are spelled out because TOML bare keys are ASCII only, whatever the locale. An empty
// key is never bare, so key_text sends it to toml::basic_string.
bool is_bare_key(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string key_text(std::string_view key) {
    return is_bare_key(key) ? std::string(key) : toml::basic_string(key);
}

std::string float_text(double value) {
    // NaN and the infinities must be handled before formatting: their text has no `.` or `e`, so
    // the suffix step below would turn `inf` into `inf.0`.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    auto text = fmt::format("{}", value);
    // A float must stay a float when read back: "1" would be an integer.
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Declared ahead because inline_table and inline_value call each other for nested values.
std::string inline_value(toml::Value const& value);

std::string inline_table(toml::Table const& table) {
    std::string text = "{";
    for (std::size_t at = 0; at < table.entries.size(); ++at) {
        // The padding depends on the position: no entries give `{}`, one gives `{ a = 1 }`, two
        // give `{ a = 1, b = 2 }`.
        text += at == 0 ? " " : ", ";
        text += key_text(table.entries[at].key) + " = " + inline_value(table.entries[at].value);
    }
    return text + (table.entries.empty() ? "}" : " }");
}

std::string inline_value(toml::Value const& value) {
    if (auto const* text = value.as_string()) {
        return toml::basic_string(*text);
    }
    if (auto const* number = value.as_integer()) {
        return number->decimal();
    }
    if (auto const* number = value.as_float()) {
        return float_text(number->value);
    }
    if (auto const* flag = value.as_boolean()) {
        return *flag ? "true" : "false";
    }
    if (auto const* when = value.as_date_time()) {
        return when->text();
    }
    if (auto const* array = value.as_array()) {
        std::string text = "[";
        for (std::size_t at = 0; at < array->size(); ++at) {
            text += (at == 0 ? "" : ", ") + inline_value((*array)[at]);
        }
        return text + "]";
    }
    // Whatever is left is taken to be a table and dereferenced unchecked, so a new value type
    // needs its own branch above this line.
    return inline_table(*value.as_table());
}

}  // namespace

// Walks depth first and appends, so one vector can gather several values. Table keys and values
// that aren't strings add nothing; `$` becomes a space in the copy alone.
void collect_value_strings(toml::Value const& value, std::vector<std::string>& texts) {
    if (auto const* text = value.as_string()) {
        std::string copy = *text;
        std::ranges::replace(copy, '$', ' ');
        texts.push_back(std::move(copy));
    } else if (auto const* array = value.as_array()) {
        for (auto const& element : *array) {
            collect_value_strings(element, texts);
        }
    } else if (auto const* table = value.as_table()) {
        // Entries are kept in key order already.
        for (auto const& entry : table->entries) {
            collect_value_strings(entry.value, texts);
        }
    }
}

std::map<std::string, std::string> mirror_path_map(std::span<mod_api_gen::CopyRecord const> copies) {
    std::map<std::string, std::string> paths;
    for (auto const& copy : copies) {
        // When two records share a target, the later one wins.
        paths[copy.target] = copy.copy_path;
    }
    return paths;
}

// `My-Mod` becomes `my_mod`. Characters other than `-` and A to Z pass through unchanged.
std::string module_ident(std::string_view text) {
    std::string ident(text);
    for (auto& c : ident) {
        if (c == '-') {
            c = '_';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ident;
}

std::optional<std::string> redirect_line(mod_api_gen::CopyRecord const& copy, std::span<OwnedMixin const> rows,
                                         std::span<mod_api_gen::FilledLoop const> loops) {
    if (!copy.install_call) {
        return std::nullopt;
    }
    // A set, so a mod with several rows or slots on this target is listed once, and the order
    // doesn't depend on the input.
    std::set<std::string> owners;
    for (auto const& row : rows) {
        if (row.row->target == copy.target) {
            owners.insert(row.mod);
        }
    }
    for (auto const& filled : loops) {
        if (filled.loop.entry == copy.target) {
            for (auto const& slot : filled.slots) {
                owners.insert(slot.mod_id);
            }
        }
    }
    std::string list;
    for (auto const& owner : owners) {
        list += (list.empty() ? "" : ", ") + rust_string_literal(owner);
    }
    // Gives a tuple such as `("a::f", &["m1", "m2"], call)`. Without owners the list is `&[]`, and
    // the line is still written; the install call goes in unquoted, as code.
    return fmt::format("({}, &[{}], {})", rust_string_literal(copy.target), list, *copy.install_call);
}

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// One table of an array of tables, its keys in byte order.
std::string array_table(std::string_view array, KeyValues keys) {
    // Sorting here lets callers add keys in any order, so extra keys fall into place among the
    // fixed ones. Values must already be TOML text, as they are written unchanged.
    std::ranges::sort(keys, {}, &KeyValues::value_type::first);
    std::string text = "\n[[" + std::string(array) + "]]\n";
    for (auto const& [key, value] : keys) {
        text += key_text(key) + " = " + value + "\n";
    }
    return text;
}

KeyValues with_extra(KeyValues keys, toml::Table const& extra) {
    for (auto const& entry : extra.entries) {
        keys.emplace_back(entry.key, inline_value(entry.value));
    }
    return keys;
}

std::string forwarded_tables(std::string_view array, std::span<mod_package::manifest::Forwarded const> rows) {
    std::string text;
    for (auto const& row : rows) {
        text += array_table(array, with_extra({{"id", toml::basic_string(row.id)}}, row.extra));
    }
    return text;
}

}  // namespace

std::string mixin_document(std::string_view mod_id, std::string_view version, std::string_view revision,
                           MixinRows const& rows) {
    // Keys in byte order at every level: bridge, compatibility, injection, mod, module,
    // state; an array without rows is left out.
    // The one file carries all of a mod's rows to the mixins tool: bridges, modules and state beside injections.
    std::string text = forwarded_tables("bridge", rows.bridge);
    // Bridge tables end with one line break, so another is needed for the blank line before this
    // header. Without bridges the document starts at `[compatibility]`.
    text += (text.empty() ? "" : "\n") + std::string("[compatibility]\nvarneth_revision = ") +
            toml::basic_string(revision) + "\n";
    // Only the keys inside a table are sorted; the rows keep the order they were given in.
    for (auto const& row : rows.mixin) {
        text += array_table("injection", with_extra({{"helper", toml::basic_string(row.helper)},
                                                     {"id", toml::basic_string(row.id)},
                                                     {"kind", toml::basic_string(
                                                                  mod_package::manifest::mixin_kind_text(row.kind))},
                                                     {"target", toml::basic_string(row.target)}},
                                                    row.extra));
    }
    text += "\n[mod]\nid = " + toml::basic_string(mod_id) + "\nversion = " + toml::basic_string(version) + "\n";
    for (auto const& row : rows.module) {
        KeyValues keys{{"id", toml::basic_string(row.id)},
                       {"file", toml::basic_string(row.file)},
                       {"name", toml::basic_string(row.name)},
                       {"source", toml::basic_string(row.source)}};
        // An unset visibility leaves the key out altogether, rather than writing an empty string.
        if (row.visibility) {
            keys.emplace_back("visibility", toml::basic_string(*row.visibility));
        }
        text += array_table("module", std::move(keys));
    }
    text += forwarded_tables("state", rows.state);
    // array_table starts with a line break, so a document that opens with a bridge has a blank
    // first line to remove.
    if (text.starts_with('\n')) {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace varneth::native_prebuilt
