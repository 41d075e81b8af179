#include <gtest/gtest.h>

#include <algorithm>

#include "base/files.hpp"
#include "services/downloads/context.hpp"
#include "runs/launch/java_instance.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

// The callbacks capture `this`, so a setup must stay where it was built and not be copied or
// moved. `temp` is declared first because `game` and `jdk` are initialised from it.
struct JavaGameSetup {
    testing::TempRoot temp;
    fs::path game = temp.path() / "minecraft";
    fs::path jdk = temp.path() / "jdk";
    std::vector<std::string> calls;
    JavaLaunchServices services;

    JavaGameSetup() {
        temp.write("jdk/release", "JAVA_VERSION=\"17.0.8\"\n");
        temp.write("jdk/bin/java", "#!/bin/sh\n");
        services.session = [this]() -> Result<java::SignedInPlayer> {
            calls.push_back("session");
            return java::SignedInPlayer{"Steve", "uuid", "secret-token", std::nullopt};
        };
        // Writes the version document but no `.downloaded` marker, so a marker found later must
        // come from prepare_java_launch acting on the `true` returned here.
        services.download_version = [this](std::string const& version, fs::path const& where,
                                           java::InstallProgress const&) -> Result<bool> {
            calls.push_back("download " + version);
            TRY(base::create_folders(where / "versions" / version));
            TRY(base::write_file_atomic(where / "versions" / version / (version + ".json"), version_json()));
            return true;
        };
        services.fetch_again = [this](std::vector<downloads::Artifact> const&, java::InstallProgress const&) -> Result<void> {
            calls.push_back("fetch again");
            return {};
        };
        // This one Java matches the `majorVersion` 17 of the document below, so install_java is
        // not needed; if it were reached, `calls` would show it.
        services.system_javas = [this] {
            return std::vector<minecraft::JavaInstall>{{jdk, "17.0.8", 17, true}};
        };
        services.install_java = [this](minecraft::JavaRequirement const&, java::InstallProgress const&)
            -> Result<minecraft::JavaInstall> {
            calls.push_back("install java");
            return fail("no network in this test");
        };
        services.ensure_loader = [](instances::Loader const&, std::string const&, fs::path const&, fs::path const&,
                                    java::InstallProgress const&) -> Result<std::string> { return fail("no loader"); };
    }
    // Pins no client jar, libraries or assets, so the check for damaged files finds nothing to
    // look at and `fetch again` stays out of `calls`.
    static std::string version_json() {
        return R"({"id":"1.20.1","mainClass":"M","javaVersion":{"component":"java-runtime-gamma","majorVersion":17},
                   "arguments":{"game":["--username","${auth_player_name}"]}})";
    }
    // The home folder is named but not created here; the launch makes it.
    instances::Instance instance(std::string const& minecraft) {
        instances::Instance entry{.id = "j", .kind = instances::InstanceKind::Folder, .name = "J"};
        entry.home = temp.path() / "instances/j";
        entry.java = instances::JavaGame{.minecraft = minecraft};
        return entry;
    }
};

TEST(PrepareJavaLaunch, RefusalsBeforeAnyDownload) {
    JavaGameSetup setup;
    auto noop = [](std::string const&) {};
    instances::Instance varneth{.id = "varneth", .name = "Varneth"};
    EXPECT_EQ(prepare_java_launch(varneth, std::nullopt, setup.game, setup.services, noop).error(),
              "Varneth plays Varneth, not Minecraft: Java Edition");
    EXPECT_TRUE(setup.calls.empty());
    EXPECT_EQ(prepare_java_launch(setup.instance("../up"), std::nullopt, setup.game, setup.services, noop).error(),
              R"(Unsafe path "../up" in the version file)");
    // The list adds up over both refusals: the wrong kind stopped before the session, and the
    // unsafe version after it but before the download.
    EXPECT_EQ(setup.calls, (std::vector<std::string>{"session"}));

    auto named = setup.instance("1.20.1");
    // This folder does not exist. The launch fails on it even though a fitting Java 17 is on
    // offer, so a home set on the instance is not silently passed over.
    named.java->home = setup.temp.path() / "not-java";
    auto error = prepare_java_launch(named, std::nullopt, setup.game, setup.services, noop).error();
    EXPECT_EQ(error, (setup.temp.path() / "not-java").string() + " is not a Java home (no release file or java)");
}

TEST(PrepareJavaLaunch, DownloadsOnceThenBuildsTheCommand) {
    JavaGameSetup setup;
    std::vector<std::string> lines;
    auto progress = [&](std::string const& line) { lines.push_back(line); };
    auto command = prepare_java_launch(setup.instance("1.20.1"), std::nullopt, setup.game, setup.services, progress).value();
    EXPECT_EQ(command.program, setup.jdk / "bin/java");
    EXPECT_EQ(command.cwd, setup.temp.path() / "instances/j");
    // The instance sets no memory, so the default of 4096 MB applies.
    EXPECT_EQ(command.args.front(), "-Xmx4096M");
    EXPECT_EQ(std::vector<std::string>(command.args.end() - 3, command.args.end()),
              (std::vector<std::string>{"M", "--username", "Steve"}));
    EXPECT_TRUE(fs::exists(setup.game / "versions/1.20.1/.downloaded"));

    // With the marker present the version list is not fetched again.
    ASSERT_TRUE(prepare_java_launch(setup.instance("1.20.1"), std::nullopt, setup.game, setup.services, progress));
    // The second start asks for the session again, since each command needs the player, but the
    // marker keeps it from downloading.
    EXPECT_EQ(setup.calls, (std::vector<std::string>{"session", "download 1.20.1", "session"}));
    for (auto const& line : lines) {
        EXPECT_EQ(line.find("secret-token"), std::string::npos);
    }
}

TEST(JavaPlayCommand, TheFinishedCommandOrTheRefusalBeforeAnyStep) {
    JavaGameSetup setup;
    auto instance = setup.instance("1.20.1");
    // The wrapper makes the order of steps visible: it becomes the program, and the Java path
    // moves into the arguments.
    instance.launch.wrapper = "nice -n 5";
    auto quiet = [](std::string const&) {};
    auto play = java_play_command({.instance = instance, .server = std::nullopt, .extra_args = {"--demo"}}, setup.game,
                                  setup.services, quiet);
    ASSERT_TRUE(play) << play.error();
    auto const& command = play->command;
    EXPECT_EQ(command.program, "nice");
    // The extra argument is still last after wrapping, behind the arguments that came from the
    // version document.
    EXPECT_EQ(command.args.back(), "--demo");
    auto java = std::find(command.args.begin(), command.args.end(), (setup.jdk / "bin/java").string());
    EXPECT_NE(java, command.args.end());
    // INST_JAVA names Java and not `nice`, so it was set before the wrapper was applied.
    EXPECT_EQ(mod_package::holder::seen_by_child(command.env, "INST_JAVA"), (setup.jdk / "bin/java").string());

    // Neither instance gets as far as a step that reports progress, so the error comes back
    // unchanged and `lines` stays empty.
    struct Case {
        instances::Instance instance;
        std::string error;
    } refusals[] = {{instances::Instance{.id = "varneth", .name = "Varneth"}, "Varneth plays Varneth, not Minecraft: Java Edition"},
                    {setup.instance("../up"), R"(Unsafe path "../up" in the version file)"}};
    for (auto const& c : refusals) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> lines;
        auto refused = java_play_command({.instance = c.instance, .server = std::nullopt, .extra_args = {}}, setup.game,
                                         setup.services, [&](std::string const& line) { lines.push_back(line); });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_TRUE(lines.empty());
    }
}

TEST(DownloadJavaEditionFiles, AFailureReadsAsOneSentence) {
    testing::TempRoot temp;
    auto context = downloads::build_download_context(downloads::DownloadSettings{}).value();
    std::atomic<bool> cancel{false};
    // Each fetch fails with a known sentence, which must still be found in the final error after
    // the leading bullet is cut.
    auto fetch = [](std::string const&) -> Result<std::string> { return fail("the server is away"); };
    // The digest is 40 characters because that is the length of a SHA-1 in hex; no file has to
    // match it, as nothing is ever fetched.
    auto error = download_java_edition_files(context, {"https://127.0.0.1:1", "https://127.0.0.1:1/objects"}, "1.8.9",
                                                  std::string(40, 'a'), temp.path() / "game", fetch, cancel,
                                                  [](std::string const&) {})
                     .error();
    EXPECT_FALSE(error.starts_with("\n")) << error;
    EXPECT_NE(error.find("the server is away"), std::string::npos) << error;
}

}  // namespace
}  // namespace varneth::launch
