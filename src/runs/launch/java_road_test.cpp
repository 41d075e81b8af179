// The Java launch road end to end against a loopback Mojang: an old version with
// natives is downloaded, unpacked and turned into the command in the old order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "game/java/pinned_files.hpp"
#include "runs/launch/java_instance.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::launch {
namespace {

using Json = nlohmann::ordered_json;

// Serves bytes and describes them in one step: `entry` registers the reply and returns the
// address, SHA-1 and size a version document would pin. A later `reply` for the same target
// changes what is served but not what was pinned, which is how the tests fake a bad download.
struct LoopbackMojang {
    testing::CannedServer server;

    Json entry(std::string const& target, std::string const& bytes) {
        server.reply(target, bytes);
        return Json{{"url", server.base_url() + target}, {"sha1", java::sha1_hex(bytes)}, {"size", bytes.size()}};
    }
};

// An old version with a library, a natives jar and one sound, served by a loopback
// Mojang, and the launch road's services over it.
class JavaRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // With a proxy set, requests for the loopback server could be sent to the proxy instead.
        for (char const* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
            temp.env().unset(name);
        }
        fs::path zips = temp.path() / "zips";
        ASSERT_TRUE(base::create_folders(zips));
        // One entry for each case of unpacking: a library to keep, a folder the version's
        // `exclude` names, and a path that climbs out of the natives folder.
        testing::make_zip(zips / "natives.jar", {{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "native"}, {"../x.so", "escape"}});
        testing::make_zip(zips / "client.jar", {{"net/minecraft/client/Main.class", "c"}});

        std::string hash = java::sha1_hex(sound);
        // Sounds are stored by digest, in a folder named after its first two characters: a hash
        // starting `ab12` is served from `/objects/ab/ab12...`.
        sound_target = "/objects/" + hash.substr(0, 2) + "/" + hash;
        mojang.server.reply(sound_target, sound);
        // `virtual` asks for the sounds to be laid out under their own names too, which is why the
        // tests look for `sounds/a.ogg` below `assets/virtual/legacy`.
        Json index{{"virtual", true}, {"objects", {{"sounds/a.ogg", {{"hash", hash}, {"size", sound.size()}}}}}};

        Json version;
        version["id"] = "1.8.9";
        version["mainClass"] = "net.minecraft.client.main.Main";
        // The older form of game arguments: one string with placeholders, split into words and
        // filled in when the command is built.
        version["minecraftArguments"] = "--username ${auth_player_name} --accessToken ${auth_access_token} --assetsDir ${game_assets}";
        version["downloads"]["client"] = mojang.entry("/client.jar", base::read_whole_file(zips / "client.jar").value());
        Json natives = mojang.entry("/libraries/lwjgl-natives.jar", base::read_whole_file(zips / "natives.jar").value());
        // The address says where the jar is served and `path` where it goes under `libraries`; the
        // two differ on purpose.
        natives["path"] = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux-64.jar";
        plain = mojang.entry("/libraries/lwjgl.jar", "jar");
        plain["path"] = "org/lwjgl/lwjgl/2.9.4/lwjgl-2.9.4.jar";
        // The first library is a plain jar for the class path. The second has no `artifact`, just
        // a classifier, whose name comes from the `natives` pattern: with `${arch}` as 64 it gives
        // `natives-linux-64`.
        version["libraries"] = Json::array(
            {Json{{"name", "org.lwjgl:lwjgl:2.9.4"}, {"downloads", {{"artifact", plain}}}},
             Json{{"name", "org.lwjgl:lwjgl-platform:2.9.4"},
                  {"natives", {{"linux", "natives-linux-${arch}"}}},
                  {"extract", {{"exclude", {"META-INF/"}}}},
                  {"downloads", {{"classifiers", {{"natives-linux-64", natives}}}}}}});
        // The documents are built from the inside out. The index has to be complete before its
        // digest goes into the version, and the version complete before its text is hashed, or the
        // pins would not match what is served.
        Json asset_index = mojang.entry("/indexes/legacy.json", index.dump());
        asset_index["id"] = "legacy";
        version["assetIndex"] = asset_index;
        std::string version_text = version.dump();
        version_sha1 = java::sha1_hex(version_text);
        mojang.server.reply("/v1/packages/" + version_sha1 + "/1.8.9.json", version_text);

        // `1.8.0_392` is the old way of writing Java 8, and the fixture's document has no
        // `javaVersion`, so the requirement of 8 does not come from a number in it.
        temp.write("jdk/release", "JAVA_VERSION=\"1.8.0_392\"\n");
        temp.write("jdk/bin/java", "#!/bin/sh\n");

        services.session = [] { return Result<java::SignedInPlayer>(java::SignedInPlayer{"Steve", "u", "secret-token", {}}); };
        // Runs the real download function but hands it the digest directly, so no version list has
        // to be served.
        services.download_version = [this](std::string const& id, fs::path const& where, java::InstallProgress const& progress) {
            return download_java_edition_files(context, hosts, id, version_sha1, where, fetch, cancel, progress);
        };
        services.fetch_again = [this](std::vector<downloads::Artifact> const& files, java::InstallProgress const& progress) {
            return downloads::download_artifacts(context, files, cancel, progress);
        };
        services.system_javas = [this] { return std::vector<minecraft::JavaInstall>{{temp.path() / "jdk", "1.8.0_392", 8, true}}; };
        services.install_java = [](minecraft::JavaRequirement const&, java::InstallProgress const&) -> Result<minecraft::JavaInstall> {
            return fail("not in this test");
        };
        services.ensure_loader = [](instances::Loader const&, std::string const&, fs::path const&, fs::path const&,
                                    java::InstallProgress const&) -> Result<std::string> { return fail("no loader"); };

        instance.home = temp.path() / "instances/old-days";
        instance.java = instances::JavaGame{.minecraft = "1.8.9"};
    }

    // Progress lines are added to `lines` without clearing it, so a test that looks at a single
    // start has to clear it first.
    Result<leases::GameCommand> prepare(std::vector<std::string>& lines, std::optional<std::string> server = {}) {
        return prepare_java_launch(instance, server, game, services, [&](std::string const& line) { lines.push_back(line); });
    }

    // The order of these members matters, since several are initialised from earlier ones: `game`
    // from `temp`, and `hosts` from the running server. `cancel` stays false in these tests.
    testing::TempRoot temp;
    LoopbackMojang mojang;
    std::string sound = "sound bytes";
    std::string sound_target;
    Json plain;
    std::string version_sha1;
    fs::path game = temp.path() / "minecraft";
    downloads::DownloadContext context = downloads::build_download_context(downloads::DownloadSettings{}).value();
    std::atomic<bool> cancel{false};
    downloads::VersionHosts hosts{mojang.server.base_url(), mojang.server.base_url() + "/objects"};
    downloads::FetchFn fetch = [this](std::string const& url) { return downloads::fetch_bytes(context, url, cancel); };
    JavaLaunchServices services;
    instances::Instance instance{.id = "old-days", .kind = instances::InstanceKind::Folder, .name = "Old Days"};
};

TEST_F(JavaRoad, OldVersionDownloadsUnpacksAndStartsInOrder) {
    std::vector<std::string> lines;
    auto command = prepare(lines, "192.0.2.7:25570");
    ASSERT_TRUE(command) << command.error();

    fs::path natives_folder = game / "natives/1.8.9";
    // The whole list is compared, so order counts: memory and JVM options, class path, main class,
    // game arguments, then the server. The natives jar is not on the class path, as it is unpacked
    // instead.
    std::vector<std::string> expected{"-Xmx4096M",
                                      "-Dlog4j2.formatMsgNoLookups=true",
                                      "-Djava.library.path=" + natives_folder.string(),
                                      "-cp",
                                      (game / "libraries" / plain["path"].get<std::string>()).string() + ":" +
                                          (game / "versions/1.8.9/1.8.9.jar").string(),
                                      "net.minecraft.client.main.Main",
                                      "--username", "Steve", "--accessToken", "secret-token",
                                      "--assetsDir", (game / "assets/virtual/legacy").string(),
                                      "--server", "192.0.2.7", "--port", "25570"};
    EXPECT_EQ(command->args, expected);
    EXPECT_EQ(base::read_whole_file(natives_folder / "liblwjgl.so").value(), "native");
    EXPECT_FALSE(fs::exists(natives_folder / "META-INF"));
    // `../x.so`, taken from `natives/1.8.9`, would have landed here, one folder up.
    EXPECT_FALSE(fs::exists(game / "natives/x.so"));
    EXPECT_EQ(base::read_whole_file(game / "assets/virtual/legacy/sounds/a.ogg").value(), sound);
    EXPECT_TRUE(fs::exists(game / "versions/1.8.9/.downloaded"));
    for (auto const& line : lines) {
        EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
    }
}

TEST_F(JavaRoad, ADamagedInstallationIsRepairedBeforeTheStart) {
    std::vector<std::string> lines;
    ASSERT_TRUE(prepare(lines)) << ::testing::PrintToString(lines);
    fs::path library = game / "libraries" / plain["path"].get<std::string>();
    fs::path client = game / "versions/1.8.9/1.8.9.jar";
    // Read while the jar is still whole, both to cut it short and to compare the repaired file
    // with it.
    std::string client_bytes = base::read_whole_file(client).value();
    fs::remove(library);
    // Ten bytes differ from the pinned size, which is enough for the check before the launch to
    // notice. The deleted library covers the other case, a missing file.
    ASSERT_TRUE(base::write_file_atomic(client, client_bytes.substr(0, 10)));

    // Forgets the requests of the first start, so that what is seen next belongs to the repair
    // alone.
    mojang.server.forget_seen();
    lines.clear();
    auto command = prepare(lines);
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(base::read_whole_file(library).value(), "jar");
    EXPECT_EQ(base::read_whole_file(client).value(), client_bytes);
    auto seen = mojang.server.seen();
    // Sorted because the order of the two fetches is not part of what is tested. The exact list
    // also shows that the version file, the index and the sound are not asked for again.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"/client.jar", "/libraries/lwjgl.jar"}));
    for (std::string name : {"libraries/" + plain["path"].get<std::string>(), std::string("versions/1.8.9/1.8.9.jar")}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), name + " is missing or damaged: fetching it again"), lines.end())
            << ::testing::PrintToString(lines);
    }

    // A file whose fetch does not match its digest never takes its name.
    fs::remove(library);
    // `JAR` has the same 3 bytes in length as the pinned `jar`, so a size check would pass it and
    // the digest has to tell them apart.
    mojang.server.reply("/libraries/lwjgl.jar", "JAR");
    auto refused = prepare(lines);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("/libraries/lwjgl.jar"), std::string::npos) << refused.error();
    EXPECT_FALSE(fs::exists(library));
    mojang.server.reply("/libraries/lwjgl.jar", "jar");
    // The refused file left nothing behind that hinders a later start: once the right bytes are
    // served, the same call succeeds.
    ASSERT_TRUE(prepare(lines));

    // Whole again: the next start asks for nothing.
    mojang.server.forget_seen();
    ASSERT_TRUE(prepare(lines));
    EXPECT_EQ(mojang.server.seen(), std::vector<std::string>{});
}

TEST_F(JavaRoad, SoundsThatFailedAreFetchedOnTheNextStart) {
    mojang.server.reply(sound_target, testing::Reply{"", 404});
    std::vector<std::string> lines;
    // A missing sound does not stop the game from starting. It is reported as a progress line, and
    // the marker is held back.
    ASSERT_TRUE(prepare(lines));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](auto const& line) { return line.starts_with("The sounds could not all be downloaded: "); }))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(fs::exists(game / "versions/1.8.9/.downloaded"));
    EXPECT_FALSE(fs::exists(game / "assets/virtual/legacy/sounds/a.ogg"));

    mojang.server.reply(sound_target, sound);
    mojang.server.forget_seen();
    // Without the marker the download step runs again, finds the sound served this time and writes
    // the marker.
    ASSERT_TRUE(prepare(lines));
    EXPECT_TRUE(mojang.server.was_asked(sound_target));
    EXPECT_EQ(base::read_whole_file(game / "assets/virtual/legacy/sounds/a.ogg").value(), sound);
    EXPECT_TRUE(fs::exists(game / "versions/1.8.9/.downloaded"));
    mojang.server.forget_seen();
    // A third start, now with the marker in place, asks the server for nothing.
    ASSERT_TRUE(prepare(lines));
    EXPECT_EQ(mojang.server.seen(), std::vector<std::string>{});
}

TEST_F(JavaRoad, NoFittingJavaSaysWhatIsWantedAndTheWayOut) {
    // Replaces two of the services after SetUp: no Java on the computer and none to download,
    // which leads to the message with the way out.
    services.system_javas = [] { return std::vector<minecraft::JavaInstall>{}; };
    services.install_java = [](minecraft::JavaRequirement const& wanted, java::InstallProgress const&) -> Result<minecraft::JavaInstall> {
        // Puts the wanted major version into the reason, so the `(8)` in the expected text proves
        // which requirement reached the installer.
        return fail("https://mojang.example/all.json answered 404 Not Found ({})", wanted.major);
    };
    std::vector<std::string> lines;
    auto command = prepare(lines);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error(),
              "Minecraft 1.8.9 needs Java 8. None was found on this computer, and Mojang's runtime list has none for "
              "this system (https://mojang.example/all.json answered 404 Not Found (8)). Install Java 8, or choose one "
              "with `varneth-launcher instance java \"Old Days\" --home PATH`.");
    // The download was announced before it failed, and no later step reported anything.
    EXPECT_EQ(lines.back(), "Downloading Java 8 from Mojang");
}

}  // namespace
}  // namespace varneth::launch
