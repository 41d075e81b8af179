// Java installations for game preparation: where game launchers keep the Java they
// run the game with, and the search for a JDK (or a runtime) of at least a given
// major release on this machine. Nothing is ever downloaded here.
// Thread rule: any thread; no shared state. Every call reads the environment and the
// file system afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace varneth::prepare::java {

namespace fs = std::filesystem;

// The paths of every entry of `folder`, ascending by path (component by component).
// Empty when the folder cannot be opened or one of its entries cannot be read.
std::vector<fs::path> sorted_children(fs::path const& folder);

// The Java home in `folder`: the folder itself when it holds bin/java as a regular
// file, else its jre.bundle/Contents/Home when that holds one (the macOS layout).
std::optional<fs::path> java_home_in(fs::path const& folder);

// The Java homes a game launcher keeps under its runtime folder `root`, laid out as
// runtime/<component>/<platform>/<component> (for example
// runtime/java-runtime-delta/linux/java-runtime-delta), in sorted order.
std::vector<fs::path> game_java_runtimes(fs::path const& root);

// The environment variables that would change how a JVM starts; every Java process of
// preparation runs without them.
inline constexpr std::string_view k_java_option_variables[] = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS",
                                                               "JDK_JAVA_OPTIONS"};

// The launcher's environment without `k_java_option_variables`.
std::vector<std::string> java_environment();

// A Java installation that a search found. With `find_runtime` the javac path need not
// exist.
class Jdk {
public:
    Jdk(fs::path javac, fs::path java) : m_javac(std::move(javac)), m_java(std::move(java)) {}

    fs::path const& javac() const { return m_javac; }
    fs::path const& java() const { return m_java; }
    // The folder above bin; empty when `java` has fewer than two parent levels.
    fs::path home() const;

    // javac -J-XX:TieredStopAtLevel=1 -J-XX:+UseSerialGC --release {major} -proc:none
    // {arguments}, everything it prints into the open `log`. "javac failed (exit
    // status: 1)", "Cannot start javac: {why}", "javac took over an hour and was stopped".
    Result<void> javac(std::int64_t major, std::vector<std::string> const& arguments, int log,
                       base::LoggedRunLimits const& limits = {}) const;
    // java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC {arguments}, in `cwd` when given.
    Result<void> java(std::vector<std::string> const& arguments, std::optional<fs::path> const& cwd, int log,
                      base::LoggedRunLimits const& limits = {}) const;

private:
    fs::path m_javac;
    fs::path m_java;
};

// The system folders, then home/.jdks and home/.sdkman/candidates/java when the home
// is known, then the other candidates; adjacent equal folders are kept once.
std::vector<fs::path> jdk_search_folders(std::vector<fs::path> system, std::optional<fs::path> const& home,
                                         std::vector<fs::path> const& others = {});
// /usr/lib/jvm, /usr/java, /usr/local/lib/jvm, then HOME/.jdks and
// HOME/.sdkman/candidates/java when HOME is set.
std::vector<fs::path> default_installed_roots();

struct JdkSearch {
    // Folders whose entries are installed JDKs, tried after JAVA_HOME, PATH and the hints.
    std::vector<fs::path> installed_roots = default_installed_roots();
    // A tool whose "-version" runs longer is stopped and noted.
    std::chrono::milliseconds probe_limit = std::chrono::seconds(60);
    // Where the hints go: after JAVA_HOME and PATH, before installed JDKs. A version's
    // preparation plan tries the computer's own installations (installed JDKs too)
    // before any game launcher's runtime, which belongs to that launcher and goes with
    // it, and a freshly downloaded runtime on its own.
    enum class Hints { AfterPath, Last, Only } hints = Hints::AfterPath;
};

// A JDK whose javac and java both report at least `major`: JAVA_HOME, the homes of the
// PATH's java, the hints, then installed JDKs (those that mention the release first);
// the hints move as `JdkSearch::hints` says.
// "Java {major} is needed (javac, e.g. Eclipse Temurin {major}). Install it, or set
// JAVA_HOME to it, and try again." with what was found, when nothing fits.
Result<Jdk> find(std::int64_t major, std::vector<fs::path> const& hints, JdkSearch const& search = JdkSearch());
// As `find`, looking at java only.
Result<Jdk> find_runtime(std::int64_t major, std::vector<fs::path> const& hints,
                         JdkSearch const& search = JdkSearch());

// The release a tool's "-version" text names: the word after "javac" (for javac) or
// "version", unquoted; 1.8.0_392 gives 8; 0 when unreadable.
std::uint32_t tool_version(std::string_view tool_file_name, std::string_view text);

// The failure text, with a line on Java's missing timezone data when the step log shows
// that the JVM could not open its lib/tzdb.dat.
std::string explain_missing_tzdb(std::string failure, fs::path const& java, fs::path const& step_log);

}  // namespace varneth::prepare::java
