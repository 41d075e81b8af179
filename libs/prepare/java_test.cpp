/*
 * Exercises the Java search, the version parser and the javac run against temporary folders,
 * mostly with small bash scripts in place of real tools. The search tests share a fixture that
 * clears JAVA_HOME and points PATH at a folder it does not create, so a test finds just what it
 * sets up. Failure messages are compared whole, and because they list rejected candidates in the
 * order tried, they pin the search order as well. Two tests run the real JDK behind `k_real_jdk`,
 * which they expect to be release 17.
 */
#include "prepare/java.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/real_jdk_fixture.hpp"

namespace varneth::prepare::java {
namespace {

// Empty files are enough here: the lookup asks for bin/java as a regular file and never runs it.
// The folder `both` holds both layouts, so returning it unchanged shows that the macOS bundle is
// only a fallback.
TEST(JavaHomes, JavaHomeInPrefersTheFolderItself) {
    testing::TempRoot root;
    auto both = root.path() / "both";
    root.write("both/bin/java", "");
    root.write("both/jre.bundle/Contents/Home/bin/java", "");
    root.write("mac/jre.bundle/Contents/Home/bin/java", "");
    fs::create_directories(root.path() / "empty");

    EXPECT_EQ(java_home_in(both), both);
    EXPECT_EQ(java_home_in(root.path() / "mac"), root.path() / "mac/jre.bundle/Contents/Home");
    EXPECT_EQ(java_home_in(root.path() / "empty"), std::nullopt);
}

// The entries are written out of order, so the result shows sorting at each level: delta before
// gamma, and within delta linux before mac-os. Two entries must be left out: `other-name` does not
// repeat its component's name, and jre-legacy holds a javac but no java.
TEST(JavaHomes, GameJavaRuntimesFollowTheLauncherLayoutInSortedOrder) {
    testing::TempRoot root;
    auto runtime = root.path() / "runtime";
    root.write("runtime/java-runtime-gamma/linux/java-runtime-gamma/bin/java", "");
    root.write("runtime/java-runtime-delta/mac-os/java-runtime-delta/jre.bundle/Contents/Home/bin/java", "");
    root.write("runtime/java-runtime-delta/linux/java-runtime-delta/bin/java", "");
    root.write("runtime/java-runtime-delta/linux/other-name/bin/java", "");
    root.write("runtime/jre-legacy/linux/jre-legacy/bin/javac", "");

    EXPECT_EQ(game_java_runtimes(runtime),
              (std::vector<fs::path>{
                  runtime / "java-runtime-delta/linux/java-runtime-delta",
                  runtime / "java-runtime-delta/mac-os/java-runtime-delta/jre.bundle/Contents/Home",
                  runtime / "java-runtime-gamma/linux/java-runtime-gamma",
              }));
    // A missing root gives an empty list, not an error, so callers need no existence check first.
    EXPECT_TRUE(game_java_runtimes(root.path() / "missing").empty());
}

}  // namespace
}  // namespace varneth::prepare::java

namespace varneth::prepare::java {
namespace {

// A JDK home whose javac and java print the given "-version" texts (to standard error,
// as real ones do) and exit with the given codes.
fs::path stand_in_jdk(testing::TempRoot& root, std::string const& home, std::string const& javac_text,
                      std::string const& java_text, int java_exit = 0) {
    // The text is placed between single quotes in the script, so it may hold double quotes, as
    // version texts do, but no single quote.
    auto write_tool = [&](std::string const& name, std::string const& text, int exit_code) {
        auto path = root.write(home + "/bin/" + name, fmt::format("#!/bin/bash\necho '{}' >&2\nexit {}\n", text,
                                                                  exit_code));
        // The search starts these files as programs, so they need the execute bit besides the
        // shebang line.
        fs::permissions(path, fs::perms::owner_all);
    };
    // An empty `javac_text` leaves javac out altogether, which makes the home a plain runtime.
    if (!javac_text.empty()) {
        write_tool("javac", javac_text, 0);
    }
    write_tool("java", java_text, java_exit);
    return root.path() / home;
}

// Gives each test a search that the machine's own Java cannot influence. The search reads the
// environment afresh on every call, so a test may change JAVA_HOME or PATH between two calls and
// see the effect at once.
class JdkSearchTest : public ::testing::Test {
protected:
    JdkSearchTest() {
        root.env().unset("JAVA_HOME");
        root.env().set("PATH", (root.path() / "empty-path").string());
    }
    testing::TempRoot root;
    // Without the explicit empty list the default roots, such as /usr/lib/jvm, would be searched
    // and the results would depend on the machine.
    JdkSearch none{.installed_roots = {}};
};

// Asks for 17 first through JAVA_HOME and then through PATH, and at last for 21, which the same
// JDK cannot satisfy.
TEST_F(JdkSearchTest, FindsTheRealJdkThroughJavaHomeAndAPathLink) {
    root.env().set("JAVA_HOME", k_real_jdk.string());
    auto through_home = find(17, {}, none);
    ASSERT_TRUE(through_home.has_value()) << through_home.error();
    EXPECT_EQ(through_home->javac(), k_real_jdk / "bin/javac");
    EXPECT_EQ(through_home->home(), k_real_jdk);

    root.env().unset("JAVA_HOME");
    fs::create_directories(root.path() / "links");
    // Both tools are linked into a folder that is no Java home itself. The search has to follow
    // the links, which is why the expected path lies in the real JDK and not below `links`.
    fs::create_symlink(k_real_jdk / "bin/javac", root.path() / "links/javac");
    fs::create_symlink(k_real_jdk / "bin/java", root.path() / "links/java");
    root.env().set("PATH", (root.path() / "links").string());
    auto through_path = find(17, {}, none);
    ASSERT_TRUE(through_path.has_value()) << through_path.error();
    EXPECT_EQ(through_path->java(), k_real_jdk / "bin/java");

    // PATH still leads to the release 17 JDK, so the message names that javac by its resolved
    // path. Java is not mentioned, since the javac check already rejected the home.
    auto too_old = find(21, {}, none);
    EXPECT_EQ(too_old.error(),
              "Java 21 is needed (javac, e.g. Eclipse Temurin 21). Install it, or set JAVA_HOME to it, and try "
              "again. Found: javac 17 (" + (k_real_jdk / "bin/javac").string() + ").");
}

// Three homes fail for three reasons: jdk-21.0.5 has a java that exits with 1, jdk-21.0.2 pairs
// javac 21 with java 17, and jdk-17 is too old. The notes appear in that order because folders
// that mention 21 come first, the higher one leading, and the others follow.
TEST_F(JdkSearchTest, TriesInstalledJdksNewestOfTheMajorFirst) {
    auto jdks = root.path() / "jvm";
    stand_in_jdk(root, "jvm/jdk-17", "javac 17.0.9", "openjdk version \"17.0.9\"");
    stand_in_jdk(root, "jvm/jdk-21.0.2", "javac 21.0.2", "openjdk version \"17.0.1\"");
    stand_in_jdk(root, "jvm/jdk-21.0.5", "javac 21.0.5", "broken", 1);
    auto notes_of = [&](JdkSearch const& search) { return find(21, {}, search).error(); };
    EXPECT_EQ(notes_of({.installed_roots = {jdks}}),
              "Java 21 is needed (javac, e.g. Eclipse Temurin 21). Install it, or set JAVA_HOME to it, and try "
              "again. Found: " + (jdks / "jdk-21.0.5/bin/java").string() + " -version failed (exit status: 1): broken; "
              "java 17 (" + (jdks / "jdk-21.0.2/bin/java").string() + "); javac 17 (" +
              (jdks / "jdk-17/bin/javac").string() + ").");

    // Release 25 satisfies a request for 21, as the major is a minimum. This home also sits in
    // Contents/Home below the installed folder, and the search must look there too.
    stand_in_jdk(root, "jvm/jdk-25/Contents/Home", "javac 25", "openjdk version \"25\" 2025-09-16");
    auto found = find(21, {}, {.installed_roots = {jdks}});
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->home(), jdks / "jdk-25/Contents/Home");
}

TEST_F(JdkSearchTest, NotesWhatItRejects) {
    EXPECT_EQ(find(21, {}, none).error(),
              "Java 21 is needed (javac, e.g. Eclipse Temurin 21). Install it, or set JAVA_HOME to it, and try "
              "again. No javac was found.");

    // The same home gets two answers: `find` rejects it because it has no javac, while
    // `find_runtime` accepts it on its java alone.
    auto runtime = stand_in_jdk(root, "jre", "", "openjdk version \"21.0.1\"");
    root.env().set("JAVA_HOME", runtime.string());
    EXPECT_EQ(find(21, {}, none).error(),
              "Java 21 is needed (javac, e.g. Eclipse Temurin 21). Install it, or set JAVA_HOME to it, and try "
              "again. Found: JAVA_HOME (" + (runtime / "bin").string() + ") has no compatible Java tools.");
    EXPECT_EQ(find_runtime(21, {}, none)->java(), runtime / "bin/java");
    // Otherwise the runtime with java 21 would satisfy the searches for 8 below and no note would
    // be produced.
    root.env().unset("JAVA_HOME");

    // The two hints fail differently. The first exits with 1 and prints the text that macOS shows
    // when no Java is installed, which gets a note of its own; the second succeeds but names no
    // version.
    auto placeholder = stand_in_jdk(root, "mac", "", "Unable to locate a Java Runtime.", 1);
    auto silent = stand_in_jdk(root, "silent", "", "openjdk");
    EXPECT_EQ(find_runtime(8, {placeholder, silent}, none).error(),
              "Java 8 is needed (java, e.g. Eclipse Temurin 8). Install it, or set JAVA_HOME to it, and try again. "
              "Found: " + (placeholder / "bin/java").string() + " is macOS's placeholder (no Java installed); " +
              (silent / "bin/java").string() + " -version printed no version: openjdk.");

    // With exec the sleep replaces bash, so stopping the started process stops the sleep itself.
    // The absolute path is needed because PATH leads nowhere in this fixture, and 30 s is far
    // beyond the 1 s limit set below.
    auto hanging = root.write("hang/bin/java", "#!/bin/bash\nexec /bin/sleep 30\n");
    fs::permissions(hanging, fs::perms::owner_all);
    EXPECT_EQ(find_runtime(8, {root.path() / "hang"}, {.installed_roots = {}, .probe_limit = std::chrono::seconds(1)})
                  .error(),
              "Java 8 is needed (java, e.g. Eclipse Temurin 8). Install it, or set JAVA_HOME to it, and try again. "
              "Found: " + hanging.string() + " -version did not finish within 1 s.");
}

// The sdkman folder comes once from the home and once as the first of the other candidates. The
// two are neighbours in the joined list, so one remains.
TEST(JdkVersion, SearchFoldersPutTheUsersJdksAfterTheSystemsOnce) {
    EXPECT_EQ(jdk_search_folders({"/usr/lib/jvm", "/usr/java"}, fs::path("/home/u"), {"/home/u/.sdkman/candidates/java", "/x"}),
              (std::vector<fs::path>{"/usr/lib/jvm", "/usr/java", "/home/u/.jdks", "/home/u/.sdkman/candidates/java", "/x"}));
    EXPECT_EQ(jdk_search_folders({"/usr/lib/jvm"}, std::nullopt), std::vector<fs::path>{"/usr/lib/jvm"});
}

// The odd cases set the limits. 1.8.0_392 takes its release from the second number, so a bare "1"
// has none and gives 0. An empty quoted word gives 0 even with digits behind it, 25+36 stops at
// the plus sign, and a no-break space separates words like a blank; its escape takes four hex
// digits, so the text after it is 99.
TEST(JdkVersion, ReadsTheReleaseFromTheVersionText) {
    struct Case {
        std::string_view tool;
        std::string_view text;
        std::uint32_t version;
    } cases[] = {
        {"java", "openjdk version \"21.0.2\" 2024-01-16", 21}, {"java", "java version \"1.8.0_392\"", 8},
        {"javac", "javac 17-ea", 17},                           {"java", "openjdk", 0},
        {"java", "version \"1\"", 0},                           {"javac", "javac \"\"x21", 0},
        {"java", "version 25+36", 25},                          {"java", "version\u00a099", 99},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(tool_version(c.tool, c.text), c.version);
    }
}

TEST(JdkRuns, CompilerFailuresAndTheTimezoneHint) {
    testing::TempRoot root;
    Jdk jdk(k_real_jdk / "bin/javac", k_real_jdk / "bin/java");
    auto source = root.write("Broken.java", "class Broken { int x = ; }");
    auto log_path = root.path() / "javac.log";
    base::UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // The error carries just the exit status. The compiler's own message goes to the log, which
    // the next check reads.
    EXPECT_EQ(jdk.javac(17, {"-d", (root.path() / "out").string(), source.string()}, log.get()).error(),
              "javac failed (exit status: 1)");
    EXPECT_NE(base::read_whole_file(log_path)->find("Broken.java"), std::string::npos);

    struct Case {
        std::string log;
        bool hint;
    } cases[] = {
        {"Exception: java.io.FileNotFoundException: /opt/jdk/lib/tzdb.dat (No such file or directory)\n", true},
        {"java.nio.file.NoSuchFileException: /opt/jdk/lib/tzdb.dat\r\n", true},
        {"java.io.FileNotFoundException: /opt/jdk/lib/tzdb.dat.bak (No such file or directory)\n", false},
        {"java.io.FileNotFoundException: C:\\jdk\\lib\\tzdb.dat\n", true},
    };
    // The hint needs the exact file name: tzdb.dat.bak gives none, while a trailing carriage
    // return or backslashes in the path do not hide a match.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.log);
        auto step_log = root.write("step.log", c.log);
        auto explained = explain_missing_tzdb("Exporter X failed", "/opt/jdk/bin/java", step_log);
        EXPECT_EQ(explained, c.hint ? "Exporter X failed\nJava at /opt/jdk/bin/java cannot load its timezone data "
                                      "(lib/tzdb.dat). Repair that Java installation or select another compatible "
                                      "Java runtime."
                                    : "Exporter X failed");
    }
    // A log that cannot be read leaves the failure text as it was, so the original error is not
    // lost.
    EXPECT_EQ(explain_missing_tzdb("text", "/j", root.path() / "missing.log"), "text");
}

}  // namespace
}  // namespace varneth::prepare::java
