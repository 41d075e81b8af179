/*
 * Checks the planning of a preparation against a small game on disk, and mostly looks at what the
 * plan holds or at the exact sentence it fails with. The fixture builds a version whose plan
 * succeeds; a test then takes one thing away or changes it, such as a library, the lock or the
 * Java, and plans again. State left on disk carries over between the cases of one loop, so the
 * order of cases matters in several tests. One test runs a whole preparation to show that the
 * second run does less, and the last ones call the free functions without the fixture.
 */
#include "game/preparation/preparation.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "base/files.hpp"
#include "prepare/files.hpp"
#include "prepare/pyjson.hpp"
#include "support/test_game.hpp"
#include "support/fake_mojang_runtime.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::preparation {
namespace {

namespace test_game = prepare::test_game;

// The fixture game installed as version "V": the research lock, the preparation sources
// the launcher carries, a `varneth-prepare` program, shipped exporters and a stand-in
// JDK 17; its server jar is served by a loopback HTTPS server.
class Preparation : public ::testing::Test {
protected:
    // The server starts before the game is made, because the game is built with the jar's full
    // address, which includes the base address known only once the server runs. The bytes to serve
    // are read from the finished game afterwards, so the handler looks them up when a request
    // comes rather than when it is registered.
    void SetUp() override {
        server = testing::LoopbackServer::https();
        server->server().Get("/server.jar", [this](httplib::Request const&, httplib::Response& response) {
            ++server_requests;
            response.set_content(server_bytes, "application/java-archive");
        });
        testing::trust_test_ca(temp.env());
        game = test_game::make_test_game(temp, server->base_url() + "/server.jar");
        server_bytes = base::read_whole_file(game.server_jar).value();
        folder = temp.launcher_home() / "versions/V";
        fs::create_directories(folder.parent_path());
        // Moving the game into the versions folder is what makes it the version "V". The paths
        // stored in the game still name the old place after the rename, so root and local are set
        // again here.
        fs::rename(game.root, folder);
        game.root = folder;
        game.local = folder / ".local/minecraft/1.21";
        temp.write(fs::relative(folder / ".installed", temp.path()), "");
        // The program does nothing but exit with 9, so a preparation that really started it could
        // not pass for a success. The tests only compare its path in the planned command.
        temp.write(fs::relative(folder / "varneth-prepare", temp.path()), "#!/bin/sh\nexit 9\n");
        fs::create_directories(folder / "crates");
        // These are the same sources that the launcher carries, which puts the plan on the
        // built-in road. A test that wants the other road has only to change one of them.
        fs::copy(testing::source_folder() / "libs/prepare/reference", folder / "crates/varneth-prepare",
                 fs::copy_options::recursive);
        test_game::ship_exporters(folder);

        fs::path java = temp.path() / "jdk-17/bin/java";
        fs::create_directories(java.parent_path());
        fs::copy_file(testing::source_folder() / "libs/prepare/fixtures/stand_in_java.py", java);
        fs::permissions(java, fs::perms::owner_all);
        // Java is taken from this home and its starts are written to the log file. The variables
        // unset below could otherwise bring in a game folder or server jar from the computer the
        // tests run on.
        temp.env().set("JAVA_HOME", (temp.path() / "jdk-17").string());
        temp.env().set("VARNETH_TEST_JAVA_LOG", java_log().string());
        temp.env().set("VARNETH_PREPARE_JOBS", "2");
        temp.env().unset("VARNETH_PREPARE_ISOLATED");
        temp.env().unset("VARNETH_SERVER_JAR");
        temp.env().unset("VARNETH_MINECRAFT_DIR");
        // The prepared status is remembered for the whole process and by version name. Every
        // fixture test uses "V", so an answer kept from an earlier test would be wrong for this
        // new folder.
        versions::forget_prepared_status();
    }

    fs::path java_log() const { return temp.path() / "java-starts.log"; }

    // The Java programs started since the last call: main class, "-version" or "".
    std::vector<std::string> starts() {
        std::vector<std::string> mains;
        auto text = base::read_whole_file(java_log());
        if (!text) {
            return mains;
        }
        for (auto line : prepare::python_splitlines(*text)) {
            std::string main;
            auto args = prepare::pyjson::parse(line).value();
            for (auto const& item : *args.as_array()) {
                auto const& word = *item.as_str();
                if (word == "-version" || word.starts_with("dev.varnethlab.parity.")) {
                    main = word;
                    break;
                }
            }
            mains.push_back(main);
        }
        fs::remove(java_log());
        return mains;
    }

    // The lines of the previous plan are dropped first, so `logged` speaks of the latest plan
    // alone. The game folder is passed as the one the player named, which is why the tests expect
    // "the chosen folder" in the messages.
    Result<PreparationPlan> plan() {
        lines.clear();
        return plan_preparation("V", game.minecraft, false, [this](std::string const& line) { lines.push_back(line); });
    }

    bool logged(std::string const& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    testing::TempRoot temp;
    std::unique_ptr<testing::LoopbackServer> server;
    std::string server_bytes;
    // Atomic because the handler counts on the server's thread while the test reads the count on
    // its own.
    std::atomic<int> server_requests{0};
    test_game::TestGame game;
    fs::path folder;
    std::vector<std::string> lines;
};

TEST_F(Preparation, PlanFailuresComeBeforeAnyDownload) {
    struct Case {
        std::string name;
        std::string version;
        std::string lock;
        bool python_on_path = true;
        std::string error;
    };
    // This lock has a Java release but no client pin, and `no_java` below has the pins but no
    // release, so each of the two refusals is reached without the other fault being present.
    std::string const unpinned = R"({"minecraft": {"version": "1.21", "java_major": 17}})";
    auto pinned = base::read_whole_file(folder / "research-lock.json").value();
    // The Java release comes from the stored lock alone; nothing stands in for it.
    auto no_java = pinned;
    std::string const java_member = R"("java_major": 17, )";
    ASSERT_NE(no_java.find(java_member), std::string::npos);
    no_java.erase(no_java.find(java_member), java_member.size());
    // All cases share one version folder and write the lock anew. The Python case has to stay
    // last: it deletes `varneth-prepare` for good, and a case after it would plan a version
    // without its program.
    for (auto const& c : {
             Case{"not installed", "W", pinned, true, "W is no longer on this computer."},
             Case{"outside the versions folder", "../versions/V", pinned, true,
                  "../versions/V is no longer on this computer."},
             Case{"no client pin", "V", unpinned, true,
                  "The version's research-lock.json doesn't pin the Minecraft files"},
             Case{"no Java release", "V", no_java, true, "research-lock.json has no java_major"},
             Case{"no python", "V", pinned, false,
                  "This version prepares with Python: Python 3.10 or newer is needed. Install it, or pick a newer "
                  "version."},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(prepare::write_file(folder / "research-lock.json", c.lock).has_value());
        testing::ScopedEnv env;
        // With its own program gone the version falls back to Python. PATH then holds a single
        // empty folder, so neither "python3" nor "python" can be started, whatever the computer
        // has installed.
        if (!c.python_on_path) {
            fs::remove(folder / "varneth-prepare");
            fs::create_directories(temp.path() / "empty-bin");
            env.set("PATH", (temp.path() / "empty-bin").string());
        }
        auto outcome = plan_preparation(c.version, game.minecraft, false, [](std::string const&) {});
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), c.error);
        // A bad version name, lock or Python must be told before anything is fetched, so the
        // server jar's handler has not been called once.
        EXPECT_EQ(server_requests, 0);
    }
}

TEST_F(Preparation, GameFilesMojangCantSupplyAreExplained) {
    // The loopback server answers for Mojang's metadata too, but it has a handler for the server
    // jar only. Each metadata request therefore gets a 404, and the fallback download fails
    // without reaching the network.
    temp.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server->base_url());
    auto library = game.minecraft / "libraries" / game.client_library_path;
    std::string const mojang_failed = "Minecraft 1.21 could not be downloaded from Mojang: ";
    struct Case {
        std::string name;
        fs::path removed;
        std::string start;
        bool incomplete;
    };
    // The removals add up. First the library goes while the client jar stays, so the folder is
    // still recognised as holding 1.21 and is called incomplete. Then the client jar goes as well,
    // and the same folder no longer counts as a find. In the opposite order the first case could
    // not report a missing library.
    for (auto const& c : {
             Case{"a folder missing a library", library,
                  "Your Minecraft 1.21 files are incomplete (" + library.string() + " is missing). \n  • " +
                      mojang_failed,
                  true},
             Case{"no folder holding the client jar", game.client_jar,
                  "Minecraft 1.21 was not found. Varneth looked in:\n  the folder chosen (" + game.minecraft.string() +
                      ")\n",
                  false},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove(c.removed);
        auto outcome = plan();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().starts_with(c.start)) << outcome.error();
        // The value is process-wide and the first case leaves it true, so the second case also
        // proves that a new plan sets it back to false.
        EXPECT_EQ(versions::prepare_files_incomplete_now(), c.incomplete);
        if (!c.incomplete) {
            EXPECT_NE(outcome.error().find(
                          "\nPlay Minecraft 1.21 once in the launcher you play it with, so that it downloads the "
                          "game's files, then try again.\nOr name the folder that launcher keeps the game in: the "
                          "minecraft-dir setting, or --minecraft with the prepare command.\n  • " +
                          mojang_failed),
                      std::string::npos)
                << outcome.error();
        }
    }
}

// With no folder named and none of the launchers' folders on this computer, the report
// still says where Varneth looked, rather than ending on "looked in:".
TEST_F(Preparation, AReportWithNoFolderThereNamesEveryPlaceLookedAt) {
    temp.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server->base_url());
    // The path is kept because the report must still name it after the folder is deleted. No
    // folder is passed to the plan, so this one is listed as a launcher's usual place and not as
    // the chosen folder.
    auto const launcher_folder = game.minecraft;
    fs::remove_all(launcher_folder);
    auto outcome = plan_preparation("V", std::nullopt, false, [](std::string const&) {});
    ASSERT_FALSE(outcome.has_value());
    auto const& report = outcome.error();
    auto const start = std::string("Minecraft 1.21 was not found. Varneth looked in:\n  ");
    ASSERT_TRUE(report.starts_with(start)) << report;
    EXPECT_NE(report.find("\n  Varneth's own download ("), std::string::npos) << report;
    EXPECT_NE(report.find("(" + launcher_folder.string() + ")"), std::string::npos) << report;
}

TEST(FailureAdvice, OnlyTheBulletLinesFollowAMessageThatReplacesTheFirstSentence) {
    struct Case {
        std::string failure;
        std::string kept;
    };
    // The text is cut at a line break, two blanks and a bullet together. Everything from the first
    // such mark is kept, its leading line break and later bullets included, so the result can be
    // appended directly to another sentence. The last case has a bullet at the start of a line but
    // no blanks before it, and so keeps nothing.
    for (auto const& c : {
             Case{"The download stopped.", ""},
             Case{"", ""},
             Case{"\n  • Minecraft 1.21 could not be downloaded from Mojang: timed out",
                  "\n  • Minecraft 1.21 could not be downloaded from Mojang: timed out"},
             Case{"The download stopped.\n  • Check the network.\n  • Try again.",
                  "\n  • Check the network.\n  • Try again."},
             Case{"A line\n• without its blanks", ""},
         }) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(from_first_bullet_line(c.failure), c.kept);
    }
}

TEST_F(Preparation, SourcesLikeTheLaunchersOwnAreRunInPlaceAndOthersByTheirProgram) {
    auto built_in = plan();
    ASSERT_TRUE(built_in.has_value()) << built_in.error();
    auto const* job = std::get_if<BuiltInPreparation>(&built_in->road);
    // Nothing has been prepared yet, so this plan must also make the artifacts. That is why it
    // carries a server jar, already downloaded when the plan returns, and why the phase is 1.
    ASSERT_NE(job, nullptr);
    auto server_jar = temp.launcher_home() / "server-jars/1.21.jar";
    EXPECT_EQ(job->version_folder, folder);
    EXPECT_EQ(job->game_folder, game.minecraft);
    EXPECT_EQ(job->server_jar, server_jar);
    EXPECT_EQ(job->java_home, temp.path() / "jdk-17");
    EXPECT_TRUE(job->make_artifacts);
    EXPECT_EQ(base::read_whole_file(server_jar).value(), server_bytes);
    EXPECT_TRUE(logged("Using Minecraft 1.21 from the chosen folder (" + game.minecraft.string() + ")"));
    EXPECT_TRUE(logged("Checking and downloading the 1.21 server jar from Mojang"));
    EXPECT_EQ(versions::prepare_phase_now(), 1);

    // Sources changed from the launcher's: the version's own program, told where the
    // game and the server jar are, with that Java.
    temp.write(fs::relative(folder / "crates/varneth-prepare/src/lib.rs", temp.path()), "// changed\n");
    auto program = plan();
    ASSERT_TRUE(program.has_value()) << program.error();
    auto const* run = std::get_if<RunProgram>(&program->road);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->command.program, folder / "varneth-prepare");
    EXPECT_EQ(run->command.args,
              (std::vector<std::string>{"--root", folder.string(), "--prepare", "--server-jar", server_jar.string(),
                                        "--minecraft-dir", game.minecraft.string()}));
    EXPECT_EQ(run->command.cwd, folder);
    EXPECT_EQ(run->command.own_value("JAVA_HOME"), (temp.path() / "jdk-17").string());
}

// A launcher that keeps the client as a library: the plan gathers it into the linked
// folder, and a linked folder that cannot be made ends the plan with why.
TEST_F(Preparation, AClientKeptAsALibraryIsLinkedIntoOneGameFolder) {
    auto library_jar = game.minecraft / "libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar";
    fs::create_directories(library_jar.parent_path());
    // After this rename the client exists only in the library layout, and the version's own folder
    // keeps just its JSON file.
    fs::rename(game.client_jar, library_jar);
    auto linked = temp.launcher_home() / "linked-minecraft";

    auto built_in = plan();
    ASSERT_TRUE(built_in.has_value()) << built_in.error();
    // The plan names the linked folder rather than the chosen one. The jar and the libraries in it
    // are symbolic links to the launcher's files, while the JSON is compared by content. The
    // progress line still names the folder where the files were found.
    EXPECT_EQ(built_in->game_folder, linked);
    EXPECT_EQ(fs::read_symlink(linked / "versions/1.21/1.21.jar"), library_jar);
    EXPECT_EQ(fs::read_symlink(linked / "libraries"), game.minecraft / "libraries");
    EXPECT_EQ(base::read_whole_file(linked / "versions/1.21/1.21.json").value(),
              base::read_whole_file(game.version_json()).value());
    EXPECT_TRUE(logged("Using Minecraft 1.21 from the chosen folder (" + game.minecraft.string() + ")"));

    // A plain file now stands where the linked folder belongs, so the folders below it cannot be
    // created. The artifacts are still missing at this point and need the game's files, so the
    // plan fails instead of going on with the chosen folder.
    fs::remove_all(linked);
    temp.write(fs::relative(linked, temp.path()), "not a folder");
    auto blocked = plan();
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().starts_with((linked / "versions/1.21").string() + ": ")) << blocked.error();
}

TEST_F(Preparation, APreparedVersionIsNotPreparedAgain) {
    EXPECT_FALSE(versions::refresh_prepared_status("V"));
    // The built-in road never calls this runner. If the plan chose the version's program by
    // mistake, the failure returned here would end the preparation and show it.
    auto never = [](leases::GameCommand const&) -> Result<void> { return fail("no program expected"); };
    auto sink = [this](std::string const& line) { lines.push_back(line); };
    auto game_folder = prepare_version("V", game.minecraft, false, sink, never);
    ASSERT_TRUE(game_folder.has_value()) << game_folder.error();
    EXPECT_EQ(*game_folder, game.minecraft);
    EXPECT_TRUE(versions::refresh_prepared_status("V"));
    // Reading the starts here also empties the log, so the check after the second preparation sees
    // none of the first one's exporters.
    auto first = starts();
    EXPECT_NE(std::find(first.begin(), first.end(), "dev.varnethlab.parity.PrepareWorker"), first.end());

    // Artifacts in place: no server jar fetched, nothing imported, no exporter started.
    auto again = plan();
    ASSERT_TRUE(again.has_value()) << again.error();
    auto const* job = std::get_if<BuiltInPreparation>(&again->road);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(job->make_artifacts);
    EXPECT_EQ(job->server_jar, std::nullopt);
    ASSERT_TRUE(prepare_version("V", game.minecraft, false, sink, never).has_value());
    // The one request is from the first preparation. Neither the plan in between nor the second
    // preparation fetched the jar again. Java may still be asked for its version, since a plan has
    // to find a fitting one, but no exporter class may appear among the starts.
    EXPECT_EQ(server_requests, 1);
    for (auto const& main : starts()) {
        EXPECT_EQ(main, "-version");
    }

    // A prepared version needs only the assets: files that cannot be gathered are
    // told, and the chosen folder stands in.
    auto library_jar = game.minecraft / "libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar";
    fs::create_directories(library_jar.parent_path());
    fs::rename(game.client_jar, library_jar);
    auto linked = temp.launcher_home() / "linked-minecraft";
    temp.write(fs::relative(linked, temp.path()), "not a folder");
    // The same obstacle ends the plan of an unprepared version. Here the artifacts exist, so the
    // reason becomes a progress line and the plan succeeds with the folder as it was chosen.
    auto settled = plan();
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(settled->game_folder, game.minecraft);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](std::string const& line) {
                               return line.starts_with("Minecraft 1.21's assets: " + (linked / "versions/1.21").string());
                           }),
              lines.end());
}

// A Java home whose java answers "-version" as release `major`.
void java_home(testing::TempRoot& temp, fs::path const& home, int major) {
    temp.write(fs::relative(home / "bin/java", temp.path()),
               "#!/bin/sh\necho 'openjdk version \"" + std::to_string(major) + ".0.1\"' >&2\n");
    fs::permissions(home / "bin/java", fs::perms::owner_all);
}

// The lock asks for a Java that no computer has (40), so only the homes a case makes fit;
// the shipped exporters are keyed again, so any java does.
void ask_for_java_40(fs::path const& folder) {
    auto lock = base::read_whole_file(folder / "research-lock.json").value();
    std::string const asked = R"("java_major": 17)";
    auto at = lock.find(asked);
    ASSERT_NE(at, std::string::npos);
    lock.replace(at, asked.size(), R"("java_major": 40)");
    ASSERT_TRUE(prepare::write_file(folder / "research-lock.json", lock).has_value());
    test_game::ship_exporters(folder);
}

TEST_F(Preparation, TheComputersOwnJavaComesBeforeLaunchersRuntimes) {
    ask_for_java_40(folder);
    // Java 17 from the fixture's JAVA_HOME is taken out, which leaves the homes made below as the
    // candidates. The runtime exists in both cases and both homes answer 40, so the first case is
    // decided by the search order and not by the release.
    temp.env().unset("JAVA_HOME");
    auto installed = temp.path() / "home/.jdks/jdk-40";
    auto runtime = game.minecraft / "runtime/java-runtime-epsilon/linux/java-runtime-epsilon";
    java_home(temp, runtime, 40);
    struct Case {
        std::string name;
        bool installed;
        fs::path chosen;
    };
    for (auto const& c : {Case{"an installed JDK and a launcher's runtime", true, installed},
                          Case{"only a launcher's runtime", false, runtime}}) {
        SCOPED_TRACE(c.name);
        if (c.installed) {
            java_home(temp, installed, 40);
        } else {
            // The first case created this home, so it has to be removed before the launcher's
            // runtime can be chosen.
            fs::remove_all(installed);
        }
        auto outcome = plan();
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(std::get<BuiltInPreparation>(outcome->road).java_home, c.chosen);
    }
}

TEST_F(Preparation, WithoutAFittingJavaMojangsRuntimeIsDownloaded) {
    auto json = base::read_whole_file(game.version_json()).value();
    std::string const asked = R"("javaVersion": {"majorVersion": 17})";
    auto at = json.find(asked);
    ASSERT_NE(at, std::string::npos);
    // The version file names the runtime component to ask Mojang for. Both values are needed: the
    // component gives the name of the download, and 40 agrees with the release the lock will ask
    // for.
    json.replace(at, asked.size(), R"("javaVersion": {"majorVersion": 40, "component": "java-runtime-gamma"})");
    ASSERT_TRUE(prepare::write_file(game.version_json(), json).has_value());
    // The changed version file is the pinned one, so the search takes it as it is.
    test_game::write_lock(game);
    // This comes after the lock is written for the changed version file, because it edits the
    // release inside that lock.
    ask_for_java_40(folder);
    temp.env().unset("JAVA_HOME");
    minecraft::test::FakeMojangRuntime mojang;
    temp.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang.base_url());
    auto home = temp.launcher_home() / "minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma";
    struct Case {
        std::string name;
        bool listed;
        std::string error;  // empty: the downloaded home is the plan's Java
    };
    // The refused case runs first, while the runtime's folder does not exist yet. After the other
    // case a java of release 40 would lie there, and the plan could find it without a download.
    for (auto const& c :
         {Case{"not listed for linux", false,
               "\n  • Varneth also tried to download Minecraft's own Java from Mojang, but: Mojang has no "
               "java-runtime-gamma for linux"},
          Case{"listed", true, ""}}) {
        SCOPED_TRACE(c.name);
        nlohmann::ordered_json files;
        files["release"] = mojang.file("release", "JAVA_VERSION=\"40.0.1\"\n");
        files["bin"] = {{"type", "directory"}};
        files["bin/java"] = mojang.file("java", "#!/bin/sh\necho 'openjdk version \"40.0.1\"' >&2\n", true);
        mojang.serve("java-runtime-gamma", files, !c.listed);
        auto outcome = plan();
        if (!c.error.empty()) {
            ASSERT_FALSE(outcome.has_value());
            // The failure keeps the ordinary advice about the needed Java at its start and adds
            // the reason for the failed download as its last bullet, so both ends of the text are
            // checked.
            EXPECT_TRUE(outcome.error().starts_with("Java 40 is needed (java, e.g. Eclipse Temurin 40)."))
                << outcome.error();
            EXPECT_TRUE(outcome.error().ends_with(c.error)) << outcome.error();
            EXPECT_FALSE(fs::exists(home / "bin/java"));
            continue;
        }
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(std::get<BuiltInPreparation>(outcome->road).java_home, home);
        // Three entries are served but "bin" is a directory, so 2 files are counted. The 17.0.8 in
        // this line does not come from those files, which both say 40.0.1, and it does not stop
        // the runtime from being accepted for Java 40.
        EXPECT_TRUE(logged("Downloading Minecraft's Java 17.0.8 from Mojang (2 files)"));
    }
}

TEST(PreparationEnvironment, JavaComesFirstOnThePathUnlessItsFolderHoldsTheSeparator) {
    testing::TempRoot temp;
    temp.env().set("PATH", "/usr/bin:/bin");
    struct Case {
        std::string home;
        std::optional<std::string> path;
    };
    // The second home would put "/opt/a:b/bin" on the path, which is read as the two folders
    // "/opt/a" and "b/bin". PATH is then not set on the command at all, while JAVA_HOME, which
    // holds a single path, is still set.
    for (auto const& c : {Case{"/opt/jdk", "/opt/jdk/bin:/usr/bin:/bin"}, Case{"/opt/a:b", std::nullopt}}) {
        SCOPED_TRACE(c.home);
        leases::GameCommand command;
        set_java_environment(command, c.home);
        EXPECT_EQ(command.own_value("JAVA_HOME"), c.home);
        EXPECT_EQ(command.own_value("PATH"), c.path);
    }
}

TEST(PreparationRefresh, MissingAssetsAreDownloadedOnceForAllVersions) {
    testing::TempRoot temp;
    int downloads = 0;
    // Stands in for Mojang and always fails. The count shows that a failed download is not tried
    // again for the next version.
    auto download = [&](downloads::MinecraftPin const& pin, fs::path const& into, LineSink const&) -> Result<void> {
        ++downloads;
        EXPECT_EQ(pin.version, "1.21");
        EXPECT_EQ(into, temp.launcher_home() / "minecraft");
        return fail("offline");
    };
    // With no version installed there is nothing to complete. This pass must not use up the one
    // download of the process, since the next pass expects it.
    EXPECT_TRUE(refresh_prepared_versions(download).empty());
    EXPECT_EQ(downloads, 0);

    auto game = test_game::make_test_game(temp);
    auto lock = base::read_whole_file(game.root / "research-lock.json").value();
    // Both versions pin the same game, and their resource reports are empty objects, so both lack
    // their sounds.
    for (auto name : {"A", "B"}) {
        temp.write(fs::path("launcher/versions") / name / ".installed", "");
        temp.write(fs::path("launcher/versions") / name / "research-lock.json", lock);
        temp.write(fs::path("launcher/versions") / name / ".local/varneth-client/1.21/varneth-resources.json", "{}");
    }
    // This folder is the sign that the launcher has downloaded Minecraft before; the download is
    // not attempted without it. The variable set next points to a folder that does not exist, so
    // the assets are not found there either.
    fs::create_directories(temp.launcher_home() / "minecraft/assets/indexes");
    temp.env().set("VARNETH_MINECRAFT_DIR", (temp.path() / "nowhere").string());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(refresh_prepared_versions(download).empty());
    auto errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(downloads, 1);
    // Only one version reports the failed download, and the check leaves open which one. The pass
    // goes on after it, so A and B each still say that their sounds were not added.
    EXPECT_NE(errors.find(": the missing assets were not downloaded: offline\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("A: The sounds not added:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("B: The sounds not added:"), std::string::npos) << errors;
}

}  // namespace
}  // namespace varneth::preparation
