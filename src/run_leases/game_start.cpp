/*
 * Starts the game process and, when that fails, turns the error into one that also names a
 * diagnostic log. `start_game_process` passes through `start`, which checks a recorded game
 * command if there is one, and then `spawn_with_context`, which says whether the working folder or
 * the program was at fault. A failure from either goes to `launch_failure_report`, which writes
 * what is known about the command, its paths and its environment to a new file.
 */
#include "run_leases/game_start.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/text.hpp"
#include "data_location/paths.hpp"
#include "mod_package/holder_marker.hpp"
#include "run_leases/storage_error.hpp"

namespace varneth::run_leases {

namespace fs = std::filesystem;

namespace {

using base::quoted_text;

// Only bare option words are shown: a value may be a user name, a token or a path.
std::string redacted_arguments(std::vector<std::string> const& args) {
    std::string out = "[";
    for (std::size_t at = 0; at < args.size(); ++at) {
        auto const& word = args[at];
        // A word with "=" is hidden whole, since its value is part of it: `--width 800
        // --token=abc` is shown as "--width", "<redacted>", "<redacted>". Single-dash options are
        // hidden too.
        bool shown = word.size() > 1 && word.starts_with("--") && word.find('=') == std::string::npos;
        out += (at ? ", " : "") + quoted_text(shown ? word : "<redacted>");
    }
    return out + "]";
}

std::string status_line(std::string_view label, fs::path const& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return fmt::format("{}: {}: stat failed: {}\n", label, path.string(), base::system_error_text(errno));
    }
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so mode
    // 0100755 is shown as 755.
    return fmt::format("{}: {}: exists=true is-dir={} permissions={:o}\n", label, path.string(),
                       S_ISDIR(info.st_mode) ? "true" : "false", info.st_mode & 07777);
}

Result<std::string> report_text(GameCommand const& command, std::string const& error, fs::path const& home) {
    std::string text = fmt::format("program: {}\narguments (values redacted): {}\ncwd: {}\nerror: {}\n",
                                   quoted_text(command.program.string()), redacted_arguments(command.args),
                                   command.cwd ? "Some(" + quoted_text(command.cwd->string()) + ")" : "None", error);
    auto folder = TRY(mod_package::absolute_working_folder(command.cwd));
    text += status_line("program", command.program);
    text += status_line("working directory", folder);
    // Walks upwards from the program's folder while still inside the home, listing a possible
    // marker at each level. An absolute program path replaces `folder` in the join, so this works
    // for both forms. The root is its own parent, hence the break that ends the walk there.
    for (fs::path ancestor = (folder / command.program).parent_path(); lies_inside(ancestor, home);
         ancestor = ancestor.parent_path()) {
        text += status_line("completion marker candidate", ancestor / ".installed");
        if (ancestor == ancestor.parent_path()) {
            break;
        }
    }
    text += status_line("control socket fallback parent", "/tmp");
    for (auto const* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        std::optional<std::string> value;
        // A change the command makes to the variable wins over the launcher's own environment,
        // since the report is about what the child would have seen.
        if (auto change = command.own(name)) {
            value = *change;
        } else if (char const* own = ::getenv(name)) {
            value = own;
        }
        text += fmt::format("{}: {}\n", name, value ? "Some(" + quoted_text(*value) + ")" : "None");
        if (value) {
            text += status_line(name, *value);
        }
    }
    return text;
}

}  // namespace

std::string launch_failure_report(GameCommand const& command, std::string const& error, fs::path const& home) {
    // The lambda gives the TRY steps somewhere to return to: a failure while writing the log ends
    // up as text beside the launch error and never replaces it.
    auto written = [&]() -> Result<fs::path> {
        auto logs = home / "logs";
        TRY(base::create_folders(logs));
        auto now = std::chrono::system_clock::now().time_since_epoch();
        auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        if (nanoseconds < 0) {
            return fail("the system clock is before 1970");
        }
        // Process id and nanoseconds together keep the reports of several launchers, or of
        // repeated failures in one, apart. The file is then created for its owner alone, as it
        // holds paths and environment values.
        auto path = logs / fmt::format("launch-failure-{}-{}.log", ::getpid(), nanoseconds);
        auto file = TRY(base::create_new_file(path, 0600));
        auto text = TRY(report_text(command, error, home));
        TRY(base::write_all_and_sync(file.get(), text, path));
        return path;
    }();
    if (!written) {
        return fmt::format("{}; could not write launcher diagnostic log: {}", error, written.error());
    }
    return fmt::format("{}; diagnostic log: {}", error, written->string());
}

Result<base::Child> spawn_with_context(GameCommand const& command, Captured captured) {
    auto folder = TRY(mod_package::absolute_working_folder(command.cwd));
    // Asks for the bare reason because the messages below add the program and folder themselves.
    auto child = base::spawn(child_spec(command, captured), FailureText::ReasonOnly);
    if (child) {
        return child;
    }
    // A failed spawn doesn't tell whether the folder or the program was the cause, so the folder
    // is looked at afterwards; if it can be read, the program is named.
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return fail("open working directory {}: {}", folder.string(), base::system_error_text(errno));
    }
    return fail("execute {} (working directory {}): {}", command.program.string(), folder.string(), child.error());
}

namespace {

Result<base::Child> start(GameCommand& command, Captured captured) {
    if (auto recorded = command.own_value(k_game_command_variable)) {
        // The first word of the recorded command is the real game executable, which may differ
        // from `command.program`. It is resolved against the working folder, links included,
        // before its mark is read.
        auto argv = TRY(parse_argv_json(*recorded));
        auto folder = TRY(mod_package::absolute_working_folder(command.cwd));
        auto joined = folder / argv.front();
        auto program = base::canonical_path(joined);
        if (!program) {
            return fail("resolve game executable {}: {}", joined.string(), base::system_error_text(program.error()));
        }
        if (TRY(mod_package::program_has_holder_mark(*program))) {
            // FIXME: the runtime holder route (run record, control endpoint, hand-over)
            // comes with the runtime holder; until then such a build is refused here.
            return fail("{} starts through Varneth's runtime holder, which this launcher can't run yet.",
                        argv.front());
        }
    }
    // Taken out so that the child doesn't inherit the launcher's own record of the command.
    command.remove_env(k_game_command_variable);
    return spawn_with_context(command, captured);
}

}  // namespace

// Takes the command by value: `start` removes a variable from it, and the caller's copy stays as
// it was.
Result<base::Child> start_game_process(GameCommand command, Captured captured) {
    auto child = start(command, captured);
    if (!child) {
        return fail(launch_failure_report(command, child.error(), data_location::launcher_home()));
    }
    return child;
}

}  // namespace varneth::run_leases
