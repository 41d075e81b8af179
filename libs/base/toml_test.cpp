/*
 * Checks the TOML parser, the string writer and the error report. Valid documents are parsed
 * twice, by this parser and by toml++, and `expect_same` walks both trees side by side; forms kept
 * out of that comparison are checked against fixed values instead. Further tests pin the integer
 * widths, the key order, the source spans, the message and offset of a refusal, and the nesting
 * limit. Spans are byte offsets into the parsed text, and `render_report` turns such a span into a
 * line, a column and carets.
 */
#include "base/toml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <toml++/toml.h>

namespace varneth::base::toml {
namespace {

// The check does not stop the test: a refused text is reported with its message and the caller
// goes on with an empty table.
Table parsed(std::string_view text) {
    auto table = parse(text);
    EXPECT_TRUE(table) << text << "\n" << (table ? "" : table.error().message);
    return table ? std::move(*table) : Table{};
}

// The result refers into `table`, so callers keep the table in a variable of their own. A missing
// key is reported and yields the static default value, which keeps the reference valid after the
// return.
Value const& at(Table const& table, std::string_view key) {
    static Value const s_none;
    auto const* entry = table.find(key);
    EXPECT_NE(entry, nullptr) << key;
    return entry ? entry->value : s_none;
}

// Our tree against toml++'s for the same document: same keys, kinds and values.
void expect_same(Value const& ours, ::toml::node const& theirs, std::string const& path) {
    // The trace adds the path of the node to a failure, and nested calls stack their own. A
    // failing `ASSERT` leaves just this call, so the caller still compares the remaining siblings.
    SCOPED_TRACE(path);
    switch (ours.kind()) {
    case Kind::String:
        ASSERT_TRUE(theirs.is_string());
        EXPECT_EQ(*ours.as_string(), *theirs.value<std::string>());
        break;
    case Kind::Integer:
        ASSERT_TRUE(theirs.is_integer());
        // toml++ holds integers in 64 bits, so the shared documents stay within that range, up to
        // both of its ends; wider numbers are tested in `KeepsIntegersOnTheLadder`.
        EXPECT_EQ(ours.as_integer()->to_i64(), theirs.value<std::int64_t>());
        break;
    case Kind::Float: {
        ASSERT_TRUE(theirs.is_floating_point());
        double expected = *theirs.value<double>();
        // NaN is unequal to itself, so an equality check would fail even when both readers agree.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(ours.as_float()->value));
        } else {
            EXPECT_EQ(ours.as_float()->value, expected);
        }
        break;
    }
    case Kind::Boolean:
        ASSERT_TRUE(theirs.is_boolean());
        EXPECT_EQ(*ours.as_boolean(), *theirs.value<bool>());
        break;
    case Kind::DateTime: {
        auto const& value = *ours.as_date_time();
        // The `ASSERT` inside guards the dereferences after it and returns from the lambda alone,
        // so the checks that follow the call still run.
        auto check_date = [&](::toml::date const& date) {
            ASSERT_TRUE(value.date);
            EXPECT_EQ(value.date->year, date.year);
            EXPECT_EQ(value.date->month, date.month);
            EXPECT_EQ(value.date->day, date.day);
        };
        auto check_time = [&](::toml::time const& time) {
            ASSERT_TRUE(value.time);
            EXPECT_EQ(value.time->hour, time.hour);
            EXPECT_EQ(value.time->minute, time.minute);
            EXPECT_EQ(value.time->second, time.second);
            EXPECT_EQ(value.time->nanosecond, time.nanosecond);
        };
        // A lone date must come without a time and a lone time without a date, so a value with too
        // many parts fails as well as one with too few.
        if (auto const* date = theirs.as_date()) {
            check_date(date->get());
            EXPECT_FALSE(value.time);
        } else if (auto const* time = theirs.as_time()) {
            check_time(time->get());
            EXPECT_FALSE(value.date);
        } else {
            ASSERT_TRUE(theirs.is_date_time());
            auto const& date_time = theirs.as_date_time()->get();
            check_date(date_time.date);
            check_time(date_time.time);
            // Presence is compared apart from the amount: `Z` is an offset of 0 minutes, while a
            // local date-time has none. `-07:00` is -420 and `+05:30` is 330.
            EXPECT_EQ(value.offset_minutes.has_value(), date_time.offset.has_value());
            if (date_time.offset) {
                EXPECT_EQ(value.offset_minutes, date_time.offset->minutes);
            }
        }
        break;
    }
    case Kind::Array: {
        auto const* array = theirs.as_array();
        ASSERT_NE(array, nullptr);
        // The sizes must agree before the loop, which indexes both arrays with one counter.
        ASSERT_EQ(ours.as_array()->size(), array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            // The path grows with each level: the `'b'` in `nested` below is reported as
            // `.nested[1][1]`.
            expect_same((*ours.as_array())[i], *array->get(i), path + "[" + std::to_string(i) + "]");
        }
        break;
    }
    case Kind::Table: {
        auto const* table = theirs.as_table();
        ASSERT_NE(table, nullptr);
        // Equal counts, together with the lookup of each of our keys in the other table, show that
        // neither side has a key the other lacks.
        EXPECT_EQ(ours.as_table()->entries.size(), table->size());
        for (auto const& entry : ours.as_table()->entries) {
            auto const* node = table->get(entry.key);
            ASSERT_NE(node, nullptr) << entry.key;
            expect_same(entry.value, *node, path + "." + entry.key);
        }
        break;
    }
    }
}

TEST(TomlParse, ValidDocumentsAgreeWithAnotherReader) {
    // These texts may use just the syntax that toml++ accepts as well, since a refusal by either
    // reader fails the test. The raw literals hand their backslashes to the parser untouched; the
    // Windows line endings need an ordinary literal with `\r\n`. The empty text stands for a
    // document without keys.
    std::string_view documents[] = {
        R"(title = "TOML \"example\" \u00e9 \U0001F600 \t\\"
literal = 'C:\Users\nodejs\templates'
multi = """
Roses are red
Violets are blue"""
folded = """\
    The quick brown \
    fox."""
quotes = """Here are two quotation marks: "". Simple enough."""
ending = """a"""""
raw = '''
first
  second'''
raw_quotes = ''''That,' she said'''''
"quoted key" = 1
'literal key' = 2
"" = 3
)",
        R"(a = 99
b = +17
c = -17
d = 0
e = 1_000_000
f = 0xDEAD_beef
g = 0o755
h = 0b1101_0110
i = -9223372036854775808
j = 9223372036854775807
k = 3.1415
l = -0.01
m = 5e+22
n = 1e06
o = -2E-2
p = 6.626e-34
q = 224_617.445_991_228
r = inf
s = -inf
t = nan
u = +nan
v = -0.0
)",
        R"(odt1 = 1979-05-27T07:32:00Z
odt2 = 1979-05-27T00:32:00-07:00
odt3 = 1979-05-27T00:32:00.999999+05:30
odt4 = 1979-05-27 07:32:00z
ldt = 1979-05-27T07:32:00.123
ld = 2000-02-29
lt = 00:32:00.5
yes = true
no = false
)",
        R"(integers = [ 1, 2, 3 ]
nested = [ [ 1, 2 ], ["a", 'b'], [], ]
mixed = [ 0.1, "x", { a = 1 }, 1979-05-27 ]
spread = [
  1, # one
  2
  ,
]
point = { x = 1, y.z = 2, "w" = { v = [] } }
site."google.com" = true
fruit.apple.color = "red"
fruit . apple . taste.sweet = true
)",
        R"(top = 1
[table]
key = "value"
[dog."tater.man"]
type.name = "pug"
[ x . y . z . w ]
[x]
[fruit]
apple.color = "red"
[fruit.apple.texture]
smooth = true
[[products]]
name = "Hammer"
[[products]]
[[products]]
name = "Nail"
[[fruits]]
name = "apple"
[fruits.physical]
color = "red"
[[fruits.varieties]]
name = "red delicious"
[[fruits.varieties]]
name = "granny smith"
[[fruits]]
name = "banana"
[[fruits.varieties]]
name = "plantain"
)",
        "a = 1\r\nb = \"\"\"x\r\ny\"\"\"\r\n# comment é\r\n",
        "",
    };
    for (auto document : documents) {
        SCOPED_TRACE(std::string(document));
        auto ours = parse(document);
        ASSERT_TRUE(ours) << ours.error().message << " at " << ours.error().span.begin;
        ::toml::table theirs;
        // toml++ reports a syntax error by throwing; catching it here lets the failure show its
        // description under the document's trace.
        try {
            theirs = ::toml::parse(document);
        } catch (::toml::parse_error const& error) {
            FAIL() << "the other reader refuses it: " << error.description();
        }
        // The root table is wrapped in a `Value` with an empty span, so the walk can start with
        // the same function it recurses into.
        expect_same(Value(std::move(*ours), {}), theirs, "");
    }
}

TEST(TomlParse, ReadsTheNewerForms) {
    // Covers `\e` and `\x` escapes, times without seconds, and an inline table with line breaks, a
    // comment and a trailing comma.
    auto table = parsed(R"(escapes = "\e[1m \x41\xe9"
short = 07:32
short_full = 1979-05-27T07:32Z
point = {
    x = 1, # the first
    y = 2,
}
)");
    // `\xe9` names the code point U+00E9, so it comes out as the two UTF-8 bytes C3 A9 and not as
    // one raw byte.
    EXPECT_EQ(*at(table, "escapes").as_string(), "\x1b[1m A\xc3\xa9");
    // Seconds left out in the text are read as zero, and `text()` writes them out.
    EXPECT_EQ(at(table, "short").as_date_time()->text(), "07:32:00");
    EXPECT_EQ(at(table, "short_full").as_date_time()->text(), "1979-05-27T07:32:00Z");
    auto const* point = at(table, "point").as_table();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->entries.size(), 2u);
}

TEST(TomlParse, KeepsIntegersOnTheLadder) {
    using Width = Integer::Width;
    // A literal gets the first width that holds it, in the order I64, U64, I128, U128. 2^63 - 1 is
    // still I64 and 2^63 is U64; 2^64 moves to I128 and 2^127 to U128. Negative numbers skip the
    // unsigned widths, so -2^63 - 1 is I128. 2^128 and -2^127 - 1 fit nowhere: they still parse,
    // but as `Overflowed` with an empty decimal text.
    struct Case {
        std::string_view literal;
        Width width;
        std::string_view decimal;
    } cases[] = {
        {"9223372036854775807", Width::I64, "9223372036854775807"},
        {"-9223372036854775808", Width::I64, "-9223372036854775808"},
        {"9223372036854775808", Width::U64, "9223372036854775808"},
        {"0xffff_ffff_ffff_ffff", Width::U64, "18446744073709551615"},
        {"18446744073709551616", Width::I128, "18446744073709551616"},
        {"-9223372036854775809", Width::I128, "-9223372036854775809"},
        {"-170141183460469231731687303715884105728", Width::I128, "-170141183460469231731687303715884105728"},
        {"170141183460469231731687303715884105728", Width::U128, "170141183460469231731687303715884105728"},
        {"340282366920938463463374607431768211455", Width::U128, "340282366920938463463374607431768211455"},
        {"340282366920938463463374607431768211456", Width::Overflowed, ""},
        {"-170141183460469231731687303715884105729", Width::Overflowed, ""},
        {"-0", Width::I64, "0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.literal));
        auto table = parsed("n = " + std::string(c.literal));
        auto const* integer = at(table, "n").as_integer();
        ASSERT_NE(integer, nullptr);
        EXPECT_EQ(integer->width(), c.width);
        EXPECT_EQ(integer->decimal(), c.decimal);
    }
    // A float past the range of a double also parses: it becomes an infinity with the sign kept,
    // and the flag records the overflow.
    auto huge = parsed("f = -1e309");
    EXPECT_TRUE(at(huge, "f").as_float()->overflowed);
    EXPECT_EQ(at(huge, "f").as_float()->value, -HUGE_VAL);
}

TEST(TomlParse, SortsKeysAndKeepsSpans) {
    std::string_view text = "b = 'x'\na.c = [1, 2]\n[t]\nz = {}\n";
    auto table = parsed(text);
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[0].key, "a");
    EXPECT_EQ(table.entries[1].key, "b");
    EXPECT_EQ(table.entries[2].key, "t");
    // The end of a span is exclusive, so its length is `end - begin`.
    auto span_text = [&](Span span) { return text.substr(span.begin, span.end - span.begin); };
    EXPECT_EQ(span_text(table.entries[1].key_span), "b");
    EXPECT_EQ(span_text(table.entries[1].value.span()), "'x'");
    auto const& c = table.entries[0].value.as_table()->entries[0];
    // Of the dotted key `a.c`, the inner entry's span covers its own part alone.
    EXPECT_EQ(span_text(c.key_span), "c");
    EXPECT_EQ(span_text(c.value.span()), "[1, 2]");
    EXPECT_EQ(span_text((*c.value.as_array())[1].span()), "2");
    // A table opened by a header has the header as its span, which is why a field missing from
    // `[s]` is reported at the header in the record tests.
    EXPECT_EQ(span_text(table.entries[2].value.span()), "[t]");
    EXPECT_EQ(span_text(table.entries[2].value.as_table()->entries[0].value.span()), "{}");
}

TEST(TomlParse, RefusesBrokenDocumentsWhereTheyBreak) {
    // `at` is the byte offset where the error begins. In `[a]\nb = 1\n[a.b]` it is 13, the `b`
    // inside the second header, not the bracket at 10. An unfinished text fails at its end, so `a
    // =` gives 3. A bad number or date is placed at its first character, whichever digit is wrong,
    // and surplus closing quotes at the start of their run.
    struct Case {
        std::string_view text;
        std::string_view message;
        std::size_t at;
    } cases[] = {
        {"a = 1\na = 2", "duplicate key", 6},
        {"a = 1\n'a' = 2", "duplicate key", 6},
        {"[a]\n[a]", "duplicate key", 5},
        {"[a]\nb = 1\n[a.b]", "duplicate key", 13},
        {"a.b = 1\n[a]", "duplicate key", 9},
        {"[a.b]\n[a]\nb.c = 1", "duplicate key", 10},
        {"a = {}\n[a.b]", "duplicate key", 8},
        {"a = {b = 1}\na.c = 2", "duplicate key", 12},
        {"a = [1]\n[[a]]", "duplicate key", 10},
        {"[[a]]\n[a]", "duplicate key", 7},
        {"a = {b = 1, b = 2}", "duplicate key", 12},
        {"a = 1 b = 2", "expected a new line after a value", 6},
        {"a =", "expected a value", 3},
        {"a = \"x", "unclosed string", 6},
        {"a = \"\\q\"", "invalid escape in a string", 5},
        {"a = \"\\ud800\"", "escape of a code point that is no Unicode scalar value", 5},
        {"a = \"\x01\"", "control character in a string", 5},
        {"a = 'x\ny'", "unclosed string", 6},
        {"a = \"\"\"x\"\"\"\"\"\"", "too many quotes at the end of a multi-line string", 8},
        {"a = \"\xff\"", "invalid UTF-8", 5},
        {"# \x7f", "control character in a comment", 2},
        {"a = 1\rb = 2", "expected a new line after a value", 5},
        {"a = 01", "invalid number", 4},
        {"a = 1__0", "invalid number", 4},
        {"a = _1", "expected a value", 4},
        {"a = 1.", "invalid number", 4},
        {"a = +0x10", "invalid number", 4},
        {"a = 0X10", "invalid number", 4},
        {"a = 1979-02-29", "invalid date-time", 4},
        {"a = 1979-05-27T25:00:00", "invalid date-time", 4},
        {"a = 07:32:00Z", "invalid date-time", 4},
        {"a = [1 2]", "expected `,` or `]` in an array", 7},
        {"a = {b = 1 c = 2}", "expected `,` or `}` in an inline table", 11},
        {"a = tru", "expected a value", 4},
        {"[a", "expected `]` after the table name", 2},
        {"[[a]", "expected `]]` after the table name", 3},
        {"= 1", "expected a key", 0},
        {"a b = 1", "expected `=` after a key", 2},
        {"\"\"\"a\"\"\" = 1", "a key cannot be a multi-line string", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto table = parse(c.text);
        // The error may be read only once the parse is known to have failed, so this check has to
        // stop the test.
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error().message, c.message);
        EXPECT_EQ(table.error().span.begin, c.at);
    }
}

TEST(TomlParse, RefusesNestingPastTheLimit) {
    // Gives `depth` arrays inside one another. The root table does not count towards the limit:
    // 128 brackets pass and 129 fail.
    auto nested = [](std::size_t depth) { return "a = " + std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(nested(128)));
    auto deep = parse(nested(129));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "tables and arrays nest deeper than 128 levels");

    // 129 tables on the way to the value.
    std::string dotted = "a";
    // The loop leaves 130 parts. Before `= 1` the last part names the value, so 129 are tables;
    // inside a header the last part is a table too.
    for (int i = 0; i < 129; ++i) {
        dotted += ".a";
    }
    EXPECT_FALSE(parse(dotted + " = 1"));
    EXPECT_FALSE(parse("[" + dotted + "]"));
    // Just the refusal is checked here, not its message, as a second `{` is no valid key in an
    // inline table either.
    EXPECT_FALSE(parse("x = " + std::string(200, '{')));
}

TEST(TomlWrite, QuotesAndEscapesABasicString) {
    EXPECT_EQ(basic_string("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

TEST(TomlReport, PlacesCaretsUnderTheSpan) {
    EXPECT_EQ(render_report("id = 'a'\nname = 'b'\nicon = 1\n", Span{20, 24}, "unknown field `icon`"),
              "TOML parse error at line 3, column 1\n"
              "  |\n"
              "3 | icon = 1\n"
              "  | ^^^^\n"
              "unknown field `icon`\n");
    // An empty span still gets one caret, even in an empty text.
    EXPECT_EQ(render_report("", Span{0, 0}, "missing field `id`"),
              "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `id`\n");
    // Columns count characters; carets stop at the end of the line.
    EXPECT_EQ(render_report("x = \"é\" y\r\n", Span{9, 30}, "m"),
              "TOML parse error at line 1, column 9\n  |\n1 | x = \"é\" y\n  |         ^\nm\n");
    std::string long_text(9, '\n');
    long_text += "abc";
    EXPECT_EQ(render_report(long_text, Span{10, 12}, "m"),
              "TOML parse error at line 10, column 2\n   |\n10 | abc\n   |  ^^\nm\n");
}

}  // namespace
}  // namespace varneth::base::toml
