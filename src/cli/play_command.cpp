#include "cli/play_command.hpp"

#include <signal.h>

#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "game/launch/game_environment.hpp"
#include "game/game_log/game_logs.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/lookup.hpp"
#include "game/launch/installed_version.hpp"
#include "game/launch/launch_road.hpp"
#include "game/launch/varneth_launch.hpp"
#include "game/leases/game_start.hpp"
#include "game/leases/launch_leases.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace fs = std::filesystem;

namespace {

// Ignores SIGINT and SIGQUIT while a foreground program runs, as a shell does, and
// puts the old dispositions back. The child starts with every signal at its default.
class ShellSignals {
public:
    ShellSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &m_interrupt);
        ::sigaction(SIGQUIT, &ignore, &m_quit);
    }
    ShellSignals(ShellSignals const&) = delete;
    ShellSignals& operator=(ShellSignals const&) = delete;
    ~ShellSignals() {
        ::sigaction(SIGINT, &m_interrupt, nullptr);
        ::sigaction(SIGQUIT, &m_quit, nullptr);
    }

private:
    struct sigaction m_interrupt {};
    struct sigaction m_quit {};
};

// The terminal's way of running a game: in the foreground, on the terminal, with the
// shell's signals ignored while it runs.
class ForegroundRun : public launch::GameRun {
public:
    Result<void> start(leases::GameCommand const& command) override {
        m_program = command.program;
        m_signals.emplace();
        auto child = leases::start_game_process(command, leases::Captured::No);
        if (!child) {
            m_signals.reset();
            return fail("Could not start {}: {}", m_program.string(), child.error());
        }
        m_child.emplace(std::move(*child));
        return {};
    }

    Result<base::ExitStatus> watch() override {
        auto status = m_child->wait();
        m_signals.reset();
        if (!status) {
            return fail("Could not start {}: {}", m_program.string(), status.error());
        }
        return *status;
    }

private:
    fs::path m_program;
    std::optional<ShellSignals> m_signals;
    std::optional<base::Child> m_child;
};

launch::LaunchRequest play_request(Command const& command) {
    return {.instance = command.text("instance"),
            .version = command.text("version"),
            .account = command.text("account"),
            .join = command.text("join"),
            .world = command.text("world"),
            .creative = command.flag("creative"),
            .server = command.text("server"),
            .extra_args = command.texts("arg"),
            .allow_jar_downloads = command.flag("allow_jar_downloads")};
}

}  // namespace

RunResult run_game_and_wait(leases::GameCommand const& command) {
    auto leased = TRY(leases::prepare_game_launch(command));
    if (leased.warning) {
        print_warning_line(*leased.warning);
    }
    ForegroundRun run;
    TRY(run.start(leased.command));
    auto status = TRY(run.watch());
    return static_cast<std::uint32_t>(status.code);
}

RunResult run_play(Command const& command, bool) {
    return play_in_foreground(play_request(command));
}

RunResult play_in_foreground(launch::LaunchRequest request) {
    auto services = launch::standard_launch_services();
    services.warning = [](std::string const& line) { print_warning_line(line); };
    services.run_program = [](leases::GameCommand const& program) { return run_game_and_wait(program); };
    ForegroundRun run;
    launch::LaunchContext context{.request = std::move(request), .services = std::move(services), .game = &run};
    // The slow steps show as "Varneth: Play: {step}…" on standard error, as they always
    // have; a failure prints its step's own sentence, as it always has.
    auto status = launch::run_launch(context, [](launch::LaunchStep const& step) {
        if (launch::traced_on_terminal(step)) {
            launch::print_play_step(step.name);
        }
    });
    if (!status) {
        return fail(std::move(status.error().sentence));
    }
    return static_cast<std::uint32_t>(status->code);
}

RunResult run_server(Command const& command, bool) {
    auto settings = TRY(settings::read_settings_file());
    std::string version;
    if (auto given = command.text("version")) {
        version = *given;
    } else {
        auto instance = instances::current_instance();
        version = TRY(launch::installed_version_for_instance(instance));
    }
    fs::path folder;
    if (auto dir = command.path("dir")) {
        folder = *dir;
    } else if (settings.server_dir) {
        folder = *settings.server_dir;
    } else {
        folder = data_location::launcher_home() / "server";
    }
    auto server = TRY(launch::native_server_args(version, folder, command.flag("accept_eula")));
    if (auto jars = launch::prepare_launch_jars(server, {}); !jars) {
        return fail(jars.error());
    }
    return run_game_and_wait(server);
}

RunResult run_logs(Command const& command, bool json) {
    auto lines = command.number("lines").value_or(100);
    auto log = TRY(game_log::collect_crash_logs(lines, command.flag("crash")));
    if (json) {
        nlohmann::ordered_json value;
        value["path"] = log.path.string();
        value["text"] = log.text;
        TRY(print_json(value));
        return 0u;
    }
    std::fwrite(log.text.data(), 1, log.text.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
