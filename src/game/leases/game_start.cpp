/*
 * Starts a game either through its runtime holder or as a plain child, and turns a failure of
 * either route into one sentence plus a log file. `start_game_process` passes its own copy of the
 * command to `start`, which cleans the environment, reads the recorded game and picks the route by
 * the mark in the real program. The holder route may still hand back a plain spec, which then goes
 * through the same spawn helper as the direct route. Errors travel up as text, and
 * `launch_failure_report` adds the log's path at the end.
 */
#include "game/leases/game_start.hpp"
#include "base/env.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <variant>

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"
#include "mod_package/holder/holder.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;

namespace {

using base::quoted_text;

// Only bare option words are shown: a value may be a user name, a token or a path.
std::string redacted_arguments(std::vector<std::string> const& args) {
    std::string out = "[";
    for (std::size_t at = 0; at < args.size(); ++at) {
        auto const& word = args[at];
        // A word must begin with two dashes and hold no equals sign to be shown. `--width` stays,
        // while `800`, `-v` and `--size=4` become `<redacted>`, the last because its value sits in
        // the same word.
        bool shown = word.size() > 1 && word.starts_with("--") && word.find('=') == std::string::npos;
        out += (at ? ", " : "") + quoted_text(shown ? word : "<redacted>");
    }
    return out + "]";
}

// A failed stat becomes part of the line instead of an error, since missing paths are just what
// the report is meant to show.
std::string status_line(std::string_view label, fs::path const& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return fmt::format("{}: {}: stat failed: {}\n", label, path.string(), base::system_error_text(errno));
    }
    // The mask keeps the set-id and sticky bits beside the nine permission bits, so a sticky,
    // world-writable folder prints 1777.
    return fmt::format("{}: {}: exists=true is-dir={} permissions={:o}\n", label, path.string(),
                       S_ISDIR(info.st_mode) ? "true" : "false", info.st_mode & 07777);
}

Result<std::string> report_text(GameCommand const& command, std::string const& error, fs::path const& home) {
    std::string text = fmt::format("program: {}\narguments (values redacted): {}\ncwd: {}\nerror: {}\n",
                                   quoted_text(command.program.string()), redacted_arguments(command.args),
                                   command.cwd ? "Some(" + quoted_text(command.cwd->string()) + ")" : "None", error);
    // Needed for the lines below: a relative program is looked up from this folder, and an
    // absolute one replaces it when the two are joined.
    auto folder = TRY(mod_package::holder::absolute_working_folder(command.cwd));
    text += status_line("program", command.program);
    text += status_line("working directory", folder);
    // Climbs from the program's folder for as long as it stays inside `home`, listing where a
    // `.installed` file could be. A program elsewhere gives no such lines.
    for (fs::path ancestor = (folder / command.program).parent_path(); lies_inside(ancestor, home);
         ancestor = ancestor.parent_path()) {
        text += status_line("completion marker candidate", ancestor / ".installed");
        // The root is its own parent, so the walk would never end if `home` were the root.
        if (ancestor == ancestor.parent_path()) {
            break;
        }
    }
    text += status_line("control socket fallback parent", "/tmp");
    for (auto const* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        std::optional<std::string> value;
        // The command's own change wins even when it is a removal: the child won't see the
        // variable, so the report says None although the launcher has a value.
        if (auto change = command.own(name)) {
            value = *change;
        } else if (auto own = base::env_raw(name)) {
            value = std::move(*own);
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
    // The steps run in a lambda so that a failing TRY ends only the log writing. Its reason is
    // then added to the start's error, which the caller gets in either case.
    auto written = [&]() -> Result<fs::path> {
        auto logs = home / "logs";
        TRY(base::create_folders(logs));
        auto now = std::chrono::system_clock::now().time_since_epoch();
        auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        if (nanoseconds < 0) {
            return fail("the system clock is before 1970");
        }
        // Process id and time together keep the logs of several failures apart.
        auto path = logs / fmt::format("launch-failure-{}-{}.log", ::getpid(), nanoseconds);
        // Readable by the owner alone from its creation, because the log holds paths and the error
        // text.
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

namespace {

// Starts the child, wording a failure with the folder it was to run in.
Result<base::Child> spawn_in(base::ChildSpec const& spec, fs::path const& folder) {
    // Asks for the bare reason, since the sentences below name the program and the folder
    // themselves.
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (child) {
        return child;
    }
    struct stat info;
    // A missing working folder and a missing program can fail a spawn with the same reason.
    // Looking at the folder afterwards tells which of the two to name.
    if (::stat(folder.c_str(), &info) != 0) {
        return fail("open working directory {}: {}", folder.string(), base::system_error_text(errno));
    }
    return fail("execute {} (working directory {}): {}", spec.program.string(), folder.string(), child.error());
}

}  // namespace

Result<base::Child> spawn_with_context(GameCommand const& command, Captured captured) {
    // Used for the wording of a failure; the child itself gets `command.cwd` as it stands.
    auto folder = TRY(mod_package::holder::absolute_working_folder(command.cwd));
    return spawn_in(child_spec(command, captured), folder);
}

namespace {

// What the holder is told to run: the game as the direct command would run it, with the
// whole environment it would see sorted by name. The launcher's secrets are left out,
// as `base::spawn` leaves them out of every child.
mod_package::holder::ProgramSpec program_spec(base::ChildSpec const& game) {
    // Reads `game.cwd` and `game.env` without a check. `start` sets the folder of the direct
    // command and `child_spec` fills the environment, so both are present on this route.
    mod_package::holder::ProgramSpec program{.executable = game.program.string(),
                                     .arguments = game.args,
                                     .environment = {},
                                     .directory = game.cwd->string(),
                                     .raw_windows = std::nullopt};
    for (auto const& entry : *game.env) {
        // An entry without an equals sign is taken whole as the name and then skipped, as it has
        // no value to pass on.
        auto equals = entry.find('=');
        std::string name = entry.substr(0, equals);
        if (equals != std::string::npos && !base::withheld_from_children(name)) {
            program.environment.emplace_back(std::move(name), entry.substr(equals + 1));
        }
    }
    std::ranges::sort(program.environment);
    return program;
}

// The game started through its runtime holder: the run record, the control channel
// and the hand-off; a program found without the mark after all starts as a plain
// command.
Result<base::Child> start_through_holder(GameCommand direct, fs::path const& folder, Captured captured,
                                         std::chrono::steady_clock::duration wait) {
    // Turns the holder library's error into plain text, so that TRY can return it from a function
    // with a different error type.
    auto words = [](mod_package::holder::ControlError const& error) { return error.text; };
    auto args = TRY(mod_package::holder::data_home(direct.view()));
    auto data = base::canonical_path(data_location::launcher_home());
    if (!data) {
        return fail(base::path_error(data_location::launcher_home(), data.error()));
    }
    // The same two roots go into the search for the game's trees and into the run record, so both
    // describe the same folders.
    std::array<fs::path, 2> roots{args.game_dir, args.home};
    auto trees = TRY(mod_package::holder::game_entry_trees(direct.program, *data, folder, args.options, roots).map_error(words));
    auto run = TRY(mod_package::holder::prepare_run_record(*data, trees, folder, roots).map_error(words));
    auto address = TRY(mod_package::holder::private_control_directory().map_error(words));
    // Built once and used twice: it is the process to start, and `program_spec` derives from it
    // what the holder is told to run.
    auto holder = child_spec(direct, captured);
    auto program = program_spec(holder);
    // Set after the record and the control folder are prepared, so the wait covers the hand-off
    // alone and not the work before it.
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto started = TRY(mod_package::holder::start_with_holder(holder, address, run, program, deadline).map_error(words));
    // Two outcomes count as success: a running child, or a spec still to be started as a plain
    // command.
    if (auto* child = std::get_if<base::Child>(&started)) {
        return std::move(*child);
    }
    auto& plain = std::get<base::ChildSpec>(started);
    // Set again so that the plain start has the streams and group the caller asked for, whatever
    // the returned spec carries.
    apply_captured(plain, captured);
    return spawn_in(plain, folder);
}

Result<base::Child> start(GameCommand& command, Captured captured, std::chrono::steady_clock::duration wait) {
    // No runtime-holder variable, inherited or set by the command, reaches a game: only
    // a marked program is handed a control channel, and only by the holder route.
    for (auto name : {mod_package::holder::k_runtime_holder_variable, mod_package::holder::k_runtime_entry_variable}) {
        // A recorded removal, not a mere absence, is what keeps the launcher's inherited value out
        // of the child.
        command.remove_env(name);
    }
    if (auto recorded = command.own_value(k_game_command_variable)) {
        auto argv = TRY(parse_argv_json(*recorded));
        auto folder = TRY(mod_package::holder::absolute_working_folder(command.cwd));
        // An absolute recorded program replaces the folder in this join. A relative one, such as
        // `bin/game` with the folder `/w`, becomes `/w/bin/game`.
        auto joined = folder / argv.front();
        auto program = base::canonical_path(joined);
        if (!program) {
            return fail("resolve game executable {}: {}", joined.string(), base::system_error_text(program.error()));
        }
        // Only a marked program takes the holder route, and then the recorded command runs without
        // what was put in front of it. An unmarked one falls through, and the command starts as
        // given, wrapper included.
        if (TRY(mod_package::holder::program_has_holder_mark(*program))) {
            GameCommand direct{.program = *program, .args = {argv.begin() + 1, argv.end()}, .cwd = folder,
                               .env = command.env};
            // Removed from the copy, because the holder is sent the environment built from it.
            direct.remove_env(k_game_command_variable);
            return start_through_holder(std::move(direct), folder, captured, wait);
        }
    }
    command.remove_env(k_game_command_variable);
    return spawn_with_context(command, captured);
}

}  // namespace

Result<base::Child> start_game_process(GameCommand command, Captured captured,
                                       std::chrono::steady_clock::duration holder_wait) {
    // `start` edits this copy of the command, so the caller's command stays unchanged and the
    // report describes the one that was tried.
    auto child = start(command, captured, holder_wait);
    // A failure is the user's sentence alone: no caller tells a missing program from a denied one.
    if (!child) {
        return fail(launch_failure_report(command, child.error(), data_location::launcher_home()));
    }
    return child;
}

}  // namespace varneth::leases
