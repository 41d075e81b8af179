/*
 * Exercises the Java search, the choice of a Java and the runtime install against real files in
 * temporary folders. The plain tests build small fake homes and compare whole results, including
 * exact error texts. The install tests share a fixture that runs a local HTTPS server in Mojang's
 * place: each one serves a manifest, installs from it, then checks both the folder on disk and
 * which URLs were requested. Clearing the server's record of requests between steps is what lets a
 * test prove that a step fetched nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "game/minecraft/java_runtime.hpp"
#include "support/fake_mojang_runtime.hpp"
#include "support/temp_root.hpp"

namespace varneth::minecraft {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// A Java home as a folder with a release file and a bin/java stand-in.
fs::path make_home(testing::TempRoot& root, std::string const& relative, std::string const& version) {
    // The version stands on the second line, so each home made here also makes the reader skip a
    // line with another key.
    root.write(relative + "/release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + version + "\"\n");
    // Any text will do, since describing a home asks only for a regular file and never runs it.
    root.write(relative + "/bin/java", "#!/bin/sh\n");
    return root.path() / relative;
}

TEST(JavaRelease, VersionLineRules) {
    struct Case {
        char const* release;
        std::optional<std::pair<std::string, std::uint32_t>> expected;
    };
    // Covers quotes, a carriage return, a last line without a newline and the leading "+". The two
    // cases with a good second line expect nothing, because the first JAVA_VERSION line settles
    // the answer even when its value is empty. A lone "1" fails because the old style needs a
    // second number.
    std::vector<Case> cases = {
        {"JAVA_VERSION=\"1.8.0_392\"\n", std::pair<std::string, std::uint32_t>{"1.8.0_392", 8}},
        {"JAVA_VERSION=1.8.0_392\r\n", std::pair<std::string, std::uint32_t>{"1.8.0_392", 8}},
        {"A=1\nJAVA_VERSION=\"21\"", std::pair<std::string, std::uint32_t>{"21", 21}},
        {"JAVA_VERSION=+17\n", std::pair<std::string, std::uint32_t>{"+17", 17}},
        {"JAVA_VERSION=1\n", std::nullopt},
        {"JAVA_VERSION=\nJAVA_VERSION=\"17.0.8\"\n", std::nullopt},
        {"JAVA_VERSION= \"\"\nJAVA_VERSION=\"17.0.8\"\n", std::nullopt},
        {"JAVA_VERSION=x17\n", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.release);
        testing::TempRoot root;
        root.write("home/release", c.release);
        EXPECT_EQ(read_java_release(root.path() / "home"), c.expected);
    }
    testing::TempRoot root;
    // A readable release file is not enough: without bin/java the folder does not describe.
    root.write("nojava/release", "JAVA_VERSION=\"17.0.8\"\n");
    EXPECT_FALSE(describe_java_home(root.path() / "nojava", JavaSource::System));
    auto home = make_home(root, "jdk", "17.0.8");
    EXPECT_EQ(describe_java_home(home, JavaSource::System), (JavaInstall{home, "17.0.8", 17, true}));
}

TEST(JavaRequirementText, MajorsAndComponents) {
    EXPECT_EQ(parse_java_requirement(" 17 ").value(), (JavaRequirement{"java-runtime-gamma", 17}));
    EXPECT_EQ(parse_java_requirement("\t21 ").value(), (JavaRequirement{"java-runtime-delta", 21}));
    EXPECT_EQ(parse_java_requirement("jre-legacy").value(), (JavaRequirement{"jre-legacy", 8}));
    // Each is refused for its own reason: 18 and 11 are numbers outside the table,
    // java-runtime-beta is not a listed component, and the capitalised name shows that names are
    // matched exactly.
    for (char const* unknown : {"18", "java-runtime-beta", "Java-Runtime-Gamma", "11"}) {
        EXPECT_EQ(parse_java_requirement(unknown).error(),
                  fmt::format("Mojang has no Java {}. Known: 8 (jre-legacy), 16 (java-runtime-alpha), 17 "
                              "(java-runtime-gamma), 21 (java-runtime-delta), 25 (java-runtime-epsilon).",
                              unknown));
    }
}

TEST(PickJava, NamedHomeThenInstalledThenSystem) {
    testing::TempRoot root;
    JavaRequirement need{"java-runtime-gamma", 17};
    JavaInstall first{"/a", "17.0.1", 17, false};
    JavaInstall second{"/b", "17.0.2", 17, false};
    JavaInstall system{"/c", "17.0.3", 17, true};
    EXPECT_EQ(pick_java(need, std::nullopt, {first, second}, {system}).value(), first);
    EXPECT_EQ(pick_java(need, std::nullopt, {}, {system}).value(), system);
    // No Java of the major is a success holding an empty optional, not an error.
    EXPECT_EQ(pick_java(need, std::nullopt, {JavaInstall{"/d", "21", 21, false}}, {}).value(), std::nullopt);
    fs::path bad = root.path() / "bad";
    // The listed 17 would fit, yet the call fails: a bad named home is not replaced by another
    // Java.
    EXPECT_EQ(pick_java(need, bad, {first}, {}).error(), bad.string() + " is not a Java home (no release file or java)");
    auto home = make_home(root, "named", "11.0.2");
    // The named home is Java 11 while 17 is required, which shows that naming a home skips the
    // comparison of majors. The arrow reaches through the Result to the optional inside.
    EXPECT_EQ(pick_java(need, home, {first}, {})->value(), (JavaInstall{home, "11.0.2", 11, true}));
}

TEST(InstalledJavas, SearchOrderAndDuplicates) {
    testing::TempRoot root;
    auto jvm_home = make_home(root, "jvm/temurin-17", "17.0.8");
    make_home(root, "jvm/zulu-21", "21.0.1");
    // This home lies outside all the roots and is reachable only through its sbin folder on the
    // PATH. That folder is not called "bin", so the home must not be found.
    make_home(root, "sbin-home", "11.0.1");
    root.write("jvm/not-a-home/readme", "");
    fs::create_directories(root.path() / "usr/bin");
    // Stands for the usual system link: the search has to resolve it to reach the temurin home
    // instead of taking "usr" as one.
    fs::create_symlink(jvm_home / "bin/java", root.path() / "usr/bin/java");
    fs::create_directories(root.path() / "sbin-home/sbin");
    fs::create_symlink(root.path() / "sbin-home/bin/java", root.path() / "sbin-home/sbin/java");
    auto bundle = make_home(root, "jdks/mac/Contents/Home", "16.0.2");

    JavaSearch search;
    // Set but empty, which the search treats like an unset JAVA_HOME.
    search.java_home = "";
    search.path = (root.path() / "sbin-home/sbin").string() + ":" + (root.path() / "usr/bin").string();
    // The missing folder in the middle checks that a root that cannot be listed does not keep the
    // later ones from being searched.
    search.roots = {root.path() / "jvm", root.path() / "missing", root.path() / "jdks"};
    // Results hold real paths, so the expected ones are resolved too; otherwise a temporary folder
    // that itself lies behind a link would make them differ.
    jvm_home = fs::canonical(jvm_home);
    bundle = fs::canonical(bundle);
    auto found = find_installed_javas(search);
    std::vector<fs::path> homes;
    for (auto const& java : found) {
        EXPECT_TRUE(java.system);
        homes.push_back(java.home);
    }
    // The PATH's java comes first; the same home in the folder listing is dropped.
    ASSERT_GE(homes.size(), 3u);
    EXPECT_EQ(homes.front(), jvm_home);
    // This home is proposed twice, by the PATH and by the jvm folder, and must be kept once.
    EXPECT_EQ(std::count(homes.begin(), homes.end(), jvm_home), 1);
    EXPECT_EQ(std::count(homes.begin(), homes.end(), fs::canonical(root.path() / "jvm/zulu-21")), 1);
    EXPECT_EQ(std::count(homes.begin(), homes.end(), bundle), 1);
    EXPECT_EQ(std::count(homes.begin(), homes.end(), fs::canonical(root.path() / "sbin-home")), 0);
}

TEST(RuntimeLinks, StayInsideTheRuntimeFolder) {
    fs::path folder = "/r";
    EXPECT_FALSE(link_stays_inside(folder, "/r/a/l", "../../x"));
    EXPECT_TRUE(link_stays_inside(folder, "/r/a/b/l", "../../x"));
    // The "." costs no level: from one folder deep, ".." reaches the runtime folder itself and "x"
    // goes back down, which is allowed.
    EXPECT_TRUE(link_stays_inside(folder, "/r/a/l", "./../x"));
    EXPECT_FALSE(link_stays_inside(folder, "/r/a/l", "/etc/passwd"));
    // The link lies directly in the folder, so its depth is 0 and a single ".." already leaves it.
    EXPECT_FALSE(link_stays_inside(folder, "/r/l", ".."));
}

// Mojang's runtime index, a manifest and its files over HTTPS on this computer.
class JavaRuntimeInstall : public ::testing::Test {
protected:
    // Proxy variables are cleared so that requests go straight to the local server. One retry with
    // a millisecond of backoff keeps the tests that expect a failure short.
    void SetUp() override {
        testing::trust_test_ca(root.env());
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            root.env().unset(name);
        }
        downloads::DownloadSettings settings;
        settings.retries = 1;
        settings.backoff_unit = 1ms;
        source.metadata = mojang.base_url();
        // Reads source.context when it is called, not when it is assigned, which is why the
        // context can be set after it. It captures the fixture, so the source must not be used
        // beyond the test.
        source.fetch = [this](std::string const& url) -> Result<std::string> {
            return downloads::fetch_bytes(source.context, url, never);
        };
        source.context = downloads::build_download_context(settings).value();
    }

    Result<fs::path> install(std::string const& component) {
        return install_java_runtime(component, root.path() / "runtime",
                                    [this](std::string const& line) { lines.push_back(line); }, source);
    }

    testing::TempRoot root;
    test::FakeMojangRuntime mojang;
    std::atomic<bool> never{false};
    // The cancel pointer stays null here, so these installs run with the flag that
    // install_java_runtime makes for itself.
    RuntimeSource source;
    std::vector<std::string> lines;
};

TEST_F(JavaRuntimeInstall, FilesExecutablesAndLinksThenMojangJava) {
    ordered_json files;
    files["release"] = mojang.file("release", "JAVA_VERSION=\"17.0.8\"\n");
    files["bin"] = {{"type", "directory"}};
    files["bin/java"] = mojang.file("java", "#!/bin/sh\n", true);
    files["lib/jli/libjli.so"] = mojang.file("libjli", "elf");
    files["lib/libjli.so"] = {{"type", "link"}, {"target", "jli/libjli.so"}};
    mojang.serve("java-runtime-gamma", files);
    // Something already at the link's path is replaced, never followed.
    fs::path folder = root.path() / "runtime/java-runtime-gamma/linux/java-runtime-gamma";
    root.write("outside/keep", "keep");
    fs::create_directories(folder / "lib");
    // Puts a link to an outside folder where the runtime's own link belongs. A removal that
    // followed it would delete the "keep" file, which is checked below.
    fs::create_directory_symlink(root.path() / "outside", folder / "lib/libjli.so");

    // The root folder stands in for the loader: the install only asks whether the path exists, so
    // the test does not depend on the machine having glibc.
    MojangJavaPlace place{root.path() / "runtime", "/"};
    auto java = install_mojang_java(JavaRequirement{"java-runtime-gamma", 17}, [this](auto const& l) { lines.push_back(l); },
                                    place, source);
    ASSERT_TRUE(java) << java.error();
    EXPECT_EQ(java->home, folder);
    EXPECT_EQ(java->version, "17.0.8");
    EXPECT_FALSE(java->system);
    // Three of the five entries are files; the directory and the link are not counted. The version
    // in the line comes from the index, as the fallback would show the component name.
    EXPECT_EQ(lines.front(), "Downloading Minecraft's Java 17.0.8 from Mojang (3 files)");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "bin/java").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(fs::read_symlink(folder / "lib/libjli.so"), "jli/libjli.so");
    EXPECT_TRUE(fs::exists(root.path() / "outside/keep"));
    // Finding the runtime again from the disk must give an equal record, including the cleared
    // system flag.
    EXPECT_EQ(java_runtimes(root.path() / "runtime"), std::vector<JavaInstall>{*java});

    // Without the C library's loader nothing is fetched.
    mojang.forget_seen();
    place.glibc_loader = root.path() / "no-ld.so";
    // The empty progress callback is fine here, as the call returns before reporting anything.
    EXPECT_EQ(install_mojang_java(JavaRequirement{"java-runtime-gamma", 17}, {}, place, source).error(),
              "Mojang's Java needs glibc (" + place.glibc_loader.string() +
                  " is missing; on NixOS, enable programs.nix-ld). Install Java 17 and pick it instead.");
    EXPECT_TRUE(mojang.seen().empty());
}

TEST_F(JavaRuntimeInstall, RefusalsBeforeAnyDownload) {
    // The component has no build to offer for this platform, so the install ends at the index
    // without reaching a manifest.
    mojang.serve("java-runtime-delta", ordered_json::object(), true);
    EXPECT_EQ(install("java-runtime-delta").error(), "Mojang has no java-runtime-delta for linux");

    for (char const* bad : {"bin\\java", "lib/../../x"}) {
        SCOPED_TRACE(bad);
        ordered_json files;
        // The good file is listed first and passes its check, so its download is already queued
        // when the bad path turns up. That it is never requested shows that fetching waits until
        // the whole manifest has been read.
        files["release"] = mojang.file("release", "JAVA_VERSION=17\n");
        files[bad] = mojang.file("evil", "x");
        mojang.serve("java-runtime-gamma", files);
        mojang.forget_seen();
        EXPECT_TRUE(install("java-runtime-gamma").error().starts_with("Unsafe path "));
        EXPECT_FALSE(mojang.was_asked("/files/release"));
    }

    ordered_json files;
    // Both links have the same target and differ only in depth: lib/escape is one folder down, so
    // the second ".." leaves the runtime, while a/b/fine is two down and stays inside. The error
    // must name the first.
    files["lib/escape"] = {{"type", "link"}, {"target", "../../x"}};
    files["a/b/fine"] = {{"type", "link"}, {"target", "../../x"}};
    mojang.serve("java-runtime-gamma", files);
    EXPECT_EQ(install("java-runtime-gamma").error(), "Unsafe link lib/escape in Mojang's java-runtime-gamma manifest");
}

// A file that is not what the manifest lists ends the install with the downloader's
// failure, which names the file's URL, and leaves nothing under its name; a file
// already in place by its digest is not asked for.
TEST_F(JavaRuntimeInstall, FilesNotAsListedAndFilesInPlace) {
    // Builds the entries afresh on each call, so a size or digest altered for one round does not
    // carry over to the next.
    auto entry = [&](std::string const& name, std::string const& bytes) {
        ordered_json files;
        files["release"] = mojang.file("release", "JAVA_VERSION=17\n");
        files[name] = mojang.file(name, bytes);
        return files;
    };
    fs::path folder = root.path() / "runtime/java-runtime-gamma/linux/java-runtime-gamma";
    for (std::string const name : {"big", "odd"}) {
        SCOPED_TRACE(name);
        auto files = entry(name, "four");
        if (name == "big") {
            // The served text "four" has 4 bytes, so a listed size of 5 cannot be met. The other
            // round keeps the size right and lists a digest that does not match, so each check is
            // tested alone.
            files[name]["downloads"]["raw"]["size"] = 5;
        } else {
            files[name]["downloads"]["raw"]["sha1"] = std::string(40, '0');
        }
        mojang.serve("java-runtime-gamma", files);
        auto failed = install("java-runtime-gamma");
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with(mojang.base_url() + "/files/" + name + ": ")) << failed.error();
        EXPECT_FALSE(fs::exists(folder / name));
    }

    // Installs into the same folder as the failed rounds, which must not stand in the way of a
    // correct manifest.
    mojang.serve("java-runtime-gamma", entry("fine", "four"));
    ASSERT_TRUE(install("java-runtime-gamma"));
    // Drops the requests of the first install, so the checks below see only those of the second.
    mojang.forget_seen();
    ASSERT_TRUE(install("java-runtime-gamma"));
    EXPECT_FALSE(mojang.was_asked("/files/fine"));
    EXPECT_FALSE(mojang.was_asked("/files/release"));
}

}  // namespace
}  // namespace varneth::minecraft
