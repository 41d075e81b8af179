/*
 * Checks the notice's wording and the exact message sequence of single runs. Fake runners record
 * which of them was called, send one line and then return or throw; the worker is called directly
 * on the test's thread, so the messages can be gathered in a plain vector without a lock.
 */
#include "window/kit/widgets/server_worker.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace varneth::widgets {
namespace {

TEST(ServerWorker, RestartNotice) {
    // The labels follow the order of the keys given, not the order of the label table.
    EXPECT_EQ(restart_notice({"server.port", "server.motd"}), "Saved. Restart to apply: the port, the message in the server list.");
    // A key without a label appears in the notice as it is.
    EXPECT_EQ(restart_notice({"world.seed"}), "Saved. Restart to apply: world.seed.");
    EXPECT_EQ(restart_setting_label("Server.port"), "Server.port");
}

TEST(ServerWorker, MessagesOfOneRun) {
    using Kind = ServerMessage::Kind;
    struct Case {
        char const* name;
        std::vector<std::string> words;
        bool throws;
        std::vector<std::string> statuses;
        std::string runner;  // which runner ran
        std::optional<std::string> result;
        std::uint32_t status;
    };
    Case const cases[] = {
        {"start says so first", {"start"}, false, {"A new world takes a minute the first time", "line"}, "progress", "ok", 0},
        {"restart does not", {"restart"}, false, {"line"}, "progress", "ok", 0},
        {"others go to the supervisor", {"stop"}, false, {"line"}, "supervisor", "ok", 0},
        {"no words at all", {}, false, {"line"}, "supervisor", "ok", 0},
        {"a throwing command still ends", {"restart"}, true, {"line"}, "progress",
         "Could not run varneth-server: world locked", k_could_not_run},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ran;
        ServerRunners runners;
        runners.with_progress = [&](std::filesystem::path const&, std::vector<std::string> const&, ProgressLine progress, Question) {
            ran = "progress";
            progress("line");
            // Throws after a line was sent, so the case also shows that earlier progress is kept
            // and the failure follows it as the done message.
            if (c.throws) throw std::runtime_error("world locked");
            return ServerCommandResult{"ok", 0};
        };
        runners.supervisor = [&](std::filesystem::path const&, std::vector<std::string> const&, ProgressLine progress) {
            ran = "supervisor";
            progress("line");
            return ServerCommandResult{"ok", 0};
        };
        std::vector<ServerMessage> sent;
        // The question is left empty, which works because neither fake runner asks anything.
        server_command_worker([&](ServerMessage m) { sent.push_back(std::move(m)); }, {}, "/srv", c.words, runners);
        EXPECT_EQ(ran, c.runner);
        // One more than the statuses, for the done message: a start expects 2 + 1 = 3. It must
        // stop the test on failure, as the loop below indexes `sent` by the expected count.
        ASSERT_EQ(sent.size(), c.statuses.size() + 1);
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            EXPECT_EQ(sent[i].kind, Kind::Status);
            EXPECT_EQ(sent[i].status, c.statuses[i]);
        }
        EXPECT_EQ(sent.back().kind, Kind::Done);
        EXPECT_EQ(sent.back().result, c.result);
        EXPECT_EQ(sent.back().result_status, c.status);
    }
}

}  // namespace
}  // namespace varneth::widgets
