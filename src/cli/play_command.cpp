#include "cli/play_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include "cli/records.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "runs/launch/game_environment.hpp"
#include "game/game_log/game_logs.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/installed_version.hpp"
#include "runs/launch/launch_road.hpp"
#include "runs/launch/tracked_child.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "game/version_store/version_store.hpp"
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

// The launcher's own end while it watches a game: a kill (SIGTERM) or a closed
// terminal (SIGHUP). The game runs in a process group of its own, so neither reaches
// it; the handlers only note the signal and wake the watch through a pipe, as the
// game's end (SIGCHLD) does. Installed before the game starts, so no end is missed.
class LauncherEnd {
public:
    LauncherEnd() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        m_read.reset(fds[0]);
        m_write.reset(fds[1]);
        s_wake = fds[1];
        s_signal = 0;
        struct sigaction noted {};
        noted.sa_handler = &note;
        noted.sa_flags = SA_RESTART;
        ::sigemptyset(&noted.sa_mask);
        ::sigaction(SIGTERM, &noted, &m_term);
        ::sigaction(SIGHUP, &noted, &m_hang_up);
        noted.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &noted, &m_child);
    }
    LauncherEnd(LauncherEnd const&) = delete;
    LauncherEnd& operator=(LauncherEnd const&) = delete;
    ~LauncherEnd() {
        if (m_read.get() < 0) {
            return;
        }
        ::sigaction(SIGTERM, &m_term, nullptr);
        ::sigaction(SIGHUP, &m_hang_up, nullptr);
        ::sigaction(SIGCHLD, &m_child, nullptr);
        s_wake = -1;
    }

    // The signal that asked the launcher to end, or 0.
    static int signal() { return s_signal; }

    // Until a signal came; without the pipe, returns at once (the caller then waits
    // plainly).
    bool wait() const {
        if (m_read.get() < 0) {
            return false;
        }
        pollfd ready{m_read.get(), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
        char drained[64];
        while (::read(m_read.get(), drained, sizeof drained) > 0) {
        }
        return true;
    }

private:
    static void note(int number) {
        int saved = errno;
        if (number != SIGCHLD) {
            s_signal = number;
        }
        if (s_wake >= 0) {
            char byte = 0;
            static_cast<void>(::write(s_wake, &byte, 1));
        }
        errno = saved;
    }

    static inline volatile std::sig_atomic_t s_signal = 0;
    static inline volatile std::sig_atomic_t s_wake = -1;
    base::UniqueFd m_read;
    base::UniqueFd m_write;
    struct sigaction m_term {};
    struct sigaction m_hang_up {};
    struct sigaction m_child {};
};

// The terminal's way of running a game: in the foreground, on the terminal, with the
// shell's signals ignored while it runs. Should the launcher be told to end first, it
// stops watching and leaves the game running: the road then records the time played
// up to now, and the launcher ends as that signal's status says.
class ForegroundRun : public launch::GameRun {
public:
    Result<void> start(leases::GameCommand const& command) override {
        m_program = command.program;
        m_signals.emplace();
        m_end.emplace();
        auto child = leases::start_game_process(command, leases::Captured::No);
        if (!child) {
            m_end.reset();
            m_signals.reset();
            return fail("Could not start {}: {}", m_program.string(), child.error());
        }
        m_child.emplace(std::move(*child));
        return {};
    }

    Result<base::ExitStatus> watch() override {
        auto status = watch_until_an_end();
        m_end.reset();
        m_signals.reset();
        if (!status) {
            return fail("Could not start {}: {}", m_program.string(), status.error());
        }
        return *status;
    }

    bool left_running() const override { return m_left_running; }

private:
    Result<base::ExitStatus> watch_until_an_end() {
        for (;;) {
            if (auto ended = TRY(m_child->try_wait())) {
                return *ended;
            }
            if (int signal = LauncherEnd::signal()) {
                m_left_running = true;
                return base::ExitStatus{.code = 128 + signal, .signal = signal};
            }
            if (!m_end->wait()) {
                return m_child->wait();
            }
        }
    }

    fs::path m_program;
    std::optional<ShellSignals> m_signals;
    std::optional<LauncherEnd> m_end;
    std::optional<base::Child> m_child;
    bool m_left_running = false;
};

launch::LaunchRequest play_request(Command const& command) {
    return {.instance = command[common_args::instance],
            .version = command[play_args::version],
            .account = command[play_args::account],
            .join = command[play_args::join],
            .world = command[play_args::world],
            .creative = command[play_args::creative],
            .server = command[play_args::server],
            .extra_args = command[play_args::arg],
            .allow_jar_downloads = command[play_args::allow_jar_downloads]};
}

}  // namespace

RunResult run_game_and_wait(leases::GameCommand const& command) {
    auto leased = TRY(launch::lease_command(command));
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
    services.update_mods = launch::terminal_mod_updates(game_shader_api::current_shader_api_for);
    services.warning = [](std::string const& line) { print_warning_line(line); };
    services.run_program = [](leases::GameCommand const& program) { return run_game_and_wait(program); };
    services.installs_stop_on_signals = true;
    ForegroundRun run;
    launch::LaunchContext context{.request = std::move(request), .services = std::move(services), .game = &run};
    // The slow steps show as "Varneth: Play: {step}…" on standard error, as they always
    // have; a failure prints its step's own sentence, as it always has.
    auto status = launch::run_launch(context, [](launch::LaunchStep const& step) {
        if (launch::traced_on_terminal(step)) {
            launch::play_progress_line(step.name);
        }
    });
    if (!status) {
        return fail(std::move(status.error().sentence));
    }
    return static_cast<std::uint32_t>(status->code);
}

RunResult run_server(Command const& command, bool) {
    auto settings = TRY(settings::read_settings_file());
    // A named version must be installed, and is checked before the folder is touched;
    // without one, the default installed version serves.
    auto given = command[play_args::version];
    auto version = TRY(version_store::installed_version_or_hint(
        given ? std::optional<std::string_view>(*given) : std::nullopt));
    fs::path folder;
    if (auto dir = command[play_args::dir]) {
        folder = *dir;
    } else if (settings.server_dir) {
        folder = *settings.server_dir;
    } else {
        folder = data_location::launcher_home() / "server";
    }
    auto server = TRY(launch::native_server_args(version, folder, command[play_args::accept_eula]));
    port::jar_cache::JarDownloadPolicy policy{.kind = command[play_args::allow_jar_downloads]
                                                    ? port::jar_cache::JarDownloadPolicy::Kind::Allowed
                                                    : port::jar_cache::JarDownloadPolicy::Kind::Refused};
    if (auto jars = launch::prepare_launch_jars(server, {}, policy); !jars) {
        return fail(jars.error());
    }
    return run_game_and_wait(server);
}

RunResult run_logs(Command const& command, bool json) {
    auto lines = command[play_args::lines].value_or(100);
    // The game writes its log in its own game folder: a Java instance's is not Varneth's.
    auto folder = TRY(instance_home_for(command[common_args::instance]));
    auto log = TRY(game_log::collect_crash_logs(folder, lines, command[play_args::crash], game_log::k_log_line_shown));
    if (json) {
        nlohmann::ordered_json value;
        value["path"] = log.path.string();
        value["text"] = log.text;
        TRY(print_json(value));
        return 0u;
    }
    // A terminal is shown the log as every text is shown it, its controls escaped: a NUL
    // a crash left or an escape sequence a chat line carried never reaches it raw. Into
    // a file or a pipe the log goes byte for byte.
    if (::isatty(STDOUT_FILENO) == 1) {
        print_text(log.text);
        return 0u;
    }
    std::fwrite(log.text.data(), 1, log.text.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
