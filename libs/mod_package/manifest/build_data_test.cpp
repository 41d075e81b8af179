/*
 * Pins down how build data is read: which texts are accepted and how the refusals are worded. The
 * tests run tables of cases and turn each outcome into one string, so that success and failure
 * share a single comparison. One test reads layouts from text, one loads internals from a file in
 * a temporary folder, and one parses a list of internals and looks declarations up in it.
 */
#include "mod_package/manifest/build_data.hpp"

#include <gtest/gtest.h>

#include "mod_package/manifest/manifest.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::manifest {
namespace {

// Types are judged sorted by name, not as the document lists them: with `b` written before `a` and
// `U` before `S`, and all three values bad, the error names `a` and `S`. A fingerprint must have
// exactly 16 digits, so 15 are refused, and so are capitals.
TEST(Layouts, ReadsFingerprintsInNameOrder) {
    struct Case {
        std::string json;
        std::string expected;
    } cases[] = {
        {"{}", "ok 0"},
        {R"({"lib": {"T": "0123456789abcdef"}})", "ok 1"},
        {R"({"lib": {"T": "0123456789ABCDEF"}})", "layouts.json: lib type T: expected 16 lowercase hex digits"},
        {R"({"lib": {"T": "0123456789abcde"}})", "layouts.json: lib type T: expected 16 lowercase hex digits"},
        {R"({"b": {"T": "x"}, "a": {"U": "y", "S": "z"}})", "layouts.json: a type S: expected 16 lowercase hex digits"},
        {R"({"lib": {"T": 5}})", "layouts.json is malformed: invalid type: integer `5`, expected a string"},
        {"[]", "layouts.json is malformed: invalid type: sequence, expected a map"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto layouts = read_layouts(c.json);
        EXPECT_EQ(layouts ? "ok " + std::to_string(layouts->size()) : layouts.error(), c.expected);
    }
    // The limit is inclusive: two braces and `k_layouts_limit - 2` spaces come to exactly the
    // limit and are read. One more space leaves the JSON valid, so that refusal is about size
    // alone.
    std::string big = "{}" + std::string(k_layouts_limit - 2, ' ');
    EXPECT_TRUE(read_layouts(big));
    EXPECT_EQ(read_layouts(big + " ").error(), "layouts.json: exceeds 1 MiB");
}

// The cases fix which complaint wins when a file earns several. Broken syntax after the schema
// beats a wrong schema number, and the schema is judged before the other fields, so `{"schema":
// 2}` is not blamed for lacking `build`. A null schema counts as none, and unknown keys are
// ignored. An absent `build` is reported ahead of a repeated `internals`, but a bad first
// `internals` ahead of its repeat. Columns count from 1: a repeated key points at its opening
// quote, an absent field at the closing brace of its object.
TEST(InternalsFile, ChecksSchemaThenRecords) {
    testing::TempRoot temp;
    std::string const no_schema =
        "internals.json has no build-data schema; it was written by an older game build. Fetch this build's SDK again";
    struct Case {
        std::string json;
        std::string expected;  // after "{path}: "
    } cases[] = {
        {R"({"schema": 1, "build": {"commit": "c", "x": 1}, "internals": [], "other": 1})", "ok 0"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [
            {"path": "p", "kind": "k", "signature": "s", "hash": "h", "extra": 1},
            ["p", "k", "", "s", "h", true]]})", "ok 2"},
        {R"({"build": {"commit": "c"}, "internals": []})", no_schema},
        {R"({"schema": null, "build": {"commit": "c"}, "internals": []})", no_schema},
        {R"({"schema": 2})",
         "internals.json has build-data schema 2; this program reads schema 1. Use the tool and launcher made for "
         "that game build"},
        {R"({"schema": 1, "schema": 1})", "internals.json: duplicate field `schema` at line 1 column 15"},
        {R"({"schema": "1"})", "internals.json: invalid type: string \"1\", expected u64 at line 1 column 12"},
        {"{\"schema\": 2,\n \"internals\": [1,]}", "internals.json: expected value at line 2 column 18"},
        {R"([1])", "internals.json: invalid type: sequence, expected struct Header at line 1 column 1"},
        {R"({"schema": 1, "internals": []})", "internals.json: missing field `build` at line 1 column 30"},
        {R"({"schema": 1, "build": {"commit": "c"}})", "internals.json: missing field `internals` at line 1 column 39"},
        {R"({"schema": 1, "build": {}, "internals": []})", "internals.json: missing field `commit` at line 1 column 25"},
        {R"({"schema": 1, "build": {"commit": "c"}, "build": {"commit": "d"}, "internals": []})",
         "internals.json: duplicate field `build` at line 1 column 41"},
        {R"({"schema": 1, "build": {"commit": "c", "commit": "d"}, "internals": []})",
         "internals.json: duplicate field `commit` at line 1 column 40"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [], "internals": []})",
         "internals.json: duplicate field `internals` at line 1 column 58"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": {}, "internals": []})",
         "internals.json: invalid type: map, expected a sequence at line 1 column 54"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p"}], "internals": []})",
         "internals.json: missing field `kind` at line 1 column 67"},
        {R"({"schema": 1, "internals": [], "internals": 5})", "internals.json: missing field `build` at line 1 column 46"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": {}})",
         "internals.json: invalid type: map, expected a sequence at line 1 column 54"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "signature": "s"}]})",
         "internals.json: missing field `kind` at line 1 column 85"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "kind": "k", "signature": "s"}]})",
         "internals.json: missing field `hash` at line 1 column 98"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "kind": "k", "kind": "t"}]})",
         "internals.json: duplicate field `kind` at line 1 column 82"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "kind": "k", "signature": "s",
            "hash": "h", "cfg": null}]})", "internals.json: invalid type: null, expected a string at line 2 column 33"},
        {R"({"schema": 1, "build": {"commit": "c"}, "internals": [{"path": "p", "kind": "k", "signature": "s",
            "hash": "h", "shape_only": 1}]})", "internals.json: invalid type: integer `1`, expected a boolean at line 2 column 40"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto path = temp.write("internals.json", c.json);
        auto internals = load_internals(path);
        // Only failures carry the path. A bad text that loads after all is compared with its bare
        // error text and still fails the test.
        EXPECT_EQ(internals ? "ok " + std::to_string(internals->size()) : internals.error(),
                  internals ? c.expected : path.string() + ": " + c.expected);
    }
    // The parent folder is absent too. The system's wording can vary, so only the prefix is
    // checked.
    auto absent = (temp.path() / "absent" / "internals.json").string();
    auto missing = load_internals(absent);
    EXPECT_TRUE(missing.error().starts_with(absent + ": "));
    // Starting at position 1 steps over the prefix at 0; a hit would mean the message names the
    // path twice.
    EXPECT_EQ(missing.error().find(absent, 1), std::string::npos);
    // The byte 0xFF occurs in no valid UTF-8, so the encoding is refused before the schema's type
    // is looked at.
    EXPECT_EQ(load_internals(temp.write("internals.json", "{\"schema\": \"\xff\"}")).error(),
              (temp.path() / "internals.json").string() + ": stream did not contain valid UTF-8");
}

// Entries with a `cfg` or `shape_only` are passed over: `a::both` is answered by its second entry.
// The hash does not help to choose: `a::g` with hash 4 is held against the first entry, whose hash
// is 3, and counts as changed although a later entry carries 4. Without a kind, entries of two
// kinds under one path are ambiguous, while two of the same kind are not.
TEST(InternalsFile, ResolvesADeclarationToItsFirstDeclarableEntry) {
    auto listed = parse_internals(R"json({"schema": 1, "build": {"commit": "c"}, "internals": [
        {"path": "a::f", "kind": "fn", "signature": "fn f()", "hash": "1"},
        {"path": "a::f", "kind": "type", "signature": "struct f", "hash": "2"},
        {"path": "a::g", "kind": "fn", "signature": "fn g(u8)", "hash": "3"},
        {"path": "a::g", "kind": "fn", "signature": "fn g(u16)", "hash": "4"},
        {"path": "a::unix", "kind": "fn", "cfg": "unix", "signature": "fn unix()", "hash": "5"},
        {"path": "a::shape", "kind": "type", "signature": "struct shape", "hash": "6", "shape_only": true},
        {"path": "a::both", "kind": "fn", "cfg": "unix", "signature": "fn both(u8)", "hash": "7"},
        {"path": "a::both", "kind": "fn", "signature": "fn both()", "hash": "8"}]})json").value();
    struct Case {
        std::string path;
        std::optional<std::string> kind;
        std::optional<std::string> hash;
        std::string expected;
    } cases[] = {
        {"a::f", std::nullopt, std::nullopt, "ambiguous fn, type"},
        {"a::f", "type", std::nullopt, "struct f"},
        {"a::f", "fn", "1", "fn f()"},
        {"a::f", "fn", "9", "changed fn f()"},
        {"a::g", std::nullopt, std::nullopt, "fn g(u8)"},
        {"a::g", std::nullopt, "4", "changed fn g(u8)"},
        {"a::unix", std::nullopt, std::nullopt, "gated"},
        {"a::shape", std::nullopt, std::nullopt, "missing"},
        {"a::both", "fn", "8", "fn both()"},
        {"a::none", std::nullopt, std::nullopt, "missing"},
        {"a::f", "const", std::nullopt, "missing"},
        {"A::F", std::nullopt, std::nullopt, "missing"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto found = resolve_listed_internal(listed, "m", Internal{c.path, c.kind, c.hash});
        std::string outcome;
        if (found) {
            outcome = (*found)->signature;
        } else {
            auto const& failure = found.error();
            EXPECT_EQ(failure.mod, "m");
            EXPECT_EQ(failure.path, c.path);
            // Indexed by the number of the failure kind, so the words must keep the order of its
            // enumerators.
            constexpr std::string_view names[] = {"missing", "changed", "gated", "ambiguous"};
            outcome = std::string(names[static_cast<int>(failure.kind)]);
            if (!failure.signature.empty()) {
                outcome += " " + failure.signature;
            }
            for (std::size_t i = 0; i < failure.kinds.size(); ++i) {
                outcome += (i == 0 ? " " : ", ") + failure.kinds[i];
            }
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

}  // namespace
}  // namespace varneth::mod_package::manifest
