/*
 * Pins how TOML values are read into records, variants and maps, and the exact wording and place
 * of a refusal. The record and variant cases share one path: a text is parsed, the wanted key is
 * looked up, its value goes through a read function together with a `Road`, and the outcome is
 * compared with a fixed string. The same input can pass on one road and fail on the other, so a
 * case names its road beside its text. Messages and columns are compared literally, so a change of
 * wording fails here.
 */
#include "base/toml_record.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace varneth::base::toml {
namespace {

// A small record: `id` required, `size` an optional u32, `tags` defaulted.
struct Sample {
    std::string id;
    std::optional<std::uint32_t> size;
    std::vector<std::string> tags;
};

// The position of a rule is the field number that `read_sample` switches on, and also the place of
// its value when the record is written as an array: `['a', 1]` fills `id` and `size`. Error texts
// list the names in this order too.
constexpr FieldRule s_sample_fields[] = {
    {"id", Presence::Required}, {"size", Presence::Optional}, {"tags", Presence::Defaulted}};
constexpr RecordShape s_sample{"Sample", s_sample_fields};

// `read_record` matches the value against the shape and calls back with a field number and its
// item; a failed conversion leaves through `TRY`. An absent optional or defaulted field keeps its
// initial state, an empty `size` or an empty `tags`.
ReadResult<Sample> read_sample(Value const& value, Road road) {
    Sample sample;
    TRY(read_record(value, s_sample, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        switch (field) {
        case 0: sample.id = TRY(read_string(item, road)); break;
        case 1: sample.size = TRY(read_integer<std::uint32_t>(item, road)); break;
        default:
            sample.tags = TRY(read_list<std::string>(item, road, [&](Value const& tag) { return read_string(tag, road); }));
        }
        return {};
    }));
    return sample;
}

// The printed error of reading `text`'s key `s` as a Sample, or "ok".
std::string outcome(std::string const& text, Road road = Road::Text) {
    auto table = parse(text);
    if (!table) {
        return "parse: " + table.error().message;
    }
    // `entry` points into `root`, so `root` has to outlive the last use of `entry->value` below.
    Value root(std::move(*table), Span{0, 0});
    auto const* entry = root.as_table()->find("s");
    if (entry == nullptr) {
        return "no s";
    }
    auto sample = read_sample(entry->value, road);
    if (sample) {
        return "ok";
    }
    auto error = sample.error();
    error = under_key(std::move(error), "s", entry->value);
    if (road == Road::Text) {
        error.source = text;
        auto printed = error.printed();
        // The message and where it stands: "line:column message".
        auto first = printed.substr(0, printed.find('\n'));
        return first.substr(first.find("line ") + 5) + " " + error.message;
    }
    return error.printed();
}

TEST(TomlRecord, ReadsAndRefusesByTheSameRules) {
    // The integers step over the limits: 4294967296 is 2^32, one past u32; 2^64 no longer fits u64
    // and is refused as an i128; 2^128 fits no width and reports an overflow. Columns count from
    // 1, so in `s = {zz = 1, size = 'x'}` the bad value at offset 20 stands in column 21. There
    // the wrong type of `size` wins over the unknown `zz` and the missing `id`; in `{zz = 1}` the
    // unknown field wins over the missing one.
    struct Case {
        std::string text;
        // The roads differ both ways: `ParsedTable` takes a date where a string is wanted but
        // refuses a fourth array element, while `Text` refuses the date and ignores the extra
        // element.
        Road road;
        std::string expected;
    } cases[] = {
        {"s = {id = 'a', size = 4, tags = ['x']}", Road::Text, "ok"},
        {"s = ['a', 1]", Road::Text, "ok"},
        {"s = ['a']", Road::Text, "1, column 5 invalid length 1, expected struct Sample with 3 elements"},
        {"s = ['a', 1, [], 'extra']", Road::Text, "ok"},
        {"s = {zz = 1, size = 'x'}", Road::Text, "1, column 21 invalid type: string \"x\", expected u32"},
        {"s = {zz = 1}", Road::Text, "1, column 6 unknown field `zz`, expected one of `id`, `size`, `tags`"},
        {"s = {size = 1}", Road::Text, "1, column 5 missing field `id`"},
        {"[s]\nsize = 1", Road::Text, "1, column 1 missing field `id`"},
        {"s = {id = 'a', size = 4294967296}", Road::Text,
         "1, column 23 invalid value: integer `4294967296`, expected u32"},
        {"s = {id = 'a', size = -1}", Road::Text, "1, column 23 invalid value: integer `-1`, expected u32"},
        {"s = {id = 'a', size = 18446744073709551616}", Road::Text,
         "1, column 23 invalid type: integer `18446744073709551616` as i128, expected u32"},
        {"s = {id = 'a', size = 340282366920938463463374607431768211456}", Road::Text,
         "1, column 23 integer number overflowed"},
        {"s = {id = 'a', size = 64.0}", Road::Text, "1, column 23 invalid type: floating point `64.0`, expected u32"},
        {"s = {id = 'a', tags = 'x'}", Road::Text, "1, column 23 invalid type: string \"x\", expected a sequence"},
        {"s = {id = 'a', tags = [1]}", Road::Text, "1, column 24 invalid type: integer `1`, expected a string"},
        {"s = {id = 1e999}", Road::Text, "1, column 11 floating-point number overflowed"},
        {"s = 'text'", Road::Text, "1, column 5 invalid type: string \"text\", expected struct Sample"},
        {"s = []", Road::Text, "1, column 5 invalid length 0, expected struct Sample with 3 elements"},
        {"s = 1979-05-27", Road::Text,
         "1, column 5 unknown field `$__toml_private_datetime`, expected one of `id`, `size`, `tags`"},
        {"s = {id = 1979-05-27}", Road::Text, "1, column 11 invalid type: map, expected a string"},
        {"s = {id = 1979-05-27}", Road::ParsedTable, "ok"},
        {"s = {id = 1979-05-27, size = 1979-05-27}", Road::ParsedTable,
         "invalid type: string \"1979-05-27\", expected u32\nin `s.size`\n"},
        {"s = ['a', 1, [], 'extra']", Road::ParsedTable, "invalid length 4, expected fewer elements in array\nin `s`\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome(c.text, c.road), c.expected);
    }
}

TEST(TomlRecord, ReadsEnumeratedValues) {
    // The index in this list is what `read_variant` returns, so `both` gives 1 and `server` gives
    // 2. In the table form the single key names the variant and its value must be an empty table
    // or array.
    constexpr std::string_view sides[] = {"client", "both", "server"};
    struct Case {
        std::string_view value;
        Road road;
        std::string expected;
    } cases[] = {
        {"'both'", Road::Text, "1"},
        {"{ server = {} }", Road::Text, "2"},
        {"{ client = [] }", Road::Text, "0"},
        {"'Both'", Road::Text, "unknown variant `Both`, expected one of `client`, `both`, `server`"},
        {"{}", Road::Text, "wanted exactly 1 element, found 0 elements"},
        {"{ both = {}, client = {} }", Road::Text, "wanted exactly 1 element, more than 1 element"},
        {"{ both = { a = 1 } }", Road::Text, "expected empty table"},
        {"{ both = [1] }", Road::Text, "expected empty array"},
        {"{ both = 1 }", Road::Text, "expected table, found integer"},
        {"1", Road::Text, "wanted string or table"},
        {"1", Road::ParsedTable, "invalid type: unit variant, expected string only"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.value));
        auto table = parse("v = " + std::string(c.value));
        // A parse failure has to end the test here, because the next lines dereference the table.
        ASSERT_TRUE(table);
        auto index = read_variant(table->find("v")->value, sides, c.road);
        EXPECT_EQ(index ? std::to_string(*index) : index.error().message, c.expected);
    }
}

TEST(TomlRecord, WordsValuesAsMessagesDo) {
    EXPECT_EQ(float_text(64.0), "64.0");
    EXPECT_EQ(float_text(0.3), "0.3");
    EXPECT_EQ(float_text(-2.5e-7), "-0.00000025");
    EXPECT_EQ(float_text(1e22), "10000000000000000000000.0");
    EXPECT_EQ(float_text(-HUGE_VAL), "-inf");
    EXPECT_EQ(float_text(std::nan("")), "NaN");
    EXPECT_EQ(quoted_string("a\"b\\c\n\x1b"), "string \"a\\\"b\\\\c\\n\\u{1b}\"");
    // One name stands alone and two are joined by `or`; the three fields of `Sample` above get the
    // `one of` form, and an empty list has its own wording.
    constexpr std::string_view one[] = {"a"};
    constexpr std::string_view two[] = {"a", "b"};
    EXPECT_EQ(expected_names(one), "`a`");
    EXPECT_EQ(expected_names(two), "`a` or `b`");
    EXPECT_EQ(unknown_field_message("x", {}), "unknown field `x`, there are no fields");
}

TEST(TomlRecord, MapsKeepKeyOrderAndPlaceFailures) {
    std::string text = "m = { b = 1, a = 2, c = 'x' }";
    auto table = parse(text);
    ASSERT_TRUE(table);
    Value const& m = table->find("m")->value;
    auto read = [&](Value const& v) { return read_integer<std::int64_t>(v, Road::Text); };
    auto map = read_map<std::int64_t>(m, Road::Text, read);
    ASSERT_FALSE(map);
    // The path holds just `c`, because `read_map` receives the value of `m` without its key; a
    // caller adds the outer key with `under_key`, as `outcome` does.
    EXPECT_EQ(map.error().key_path, std::vector<std::string>{"c"});
    EXPECT_EQ(map.error().span->begin, text.find("'x'"));

    auto ok = parse("m = { b = 1, a = 2 }");
    auto entries = read_map<std::int64_t>(ok->find("m")->value, Road::Text, read);
    ASSERT_TRUE(entries);
    // The text writes `b` first, yet the entries come out sorted by key.
    EXPECT_EQ((*entries)[0].first, "a");
    EXPECT_EQ((*entries)[1].first, "b");
}

}  // namespace
}  // namespace varneth::base::toml
