/*
 * Builds small index documents as JSON values, dumps them to text and checks what reading, loading
 * and the entry checks make of them. The helpers at the top give the smallest entry that passes; a
 * case then breaks one thing in a copy, so that a refusal points at that one change. Reading tests
 * ask whether a text becomes records at all and whether both ways of reading give the same ones.
 * Loading tests pin the exact reasons and their order in `skipped`. The check tests skip the JSON
 * and hand filled records straight to `check_project` and `check_version`.
 */
#include "mod_package/index/index_load.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "mod_package/index/index_checks.hpp"
#include "mod_package/index/index_direct.hpp"
#include "support/test_paths.hpp"
#include "support/minisign_fixture.hpp"

namespace varneth::mod_package::index {
namespace {

using Json = nlohmann::ordered_json;

// Has the length of a SHA-256 in hex, so a letter from 'a' to 'f' passes the digest rule, while
// 'A' gives a value of the right length that is refused for its capitals alone.
std::string digest_of(char c) { return std::string(64, c); }

// Holds the required keys alone: side, capabilities, requirements, native binaries and signature
// are left out. With no signature it suits only a project without a key, which is what
// `project_json` gives.
Json version_json(std::string const& name, char digest = 'a') {
    return Json{{"version", name},
                {"api", "1"},
                {"game", "26.3"},
                {"file",
                 {{"name", "m.vmod"},
                  {"url", "https://example.org/m.vmod"},
                  {"size", 10},
                  {"sha256", digest_of(digest)}}}};
}

// The default is an array around one version. Callers with a single version must wrap it in
// `Json::array` too, since "versions" is read as a list.
Json project_json(std::string const& id, Json versions = Json::array({version_json("1.0")})) {
    return Json{{"id", id},        {"kind", "mod"},        {"name", "Name"},
                {"summary", "s"},  {"license", "MIT"},     {"source", "https://example.org/src"},
                {"versions", versions}};
}

// `dump()` without an indent writes no space after a colon or comma. The tests that search the
// text for pieces such as `"size":10` rely on that compact form.
std::string document(Json projects, Json revoked = Json::array()) {
    return Json{{"schema", 1}, {"projects", projects}, {"revoked", revoked}}.dump();
}

// Keeps the order of `skipped`, so comparing the result also checks in which order the entries
// were dropped.
std::vector<std::string> reasons(Index const& index) {
    std::vector<std::string> out;
    for (auto const& entry : index.skipped) {
        out.push_back(entry.reason);
    }
    return out;
}

// Settles only whether a document reads; the wording and place of the errors are pinned by the
// loading tests.
TEST(IndexRead, ReadingRules) {
    struct Case {
        std::string name;
        std::string text;
        bool reads;
    };
    // Edits a fresh version before it is wrapped, so each case differs from a readable document by
    // its own edit alone.
    auto with_version = [](auto edit) {
        auto version = version_json("1.0");
        edit(version);
        return document(Json::array({project_json("a", Json::array({version}))}));
    };
    // Several cases come in pairs that mark a border: null is accepted for `side` and `icon` but
    // not for `description`, and an unknown key is passed over in a version's file but refuses the
    // document in a native binary. A size of 1.0 is refused although its value is whole, because
    // the written form counts.
    std::vector<Case> cases = {
        {"schema alone", R"({"schema": 0})", true},
        {"unknown keys skipped", R"({"schema": 1, "extra": [1, {"x": null}]})", true},
        {"key twice", R"({"schema": 1, "generated": "a", "generated": "b"})", false},
        {"text after the object", R"({"schema": 1} x)", false},
        {"project without versions", document(Json::array({Json{{"id", "a"}, {"kind", "mod"}, {"name", "n"},
                                                                 {"summary", "s"}, {"license", "l"},
                                                                 {"source", "https://x.org"}}})),
         false},
        {"version without file", with_version([](Json& v) { v.erase("file"); }), false},
        {"size with a fraction", with_version([](Json& v) { v["file"]["size"] = 1.0; }), false},
        {"side null", with_version([](Json& v) { v["side"] = nullptr; }), true},
        {"side as object", with_version([](Json& v) { v["side"] = Json{{"client", nullptr}}; }), true},
        {"side in capitals", with_version([](Json& v) { v["side"] = "Client"; }), false},
        {"capability number", with_version([](Json& v) { v["capabilities"] = Json::array({1}); }), false},
        {"unknown key in a file", with_version([](Json& v) { v["file"]["mirror"] = "x"; }), true},
        {"unknown key in a native binary",
         with_version([](Json& v) {
             // The file is copied from the version, where it reads, so the extra key "x" is the
             // one thing left to refuse. That the copy has no signature does not matter here: that
             // rule belongs to `check_version`, not to reading.
             v["native_binaries"] = Json::array({Json{{"build", "b"}, {"target", "x-y-z"}, {"file", v["file"]}, {"x", 1}}});
         }),
         false},
        {"negative downloads", R"({"schema": 1, "projects": [{"downloads": -1}]})", false},
        {"description null", document(Json::array({[] { auto p = project_json("a"); p["description"] = nullptr; return p; }()})), false},
        {"icon null", document(Json::array({[] { auto p = project_json("a"); p["icon"] = nullptr; return p; }()})), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto index = read_index(c.text);
        // The streamed text is the error when a document is refused against expectation, and empty
        // when it reads against expectation.
        EXPECT_EQ(index.has_value(), c.reads) << (index ? std::string() : index.error());
    }
}

// Every field of the records, one per line, so that two reads compare whole.
std::string described(Index const& index) {
    std::string out = fmt::format("schema {} generated {}\n", index.schema, index.generated);
    auto list = [](std::vector<std::string> const& words) { return fmt::format("[{}]", fmt::join(words, "|")); };
    // An absent text prints as "-" and a present one between angle brackets, so an empty text
    // shows as "<>" and two reads that differ only in that do not compare equal.
    auto maybe = [](std::optional<std::string> const& word) { return word ? "<" + *word + ">" : std::string("-"); };
    auto file = [&](File const& f) {
        return fmt::format("{} {} {} {} {}", f.name, f.url, f.size, f.sha256, maybe(f.signature));
    };
    for (auto const& p : index.projects) {
        out += fmt::format("project {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}\n", p.id, kind_name(p.kind),
                           p.name, p.summary, p.description, list(p.authors), list(p.owners), p.license, p.source,
                           maybe(p.icon), list(p.categories), list(p.tags), list(p.screenshots), maybe(p.key),
                           p.versions.size(), p.downloads, p.stars);
        for (auto const& v : p.versions) {
            // An absent side prints as -1, apart from the numbers of the real sides. Known
            // capabilities show as a count and unknown ones by name. A field added to the records
            // must be added here as well, or a difference in it goes unseen.
            out += fmt::format("  version {} {} {} {} {} {} {} {} {}\n", v.version, v.published, v.changelog, v.api,
                               v.side ? static_cast<int>(*v.side) : -1, v.capabilities.known.size(),
                               list(v.capabilities.unknown), v.game, file(v.file));
            for (auto const& r : v.requirements) out += fmt::format("    requires {} {} {}\n", r.id, r.version, r.sha256);
            for (auto const& b : v.native_binaries) {
                out += fmt::format("    binary {} {} {}\n", b.build, b.target, file(b.file));
            }
        }
    }
    for (auto const& r : index.revoked) {
        out += fmt::format("revoked {} {} {} {}\n", r.id, maybe(r.sha256), r.reason, r.date);
    }
    return out;
}

// The records built straight from the text are those of the tree. A version's side
// written as `{"client": null}` is a form only the tree road takes, so each document
// with it, read there, is the reference for the same document with "client".
TEST(IndexRead, RecordsStraightFromTheTextMatchTheTree) {
    // Fills the optional fields of a version. The word "client" must stand only once in each
    // finished document, because the comparison below rewrites its first occurrence and no other.
    auto full_version = [] {
        auto version = version_json("1");
        version["side"] = "client";
        version["published"] = "2026-01-02";
        // Dumping escapes the line break and the quotes but leaves the accented letters and the
        // emoji as raw UTF-8, so this one text exercises escapes together with characters of two
        // and four bytes.
        version["changelog"] = "Line one\nline \"two\" \u00e9\u00e8 \U0001F600";
        version["capabilities"] = Json::array({"registries", "flight"});
        version["requires"] = Json::array({Json{{"id", "b"}, {"version", "2.0"}, {"sha256", digest_of('b')}, {"x", 1}}});
        // Copies the file before the signature and the "mirror" key are added to it below. The
        // binary's file is therefore unsigned while the version's own has "sig", which would show
        // a reader that mixes the two up.
        version["native_binaries"] = Json::array(
            {Json{{"build", "release"}, {"target", "x86_64-unknown-linux-gnu"}, {"file", version["file"]}}});
        version["file"]["signature"] = "sig";
        // An unknown key with nested values of several kinds: passing over it has to end at the
        // right bracket, or the fields after it would be misread.
        version["file"]["mirror"] = Json{{"deep", Json::array({1, -2, 3.5, nullptr, true})}};
        return version;
    };
    auto full_project = [&] {
        auto project = project_json("a", Json::array({full_version(), version_json("0.9")}));
        project["description"] = "Tab\there, slash \\ and /";
        project["authors"] = Json::array({"x", "y"});
        project["owners"] = Json::array();
        project["icon"] = nullptr;
        project["key"] = "RWS0";
        project["categories"] = Json::array({"utility"});
        project["screenshots"] = Json::array({"https://example.org/s.png"});
        // Lies above 2^53, so a reader that went through a double would give 123456789012345680
        // and the comparison would fail.
        project["downloads"] = 123456789012345678ULL;
        project["stars"] = 0;
        project["unknown"] = Json{{"a", Json{{"b", Json::array()}}}};
        return project;
    };
    // One withdrawal has a null digest and no date, the other has both. The digest "d" is far too
    // short, yet it reads: its form is judged in loading, not in reading.
    auto revoked = Json::array({Json{{"id", "a"}, {"sha256", nullptr}, {"reason", "r"}},
                                Json{{"id", "c"}, {"sha256", "d"}, {"reason", "r"}, {"date", "x"}}});
    struct Case {
        std::string name;
        std::string text;  // with one "client"
    } cases[] = {
        {"every field",
         Json{{"schema", 1}, {"generated", "2026"}, {"projects", Json::array({full_project(), project_json("c")})},
              {"revoked", revoked}}
             .dump()},
        {"white space everywhere", Json{{"schema", 1}, {"projects", Json::array({full_project()})}}.dump(3) + "\n\t "},
        {"escapes in keys and texts",
         R"({"schem\u0061": 1, "projects": [{"id": "a\/b", "kind": "mod", "n\u0061me": "\ud83d\ude00", "summary": "s",
          "license": "MIT", "source": "https://example.org", "versions": [{"version": "1", "api": "1", "game": "26.3",
          "side": "client", "file": {"name": "m", "url": "https://example.org/m", "size": -0, "sha256": "x"}}]}]})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto direct = detail::read_index_direct(c.text);
        ASSERT_TRUE(direct);
        auto tree_text = c.text;
        // Replaces the 8 characters of `"client"`, quotes included, by the object form of the same
        // side. Nothing else in the text changes, so the records should be equal.
        tree_text.replace(tree_text.find(R"("client")"), 8, R"({"client": null})");
        // Without this the reference might itself come from the direct reader, and the comparison
        // would set that reader against itself.
        ASSERT_FALSE(detail::read_index_direct(tree_text));
        auto tree = read_index(tree_text);
        ASSERT_TRUE(tree) << tree.error();
        EXPECT_EQ(described(*direct), described(*tree));
        // Guards against two equal but empty results: in each case the first version is named "1",
        // so its line must be there.
        EXPECT_NE(described(*direct).find("version 1 "), std::string::npos);
    }
}

// What the road straight from the text leaves to the tree road, which judges it.
TEST(IndexRead, TheStraightRoadLeavesToTheTreeWhatItMustJudge) {
    auto base = document(Json::array({project_json("a")}));
    // Changes the first match only; `"name":"Name"` matches the project's name and not the file's,
    // which is "m.vmod". A miss is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    auto edited = [&](std::string_view from, std::string_view to) {
        auto text = base;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The edits cover repeated keys, also inside unknown values, text that is not valid Unicode or
    // has a raw control character, numbers out of range or with a fraction, deep nesting, and
    // bytes before or after the object. For example, 99999999999999999999 is more than 64 bits can
    // hold. A false result here only means that the direct reader gives up; `read_index` may still
    // accept such a text, as it does for the object form of `side`.
    std::string cases[] = {
        edited(R"("name":"Name")", R"("name":"Name","name":"Other")"),
        edited(R"("name":"Name")", R"("name":"Name","x":1,"x":2)"),
        edited(R"("name":"Name")", R"("name":"Name","x":{"y":1,"y":2})"),
        edited(R"("name":"Name")", R"("name":"\ud800")"),
        edited(R"("name":"Name")", "\"name\":\"\xff\""),
        edited(R"("name":"Name")", "\"name\":\"a\x01\""),
        edited(R"("name":"Name")", R"("name":"Name","x":1e400)"),
        edited(R"("size":10)", R"("size":10.0)"),
        edited(R"("size":10)", R"("size":99999999999999999999)"),
        edited(R"("name":"Name")", R"("name":null)"),
        edited(R"("name":"Name")", R"("name":"Name","x":)" + std::string(130, '[') + std::string(130, ']')),
        edited(R"({"id":"a")", R"(["a")"),
        base + " x",
        "\xef\xbb\xbf" + base,
        "",
    };
    for (auto const& text : cases) {
        SCOPED_TRACE(text.substr(0, 160));
        EXPECT_FALSE(detail::read_index_direct(text));
    }
}

// Kinds are matched with their case, so "Mod" is not the mod kind but is kept as `Other` with its
// own text. Repeated capabilities are not merged: "registries" given twice counts as two known
// ones, while "flight" goes to the unknown list by name.
TEST(IndexRead, KindsSidesAndCapabilities) {
    auto version = version_json("1.0");
    version["capabilities"] = Json::array({"registries", "flight", "registries"});
    auto project = project_json("a", Json::array({version}));
    project["kind"] = "Mod";
    auto index = read_index(document(Json::array({project}))).value();
    ASSERT_EQ(index.projects.size(), 1u);
    EXPECT_EQ(index.projects[0].kind, (PackageKind{PackageKind::Other, "Mod"}));
    auto const& capabilities = index.projects[0].versions[0].capabilities;
    EXPECT_EQ(capabilities.known.size(), 2u);
    EXPECT_EQ(capabilities.unknown, std::vector<std::string>{"flight"});
}

TEST(IndexLoad, DocumentRefusals) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The prefix tells which pass refused. "not a mod index" comes from the schema scan and "mod
    // index" from the full read, so a repeated `id` inside a project gets past the first and fails
    // in the second. Schema 2 wins over the bad `projects` value, since the scan does not build
    // it, but a text cut short fails before its schema is judged. Columns count from 1: the second
    // `"schema"` opens at column 15. 4294967296 is 2^32, one more than a u32 holds.
    std::vector<Case> cases = {
        {R"({"schema": 2, "projects": 5})", "the mod index is schema 2; this build reads 1: update Varneth"},
        {R"({"schema": 4294967296})", "not a mod index: invalid value: integer `4294967296`, expected u32"},
        {R"({"generated": ""})", "not a mod index: missing field `schema`"},
        {R"({"schema": 1, "schema": 1})", "not a mod index: duplicate key \"schema\" at line 1 column 15"},
        {R"({"schema": 1, "projects": [{"id": "a", "id": "b"}]})",
         "mod index: duplicate key \"id\" at line 1 column 40"},
        {R"({"schema": 1, "projects": 5})",
         "mod index: projects: invalid type: integer `5`, expected a sequence at line 1 column 27"},
        {R"({"projects": 5, "\u0073chema": 1})",
         "mod index: projects: invalid type: integer `5`, expected a sequence at line 1 column 14"},
        {R"({"schema": 1, "projects": [})", "not a mod index: "},
        {R"({"schema": 2, "projects": [})", "not a mod index: "},
        {R"({"schema": "1"})", "not a mod index: invalid type: string \"1\", expected u32"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto index = load_index(c.text, false);
        ASSERT_FALSE(index);
        // An expected error ending in ": " stands for a prefix, as the rest is the JSON parser's
        // own wording; the others must match whole.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(index.error().starts_with(c.error)) << index.error();
        } else {
            EXPECT_EQ(index.error(), c.error);
        }
    }
    // Only a newer schema is refused: 0 loads although this build is written for 1.
    EXPECT_TRUE(load_index(R"({"schema": 0})", false));
}

// A refusal names the JSON path and where the failing value stands in the text, so
// that the one who wrote the index finds it.
TEST(IndexLoad, RefusalsNameTheirLineAndColumn) {
    // The broken project is placed second in its document, so the path must say `projects[1]`,
    // counted from 0.
    Json project = project_json("demo");
    project["versions"][0]["file"].erase("size");
    Json late = project_json("late");
    late["versions"][0]["side"] = "Client";
    struct Case {
        Json projects;
        std::string error;
    };
    for (auto const& [projects, error] : std::vector<Case>{
             {Json::array({project_json("first"), project}),
              "mod index: projects[1]: versions[0]: file: missing field `size` at line "},
             {Json::array({late}), "mod index: projects[0]: versions[0]: side: unknown variant `Client`"}}) {
        // The indent spreads the text over many lines, so a wrong line number cannot pass by
        // chance as it could in a text of one line.
        auto text = Json{{"schema", 1}, {"projects", projects}}.dump(2);
        SCOPED_TRACE(text);
        auto loaded = load_index(text, false);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().starts_with(error)) << loaded.error();
        // The place told is where the failing value begins in the text.
        auto at = loaded.error().rfind(" at line ");
        // Searches from the end, because the place is the last part of the message.
        ASSERT_NE(at, std::string::npos) << loaded.error();
        unsigned line = 0, column = 0;
        ASSERT_EQ(std::sscanf(loaded.error().c_str() + at, " at line %u column %u", &line, &column), 2);
        std::size_t offset = 0;
        for (unsigned l = 1; l < line; ++l) offset = text.find('\n', offset) + 1;
        offset += column - 1;
        auto shown = text.substr(offset, 12);
        // For a missing field the place is the object that lacks it, so the text there opens with
        // a brace; for an unknown side it is the string itself.
        EXPECT_TRUE(shown.starts_with("{") || shown.starts_with("\"Client\"")) << shown;
    }
}

// A long list of projects is read in runs on several threads: the order is kept and
// the failure told is the first project's that fails, whichever run it is in.
TEST(IndexLoad, LongListsKeepTheirOrderAndTheFirstFailure) {
    Json projects = Json::array();
    for (int i = 0; i < 2'500; ++i) {
        projects.push_back(project_json("p" + std::to_string(i)));
    }
    auto index = read_index(document(projects));
    ASSERT_TRUE(index) << index.error();
    ASSERT_EQ(index->projects.size(), 2'500U);
    EXPECT_EQ(index->projects[0].id, "p0");
    EXPECT_EQ(index->projects[2'499].id, "p2499");
    EXPECT_EQ(index->projects[1'250].versions[0].file.sha256, digest_of('a'));

    // A version refused in a late run is told as a short index tells it, in order.
    auto late = projects;
    // Each changed project yields exactly one reason: here the address is not https, and the added
    // "1.1" keeps the project from also being dropped as left without versions. Project 2200 gets
    // "1.0" a second time.
    late[1'300]["versions"][0]["file"]["url"] = "http://example.org/m.vmod";
    late[1'300]["versions"].push_back(version_json("1.1"));
    late[2'200]["versions"].push_back(version_json("1.0"));
    auto long_index = load_index(document(late), false);
    ASSERT_TRUE(long_index);
    // Loads one project by itself to get the reasons a short list gives. `reasons` returns copies,
    // so nothing refers to the temporary index afterwards.
    auto alone = [&](int i) { return reasons(*load_index(document(Json::array({late[i]})), false)); };
    std::vector<std::string> expected = alone(1'300);
    for (auto const& reason : alone(2'200)) {
        expected.push_back(reason);
    }
    // Makes sure that the two single loads did refuse something; otherwise two empty lists would
    // compare equal.
    ASSERT_EQ(expected.size(), 2U);
    EXPECT_EQ(reasons(*long_index), expected);

    projects[2'400].erase("license");
    EXPECT_TRUE(load_index(document(projects), false).error().starts_with(
        "mod index: projects[2400]: missing field `license` at line "));
    // Project 2400 is still broken at this point, so the document now has two failures and the one
    // earlier in the list must be told, even if a later run met its own first.
    projects[1'000].erase("name");
    EXPECT_TRUE(load_index(document(projects), false).error().starts_with(
        "mod index: projects[1000]: missing field `name` at line "));
}

TEST(IndexLoad, DropsEntriesWithTheirReasons) {
    // The digest is the one demanded of the required version's file, not that of the new version
    // itself, which keeps the default.
    auto requiring = [](std::string const& name, std::string const& id, std::string const& version, char digest) {
        auto v = version_json(name);
        v["requires"] = Json::array({Json{{"id", id}, {"version", version}, {"sha256", digest_of(digest)}}});
        return v;
    };
    auto bad_c = version_json("1.0");
    bad_c["file"]["size"] = 0;
    // Project c loses its only version to the size of 0, so b's requirement fails, and then a's,
    // which was sound until b's version went. Both twins go, neither being preferred. Of r's three
    // equal versions one stays. The project "case" asks for r 1 with 64 capital A's where the
    // index has small ones, so the digests are compared exactly.
    Json projects = Json::array({
        project_json("twin"),
        project_json("twin"),
        project_json("a", Json::array({requiring("1.0", "b", "1.0", 'a')})),
        project_json("b", Json::array({requiring("1.0", "c", "1.0", 'a')})),
        project_json("c", Json::array({bad_c})),
        project_json("r", Json::array({version_json("1"), version_json("1"), version_json("1")})),
        project_json("case", Json::array({requiring("1.0", "r", "1", 'A')})),
    });
    Json revoked = Json::array({Json{{"id", "r"}, {"reason", "x"}, {"sha256", digest_of('A')}}});
    auto index = load_index(document(projects, revoked), false).value();
    // The order shows the stages: repeated projects, then each version's own rules, then
    // requirements, then projects left empty, and withdrawals last. Moving a stage changes this
    // list; projects can be judged empty only after the requirements have been settled.
    EXPECT_EQ(reasons(index), (std::vector<std::string>{
                                  "twin: listed twice",
                                  "twin: listed twice",
                                  "c 1.0: size 0 is not 1 byte to 64 MiB",
                                  "r 1: empty or repeated version",
                                  "r 1: empty or repeated version",
                                  "case 1.0: r 1: another file than the index's",
                                  "b 1.0: needs c 1.0, which is not in the index",
                                  "a 1.0: needs b 1.0, which is not in the index",
                                  "a: has no version this Varneth can use",
                                  "b: has no version this Varneth can use",
                                  "c: has no version this Varneth can use",
                                  "case: has no version this Varneth can use",
                                  "revoked r: \"" + digest_of('A') + "\" is not a lowercase hex SHA-256",
                              }));
    ASSERT_EQ(index.projects.size(), 1u);
    EXPECT_EQ(index.projects[0].id, "r");
    EXPECT_EQ(index.skipped[3].version, std::optional<std::string>("1"));
    // The withdrawal of r had a malformed digest, so it was dropped and r stays in the index.
    EXPECT_TRUE(index.revoked.empty());
}

// The three versions of "p" carry different digests and names, and two of them could not be used
// by a launcher for game 26.3 that lacks "flight". Loading still keeps all three.
TEST(IndexLookup, ProjectsAndWithdrawals) {
    auto unknown = version_json("0.9", 'b');
    unknown["capabilities"] = Json::array({"flight"});
    auto other_game = version_json("0.8", 'c');
    other_game["game"] = "26.2";
    Json projects = Json::array({project_json("p", Json::array({unknown, other_game, version_json("1.0", 'd')})),
                                 project_json("gone", Json::array({version_json("1.0")}))});
    Json revoked = Json::array({Json{{"id", "gone"}, {"reason", "bad"}}});
    auto index = load_index(document(projects, revoked), false).value();
    // Projects whose versions target another game, or that ask for an unknown
    // capability, stay listed with those versions; the browser's pick decides.
    auto const* listed = find_project(index, "p");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->versions.size(), 3u);
    EXPECT_EQ(find_project(index, "P"), nullptr);
    // The withdrawal names no digest, so it applies to the project whatever digest is asked for,
    // even one that is no digest at all.
    EXPECT_NE(find_withdrawal(index, "gone", "ABC"), nullptr);
}

// The records are built without versions, which `check_project` does not mind: projects left
// without a version are a matter for `drop_projects_without_versions`.
TEST(IndexChecks, ProjectRules) {
    auto base = [] {
        Project project;
        project.id = "p";
        project.name = "Name";
        project.license = " MIT ";
        project.source = "https://x.org/s";
        return project;
    };
    struct Case {
        std::string name;
        std::function<void(Project&)> edit;
        std::string error;  // empty: passes
    };
    std::vector<Case> cases = {
        {"plain", [](Project&) {}, ""},
        {"id of 65", [](Project& p) { p.id = std::string(65, 'a'); }, "project id \"" + std::string(65, 'a') + "\" is not [a-z0-9_]{1,64}"},
        {"id with a capital", [](Project& p) { p.id = "Ab"; }, "project id \"Ab\" is not [a-z0-9_]{1,64}"},
        {"empty id", [](Project& p) { p.id = ""; }, "project id \"\" is not [a-z0-9_]{1,64}"},
        {"blank name", [](Project& p) { p.name = "   "; }, "p: needs a name and a licence"},
        {"https alone", [](Project& p) { p.source = "https://"; }, "p: \"https://\" is not an https:// address"},
        {"one more", [](Project& p) { p.source = "https://x"; }, ""},
        {"no-break space", [](Project& p) { p.source = "https://x\u00a0y"; }, "p: \"https://x\u00a0y\" is not an https:// address"},
        {"file icon", [](Project& p) { p.icon = "file:///x.png"; }, "p: \"file:///x.png\" is not an https:// address"},
        {"eight screenshots", [](Project& p) { p.screenshots.assign(8, "https://x.org/a"); }, ""},
        {"nine screenshots", [](Project& p) { p.screenshots.assign(9, "bad"); }, "p: 9 screenshots, at most 8"},
        {"key with white space", [](Project& p) { p.key = "\n " + key_line("test.pub") + " \n"; }, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = base();
        c.edit(project);
        auto checked = check_project(project);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
    }
    auto project = base();
    project.key = "nope";
    auto checked = check_project(project);
    ASSERT_FALSE(checked);
    // Only the start is compared, since what follows is the key reader's own message.
    EXPECT_TRUE(checked.error().starts_with("p: key: ")) << checked.error();
}

TEST(IndexChecks, VersionRules) {
    // A signature made for another file is enough here: `check_version` is given records and no
    // file contents, so it can judge the signature's presence and form but not whether it matches
    // the download.
    auto signature = fixture("resource-pack.zip.minisig");
    struct Case {
        std::string name;
        std::function<void(Project&, Version&)> edit;
        bool local;
        std::string error;
    };
    // Gives a signed binary whose build and target alone vary. Its file is "lib.so", which passes,
    // so the name rule for a mod's own file is not applied to its binaries.
    auto binary = [&](std::string build, std::string target) {
        NativeBinary b;
        b.build = std::move(build);
        b.target = std::move(target);
        b.file = File{"lib.so", "https://x.org/lib.so", 5, digest_of('a'), signature};
        return b;
    };
    // A key and a signature must come together or both be absent, and either one alone has its own
    // message. 67108864 is 64 * 1024 * 1024, the largest size allowed. A target needs at least
    // three parts, none empty: "x86_64--linux-gnu" has four, but its second is empty. Binaries
    // repeat only when build and target are both equal, so one build for two targets passes.
    std::vector<Case> cases = {
        {"plain", [](Project&, Version&) {}, false, ""},
        {"local file refused", [](Project&, Version& v) { v.file.url = "file:///m.vmod"; }, false, "p 1.0: \"file:///m.vmod\" is not an https:// address"},
        {"local file from a local index", [](Project&, Version& v) { v.file.url = "file:///m.vmod"; }, true, ""},
        {"zip for a mod", [](Project&, Version& v) { v.file.name = "m.zip"; }, false, "p 1.0: \"m.zip\" is not a plain file name for a mod"},
        {"dot name", [](Project& p, Version& v) { p.kind = PackageKind::from_text("thing"); v.file.name = ".m"; }, false, "p 1.0: \".m\" is not a plain file name for a thing"},
        {"other kind any name", [](Project& p, Version& v) { p.kind = PackageKind::from_text("thing"); v.file.name = "m.bin"; }, false, ""},
        {"digest capital", [](Project&, Version& v) { v.file.sha256[3] = 'A'; }, false, "p 1.0: \"aaaAaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" is not a lowercase hex SHA-256"},
        {"64 MiB", [](Project&, Version& v) { v.file.size = 67108864; }, false, ""},
        {"64 MiB and one", [](Project&, Version& v) { v.file.size = 67108865; }, false, "p 1.0: size 67108865 is not 1 byte to 64 MiB"},
        {"signed without key", [&](Project&, Version& v) { v.file.signature = "garbage"; }, false, "p 1.0: signed, but the project has no key"},
        {"key without signature", [](Project& p, Version&) { p.key = key_line("test.pub"); }, false, "p 1.0: unsigned, but the project has a key"},
        {"signed with key", [&](Project& p, Version& v) { p.key = key_line("test.pub"); v.file.signature = signature; }, false, ""},
        {"two-part target", [&](Project&, Version& v) { v.native_binaries = {binary("b", "x86_64-linux")}; }, false, "p 1.0: invalid native build or canonical target triple"},
        {"empty part", [&](Project&, Version& v) { v.native_binaries = {binary("b", "x86_64--linux-gnu")}; }, false, "p 1.0: invalid native build or canonical target triple"},
        {"same build two targets", [&](Project&, Version& v) { v.native_binaries = {binary("b", "x86_64-unknown-linux-gnu"), binary("b", "aarch64-unknown-linux-gnu")}; }, false, ""},
        {"same pair twice", [&](Project&, Version& v) { v.native_binaries = {binary("b", "x-y-z"), binary("b", "x-y-z")}; }, false, "p 1.0: duplicate native build and target"},
        {"unsigned binary", [&](Project&, Version& v) { auto b = binary("b", "x-y-z"); b.file.signature.reset(); v.native_binaries = {b}; }, false, "p 1.0: native binary needs a signature"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.id = "p";
        // The kind has to be set before the check, as it decides which file names are allowed and
        // is named in the refusal: "m.zip" fails for a mod, while "m.bin" passes for the kind
        // "thing".
        project.kind = PackageKind::from_text("mod");
        Version version;
        version.version = "1.0";
        version.file = File{"m.vmod", "https://x.org/m.vmod", 10, digest_of('a'), std::nullopt};
        c.edit(project, version);
        auto checked = check_version(project, version, c.local);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
    }
}

}  // namespace
}  // namespace varneth::mod_package::index
