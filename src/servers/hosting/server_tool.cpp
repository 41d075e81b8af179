/*
 * Runs the server program for a folder and turns its failures into problems the launcher can act
 * on. Commands are built by server_tool_command, then either captured whole by run_server_tool or
 * followed line by line by run_server_tool_streaming. Both note the length of the supervisor's log
 * before the run, so that classify_start_problem can add just what was logged since to the
 * program's own output. The streaming run shares a locked `Streams` with two detached reader
 * threads, while the calling thread handles the lines and waits for the exit.
 */
#include "servers/hosting/server_tool.hpp"
#include "base/env.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/pipe_read.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/server_reads.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The message in run_server_tool spells out "2 minutes", so the two must change together.
constexpr auto k_query_limit = std::chrono::minutes(2);
constexpr std::string_view server_failed_silently_text = "varneth-server failed without saying why";

std::string read_to_end(int fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // Both the end of the stream and a real read error return what was gathered so far; a
            // read interrupted by a signal is tried again. errno is looked at just after a
            // negative result, where it has a meaning.
            return text;
        }
    }
}

// What a stream's reader hands over: the lines of standard output as they come, and
// standard error whole once it ends. Shared with the readers, which may outlive the
// run when something the program started keeps the pipes open.
struct Streams {
    // Guards `lines` and `error_text`, which the readers write and the running thread takes.
    std::mutex mutex;
    // Signalled for `error_text` alone; the lines are polled.
    std::condition_variable changed;
    // The reader adds at the back and the run takes from the front, which keeps the program's
    // order.
    std::deque<std::string> lines;
    // Unset until standard error has ended, so an empty text means it ended without output.
    std::optional<std::string> error_text;
};

// The subcommand's own words ("config set", "backups"), without its options.
std::string subcommand_words(std::vector<std::string> const& args) {
    // Stops at the first option or assignment: {"config", "set", "a=b", "--json"} gives "config
    // set". This keeps the values being set out of the message.
    std::string words;
    for (auto const& arg : args) {
        if (arg.starts_with("-") || arg.find('=') != std::string::npos) break;
        if (!words.empty()) words += ' ';
        words += arg;
    }
    return words;
}

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// newline adds no empty line, while blank lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The first character raised to upper case, which may make it more than one ("ß"
// becomes "SS"); the rest as it is.
std::string capitalize_first(std::string const& text) {
    if (text.empty()) return text;
    std::size_t end = 0;
    // `end` is moved past the first character, which may take several bytes, so the cut below
    // doesn't split it. A negative result leaves the text as it was.
    if (base::unicode::next_code_point(text, end) < 0) return text;
    return base::unicode::upper(std::string_view(text).substr(0, end), base::unicode::LowerRules::Root) +
           text.substr(end);
}

// Picks the one line worth showing. The last line with the program's prefix wins, with the prefix
// cut off, and as the log follows the output in `combined`, a prefixed log line beats one from the
// output. Failing that, the last non-blank line of the run's own output is used, and then a fixed
// sentence.
std::string failure_line(std::string_view run_text, std::string_view combined) {
    constexpr std::string_view k_prefix = "varneth-server: ";
    auto combined_lines = lines_of(combined);
    for (auto line = combined_lines.rbegin(); line != combined_lines.rend(); ++line) {
        if (line->starts_with(k_prefix)) return std::string(line->substr(k_prefix.size()));
    }
    auto run_lines = lines_of(run_text);
    for (auto line = run_lines.rbegin(); line != run_lines.rend(); ++line) {
        if (!base::trim_white_space(*line).empty()) return std::string(*line);
    }
    return std::string(server_failed_silently_text);
}

// The settings' game port, read without classifying a failure: the classification
// itself asks for it, and must not ask again.
std::uint16_t configured_port(fs::path const& folder) {
    constexpr std::uint16_t k_default = 25565;
    auto command = server_tool_command(folder, {"config", "--json"});
    // Each failure on the way gives the usual port, so the caller has a number to name in its
    // message.
    if (!command || !is_server_folder(folder)) return k_default;
    auto run = base::run_capture_within(std::move(*command), k_query_limit);
    if (!run || !*run || !(*run)->status.succeeded()) return k_default;
    auto settings = base::parse_json(base::trim_white_space((*run)->stdout_text));
    if (settings && settings->is_object()) {
        auto server = settings->find("server");
        if (server != settings->end() && server->is_object()) {
            auto port = server->find("port");
            // A negative number or a port written as text is not an unsigned number and leaves the
            // default in place.
            if (port != server->end() && port->is_number_unsigned()) {
                return static_cast<std::uint16_t>(port->get<std::uint64_t>());
            }
        }
    }
    return k_default;
}

bool can_listen(char const* host, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &address.sin_addr);
    // The port is tried by really taking it, and the close right after gives it back. The answer
    // therefore holds for this moment and reserves nothing.
    bool free = ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

ServerResult<base::Child> start_child(base::ChildSpec command) {
    // With no input the program reads an immediate end instead of waiting for someone to type.
    // Both outputs must be pipes because the streaming run takes an end of each.
    command.stdin_ = base::Stdio::Null;
    command.stdout_ = base::Stdio::Pipe;
    command.stderr_ = base::Stdio::Pipe;
    auto child = base::spawn(command, FailureText::ReasonOnly);
    if (!child) {
        return tl::unexpected(other_problem("Couldn't run varneth-server: " + child.error()));
    }
    return std::move(*child);
}

}  // namespace

StartProblem other_problem(std::string message) {
    return StartProblem{ProblemKind::Other, std::move(message)};
}

// To be read before the run whose messages matter. A log that doesn't exist yet counts as 0, so
// all that the run writes to it is then new.
std::uint64_t supervisor_log_position(fs::path const& folder) {
    std::error_code error;
    auto size = fs::file_size(folder / "logs" / "supervisor.log", error);
    return error ? 0 : size;
}

ServerResult<base::ChildSpec> server_tool_command(fs::path const& folder, std::vector<std::string> const& args) {
    auto program = server_program_path();
    if (!program) {
        return tl::unexpected(other_problem(std::string(k_programs_missing)));
    }
    base::ChildSpec command{.program = *program};
    // The folder option goes before the subcommand: {"backups", "--json"} becomes "--dir FOLDER
    // backups --json".
    command.args = {"--dir", folder.string()};
    command.args.insert(command.args.end(), args.begin(), args.end());
    return command;
}

ServerResult<std::string> run_server_tool(fs::path const& folder, std::vector<std::string> const& args) {
    // Taken before the program runs; taken later, it would skip the log lines that explain the
    // failure.
    auto position = supervisor_log_position(folder);
    auto command = TRY(server_tool_command(folder, args));
    auto run = base::run_capture_within(std::move(command), k_query_limit, FailureText::ReasonOnly);
    // Three outcomes are told apart in order: the outer result fails when the program couldn't be
    // run, the inner one is empty when the time ran out, and otherwise the exit status decides.
    if (!run) {
        return tl::unexpected(other_problem("Couldn't run varneth-server: " + run.error()));
    }
    if (!*run) {
        return tl::unexpected(other_problem(fmt::format(
            "varneth-server {} didn't answer within 2 minutes, so it was stopped.", subcommand_words(args))));
    }
    if ((*run)->status.succeeded()) {
        // Success returns standard output alone, so text on standard error can't spoil a JSON
        // answer. A failure looks at both.
        return base::utf8_lossy((*run)->stdout_text);
    }
    auto text = base::utf8_lossy((*run)->stdout_text) + "\n" + base::utf8_lossy((*run)->stderr_text);
    return tl::unexpected(classify_start_problem(text, folder, position));
}

// Follows a run to its end without a time limit, unlike run_server_tool, and calls `progress` on
// the calling thread. The result rests on the exit status; the gathered output matters just for
// explaining a failure.
ServerResult<void> run_server_tool_streaming(fs::path const& folder, base::ChildSpec command,
                                             Progress const& progress) {
    auto position = supervisor_log_position(folder);
    auto child = TRY(start_child(std::move(command)));
    auto streams = std::make_shared<Streams>();
    try {
        // Each reader owns its pipe end and a share of `streams`, so both stay valid if the reader
        // is still blocked when this function returns.
        std::thread([streams, fd = std::move(child.stdout_pipe())] {
            base::read_lines_to_end(fd.get(), [&](std::string_view line) {
                std::lock_guard lock(streams->mutex);
                streams->lines.emplace_back(line);
            });
        }).detach();
        // Standard error needs a reader of its own: left unread, its pipe could fill up and block
        // the program while the other stream is being followed.
        std::thread([streams, fd = std::move(child.stderr_pipe())] {
            auto text = read_to_end(fd.get());
            std::lock_guard lock(streams->mutex);
            streams->error_text = std::move(text);
            streams->changed.notify_all();
        }).detach();
    } catch (std::system_error const& error) {
        // No reader, no run: the pipes close (a thread that could not start drops its
        // end with it), so the program cannot block writing, and it is waited for, never
        // left behind.
        child.stderr_pipe().reset();
        best_effort(child.wait());
        return tl::unexpected(other_problem(fmt::format("Couldn't read varneth-server's output: {}", error.what())));
    }

    std::string collected;
    // Handles one line and tells whether there was one. The lock is released before `progress`
    // runs, so a slow callback doesn't hold up the reader. The line is collected whole even when
    // nothing of it is shown, because the classification searches for its words.
    auto take_line = [&]() -> bool {
        std::string line;
        {
            std::lock_guard lock(streams->mutex);
            if (streams->lines.empty()) return false;
            line = std::move(streams->lines.front());
            streams->lines.pop_front();
        }
        collected += base::utf8_lossy(line);
        collected += '\n';
        auto shown = progress_text(base::utf8_lossy(line));
        if (!shown.empty() && progress) progress(shown);
        return true;
    };
    base::ExitStatus status;
    for (;;) {
        // Waiting lines go first, and the exit is polled just when the queue is empty. The pause
        // below is thus skipped while output keeps coming.
        if (take_line()) continue;
        auto ended = child.try_wait();
        if (!ended) return tl::unexpected(other_problem(ended.error()));
        if (*ended) {
            status = **ended;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Lines written just before the exit may still be in the reader's hands.
    std::this_thread::sleep_for(100ms);
    // The condition does the work: it takes lines until the queue is empty.
    while (take_line()) {
    }
    std::string error_text;
    {
        std::unique_lock lock(streams->mutex);
        // The wait is bounded because a process started by the program may hold the pipe open long
        // after the exit. If the time runs out, the classification goes on without standard error.
        streams->changed.wait_for(lock, 200ms, [&] { return streams->error_text.has_value(); });
        if (streams->error_text) error_text = base::utf8_lossy(*streams->error_text);
    }
    if (status.succeeded()) {
        return {};
    }
    return tl::unexpected(classify_start_problem(collected + "\n" + error_text, folder, position));
}

ServerResult<void> run_server_action(fs::path const& folder, std::vector<std::string> const& args,
                                     Progress const& progress) {
    auto command = TRY(server_tool_command(folder, args));
    return run_server_tool_streaming(folder, std::move(command), progress);
}

// Strips the decoration of a progress line: "...Starting the world" loses its dots, then
// "Starting", then the space, and gives "the world". A line of dots alone gives an empty text,
// which the streaming run doesn't show.
std::string progress_text(std::string_view line) {
    auto cut_leading = [&](std::string_view set) {
        auto first = line.find_first_not_of(set);
        // When all characters are in the set the position is npos, and substr with it would throw,
        // so the line is emptied instead.
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
    };
    cut_leading(". ");
    constexpr std::string_view k_starting = "Starting";
    while (line.starts_with(k_starting)) line.remove_prefix(k_starting.size());
    cut_leading(".");
    return std::string(base::trim_white_space(line));
}

// Matches known phrases in the output and the new log text. The first match wins, so the order of
// the tests is part of the result: a text with both a port phrase and "the server stopped" is
// reported as a port in use.
StartProblem classify_start_problem(std::string_view text, fs::path const& folder, std::uint64_t log_position) {
    std::string log;
    // With position 100 and a log of 140 bytes, the last 40 are used. A log no longer than the
    // position has nothing new and is left out, which also keeps the cut within the text.
    if (auto bytes = base::read_whole_file(folder / "logs" / "supervisor.log"); bytes && bytes->size() > log_position) {
        log = base::utf8_lossy(std::string_view(*bytes).substr(log_position));
    }
    auto combined = std::string(text) + "\n" + log;
    auto has = [&](std::string_view part) { return combined.find(part) != std::string::npos; };
    if (has("already in use") || has("Address in use") || has("Only one usage of each socket address")) {
        // This runs the server program once more to read its settings, so it is done just in the
        // branch that needs the port. From 25565 the search for another begins at 25566.
        auto port = configured_port(folder);
        // A server on the last port has none above it: look from the usual one instead.
        auto suggested = port == 65535 ? free_port(25565, {65535}) : free_port(static_cast<std::uint16_t>(port + 1), {});
        return StartProblem{ProblemKind::PortInUse,
                            fmt::format("Port {} is already used by another program (maybe another server). Use a "
                                        "free port instead: friends then add it to the address.",
                                        port),
                            suggested};
    }
    if (has("no prepared game files") || has("not found next to the resources")) {
        return StartProblem{ProblemKind::GameFiles,
                            "The server needs the game files from your own Minecraft. Prepare them: it takes a few "
                            "minutes, once."};
    }
    // The word alone isn't enough: a text that also holds "eula=true" goes on to the later tests.
    if (has("EULA") && !has("eula=true")) {
        return StartProblem{ProblemKind::Eula, "Running a server needs your agreement to the Minecraft EULA."};
    }
    if (has("isn't up after") || has("the server stopped")) {
        return StartProblem{ProblemKind::DidNotStart, "The game didn't start. Its log below says why."};
    }
    // No known phrase matched, so the program's own words are shown as a sentence.
    return other_problem(capitalize_first(failure_line(text, combined)));
}

// Returns the first port from `first` upwards that is not excluded and can be listened on. If
// 25566 is taken and 25567 is free, a search from 25566 gives 25567.
std::uint16_t free_port(std::uint16_t first, std::vector<std::uint16_t> const& excluded) {
    auto loopback = base::env_raw("VARNETH_TEST_LOOPBACK");
    // The wildcard address tries the port for all of this machine's IPv4 addresses; the test
    // setting keeps the trial on loopback.
    char const* host = loopback == "1" ? "127.0.0.1" : "0.0.0.0";
    for (std::uint32_t port = first; port < 65535; ++port) {
        auto candidate = static_cast<std::uint16_t>(port);
        // Excluded ports are skipped before a socket is opened for them.
        if (std::find(excluded.begin(), excluded.end(), candidate) != excluded.end()) continue;
        if (can_listen(host, candidate)) return candidate;
    }
    // Reached when no candidate could be taken, or at once when `first` is 65535, which the loop
    // leaves out. The value is then the starting port itself and not a port found free.
    return first;
}

}  // namespace varneth::hosting
