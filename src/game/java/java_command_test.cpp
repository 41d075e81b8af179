/*
 * Checks the finished command as well as the text helpers behind it. The two command tests compare
 * the entire argument list, so a change in order, a lost argument or an extra one fails them. One
 * covers the old single-string form with appended window and server arguments, the other the
 * rule-based form along with the failure texts. The remaining tests are tables of inputs and
 * expected results for placeholder filling and address parsing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "game/java/java_command.hpp"
#include "support/temp_root.hpp"

namespace varneth::java {
namespace {

using nlohmann::ordered_json;

// The paths lie under the temporary root, but no jar or JDK is put there. The token has a
// recognisable value so that the failure cases can search for it. Memory and os keep their
// defaults of 4096 and "linux".
JavaLaunchContext context_in(fs::path const& root) {
    JavaLaunchContext context;
    context.game_data = root / "game";
    context.game_directory = root / "instance";
    context.natives = root / "game/natives/v";
    context.java = java_executable(root / "jdk");
    context.player = {"Steve", "uuid-1", "secret-token", std::nullopt};
    return context;
}

// The document has no "arguments" member, so no rule names a feature and both the window and the
// server arrive as appended arguments.
TEST(BuildJavaCommand, OldVersionOrder) {
    testing::TempRoot root;
    auto context = context_in(root.path());
    context.window = WindowSize{854, 480};
    context.quick_play_server = "192.0.2.7:25570";
    // Expected back unchanged, which shows that the user's own JVM arguments skip substitution
    // even when they hold a known name.
    context.extra_jvm_arguments = {"-Dliteral=${classpath}"};
    // With neither "type" nor "assetIndex" present, the placeholders for them fall back to
    // "release" and "legacy".
    auto document = ordered_json::parse(R"({"id":"1.8.9","mainClass":"net.minecraft.client.main.Main",
        "minecraftArguments":"--username ${auth_player_name} --version ${version_name} --assetIndex ${assets_index_name} --userType ${version_type}",
        "libraries":[{"downloads":{"artifact":{"path":"l/a.jar"}}}]})");
    auto command = build_java_command(document, context).value();
    fs::path game = context.game_data;
    // The library comes before the version's own jar in the class path, and the literal JVM
    // argument sits between the class path and the main class.
    std::vector<std::string> expected{"-Xmx4096M",
                                      "-Dlog4j2.formatMsgNoLookups=true",
                                      "-Djava.library.path=" + context.natives.string(),
                                      "-cp",
                                      (game / "libraries/l/a.jar").string() + ":" + (game / "versions/1.8.9/1.8.9.jar").string(),
                                      "-Dliteral=${classpath}",
                                      "net.minecraft.client.main.Main",
                                      "--username", "Steve", "--version", "1.8.9", "--assetIndex", "legacy",
                                      "--userType", "release",
                                      "--width", "854", "--height", "480",
                                      "--server", "192.0.2.7", "--port", "25570"};
    EXPECT_EQ(command.args, expected);
    EXPECT_EQ(command.program, root.path() / "jdk/bin/java");
    EXPECT_EQ(command.cwd, context.game_directory);
    EXPECT_TRUE(command.env.empty());
}

// The server is set and the window is not, so of the two feature rules only the quick-play one
// passes. Because the rules name that feature, no --server and --port may follow.
TEST(BuildJavaCommand, ModernRulesFeaturesAndLogging) {
    testing::TempRoot root;
    auto context = context_in(root.path());
    context.quick_play_server = "192.0.2.7:25570";
    context.memory = 2048;
    // The main class is written as a placeholder to show that it is passed on unfilled. The osx
    // rule does not match the default "linux", so its option must be absent.
    auto document = ordered_json::parse(R"({"id":"1.21","mainClass":"${main}","type":"snapshot",
        "logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","file":{"id":"client-1.12.xml"}}},
        "arguments":{
          "jvm":["-cp","${classpath}",{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-XstartOnFirstThread"}],
          "game":["--v","${version_type}",
            {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","${resolution_width}"]},
            {"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":true}}],"value":["--quickPlayMultiplayer","${quickPlayMultiplayer}"]}]}})");
    auto command = build_java_command(document, context).value();
    std::vector<std::string> expected{"-Xmx2048M",
                                      "-Dlog4j2.formatMsgNoLookups=true",
                                      "-Dlog4j.configurationFile=" + (context.game_data / "assets/log_configs/client-1.12.xml").string(),
                                      "-cp",
                                      (context.game_data / "versions/1.21/1.21.jar").string(),
                                      "${main}",
                                      "--v", "snapshot",
                                      "--quickPlayMultiplayer", "192.0.2.7:25570"};
    EXPECT_EQ(command.args, expected);

    struct Failure {
        char const* document;
        char const* error;
    };
    // The cases stop at different depths: the first two before any file work, the last two while
    // the arguments are being assembled. In the third, "rules" is missing although "value" is
    // there.
    for (Failure f : {Failure{R"({"mainClass":"M"})", "The version file has no id"},
                      Failure{R"({"id":"x"})", "The version file has no mainClass"},
                      Failure{R"({"id":"x","mainClass":"M","arguments":{"game":[{"value":"v"}]}})",
                              "An argument of the version file has no rules or value"},
                      Failure{R"({"id":"x","mainClass":"M","logging":{"client":{"argument":"a","file":{"id":"../l.xml"}}}})",
                              R"(Unsafe path "../l.xml" in the version file)"}}) {
        SCOPED_TRACE(f.document);
        auto error = build_java_command(ordered_json::parse(f.document), context).error();
        EXPECT_EQ(error, f.error);
        // The header promises that the token never enters an error text, and this holds each
        // failure to it.
        EXPECT_EQ(error.find("secret-token"), std::string::npos);
    }
}

TEST(SubstitutePlaceholders, Table) {
    // The value of b looks like a placeholder itself, so a second scan of inserted values would
    // turn "${b}" into "Steve" and fail the test.
    PlaceholderTable table{{"auth_player_name", "Steve"}, {"b", "${auth_player_name}"}};
    struct Case {
        char const* text;
        char const* result;
    };
    // An unknown name, an unclosed marker and a name in the wrong case must all come through as
    // written.
    for (Case c : {Case{"${unknown}", "${unknown}"}, Case{"a${b", "a${b"}, Case{"${auth_player_name}x", "Stevex"},
                   Case{"${b}", "${auth_player_name}"}, Case{"${AUTH_PLAYER_NAME}", "${AUTH_PLAYER_NAME}"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(substitute_placeholders(c.text, table), c.result);
    }
}

TEST(ParseServerAddress, Table) {
    struct Case {
        char const* text;
        ServerAddress address;
    };
    // Rejected ports leave the text whole, so "host:" keeps its colon and "host:70000" its number,
    // both with port 25565. "::1" guards against reading the last group of a bare IPv6 address as
    // a port.
    for (Case const& c : {Case{"[::1]:25566", {"::1", 25566}}, Case{"::1", {"::1", 25565}}, Case{"host:", {"host:", 25565}},
                          Case{"host:70000", {"host:70000", 25565}}, Case{"host:+25", {"host", 25}}, Case{"host", {"host", 25565}},
                          Case{"host:-1", {"host:-1", 25565}}, Case{"host:+", {"host:+", 25565}},
                          Case{"192.0.2.7:25570", {"192.0.2.7", 25570}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_server_address(c.text), c.address);
    }
}

}  // namespace
}  // namespace varneth::java
