/*
 * Pins the exact results of reading and writing JSON records, mostly through tables that pair a
 * text with its outcome or its whole failure sentence, so a changed word, line or column fails a
 * test. Small helpers flatten success and failure into one string, which lets a single comparison
 * cover both. The parsing tests set the quick road in `detail` beside parse_json and the library's
 * own parser and compare the trees strictly. The record tests run text through parse, open and
 * field reads in that order, keeping the parsed value in a local because readers and map entries
 * point into it. The tests share no state.
 */
#include "base/json_record.hpp"

#include "base/json_quick.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::base {
namespace {

using Json = nlohmann::ordered_json;

// The parsed value in compact form, or the failure text.
std::string parse_outcome(std::string_view text, JsonReadOptions const& options = {}) {
    auto value = parse_json(text, options);
    // The "ok " prefix keeps a success apart from a failure text. Compact output prints a key
    // given twice both times, so the rules for such keys show up in the string.
    return value ? "ok " + value->dump() : value.error();
}

// A count of zero gives empty text, which the nesting case of depth 0 needs to test a bare `true`.
std::string repeated(std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += part;
    }
    return text;
}

// End-of-text failures point one past the last byte: `{"a": tru` has 9 bytes and reports column
// 10, and the cut-off word counts as a missing end, not as a bad value. A bad number is placed at
// its first byte, so `[1.]` gives column 2. A broken UTF-8 sequence is placed at the byte that
// breaks it, so in `["\xc3\x28"]` column 4 is the 0x28 and not the lead byte at column 3.
TEST(JsonParse, RefusesBrokenTextWithItsPosition) {
    struct Case {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {" \n ", "EOF while parsing a value at line 2 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"{}\n  x", "trailing characters at line 2 column 3"},
        {"[1] 23", "trailing characters at line 1 column 5"},
        {"{} tru", "trailing characters at line 1 column 4"},
        {"{\"a\": 1}\n  \"b\"", "trailing characters at line 2 column 3"},
        {"{\n  \"a\": 1,\n  \"b\": [1, 2]\n", "EOF while parsing an object at line 4 column 1"},
        {"{\n  \"b\": [1, 2\n", "EOF while parsing a list at line 3 column 1"},
        {"{\n  \"a\": 1,\n", "EOF while parsing an object at line 3 column 1"},
        {"{\"a\": tru", "EOF while parsing an object at line 1 column 10"},
        {"[\"ab", "EOF while parsing a string at line 1 column 5"},
        {"[\"a\xff\"]", "invalid UTF-8 in a string at line 1 column 4"},
        {"[\"\xc3\x28\"]", "invalid UTF-8 in a string at line 1 column 4"},
        {"[\"a\tb\"]", "control character in a string at line 1 column 4"},
        {"[\"\\q\"]", "invalid escape in a string at line 1 column 4"},
        {"[1 true]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"[1,]", "expected value at line 1 column 4"},
        {"[1.]", "invalid number at line 1 column 2"},
        {"[1e400]", "number out of range at line 1 column 2"},
    };
    // One loop runs the whole table, so the trace is what tells which case failed; EXPECT instead
    // of ASSERT lets the later cases still run.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parse_outcome(c.text), c.error);
    }
}

// The column is that of the first opening bracket over the limit. Each `{"a":` takes 5 bytes, so
// with limit 128 the 129th brace stands at 128 * 5 + 1 = 641. The case of 100000 brackets must
// stop at column 129 just like the one of 129, which shows that reading ends there however much
// follows. A limit of 0 still admits a scalar, since only containers count.
TEST(JsonParse, RefusesNestingPastTheLimit) {
    struct Case {
        std::size_t depth;
        std::string_view open;
        std::string_view inner;
        std::string_view close;
        std::size_t max_depth;
        std::string_view error;  // empty: accepted
    } cases[] = {
        {100, "[", "", "]", 128, ""},
        {128, "[", "", "]", 128, ""},
        {129, "[", "", "]", 128, "recursion limit exceeded at line 1 column 129"},
        {200, "[", "", "]", 128, "recursion limit exceeded at line 1 column 129"},
        {100000, "[", "", "]", 128, "recursion limit exceeded at line 1 column 129"},
        {128, "{\"a\":", "0", "}", 128, ""},
        {129, "{\"a\":", "0", "}", 128, "recursion limit exceeded at line 1 column 641"},
        {2, "[", "", "]", 2, ""},
        {3, "[", "", "]", 2, "recursion limit exceeded at line 1 column 3"},
        {0, "", "true", "", 0, ""},
        {1, "[", "", "]", 0, "recursion limit exceeded at line 1 column 1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(fmt::format("{} x {} with limit {}", c.depth, c.open, c.max_depth));
        // The closers match the openers in number, so the depth is the only thing that can be
        // refused.
        auto text = repeated(c.open, c.depth) + std::string(c.inner) + repeated(c.close, c.depth);
        auto value = parse_json(text, {.max_depth = c.max_depth});
        EXPECT_EQ(value ? std::string() : value.error(), c.error);
    }
}

// A refusal points at the opening quote of the second key: in `{"a":1,"b":2,"a":3}` that is byte
// 14. The key is quoted in its escaped form, so one holding a quote prints as `"a\""`. Under
// LastWins the new value may be of another kind than the one it replaces, as when an object gives
// way to an array.
TEST(JsonParse, KeyGivenTwiceFollowsTheChosenRule) {
    struct Case {
        std::string_view text;
        DuplicateKeys rule;
        std::string_view outcome;
    } cases[] = {
        {R"({"a":1,"b":2,"a":3})", DuplicateKeys::Keep, R"(ok {"a":1,"b":2,"a":3})"},
        {R"({"a":1,"b":2,"a":3})", DuplicateKeys::LastWins, R"(ok {"a":3,"b":2})"},
        {R"({"a":{"x":1},"b":2,"a":[3]})", DuplicateKeys::LastWins, R"(ok {"a":[3],"b":2})"},
        {R"({"a":1,"b":2,"a":3})", DuplicateKeys::Refuse, R"(duplicate key "a" at line 1 column 14)"},
        {"{\"a\\\"\":1,\n \"a\\\"\":2}", DuplicateKeys::Refuse, R"(duplicate key "a\"" at line 2 column 2)"},
        // The same key in sibling or nested objects is not given twice.
        {R"({"a":{"a":1},"b":{"a":2}})", DuplicateKeys::Refuse, R"(ok {"a":{"a":1},"b":{"a":2}})"},
        {R"([{"a":1},{"a":2}])", DuplicateKeys::Refuse, R"(ok [{"a":1},{"a":2}])"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parse_outcome(c.text, {.duplicate_keys = c.rule}), c.outcome);
    }
}

// The same type and value throughout: unsigned 5 and signed 5 differ, and so do 0.0
// and -0.0, though the library's own == calls them equal.
bool same_tree(Json const& a, Json const& b) {
    // Comparing types first is what tells signed from unsigned integers; the comparisons below may
    // then assume equal types.
    if (a.type() != b.type()) {
        return false;
    }
    // -0.0 == 0.0 holds for doubles, so the sign bit is compared as well. A NaN would make this
    // false, but JSON text has no way to write one.
    if (a.is_number_float()) {
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a.get<double>() == b.get<double>();
    }
    if (a.is_object() || a.is_array()) {
        // The loop below tests only `left` for its end, so `right` would run past its own end if
        // the sizes were not equal.
        if (a.size() != b.size()) {
            return false;
        }
        auto left = a.begin();
        auto right = b.begin();
        for (; left != a.end(); ++left, ++right) {
            // key() throws on an array iterator, so the is_object() test has to come first.
            // Walking by position instead of looking keys up makes member order count and compares
            // both entries of a repeated key.
            if ((a.is_object() && left.key() != right.key()) || !same_tree(*left, *right)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// The quick road must build exactly the library reader's tree, or leave the text to
// it; either way parse_json's outcome is the library reader's.
TEST(JsonParse, QuickRoadBuildsTheFullReadersTreeOrStandsAside) {
    // Builds k0 to k19 and then k3 once more: 21 entries with 20 distinct keys, the repeat
    // standing last.
    std::string wide = "{";
    for (int i = 0; i < 20; ++i) {
        wide += fmt::format("\"k{}\": {}, ", i, i);
    }
    wide += "\"k3\": \"again\"}";
    // `quick` being false does not mean the text is bad. 9223372036854775807 is valid JSON that
    // the quick road leaves to the full reader, while the 18-digit 999999999999999999 is read by
    // it.
    struct Case {
        std::string text;
        bool quick;  // whether the quick road reads it
    } cases[] = {
        {R"({"a": [1, -2, 3.5, -0, -0.0, 0, 1e2, 1E-2, 2.5e+3, true, false, null], "b": {}, "c": []})", true},
        {"  [ \"x\" ,\t\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\" ]\r\n", true},
        {R"(["\u00e9\u20AC\ud83d\ude00", "é€😀", "\u0000"])", true},
        {"{\"k\\u0000ey\": 1, \"\x7f\": 2}", true},
        {"9223372036854775807", false},
        {"18446744073709551615", false},
        {"18446744073709551616", false},
        {"-9223372036854775809", false},
        {"999999999999999999", true},
        {"-999999999999999999", true},
        {"1e400", false},
        {"1e-400", false},
        {"4.9e-324", true},
        {"0.1", true},
        {"123456789012345678901234567890.5", true},
        {R"("\ud800")", false},
        {R"("\udc00\ud800")", false},
        {R"("\ud800\u0041")", false},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xc0\xaf\"", false},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xe0\x9f\xbf\"", false},
        {"\"\xf0\x8f\xbf\xbf\"", false},
        {"\"a\x01\"", false},
        {"\xef\xbb\xbf{}", false},
        {"01", false},
        {"-", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"+1", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"tru", false},
        {"nul", false},
        {"[] []", false},
        {"", false},
        {"\"\\x\"", false},
        {"\"\\u12g4\"", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // Keep is asked for so that the quick road does not stand aside merely because of a
        // repeated key.
        auto quick = detail::quick_parse_json(c.text, {.duplicate_keys = DuplicateKeys::Keep});
        EXPECT_EQ(quick.has_value(), c.quick);
        Json library;
        // The library reports refused text by throwing, and `library` then stays null, so
        // `accepted` must be checked before that tree is compared with anything.
        bool accepted = true;
        try {
            library = Json::parse(c.text);
        } catch (Json::exception const&) {
            accepted = false;
        }
        // The quick road may be narrower than the library but never wider: whatever it reads, the
        // library must accept too. ASSERT ends the test here because a comparison with the null
        // left by a failed parse would only mislead.
        if (quick) {
            ASSERT_TRUE(accepted);
            EXPECT_TRUE(same_tree(*quick, library)) << quick->dump() << " vs " << library.dump();
        }
        // The library skips a leading byte order mark while parse_json refuses it, so the trees
        // are compared only where both readers take the text.
        auto full = parse_json(c.text);
        if (full && accepted && !c.text.starts_with("\xef\xbb\xbf")) {
            EXPECT_TRUE(same_tree(*full, library));
        }
    }
    // A key given twice in an object wider than the quick road searches one by one.
    auto kept = detail::quick_parse_json(wide, {.duplicate_keys = DuplicateKeys::Keep});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 21U);
    auto last_wins = parse_json(wide, {.duplicate_keys = DuplicateKeys::LastWins});
    ASSERT_TRUE(last_wins);
    // The tree's own lookup finds only the first entry of a key. It is enough here because
    // LastWins has left a single k3, moved into the fourth position.
    EXPECT_EQ((*last_wins)["k3"], "again");
    EXPECT_EQ(last_wins->size(), 20U);
    EXPECT_EQ(last_wins->begin().key(), "k0");
    // The quick road only says that it did not read the text; the sentence and its place come from
    // parse_json. Column 202 follows from the opening brace (1 byte), ten entries of 9 bytes and
    // ten of 11, which make 201 bytes before the repeated key.
    EXPECT_FALSE(detail::quick_parse_json(wide, {.duplicate_keys = DuplicateKeys::Refuse}));
    EXPECT_EQ(parse_json(wide, {.duplicate_keys = DuplicateKeys::Refuse}).error(),
              "duplicate key \"k3\" at line 1 column 202");
    // The first 23 characters are compared, which leaves the position out of this check.
    EXPECT_EQ(parse_json(R"(["\ud800"])").error().substr(0, 23), "invalid escape in a str");
    EXPECT_EQ(parse_json("1e400").error(), "number out of range at line 1 column 1");

    // One value of a larger text at a time, `at` left just past it.
    std::string_view several = R"( {"a":[1,2]} , "k" :x)";
    // `at` is both input and output. The first read skips the leading blank and stops right after
    // `}`; adding 2 steps over " ," and later over " :", since separators are the caller's
    // business. The last read then starts at `x`, which begins no value.
    std::size_t at = 0;
    auto first = detail::quick_parse_json_value(several, at, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dump(), R"({"a":[1,2]})");
    EXPECT_EQ(several.substr(at), R"( , "k" :x)");
    at += 2;
    EXPECT_EQ(detail::quick_parse_json_value(several, at, {}), Json("k"));
    at += 2;
    EXPECT_FALSE(detail::quick_parse_json_value(several, at, {}));
    // Starts over from the first value with an offset that does not depend on where the failed
    // read left it. With a limit of 1 the object fits, but the array inside it is level 2 and is
    // refused.
    at = 0;
    EXPECT_FALSE(detail::quick_parse_json_value(several, at, {.max_depth = 1}));
}

// An array long enough to be read in stretches on several threads: the same tree as
// the library's reader, and any fault in a late stretch still words its own place.
// Plain runs of a string are passed over several bytes at a time: whatever ends one
// is found at every place in such a step.
TEST(JsonParse, QuickRoadFindsWhatEndsAPlainRunAnywhere) {
    // The specials sit on the borders of what a plain run may hold: 0x7f passes as ordinary text,
    // 0x1f is still a control character, and 0xff can never occur in UTF-8.
    struct Special {
        std::string text;
        bool quick;
    } specials[] = {{"\\n", true}, {"\\\"", true}, {"\\u00e9", true}, {"\xc3\xa9", true},
                    {"\x7f", true}, {"\x1f", false}, {"\xff", false}};
    // Eighteen consecutive offsets put the special at every position of any step up to 18 bytes
    // long. The nine `b` after it make the run resume, and the string of `c` moves a bare closing
    // quote through the same places, starting with an empty string at offset 0.
    for (std::size_t offset = 0; offset < 18; ++offset) {
        for (auto const& special : specials) {
            auto text = "[\"" + std::string(offset, 'a') + special.text + std::string(9, 'b') + "\", \"" +
                        std::string(offset, 'c') + "\"]";
            SCOPED_TRACE(text);
            auto quick = detail::quick_parse_json(text, {});
            ASSERT_EQ(quick.has_value(), special.quick);
            if (quick) { EXPECT_TRUE(same_tree(*quick, Json::parse(text))); }
        }
        // The ends of a long array's elements are found past escaped quotes and brackets.
        auto array = "[\"" + std::string(offset, 'a') + "\\\"],\\\\\", {\"k\": \"" + std::string(offset, 'b') + "]\"}]";
        SCOPED_TRACE(array);
        // The ends are the offset of the comma after each element and, for the last one, of the
        // closing bracket. At offset 0 the text is `["\"],\\", {"k": "]"}]` and the ends are 9 and
        // 21. Taking the escaped quote for a real one would end the array at the `]` inside the
        // string; pairing the second backslash of `\\` with the quote after it would miss the
        // string's end.
        auto ends = detail::quick_element_ends(array, 0);
        ASSERT_TRUE(ends);
        EXPECT_EQ(*ends, (std::vector<std::size_t>{array.find(", {"), array.size() - 1}));
    }
}

TEST(JsonParse, LongArraysReadInStretchesKeepEveryRule) {
    std::string good = R"({"head": 1, "list": [)";
    for (int i = 0; i < 7'000; ++i) {
        if (i > 0) good += i % 3 == 0 ? ",\n " : ",";
        good += R"({"id": "p)" + std::to_string(i) + R"(", "text": ")" + std::string(100, 'x') +
                R"(", "n": [1, -2, 3.5, "a\"],\"b", {"k": null}], "s": "\u00e9"})";
    }
    good += R"(], "tail": [[]]})";
    // Guards the premise of the test, a text longer than 5 * 2^18 = 1310720 bytes; with shorter
    // records the rest could pass without covering long arrays.
    ASSERT_GT(good.size(), std::size_t{5} << 18);
    auto quick = detail::quick_parse_json(good, {.duplicate_keys = DuplicateKeys::Refuse});
    ASSERT_TRUE(quick);
    EXPECT_TRUE(same_tree(*quick, Json::parse(good)));
    EXPECT_EQ((*quick)["list"].size(), 7'000U);
    EXPECT_EQ((*quick)["list"][6'999]["id"], "p6999");

    // Changes only the last occurrence, so the fault lies in the last element, after thousands of
    // good ones. `from` must occur in the text: otherwise rfind gives npos and replace throws.
    auto late = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        auto at = text.rfind(from);
        return text.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        DuplicateKeys keys;
        std::string error;
    };
    std::vector<Case> const cases = {
        {late(R"("s": "\u00e9")", R"("id": "again")"), DuplicateKeys::Refuse,
         "duplicate key \"id\" at line 2334 column 174"},
        {late(R"("\u00e9"}], "tail")", R"("\u00e9"},], "tail")"), DuplicateKeys::Keep,
         "expected value at line 2334 column 189"},
        {late(R"("\u00e9")", R"("\ud800")"), DuplicateKeys::Keep, "invalid escape in a string at line 2334 column 186"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(detail::quick_parse_json(c.text, {.duplicate_keys = c.keys}));
        auto full = parse_json(c.text, {.duplicate_keys = c.keys});
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error(), c.error);
    }
    // The depth limit counts from the document, not from a stretch.
    EXPECT_FALSE(detail::quick_parse_json(good, {.max_depth = 4}));
    // The deepest path is document, list, element, `n` and the object with `k`, which is five
    // levels, so 5 is the smallest limit that lets the text through.
    EXPECT_TRUE(detail::quick_parse_json(good, {.max_depth = 5}));
}

// A record with a required text and an optional u32, read the way every record is.
Result<std::string> read_sample(std::string_view text, RecordOptions options) {
    // The value needs a name of its own, because the reader opened next keeps pointers into it
    // until the last field is read.
    auto value = TRY(parse_json(text));
    auto record = TRY(RecordReader::open(value, {"name", "count"}, options));
    auto name = TRY(record.required<std::string>("name"));
    auto count = TRY(record.optional<std::uint32_t>("count"));
    return fmt::format("{} {}", name, count ? std::to_string(*count) : "none");
}

TEST(JsonRecord, ReadsFieldsAndRefusesWhatTheRecordDoesNotAllow) {
    // Strict only about repeated known fields, which is the default. Unknown keys are still
    // skipped, so the case with `extra` and a doubled `x` reads as "a none".
    RecordOptions strict{.description = "struct Sample"};
    RecordOptions last_wins{.duplicates = DuplicateKeys::LastWins, .description = "struct Sample"};
    RecordOptions positional{.positional = Positional::Allowed, .description = "struct Sample"};
    struct Case {
        std::string_view text;
        RecordOptions options;
        std::string_view outcome;
    } cases[] = {
        {R"({"name":"a","count":5})", strict, "a 5"},
        {R"({"count":5,"name":"a"})", strict, "a 5"},
        {R"({"name":"a"})", strict, "a none"},
        {R"({"name":"a","count":null})", strict, "a none"},
        {R"({"count":5})", strict, "missing field `name`"},
        {R"({"name":null})", strict, "invalid type: null, expected a string"},
        {R"({"name":"a","count":-1})", strict, "invalid value: integer `-1`, expected u32"},
        {R"({"name":"a","count":"5"})", strict, R"(invalid type: string "5", expected u32)"},
        {R"({"name":"a","extra":{"deep":[1]},"x":1,"x":2})", strict, "a none"},
        {R"({"name":"a","name":"b"})", strict, "duplicate field `name`"},
        {R"({"name":"a","name":"b"})", last_wins, "b none"},
        {R"(["a",5])", strict, "invalid type: sequence, expected struct Sample"},
        {R"(["a",5])", positional, "a 5"},
        {R"(["a"])", positional, "a none"},
        {R"([])", positional, "missing field `name`"},
        {R"(["a",5,6])", positional, "invalid length 3, expected fewer elements in array"},
        {R"("x")", strict, R"(invalid type: string "x", expected struct Sample)"},
        {R"(7)", RecordOptions{}, "invalid type: integer `7`, expected a record"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto outcome = read_sample(c.text, c.options);
        EXPECT_EQ(outcome ? *outcome : outcome.error(), c.outcome);
    }
}

TEST(JsonRecord, MapKeepsTheLaterEntryAtTheFirstPosition) {
    // The entries hold pointers into this tree, so it has to outlive them.
    auto value = parse_json(R"({"a":1,"b":2,"a":3})").value();
    auto entries = read_map(value).value();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "a");
    EXPECT_EQ(*entries[0].second, 3);
    EXPECT_EQ(entries[1].first, "b");
    EXPECT_EQ(*entries[1].second, 2);

    // The same document read as a record refuses the field unless told otherwise.
    auto strict = RecordReader::open(value, {"a"});
    EXPECT_EQ(strict ? std::string() : strict.error(), "duplicate field `a`");
    auto last_wins = RecordReader::open(value, {"a"}, {.duplicates = DuplicateKeys::LastWins}).value();
    EXPECT_EQ(*last_wins.raw("a"), 3);

    // The parsed list ends with this statement. That does no harm because the read is refused and
    // `list` holds a text, not pointers into it.
    auto list = read_map(parse_json("[1]").value());
    EXPECT_EQ(list ? std::string() : list.error(), "invalid type: sequence, expected a map");
}

// The sample record read strictly from a document, so that refusals carry places.
Result<std::string> read_strict_sample(std::string_view text) {
    // The document is used twice: the reader points into its tree, and the options carry its
    // address for the places in refusals. It must therefore stay alive and unmoved as an object
    // until the last read.
    auto document = TRY(JsonDocument::parse(text));
    auto record = TRY(RecordReader::open(document.root(), {"name", "count", "size"},
                                         {.positional = Positional::Allowed,
                                          .description = "struct Sample",
                                          .unknown_keys = UnknownKeys::Refuse,
                                          .document = &document}));
    auto name = TRY(record.required<std::string>("name"));
    auto count = TRY(record.optional<std::uint32_t>("count"));
    auto const* size = record.raw("size");
    // raw gives nullptr for an absent field but a pointer for a null one, so an absent size passes
    // and an explicit null is refused.
    if (size && !size->is_number()) {
        // The reader did not make this refusal, so the place has to be added by hand. Key points
        // at the field's name: in `{"name":"a","size":[]}` that is column 13, not the value at
        // column 20.
        return fail("size must be a number" + document.where(*size, JsonPlace::Key));
    }
    return fmt::format("{} {}", name, count ? std::to_string(*count) : "none");
}

// Each kind of refusal has its own place. A missing field points at the record's closing bracket,
// as there is nothing else to point at; an unknown or repeated key at its opening quote; a wrong
// type or an extra element at the first byte of the value. In `{"name":"a","count":1,"count":2}`
// the second key therefore gives column 23, whereas a bad count value gives 21.
TEST(JsonRecord, StrictRecordsRefuseUnknownKeysAndSayWhere) {
    struct Case {
        std::string_view text;
        std::string_view outcome;
    } cases[] = {
        {R"({"name":"a","count":5})", "a 5"},
        {R"(["a",null,1])", "a none"},
        {"{\"name\":\"a\",\n  \"Name\":\"b\"}",
         "unknown field `Name`, expected one of `name`, `count`, `size` at line 2 column 3"},
        {R"({"name":"a","count":1,"count":2})", "duplicate field `count` at line 1 column 23"},
        {"{\"count\":5\n}", "missing field `name` at line 2 column 1"},
        {R"({"name":"a","count":"5"})", R"(invalid type: string "5", expected u32 at line 1 column 21)"},
        {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {R"({"name":"a","count":true})", "invalid type: boolean `true`, expected u32 at line 1 column 21"},
        {R"({"name":12.5e1})", "invalid type: floating point `125.0`, expected a string at line 1 column 9"},
        {R"({"name":"a","size":[]})", "size must be a number at line 1 column 13"},
        {R"([])", "invalid length 0, expected struct Sample with 3 elements at line 1 column 2"},
        {R"(["a",1,2,3])", "trailing characters at line 1 column 10"},
        {R"(5)", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        {R"({"name":)", "EOF while parsing an object at line 1 column 9"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto outcome = read_strict_sample(c.text);
        EXPECT_EQ(outcome ? *outcome : outcome.error(), c.outcome);
    }
}

TEST(JsonDocument, PlacesOutliveAMoveAndIgnoreOtherValues) {
    auto parsed = JsonDocument::parse("[1,\n {\"k\": [true, \"s\"]}]").value();
    // Places are found by the address of a value. The tree sits behind a unique_ptr, so moving the
    // document hands over the pointer and the recorded addresses stay valid.
    auto document = std::move(parsed);
    auto const& inner = document.root()[1]["k"];
    EXPECT_EQ(document.where(document.root(), JsonPlace::End), " at line 2 column 20");
    EXPECT_EQ(document.where(inner, JsonPlace::Key), " at line 2 column 3");
    EXPECT_EQ(document.where(inner), " at line 2 column 8");
    EXPECT_EQ(document.where(inner[1], JsonPlace::End), " at line 2 column 17");
    // This value equals the first element of the document, yet it has no place, because the lookup
    // goes by address and not by content.
    EXPECT_EQ(document.where(Json(1)), "");
}

// The value read as T, or the failure text.
template <class T>
std::string read_as(std::string_view text) {
    auto value = read_value<T>(parse_json(text).value());
    // fmt prints the 8-bit integer types as numbers, not as characters, so -128 comes out as
    // digits.
    return value ? fmt::format("ok {}", *value) : value.error();
}

TEST(JsonRecord, IntegerWidthsAreExact) {
    // The type is a template argument and cannot be stored in a row, so the outcomes are computed
    // while the table is built and the loop only compares texts. That is also why the trace shows
    // the expected text.
    struct Case {
        std::string outcome;
        std::string_view expected;
    } cases[] = {
        {read_as<std::uint32_t>("4294967295"), "ok 4294967295"},
        {read_as<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {read_as<std::uint8_t>("255"), "ok 255"},
        {read_as<std::uint8_t>("256"), "invalid value: integer `256`, expected u8"},
        {read_as<std::uint8_t>("-1"), "invalid value: integer `-1`, expected u8"},
        {read_as<std::int8_t>("-128"), "ok -128"},
        {read_as<std::int8_t>("128"), "invalid value: integer `128`, expected i8"},
        {read_as<std::int16_t>("-32769"), "invalid value: integer `-32769`, expected i16"},
        {read_as<std::int32_t>("1.0"), "invalid type: floating point `1.0`, expected i32"},
        {read_as<std::uint16_t>("1e2"), "invalid type: floating point `100.0`, expected u16"},
        {read_as<std::int64_t>("-9223372036854775808"), "ok -9223372036854775808"},
        {read_as<std::int64_t>("9223372036854775808"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {read_as<std::uint64_t>("18446744073709551615"), "ok 18446744073709551615"},
        {read_as<double>("5"), "ok 5"},
        {read_as<double>("-2.5"), "ok -2.5"},
        {read_as<float>("0.1"), "ok 0.1"},
        {read_as<float>("16777217"), "ok 16777216"},
        {read_as<float>("3.4028235e38"), "ok 3.4028235e+38"},
        {read_as<float>("1e39"), "ok inf"},
        {read_as<float>("-1e39"), "ok -inf"},
        {read_as<float>("null"), "invalid type: null, expected f32"},
        {read_as<double>("true"), "invalid type: boolean `true`, expected f64"},
        {read_as<bool>("1"), "invalid type: integer `1`, expected a boolean"},
        {read_as<std::string>("{}"), "invalid type: map, expected a string"},
        {read_as<std::uint32_t>("null"), "invalid type: null, expected u32"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(c.outcome, c.expected);
    }
    // A tree built by code holds small numbers as signed; the width rule is the same.
    EXPECT_EQ(read_value<std::uint8_t>(Json(300)).error(), "invalid value: integer `300`, expected u8");
}

// Comparing with the very text that was parsed covers indent, key order and the absent final
// newline at once.
TEST(JsonWrite, PrettyTextRoundTripsExactly) {
    std::string_view text = "{\n  \"version\": 1,\n  \"roots\": {\n    \"launcher\": \"/a\"\n  }\n}";
    auto value = parse_json(text).value();
    EXPECT_EQ(to_pretty_json(value), text);
    EXPECT_EQ(try_to_pretty_json(value).value(), text);

    // parse_json refuses such bytes, so the tree is built in code. The inner pair starts with a
    // string, which makes the library build an object and not an array. The replacement U+FFFD
    // appears in the output as the three bytes ef bf bd.
    Json broken = {{"name", "a\xff"}};
    EXPECT_EQ(try_to_pretty_json(broken).error(), "invalid UTF-8 in a text value");
    EXPECT_EQ(to_pretty_json(broken), "{\n  \"name\": \"a\xef\xbf\xbd\"\n}");
}

}  // namespace
}  // namespace varneth::base
