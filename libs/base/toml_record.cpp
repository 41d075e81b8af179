/*
 * Turns the values of a parsed TOML tree into typed scalars, variant indexes and records, or into
 * a single error with fixed wording. A caller describes a record as a shape and passes callbacks;
 * `read_record` picks the walk by keys or by position and hands each value it finds to
 * `read_field` by field index. An error is built at the value or key at fault, then travels
 * outward through `under_key` and `placed`, which add keys and fill in a missing span. Reading
 * stops at the first error, so the order of the checks decides which fault is reported. No state
 * is kept between calls.
 */
#include "base/toml_record.hpp"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "base/float_text.hpp"
#include "base/text.hpp"

namespace varneth::base::toml {

// The caret report needs both the source and the span; with either missing, the key path stands in
// for the position. A path of `a` then `b` prints the message and then "in `a.b`"; an empty path
// leaves the message alone on its line.
std::string ReadError::printed() const {
    if (source && span) {
        return render_report(*source, *span, message);
    }
    std::string out = message + "\n";
    if (!key_path.empty()) {
        std::string joined;
        for (auto const& key : key_path) {
            joined += (joined.empty() ? "" : ".") + key;
        }
        out += "in `" + joined + "`\n";
    }
    return out;
}

// The first span set wins. Errors pass through here again at each outer level, so overwriting
// would move the report from the faulty value to the record around it.
ReadError placed(ReadError error, Span span) {
    if (!error.span) {
        error.span = span;
    }
    return error;
}

// Meant to be applied from the innermost key outward, which is why the key goes in front: an error
// wrapped under `b` and then under `a` ends with the path `a`, `b`. A span set earlier, such as
// that of an unknown key, stays.
ReadError under_key(ReadError error, std::string_view key, Value const& value) {
    error = placed(std::move(error), value.span());
    error.key_path.insert(error.key_path.begin(), std::string(key));
    return error;
}

// ---- Wording ----

std::string float_text(double value) {
    // One writer of floats for every sentence: base/float_text.
    return base::float_text(value, base::WholeFloat::KeepPoint);
}

std::string quoted_string(std::string_view text) { return "string " + quoted_text(text); }

// Expects numbers that have not overflowed: the decimal text of an overflowed integer is empty, so
// `wrong_kind` sorts those out before it calls here.
std::string describe(Value const& value, Road road) {
    switch (value.kind()) {
    case Kind::Boolean: return fmt::format("boolean `{}`", *value.as_boolean() ? "true" : "false");
    case Kind::Integer: {
        auto const& integer = *value.as_integer();
        // Only the 128-bit widths name their type. An unsigned 64-bit value reads like a signed
        // one, as plain "integer `n`".
        switch (integer.width()) {
        case Integer::Width::I128: return fmt::format("integer `{}` as i128", integer.decimal());
        case Integer::Width::U128: return fmt::format("integer `{}` as u128", integer.decimal());
        default: return fmt::format("integer `{}`", integer.decimal());
        }
    }
    case Kind::Float: return fmt::format("floating point `{}`", float_text(value.as_float()->value));
    case Kind::String: return quoted_string(*value.as_string());
    case Kind::Array: return "sequence";
    case Kind::DateTime: return road == Road::ParsedTable ? quoted_string(value.as_date_time()->text()) : "map";
    case Kind::Table: return "map";
    }
    return "map";
}

// The list must not be empty, or the text would end at "one of "; both message builders below
// handle that case first. Three names a, b, c give "one of `a`, `b`, `c`".
std::string expected_names(std::span<std::string_view const> names) {
    if (names.size() == 1) {
        return fmt::format("`{}`", names[0]);
    }
    if (names.size() == 2) {
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    }
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
    }
    return out;
}

std::string unknown_field_message(std::string_view key, std::span<std::string_view const> fields) {
    if (fields.empty()) {
        return fmt::format("unknown field `{}`, there are no fields", key);
    }
    return fmt::format("unknown field `{}`, expected {}", key, expected_names(fields));
}

std::string unknown_variant_message(std::string_view name, std::span<std::string_view const> variants) {
    if (variants.empty()) {
        return fmt::format("unknown variant `{}`, there are no variants", name);
    }
    return fmt::format("unknown variant `{}`, expected {}", name, expected_names(variants));
}

namespace {

// The overflow message a number carries whatever reads it, or nothing.
std::optional<std::string> overflow_of(Value const& value) {
    // An overflowed number still has the kind Integer or Float, so a test of the kind alone would
    // let it through. Readers have to ask for the overflow separately.
    if (auto const* integer = value.as_integer(); integer && integer->width() == Integer::Width::Overflowed) {
        return "integer number overflowed";
    }
    if (auto const* number = value.as_float(); number && number->overflowed) {
        return "floating-point number overflowed";
    }
    return std::nullopt;
}

// The source is left unset, so `printed()` gives the caret report only once a caller has filled it
// in.
ReadError error_at(std::string message, Value const& value) {
    return ReadError{std::move(message), {}, value.span(), std::nullopt};
}

}  // namespace

// Overflow is checked before the kind, so a boolean key holding an overflowed integer reports
// "integer number overflowed" rather than a type mismatch.
ReadError wrong_kind(Value const& value, std::string_view expected, Road road) {
    if (auto overflow = overflow_of(value)) {
        return error_at(std::move(*overflow), value);
    }
    return error_at(fmt::format("invalid type: {}, expected {}", describe(value, road), expected), value);
}

// ---- Values ----

ReadResult<std::string> read_string(Value const& value, Road road) {
    if (auto const* text = value.as_string()) {
        return *text;
    }
    // On the parsed-table road the date 1979-05-27 reads as the string "1979-05-27". On the other
    // roads it is refused as "invalid type: map, expected a string".
    if (auto const* date_time = value.as_date_time(); date_time && road == Road::ParsedTable) {
        return date_time->text();
    }
    return tl::unexpected(wrong_kind(value, "a string", road));
}

ReadResult<bool> read_boolean(Value const& value, Road road) {
    if (auto const* boolean = value.as_boolean()) {
        return *boolean;
    }
    return tl::unexpected(wrong_kind(value, "a boolean", road));
}

namespace {

// Names the type by size and signedness, so every 8-byte type falls to the default, "i64" or
// "u64".
template <class T>
constexpr std::string_view integer_name() {
    constexpr bool is_signed = std::numeric_limits<T>::is_signed;
    switch (sizeof(T)) {
    case 1: return is_signed ? "i8" : "u8";
    case 2: return is_signed ? "i16" : "u16";
    case 4: return is_signed ? "i32" : "u32";
    default: return is_signed ? "i64" : "u64";
    }
}

}  // namespace

template <std::integral T>
ReadResult<T> read_integer(Value const& value, Road road) {
    constexpr std::string_view name = integer_name<T>();
    auto const* integer = value.as_integer();
    // Integers wider than 64 bits are an invalid type here, not an invalid value, and overflowed
    // ones get their own message inside `wrong_kind`. What passes has a magnitude below 2^64.
    if (integer == nullptr || (integer->width() != Integer::Width::I64 && integer->width() != Integer::Width::U64)) {
        return tl::unexpected(wrong_kind(value, name, road));
    }
    // Signed 128 bits hold every value of both 64-bit types, so the negation cannot overflow and
    // one comparison serves signed and unsigned T alike. For `std::uint8_t`, 300 exceeds 255 and
    // -1 is below 0; the first gives "invalid value: integer `300`, expected u8".
    __int128 wide = integer->negative() ? -static_cast<__int128>(integer->magnitude())
                                        : static_cast<__int128>(integer->magnitude());
    if (wide < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        wide > static_cast<__int128>(std::numeric_limits<T>::max())) {
        return tl::unexpected(error_at(fmt::format("invalid value: {}, expected {}", describe(value, road), name), value));
    }
    return static_cast<T>(wide);
}

// The template's body is in this source file while the header only declares it, so a type not
// listed here compiles in a caller but fails to link.
template ReadResult<std::int8_t> read_integer<std::int8_t>(Value const&, Road);
template ReadResult<std::int16_t> read_integer<std::int16_t>(Value const&, Road);
template ReadResult<std::int32_t> read_integer<std::int32_t>(Value const&, Road);
template ReadResult<std::int64_t> read_integer<std::int64_t>(Value const&, Road);
template ReadResult<std::uint8_t> read_integer<std::uint8_t>(Value const&, Road);
template ReadResult<std::uint16_t> read_integer<std::uint16_t>(Value const&, Road);
template ReadResult<std::uint32_t> read_integer<std::uint32_t>(Value const&, Road);
template ReadResult<std::uint64_t> read_integer<std::uint64_t>(Value const&, Road);

namespace {

// A float key's value: a float as written, or an integer converted straight to T (through
// a double first, a 32-bit float could be rounded twice). IEEE conversion is what turns a
// double beyond the 32-bit range into an infinity.
template <typename T>
ReadResult<T> read_floating(Value const& value, Road road, std::string_view kind) {
    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);
    // An overflowed float falls past both branches to `wrong_kind`, which words the overflow, so
    // its infinity is not returned as a value.
    if (auto const* number = value.as_float(); number && !number->overflowed) {
        return static_cast<T>(number->value);
    }
    if (auto const* integer = value.as_integer()) {
        if (auto as_i64 = integer->to_i64()) {
            return static_cast<T>(*as_i64);
        }
        // Reached by integers above the signed range, such as 18446744073709551615. Those of
        // 128-bit width fall through and are refused.
        if (auto as_u64 = integer->to_u64(); as_u64 && integer->width() == Integer::Width::U64) {
            return static_cast<T>(*as_u64);
        }
    }
    return tl::unexpected(wrong_kind(value, kind, road));
}

}  // namespace

ReadResult<double> read_f64(Value const& value, Road road) { return read_floating<double>(value, road, "f64"); }

ReadResult<float> read_f32(Value const& value, Road road) { return read_floating<float>(value, road, "f32"); }

ReadResult<std::size_t> read_variant(Value const& value, std::span<std::string_view const> variants, Road road) {
    // The lambda converts to `VariantFromName`, so this calls the overload below and not itself.
    return read_variant(
        value,
        [variants](std::string_view name) -> ReadResult<std::size_t> {
            for (std::size_t i = 0; i < variants.size(); ++i) {
                if (variants[i] == name) {
                    return i;
                }
            }
            // Carries no position; the other overload adds the span of the value.
            return read_failure(unknown_variant_message(name, variants));
        },
        road);
}

ReadResult<std::size_t> read_variant(Value const& value, VariantFromName const& from_name, Road road) {
    auto index_of = [&](std::string_view name) -> ReadResult<std::size_t> {
        auto index = from_name(name);
        if (!index) {
            // Only the message of the name reader's error is kept. The position becomes that of
            // the whole value, also when the name came from the key of a table.
            return tl::unexpected(error_at(std::move(index.error().message), value));
        }
        return index;
    };
    if (auto const* text = value.as_string()) {
        return index_of(*text);
    }
    auto const* table = value.as_table();
    if (table == nullptr) {
        // On this road one sentence covers every kind that is neither string nor table, overflowed
        // numbers included, since the overflow check comes after it.
        if (road == Road::ParsedTable) {
            return tl::unexpected(error_at("invalid type: unit variant, expected string only", value));
        }
        if (auto overflow = overflow_of(value)) {
            return tl::unexpected(error_at(std::move(*overflow), value));
        }
        // One sentence for every word key of a file, whichever enumeration it reads.
        return tl::unexpected(error_at("wanted string or table", value));
    }
    if (table->entries.empty()) {
        return tl::unexpected(error_at("wanted exactly 1 element, found 0 elements", value));
    }
    if (table->entries.size() > 1) {
        return tl::unexpected(error_at("wanted exactly 1 element, more than 1 element", value));
    }
    auto const& entry = table->entries.front();
    // The name is judged before the value beside it. For `{ fast = 1 }`, an unknown `fast` gives
    // the unknown-variant error, and a known one gives "expected table, found integer", placed at
    // the 1.
    auto index = index_of(entry.key);
    if (!index) {
        return index;
    }
    Value const& inner = entry.value;
    if (auto const* nested = inner.as_table()) {
        if (!nested->entries.empty()) {
            return tl::unexpected(error_at("expected empty table", inner));
        }
    } else if (auto const* array = inner.as_array()) {
        if (!array->empty()) {
            return tl::unexpected(error_at("expected empty array", inner));
        }
    } else {
        return tl::unexpected(error_at(fmt::format("expected table, found {}", kind_name(inner.kind())), inner));
    }
    return index;
}

// Walks depth first, arrays in order and tables in key order, and ends at the first fault. The
// error carries the span of the inner value but no keys from the path down to it.
ReadResult<void> check_whole_value(Value const& value, Road road) {
    if (auto overflow = overflow_of(value)) {
        return tl::unexpected(error_at(std::move(*overflow), value));
    }
    // Unsigned 64-bit integers pass. 18446744073709551616, one past them, is refused as "invalid
    // type: integer `18446744073709551616` as i128, expected any value".
    if (auto const* integer = value.as_integer();
        integer && (integer->width() == Integer::Width::I128 || integer->width() == Integer::Width::U128)) {
        return tl::unexpected(wrong_kind(value, "any value", road));
    }
    if (auto const* array = value.as_array()) {
        for (auto const& element : *array) {
            TRY(check_whole_value(element, road));
        }
    } else if (auto const* table = value.as_table()) {
        for (auto const& entry : table->entries) {
            TRY(check_whole_value(entry.value, road));
        }
    }
    return {};
}

// ---- Records ----

std::string record_name(RecordShape const& shape) { return fmt::format("struct {}", shape.name); }

// One field gives "with 1 element"; any other count, zero included, takes the plural.
std::string positional_name(RecordShape const& shape) {
    return fmt::format("struct {} with {} element{}", shape.name, shape.fields.size(),
                       shape.fields.size() == 1 ? "" : "s");
}

namespace {

// The result holds views of the shape's keys, not copies, so it must not outlive their text.
std::vector<std::string_view> field_keys(RecordShape const& shape) {
    std::vector<std::string_view> keys;
    keys.reserve(shape.fields.size());
    for (auto const& field : shape.fields) {
        keys.push_back(field.key);
    }
    return keys;
}

// Numbers in a value a record skips still end the reading when they overflowed.
ReadResult<void> check_skipped(Value const& value) {
    // More lenient than `check_whole_value`: a 128-bit integer under a skipped key is accepted,
    // and only overflow is refused.
    if (auto overflow = overflow_of(value)) {
        return tl::unexpected(error_at(std::move(*overflow), value));
    }
    if (auto const* array = value.as_array()) {
        for (auto const& element : *array) {
            TRY(check_skipped(element));
        }
    } else if (auto const* table = value.as_table()) {
        for (auto const& entry : table->entries) {
            TRY(check_skipped(entry.value));
        }
    }
    return {};
}

// The entries come apart from `value` so that a date-time can be offered as a one-entry list.
// `value` itself serves only to place a missing-field error.
ReadResult<void> read_by_keys(Value const& value, std::span<Entry const> entries, RecordShape const& shape,
                              ReadField const& read_field, KeepEntry const& keep) {
    std::vector<bool> seen(shape.fields.size(), false);
    for (auto const& entry : entries) {
        // Keys are matched byte for byte.
        std::size_t field = 0;
        while (field < shape.fields.size() && shape.fields[field].key != entry.key) {
            ++field;
        }
        // The search ran off the end, so the record does not declare this key.
        if (field >= shape.fields.size()) {
            switch (shape.unknown_keys) {
            case UnknownKeys::Refuse: {
                auto keys = field_keys(shape);
                // Placed at the key, not at its value; the later calls to `placed` leave that span
                // as it is.
                return tl::unexpected(ReadError{unknown_field_message(entry.key, keys), {}, entry.key_span, std::nullopt});
            }
            case UnknownKeys::Skip: {
                auto checked = check_skipped(entry.value);
                if (!checked) {
                    return tl::unexpected(under_key(std::move(checked).error(), entry.key, entry.value));
                }
                continue;
            }
            case UnknownKeys::Keep: {
                // With no `keep` callback, a shape that keeps unknown keys accepts the entry and
                // drops it.
                auto kept = keep ? keep(entry.key, entry.value) : ReadResult<void>{};
                if (!kept) {
                    return tl::unexpected(under_key(std::move(kept).error(), entry.key, entry.value));
                }
                continue;
            }
            }
        }
        // Keys of a `Table` are unique, so this fires only for an entry list that breaks that
        // rule.
        if (seen[field]) {
            return tl::unexpected(
                ReadError{fmt::format("duplicate field `{}`", entry.key), {}, entry.key_span, std::nullopt});
        }
        seen[field] = true;
        auto read = read_field(field, entry.value);
        if (!read) {
            return tl::unexpected(under_key(std::move(read).error(), entry.key, entry.value));
        }
    }
    // Runs after all entries, so a faulty entry is reported before a missing one. Missing keys are
    // looked for in declaration order, not byte order; absent optional and defaulted fields pass
    // silently, and the caller fills them in.
    for (std::size_t field = 0; field < shape.fields.size(); ++field) {
        if (!seen[field] && shape.fields[field].presence == Presence::Required) {
            return tl::unexpected(error_at(fmt::format("missing field `{}`", shape.fields[field].key), value));
        }
    }
    return {};
}

ReadResult<void> read_by_position(Value const& value, Array const& elements, RecordShape const& shape, Road road,
                                  ReadField const& read_field) {
    // On the Text road, elements past the last field are left unread. The other roads refuse them
    // up front: three elements for two fields give "invalid length 3, expected fewer elements in
    // array".
    if (road != Road::Text && elements.size() > shape.fields.size()) {
        return tl::unexpected(
            error_at(fmt::format("invalid length {}, expected fewer elements in array", elements.size()), value));
    }
    for (std::size_t field = 0; field < shape.fields.size(); ++field) {
        if (field >= elements.size()) {
            // Only defaulted fields may be left out of an array; an optional one counts as missing
            // here, unlike in a table. The loop goes on, so a later field that is not defaulted
            // still fails.
            if (shape.fields[field].presence == Presence::Defaulted) {
                continue;
            }
            // The length named is the index of the first field that could not be filled: two
            // elements for four required fields give "invalid length 2", expected the struct "with
            // 4 elements".
            return tl::unexpected(
                error_at(fmt::format("invalid length {}, expected {}", field, positional_name(shape)), value));
        }
        auto read = read_field(field, elements[field]);
        if (!read) {
            // Adds a position but no key, so the path of an error inside an array form does not
            // show which element failed.
            return tl::unexpected(placed(std::move(read).error(), elements[field].span()));
        }
    }
    return {};
}

}  // namespace

ReadResult<void> read_record(Value const& value, RecordShape const& shape, Road road, ReadField const& read_field,
                             KeepEntry const& keep) {
    ReadResult<void> outcome;
    if (auto const* table = value.as_table()) {
        outcome = read_by_keys(value, table->entries, shape, read_field, keep);
    } else if (auto const* array = value.as_array(); array && shape.array_form == ArrayForm::Allowed) {
        // An array for a shape that refuses the form goes on to the last branch and is reported as
        // "invalid type: sequence, expected struct ...".
        outcome = read_by_position(value, *array, shape, road, read_field);
    } else if (auto const* date_time = value.as_date_time()) {
        // Offered as a table of one entry under the reader's own key.
        Entry entry{std::string(s_date_time_key), value.span(), Value(date_time->text(), value.span())};
        // The entry lives only until this branch ends, so the callbacks must copy what they want
        // to keep. Its key and value both span the date-time, so a refusal of the key points at
        // the date-time itself.
        outcome = read_by_keys(value, std::span<Entry const>(&entry, 1), shape, read_field, keep);
    } else {
        outcome = tl::unexpected(wrong_kind(value, record_name(shape), road));
    }
    if (!outcome) {
        // Last fallback: an error that arrives without a position is placed at the whole record.
        return tl::unexpected(placed(std::move(outcome).error(), value.span()));
    }
    return outcome;
}

}  // namespace varneth::base::toml
