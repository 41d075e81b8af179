/*
 * Checks `verify` against a small fake game staged in a temporary root. A table of cases changes a
 * fresh import each time and names the failure expected, if any, which pins both the wording and
 * the order in which failures are told. A second test reads the successful result and shows how
 * the record's `server_source` moves the server jar, its digest and its classpath from the bundle
 * to the client.
 */
#include "prepare/prepared_state.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "prepare/files.hpp"
#include "support/test_game.hpp"
#include "support/zip_maker.hpp"

namespace varneth::prepare {
namespace {

TEST(PreparedState, TheLocalFolderMustHoldWhatTheLockPins) {
    using test_game::TestGame;
    struct Case {
        char const* what;
        std::function<void(TestGame const&)> change;
        std::string error;  // empty: verified
    };
    // The changed manifest keeps the id 1.21, so its checksum is what fails, not the version
    // comparison. Two cases damage two things at once: the digests run side by side on the pool,
    // but `verify` looks at their results in a fixed order, the client jar first and the client
    // libraries last.
    std::vector<Case> cases = {
        {"as imported", [](auto const&) {}, ""},
        {"no manifest", [](auto const& g) { fs::remove(g.local / "manifest.json"); }, "MISSING"},
        {"no record: the server jar is still required",
         [](auto const& g) {
             // Without a record `server_from_client` stays false. The absent jar is caught by
             // `can_stat` before its failed digest is looked at, hence the checksum message rather
             // than a read failure.
             fs::remove(g.local / "prepared.json");
             fs::remove(g.local / "jars/server.jar");
         },
         "server artifact checksum changed; prepare again with --prepare"},
        {"a changed manifest", [](auto const& g) { (void)write_file(g.local / "manifest.json", R"({"id": "1.21"})"); },
         "Manifest checksum changed; prepare again with --prepare"},
        {"a damaged client jar", [](auto const& g) { (void)write_file(g.local / "jars/client.jar", "x"); },
         "client artifact checksum changed; prepare again with --prepare"},
        {"a damaged inner server jar", [](auto const& g) { (void)write_file(g.local / "jars/server-game.jar", "x"); },
         "Inner server artifact checksum changed"},
        {"a changed server library",
         [](auto const& g) { (void)write_file(g.local / "libraries/server" / g.server_library_path, "x"); },
         "Dependency checksum changed: com/example/server/1.0/server-1.0.jar"},
        {"a changed client library",
         [](auto const& g) { (void)write_file(g.local / "libraries/client" / g.client_library_path, "x"); },
         "Client dependency checksum changed: org/example/lib/1.0/lib-1.0.jar"},
        {"the client jar is told before the client libraries",
         [](auto const& g) {
             (void)write_file(g.local / "libraries/client" / g.client_library_path, "x");
             (void)write_file(g.local / "jars/client.jar", "x");
         },
         "client artifact checksum changed; prepare again with --prepare"},
        {"the server libraries are told before the client libraries",
         [](auto const& g) {
             (void)write_file(g.local / "libraries/client" / g.client_library_path, "x");
             (void)write_file(g.local / "libraries/server" / g.server_library_path, "x");
         },
         "Dependency checksum changed: com/example/server/1.0/server-1.0.jar"},
        {"the server is the client jar",
         [](auto const& g) {
             // The record written next keeps `verify` from hashing either server jar, so the
             // missing one makes no difference.
             fs::remove(g.local / "jars/server.jar");
             (void)write_file(g.local / "prepared.json", R"({"server_source": "client"})");
         },
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A root of its own for each case keeps one case's damage from reaching the next.
        varneth::testing::TempRoot temp;
        auto game = test_game::make_test_game(temp);
        test_game::stage_test_game(game);
        c.change(game);
        auto prepared = verify(game.lock());
        // "MISSING" is a marker: the real message holds the temporary root's path, known only once
        // the case runs.
        if (c.error == "MISSING") {
            EXPECT_EQ(prepared.error(), (game.local / "manifest.json").string() +
                                            " is missing: prepare with --prepare first");
        } else if (!c.error.empty()) {
            EXPECT_EQ(prepared.error(), c.error);
        } else {
            // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT
            // branches let them go on.
            ASSERT_TRUE(prepared.has_value()) << prepared.error();
            EXPECT_EQ(prepared->jars.at("client"), game.local / "jars/client.jar");
        }
    }
}

TEST(PreparedState, TheServerSideComesFromTheBundleOrTheClient) {
    varneth::testing::TempRoot temp;
    auto game = test_game::make_test_game(temp);
    test_game::stage_test_game(game);
    auto prepared = verify(game.lock()).value();
    EXPECT_EQ(prepared.jars.at("server"), game.local / "jars/server-game.jar");
    auto sha256 = [](fs::path const& jar) { return hash_file(jar, "sha256").value(); };
    // The server's digest is that of the inner jar, not of the bundle `server.jar`.
    EXPECT_EQ(prepared.sha256, (std::map<std::string, std::string>{
                                   {"client", sha256(game.local / "jars/client.jar")},
                                   {"server", sha256(game.local / "jars/server-game.jar")}}));
    EXPECT_EQ(prepared.server_classpath,
              std::vector<fs::path>{game.local / "libraries/server" / game.server_library_path});
    EXPECT_EQ(prepared.client_libraries,
              std::vector<fs::path>{game.local / "libraries/client" / game.client_library_path});
    EXPECT_FALSE(prepared.prism);

    // The server's files stay in place: the record alone switches the side.
    ASSERT_TRUE(write_file(game.local / "prepared.json", R"({"server_source": "client"})").has_value());
    prepared = verify(game.lock()).value();
    EXPECT_TRUE(prepared.server_from_client);
    EXPECT_EQ(prepared.jars.at("server"), game.local / "jars/client.jar");
    EXPECT_EQ(prepared.sha256, (std::map<std::string, std::string>{
                                   {"client", sha256(game.local / "jars/client.jar")},
                                   {"server", sha256(game.local / "jars/client.jar")}}));
    // The server's own library is neither checked nor listed now; the classpath is a copy of the
    // client libraries.
    EXPECT_EQ(prepared.server_classpath,
              std::vector<fs::path>{game.local / "libraries/client" / game.client_library_path});
    EXPECT_EQ(prepared.client_libraries, prepared.server_classpath);
}

}  // namespace
}  // namespace varneth::prepare
