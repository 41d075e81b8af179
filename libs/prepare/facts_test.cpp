/*
 * Runs whole preparations on a small test game and checks what they leave on disk, what they log
 * and which Java programs they start. The JDK's java is a script that logs its arguments, so an
 * export that was skipped shows up as a main class missing from that log. A typical test prepares
 * once, damages one output or one recorded input, prepares again in the same folders and compares
 * the starts, the log lines and the files. The program log grows until starts() reads and removes
 * it, while the log lines are cleared by each prepare(). The last test goes past the driver and
 * calls write_prepared_resources on a request of its own.
 */
#include "prepare/facts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "prepare/driver.hpp"
#include "prepare/exporters.hpp"
#include "prepare/files.hpp"
#include "support/test_game.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

// Holds one test game and the services of a real preparation. Repeated prepare() calls in a test
// use the same source root, so a later run finds the records and outputs of the earlier one; the
// skipping tests depend on that.
class FactsWriter : public ::testing::Test {
protected:
    // The game must exist before the exporters are shipped, as they go below its root, and the
    // java script must lie in its folder before JAVA_HOME names that folder.
    void SetUp() override {
        game = test_game::make_test_game(temp);
        test_game::ship_exporters(game.root);
        fs::path java = temp.path() / "jdk-17/bin/java";
        fs::create_directories(java.parent_path());
        fs::copy_file(varneth::testing::source_folder() / "libs/prepare/fixtures/stand_in_java.py", java);
        // The script is started as a program, so its owner needs the execute bit whatever mode the
        // fixture has in the source tree.
        fs::permissions(java, fs::perms::owner_all);
        temp.env().set("JAVA_HOME", (temp.path() / "jdk-17").string());
        // The same path is read back by starts(); if the two differed, starts() would find no log
        // and report that nothing ran.
        temp.env().set("VARNETH_TEST_JAVA_LOG", java_log().string());
        temp.env().set("VARNETH_SERVER_JAR", game.server_jar.string());
        temp.env().set("VARNETH_PREPARE_JOBS", "2");
        // Removed rather than set, so that a value inherited from the shell running the tests
        // cannot change how the preparation works.
        temp.env().unset("VARNETH_PREPARE_ISOLATED");
        setup.services = built_services();
        // With no installed roots to look through, a JDK of the machine cannot be picked up from
        // there in place of the script under JAVA_HOME.
        setup.jdk_search.installed_roots = {};
    }

    fs::path java_log() const { return temp.path() / "java-starts.log"; }

    // The programs started since the last call, by main class (or "-version").
    std::vector<std::string> starts() {
        std::vector<std::string> mains;
        auto text = base::read_whole_file(java_log());
        // The log is gone after each reading, so a missing file means that no program has started
        // since, and the answer is an empty list.
        if (!text) {
            return mains;
        }
        // A log line is a JSON array with the arguments of one start. The first known word wins:
        // ["-cp", "x.jar", "dev.varnethlab.parity.PrepareWorker", "facts"] gives the PrepareWorker
        // name, and ["-jar", "server.jar"] gives "-jar". A start with no known word still counts,
        // as an empty name.
        for (auto line : python_splitlines(*text)) {
            auto args = pyjson::parse(line).value();
            std::string main;
            for (auto const& item : *args.as_array()) {
                auto const& word = *item.as_str();
                if (word == "-version" || word.starts_with("dev.varnethlab.parity.") || word == "-jar" ||
                    word == "net.minecraft.data.Main") {
                    main = word;
                    break;
                }
            }
            mains.push_back(main);
        }
        // Removing the log is what limits the next call to later starts. Tests also call starts()
        // and drop the result just to forget the first preparation.
        fs::remove(java_log());
        return mains;
    }

    Result<fs::path> prepare() {
        // Without this, a message of an earlier run could satisfy, or break, a check meant for the
        // latest one.
        lines.clear();
        return prepare_without_progress({.source_root = game.root, .minecraft_dir = game.minecraft, .import = true},
                                        [this](std::string const& line) { lines.push_back(line); }, setup);
    }

    // Declared first and so destroyed last: the folder outlives the members that hold paths into
    // it.
    varneth::testing::TempRoot temp;
    test_game::TestGame game;
    // Kept in the fixture because the last test lends a pointer to its services to a request.
    DriverSetup setup;
    std::vector<std::string> lines;
};

// Three runs: a full one, one with nothing to do, and one with a single output missing.
TEST_F(FactsWriter, ASecondRunStartsNoExporterAndOneDeletedFileRerunsItsExport) {
    auto output = prepare();
    ASSERT_TRUE(output.has_value()) << output.error();
    auto first = starts();
    EXPECT_NE(std::find(first.begin(), first.end(), "dev.varnethlab.parity.PrepareWorker"), first.end());
    auto record = base::read_whole_file(*output / "varneth-resources.json").value();
    // Compared as text, not as parsed JSON, so that the key order and the two-space indent are
    // checked too.
    EXPECT_TRUE(record.starts_with("{\n  \"schema\": 7,\n  \"minecraft\": \"1.21\",\n  \"client_sha256\": "))
        << record.substr(0, 200);
    EXPECT_TRUE(fs::is_regular_file(*output / "worldgen/blocks/survival-rules.json"));
    // Exact comparison: these files are compact and have no newline at the end, unlike those of
    // write_json_file.
    EXPECT_EQ(base::read_whole_file(*output / "worldgen/blocks/survival-rules.json").value(),
              R"({"minecraft:torch":"CenterBelow"})");
    // Stone stands before air, so the pairs are not sorted by name.
    EXPECT_EQ(base::read_whole_file(*output / "worldgen/block_flags.json").value(),
              R"([["minecraft:stone",1],["minecraft:air",0]])");
    EXPECT_TRUE(fs::is_regular_file(*output / "assets/minecraft/textures/block/stone.png"));
    EXPECT_TRUE(fs::is_regular_file(*output / "worldgen/structure/minecraft/village/house.nbt"));
    EXPECT_TRUE(fs::is_regular_file(*output / "varneth-prepare.json"));

    ASSERT_TRUE(prepare().has_value());
    // A run with nothing to export may still ask the JDK for its version, so only "-version" is
    // allowed here; an empty list would pass as well.
    for (auto const& main : starts()) {
        EXPECT_EQ(main, "-version");
    }

    fs::remove(*output / "attributes.json");
    ASSERT_TRUE(prepare().has_value());
    auto rerun = starts();
    std::vector<std::string> exporters;
    for (auto const& main : rerun) {
        if (main != "-version") {
            exporters.push_back(main);
        }
    }
    // The whole list is compared, so a second exporter, or a second start of the same one, fails
    // the test.
    EXPECT_EQ(exporters, std::vector<std::string>{"dev.varnethlab.parity.PrepareWorker"});
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Exporting movement and attributes (VanillaBlockLandingOracle, VanillaEntityAttributeOracle)"),
              lines.end());
    EXPECT_TRUE(fs::is_regular_file(*output / "attributes.json"));
}

// Only the recorded server digest is altered. Exports tied to the server jar must run again, while
// those tied to the client jar still match the record and stay silent.
TEST_F(FactsWriter, AChangedServerDigestRerunsTheCommandRegistriesButNotTheModelBindings) {
    auto output = prepare();
    ASSERT_TRUE(output.has_value()) << output.error();
    // Empties the program log, so the starts read below belong to the second run alone.
    starts();
    // The record now says the last preparation read another server jar.
    auto record = read_json_file(*output / "varneth-resources.json").value();
    record.insert("server_sha256", pyjson::Value::string(std::string(64, '0')));
    ASSERT_TRUE(write_json_file(*output / "varneth-resources.json", record).has_value());
    ASSERT_TRUE(prepare().has_value());
    auto rerun = starts();
    EXPECT_NE(std::find(rerun.begin(), rerun.end(), "dev.varnethlab.parity.VanillaCommandParseOracle"), rerun.end());
    // A skipped export is recognised by its missing "Exporting" line, since the lines hold the
    // second run's messages only.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](auto const& line) { return line.starts_with("Exporting model bindings"); }));
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](auto const& line) { return line.starts_with("Exporting entity models"); }));
}

// The items file is one compact object without a final newline; an output of the data
// generator that went missing makes the next run start the generator again.
TEST_F(FactsWriter, ADeletedCommandTreeRunsTheDataGeneratorAgain) {
    auto output = prepare();
    ASSERT_TRUE(output.has_value()) << output.error();
    starts();
    EXPECT_EQ(base::read_whole_file(*output / "items.json").value(), R"({"minecraft:stone": {"max_stack_size": 64}})");
    fs::remove(*output / "commands.json");
    ASSERT_TRUE(prepare().has_value());
    auto rerun = starts();
    // Either way of starting the generator counts. In a "-jar" start starts() stops at that word,
    // so the main class need not appear.
    EXPECT_TRUE(std::any_of(rerun.begin(), rerun.end(),
                            [](auto const& main) { return main == "-jar" || main == "net.minecraft.data.Main"; }));
    EXPECT_EQ(base::read_whole_file(*output / "commands.json").value(), "{}");
}

// A run with the same jars keeps the bundle on disk untouched; each kind of change to
// what it was built from, or to the files it wrote, makes the next run write it again.
TEST_F(FactsWriter, TheWorldGeneratorsBundleIsRewrittenOnlyWhenItsJarsStepOrFilesChanged) {
    auto output = prepare();
    ASSERT_TRUE(output.has_value()) << output.error();
    fs::path const noises = *output / "worldgen/noises.json";
    fs::path const house = *output / "worldgen/structure/minecraft/village/house.nbt";
    fs::path const stamp = *output / "worldgen-stamp.json";
    std::string const noises_text = base::read_whole_file(noises).value();
    // Tells a file left alone from one rewritten with the same bytes, which a comparison of the
    // text cannot do. A failed stat gives 0.
    auto inode = [](fs::path const& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    auto said = [&](std::string_view start) {
        return std::any_of(lines.begin(), lines.end(), [&](auto const& line) { return line.starts_with(start); });
    };
    // Alters one key below "inputs" and leaves the rest of the stamp as recorded, so a rewrite can
    // only be due to that key. A failed ASSERT here returns from the lambda alone; the case goes
    // on, with the failure recorded.
    auto restamp = [&](std::string const& key, pyjson::Value value) {
        auto recorded = read_json_file(stamp).value();
        recorded.get("inputs")->insert(key, std::move(value));
        ASSERT_TRUE(write_json_file(stamp, recorded).has_value());
    };
    // An empty function marks the case in which nothing changes, and the checks below take their
    // expectation from that: bool(c.change) is true exactly when a rewrite is due.
    struct Case {
        std::string name;
        std::function<void()> change;  // none: nothing changed
    } const cases[] = {
        {"nothing changed", {}},
        {"a kind's file edited by hand", [&] { ASSERT_TRUE(write_file(noises, "{}").has_value()); }},
        {"a structure removed", [&] { fs::remove(house); }},
        {"the stamp removed", [&] { fs::remove(stamp); }},
        {"another server jar", [&] { restamp("server_sha256", pyjson::Value::string(std::string(64, '0'))); }},
        {"another client jar", [&] { restamp("client_sha256", pyjson::Value::string(std::string(64, '0'))); }},
        {"an older step", [&] { restamp("step", pyjson::Value::integer(std::int64_t{0})); }},
    };
    // The cases share one output folder. Each begins with a current bundle because the case before
    // it ended with a preparation that kept it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = inode(noises);
        if (c.change) c.change();
        ASSERT_TRUE(prepare().has_value());
        EXPECT_EQ(said("Wrote the world generator's bundle"), bool(c.change));
        EXPECT_EQ(said("Kept the world generator's bundle"), !c.change);
        // Only the unchanged case looks at the inode. A changed number is not asked of the others,
        // since a file system may hand out a freed number again.
        if (!c.change) {
            EXPECT_EQ(inode(noises), before);
        }
        // Checked in all cases: for the hand-edited file this shows that "{}" was replaced by the
        // original text, and for the removed structure that it is back.
        EXPECT_EQ(base::read_whole_file(noises).value(), noises_text);
        EXPECT_EQ(base::read_whole_file(house).value(), "structure");
        // A second run without a change must keep the bundle, which shows that the rewrite also
        // left a stamp that matches the present inputs.
        ASSERT_TRUE(prepare().has_value());
        EXPECT_TRUE(said("Kept the world generator's bundle"));
    }
}

// The first case shows that the version reaches the record as data_version; the second leaves
// world_version out and must fail without leaving a record.
TEST_F(FactsWriter, AClientJarWithoutItsWorldVersionStopsThePreparationAndRecordsNothing) {
    struct Case {
        std::string version_json;
        std::optional<std::string> data_version;  // none: the preparation fails
    } cases[] = {{test_game::k_client_version_json, "4189"}, {R"({"id": "1.21"})", std::nullopt}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version_json);
        // Drops the outputs of the case before. Otherwise its varneth-resources.json would still
        // be there and the check for a missing record would fail.
        fs::remove_all(game.root / ".local");
        game = test_game::make_test_game(temp, "", c.version_json);
        test_game::ship_exporters(game.root);
        auto output = prepare();
        auto folder = game.root / ".local/varneth-client/1.21";
        if (c.data_version) {
            ASSERT_TRUE(output.has_value()) << output.error();
            auto record = read_json_file(folder / "varneth-resources.json").value();
            auto const* data_version = record.get("data_version");
            ASSERT_NE(data_version, nullptr);
            // Written out as compact JSON, the number can be compared with the expected text
            // "4189"; a JSON string would keep its quotes and not match.
            EXPECT_EQ(pyjson::to_string(*data_version, pyjson::k_compact_style), *c.data_version);
            continue;
        }
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), "version.json has no world_version");
        // Neither record may exist after a failure, so the next run finds nothing that describes
        // this one as finished.
        EXPECT_FALSE(fs::exists(folder / "varneth-resources.json"));
        EXPECT_FALSE(fs::exists(folder / "varneth-prepare.json"));
    }
}

// Prepares once in full so that the folder is populated, then deletes one output whose return
// would betray a write.
TEST_F(FactsWriter, JarsWhoseBlockTagsDifferStopBeforeAnythingIsWritten) {
    ASSERT_TRUE(prepare().has_value());
    auto output = game.root / ".local/varneth-client/1.21";
    fs::remove(output / "block-tags.json");
    // The staged client jar is pinned; a mismatch can only come from the reference
    // jars themselves, so compare the check on a run whose client lacks one tag.
    auto lock = game.lock();
    // The receiver is not read, but it stays in scope and so keeps its end of the channel alive
    // during the call.
    auto [sender, receiver] = message_channel();
    // Built by hand so that the jar map can be chosen freely. The JDK paths lead nowhere, which
    // suits a check that has to fail before an exporter is needed.
    RunRequest request{.sender = std::move(sender),
                       .root = game.root,
                       .local = game.root / ".local",
                       .output = output,
                       .jdk = java::Jdk("/none/javac", "/none/java"),
                       .lock = lock,
                       .artifacts = {.jar_map = {{"client", game.client_jar}, {"server", game.client_jar}}},
                       .services = &setup.services};
    varneth::testing::make_zip(temp.path() / "other.jar", {{"data/minecraft/tags/block/logs.json", "{}"}});
    // Replaces the server entry before the context is made from the request. The client entry
    // remains the game's client jar, so the tags of the two now differ.
    request.artifacts.jar_map["server"] = temp.path() / "other.jar";
    prepare::PrepareContext run(request);
    EXPECT_EQ(write_prepared_resources(run, lock, std::nullopt).error(), "Reference block tags disagree");
    EXPECT_FALSE(fs::exists(output / "block-tags.json"));
}

}  // namespace
}  // namespace varneth::prepare
