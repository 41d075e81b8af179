// The internals sync's reading of a check run: which lines are uses of the mod's own
// crate, how uses resolve against the index, the stage copied once, and a whole sync
// from a loopback code host's game source with a stand-in Cargo.
#include "content/native_projects/internals_sync.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_rules.hpp"
#include "support/canned_server.hpp"
#include "support/fake_rust_dist.hpp"
#include "support/tar_maker.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::native_projects {
namespace {

// Glues the JSON together without escaping, so the arguments must hold no quotes or backslashes.
// The spans are given as ready JSON objects, separated by commas.
std::string warning(std::string const& manifest, std::string const& text, std::string const& spans,
                    std::string const& code = "deprecated") {
    return "{\"reason\":\"compiler-message\",\"manifest_path\":\"" + manifest +
           "\",\"message\":{\"level\":\"warning\",\"message\":\"" + text + "\",\"code\":{\"code\":\"" + code +
           "\"},\"spans\":[" + spans + "],\"rendered\":null}}";
}

// Feeds single lines to the classifier, with at least one case for the filters a use has to pass.
// Nothing is read from disk, since paths are compared as text, so /d/stage need not exist.
TEST(InternalsSync, ChecksTheModsOwnDeprecations) {
    fs::path stage = "/d/stage";
    fs::path crate = "/d/stage/native-api/demo";
    std::string manifest = "/d/stage/native-api/demo/Cargo.toml";
    // Relative on purpose: it matches the crate only after being joined to the stage.
    std::string in_crate = "{\"file_name\":\"native-api/demo/src/lib.rs\"}";
    std::string in_game = "{\"file_name\":\"/d/stage/crates/game/src/lib.rs\"}";
    // The span itself lies in the game, and only its expansion leads back to the mod's file.
    std::string expanded =
        "{\"file_name\":\"/d/stage/crates/game/src/macros.rs\",\"expansion\":{\"span\":{\"file_name\":"
        "\"/d/stage/native-api/demo/src/lib.rs\"}}}";
    // Folds the three outcomes into one string, so a mismatch prints the whole result.
    struct Case {
        std::string name;
        std::string line;
        std::string expected;  // "" nothing, "error:{text}", "use:{kind}|{path}"
    };
    // The ignored warnings each break a single condition and meet the others: the spans, the
    // manifest's folder, the lint's code, or the colon after the kind. The macro case puts a plain
    // game span first, which shows that a later span can still count. The error comes from a
    // dependency and has no code, yet its rendered text is kept.
    std::vector<Case> cases{
        {"a use", warning(manifest, "use of deprecated: varneth-internal:fn:varneth_client::world::tick", in_crate),
         "use:fn|varneth_client::world::tick"},
        {"last marker", warning(manifest, "varneth-internal:fn:a x varneth-internal:struct:b::C", in_crate),
         "use:struct|b::C"},
        {"through a macro", warning(manifest, "varneth-internal:fn:a::b", in_game + "," + expanded), "use:fn|a::b"},
        {"only in the game", warning(manifest, "varneth-internal:fn:a::b", in_game), ""},
        {"a dependency", warning("/d/stage/crates/dep/Cargo.toml", "varneth-internal:fn:a::b", in_crate), ""},
        {"another lint", warning(manifest, "varneth-internal:fn:a::b", in_crate, "unused"), ""},
        {"no kind", warning(manifest, "varneth-internal:tick", in_crate), ""},
        {"an error anywhere",
         "{\"reason\":\"compiler-message\",\"manifest_path\":\"/d/stage/crates/dep/Cargo.toml\",\"message\":{"
         "\"level\":\"error\",\"message\":\"bad\",\"spans\":[],\"rendered\":\"error: bad\\n\"}}",
         "error:error: bad\n"},
        {"not JSON", "   Compiling demo v1.0.0", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = classify_check_message(c.line, crate, stage);
        // Stays empty when the line is classified as nothing, which is what "" in the table
        // expects.
        std::string outcome;
        if (auto const* error = std::get_if<CompileError>(&message)) {
            outcome = "error:" + error->text;
        } else if (auto const* use = std::get_if<UsedInternal>(&message)) {
            outcome = "use:" + use->kind + "|" + use->path;
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

// Covers the choice between several records of one item, the order of the result and both error
// texts.
TEST(InternalsSync, UsesResolveSortedAndOnlyUnconditionally) {
    // The gated a::tick stands before the unconditional one, so a search that stopped at the first
    // match would give h0 or an error instead of h1. a::Shape exists as a shape only and a::Gated
    // under a cfg only, one for each error.
    mod_package::manifest::ListedInternals index{
        {"a::tick", "fn", "unix", "fn tick()", "h0", false},
        {"a::tick", "fn", "", "fn tick()", "h1", false},
        {"a::World", "struct", "", "struct World", "h2", false},
        {"a::Shape", "struct", "", "struct Shape", "h3", true},
        {"a::Gated", "fn", "unix", "fn gated()", "h4", false},
    };
    // Written out of order; the set iterates as fn, mod, struct.
    std::set<UsedInternal> uses{{"struct", "a::World"}, {"fn", "a::tick"}, {"mod", "a"}};
    auto listed = resolve_internal_uses(index, "demo", uses);
    ASSERT_TRUE(listed) << listed.error();
    // Three uses go in and two records come out, because the module is skipped without being
    // looked up.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].hash, "h1");
    EXPECT_EQ((*listed)[1].hash, "h2");
    // The shape-only record doesn't count as a find, so the item is reported as missing although
    // the index names it.
    EXPECT_EQ(resolve_internal_uses(index, "demo", {{"struct", "a::Shape"}}).error(),
              "E_INTERNAL_MISSING: demo uses a::Shape, which this game doesn't have; run cargo varneth-mod internals "
              "sync to discover this pin's used internals.");
    // The only record has the cfg "unix", so the item is known but can't be used.
    EXPECT_EQ(resolve_internal_uses(index, "demo", {{"fn", "a::Gated"}}).error(),
              "E_INTERNAL_GATED: demo uses a::Gated, which exists only under a cfg; target-specific internals aren't "
              "supported.");
}

// Calls prepare_stage twice on the same folders: the first call copies, the second has to reuse
// the stage.
TEST(InternalsSync, TheStageIsCopiedOnceAndItsGeneratedFoldersGo) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    auto stage = root.path() / "stage";
    root.write(game / "Cargo.toml", "[workspace]\n");
    root.write(game / "internals.json", "{}");
    ASSERT_TRUE(prepare_stage(game, stage));
    EXPECT_TRUE(fs::is_regular_file(stage / "internals.json"));
    // Plays the crate an earlier run generated; the second call must remove it.
    root.write(stage / "native-api/demo/src/lib.rs", "old");
    // Exists in the stage alone, so it survives only if the second call doesn't replace the
    // folder.
    root.write(stage / "kept.txt", "the stage is not copied again");
    // Changed between the calls to show that the workspace manifest still follows the game.
    root.write(game / "Cargo.toml", "[workspace]\nmembers = []\n");
    ASSERT_TRUE(prepare_stage(game, stage));
    EXPECT_FALSE(fs::exists(stage / "native-api"));
    EXPECT_TRUE(fs::exists(stage / "kept.txt"));
    EXPECT_EQ(base::read_whole_file(stage / "Cargo.toml").value(), "[workspace]\nmembers = []\n");
    // The temporary folder was renamed into place, so no trace of it remains.
    EXPECT_FALSE(fs::exists(root.path() / "stage.new"));
}

// Forty hex digits, the length of a full Git commit hash.
std::string const s_sync_commit(40, 'e');

// The replace-pass fixture as a workspace with the client's entry template.
std::string sync_game_archive() {
    // The whole archive sits under one top folder named after the commit, and each entry's path
    // has to begin with it.
    auto top = "varneth-" + s_sync_commit + "/";
    std::vector<testing::TarEntry> entries{{top, "", testing::TarEntry::Type::Folder, 0755}};
    auto fixture = testing::fixture_folder() / "replace_workspace";
    // Adds files only, with their paths relative to the fixture and written with forward slashes,
    // as tar expects.
    for (auto const& entry : fs::recursive_directory_iterator(fixture)) {
        if (entry.is_regular_file()) {
            entries.push_back(
                {top + fs::relative(entry.path(), fixture).generic_string(), base::read_whole_file(entry.path()).value()});
        }
    }
    entries.push_back({top + "Cargo.toml", "[workspace]\nmembers = [\"crates/varneth-client\", \"crates/varneth-tools\"]\n"});
    entries.push_back({top + "crates/varneth-client/src/entry.rs", "fn start() {}\n"});
    entries.push_back({top + "crates/varneth-client/src/native_main.rs.template",
                       "/* MOD_ENTRIES */\n/* MOD_SLOTS */\n/* BUILT_MODS */\nfn main() {}\n"});
    // Names the item that the mod's code calls in the sync test below.
    entries.push_back({top + "crates/varneth-mod-api-gen/internals.txt", "varneth_client::outside\n"});
    return testing::make_tar(entries);
}

// Runs the sync twice against the same revision, first with a Cargo that reports uses and
// succeeds, then with one that reports an error and fails. The server, the toolchain and the
// project are all local to the test.
TEST(InternalsSync, ChecksTheModInItsClosureAndListsWhatItUses) {
    testing::TempRoot root;
    testing::CannedServer server;
    server.reply("/varneth-labs/varneth/tar.gz/" + s_sync_commit, sync_game_archive());
    // Each address of the place leads to the loopback server, so the game's source comes from the
    // archive above.
    GameSourcePlace place{releases::CodeHost{server.base_url(), server.base_url(), server.base_url(), {}},
                          server.base_url()};
    // Without this the sync would stop at its first check with NotTrusted.
    ASSERT_TRUE(native_mods::require_native_trust(true));
    auto project = root.path() / "mod";
    // The varneth key holds the commit the server answers for. No internals are declared here,
    // which is the state of a mod before its first sync.
    root.write(project / "varneth-mod.toml",
               "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = []\n"
               "[native]\ngame = \"1\"\nvarneth = \"" + s_sync_commit + "\"\nmixins = \"\"\n");
    // The package is called demo-crate while the mod's id is demo, so the expected arguments show
    // which name is used where.
    root.write(project / "Cargo.toml",
               "[package]\nname = \"demo-crate\"\nversion = \"1.0.0\"\n[dependencies]\n"
               "varneth-mod-api = { path = \".varneth/sdk/api/crates/varneth-mod-api\" }\n"
               "varneth-internals = { path = \".varneth/sdk/api/crates/varneth-internals\" }\n");
    root.write(project / "src/lib.rs", "pub fn go() -> u32 { internals::outside() }\n");

    // Cargo that notes its arguments, its wrapper settings and the closure it was
    // given, then answers with the lines of `reply` and the status `code`.
    auto toolchain = testing::install_fake_toolchain(root.launcher_home());
    auto seen = root.path() / "seen";
    // Can be called again between runs: it overwrites both the reply and the script, so the next
    // sync meets a different Cargo.
    auto cargo_answers = [&](std::string const& reply, int code) {
        root.write(root.path() / "reply", reply);
        // The script's third argument is the manifest path, after "check" and "--manifest-path",
        // so its folder is the stage. The listings are appended to the same file as the arguments,
        // which lets one comparison cover both.
        root.write(toolchain / "bin/cargo",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$VARNETH_INTERNALS_CHECK_MOD\" \"$CARGO_TARGET_DIR\" > " +
                       seen.string() + "\nstage=$(dirname \"$3\")\n"
                       "(ls \"$stage/crates/native-game\"; ls \"$stage/native-internals\") >> " + seen.string() +
                       "\ncat " + (root.path() / "reply").string() + "\nexit " + std::to_string(code) + "\n");
        // A newly written script isn't executable by itself and could not be started.
        fs::permissions(toolchain / "bin/cargo", fs::perms::owner_all);
    };
    // The crate folder goes into the manifest path, while the span stays relative to the stage, as
    // in the classifier's cases.
    auto use = [](std::string const& crate, std::string const& path) {
        return "{\"reason\":\"compiler-message\",\"manifest_path\":\"" + crate +
               "/Cargo.toml\",\"message\":{\"level\":\"warning\",\"message\":\"use of deprecated function: "
               "varneth-internal:" + path + "\",\"code\":{\"code\":\"deprecated\"},\"spans\":[{\"file_name\":"
               "\"native-api/demo/src/lib.rs\"}],\"rendered\":null}}\n";
    };
    auto discovery = native_mods::native_folder() / "internals-sync" / s_sync_commit;
    auto crate = discovery / "stage/native-api/demo";
    // Four lines lead to one record: the progress text is ignored, the repeated function is one
    // entry in the set, and the module is never listed.
    cargo_answers("   Compiling demo-crate\n" + use(crate.string(), "fn:varneth_client::outside") +
                      use(crate.string(), "fn:varneth_client::outside") + use(crate.string(), "mod:varneth_client::game"),
                  0);
    // Counted before the sync and compared afterwards, to show that no file or folder was added to
    // the mod or taken from it.
    auto before = std::distance(fs::recursive_directory_iterator(project), fs::recursive_directory_iterator());

    auto listed = internals_sync(project, place);
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].path, "varneth_client::outside");
    EXPECT_EQ((*listed)[0].kind, "fn");
    // In order: Cargo's arguments, the check crate for the wrapper, the target folder, then the
    // contents of crates/native-game and native-internals. The last two show that the closure was
    // in place before Cargo started.
    EXPECT_EQ(base::read_whole_file(seen).value(),
              "check\n--manifest-path\n" + (discovery / "stage/Cargo.toml").string() +
                  "\n--message-format=json\n-p\ndemo-crate\n--lib\n" + crate.string() + "\n" +
                  (discovery / "target").string() + "\nCargo.toml\nsrc\ndemo\n");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(project), fs::recursive_directory_iterator()), before);
    // The revision's folder is marked in use, so the cache clean-up leaves it; each run
    // marks it again, a failing one too.
    auto mark = discovery / ".last-used";
    ASSERT_TRUE(fs::exists(mark));
    // Moved back a whole year, so a new mark stands out whatever the file system's time
    // resolution.
    auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(mark, long_ago);

    // The message has no manifest path, which an error doesn't need. 101 is the status Cargo exits
    // with when compiling fails.
    cargo_answers("{\"reason\":\"compiler-message\",\"message\":{\"level\":\"error\",\"message\":\"bad\","
                  "\"spans\":[],\"rendered\":\"error: bad\\n\"}}\n",
                  101);
    auto failed = internals_sync(project, place);
    ASSERT_FALSE(failed);
    // The compiler's rendered text is put in unchanged, with its own line end.
    EXPECT_EQ(failed.error().text(), "Internals discovery failed; the manifest was not changed. error: bad\n");
    // The failed run marked the folder too, because the mark is set before the stage is prepared.
    EXPECT_GT(fs::last_write_time(mark), long_ago + std::chrono::hours(24));
}

}  // namespace
}  // namespace varneth::native_projects
