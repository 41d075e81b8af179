#include "prepare/java.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare::java {

namespace {

// Links followed; a missing path or any error counts as not a regular file.
}  // namespace

std::vector<fs::path> sorted_children(fs::path const& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return {};
    }
    std::vector<fs::path> children;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return {};
        }
        children.push_back(it->path());
    }
    if (error) {
        return {};
    }
    std::sort(children.begin(), children.end());
    return children;
}

std::optional<fs::path> java_home_in(fs::path const& folder) {
    if (is_regular(folder / "bin" / "java")) {
        return folder;
    }
    auto bundle = folder / "jre.bundle" / "Contents" / "Home";
    if (is_regular(bundle / "bin" / "java")) {
        return bundle;
    }
    return std::nullopt;
}

std::vector<fs::path> game_java_runtimes(fs::path const& root) {
    std::vector<fs::path> homes;
    for (auto const& component : sorted_children(root)) {
        for (auto const& platform : sorted_children(component)) {
            if (auto home = java_home_in(platform / component.filename())) {
                homes.push_back(std::move(*home));
            }
        }
    }
    return homes;
}

// ---------------------------------------------------------------------------------
// The search for a JDK

std::vector<std::string> java_environment() {
    return base::current_environment({k_java_option_variables[0], k_java_option_variables[1],
                                      k_java_option_variables[2]});
}

fs::path Jdk::home() const {
    auto bin = m_java.parent_path();
    if (bin.empty() || bin == m_java) {
        return {};
    }
    auto home = bin.parent_path();
    if (home == bin) {
        return {};
    }
    return home;
}

Result<void> Jdk::javac(std::int64_t major, std::vector<std::string> const& arguments, int log,
                        base::LoggedRunLimits const& limits) const {
    std::vector<std::string> args = {"-J-XX:TieredStopAtLevel=1", "-J-XX:+UseSerialGC", "--release",
                                     std::to_string(major), "-proc:none"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return base::run_logged({.program = m_javac, .args = std::move(args), .env = java_environment()}, log,
                            limits);
}

Result<void> Jdk::java(std::vector<std::string> const& arguments, std::optional<fs::path> const& cwd, int log,
                       base::LoggedRunLimits const& limits) const {
    std::vector<std::string> args = {"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return base::run_logged({.program = m_java, .args = std::move(args), .env = java_environment(), .cwd = cwd},
                            log, limits);
}

std::vector<fs::path> jdk_search_folders(std::vector<fs::path> system, std::optional<fs::path> const& home,
                                         std::vector<fs::path> const& others) {
    if (home) {
        system.push_back(*home / ".jdks");
        system.push_back(*home / ".sdkman/candidates/java");
    }
    system.insert(system.end(), others.begin(), others.end());
    system.erase(std::unique(system.begin(), system.end()), system.end());
    return system;
}

std::vector<fs::path> default_installed_roots() {
    auto home = base::env_value("HOME");
    return jdk_search_folders({"/usr/lib/jvm", "/usr/java", "/usr/local/lib/jvm"},
                              home ? std::optional<fs::path>(*home) : std::nullopt);
}

std::uint32_t tool_version(std::string_view tool_file_name, std::string_view text) {
    auto words = base::split_white_space(text);
    std::string_view key = tool_file_name == "javac" ? "javac" : "version";
    auto found = std::find(words.begin(), words.end(), key);
    if (found == words.end() || std::next(found) == words.end()) {
        return 0;
    }
    auto word = *std::next(found);
    while (word.starts_with('"')) {
        word.remove_prefix(1);
    }
    while (word.ends_with('"')) {
        word.remove_suffix(1);
    }
    auto piece = [](std::string_view& rest) {
        auto end = rest.find_first_of(".-_+");
        auto part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::uint32_t number = 0;
        auto [at, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || at != part.data() + part.size()) {
            return std::uint32_t{0};
        }
        return number;
    };
    auto rest = word;
    bool more = word.find_first_of(".-_+") != std::string_view::npos;
    auto first = piece(rest);
    if (first == 1) {
        return more ? piece(rest) : 0;
    }
    return first;
}

namespace {

struct JdkCandidate {
    fs::path javac;
    fs::path java;
    std::string_view source;
};

enum class Wanted { Jdk, Runtime };

bool mentions_major(std::int64_t major, fs::path const& path) {
    auto wanted = std::to_string(major);
    for (auto const& component : path) {
        auto text = base::utf8_lossy(component.string());
        for (std::size_t at = 0; at < text.size();) {
            if (text[at] < '0' || text[at] > '9') {
                ++at;
                continue;
            }
            auto end = at;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            if (std::string_view(text).substr(at, end - at) == wanted) {
                return true;
            }
            at = end;
        }
    }
    return false;
}

std::vector<JdkCandidate> candidates(std::int64_t major, std::vector<fs::path> const& hints, JdkSearch const& search,
                                  std::string_view exe) {
    std::vector<JdkCandidate> list;
    auto add = [&](fs::path const& home, std::string_view source) {
        list.push_back({home / "bin" / "javac", home / "bin" / "java", source});
    };
    auto add_hints = [&] {
        for (auto const& hint : hints) {
            add(hint, "Minecraft's Java");
        }
    };
    if (search.hints == JdkSearch::Hints::Only) {
        add_hints();
        return list;
    }
    if (auto java_home = base::env_value("JAVA_HOME")) {
        add(*java_home, "JAVA_HOME");
    }
    if (auto path = base::env_raw("PATH")) {
        std::string_view rest = *path;
        for (;;) {
            auto end = rest.find(':');
            fs::path folder(std::string(rest.substr(0, end)));
            auto tool = folder / exe;
            // An empty element would mean the working folder, where anyone may have
            // left a "javac"; it is passed over, as the launcher's own PATH search does.
            if (!folder.empty() && is_regular(tool)) {
                auto resolved = base::canonical_path(tool).value_or(tool);
                auto bin = resolved.parent_path();
                if (bin.filename() == "bin") {
                    add(bin.parent_path(), "PATH");
                }
            }
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    }
    if (search.hints == JdkSearch::Hints::AfterPath) {
        add_hints();
    }
    std::vector<fs::path> installed;
    for (auto const& root : search.installed_roots) {
        std::error_code error;
        fs::directory_iterator it(root, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            auto home = it->path();
            if (is_folder(home / "Contents/Home")) {
                home /= "Contents/Home";
            }
            if (is_regular(home / "bin" / exe)) {
                installed.push_back(home);
            }
        }
    }
    std::stable_sort(installed.begin(), installed.end(), [&](fs::path const& a, fs::path const& b) {
        bool a_mentions = mentions_major(major, a);
        bool b_mentions = mentions_major(major, b);
        if (a_mentions != b_mentions) {
            return a_mentions;
        }
        return b < a;
    });
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    for (auto const& home : installed) {
        add(home, "an installed JDK");
    }
    if (search.hints == JdkSearch::Hints::Last) {
        add_hints();
    }
    return list;
}

struct Probe {
    std::optional<base::ExitStatus> status;  // nothing: it did not finish in time
    std::string text;                        // standard output, then standard error
};

// Runs "{tool} -version" with both streams captured, stopping it at the deadline.
Result<Probe> probe(fs::path const& tool, std::chrono::milliseconds limit) {
    auto child = TRY(base::spawn({.program = tool,
                                  .args = {"-version"},
                                  .env = java_environment(),
                                  .stdin_ = base::Stdio::Null,
                                  .stdout_ = base::Stdio::Pipe,
                                  .stderr_ = base::Stdio::Pipe},
                                 FailureText::ReasonOnly));
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::string out[2];
    pollfd watched[2] = {{child.stdout_pipe().get(), POLLIN, 0}, {child.stderr_pipe().get(), POLLIN, 0}};
    char buffer[8192];
    bool timed_out = false;
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                out[i].append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                watched[i].fd = -1;
            }
        }
    }
    if (timed_out) {
        child.kill_group();
        // Only reaps it: the note says it did not finish.
        best_effort(child.wait());
        return Probe{std::nullopt, ""};
    }
    auto status = TRY(child.wait());
    return Probe{status, base::utf8_lossy(out[0]) + base::utf8_lossy(out[1])};
}

// Nothing when the tool reports at least `major`; else the note.
std::optional<std::string> check_tool(fs::path const& tool, std::int64_t major, JdkSearch const& search) {
    auto ran = probe(tool, search.probe_limit);
    if (!ran) {
        return fmt::format("{}: {}", tool.string(), ran.error());
    }
    if (!ran->status) {
        return fmt::format("{} -version did not finish within {} s", tool.string(),
                           std::chrono::duration_cast<std::chrono::seconds>(search.probe_limit).count());
    }
    auto text = std::string(base::trim_white_space(ran->text));
    if (ran->text.find("Unable to locate a Java Runtime") != std::string::npos) {
        return fmt::format("{} is macOS's placeholder (no Java installed)", tool.string());
    }
    if (!ran->status->succeeded()) {
        return fmt::format("{} -version failed ({}): {}", tool.string(), ran->status->status_text(), text);
    }
    auto name = tool.filename().string();
    auto words = base::split_white_space(ran->text);
    std::string_view key = name == "javac" ? "javac" : "version";
    auto found = std::find(words.begin(), words.end(), key);
    if (found == words.end() || std::next(found) == words.end()) {
        return fmt::format("{} -version printed no version: {}", tool.string(), text);
    }
    auto version = tool_version(name, ran->text);
    if (static_cast<std::int64_t>(version) < major) {
        return fmt::format("{} {} ({})", name == "javac" ? "javac" : "java", version, tool.string());
    }
    return std::nullopt;
}

fs::path absolute_or_same(fs::path const& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

Result<Jdk> search_for(std::int64_t major, std::vector<fs::path> const& hints, JdkSearch const& search,
                       Wanted wanted) {
    std::string_view exe = wanted == Wanted::Jdk ? "javac" : "java";
    std::vector<std::string> notes;
    for (auto const& candidate : candidates(major, hints, search, exe)) {
        bool present = is_regular(candidate.java) && (wanted == Wanted::Runtime || is_regular(candidate.javac));
        if (!present) {
            notes.push_back(fmt::format("{} ({}) has no compatible Java tools", candidate.source,
                                        candidate.javac.parent_path().string()));
            continue;
        }
        std::optional<std::string> note;
        if (wanted == Wanted::Jdk) {
            note = check_tool(candidate.javac, major, search);
        }
        if (!note) {
            note = check_tool(candidate.java, major, search);
        }
        if (note) {
            notes.push_back(std::move(*note));
            continue;
        }
        return Jdk(absolute_or_same(candidate.javac), absolute_or_same(candidate.java));
    }
    auto head = fmt::format(
        "Java {0} is needed ({1}, e.g. Eclipse Temurin {0}). Install it, or set JAVA_HOME to it, and try again.",
        major, exe);
    if (notes.empty()) {
        return fail("{} No {} was found.", head, exe);
    }
    return fail("{} Found: {}.", head, fmt::join(notes, "; "));
}

}  // namespace

Result<Jdk> find(std::int64_t major, std::vector<fs::path> const& hints, JdkSearch const& search) {
    return search_for(major, hints, search, Wanted::Jdk);
}

Result<Jdk> find_runtime(std::int64_t major, std::vector<fs::path> const& hints, JdkSearch const& search) {
    return search_for(major, hints, search, Wanted::Runtime);
}

std::string explain_missing_tzdb(std::string failure, fs::path const& java, fs::path const& step_log) {
    auto bytes = base::read_whole_file(step_log);
    if (!bytes) {
        return failure;
    }
    auto text = base::utf8_lossy(*bytes);
    auto names_tzdb = [](std::string_view rest, std::string_view file) {
        auto at = rest.find(file);
        if (at == std::string_view::npos) {
            return false;
        }
        auto after = rest.substr(at + file.size());
        return after.empty() || after.starts_with(" (");
    };
    std::string_view all = text;
    while (!all.empty()) {
        auto end = all.find('\n');
        auto line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::string_view marker = "java.io.FileNotFoundException: ";
        auto at = line.find(marker);
        if (at == std::string_view::npos) {
            marker = "java.nio.file.NoSuchFileException: ";
            at = line.find(marker);
        }
        if (at == std::string_view::npos) {
            continue;
        }
        auto rest = line.substr(at + marker.size());
        if (names_tzdb(rest, "/lib/tzdb.dat") || names_tzdb(rest, "\\lib\\tzdb.dat")) {
            return fmt::format("{}\nJava at {} cannot load its timezone data (lib/tzdb.dat). Repair that Java "
                               "installation or select another compatible Java runtime.",
                               failure, java.string());
        }
    }
    return failure;
}

}  // namespace varneth::prepare::java
