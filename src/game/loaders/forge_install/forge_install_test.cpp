/*
 * Runs whole installs against a local test server and a temporary game folder, with a small Java
 * program compiled on the spot as the installer's processor. The fixture builds an installer for
 * each loader version, serves it with its digest, and collects the progress lines, so tests can
 * compare files, requests, messages and leftover processes. Processors that copy, fail, hang or
 * interrupt the launcher take the install through its different endings. The remaining tests call
 * the library fetching, the signal guard, the template expansion and the address check directly.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/loaders/forge_install/cancel_signals.hpp"
#include "game/loaders/forge_install/forge_install.hpp"
#include "support/test_loader_services.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::loaders::forge_install {
namespace {

using nlohmann::ordered_json;
using testing_services::LoaderServices;

// The first argument picks what the processor does. "fail" needs no break because System.exit does
// not return. "hang" and "interrupt" share a branch: both start a long sleep as a child and write
// its pid to the given file, so that a test can see whether the child was killed along with the
// processor.
constexpr char const* k_processor_source = R"(import java.nio.file.*;
public class Proc {
    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "copy": {
                Path out = Paths.get(args[1]);
                Files.createDirectories(out.toAbsolutePath().getParent());
                Files.write(out, Files.readAllBytes(Paths.get(args[2])));
                break;
            }
            case "fail": {
                for (int i = 1; i <= 3; ++i) System.err.println("error " + i);
                System.err.flush();
                for (int i = 1; i <= 20; ++i) System.out.println("line " + i);
                System.out.flush();
                System.exit(1);
            }
            case "hang":
            case "interrupt": {
                Process child = new ProcessBuilder("sleep", "1000").start();
                Files.write(Paths.get(args[1]), Long.toString(child.pid()).getBytes());
                // As a Control+C in the terminal would: the launcher gets SIGINT mid-run.
                if (args[0].equals("interrupt")) {
                    long launcher = ProcessHandle.current().parent().get().pid();
                    new ProcessBuilder("kill", "-INT", Long.toString(launcher)).start().waitFor();
                }
                Thread.sleep(1000000);
            }
        }
    }
}
)";

// The processor compiled once with the real javac, packed as a jar with its Main-Class.
std::string const& processor_jar() {
    // A function-local static is filled once, so javac runs a single time for the whole test
    // program. A failure throws, since this function returns a value and gtest's ASSERT macros
    // need a void one.
    static std::string const s_jar = [] {
        fs::path folder = testing::make_temp_folder("forge-processor");
        std::string source_path = (folder / "Proc.java").string();
        if (!base::write_file_atomic(folder / "Proc.java", k_processor_source)) {
            throw std::runtime_error("cannot write Proc.java");
        }
        base::ChildSpec javac{"javac", {"-d", folder.string(), source_path}};
        auto compiled = base::run_capture(javac);
        if (!compiled || !compiled->status.succeeded()) {
            throw std::runtime_error("javac failed: " + (compiled ? compiled->stderr_text : compiled.error()));
        }
        // The class name in the manifest has spaces around it, so the installs work only if the
        // name is trimmed before it is handed to Java.
        testing::make_zip(folder / "proc.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class:  Proc \r\n"},
                                                {"Proc.class", base::read_whole_file(folder / "Proc.class").value()}});
        return base::read_whole_file(folder / "proc.jar").value();
    }();
    return s_jar;
}

// Each test gets its own folder, server and cancel flag, so an installer or output of one test is
// not seen by another.
class ForgeInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // install_forge expects the plain client jar to be there already; its text is what the
        // installed version's jar must hold afterwards.
        root.write("game/versions/1.20.1/1.20.1.jar", "client jar");
        java = base::find_program("java").value();
    }

    fs::path game() const { return root.path() / "game"; }

    // An installer for `loader` whose one client processor runs with these arguments
    // and declares PATCHED with `output_sha1`.
    void serve_installer(std::string const& loader, ordered_json args, std::string const& output_sha1) {
        std::string dependency = "dependency jar";
        services.server.reply("/libs/org/lib/dep/2.0/dep-2.0.jar", dependency);
        // The first processor is for the server side only and would fail, so an install can
        // succeed only when it is passed over. The second runs on the client side with the test's
        // arguments. The processor's own library lists an empty address, because it is packed
        // inside the installer.
        ordered_json profile = {
            {"minecraft", "1.20.1"},
            {"json", "/version.json"},
            {"data",
             {{"PATCHED", {{"client", "[net.test:patched:1.0]"}, {"server", "[net.test:server:1.0]"}}},
              {"MAPPINGS", {{"client", "/data/mappings.txt"}, {"server", "/data/server.txt"}}}}},
            {"processors",
             {{{"sides", {"server"}}, {"jar", "net.test:proc:1.0"}, {"args", {"fail"}}},
              {{"jar", "net.test:proc:1.0"},
               {"classpath", {"org.lib:dep:2.0"}},
               {"args", std::move(args)},
               {"outputs", {{"{PATCHED}", "'" + output_sha1 + "'"}}}}}},
            {"libraries",
             {{{"name", "net.test:proc:1.0"},
               {"downloads",
                {{"artifact",
                  {{"path", "net/test/proc/1.0/proc-1.0.jar"}, {"sha1", java::sha1_hex(processor_jar())}, {"url", ""}}}}}}}},
        };
        // The id and jar members hold values that the install has to overwrite. The patched
        // library has no address and is not in the installer, so it is left for the processor to
        // make; the dependency can come only from the server, and its classifiers must be gone
        // from the written document.
        ordered_json version = {
            {"id", "forge-id"},
            {"inheritsFrom", "1.20.1"},
            {"jar", "old"},
            {"libraries",
             {{{"name", "net.test:patched:1.0"},
               {"downloads", {{"artifact", {{"path", "net/test/patched/1.0/patched-1.0.jar"}, {"sha1", output_sha1}}}}}},
              {{"name", "org.lib:dep:2.0"},
               {"downloads",
                {{"artifact",
                  {{"path", "org/lib/dep/2.0/dep-2.0.jar"},
                   {"url", services.server.base_url() + "/libs/org/lib/dep/2.0/dep-2.0.jar"},
                   {"sha1", java::sha1_hex(dependency)}}},
                 {"classifiers", {{"natives", {}}}}}}}}},
        };
        fs::path jar = root.path() / ("installer-" + loader + ".jar");
        testing::make_zip(jar, {{"install_profile.json", profile.dump()},
                                {"version.json", version.dump()},
                                {"data/mappings.txt", mappings},
                                {"maven/net/test/proc/1.0/proc-1.0.jar", processor_jar()}});
        std::string bytes = base::read_whole_file(jar).value();
        // Has to be the very path that install_forge builds for Forge, or the server has no reply
        // for it.
        std::string path = fmt::format("/forge/net/minecraftforge/forge/1.20.1-{0}/forge-1.20.1-{0}-installer.jar", loader);
        services.server.reply(path, bytes);
        // The digest is served with a line feed after it, so the install has to take the first
        // word and not the whole text.
        services.server.reply(path + ".sha1", java::sha1_hex(bytes) + "\n");
    }

    // With stop_on_signals the cancel pointer is left null, because install_forge puts the
    // process-wide flag there itself; otherwise the test's own flag is used.
    Result<std::string> install(std::string const& loader, std::chrono::milliseconds limit = std::chrono::minutes(10),
                                bool stop_on_signals = false) {
        ForgeInstall forge{LoaderKind::Forge, loader, "1.20.1", game(), java, services.hosts(),
                           ProcessorLimits{limit, stop_on_signals ? nullptr : &cancel, "", stop_on_signals}};
        return install_forge(forge, services.fetcher(), [this](std::string const& line) { lines.push_back(line); });
    }

    // The place that [net.test:patched:1.0] stands for once it is expanded below the libraries
    // folder.
    fs::path patched() const { return game() / "libraries/net/test/patched/1.0/patched-1.0.jar"; }

    // The processor's child, whose pid it wrote, was killed with the group. Its parent
    // died with it, so whoever adopts it reaps it, maybe seconds later; what counts is
    // that it ended, which its pidfd tells as soon as it happens, reaped or not.
    static void expect_killed(fs::path const& pid_file) {
        auto pid = std::stoi(base::read_whole_file(pid_file).value());
        // The call goes through syscall by its number, so no C library wrapper is needed. UniqueFd
        // closes the descriptor on both ways out.
        base::UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (!process) {
            // ESRCH means that no such process is left: it has ended and was reaped already, which
            // is as good as seeing it end.
            EXPECT_EQ(errno, ESRCH) << "no pidfd for " << pid;
            return;
        }
        pollfd ended{process.get(), POLLIN, 0};
        // A pidfd becomes readable when its process ends, so poll gives 1 then and 0 if 5 seconds
        // pass first.
        EXPECT_EQ(::poll(&ended, 1, 5000), 1) << pid << " still runs";
    }

    // Members are built in the order they are declared, and services takes its environment from
    // root, so root has to stay first.
    testing::TempRoot root;
    LoaderServices services{root.env()};
    // Packed into the installer as data/mappings.txt. The "copy" processor writes these bytes to
    // the patched jar, so their digest is the one a good install declares for its output.
    std::string mappings = "mappings of the client";
    fs::path java;
    std::atomic<bool> cancel{false};
    std::vector<std::string> lines;
};

TEST_F(ForgeInstallTest, InstallsOnceThenOnlyChecksTheDigest) {
    // {PATCHED} and {MAPPINGS} are expanded from the profile's data table, so the processor copies
    // the unpacked mappings file to the patched library's path.
    serve_installer("47.2.0", {"copy", "{PATCHED}", "{MAPPINGS}"}, java::sha1_hex(mappings));
    auto id = install("47.2.0");
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, "1.20.1-forge-47.2.0");
    fs::path folder = game() / "versions" / *id;
    EXPECT_EQ(base::read_whole_file(folder / (*id + ".jar")).value(), "client jar");
    EXPECT_EQ(base::read_whole_file(patched()).value(), mappings);
    auto document = ordered_json::parse(base::read_whole_file(folder / (*id + ".json")).value());
    EXPECT_EQ(document["id"], *id);
    EXPECT_EQ(document["jar"], *id);
    // Entry 1 is the dependency, the one that was served with classifiers; entry 0 is the patched
    // library, whose missing address is written as an empty string.
    EXPECT_FALSE(document["libraries"][1]["downloads"].contains("classifiers"));
    EXPECT_EQ(document["libraries"][0]["downloads"]["artifact"]["url"], "");
    EXPECT_FALSE(fs::exists(game() / ".varneth-install/forge-47.2.0"));
    // One library in the profile and two in the version document make the 3. The count 1/1 shows
    // that the server's processor is not numbered either.
    EXPECT_EQ(lines, (std::vector<std::string>{"Downloading the Forge 47.2.0 installer",
                                               "Downloading Forge 47.2.0 (3 libraries)",
                                               "Patching Minecraft (1/1: proc)"}));

    // On the second run the installer matches its digest, the libraries are in place and the
    // processor's output is already right. Only the digest is requested, and neither a download of
    // the installer nor a patching line is reported.
    services.server.forget_seen();
    lines.clear();
    ASSERT_TRUE(install("47.2.0"));
    EXPECT_EQ(services.server.seen(),
              std::vector<std::string>{"/forge/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar.sha1"});
    EXPECT_EQ(lines, std::vector<std::string>{"Downloading Forge 47.2.0 (3 libraries)"});
}

TEST_F(ForgeInstallTest, FailingAndWrongProcessors) {
    serve_installer("47.2.1", {"fail"}, java::sha1_hex(mappings));
    std::string expected = "proc failed (exit status: 1):";
    for (int i = 9; i <= 20; ++i) {
        expected += "\nline " + std::to_string(i);
    }
    EXPECT_EQ(install("47.2.1").error(), expected);
    EXPECT_FALSE(fs::exists(game() / ".varneth-install/forge-47.2.1"));

    // This processor exits well but makes a file with another digest than the declared one. The
    // file must be deleted, so that it is not left among the libraries as if it were good.
    serve_installer("47.2.3", {"copy", "{PATCHED}", "{MAPPINGS}"}, "0000000000000000000000000000000000000000");
    EXPECT_EQ(install("47.2.3").error(), fmt::format("proc made {} with sha1 {}, not 0000000000000000000000000000000000000000",
                                                     patched().string(), java::sha1_hex(mappings)));
    EXPECT_FALSE(fs::exists(patched()));
}

TEST_F(ForgeInstallTest, HangingProcessorIsStoppedWithItsGroup) {
    fs::path pid_file = root.path() / "sleep.pid";
    serve_installer("47.2.2", {"hang", pid_file.string()}, java::sha1_hex(mappings));
    // A leftover output of an earlier attempt goes too, so the next attempt runs again.
    root.write("game/libraries/net/test/patched/1.0/patched-1.0.jar", "old");
    // A stand-in for the processor's Java that hangs as the real one does, with a child
    // of its own, but starts in a few milliseconds rather than in half a second, so the
    // time limit need not leave room for a JVM: it is asked `-cp {classpath} Proc hang
    // {pid file}`.
    java = root.write("stand-in/java", "#!/bin/sh\nsleep 1000 &\necho $! > \"$5\"\nwait\n");
    // Without the execute permission the script could not be started as Java. Its fifth argument
    // is the pid file, after -cp, the class path, Proc and hang.
    fs::permissions(java, fs::perms::owner_all);
    auto started = std::chrono::steady_clock::now();
    // 1200 ms are 1.2 seconds, which is 0.02 of a minute.
    EXPECT_EQ(install("47.2.2", std::chrono::milliseconds(1200)).error(), "proc ran longer than 0.02 minutes and was stopped.");
    // The sleep lasts 1000 seconds, so ending within 60 shows that the install did not wait for
    // the processor's child.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_FALSE(fs::exists(patched()));
    EXPECT_FALSE(fs::exists(game() / ".varneth-install/forge-47.2.2"));
    expect_killed(pid_file);

    // Set before the install starts and not cleared by it, since only the signal guard clears a
    // flag, and that is the process-wide one. The limit is back at ten minutes, so the cancel is
    // what ends this attempt.
    cancel = true;
    EXPECT_EQ(install("47.2.2").error(), "Installing Forge 47.2.2 was cancelled.");
    EXPECT_FALSE(fs::exists(patched()));
    EXPECT_FALSE(fs::exists(game() / ".varneth-install/forge-47.2.2"));
}

// Control+C during a terminal install ends it with its sentence: the processor's group
// killed, its output and work folder gone, and SIGINT given back its earlier handling.
TEST_F(ForgeInstallTest, AnInterruptCancelsATerminalInstall) {
    fs::path pid_file = root.path() / "sleep.pid";
    serve_installer("47.2.4", {"interrupt", pid_file.string()}, java::sha1_hex(mappings));
    root.write("game/libraries/net/test/patched/1.0/patched-1.0.jar", "old");
    // The processor sends SIGINT to its parent, which is this test program. Only the guard inside
    // install_forge keeps that signal from ending the whole test run, and the ten-minute limit is
    // too long to be the cause of the stop.
    EXPECT_EQ(install("47.2.4", std::chrono::minutes(10), true).error(), "Installing Forge 47.2.4 was cancelled.");
    EXPECT_FALSE(fs::exists(patched()));
    EXPECT_FALSE(fs::exists(game() / ".varneth-install/forge-47.2.4"));
    expect_killed(pid_file);
    // A null new action makes sigaction only report the present handling, without changing it.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    // Holds when the test program itself was started with the default handling, since the guard
    // gives back what it found.
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Every case must be refused before a version folder is made. The first shows the older forge path
// used for 1.20.1 and a versionInfo key that counts although it is null; the next two have a
// missing and a different Minecraft version. The last serves a digest text of blanks, which gives
// an empty digest and is refused although the installer itself is fine.
TEST_F(ForgeInstallTest, NeoForgeCoordinatesAndProfileRefusals) {
    struct Case {
        std::string minecraft;
        std::string loader;
        std::string path;
        ordered_json profile;
        std::string digest;
        std::string error;
    };
    std::vector<Case> cases = {
        {"1.20.1", "47.1.106", "/neoforge/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
         ordered_json{{"versionInfo", nullptr}}, "",
         "NeoForge 47.1.106 has an installer from before Minecraft 1.12.2, which Varneth can't run yet."},
        {"1.20.2", "20.2.1", "/neoforge/releases/net/neoforged/neoforge/20.2.1/neoforge-20.2.1-installer.jar",
         ordered_json{{"json", "/version.json"}}, "", "NeoForge 20.2.1 is for Minecraft null, not 1.20.2"},
        {"1.20.4", "20.4.237", "/neoforge/releases/net/neoforged/neoforge/20.4.237/neoforge-20.4.237-installer.jar",
         ordered_json{{"minecraft", "1.20.3"}}, "", "NeoForge 20.4.237 is for Minecraft \"1.20.3\", not 1.20.4"},
        {"1.20.4", "20.4.238", "/neoforge/releases/net/neoforged/neoforge/20.4.238/neoforge-20.4.238-installer.jar",
         ordered_json{{"minecraft", "1.20.4"}}, " \n", "is not the one Varneth pins"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.loader);
        fs::path jar = root.path() / (c.loader + ".jar");
        testing::make_zip(jar, {{"install_profile.json", c.profile.dump()}});
        std::string bytes = base::read_whole_file(jar).value();
        services.server.reply(c.path, bytes);
        // An empty digest in the case means that the right one is served; a text that is not empty
        // is served as it stands.
        services.server.reply(c.path + ".sha1", c.digest.empty() ? java::sha1_hex(bytes) : c.digest);
        ForgeInstall neoforge{LoaderKind::Neoforge, c.loader, c.minecraft, game(), java, services.hosts(), {}};
        // The progress function is empty here, which install_forge allows because it tests it
        // before each call.
        auto outcome = install_forge(neoforge, services.fetcher(), {});
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().find(c.error), std::string::npos) << outcome.error();
    }
    EXPECT_FALSE(fs::exists(game() / "versions/1.20.1-neoforge-47.1.106"));
}

// The libraries the installer lacks are fetched on the downloader's parallel loop:
// every one is tried although two fail, the first failure in time comes back, and a
// pinned library whose bytes differ is refused.
TEST(InstallerLibraries, EveryLibraryIsTriedAndTheFirstFailureComesBack) {
    testing::TempRoot root;
    auto installer_path = root.path() / "installer.jar";
    // The installer holds nothing under maven/, so all four libraries have to go through the
    // fetcher.
    testing::make_zip(installer_path, {{"install_profile.json", "{}"}});
    auto installer = java::open_jar(installer_path).value();
    std::mutex mutex;
    std::vector<std::string> asked;
    Fetcher fetcher = [&](std::string const& url) -> Result<std::string> {
        // The fetcher is called from several download threads at once, and they share the list of
        // addresses.
        std::lock_guard lock(mutex);
        asked.push_back(url);
        if (url.ends_with("/a.jar") || url.ends_with("/b.jar")) {
            return fail("{} answered 500", url);
        }
        // The body depends on the address alone, so the right digest for c.jar can be worked out
        // before anything is fetched.
        return "body of " + url;
    };
    auto library = [](std::string const& name, std::optional<std::string> sha1) {
        ordered_json artifact{{"path", "g/" + name}, {"url", "https://lib.test/" + name}};
        if (sha1) artifact["sha1"] = *sha1;
        return ordered_json{{"downloads", {{"artifact", artifact}}}};
    };
    auto game = root.path() / "game";
    auto libraries = ordered_json::array({library("a.jar", std::nullopt), library("b.jar", std::nullopt),
                                          library("c.jar", java::sha1_hex("body of https://lib.test/c.jar")),
                                          library("d.jar", std::nullopt)});
    auto outcome = fetch_installer_libraries(libraries, game, installer, fetcher);
    ASSERT_FALSE(outcome);
    // Which of the two failures comes first depends on the threads, so either may be returned. The
    // address stands there twice because the worker puts it in front of the fetcher's text, which
    // names it too.
    EXPECT_TRUE(outcome.error() == "https://lib.test/a.jar https://lib.test/a.jar answered 500" ||
                outcome.error() == "https://lib.test/b.jar https://lib.test/b.jar answered 500")
        << outcome.error();
    // Four requests for four libraries: the failures of a.jar and b.jar stopped neither of the
    // others, and nothing was tried twice.
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_TRUE(fs::exists(game / "libraries/g/c.jar"));
    EXPECT_TRUE(fs::exists(game / "libraries/g/d.jar"));

    // A digest that the body does not have: the library must be refused with the digest actually
    // found in the message.
    auto wrong = ordered_json::array({library("e.jar", std::string(40, '0'))});
    EXPECT_EQ(fetch_installer_libraries(wrong, game, installer, fetcher).error(),
              "https://lib.test/e.jar is not the one Varneth pins (sha1 " +
                  java::sha1_hex("body of https://lib.test/e.jar") + ")");
}

TEST(InstallCancel, SignalsSetTheFlagWhileTheGuardLives) {
    {
        // The inner scope ends the first guard before the second is made, as only one may live at
        // a time.
        CancelOnSignals guard;
        EXPECT_FALSE(install_cancel_flag().load());
        ::raise(SIGTERM);
        // raise returns only after the handler has run in this thread, so the flag can be read at
        // once. Without the guard the signal would end the test program.
        EXPECT_TRUE(install_cancel_flag().load());
    }
    // The flag is still set from SIGTERM at this point, so finding it clear below shows that a new
    // guard resets it.
    CancelOnSignals again;
    EXPECT_FALSE(install_cancel_flag().load());
    ::raise(SIGINT);
    EXPECT_TRUE(install_cancel_flag().load());
}

TEST(InstallerValues, TemplateLanguage) {
    InstallerData table = {{"MINECRAFT_JAR", "/g/mc.jar"}, {"SIDE", "client"}};
    fs::path libraries = "/g/libraries";
    struct Case {
        char const* text;
        std::string expected;
    };
    // Quotes at both ends give the text between them, while a lone or unclosed quote stays as it
    // is. Square brackets turn group, artifact, version and classifier into a path below the
    // libraries folder. A closing brace too many is kept as text, but a name that the table lacks
    // and a brace that is never closed are errors.
    for (Case const& c : std::vector<Case>{
             {"'abc'", "abc"},
             {"''", ""},
             {"'", "'"},
             {"'abc", "'abc"},
             {"[g.h:art:1.0:extra]", "/g/libraries/g/h/art/1.0/art-1.0-extra.jar"},
             {"--jar={MINECRAFT_JAR}}", "--jar=/g/mc.jar}"},
             {"plain", "plain"},
             {"{MINECRAFT_JAR}{NOPE}", "A processor needs {NOPE}, which the installer lacks"},
             {"{SIDE", "Bad processor argument \"{SIDE\""},
         }) {
        SCOPED_TRACE(c.text);
        auto expanded = expand_installer_value(c.text, table, libraries);
        // One field holds either outcome: the expanded text, or the error's text when the
        // expansion fails.
        EXPECT_EQ(expanded ? *expanded : expanded.error(), c.expected);
    }
    // Plain http is refused for an outside host and accepted for this computer, which is what lets
    // the tests use a local server.
    EXPECT_EQ(check_https("http://example.com/x").error(), "http://example.com/x is not an https address");
    EXPECT_TRUE(check_https("http://127.0.0.1:8/x"));
}

}  // namespace
}  // namespace varneth::loaders::forge_install
