/*
 * Checks the build-data lists, the collector that finds functions in Rust source, target lookup,
 * and the reading of source files and module trees. The list tests compare written text byte for
 * byte, read it back, then feed the readers hand-written JSON that they must accept or refuse. The
 * function tests run one small Rust source through the collector; the lookup test puts the
 * collected records in an index and resolves targets against a copy on disk. Tests that need files
 * write them below a temporary root of their own, so the tests share no state beyond constant text
 * and helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_api_gen/source/file_functions.hpp"
#include "mod_api_gen/source/function_lists.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "rust_syntax/syntax.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace fs = std::filesystem;
namespace rs = rust_syntax;

// Lets expected digests be written as the text they cover, so a failure points at the wrong span
// or wrong signature text instead of two unlike hex strings.
std::string sha(std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha256, bytes); }

// One entry in each required section, enough to show the whole layout. Tests take it by value and
// add to it, so a change here also changes the literal text expected in the byte-for-byte test.
FunctionList sample_list() {
    FunctionList list;
    list.build.commit = "c0ffee";
    list.crates["varneth_client"].library = "varneth_client";
    list.crates["varneth_client"].modules["varneth_client::game::w"] = {{"crates/varneth-client/src/game/w.rs", "ab"}};
    // The fields are given by position: module, file, start, end, signature hash, then the digest
    // of the function's bytes. The hashes are short dummies, since writing and reading a list
    // doesn't check them.
    list.functions["varneth_client::game::w::tick"] = {"varneth_client::game::w", "crates/varneth-client/src/game/w.rs",
                                                       3, 40, "11", "22"};
    // The literal is split after `\x1f` because a hex escape takes as many hex digits as follow,
    // and the `b` would become part of it. The text carries a control character, quotes and a
    // newline to exercise escaping, and the key has a non-ASCII letter.
    list.refused["varneth_client::game::w::été"] = {MixinCode::TargetAmbiguous, "a\x1f" "b \"q\"\n"};
    return list;
}

// The function list is compact and the loop list is indented by two spaces; both end in a newline.
// Any change in key order, spacing or escaping fails here, even one that leaves the JSON equal in
// meaning.
TEST(FunctionLists, BothLayoutsByteForByte) {
    auto list = sample_list();
    EXPECT_EQ(function_list_json(list),
              "{\"schema\":1,\"build\":{\"commit\":\"c0ffee\"},\"crates\":{\"varneth_client\":{\"library\":"
              "\"varneth_client\",\"modules\":{\"varneth_client::game::w\":[{\"path\":\"crates/varneth-client/src/game/"
              "w.rs\",\"sha256\":\"ab\"}]}}},\"functions\":{\"varneth_client::game::w::tick\":{\"module\":"
              "\"varneth_client::game::w\",\"file\":\"crates/varneth-client/src/game/w.rs\",\"span\":[3,40],"
              "\"signature_hash\":\"11\",\"sha256\":\"22\"}},\"refused\":{\"varneth_client::game::w::été\":{\"code\":"
              "\"E_MIXIN_TARGET_AMBIGUOUS\",\"why\":\"a\\u001fb \\\"q\\\"\\n\"}}}\n");
    // Given in the wrong order on purpose: the exports are kept as a sorted set, so `a::X` is
    // written before `b::Y`. The searched text ends with the closing brace and newline, which also
    // pins the key as the last one.
    list.staged_exports = {"varneth_client::b::Y", "varneth_client::a::X"};
    EXPECT_NE(function_list_json(list).find(",\"staged_exports\":[\"varneth_client::a::X\",\"varneth_client::b::Y\"]}\n"),
              std::string::npos);
    EXPECT_EQ(read_function_list(function_list_json(list)).value(), list);

    LoopList loops;
    loops.build.commit = "c0ffee";
    // An empty list of loops is still written as `[]` and not left out, since the reader refuses a
    // loop list without that key.
    EXPECT_EQ(loop_list_json(loops), "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"loops\": []\n}\n");
    loops.loops.push_back({"tick", "varneth_client::game::w::W::tick", "run", "Slot", "client"});
    EXPECT_EQ(loop_list_json(loops),
              "{\n  \"schema\": 1,\n  \"build\": {\n    \"commit\": \"c0ffee\"\n  },\n  \"loops\": [\n    {\n"
              "      \"name\": \"tick\",\n      \"entry\": \"varneth_client::game::w::W::tick\",\n      \"generic\": "
              "\"run\",\n      \"slot\": \"Slot\",\n      \"side\": \"client\"\n    }\n  ]\n}\n");
    EXPECT_EQ(read_loop_list(loop_list_json(loops)).value(), loops);
}

// The functions and refusals are written in pieces, a thousand or so at a time; the
// whole must be the one document an ordered JSON object of every member dumps.
TEST(FunctionLists, ThousandsOfFunctionsAsOneDocumentWritesThem) {
    using Json = nlohmann::ordered_json;
    auto list = sample_list();
    // With the sample's own entry this makes 2501 functions, enough to cross a piece boundary more
    // than once and end on a part-filled piece. A comma lost or doubled at a join would show in
    // the comparison.
    for (int i = 0; i < 2500; ++i) {
        // Three kinds of text in turn: for i = 0 a byte that is not valid UTF-8 plus a quote and a
        // backslash, for i = 1 a control character and `é`, for i = 2 nothing. It goes into both
        // the key and the last field, so both places are tested for escaping.
        std::string odd = i % 3 == 0 ? "\xff\"\\" : i % 3 == 1 ? "\x01\u00e9" : "";
        list.functions[fmt::format("varneth_client::game::w::f{}{}", i, odd)] = {
            "varneth_client::game::w", "crates/varneth-client/src/game/w.rs", static_cast<std::uint64_t>(i),
            static_cast<std::uint64_t>(i) + 9, fmt::format("h{}", i), odd};
    }
    // The refusals get their own run past a thousand entries, 1101 with the sample's. The even
    // ones hold a stray 0xfe byte in their reason.
    for (int i = 0; i < 1100; ++i) {
        list.refused[fmt::format("varneth_client::game::w::r{}", i)] = {MixinCode::NotReplaceable,
                                                                         i % 2 == 0 ? "why\xfe" : "why"};
    }
    list.staged_exports = {"varneth_client::a::X"};
    // The ordered JSON type keeps keys as they are inserted, so the sections below must be added
    // in the order the writer uses: schema, build, crates, functions, refused, staged exports.
    Json whole = Json::object();
    whole["schema"] = list.schema;
    whole["build"] = Json::object({{"commit", list.build.commit}});
    Json crates = Json::object();
    for (auto const& [name, crate] : list.crates) {
        Json modules = Json::object();
        for (auto const& [module, files] : crate.modules) {
            Json array = Json::array();
            for (auto const& file : files) {
                array.push_back(Json::object({{"path", file.path}, {"sha256", file.sha256}}));
            }
            modules[module] = std::move(array);
        }
        crates[name] = Json::object({{"library", crate.library}, {"modules", std::move(modules)}});
    }
    whole["crates"] = std::move(crates);
    Json functions = Json::object();
    for (auto const& [path, function] : list.functions) {
        // Keys go in as the list's own iteration yields them, which is the order the writer has to
        // match. The number in each generated name keeps them distinct; equal keys would overwrite
        // one another here.
        functions[path] = Json::object({{"module", function.module},
                                        {"file", function.file},
                                        {"span", Json::array({function.start, function.end})},
                                        {"signature_hash", function.signature_hash},
                                        {"sha256", function.sha256}});
    }
    whole["functions"] = std::move(functions);
    Json refused = Json::object();
    for (auto const& [path, refusal] : list.refused) {
        refused[path] = Json::object({{"code", mixin_code_text(refusal.code)}, {"why", refusal.why}});
    }
    whole["refused"] = std::move(refused);
    whole["staged_exports"] = list.staged_exports;
    // An indent of -1 gives the compact form and `false` leaves non-ASCII text unescaped. The
    // `replace` handler turns invalid bytes such as 0xff into U+FFFD; with the library's default
    // handler the dump would throw on them.
    EXPECT_EQ(function_list_json(list), whole.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");

    // A default list already has schema 1, and its empty sections are written as `{}`. The reader
    // needs them present, so they can't be dropped when empty.
    FunctionList empty;
    EXPECT_EQ(function_list_json(empty),
              "{\"schema\":1,\"build\":{\"commit\":\"\"},\"crates\":{},\"functions\":{},\"refused\":{}}\n");
}

// The reader is lenient about extra keys and about records written as arrays, but refuses unknown
// codes, missing or repeated sections and tuples of the wrong length.
TEST(FunctionLists, ReaderIsStrictWhereItMatters) {
    // Unknown keys are skipped; a loop may be written as an array of its five texts.
    auto read = read_loop_list(
        "{\"schema\":1,\"extra\":0,\"build\":{\"commit\":\"c\"},\"loops\":[[\"n\",\"a::b::C::e\",\"g\",\"S\",\"x\"]]}");
    ASSERT_TRUE(read) << read.error();
    // The array's places stand for name, entry, generic, slot and side. A side of `x` is taken as
    // it is, so reading does not check that text.
    EXPECT_EQ(read->loops[0], (PublishedLoop{"n", "a::b::C::e", "g", "S", "x"}));
    // So may every record of the function list, its fields in order.
    auto positional = read_function_list(
        "{\"schema\":1,\"build\":{\"commit\":\"c\"},\"crates\":{\"k\":[\"libk.rlib\",{\"m\":[[\"m.rs\",\"d\"]]}]},"
        "\"functions\":{\"f\":[\"m\",\"m.rs\",[0,18446744073709551615],\"h\",\"s\"]},"
        "\"refused\":{\"g\":[\"E_MIXIN_TARGET_AMBIGUOUS\",\"w\"]}}");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->crates.at("k").modules.at("m").front().sha256, "d");
    // This is 2^64 - 1, the largest value the field can hold. A reader that went through a double
    // or a signed number would not give it back exactly.
    EXPECT_EQ(positional->functions.at("f").end, 18446744073709551615u);
    EXPECT_EQ(positional->refused.at("g").why, "w");

    struct Case {
        std::string text, error;
    };
    // Left open after `functions`, so a case can add its own `refused` section, or a second
    // `functions`, and close the object itself.
    std::string const head = "{\"schema\":1,\"build\":{\"commit\":\"c\"},\"crates\":{},\"functions\":{},";
    std::vector<Case> const cases{
        {head + "\"refused\":{\"f\":{\"code\":\"E_OTHER\",\"why\":\"w\"}}}",
         "unknown variant `E_OTHER`, expected one of `E_MIXIN_NOT_REPLACEABLE`, `E_MIXIN_TARGET_AMBIGUOUS`"},
        {"{\"schema\":1,\"build\":{\"commit\":\"c\"},\"crates\":{},\"functions\":{}}", "missing field `refused`"},
        {head + "\"refused\":{},\"functions\":{}}", "duplicate field `functions`"},
        {"{\"schema\":1,\"build\":{\"commit\":\"c\"},\"crates\":{},\"refused\":{},"
         "\"functions\":{\"f\":[\"m\",\"m.rs\",[0,1,2],\"h\",\"s\"]}}",
         "invalid type: sequence, expected a tuple of size 2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = read_function_list(c.text);
        ASSERT_FALSE(list);
        // The start of the message is compared, which leaves the reader free to add more text
        // after it, such as a position.
        EXPECT_TRUE(list.error().starts_with(c.error)) << list.error();
    }
}

// A list of another build's schema is refused before its body is read, with what to do.
TEST(FunctionLists, OnlySchemaOneIsRead) {
    // Holds the sections of both lists, so one text serves both readers; each skips the keys it
    // doesn't know. The opening brace and the schema come from the case's head.
    std::string const body = "\"build\":{\"commit\":\"c\"},\"crates\":{},\"functions\":{},\"refused\":{},\"loops\":[]}";
    struct Case {
        std::string head;
        std::string functions_error, loops_error;
    };
    // A wrong number and a missing one call for different advice, and each message names the file
    // the reader stands for. The texts are compared whole, as they are what a user sees.
    std::vector<Case> const cases{
        {"{\"schema\":2,",
         "functions.json has build-data schema 2; this program reads schema 1. Use the tool and launcher made for that "
         "game build",
         "loops.json has build-data schema 2; this program reads schema 1. Use the tool and launcher made for that "
         "game build"},
        {"{",
         "functions.json has no build-data schema; it was written by an older game build. Fetch this build's SDK again",
         "loops.json has no build-data schema; it was written by an older game build. Fetch this build's SDK again"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.head);
        auto functions = read_function_list(c.head + body);
        ASSERT_FALSE(functions);
        EXPECT_EQ(functions.error(), c.functions_error);
        auto loops = read_loop_list(c.head + body);
        ASSERT_FALSE(loops);
        EXPECT_EQ(loops.error(), c.loops_error);
    }
    // The same body is accepted once the schema is 1, which shows that the refusals above came
    // from the schema and not from something else in the text.
    EXPECT_TRUE(read_function_list("{\"schema\":1," + body));
    EXPECT_TRUE(read_loop_list("{\"schema\":1," + body));
}

// The build may come before, after or between the sections, so the reader can't count on having
// seen it when it reads them. It must still appear exactly once and hold a commit.
TEST(FunctionLists, TheBuildStandsAnywhereAndIsRequired) {
    std::string const lists = "\"crates\":{},\"functions\":{},\"refused\":{}";
    std::string const build = "\"build\":{\"commit\":\"c\",\"other\":1}";
    for (auto const& text : {"{\"schema\":1," + build + "," + lists + "}", "{\"schema\":1," + lists + "," + build + "}",
                             "{\"schema\":1,\"crates\":{}," + build + ",\"functions\":{},\"refused\":{}}"}) {
        SCOPED_TRACE(text);
        auto list = read_function_list(text);
        ASSERT_TRUE(list) << list.error();
        EXPECT_EQ(list->build.commit, "c");
        EXPECT_TRUE(list->staged_exports.empty());
    }
    // Out of order and with `a` twice: reading sorts the names and drops the repeat without an
    // error, unlike a repeated section.
    auto exports = read_function_list("{\"schema\":1," + build + "," + lists + ",\"staged_exports\":[\"b\",\"a\",\"a\"]}");
    ASSERT_TRUE(exports) << exports.error();
    EXPECT_EQ(exports->staged_exports, (std::set<std::string>{"a", "b"}));

    struct Case {
        std::string text;
        bool loops;
    };
    // In order: no build, a build without a commit, two builds, text after the document, and an
    // array where `crates` must be an object. Then for the loop list: a string for the loops, no
    // loops at all, and a top level that is no object.
    std::vector<Case> const refused{
        {"{\"schema\":1," + lists + "}", false},
        {"{\"schema\":1,\"build\":{}," + lists + "}", false},
        {"{\"schema\":1," + build + "," + build + "," + lists + "}", false},
        {"{\"schema\":1," + build + "," + lists + "} {}", false},
        {"{\"schema\":1," + build + ",\"crates\":[],\"functions\":{},\"refused\":{}}", false},
        {"{\"schema\":1," + build + ",\"loops\":\"tick\"}", true},
        {"{\"schema\":1," + build + "}", true},
        {"[]", true},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(c.loops ? read_loop_list(c.text).has_value() : read_function_list(c.text).has_value());
    }
}

// A file with every kind of function the collector names, behind a multi-byte comment.
std::string const k_world =
    "// é\n"
    "/// Ticks.\n#[inline]\npub fn tick() {}\n"
    "mod inner { fn deep() {} }\n"
    "impl<'a, T> Chunk<'a, T> { fn load(&self) {} }\n"
    "impl crate::sim::Tick<u8> for World { fn tick(&mut self) {} }\n"
    "#[cfg(unix)] fn pair() {}\n#[cfg(windows)] fn pair() { /* other */ }\n";

// Runs the collector on parsed items with no disk access. Functions are grouped by path, so two
// with one path end up in the same list instead of the later replacing the earlier.
TEST(FileFunctions, PathsSpansAndDigests) {
    auto file = rs::parse_file("w.rs", k_world).value();
    FoundFunctions found;
    FileContext context{"crates/varneth-client/src/game/w.rs", "varneth_client::game::w", file->text()};
    collect_function_candidates("varneth_client::game::w", rs::items_of(file->root()), context, found);
    std::vector<std::string> keys;
    for (auto const& [key, list] : found) {
        keys.push_back(key);
    }
    // The keys come out in byte order, so `<` precedes `C`, which precedes the lower-case names.
    // Generics and lifetimes are dropped and a trait is cut to its last segment: `impl
    // crate::sim::Tick<u8> for World` gives `<World as Tick>`.
    EXPECT_EQ(keys, (std::vector<std::string>{"varneth_client::game::w::<World as Tick>::tick",
                                              "varneth_client::game::w::Chunk::load", "varneth_client::game::w::inner::deep",
                                              "varneth_client::game::w::pair", "varneth_client::game::w::tick"}));
    auto const& tick = found["varneth_client::game::w::tick"][0];
    // The span starts at the doc comment: the comment line holds "é" in two bytes.
    EXPECT_EQ(tick.record.start, 6u);
    // The end is exclusive. The text is 11 + 10 + 16 = 37 bytes, so the span is 6..43 and the
    // newline after the closing brace is not part of it.
    EXPECT_EQ(k_world.substr(tick.record.start, tick.record.end - tick.record.start),
              "/// Ticks.\n#[inline]\npub fn tick() {}");
    EXPECT_EQ(tick.record.module, "varneth_client::game::w");
    // The signature is hashed as spaced tokens without doc comment, attribute, `pub` or body, so
    // an edit to those leaves this hash alone. The other digest covers the exact bytes of the span
    // and changes with any of them.
    EXPECT_EQ(tick.record.signature_hash, sha("fn tick ()"));
    EXPECT_EQ(tick.record.sha256, sha("/// Ticks.\n#[inline]\npub fn tick() {}"));
    // The module is the inline one that holds the function, not the module of the file it was
    // found in.
    EXPECT_EQ(found["varneth_client::game::w::inner::deep"][0].module, "varneth_client::game::w::inner");
    EXPECT_TRUE(found["varneth_client::game::w::Chunk::load"][0].impl_block);
    auto const& pair = found["varneth_client::game::w::pair"];
    ASSERT_EQ(pair.size(), 2u);
    // Both `cfg` variants are kept, as no platform is chosen here. Their signatures are equal, but
    // attribute and body differ, so just the digest of the bytes tells them apart.
    EXPECT_EQ(pair[0].record.signature_hash, pair[1].record.signature_hash);
    EXPECT_NE(pair[0].record.sha256, pair[1].record.sha256);
}

// A target must pass the index first and then match the source on disk. The index mixes true
// records with spoiled copies, so that each way to fail is reached by a target of its own.
TEST(FileFunctions, ClassifyTarget) {
    testing::TempRoot root;
    std::string const file = "crates/varneth-client/src/game/w.rs";
    root.write(file, k_world);
    auto parsed = rs::parse_file("w.rs", k_world).value();
    FoundFunctions found;
    collect_function_candidates("varneth_client::game::w", rs::items_of(parsed->root()),
                                {file, "varneth_client::game::w", parsed->text()}, found);
    FunctionList index;
    // The second crate is listed without any function, to tell a known crate below the game crate
    // from one that is not known at all.
    index.crates["varneth_client"].library = "varneth_client";
    index.crates["varneth_core"].library = "varneth_core";
    index.functions["varneth_client::game::w::tick"] = found["varneth_client::game::w::tick"][0].record;
    index.functions["varneth_client::game::w::<World as Tick>::tick"] =
        found["varneth_client::game::w::<World as Tick>::tick"][0].record;
    // The true span is 6..43; moving the start to 7 keeps it inside the file but no longer matches
    // the recorded digest. The three records below are copies of this one, each with one more
    // field spoiled.
    auto shifted = index.functions["varneth_client::game::w::tick"];
    shifted.start += 1;
    index.functions["varneth_client::game::w::shifted"] = shifted;
    // The end now lies far past the file's last byte, so the range has to be checked before the
    // bytes are cut out and hashed.
    auto past = shifted;
    past.end = 10'000;
    index.functions["varneth_client::game::w::past"] = past;
    auto outside = shifted;
    outside.file = "../x.rs";
    index.functions["varneth_client::game::w::outside"] = outside;
    auto missing = shifted;
    missing.file = "crates/varneth-client/src/game/gone.rs";
    index.functions["varneth_client::game::w::gone"] = missing;
    index.refused["varneth_client::game::w::pair"] = {MixinCode::TargetAmbiguous, "several functions have this path"};

    struct Case {
        std::string target;
        std::optional<MixinFailure> failure;
    };
    // The first two show that a target is read as a Rust path, not compared as text: spaces,
    // lifetimes, generics and the trait's full path all reduce to the index's key. The rest fix
    // which check speaks first, for example `other::x` fails on its crate before any function is
    // looked up.
    std::vector<Case> const cases{
        {"varneth_client :: game::w::tick", std::nullopt},
        {"varneth_client::game::w::<World<'a> as crate::sim::Tick<u8>>::tick", std::nullopt},
        {"other::x", MixinFailure{MixinCode::TargetMissing, "no crate `other` in the game's source"}},
        {"varneth_client", MixinFailure{MixinCode::TargetMissing,
                                        "no function `varneth_client` in this game build's function index (functions.json)"}},
        {"varneth_client::game::w::pair", MixinFailure{MixinCode::TargetAmbiguous, "several functions have this path"}},
        {"varneth_core::f", MixinFailure{MixinCode::NotReplaceable,
                                         "a function below the game crate takes a replacement only when it carries "
                                         "#[varneth_mod_api_macros::replaceable]; ask for it in an issue or pull request "
                                         "on the game"}},
        {"varneth_client::game::w::nope",
         MixinFailure{MixinCode::TargetMissing,
                      "no function `varneth_client::game::w::nope` in this game build's function index (functions.json)"}},
        {"varneth_client::game::w::outside",
         MixinFailure{MixinCode::Source, "functions.json names `../x.rs`, which is not a path inside the game's source"}},
        {"varneth_client::game::w::gone",
         MixinFailure{MixinCode::Source, "crates/varneth-client/src/game/gone.rs: No such file or directory"}},
        {"varneth_client::game::w::past",
         MixinFailure{MixinCode::Source, fmt::format("{} has no bytes 7..10000: it is not the source this game build's "
                                                     "functions.json describes", file)}},
        {"varneth_client::game::w::shifted",
         MixinFailure{MixinCode::Source, fmt::format("{} bytes 7..{} differ from this game build's functions.json: the "
                                                     "source is not the build's", file, shifted.end)}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        auto classified = resolve_mixin_target(index, root.path(), c.target);
        if (c.failure) {
            ASSERT_FALSE(classified);
            EXPECT_EQ(classified.error().code, c.failure->code);
            EXPECT_EQ(classified.error().why, c.failure->why);
        } else {
            EXPECT_TRUE(classified) << classified.error().why;
        }
    }
    // A one-byte edit of the listed file: the target's bytes no longer match.
    root.write(file, " " + k_world);
    // The added space moves the function to 7..44 while the index still says 6..43. Those bytes
    // now begin with the newline before the doc comment and miss the closing brace, so the digest
    // differs although the function itself is unchanged.
    EXPECT_EQ(resolve_mixin_target(index, root.path(), "varneth_client::game::w::tick").error().code, MixinCode::Source);
}

// Two separate guards: a check of the path's text alone, and the read itself, which must also
// notice links that the text can't reveal.
TEST(GameSource, SourcePathsStayInsideTheRoot) {
    struct Case {
        std::string path;
        bool plain;
    };
    // A `.` in the middle is accepted because splitting the path drops it, but a leading one stays
    // as a component and is refused. A `..` is refused wherever it stands, whether or not the path
    // would climb out.
    for (auto const& c : std::vector<Case>{{"a/b.rs", true}, {"a/./b.rs", true}, {"", false}, {"/x.rs", false},
                                           {"./x.rs", false}, {"../x.rs", false}, {"a/../../x.rs", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_plain_source_path(c.path), c.plain);
    }
    // The outside file sits next to the game folder and really exists, so the reads below fail
    // because of the guard and not because there is nothing to open.
    testing::TempRoot root;
    root.write("outside/secret.rs", "fn s() {}");
    root.write("game/inside.rs", "fn i() {}");
    fs::create_directory_symlink(root.path() / "outside", root.path() / "game" / "link");
    EXPECT_EQ(read_beneath(root.path() / "game", "inside.rs").value(), "fn i() {}");
    EXPECT_EQ(read_beneath(root.path() / "game", "link/secret.rs").error(), "it leads out of the game's source");
    EXPECT_FALSE(read_beneath(root.path() / "game", "../outside/secret.rs"));
}

// Covers how a crate name leads to its folder and library file, where nested modules are looked
// for, and how a walk that meets itself ends.
TEST(GameSource, ModuleTreesAndTheirCircles) {
    testing::TempRoot root;
    // The library is `core.rs`, not the default `lib.rs`, so the walk has to take its start from
    // the manifest. The crate is asked for with an underscore although folder and package use a
    // hyphen.
    root.write("crates/varneth-core/Cargo.toml", "[package]\nname = \"varneth-core\"\n[lib]\npath = \"src/core.rs\"\n");
    root.write("crates/varneth-core/src/core.rs", "mod a;\n#[cfg(unix)] mod gated;\n");
    // The inline `b` has no file, yet it adds a folder to the path: `c` is found at
    // `src/a/b/c.rs`.
    root.write("crates/varneth-core/src/a.rs", "mod b { mod c; }\n");
    root.write("crates/varneth-core/src/a/b/c.rs", "");
    // This file exists, so its absence from the result comes from the `cfg` on its declaration and
    // not from a failed lookup.
    root.write("crates/varneth-core/src/gated.rs", "");
    auto tree = crate_module_tree(root.path(), "varneth_core");
    ASSERT_TRUE(tree) << tree.error();
    std::vector<std::string> modules;
    for (auto const& record : *tree) {
        modules.push_back(record.module);
    }
    // Modules come after the modules they declare, with the crate root last. The inline `b` gets
    // no record of its own and shows up just as part of the path of `c`.
    EXPECT_EQ(modules, (std::vector<std::string>{"varneth_core::a::b::c", "varneth_core::a", "varneth_core"}));

    // A `#[path]` back to an ancestor would be walked forever.
    root.write("crates/varneth-core/src/a/b/c.rs", "#[path = \"../../core.rs\"] mod again;\n");
    auto circle = crate_module_tree(root.path(), "varneth_core");
    ASSERT_FALSE(circle);
    // The attribute's path is taken from the folder of `c.rs`, and the error shows it joined with
    // its `..` parts still in place. The circle is therefore noticed even though this spelling
    // differs from the one the walk began with.
    EXPECT_EQ(circle.error(), (root.path() / "crates/varneth-core/src/a/b/../../core.rs").string() + ": circular modules");
}

// The fields are given as target, reason, code, but the text puts the code first, then target and
// reason, all on one line.
TEST(MixinErrors, OneLine) {
    EXPECT_EQ(mixin_error_text({"demo:m", "expected `fn`, found `x`", MixinCode::ModuleSource}),
              "E_MIXIN_MODULE_SOURCE: demo:m: expected `fn`, found `x`");
    EXPECT_EQ(mixin_error_text({"varneth_client::world::tik", "no function `varneth_client::world::tik` in functions.json",
                                MixinCode::TargetMissing}),
              "E_MIXIN_TARGET_MISSING: varneth_client::world::tik: no function `varneth_client::world::tik` in "
              "functions.json");
}

}  // namespace
}  // namespace varneth::mod_api_gen
