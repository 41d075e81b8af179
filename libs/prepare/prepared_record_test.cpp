/*
 * Exercises the reuse and recording of an imported game against a small fake game staged in a
 * temporary root. The tests change the fixture on disk or pass unusual paths, then compare the
 * exact log lines, file text or failure. Steps within a test build on one another: a first reuse
 * completes the record that a second one must leave untouched, and siblings are copied before the
 * root loses its own import.
 */
#include "prepare/prepared_record.hpp"

#include <gtest/gtest.h>

#include "prepare/files.hpp"
#include "support/test_game.hpp"

namespace varneth::prepare {
namespace {

struct RecordLines {
    std::vector<std::string> lines;
    LogCallback log() {
        return [this](std::string const& line) { lines.push_back(line); };
    }
};

TEST(PreparedRecord, TheOwnImportIsUsedAndItsRecordCompleted) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    test_game::stage_test_game(game);
    RecordLines first;
    // Only the record goes: `verify` reads a missing one as both flags false, so the import itself
    // still loads.
    fs::remove(game.local / "prepared.json");
    EXPECT_FALSE(prepared_artifacts_current(game.root).value());
    auto reused = reuse_imported_game(game.root, first.log());
    ASSERT_TRUE(reused.has_value()) << reused.error();
    ASSERT_TRUE(reused->has_value());
    // The first three lines come with completing the record; a complete one gives just the last,
    // as the second call shows.
    EXPECT_EQ(first.lines, (std::vector<std::string>{"client: 1 classes, 0 methods", "server: 1 classes, 0 methods",
                                                     "Artifacts: " + game.local.string(),
                                                     "Using imported Minecraft 1.21"}));
    EXPECT_EQ(base::read_whole_file(game.local / "prepared.json").value(),
              "{\n  \"version\": \"1.21\",\n  \"manifest_source\": \"mojang\",\n  \"server_source\": \"jar\",\n"
              "  \"jars\": {\n    \"client\": \".local/minecraft/1.21/jars/client.jar\",\n"
              "    \"server\": \".local/minecraft/1.21/jars/server-game.jar\"\n  },\n  \"libraries\": {\n"
              "    \"client\": [\n      \".local/minecraft/1.21/libraries/client/org/example/lib/1.0/lib-1.0.jar\"\n"
              "    ],\n    \"server\": [\n"
              "      \".local/minecraft/1.21/libraries/server/com/example/server/1.0/server-1.0.jar\"\n    ]\n  }\n}\n");

    // Complete now: only the line, nothing written.
    auto before = fs::last_write_time(game.local / "prepared.json");
    RecordLines second;
    ASSERT_TRUE(reuse_imported_game(game.root, second.log()).value().has_value());
    EXPECT_EQ(second.lines, std::vector<std::string>{"Using imported Minecraft 1.21"});
    EXPECT_EQ(fs::last_write_time(game.local / "prepared.json"), before);
    EXPECT_TRUE(prepared_artifacts_current(game.root).value());
    // The record and the inventories stay in place here, so the jar's changed bytes alone must
    // make the answer false.
    ASSERT_TRUE(write_file(game.local / "jars/client.jar", "changed").has_value());
    EXPECT_FALSE(prepared_artifacts_current(game.root).value());
}

TEST(PreparedRecord, ASiblingsImportIsCopiedPinnedAndTheRootNeverItsOwnSibling) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    test_game::stage_test_game(game);
    // Made in reverse name order, so taking the first one created would not give the a-sibling
    // expected below.
    for (auto name : {"b-sibling", "a-sibling"}) {
        fs::copy(game.root, temp.path() / name, fs::copy_options::recursive);
    }
    fs::remove_all(game.root / ".local");
    RecordLines lines;
    auto reused = reuse_imported_game(game.root, lines.log());
    ASSERT_TRUE(reused.has_value()) << reused.error();
    ASSERT_TRUE(reused->has_value());
    // The log names the resolved path, which differs from the plain one where the temporary folder
    // lies behind a symlink.
    auto sibling = fs::canonical(temp.path() / "a-sibling");
    EXPECT_EQ(lines.lines.back(), "Reused imported Minecraft 1.21 from " + sibling.string());
    EXPECT_EQ(base::read_whole_file(game.local / "jars/server-game.jar").value(),
              base::read_whole_file(game.inner_jar).value());
    EXPECT_TRUE(verify(game.lock()).has_value());

    // Alone, a root whose own import is broken finds nothing.
    fs::remove_all(temp.path() / "a-sibling");
    fs::remove_all(temp.path() / "b-sibling");
    // With no sibling left, the broken jar gives a successful result holding nothing, not a
    // failure: `value()` would throw on one.
    ASSERT_TRUE(write_file(game.local / "jars/client.jar", "broken").has_value());
    EXPECT_EQ(reuse_imported_game(game.root, lines.log()).value(), std::nullopt);
}

TEST(PreparedRecord, JarsOutsideTheRootAreRefused) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    RecordLines lines;
    auto written = write_prepared_record(game.root, game.lock(),
                                         PreparedRecord{game.client_jar, game.inner_jar, {}, {}, false, false}, lines.log());
    EXPECT_EQ(written.error(), game.client_jar.string() + " is outside " + game.root.string());
}

}  // namespace
}  // namespace varneth::prepare
