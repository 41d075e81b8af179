// The `prepare` command as a user types it, in a temporary HOME that holds the fixture
// game in the official launcher's folder. The installed version carries its own
// preparation program, a shell script that writes the prepared record, copies sounds
// or is killed, as the test asks through VARNETH_TEST_PREPARE; its server jar comes
// from a loopback HTTPS server; the JDK is a stand-in answering "-version".
#include <gtest/gtest.h>
#include <httplib.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/test_game.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_program = R"(#!/bin/sh
case "$1" in
--help) echo "usage: varneth-prepare sounds --root ROOT"; exit 0 ;;
sounds) case "$VARNETH_TEST_PREPARE" in
    kill) kill -9 $$ ;;
    fail) echo "half copied"; echo "warning: slow disk" >&2; echo "error: the sounds are damaged" >&2
          echo "  at object 3" >&2; exit 2 ;;
    esac
    echo "sounds copied"; exit 0 ;;
esac
[ "$VARNETH_TEST_PREPARE" = nothing ] && exit 0
[ "$VARNETH_TEST_PREPARE" = refuse ] && { echo "varneth-prepare: the jar is not one I know" >&2; exit 3; }
mkdir -p "$2/.local/varneth-client/1.21" && echo '{}' > "$2/.local/varneth-client/1.21/varneth-resources.json"
)";

void write_program(fs::path const& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(base::write_file_atomic(path, text).has_value());
    fs::permissions(path, fs::perms::owner_all);
}

TEST(PrepareCommand, PreparesWithTheVersionsProgramThenChecksTheResult) {
    testing::TempRoot root;
    auto server = testing::LoopbackServer::https();
    testing::trust_test_ca(root.env());
    auto game = prepare::test_game::make_test_game(root, server->base_url() + "/server.jar");
    auto server_bytes = base::read_whole_file(game.server_jar).value();
    server->server().Get("/server.jar", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(server_bytes, "application/java-archive");
    });
    auto folder = root.launcher_home() / "versions/V";
    fs::create_directories(folder.parent_path());
    fs::rename(game.root, folder);
    root.write("launcher/versions/V/.installed", "");
    write_program(folder / "varneth-prepare", k_program);
    auto jdk = root.path() / "jdk";
    write_program(jdk / "bin/java", "#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\n");
    write_program(jdk / "bin/javac", "#!/bin/sh\necho 'javac 17.0.9'\n");
    root.env().set("JAVA_HOME", jdk.string());
    root.env().unset("VARNETH_MINECRAFT_DIR");

    auto prepared = launcher({"prepare", "--version", "V"});
    EXPECT_EQ(prepared.status.code, 0) << prepared.stderr_text;
    EXPECT_EQ(prepared.stdout_text, "Copying the sounds from your Minecraft install\nsounds copied\nV is prepared.\n");
    EXPECT_NE(prepared.stderr_text.find("Checking and downloading the 1.21 server jar from Mojang\n"),
              std::string::npos)
        << prepared.stderr_text;
    EXPECT_EQ(base::read_whole_file(root.launcher_home() / "server-jars/1.21.jar").value(), server_bytes);
    // The start-up pass of `versions` completes the asset groups, sounds included.
    EXPECT_EQ(launcher({"versions", "--installed"}).stdout_text, "* V  prepared\n");

    // A failing sound copy leaves the version prepared without its sounds: its last
    // line says why (the program's standard error from "error: " to its end, its last
    // line feed included, or nothing), and `prepare` still succeeds.
    struct SoundFailure {
        char const* mode;
        char const* lines;
    };
    for (auto const& failure :
         {SoundFailure{"kill", "No sound (the game will be silent): \n"},
          SoundFailure{"fail", "half copied\nNo sound (the game will be silent): error: the sounds are damaged\n"
                               "  at object 3\n\n"}}) {
        root.env().set("VARNETH_TEST_PREPARE", failure.mode);
        auto failed = launcher({"prepare", "--version", "V"});
        EXPECT_EQ(failed.status.code, 0) << failure.mode << failed.stderr_text;
        EXPECT_EQ(failed.stdout_text, std::string("Copying the sounds from your Minecraft install\n") + failure.lines +
                                          "V is prepared.\n");
        EXPECT_EQ(failed.stderr_text.find("error:"), std::string::npos) << failed.stderr_text;
    }

    // A run that leaves the version unprepared.
    fs::remove(folder / ".local/varneth-client/1.21/varneth-resources.json");
    root.env().set("VARNETH_TEST_PREPARE", "nothing");
    auto unprepared = launcher({"prepare", "--version", "V"});
    EXPECT_EQ(unprepared.status.code, 1);
    EXPECT_NE(unprepared.stderr_text.find("error: The preparation of V ended, but its files are still not ready, so "
                                          "the game can't start.\n"),
              std::string::npos)
        << unprepared.stderr_text;

    // A program that fails ends the command with its own status; it has said why, and
    // the launcher adds no line of its own.
    root.env().set("VARNETH_TEST_PREPARE", "refuse");
    auto refused = launcher({"prepare", "--version", "V"});
    EXPECT_EQ(refused.status.code, 3);
    EXPECT_NE(refused.stderr_text.find("varneth-prepare: the jar is not one I know\n"), std::string::npos) << refused.stderr_text;
    EXPECT_EQ(refused.stderr_text.find("error:"), std::string::npos) << refused.stderr_text;
}

// `play` of a version that is not prepared prepares it first, as `prepare` does, with
// its lines on standard error (the version's programs print on the terminal); the next `play` finds it prepared and starts at once.
// The version is an offline developer build, so no sign-in is needed.
TEST(PrepareCommand, PlayPreparesAnUnpreparedVersionFirst) {
    testing::TempRoot root;
    auto server = testing::LoopbackServer::https();
    testing::trust_test_ca(root.env());
    auto game = prepare::test_game::make_test_game(root, server->base_url() + "/server.jar");
    auto server_bytes = base::read_whole_file(game.server_jar).value();
    server->server().Get("/server.jar", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(server_bytes, "application/java-archive");
    });
    auto folder = root.launcher_home() / "versions/developer-v";
    fs::create_directories(folder.parent_path());
    fs::rename(game.root, folder);
    root.write("launcher/versions/developer-v/.installed", "");
    write_program(folder / "varneth-prepare", k_program);
    // It offers offline single-player when asked with --launch-api; every other start
    // writes its arguments down.
    write_program(folder / "varneth-client",
                  "#!/bin/sh\nif [ \"$1\" = --launch-api ]; then echo '{\"content\": {\"shader\": {\"api\": [\"1\"]}}, "
                  "\"options\": [{\"name\": \"--developer-single-player\"}]}'; exit 0; fi\n"
                  "printf '%s\\n' \"$@\" > \"$VARNETH_TEST_OUT\"\n");
    auto jdk = root.path() / "jdk";
    write_program(jdk / "bin/java", "#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\n");
    write_program(jdk / "bin/javac", "#!/bin/sh\necho 'javac 17.0.9'\n");
    root.env().set("JAVA_HOME", jdk.string());
    root.env().unset("VARNETH_MINECRAFT_DIR");
    root.env().set("VARNETH_LAUNCHER_DEVELOPER_OFFLINE", "1");
    root.env().set("VARNETH_TEST_OUT", (root.path() / "args").string());
    root.write("launcher/settings.json", R"({"instance_versions_migrated": true})");
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "developer-v"}}})");

    // A sound copy that fails does not stop Play: the game starts, silent.
    root.env().set("VARNETH_TEST_PREPARE", "fail");
    auto first = launcher({"play"});
    EXPECT_EQ(first.status.code, 0) << first.stderr_text;
    // The sound copy's lines are the launch's own, beside the preparation's.
    EXPECT_EQ(first.stdout_text, "");
    for (auto const* line : {"Varneth: Play: checking the game's assets\u2026\n",
                             "Checking and downloading the 1.21 server jar from Mojang\n",
                             "Copying the sounds from your Minecraft install\n", "half copied\n",
                             "No sound (the game will be silent): error: the sounds are damaged\n"}) {
        EXPECT_NE(first.stderr_text.find(line), std::string::npos) << line << first.stderr_text;
    }
    EXPECT_TRUE(fs::exists(folder / ".local/varneth-client/1.21/varneth-resources.json"));
    auto args = base::read_whole_file(root.path() / "args").value();
    EXPECT_TRUE(args.starts_with("--resources\n" + (folder / ".local/varneth-client/1.21").string() + "\n")) << args;
    EXPECT_NE(args.find("--developer-single-player\n"), std::string::npos) << args;

    fs::remove(root.path() / "args");
    auto second = launcher({"play"});
    EXPECT_EQ(second.status.code, 0) << second.stderr_text;
    EXPECT_EQ(second.stderr_text.find("server jar"), std::string::npos) << second.stderr_text;
    EXPECT_EQ(second.stdout_text, "");
    EXPECT_TRUE(fs::exists(root.path() / "args"));
}

}  // namespace
}  // namespace varneth
