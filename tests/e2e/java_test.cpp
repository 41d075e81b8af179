// Java runtimes and mod loaders as a user meets them on the command line, against
// Mojang's runtime service and the Fabric meta service in miniature over HTTPS.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/fake_services.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::TempRoot;

// Fixtures hash the very bytes they serve, so changing a served body needs no hash edited by hand.
std::string sha1(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

// GoogleTest builds a fresh fixture for each test, so environment changes, served replies and
// installed files don't carry over from one test to the next.
class JavaCommands : public ::testing::Test {
protected:
    void SetUp() override {
        testing::trust_test_ca(root.env());
        // A proxy setting could send requests meant for the loopback server elsewhere. Both
        // spellings go because variable names are case-sensitive on Linux.
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            root.env().unset(name);
        }
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server.base_url());
        // The version part of the path belongs to the endpoint, so replies for this service are
        // registered under /fabric/v2/versions/....
        root.env().set("VARNETH_ENDPOINT_FABRIC_META", server.base_url() + "/fabric/v2");
        // With no Java home and a search path that leads nowhere, a Java on the test machine can't
        // be picked up through either variable and change what the commands print.
        root.env().set("JAVA_HOME", "");
        root.env().set("PATH", "/nowhere");
    }

    // Serves the bytes and returns the manifest entry describing them, with url, sha1 and size all
    // taken from the same input so that they agree. The name decides just the URL; the key the
    // caller stores the entry under is the path inside the runtime, so "lib/libjli.so" can be
    // served as /files/jli. Names must differ within a test, because a later reply for the same
    // target replaces the earlier one.
    ordered_json file(std::string const& name, std::string const& bytes) {
        server.reply("/files/" + name, bytes);
        return ordered_json{{"type", "file"},
                            {"downloads",
                             {{"raw", {{"url", server.base_url() + "/files/" + name}, {"sha1", sha1(bytes)}, {"size", bytes.size()}}}}}};
    }

    TempRoot root;
    testing::CannedServer server{testing::LoopbackServer::https()};
};

TEST_F(JavaCommands, InstallMojangsJava) {
    ordered_json files;
    files["release"] = file("release", "JAVA_VERSION=\"17.0.8\"\n");
    files["bin/java"] = file("java", "#!/bin/sh\n");
    // The flag is added afterwards because file() describes plain files; the other two entries go
    // without it.
    files["bin/java"]["executable"] = true;
    files["lib/libjli.so"] = file("jli", "elf");
    // Dumped once and kept: the index below carries the SHA-1 of this exact string, so any change
    // to files has to come before this line.
    std::string manifest = ordered_json{{"files", files}}.dump();
    server.reply("/manifest.json", manifest);
    // The nesting is platform, then component, then an array of builds. The extra pair of braces
    // around the manifest and version object is what makes nlohmann::json build that one-element
    // array.
    ordered_json index = {{"linux",
                           {{"java-runtime-gamma",
                             {{{"manifest", {{"url", server.base_url() + "/manifest.json"}, {"sha1", sha1(manifest)}}},
                               {"version", {{"name", "17.0.8"}}}}}}}}};
    server.reply("/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json", index.dump());

    auto installed = launcher({"java", "install", "17"});
    ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    // The component name appears twice in the path, with the platform directory between.
    std::string home = (root.launcher_home() / "minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma").string();
    // The three files are release, bin/java and lib/libjli.so; the manifest itself isn't counted.
    // Just the start of stderr is compared, which leaves room for further messages, while stdout
    // below must match in full.
    EXPECT_TRUE(installed.stderr_text.starts_with("Downloading Minecraft's Java 17.0.8 from Mojang (3 files)\n"))
        << installed.stderr_text;
    EXPECT_EQ(installed.stdout_text, "Java 17.0.8 is ready: " + home + "\n");
    // A separate run has to find the installed runtime again on disk. The prefix check allows
    // other Java homes to be listed after it.
    auto listed = launcher({"java"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_TRUE(listed.stdout_text.starts_with("Java 17.0.8  (Mojang's, downloaded by Varneth)\n  " + home + "\n"))
        << listed.stdout_text;

    // The index served here holds java-runtime-gamma alone, yet the message names five components,
    // so that list doesn't come from the server's answer.
    auto unknown = launcher({"java", "install", "11"});
    EXPECT_EQ(unknown.status.code, 1);
    EXPECT_EQ(unknown.stderr_text,
              "error: Mojang has no Java 11. Known: 8 (jre-legacy), 16 (java-runtime-alpha), 17 (java-runtime-gamma), "
              "21 (java-runtime-delta), 25 (java-runtime-epsilon).\n");
}

TEST_F(JavaCommands, JavaInstanceLoaderAndWindow) {
    // The instance is keyed "mc" but named "MC"; the commands below refer to it by its name. The
    // "java" object is what sets it apart as a Minecraft: Java Edition instance.
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    root.write("varneth/instances/mc/options.txt", "");
    server.reply("/fabric/v2/versions/loader/1.21",
                 R"([{"loader":{"version":"0.15.11","stable":true}},{"loader":{"version":"0.16.0-beta.1","stable":false}}])");

    // The service lists 0.15.11 first, but the output puts the higher version 0.16.0-beta.1 on
    // top, marked as a beta because its "stable" is false.
    auto listed = launcher({"instance", "loader", "MC", "fabric", "--list"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_EQ(listed.stdout_text, "0.16.0-beta.1  (beta)\n0.15.11\n");

    // Forge's builds come from its maven repository, which build is recommended from its
    // file site; builds after the recommended one are betas.
    root.env().set("VARNETH_ENDPOINT_FORGE_MAVEN", server.base_url() + "/maven");
    // Both Forge endpoints share one server, so the /maven and /files prefixes keep their replies
    // apart.
    root.env().set("VARNETH_ENDPOINT_FORGE_SITE", server.base_url() + "/files");
    // Maven versions carry the Minecraft version in front: "1.21-51.0.3" is shown as 51.0.3. The
    // promotions below recommend 51.0.1 for 1.21, which makes the later 51.0.3 the beta.
    server.reply("/maven/net/minecraftforge/forge/maven-metadata.xml",
                 "<versions><version>1.21-51.0.3</version><version>1.21-51.0.1</version></versions>");
    server.reply("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{"1.21-recommended":"51.0.1"}})");
    auto forge = launcher({"instance", "loader", "MC", "forge", "--list"});
    EXPECT_EQ(forge.status.code, 0) << forge.stderr_text;
    EXPECT_EQ(forge.stdout_text, "51.0.3  (beta)\n51.0.1\n");

    // The capital F checks that loader names are matched whatever their case. With no version
    // given, the stable 0.15.11 wins over the higher 0.16.0-beta.1.
    auto set = launcher({"instance", "loader", "MC", "Fabric"});
    EXPECT_EQ(set.status.code, 0) << set.stderr_text;
    EXPECT_NE(set.stdout_text.find("Minecraft 1.21 (Java Edition) with Fabric 0.15.11"), std::string::npos) << set.stdout_text;
    // With betas alone listed, the latest is the first of them.
    server.reply("/fabric/v2/versions/loader/1.21",
                 R"([{"loader":{"version":"0.17.0-beta.2","stable":false}},{"loader":{"version":"0.17.0-beta.1"}}])");
    // The second entry has no "stable" key at all, so reading the list must cope with its absence.
    auto betas = launcher({"instance", "loader", "MC", "fabric"});
    EXPECT_EQ(betas.status.code, 0) << betas.stderr_text;
    EXPECT_NE(betas.stdout_text.find("with Fabric 0.17.0-beta.2"), std::string::npos) << betas.stdout_text;
    // A list with nothing in it still leaves the loader as it was.
    server.reply("/fabric/v2/versions/loader/1.21", "[]");
    auto empty = launcher({"instance", "loader", "MC", "fabric"});
    EXPECT_EQ(empty.status.code, 1);
    EXPECT_EQ(empty.stderr_text, "error: Fabric has no loader for Minecraft 1.21.\n");
    // Read back by a new run, so this checks the stored choice and not just what the failed
    // command printed.
    EXPECT_NE(launcher({"instance", "list"}).stdout_text.find("with Fabric 0.17.0-beta.2"), std::string::npos);
    auto none = launcher({"instance", "loader", "MC", "NONE"});
    EXPECT_EQ(none.stderr_text, "error: No mod loader NONE: fabric, quilt, forge or neoforge.\n");

    // The text has the shape of a size, but a width of zero is refused.
    auto window = launcher({"instance", "java", "MC", "--window", "0x720"});
    EXPECT_EQ(window.stderr_text, "error: 0x720 isn't a window size: 1280x720, or default.\n");
    // Spaces around the value and within it, and a capital X, are accepted; what comes back is a
    // pair of numbers, 1280 and 720, not the text as typed.
    auto sized = launcher({"--json", "instance", "java", "MC", "--window", " 1280 X 720 "});
    EXPECT_EQ(nlohmann::json::parse(sized.stdout_text)["java"]["window"], nlohmann::json::array({1280, 720}));
    // instances.json above names only mc, yet varneth is still recognised as an instance, and one
    // that can't take Java settings.
    auto varneth = launcher({"instance", "java", "varneth"});
    EXPECT_EQ(varneth.stderr_text, "error: varneth is a Varneth instance: Varneth is not a Java program.\n");
}

TEST_F(JavaCommands, CreatesAFabricInstanceFromMojangsList) {
    // Nothing is registered at /none, so creating an instance has to succeed from the version list
    // without that version's document.
    server.reply("/mc/game/version_manifest_v2.json",
                 ordered_json{{"latest", {{"release", "1.21"}, {"snapshot", "1.21"}}},
                              {"versions",
                               {{{"id", "1.21"}, {"type", "release"}, {"url", server.base_url() + "/none"},
                                 {"sha1", std::string(40, 'a')}, {"releaseTime", "2024-06-13T08:24:03+00:00"}}}}}
                     .dump());
    // The beta comes first here, so a default that simply took the first entry would fail the
    // first case; it has to go by "stable".
    server.reply("/fabric/v2/versions/loader/1.21",
                 R"([{"loader":{"version":"0.16.0-beta.1","stable":false}},{"loader":{"version":"0.15.11","stable":true}}])");
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    // The first case leaves the version to the launcher and expects the stable one; the second
    // names the beta outright and must get it.
    for (auto const& c : {Case{{"instance", "create", "Fab", "--minecraft", "1.21", "--loader", "fabric"}, "Fabric 0.15.11"},
                          Case{{"instance", "create", "Beta", "--minecraft", "1.21", "--loader", "fabric", "--loader-version",
                                "0.16.0-beta.1"},
                               "Fabric 0.16.0-beta.1"}}) {
        // args[2] is the instance name, so a failure says which case it came from.
        SCOPED_TRACE(c.args[2]);
        auto made = launcher(c.args);
        EXPECT_EQ(made.status.code, 0) << made.stderr_text;
        EXPECT_NE(made.stdout_text.find("Minecraft 1.21 (Java Edition) with " + c.shown), std::string::npos)
            << made.stdout_text;
    }
    auto listed = nlohmann::json::parse(launcher({"--json", "instance", "list"}).stdout_text);
    std::vector<std::string> loaders;
    for (auto const& entry : listed) {
        // Not every listed instance need have a loader. The checks come before the lookups because
        // operator[] on a const nlohmann::json object is undefined for a missing key.
        if (entry.contains("java") && entry["java"].contains("loader") && entry["java"]["loader"].is_object()) {
            loaders.push_back(entry["java"]["loader"]["version"]);
        }
    }
    // Sorting keeps the comparison independent of the order in which instances are listed.
    std::sort(loaders.begin(), loaders.end());
    EXPECT_EQ(loaders, (std::vector<std::string>{"0.15.11", "0.16.0-beta.1"})) << listed.dump();
}

// A new user's road from the terminal: signed in against the fake of Microsoft's
// services, Mojang's version list, documents, libraries and assets from a loopback
// fake, and a stand-in `java` in a Java home of its own that records its arguments.
TEST(NewUser, PlaysAnOldVersionOnAServer) {
    TempRoot root;
    testing::FakeServices microsoft;
    microsoft.point_environment_here(root.env());
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    // A bus address that leads nowhere keeps the launcher away from the desktop session of whoever
    // runs the test.
    root.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        root.env().unset(name);
    }
    testing::CannedServer mojang{testing::LoopbackServer::https()};
    root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang.base_url());
    root.env().set("VARNETH_ENDPOINT_MOJANG_RESOURCES", mojang.base_url() + "/objects");
    fs::path out = root.path() / "out";
    fs::create_directories(out);
    // The java scripts below read this variable, so it must reach them through the launcher's
    // environment.
    root.env().set("VARNETH_TEST_OUT", out.string());
    root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "");
    // 1.8.0_392 is Java 8, which is the majorVersion the version document below asks for.
    root.write("jdk/release", "JAVA_VERSION=\"1.8.0_392\"\n");
    // printf repeats its format for each argument, giving one per line, so the checks below can
    // match whole arguments by their newlines.
    auto java = root.write("jdk/bin/java", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VARNETH_TEST_OUT/args\"\n");
    fs::permissions(java, fs::perms::owner_all);
    root.env().set("JAVA_HOME", (root.path() / "jdk").string());
    // Signing in comes before play, which needs an account for the player name and access token;
    // without it the rest would tell nothing.
    ASSERT_EQ(launcher({"account", "sign-in"}).status.code, 0);

    // Registers the bytes at the target and returns the url, sha1 and size that the version
    // document needs for them.
    auto entry = [&](std::string const& target, std::string const& bytes) {
        mojang.reply(target, bytes);
        return ordered_json{{"url", mojang.base_url() + target}, {"sha1", sha1(bytes)}, {"size", bytes.size()}};
    };
    // One entry for each extraction rule: a file under an excluded directory, a library to unpack,
    // and a name that climbs out of the target directory.
    testing::make_zip(root.path() / "natives.jar",
                      {{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "native"}, {"../x.so", "escape"}});
    testing::make_zip(root.path() / "client.jar", {{"net/minecraft/client/Main.class", "c"}});
    std::string sound = "sound bytes";
    std::string hash = sha1(sound);
    // Assets are fetched by content: the first two hex digits of the hash form the directory and
    // the whole hash is the file name.
    mojang.reply("/objects/" + hash.substr(0, 2) + "/" + hash, sound);
    ordered_json index{{"virtual", true}, {"objects", {{"sounds/a.ogg", {{"hash", hash}, {"size", sound.size()}}}}}};

    ordered_json version;
    version["id"] = "1.8.9";
    version["mainClass"] = "net.minecraft.client.main.Main";
    // Older versions give the game's arguments as a single string with placeholders. --version
    // stands last here, so whatever play adds must follow it.
    version["minecraftArguments"] = "--username ${auth_player_name} --accessToken ${auth_access_token} --launcherVersion ${launcher_version} --version ${version_name}";
    version["javaVersion"] = {{"component", "jre-legacy"}, {"majorVersion", 8}};
    version["downloads"]["client"] = entry("/client.jar", base::read_whole_file(root.path() / "client.jar").value());
    auto natives = entry("/libraries/natives.jar", base::read_whole_file(root.path() / "natives.jar").value());
    // The install path is set apart from the URL the jar is served from; the repair check below
    // uses both.
    natives["path"] = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux-64.jar";
    // For 64-bit Linux ${arch} becomes 64, so "natives-linux-${arch}" picks the classifier
    // "natives-linux-64".
    version["libraries"] = ordered_json::array({ordered_json{{"name", "org.lwjgl:lwjgl-platform:2.9.4"},
                                                             {"natives", {{"linux", "natives-linux-${arch}"}}},
                                                             {"extract", {{"exclude", {"META-INF/"}}}},
                                                             {"downloads", {{"classifiers", {{"natives-linux-64", natives}}}}}}});
    auto asset_index = entry("/indexes/legacy.json", index.dump());
    asset_index["id"] = "legacy";
    version["assetIndex"] = asset_index;
    // The document must be complete before it is dumped, since its hash goes into both its URL and
    // the version list.
    std::string document = version.dump();
    std::string document_sha1 = sha1(document);
    std::string document_target = "/v1/packages/" + document_sha1 + "/1.8.9.json";
    mojang.reply(document_target, document);
    mojang.reply("/mc/game/version_manifest_v2.json",
                 ordered_json{{"latest", {{"release", "1.8.9"}, {"snapshot", "15w14a"}}},
                              {"versions",
                               {{{"id", "15w14a"}, {"type", "snapshot"}, {"url", mojang.base_url() + "/none"},
                                 {"sha1", std::string(40, 'a')}, {"releaseTime", "2015-04-01T09:00:00+00:00"}},
                                {{"id", "1.8.9"}, {"type", "release"}, {"url", mojang.base_url() + document_target},
                                 {"sha1", document_sha1}, {"releaseTime", "2015-12-03T09:24:39+00:00"}}}}}
                     .dump());

    // Snapshots are left out unless asked for, and the release time is cut to its date.
    EXPECT_EQ(launcher({"instance", "versions"}).stdout_text, "1.8.9  2015-12-03  Release\n");
    EXPECT_EQ(launcher({"instance", "versions", "--snapshots", "--old"}).stdout_text,
              "15w14a  2015-04-01  Snapshot\n1.8.9  2015-12-03  Release\n");
    auto made = launcher({"instance", "create", "Old Days", "--minecraft", "1.8.9"});
    ASSERT_EQ(made.status.code, 0) << made.stderr_text;

    auto played = launcher({"play", "--instance", "Old Days", "--server", "192.0.2.7:25570", "--arg", "--demo"});
    ASSERT_EQ(played.status.code, 0) << played.stderr_text;
    auto args = base::read_whole_file(out / "args").value();
    fs::path game = root.launcher_home() / "minecraft";
    auto token_at = args.find("--accessToken\n");
    ASSERT_NE(token_at, std::string::npos) << args;
    // JVM options come before the main class. The match stops at -cp, leaving the class path
    // itself unchecked.
    EXPECT_TRUE(args.starts_with("-Xmx4096M\n-Dlog4j2.formatMsgNoLookups=true\n-Djava.library.path=" +
                                 (game / "natives/1.8.9").string() + "\n-cp\n"))
        << args;
    // The game hears the fixed launcher version 0.2.0 whatever build starts it;
    // Mojang's servers hear the downloader's own fixed name.
    EXPECT_NE(args.find("--launcherVersion\n0.2.0\n"), std::string::npos) << args;
    EXPECT_EQ(mojang.user_agents(), std::set<std::string>{"varneth-launcher/0.2.0"});
    // The address is split at the colon into --server and --port, and the value given with --arg
    // comes last.
    EXPECT_TRUE(args.ends_with("--version\n1.8.9\n--server\n192.0.2.7\n--port\n25570\n--demo\n")) << args;
    EXPECT_EQ(base::read_whole_file(game / "natives/1.8.9/liblwjgl.so").value(), "native");
    EXPECT_FALSE(fs::exists(game / "natives/1.8.9/META-INF"));
    // Unpacked into natives/1.8.9, "../x.so" would land here, one level up.
    EXPECT_FALSE(fs::exists(game / "natives/x.so"));
    auto issued = microsoft.issued_tokens();
    // With no tokens issued, the loop below would pass without checking anything. The game
    // receives the token as an argument, but the launcher's own output must not show one.
    ASSERT_FALSE(issued.empty());
    for (auto const& token : issued) {
        EXPECT_EQ(played.stdout_text.find(token), std::string::npos);
        EXPECT_EQ(played.stderr_text.find(token), std::string::npos);
    }

    auto refused = launcher({"play", "--instance", "Old Days", "--world", "w"});
    EXPECT_EQ(refused.stderr_text, "error: Old Days plays Minecraft: Java Edition: --version, --world, --creative, --join "
                                   "and --account are for Varneth instances.\n");

    // A natives jar deleted since is fetched again on the next play, and only it.
    std::string natives_path = "libraries/" + natives["path"].get<std::string>();
    fs::remove(game / natives_path);
    // Clears the record so that seen() holds just the requests of the next play.
    mojang.forget_seen();
    auto repaired = launcher({"play", "--instance", "Old Days"});
    ASSERT_EQ(repaired.status.code, 0) << repaired.stderr_text;
    // An exact match: neither the version list, the document, the client jar nor the assets are
    // asked for again.
    EXPECT_EQ(mojang.seen(), std::vector<std::string>{"/libraries/natives.jar"});
    EXPECT_NE(repaired.stderr_text.find(natives_path + " is missing or damaged: fetching it again\n"), std::string::npos)
        << repaired.stderr_text;
    mojang.forget_seen();
    ASSERT_EQ(launcher({"play", "--instance", "Old Days"}).status.code, 0);
    // With everything in place, a play makes no request to this server at all.
    EXPECT_EQ(mojang.seen(), std::vector<std::string>{});

    // The instance's own Java home is used whatever its version; one that is no longer a
    // Java home stops the start and says so.
    auto own = root.path() / "own-jdk";
    root.write("own-jdk/release", "JAVA_VERSION=\"17.0.8\"\n");
    // It writes to "own" instead of "args", which already exists from the earlier plays, so the
    // file shows which Java was started.
    auto own_java = root.write("own-jdk/bin/java", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VARNETH_TEST_OUT/own\"\n");
    fs::permissions(own_java, fs::perms::owner_all);
    auto chosen = launcher({"instance", "java", "Old Days", "--home", own.string()});
    ASSERT_EQ(chosen.status.code, 0) << chosen.stderr_text;
    auto own_play = launcher({"play", "--instance", "Old Days"});
    ASSERT_EQ(own_play.status.code, 0) << own_play.stderr_text;
    // value_or turns a missing file into a failed check, so the test goes on.
    EXPECT_TRUE(base::read_whole_file(out / "own").value_or("").starts_with("-Xmx4096M\n"));
    fs::remove_all(own);
    // JAVA_HOME still points at the working Java 8, so this also checks that the launcher doesn't
    // quietly fall back to it.
    auto gone = launcher({"play", "--instance", "Old Days"});
    EXPECT_EQ(gone.status.code, 1);
    EXPECT_TRUE(gone.stderr_text.ends_with("error: " + own.string() + " is not a Java home (no release file or java)\n"))
        << gone.stderr_text;
}

}  // namespace
}  // namespace varneth
