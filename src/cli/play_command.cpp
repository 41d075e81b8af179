#include "cli/play_command.hpp"

#include <signal.h>

#include <chrono>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/account/token_store.hpp"
#include "game/launch/game_environment.hpp"
#include "game/game_log/game_logs.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "game/launch/installed_version.hpp"
#include "game/launch/java_instance.hpp"
#include "game/launch/launch_options.hpp"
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

// The game's result after play time and the post-exit command. A game that could not
// be started played no time, and its post-exit command does not run: nothing exited.
RunResult finish_play(instances::Instance const& instance, launch::EnvPairs const& hooks, RunResult result,
                      std::chrono::steady_clock::time_point started) {
    if (!result) {
        return result;
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (auto saved = instances::record_play_time(instance.id, static_cast<std::uint64_t>(seconds.count())); !saved) {
        fmt::print(stderr, "Play time not saved: {}\n", saved.error());
    }
    launch::run_post_exit_command(instance.launch, instance.folder, hooks);
    return result;
}

Result<leases::GameCommand> varneth_game_command(Command const& command, instances::Instance const& instance) {
    std::optional<std::string> who;
    if (auto text = command.text("account")) {
        auto found = account::find_account_by_uuid(account::load_accounts(), *text);
        if (!found) {
            return fail("No signed-in account {}. See `varneth-launcher account`.", *text);
        }
        who = found->uuid;
    }
    auto chosen = instance;
    if (auto version = command.text("version")) {
        chosen.version = *version;
    }
    auto version = TRY(launch::installed_version_for_instance(chosen));
    auto& store = *account::token_store().store;
    auto game = TRY(launch::launch_with_account(version, who, {store, account::default_sign_in_services()}));
    TRY(launch::prepare_instance_home(game, instance));
    if (auto join = command.text("join")) {
        TRY(launch::invite_server_argument(game, *join));
    }
    if (auto world = command.text("world")) {
        game.args.push_back("--world");
        game.args.push_back(*world);
    }
    if (auto server = command.text("server")) {
        game.args.push_back("--server");
        game.args.push_back(launch::server_address_for_instance(instance.home, *server));
    }
    if (command.flag("creative")) {
        game.args.push_back("--creative");
    }
    for (auto const& argument : command.texts("arg")) {
        game.args.push_back(argument);
    }
    TRY(launch::check_offline_session(game));
    return game;
}

RunResult play_java(Command const& command, instances::Instance const& instance) {
    auto services = TRY(launch::standard_java_launch_services(std::nullopt));
    launch::JavaPlayJob job{.instance = instance, .server = std::nullopt, .extra_args = command.texts("arg")};
    if (auto given = command.text("server")) {
        job.server = launch::server_address_for_instance(instance.home, *given);
    }
    // Progress lines go to standard error; they never carry the command's arguments.
    auto progress = [](std::string const& line) { fmt::print(stderr, "{}\n", line); };
    auto play = TRY(launch::java_play_command(job, launch::java_game_data(), services, progress));
    auto started = std::chrono::steady_clock::now();
    return finish_play(instance, play.hooks, run_game_and_wait(play.command), started);
}

}  // namespace

RunResult run_game_and_wait(leases::GameCommand const& command) {
    auto leased = TRY(leases::prepare_game_launch(command));
    if (leased.warning) {
        print_warning_line(*leased.warning);
    }
    ShellSignals signals;
    auto child = leases::start_game_process(leased.command, leases::Captured::No);
    if (!child) {
        return fail("Could not start {}: {}", command.program.string(), child.error());
    }
    auto status = child->wait();
    if (!status) {
        return fail("Could not start {}: {}", command.program.string(), status.error());
    }
    return static_cast<std::uint32_t>(status->code);
}

RunResult run_play(Command const& command, bool) {
    auto reference = command.text("instance");
    auto instance = TRY(instances::find_instance_strict(reference ? std::optional<std::string_view>(*reference)
                                                                  : std::nullopt));
    if (instance.java) {
        for (auto const* varneth_only : {"version", "world", "join", "account"}) {
            if (command.text(varneth_only) || command.flag("creative")) {
                return fail("{} plays Minecraft: Java Edition: --version, --world, --creative, --join and --account "
                            "are for Varneth instances.",
                            instance.name);
            }
        }
        return play_java(command, instance);
    }
    auto game = TRY(varneth_game_command(command, instance));
    auto started = std::chrono::steady_clock::now();
    auto hooks = launch::instance_hook_env(instance, game.program);
    for (auto const& [name, value] : hooks) {
        game.set_env(name, value);
    }
    if (auto jars = launch::prepare_launch_jars(game, instance.launch); !jars) {
        return fail(jars.error());
    }
    auto final_command = launch::apply_launch_options(std::move(game), instance.launch);
    return finish_play(instance, hooks, run_game_and_wait(final_command), started);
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
