/*
 * Exercises the JSON reader, the value and list types and the writer, first against fixed
 * expectations and then against Python's own json module. The fixed tests feed texts to parse and
 * check messages, byte offsets, number edges, repeated keys and how values survive copies, moves
 * and threads. The Python tests run an oracle script as a child process, hand it a folder or a
 * file of texts, and compare its output with error_of or to_string. Those need python3 to be
 * runnable, since a failed run fails the test instead of skipping it.
 */
#include "prepare/pyjson.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <limits>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::prepare::pyjson {
namespace {

// The path starts at the source folder, so the tests find the script whatever directory they are
// run from. Its first argument picks the mode: corpus, errors or compact.
std::filesystem::path oracle() { return testing::source_folder() / "libs/prepare/fixtures/pyjson_oracle.py"; }

// A successful parse becomes the text "ok", so a malformed text that is wrongly accepted shows up
// as an ordinary mismatch against the expected message.
std::string error_of(std::string_view text) {
    auto value = parse(text);
    return value ? "ok" : value.error();
}

TEST(PyJsonReader, FailsWithPythonsMessagesAndOurOwnWhereWeDepart) {
    struct Case {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"", "Expecting value at byte 0"},
        {"   ", "Expecting value at byte 3"},
        {"[1 2]", "Expecting ',' delimiter at byte 3"},
        {"[1,]", "Expecting value at byte 3"},
        {"[01]", "Expecting ',' delimiter at byte 2"},
        {"01", "Extra data at byte 1"},
        {"[1] x", "Extra data at byte 4"},
        {"-NaN", "Expecting value at byte 0"},
        {"nan", "Expecting value at byte 0"},
        {"+1", "Expecting value at byte 0"},
        {"nulls", "Extra data at byte 4"},
        {"nul", "Expecting value at byte 0"},
        {"-", "Expecting value at byte 0"},
        {R"("\ud83d")", "Lone surrogate (Python keeps it; Varneth's files have none) at byte 7"},
        {R"("\ude00")", "Lone surrogate (Python keeps it; Varneth's files have none) at byte 7"},
        {R"("\ud83dx")", "Lone surrogate (Python keeps it; Varneth's files have none) at byte 7"},
        {R"("\ud83d\u12")", "Invalid \\uXXXX escape at byte 9"},
        {R"("\x")", "Invalid \\escape at byte 3"},
        {R"("\u12")", "Invalid \\uXXXX escape at byte 3"},
        {"\"a\tb\"", "Unterminated string or control character at byte 2"},
        {"\"abc", "Unterminated string or control character at byte 4"},
        {"\"abc\\", "Unterminated string at byte 5"},
        {"{", "Expecting property name enclosed in double quotes at byte 1"},
        {R"({"a":1,})", "Expecting property name enclosed in double quotes at byte 7"},
        {R"({"a" 1})", "Expecting ':' delimiter at byte 5"},
        {R"({"a":1 "b":2})", "Expecting ',' delimiter at byte 7"},
        {"[[[]]", "Expecting ',' delimiter at byte 5"},
        // Strings long enough to be scanned a word at a time.
        {"[\"abcdefghijklmnop\tq\"]", "Unterminated string or control character at byte 18"},
        {"\"abcdefghijklmnopqrstuvwxyz", "Unterminated string or control character at byte 27"},
        {"\"abcdefgh\\q\"", "Invalid \\escape at byte 11"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(error_of(c.text), c.error);
    }
}

TEST(PyJsonReader, RefusesDeepNestingWithoutCrashing) {
    // Brackets 0 to 511 open 512 levels, and the next one, at byte 512, is refused. An input of
    // 100,000 brackets would otherwise cost one level of work for each byte.
    EXPECT_EQ(error_of(std::string(100'000, '[')), "Too deeply nested at byte 512");
    // The limit itself has to be accepted, so this pins the other side of the boundary with a
    // properly closed text.
    std::string deep = std::string(k_max_depth, '[') + std::string(k_max_depth, ']');
    EXPECT_TRUE(parse(deep).has_value());
}

TEST(PyJsonReader, ReadsValuesAsPythonDoes) {
    // An integer has no negative zero, so the sign is dropped here, while the float on the next
    // line keeps it.
    EXPECT_EQ(*parse("-0")->int_text(), "0");
    auto negative_zero = *parse("-0.0")->as_float();
    // Negative zero compares equal to zero, so the comparison alone could not tell whether the
    // sign survived; signbit does.
    EXPECT_TRUE(negative_zero == 0 && std::signbit(negative_zero));
    EXPECT_EQ(*parse("1E400")->as_float(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse("-1e400")->as_float(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse("1e-400")->as_float(), 0.0);
    EXPECT_TRUE(std::isnan(*parse("NaN")->as_float()));
    EXPECT_EQ(*parse(" -Infinity ")->as_float(), -std::numeric_limits<double>::infinity());

    // Thirty digits do not fit in 64 bits. The value keeps its digits as text and as_i64 answers
    // nullopt instead of a wrapped number.
    auto big = parse("123456789012345678901234567890").value();
    EXPECT_EQ(*big.int_text(), "123456789012345678901234567890");
    EXPECT_EQ(big.as_i64(), std::nullopt);
    // These are the largest signed 64-bit value and the one after it, so an overflow check that is
    // off by one fails on one of the two lines.
    EXPECT_EQ(parse("9223372036854775807")->as_i64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parse("9223372036854775808")->as_i64(), std::nullopt);
    EXPECT_EQ(Value::integer(std::string("+5")).as_i64(), 5);

    // The two escapes form one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. It must come
    // out as one UTF-8 sequence, not as two encoded halves.
    EXPECT_EQ(*parse(R"("\ud83d\ude00")")->as_str(), "\U0001F600");
    // The length 10 is needed because the literal holds a NUL after the a; without it std::string
    // would stop there and compare just one byte.
    EXPECT_EQ(*parse(R"("a\u0000\/\"\\\b\f\n\r\t")")->as_str(), std::string("a\0/\"\\\b\f\n\r\t", 10));

    // A repeated key keeps the place of its first appearance and takes the value of its last, as a
    // Python dict does, so a stays in front with the value 2.
    auto object = parse(R"({"a": 1, "a": 2, "b": 3})").value();
    ASSERT_EQ(object.as_object()->size(), 2u);
    EXPECT_EQ((*object.as_object())[0].first, "a");
    EXPECT_EQ(*(*object.as_object())[0].second.int_text(), "2");
    EXPECT_EQ((*object.as_object())[1].first, "b");

    // Escaped keys wait for their object to close while inner objects read their own.
    auto nested = parse(R"({"\u00e9": {"\u0041": 1, "A": 2, "\n": {"x\u0000": 3}}, "\u00e9": {"\t": 4}, "z": 5})");
    // The second value replaces the first one whole; the two inner objects are not merged, so the
    // members under A and the newline key disappear.
    EXPECT_EQ(to_string(nested.value(), k_compact_style), R"({"\u00e9":{"\t":4},"z":5})");
    auto inner = parse(R"({"\u0041": 1, "A": 2, "\n": {"x\u0000": 3}})");
    EXPECT_EQ(to_string(inner.value(), k_compact_style), R"({"A":2,"\n":{"x\u0000":3}})");
}

TEST(PyJsonReader, LargeObjectsMergeRepeatedKeysLikeSmallOnes) {
    std::string text = "{";
    // Keys wrap after 4000 members, so k0 to k999 appear twice in the loop and k0 a third time
    // below. Thus k999 first gets 999 and then 4999, while k1000 is seen once and keeps 1000.
    for (int i = 0; i < 5000; ++i) {
        text += fmt::format("\"k{}\": {}, ", i % 4000, i);
    }
    // The closing member also completes the trailing comma left by the loop.
    text += "\"k0\": true}";
    auto value = parse(text).value();
    auto const& members = *value.as_object();
    ASSERT_EQ(members.size(), 4000u);
    EXPECT_EQ(members[0].first, "k0");
    EXPECT_EQ(members[0].second, Value::boolean(true));
    EXPECT_EQ(members[999].second, Value::integer(std::int64_t{4999}));
    EXPECT_EQ(members[1000].second, Value::integer(std::int64_t{1000}));
}

// Texts and lists come from blocks each thread fills: a value must stay whole after
// the thread that read it ends, and give its blocks back on whichever thread lets it
// go, one that only frees included (the sanitizers' leak check sees a block that is
// never given back).
TEST(PyJsonValue, OutlivesTheThreadThatReadItAndFreesOnAnother) {
    std::string text = "{";
    for (int i = 0; i < 3000; ++i) {
        // The text is built with the separators of the default style, a space after each comma and
        // colon, so writing the value back can be compared with it directly. The hash is the index
        // padded with zeros to 40 digits, which makes it too long to be held inline.
        text += (i ? ", " : "") + fmt::format(R"("assets/some/long/name/{}.ogg": {{"hash": "{:040}", "size": {}}})", i, i, i);
    }
    text += "}";
    Value read;
    std::thread([&] { read = parse(text).value(); }).join();
    ASSERT_EQ(read.as_object()->size(), 3000u);
    // The capture moves the value here, but the assignment inside the body releases its contents
    // on the new thread. The lambda has to be mutable for that assignment.
    std::thread([moved = std::move(read)]() mutable { moved = Value(); }).join();

    // This assigns over the value that was just moved from, so a moved value must still accept a
    // new one.
    std::thread([&] { read = parse(text).value(); }).join();
    EXPECT_EQ(to_string(read, k_default_style), text);
    // This is a copy, not the pointer that get returns, because the object it points into is
    // released on the next line. The copy must stay readable after that.
    Value kept = *read.get("assets/some/long/name/1234.ogg");
    std::thread([moved = std::move(read)]() mutable { moved = Value(); }).join();
    EXPECT_EQ(to_string(kept, k_compact_style), R"({"hash":"0000000000000000000000000000000000001234","size":1234})");
}

// Copies keep every kind whole, a moved value keeps its kind emptied (as a moved
// std::variant does), and assigning over a value of another kind replaces it.
TEST(PyJsonValue, CopiesMovesAndAssignmentsKeepEachKind) {
    std::string long_text(40, 'x');
    std::vector<Value> kinds = {Value::null(),
                                Value::boolean(true),
                                Value::integer("123456789012345678901234567890"),
                                Value::number(-0.5),
                                Value::string(long_text),
                                Value::array({Value::integer(std::int64_t{1}), Value::string(long_text)}),
                                parse(R"({"a": [1, {"b": "a text longer than fifteen"}], "c": null})").value()};
    for (auto const& value : kinds) {
        SCOPED_TRACE(to_string(value, k_compact_style));
        // The expected text is taken from the source before anything is copied or moved, so the
        // later comparisons do not depend on the values they check.
        auto const written = to_string(value, k_compact_style);
        Value copy = value;
        EXPECT_EQ(to_string(copy, k_compact_style), written);
        Value moved = std::move(copy);
        EXPECT_EQ(to_string(moved, k_compact_style), written);
        // Reading the moved-from copy is deliberate: its kind is part of the promise, although its
        // contents are gone.
        EXPECT_EQ(copy.kind(), value.kind());
        // Seven kinds against seven gives 49 pairs, each assigned once by copy and once by move.
        // That covers replacing a value that owns storage with one that does not, the reverse, and
        // equal kinds.
        for (auto const& other : kinds) {
            Value target = other;
            target = value;
            EXPECT_EQ(to_string(target, k_compact_style), written);
            Value taken = other;
            taken = std::move(target);
            EXPECT_EQ(to_string(taken, k_compact_style), written);
        }
        // Self-assignment must not release the storage it is about to copy from.
        moved = moved;
        EXPECT_EQ(to_string(moved, k_compact_style), written);
    }
}

// A text keeps up to fifteen bytes inline and longer ones in a piece (over 4 KiB from
// the heap), copied in steps of 16 bytes up to 64: each size either side of those
// lines keeps its bytes through a read,
// a copy, a move and a swap; a NUL or a byte 0xFF inside is only a byte.
TEST(PyJsonValue, TextsKeepTheirBytesInlineAndInPieces) {
    for (std::size_t size : {0, 1, 8, 14, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 4096, 4097, 70000}) {
        SCOPED_TRACE(size);
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i) {
            // The letters repeat every 26 bytes, which is out of step with 16-byte copies, so a
            // block copied from the wrong offset gives different letters.
            bytes += static_cast<char>('a' + i % 26);
        }
        auto read = parse("\"" + bytes + "\"").value();
        ASSERT_NE(read.as_str(), nullptr);
        EXPECT_EQ(*read.as_str(), bytes);
        EXPECT_EQ(read.as_str()->size(), size);

        // An empty text has no middle or last byte to change. At size 40 the NUL lands at index 20
        // and 0xFF at 39; at size 1 both hit index 0 and 0xFF remains. The change comes after the
        // read because the parser refuses raw control characters.
        if (size > 0) {
            bytes[size / 2] = '\0';
            bytes.back() = '\xff';
        }
        Text text(bytes);
        Text copy = text;
        Text moved = std::move(text);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(copy, bytes);
        EXPECT_EQ(moved, copy);
        Text other("short");
        // Swapping with a five-byte text mixes an inline text with one that may live in a piece or
        // on the heap, so both representations have to trade places.
        other.swap(moved);
        EXPECT_EQ(other, bytes);
        EXPECT_EQ(moved, "short");
        moved = other;
        // Emptying the source after the assignment shows that the target holds bytes of its own.
        other = Text();
        EXPECT_EQ(std::string_view(moved), bytes);
        EXPECT_TRUE(other.empty());
    }
}

// A list keeps what a std::vector would through growth past the pool's pieces (256
// values), past the capacity kept exactly (65,535), and through inserts and erases
// at its ends and middle.
TEST(PyJsonValue, ListsKeepWhatAVectorWould) {
    Array list;
    std::vector<std::string> model;
    // An ASSERT inside this lambda leaves the lambda, not the test, so a mismatch ends that
    // comparison while the remaining steps still run. The size is checked first because the loop
    // indexes the list by the length of the model.
    auto same = [&] {
        ASSERT_EQ(list.size(), model.size());
        ASSERT_GE(list.capacity(), list.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(*list[i].as_str(), model[i]) << "at " << i;
        }
    };
    for (std::size_t size : {1, 255, 256, 257, 5000, 65535, 65536, 70001}) {
        SCOPED_TRACE(size);
        // A round adds two values, erases one and finally pops two, so it ends one short of its
        // size and the next round grows from there. With size 1 the list goes 1, 2, 3, 2 and then
        // back to 0.
        while (model.size() < size) {
            // Every third text has 20 bytes and the others 3, so the list holds both inline texts
            // and texts with storage of their own.
            model.push_back(std::string(model.size() % 3 == 0 ? 20 : 3, static_cast<char>('a' + model.size() % 26)));
            list.push_back(Value::string(model.back()));
        }
        same();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(size / 2), Value::string("middle"));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(size / 2), "middle");
        // The argument is an element of the list being changed. It has to be copied before the
        // elements shift or move to new storage, as std::vector guarantees for the same call on
        // the model.
        list.emplace(list.begin(), list.back());
        model.insert(model.begin(), model.back());
        list.erase(list.begin() + 1);
        model.erase(model.begin() + 1);
        same();
        Array copy = list;
        auto model_copy = model;
        // This keeps the first size / 3 values and the last one: at size 5000, 1667 of the 5001
        // values remain. The last value has to slide down across the gap.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(size / 3), list.end() - 1);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(size / 3), model.end() - 1);
        same();
        // The target still holds values here, so the move must release them before or while it
        // takes over the copy.
        list = std::move(copy);
        model = model_copy;
        EXPECT_TRUE(copy.empty());
        same();
        list.pop_back();
        model.pop_back();
        list.pop_back();
        model.pop_back();
    }
    same();
}

TEST(PyJsonValue, ComparesAsPythonDoes) {
    auto read = [](std::string_view text) { return parse(text).value(); };
    EXPECT_EQ(read(R"({"a":1,"b":[2]})"), read(R"({"b":[2],"a":1})"));
    EXPECT_NE(read("[1,2]"), read("[2,1]"));
    // Integer and float are compared in both orders because either operand may be the one that
    // needs converting.
    EXPECT_EQ(read("1"), read("1.0"));
    EXPECT_EQ(read("1.0"), read("1"));
    EXPECT_NE(read("1"), read("1.5"));
    EXPECT_NE(read("NaN"), read("NaN"));
    EXPECT_EQ(read("0.0"), read("-0.0"));
    // Booleans and numbers stay apart here, although Python's own == calls True and 1 equal.
    EXPECT_NE(read("true"), read("1"));
    EXPECT_NE(read("1e400"), read("1"));

    // Inserting a key into a value that is not an object leaves it unchanged, so callers have to
    // make sure they hold an object first.
    auto array = read("[1]");
    array.insert("a", Value::null());
    EXPECT_EQ(array, read("[1]"));
    auto text = read(R"("x")");
    text.insert("a", Value::null());
    EXPECT_EQ(text, read(R"("x")"));
    auto object = read(R"({"b":1})");
    object.insert("a", Value::null());
    // An existing key gets its new value in place and a new key goes to the end, hence b before a
    // in the output.
    object.insert("b", Value::integer(std::int64_t{2}));
    EXPECT_EQ(to_string(object, k_compact_style), R"({"b":2,"a":null})");
}

// Plain digits are used from 0.0001 up to below 1e16, and an exponent outside that range with a
// sign and at least two digits, as in 1e-05. A whole number keeps ".0" so that it reads back as a
// float.
TEST(PyJsonWriter, LaysOutFloatsAsPythonsRepr) {
    struct Case {
        double value;
        std::string_view text;
    } cases[] = {
        {1.0, "1.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {123456.789, "123456.789"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {1.5e-7, "1.5e-07"},
        {1e100, "1e+100"}, {-2.5e300, "-2.5e+300"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(float_repr(c.value), c.text);
    }
}

TEST(PyJsonWriter, WritesTheThreeLayouts) {
    auto value = parse(R"({"a": 1, "b": [true, null]})").value();
    EXPECT_EQ(to_string(value, k_default_style), R"({"a": 1, "b": [true, null]})");
    EXPECT_EQ(to_string(value, k_compact_style), R"({"a":1,"b":[true,null]})");
    EXPECT_EQ(to_string(value, k_indent2_style), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}");
    // An empty list stays on one line even in the indented style.
    EXPECT_EQ(to_string(parse(R"({"k": []})").value(), k_indent2_style), "{\n  \"k\": []\n}");
    // The output is pure ASCII: DEL and other characters beyond printable ASCII are escaped, one
    // above U+FFFF becomes a surrogate pair, and the slash is left as it is.
    EXPECT_EQ(to_string(Value::string("\u00e9\t\"/\x7f\U0001F600"), k_default_style),
              R"("\u00e9\t\"/\u007f\ud83d\ude00")");
}

// Python's own json module is the yardstick: its texts for a random corpus, and its
// failures for malformed ASCII texts.
TEST(PyJsonPython, ThreeLayoutsEqualJsonDumpsByteForByte) {
    testing::TempRoot root;
    auto run = base::run_capture({.program = "python3", .args = {oracle().string(), "corpus", root.path().string()}});
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_TRUE(run->status.succeeded()) << run->stderr_text;

    auto compact = base::read_whole_file(root.path() / "compact.json").value();
    // One value, read from the compact file, is written in each style, so the comparisons cover
    // the reader as well: anything it lost would be missing from the output.
    auto value = parse(compact).value();
    struct Case {
        char const* file;
        WriteOptions const* style;
    } cases[] = {{"default.json", &k_default_style},
                 {"compact.json", &k_compact_style},
                 {"indent2.json", &k_indent2_style}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        auto expected = base::read_whole_file(root.path() / c.file).value();
        auto written = to_string(value, *c.style);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole documents; the
        // offset of the first difference is printed instead.
        EXPECT_TRUE(written == expected) << "first difference at byte "
                                         << std::mismatch(written.begin(), written.end(), expected.begin(),
                                                          expected.end()).first - written.begin();
        // Reading back each layout and writing it compactly shows that the whitespace carried no
        // meaning.
        auto reread = parse(written).value();
        EXPECT_EQ(to_string(reread, k_compact_style), compact);
    }
}

// What Python prints for each text in `mode` ("errors" or "compact"), one line each.
std::vector<std::string> python_lines(char const* mode, std::vector<std::string> const& texts) {
    testing::TempRoot root;
    // The texts travel as one JSON array in a file, since they include empty texts and texts with
    // quotes, tabs and newlines that would be awkward as arguments or lines. This relies on the
    // writer escaping them correctly.
    Array list;
    for (auto const& text : texts) {
        list.push_back(Value::string(text));
    }
    auto input = root.write("texts.json", to_string(Value::array(std::move(list)), k_compact_style));
    auto run = base::run_capture({.program = "python3", .args = {oracle().string(), mode, input.string()}});
    // These are EXPECT checks because ASSERT needs a function that returns void. After a failed
    // run the list stays empty, and the callers stop at their own size check.
    EXPECT_TRUE(run.has_value()) << run.error();
    EXPECT_TRUE(run && run->status.succeeded()) << run->stderr_text;
    std::vector<std::string> lines;
    std::string_view rest = run ? std::string_view(run->stdout_text) : std::string_view();
    // The output "a\nb\n" gives a, then two bytes are dropped, then b. An empty line is kept as an
    // empty string, so the results stay aligned with the texts.
    while (!rest.empty()) {
        auto end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return lines;
}

TEST(PyJsonPython, MalformedTextsFailAtPythonsOffsets) {
    // The texts are ASCII because offsets are bytes here but characters in a Python string, and
    // the two agree only for ASCII. Failures with wording of our own, such as lone surrogates,
    // stay in the fixed table.
    std::vector<std::string> texts = {
        "", " ", "[", "]", "[1 2]", "[1,]", "[01]", "01", "[1] x", "{", "{}x", R"({"a" 1})", R"({"a":1,})",
        R"({"a":1 "b"})", "{1:2}", R"({"a":})", "[-]", "-", "tru", "[nul]", "1.", "1e", "1e+", "[1.e5]",
        "-Infinityx", "{\"a\"", "{\"a\":", "[1,", "[1", "  \t\n", "[[[]", "{\"a\":[}", "{,}", "[,1]",
        "\"ok\" \"no\"", "[1]]", "{\"a\":1}}", "[Infinity,-Infinity,NaN,NaN1]",
        // Failures deep inside containers that are still open.
        R"([{"a":[1,{"b":[2,)", R"({"k":[{"x":1},{"y":2 "z"}]})", R"({"a":1,"a":2,"a":})",
    };
    auto expected = python_lines("errors", texts);
    // The loop indexes both lists together, so a missing line has to stop the test here.
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(error_of(texts[i]), expected[i]);
    }
}

// An object of `count` members named k0..k{distinct-1} over and over, whose values
// take turns being scalars, arrays and objects that repeat keys of their own.
std::string repeating_object(int count, int distinct) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        // For i = 1 the value is [1,[{"a":1}],{}]; for i = 2 it is {"x":2,"y":[],"x":"2"}, which
        // must be read as {"x":"2","y":[]}.
        std::string value = i % 3 == 0   ? std::to_string(i)
                            : i % 3 == 1 ? fmt::format(R"([{},[{{"a":{}}}],{{}}])", i, i)
                                         : fmt::format(R"({{"x":{},"y":[],"x":"{}"}})", i, i);
        text += fmt::format("{}\"k{}\": {}", i ? ", " : "", i % distinct, value);
    }
    return text + "}";
}

TEST(PyJsonPython, ValuesReadEqualPythonsWhereKeysRepeatAndContainersNest) {
    std::vector<std::string> texts = {
        R"({"a":1,"b":2,"a":3,"c":{"a":1,"a":[2]},"b":null})",
        R"([[{"a":[1,[2,{"b":3}]]}],[],{},[[[]]],{"a":{"b":{"c":{}}}}])",
        R"({"\u0000a":1,"\u0000a":2,"a\"b":3,"\ud83d\ude00":4,"\u00e9":5,"\u00c3\u00a9":6,"":7,"":8})",
        R"([-0,-0.0,1e400,-1e400,1E5,0.5e-3,123456789012345678901234567890,-9223372036854775809,NaN])",
        R"({"long key that is read a word at a time":"and a value with \\ escapes \n and \/ more"})",
        repeating_object(16, 16), repeating_object(16, 15), repeating_object(17, 16), repeating_object(17, 3),
        repeating_object(200, 200), repeating_object(200, 37), "[" + repeating_object(40, 20) + "," +
        repeating_object(5, 2) + "]",
        "{\"outer\":" + repeating_object(50, 50) + ",\"outer\":" + repeating_object(30, 7) + "}",
    };
    auto expected = python_lines("compact", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The trace is cut to 80 bytes because the generated texts are long.
        SCOPED_TRACE(texts[i].substr(0, 80));
        auto value = parse(texts[i]);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(to_string(*value, k_compact_style), expected[i]);
    }
}

}  // namespace
}  // namespace varneth::prepare::pyjson
