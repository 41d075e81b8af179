/*
 * Turns the processors of an install profile into Java runs and checks the files they make.
 * build_installer_data comes first, because run_installer_processors expands arguments and outputs
 * from the table it fills. The processor list is prepared whole before the first child starts, so
 * a malformed entry fails the install with nothing run. Each prepared processor is then skipped if
 * its declared outputs already match; otherwise its main class is read from its jar, Java runs it
 * with both streams captured, and the outputs are hashed again. Processors share nothing here but
 * files on disk, which lets a repeated install skip finished work.
 */
#include "game/loaders/forge_install/processors.hpp"

#include <fmt/core.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>

#include "archives/zip_archive.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::loaders::forge_install {

namespace {

using nlohmann::ordered_json;

// What is kept of each output stream: far more than the last 12 lines of any
// ordinary tool, without letting a chatty processor fill memory.
constexpr std::size_t k_stream_tail = 64 * 1024;
constexpr std::size_t k_shown_lines = 12;
constexpr std::size_t k_manifest_limit = 1 << 20;

// A client processor with its templates already expanded, so running it needs neither the profile
// nor the data table.
struct InstallerProcessor {
    std::string name;
    fs::path jar;
    std::vector<fs::path> classpath;
    std::vector<std::string> args;
    // Output path, then the SHA-1 that file must have, both after expansion.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// The newest bytes of a stream, at most `k_stream_tail`.
class StreamTail {
public:
    void append(std::string_view bytes) {
        m_text.append(bytes);
        // The excess is cut after the append, so the buffer briefly exceeds the limit: a full
        // 65536 bytes plus a read of 16384 makes 81920, and the oldest 16384 are erased. The cut
        // counts bytes and can fall inside a line or a UTF-8 character.
        if (m_text.size() > k_stream_tail) {
            m_text.erase(0, m_text.size() - k_stream_tail);
        }
    }
    std::string const& text() const { return m_text; }

private:
    std::string m_text;
};

Result<fs::path> library_path(std::string_view coordinate, fs::path const& libraries) {
    auto path = TRY(java::maven_artifact_path(coordinate));
    // The coordinate comes from the profile, so the path made from it is checked before it is
    // joined to the libraries folder.
    TRY(downloads::safe_version_path(path));
    return libraries / path;
}

// The second part of a coordinate, for messages: "com.example:tool:1.2" gives "tool". With a
// single colon the inner find returns npos and the whole rest is taken; with none the text is
// returned as it is.
std::string processor_name(std::string_view jar) {
    auto first = jar.find(':');
    if (first == std::string_view::npos) {
        return std::string(jar);
    }
    auto rest = jar.substr(first + 1);
    return std::string(rest.substr(0, rest.find(':')));
}

// Finds the class to start by scanning the jar's manifest line by line; the first Main-Class line
// wins. The caller needs it because Java started with -cp must be told the class by name.
Result<std::string> main_class(fs::path const& jar) {
    auto archive = archives::ZipArchive::open(jar);
    if (!archive) {
        // An error that already begins with the jar's path is passed on unchanged, so the path is
        // not shown twice.
        if (archive.error().starts_with(jar.string() + ": ")) {
            return fail(archive.error());
        }
        return fail("{}: {}", jar.string(), archive.error());
    }
    auto index = (*archive)->find("META-INF/MANIFEST.MF");
    if (!index) {
        return fail("{}: no META-INF/MANIFEST.MF", jar.string());
    }
    auto bytes = (*archive)->read(*index, k_manifest_limit);
    if (!bytes) {
        return fail("{}: {}", jar.string(), bytes.error());
    }
    if (!base::is_valid_utf8(*bytes)) {
        return fail("{}: META-INF/MANIFEST.MF is not UTF-8 text", jar.string());
    }
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The npos case matters for a last line without a newline: end + 1 would wrap to 0, rest
        // would stay the same and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("Main-Class:")) {
            // 11 is the length of "Main-Class:", so "Main-Class: a.B" gives "a.B" once trimmed.
            return std::string(base::trim_white_space(line.substr(11)));
        }
    }
    return fail("{} names no Main-Class", jar.string());
}

std::string last_lines(std::string const& text) {
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    std::size_t from = lines.size() > k_shown_lines ? lines.size() - k_shown_lines : 0;
    std::string joined;
    for (std::size_t i = from; i < lines.size(); ++i) {
        joined += (i == from ? "" : "\n");
        joined += lines[i];
    }
    return joined;
}

// Results of unlink are ignored: a processor stopped early may not have created all its outputs.
void delete_outputs(InstallerProcessor const& processor) {
    for (auto const& [path, sha1] : processor.outputs) {
        ::unlink(path.c_str());
    }
}

// Why the read loop ended, not whether the processor succeeded: a run that ends as Exited can
// still carry a failing status.
enum class Ending { Exited, TimedOut, Cancelled };

// What run_java hands back once the child is reaped. A failing exit status arrives here as well,
// so the caller must check both ending and status; a failed Result means the child could not be
// started or waited for.
struct Run {
    Ending ending = Ending::Exited;
    base::ExitStatus status;
    StreamTail out;
    StreamTail err;
};

// Runs the processor's Java with both streams read as they come, until both close,
// the time limit passes or the cancel flag is set; then the whole group is killed
// and the child reaped.
Result<Run> run_java(fs::path const& java, std::vector<std::string> args, fs::path const& game,
                     ProcessorLimits const& limits) {
    base::ChildSpec spec;
    spec.program = java;
    spec.args = std::move(args);
    spec.cwd = game;
    spec.stdin_ = base::Stdio::Null;
    spec.stdout_ = base::Stdio::Pipe;
    spec.stderr_ = base::Stdio::Pipe;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        return fail("{}: {}", java.string(), child.error());
    }
    Run run;
    // The steady clock keeps a change of the system time from shortening or stretching the limit.
    auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
    // The pipe ends are moved out of the child so that the loop can close each one by itself and
    // use "still open" as its condition.
    base::UniqueFd out = std::move(child->stdout_pipe());
    base::UniqueFd err = std::move(child->stderr_pipe());
    char buffer[16384];
    while (out || err) {
        if (limits.cancel && limits.cancel->load()) {
            run.ending = Ending::Cancelled;
            break;
        }
        // The cast drops fractions, so with less than a millisecond left the count is 0 and the
        // run ends as timed out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.ending = Ending::TimedOut;
            break;
        }
        // A closed stream has a negative descriptor here, which poll ignores, so the other one can
        // still be waited for.
        pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
        // Waits at most 100 ms at a time, so the cancel flag is noticed even while a processor
        // prints nothing; with 30 ms left it waits 30. The cap also keeps the value within int.
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            base::UniqueFd& fd = i == 0 ? out : err;
            // One read for each ready stream per round. Serving both keeps the child from stalling
            // on a full pipe while the other one is being read.
            ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? run.out : run.err).append(std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of file or a lasting error closes this stream, and the loop ends once both
                // are closed. EINTR and EAGAIN leave it open for the next round.
                fd.reset();
            }
        }
    }
    // After a timeout or cancel the child may still be running, so it is killed before the wait,
    // which could otherwise last as long as the processor does.
    if (run.ending != Ending::Exited) {
        child->kill_group(SIGKILL);
    }
    auto status = child->wait();
    if (!status) {
        return fail(status.error());
    }
    if (run.ending != Ending::Exited) {
        // Whatever the processor left running in its group goes too.
        child->kill_group(SIGKILL);
    }
    run.status = *status;
    return run;
}

// Reads the profile into runnable processors without starting any. A missing or non-array
// "processors" gives an empty list, which the caller treats as success; a malformed client entry
// fails the whole list.
Result<std::vector<InstallerProcessor>> prepare_processors(ordered_json const& profile, InstallerData const& table,
                                                  fs::path const& game) {
    fs::path libraries = game / "libraries";
    std::vector<InstallerProcessor> prepared;
    auto found = profile.find("processors");
    if (found == profile.end() || !found->is_array()) {
        return prepared;
    }
    for (ordered_json const& p : *found) {
        if (!p.is_object()) {
            return fail("A processor names no jar");
        }
        // Without a "sides" array the processor counts as a client one. With an array it must
        // contain "client", so ["server"] and an empty array are both skipped, before the entry's
        // other members are looked at.
        if (auto sides = p.find("sides"); sides != p.end() && sides->is_array()) {
            bool client = false;
            for (auto const& side : *sides) {
                client = client || (side.is_string() && side.get_ref<std::string const&>() == "client");
            }
            if (!client) {
                continue;
            }
        }
        auto jar = p.find("jar");
        if (jar == p.end() || !jar->is_string()) {
            return fail("A processor names no jar");
        }
        InstallerProcessor processor;
        // Both halves of an output are templates: with OUT as /g/a.jar and OUT_SHA as a digest,
        // "{OUT}": "{OUT_SHA}" becomes that path and that digest.
        if (auto outputs = p.find("outputs"); outputs != p.end() && outputs->is_object()) {
            for (auto const& [key, value] : outputs->items()) {
                if (!value.is_string()) {
                    return fail("A processor's output has no sha1");
                }
                processor.outputs.emplace_back(TRY(expand_installer_value(key, table, libraries)),
                                               TRY(expand_installer_value(value.get_ref<std::string const&>(), table,
                                                                          libraries)));
            }
        }
        if (auto classpath = p.find("classpath"); classpath != p.end() && classpath->is_array()) {
            for (auto const& entry : *classpath) {
                if (!entry.is_string()) {
                    return fail("Bad processor classpath");
                }
                processor.classpath.push_back(TRY(library_path(entry.get_ref<std::string const&>(), libraries)));
            }
        }
        if (auto args = p.find("args"); args != p.end() && args->is_array()) {
            for (auto const& arg : *args) {
                if (!arg.is_string()) {
                    return fail("Bad processor argument");
                }
                processor.args.push_back(TRY(expand_installer_value(arg.get_ref<std::string const&>(), table, libraries)));
            }
        }
        std::string const& coordinate = jar->get_ref<std::string const&>();
        processor.name = processor_name(coordinate);
        processor.jar = TRY(library_path(coordinate, libraries));
        prepared.push_back(std::move(processor));
    }
    return prepared;
}

bool outputs_in_place(InstallerProcessor const& processor) {
    // With no declared outputs there is nothing to prove the work was done, so such a processor
    // runs on every install.
    if (processor.outputs.empty()) {
        return false;
    }
    for (auto const& [path, sha1] : processor.outputs) {
        // The digests are compared as exact text, and a file without a digest does not match.
        if (java::file_sha1(path) != sha1) {
            return false;
        }
    }
    return true;
}

}  // namespace

Result<std::string> expand_installer_value(std::string_view text, InstallerData const& table,
                                           fs::path const& libraries) {
    // The length check keeps a lone quote from counting as both ends. Quoted text skips the
    // replacement below, so '{ROOT}' in quotes yields {ROOT} itself.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        return std::string(text.substr(1, text.size() - 2));
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return TRY(library_path(text.substr(1, text.size() - 2), libraries)).string();
    }
    std::string out;
    std::string_view rest = text;
    while (true) {
        auto open = rest.find('{');
        if (open == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        auto close = rest.find('}', open + 1);
        if (close == std::string_view::npos) {
            return fail("Bad processor argument {}", base::quoted_text(text));
        }
        out.append(rest.substr(0, open));
        // For "{ROOT}/x", open is 0 and close is 5, so the key is the 4 characters from 1, "ROOT",
        // and "/x" is left for the next round.
        std::string key(rest.substr(open + 1, close - open - 1));
        auto value = table.find(key);
        if (value == table.end()) {
            return fail("A processor needs {{{}}}, which the installer lacks", key);
        }
        // The value goes straight to the output and scanning resumes after the brace, so braces
        // inside a value are not expanded again and a value cannot cause an endless loop.
        out.append(value->second);
        rest = rest.substr(close + 1);
    }
}

Result<InstallerData> build_installer_data(ordered_json const& profile, java::JarFile const& installer,
                                           std::string_view minecraft, fs::path const& game, fs::path const& work) {
    auto as_text = [](fs::path const& path) { return base::utf8_lossy(path.string()); };
    std::string version(minecraft);
    // The profile's entries are assigned over these afterwards, so a "data" entry with the same
    // key replaces the built-in value.
    InstallerData table = {
        {"SIDE", "client"},
        {"MINECRAFT_JAR", as_text(game / "versions" / version / (version + ".jar"))},
        {"MINECRAFT_VERSION", version},
        {"ROOT", as_text(game)},
        {"INSTALLER", as_text(installer.path)},
        {"LIBRARY_DIR", as_text(game / "libraries")},
    };
    auto data = profile.find("data");
    if (data == profile.end() || !data->is_object()) {
        return table;
    }
    for (auto const& [key, entry] : data->items()) {
        auto client = entry.is_object() ? entry.find("client") : entry.end();
        // An entry without a client text is left out rather than refused; it only becomes a
        // failure if a processor's template asks for its key.
        if (!entry.is_object() || client == entry.end() || !client->is_string()) {
            continue;
        }
        std::string const& value = client->get_ref<std::string const&>();
        if (!value.empty() && value.front() == '/') {
            auto bytes = java::read_jar_entry(installer, value);
            if (!bytes) {
                return fail("The installer has no {}", value);
            }
            std::string_view relative = value;
            // Joining an absolute path would discard work altogether, so the slashes go first:
            // "/data/a.bin" ends up as data/a.bin under work.
            while (relative.starts_with('/')) {
                relative.remove_prefix(1);
            }
            // The name comes from the profile, so it is checked before anything is written under
            // work.
            TRY(downloads::safe_version_path(relative));
            fs::path destination = work / std::string(relative);
            TRY(java::write_file_atomically(destination, *bytes));
            table[key] = as_text(destination);
        } else {
            // Expanded against an empty table, so a data value may be a literal, a library
            // reference or plain text, but one that refers to another {KEY} fails.
            table[key] = TRY(expand_installer_value(value, InstallerData{}, game / "libraries"));
        }
    }
    return table;
}

Result<void> run_installer_processors(ordered_json const& profile, InstallerData const& table, fs::path const& game,
                                      fs::path const& java, InstallProgress const& progress,
                                      ProcessorLimits const& limits) {
    auto processors = TRY(prepare_processors(profile, table, game));
    std::size_t count = processors.size();
    for (std::size_t i = 0; i < count; ++i) {
        InstallerProcessor const& processor = processors[i];
        // Checked when its turn comes rather than during preparation, because an earlier processor
        // may have just changed these files.
        if (outputs_in_place(processor)) {
            continue;
        }
        if (progress) {
            // The position counts skipped processors too: if the first two of five are in place,
            // the first message says 3/5.
            progress(fmt::format("Patching Minecraft ({}/{}: {})", i + 1, count, processor.name));
        }
        std::string classpath = processor.jar.string();
        for (fs::path const& entry : processor.classpath) {
            classpath += ":" + entry.string();
        }
        auto main = TRY(main_class(processor.jar));
        // The order is fixed by Java's command line: options, then the class, then what the class
        // receives as its own arguments.
        std::vector<std::string> args = {"-cp", classpath, main};
        args.insert(args.end(), processor.args.begin(), processor.args.end());
        auto run = TRY(run_java(java, std::move(args), game, limits));
        if (run.ending != Ending::Exited) {
            // A processor stopped midway can leave half-written files, so its outputs go before
            // the failure is reported.
            delete_outputs(processor);
            if (run.ending == Ending::Cancelled) {
                return fail(limits.cancelled_text);
            }
            // Converted to fractional minutes for the message: 600000 ms prints as 10, 90000 ms as
            // 1.5.
            double minutes = std::chrono::duration<double, std::ratio<60>>(limits.time_limit).count();
            return fail("{} ran longer than {:g} minutes and was stopped.", processor.name, minutes);
        }
        if (!run.status.succeeded()) {
            // The kept tail may begin in the middle of a character, and a tool may print any
            // bytes, so the text is made valid UTF-8 before it goes into the message.
            std::string text = base::utf8_lossy(run.err.text() + run.out.text());
            return fail("{} failed ({}):\n{}", processor.name, run.status.status_text(), last_lines(text));
        }
        // A successful exit is not enough: each declared file must have its digest. The first
        // mismatch ends the install, so later processors do not build on wrong bytes.
        for (auto const& [path, sha1] : processor.outputs) {
            auto actual = java::file_sha1(path);
            if (actual != sha1) {
                ::unlink(path.c_str());
                return fail("{} made {} with sha1 {}, not {}", processor.name, path, actual.value_or("(missing)"), sha1);
            }
        }
    }
    return {};
}

}  // namespace varneth::loaders::forge_install
