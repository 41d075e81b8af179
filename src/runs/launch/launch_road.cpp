/*
 * Carries a launch from the request to the recorded play as a table of plain functions over one
 * LaunchContext. Each step works on what earlier ones left there, such as the instance, version,
 * session, command and leases, so the order of the rows matters. Predicates on the instance choose
 * between the Varneth and the Java rows. run_launch takes the whole table and run_launch_part a
 * slice of it, whose caller must already have filled in what the rows before it would have set.
 * What differs between front ends comes in through LaunchServices and GameRun.
 */
#include "runs/launch/launch_road.hpp"

#include <fmt/core.h>

#include <array>
#include <variant>

#include "base/process.hpp"
#include "content/mod_browser/installs/auto_update.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "runs/launch/game_environment.hpp"
#include "game/instances/installed_version.hpp"
#include "runs/launch/java_instance.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "game/leases/game_start.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/prepared_groups.hpp"
#include "services/account/accounts.hpp"
#include "services/account/token_store.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::launch {

namespace {

// Reads the instance that check_instance stores, so the answer means something only once that step
// has run or the caller has set the instance.
bool varneth_game(LaunchContext const& context) {
    return !context.instance.java;
}

bool java_game(LaunchContext const& context) {
    return context.instance.java.has_value();
}

// Also keeps update_registry_mods from calling an empty std::function, which would throw.
bool updates_mods(LaunchContext const& context) {
    return varneth_game(context) && context.services.update_mods != nullptr;
}

// The account the request names, once: a name that is no signed-in account fails
// before the version is chosen or anything is prepared for it.
Result<void> find_requested_account(LaunchContext& context) {
    auto const& account = context.request.account;
    // The whole road comes here twice, from check_instance and from read_sign_in. A part launch
    // skips the first, so the second call is needed there; otherwise the stored UUID makes it
    // return at once.
    if (!account || context.account_uuid) {
        return {};
    }
    auto found = account::find_account_by_uuid(account::load_accounts(), *account);
    if (!found) {
        return fail("No signed-in account {}. See `varneth-launcher account`.", *account);
    }
    context.account_uuid = found->uuid;
    return {};
}

Result<void> check_instance(LaunchContext& context) {
    auto const& request = context.request;
    // The view points into the request's own string, which the context keeps alive for the call.
    context.instance = TRY(instances::find_instance_strict(
        request.instance ? std::optional<std::string_view>(*request.instance) : std::nullopt));
    // Only what build_java_command can't use is refused; a server and extra arguments are passed
    // on to the Java game. An option that is present but empty still counts as given.
    if (context.instance.java &&
        (request.version || request.world || request.join || request.account || request.creative)) {
        return fail(varneth_only_options_text(context.instance));
    }
    return find_requested_account(context);
}

Result<void> choose_version(LaunchContext& context) {
    auto const& named = context.request.version;
    context.version = TRY(instances::installed_version_for_instance(
        context.instance, named ? std::optional<std::string_view>(*named) : std::nullopt));
    return {};
}

// The version's program runs to its end; any status but 0 is the preparation's failure.
preparation::ProgramRunner program_runner(LaunchServices const& services) {
    // Holds the services by reference, so the runner must not outlive the context they belong to.
    return [&services](leases::GameCommand const& program) -> Result<void> {
        // A program that could not be run fails here with the service's own sentence; the check
        // below is for one that ran and ended badly.
        auto status = TRY(services.run_program(program));
        if (status != 0) {
            return fail("{} exited with status {}", program.program.string(), status);
        }
        return {};
    };
}

// A version that must be prepared first is prepared as `prepare` prepares it, when
// its research lock pins the Minecraft files to prepare from (a version without one
// plays with the data its install left, as before); then the groups a prepared
// version lacks are completed.
Result<void> ready_prepared_data(LaunchContext& context) {
    auto base = version_store::native_build_base(context.version);
    // A refusal ends the launch with its own message before the settings are read or any
    // preparation begins.
    if (auto const* refused = std::get_if<version_store::NativeBuildBase::Refused>(&base.state)) {
        return fail(refused->message);
    }
    auto minecraft = settings::load_settings().minecraft_dir;
    // Both conditions must hold. A version that needs preparation but pins no files falls through
    // to the completion below, as does one whose base is ready.
    if (auto const* needed = std::get_if<version_store::NativeBuildBase::NeedsPreparation>(&base.state);
        needed && preparation::pins_minecraft_files(needed->version)) {
        auto const& services = context.services;
        TRY(preparation::prepare_installed_version(needed->version, minecraft, false,
                                                   {.progress = services.lines, .notes = services.lines},
                                                   program_runner(services)));
    }
    versions::prepare_version_data(context.version, minecraft);
    return {};
}

Result<void> update_registry_mods(LaunchContext& context) {
    auto updates = context.services.update_mods(context.instance);
    // The listener is optional and hears nothing when no mod changed.
    if (!updates.empty() && context.services.mods_updated) {
        context.services.mods_updated(updates);
    }
    return {};
}

Result<void> read_sign_in(LaunchContext& context) {
    TRY(find_requested_account(context));
    auto const& who = context.account_uuid;
    // The developer game is settled before any session is asked for. It leaves session empty even
    // when an account was named, and build_varneth_command later goes by this flag.
    context.offline = developer_offline_game(context.version);
    if (context.offline) {
        TRY(check_developer_single_player(context.version));
        return {};
    }
    // Playing without a session takes all three: no account named, the request's permission and no
    // account found. Without the permission an empty who goes to launch_session, whose failure
    // then ends the step.
    if (!who && context.request.offline_without_account && !account::find_account(account::load_accounts())) {
        context.offline_reason = std::string(i18n::tr("no Microsoft account is chosen."));
        return {};
    }
    context.session = TRY(context.services.launch_session(who));
    return {};
}

Result<void> build_varneth_command(LaunchContext& context) {
    auto const& request = context.request;
    auto const& instance = context.instance;
    auto command = game_child_environment(context.version);
    if (context.offline) {
        command.args.push_back("--developer-single-player");
        // Dropping these variables keeps session details in the launcher's own environment from
        // reaching a game that is meant to have none.
        for (auto const* name : {"VARNETH_SESSION_FILE", "VARNETH_ACCOUNT_SESSIONS", "VARNETH_LAUNCHER_EXE"}) {
            command.remove_env(name);
        }
        context.services.lines(offline_session_text());
    } else if (context.session) {
        // When read_sign_in left only an offline_reason, neither branch runs and the command names
        // no session at all.
        command.args.push_back("--session-file");
        command.args.push_back(context.session->session_file.string());
    }
    if (auto warning = account::take_account_notice()) {
        context.services.lines(*warning);
    }
    // The arguments the player set for every game (Settings, `game-args`).
    add_game_args(command);
    if (request.join) {
        TRY(add_join_arguments(command, *request.join));
    }
    if (request.world) {
        command.args.push_back("--world");
        command.args.push_back(*request.world);
    }
    if (request.server) {
        command.args.push_back("--server");
        command.args.push_back(join_target(instance.home, *request.server));
    }
    if (request.creative) {
        command.args.push_back("--creative");
    }
    {
        // An offline game joins no server, however the server was asked for.
        auto whole = command;
        // The extra arguments join only this copy, so that a --server typed among them is checked
        // too. The job takes them separately, and adding them to command itself would hand them
        // over twice.
        whole.args.insert(whole.args.end(), request.extra_args.begin(), request.extra_args.end());
        TRY(check_offline_session(whole));
    }
    // Must come before the move into the job, while command still holds its program. The pairs
    // stay in the context because record_play gives them to the post-exit command.
    context.hooks = instance_hook_env(instance, command.program);
    VarnethLaunchJob job{.instance = instance, .command = std::move(command), .extra_args = request.extra_args,
                         .env = context.hooks};
    // Consent given in the request wins, so the player isn't asked again. With neither consent nor
    // a way to ask, the job keeps its default policy.
    if (request.allow_jar_downloads) {
        job.jar_policy.kind = port::jar_cache::JarDownloadPolicy::Kind::Allowed;
    } else if (context.services.ask_jar_downloads) {
        job.jar_policy = {.kind = port::jar_cache::JarDownloadPolicy::Kind::Asked,
                          .ask = context.services.ask_jar_downloads};
    }
    auto const& shown = context.services.command_steps;
    // The wrapper gives the callee something it can call at any time, even when the front end
    // shows no steps.
    context.command = TRY(finish_varneth_launch(std::move(job), [&shown](std::string const& step) {
        if (shown) shown(step);
    }));
    return {};
}

Result<void> build_java_command(LaunchContext& context) {
    auto services = TRY(standard_java_launch_services(std::nullopt, context.services.installs_stop_on_signals));
    JavaPlayJob job{.instance = context.instance, .server = std::nullopt, .extra_args = context.request.extra_args};
    // The server is looked up in the list under this instance's home, as for a Varneth game.
    if (context.request.server) {
        job.server = join_target(context.instance.home, *context.request.server);
    }
    // The plan's lines never carry the command's arguments.
    auto play = TRY(java_play_command(job, java_game_data(), services, context.services.lines));
    context.command = std::move(play.command);
    // Kept for record_play, which runs the post-exit command for Java games too.
    context.hooks = std::move(play.hooks);
    return {};
}

Result<void> take_run_leases(LaunchContext& context) {
    auto leased = TRY(leases::prepare_game_launch(context.command));
    // A warning doesn't stop the launch; the game goes on with the command that came back.
    if (leased.warning) {
        context.services.warning(*leased.warning);
    }
    // The context owns the leases from here on, so they outlast this step and stay until
    // watch_game drops them.
    context.leased = std::move(leased);
    return {};
}

Result<void> start_game(LaunchContext& context) {
    // Taken before the start, so the recorded time includes starting the process. The caller must
    // have set game by now, as it is used without a check.
    context.started = std::chrono::steady_clock::now();
    // Starts the command that came back with the leases, not the one in context.command.
    return context.game->start(context.leased->command);
}

Result<void> watch_game(LaunchContext& context) {
    auto status = context.game->watch();
    // The folders are free once the game has ended.
    context.leased.reset();
    // Unwrapped only after the reset, so a failed watch has let go of the folders as well.
    context.status = TRY(std::move(status));
    return {};
}

// Play time and the post-exit command; neither stops the launch, which has ended. A
// game the launcher stopped watching gets the time played so far, and no post-exit
// command while it still runs.
Result<void> record_play(LaunchContext& context) {
    // The cast drops the fraction: 59.9 seconds are recorded as 59. A steady clock keeps changes
    // of the system time out of the sum.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - context.started);
    if (auto saved = instances::record_play_time(context.instance.id, static_cast<std::uint64_t>(seconds.count()));
        !saved) {
        context.services.lines(fmt::format("Play time not saved: {}", saved.error()));
    }
    // A context without a game counts as ended, so its post-exit command runs.
    if (!context.game || !context.game->left_running()) {
        run_post_exit_command(context.instance.launch, context.instance.folder, context.hooks);
    }
    return {};
}

// One road for window, command line and MCP, each step named (the command, the folder marks) so a failure says where.
constexpr std::array<LaunchStep, 11> k_steps{{
    {"checking the instance", "Checking the instance…", check_instance},
    {"choosing the version", "Choosing the version…", choose_version, varneth_game},
    {"checking the game's assets", "Checking the game's assets…", ready_prepared_data, varneth_game},
    {"updating registry mods", "Updating registry mods…", update_registry_mods, updates_mods},
    {"reading the sign-in", "Reading the sign-in…", read_sign_in, varneth_game},
    {"building the command", "Building the command…", build_varneth_command, varneth_game},
    {"building the command", "Building the command…", build_java_command, java_game},
    {"taking the run leases", "Marking the game's folders as in use…", take_run_leases},
    {"starting the game", "Starting the game…", start_game},
    {"watching the game", "Playing…", watch_game},
    {"recording the play", "Recording the play time…", record_play},
}};

}  // namespace

std::span<LaunchStep const> launch_steps() {
    // The table is a constant of the program, so the span stays valid for as long as the caller
    // likes.
    return k_steps;
}

std::span<LaunchStep const> launch_part(RoadPart part) {
    // The table's rows: 2 to 4 ready the game, 5 to 8 build the command and start it.
    std::span<LaunchStep const> steps = k_steps;
    // The arguments are an offset and a count: (2, 3) is rows 2, 3 and 4, and (5, 4) is rows 5 to
    // 8, with both building rows, of which the predicates pick one. Adding or moving a row shifts
    // these numbers. The first two and last two rows belong to neither part and are left to the
    // caller.
    return part == RoadPart::ReadyGame ? steps.subspan(2, 3) : steps.subspan(5, 4);
}

Result<void, base::StepFailure> run_launch_part(LaunchContext& context, RoadPart part,
                                                std::function<void(LaunchStep const& step)> const& progress) {
    return base::run_named_steps(launch_part(part), context, progress);
}

bool traced_on_terminal(LaunchStep const& step) {
    // Steps are told apart by their function, not their name, so rewording a row changes nothing
    // here.
    return step.run == ready_prepared_data || step.run == read_sign_in;
}

std::string varneth_only_options_text(instances::Instance const& instance) {
    return fmt::format("{} plays Minecraft: Java Edition: --version, --world, --creative, --join and --account are "
                       "for Varneth instances.",
                       instance.name);
}

std::function<std::vector<std::string>(instances::Instance const&)> terminal_mod_updates(
    mod_browser::installs::ShaderApiOf shader_api) {
    // The closure takes over shader_api, since it is called long after this function has returned.
    return [shader_api = std::move(shader_api)](instances::Instance const& instance) {
        mod_browser::installs::refresh_mod_index_async(instance.home);
        // A setting that was never chosen counts as on. The pass below is called even when it is
        // off and is told so through enabled.
        auto enabled = settings::load_settings().mods_auto_update.value_or(true);
        return mod_browser::installs::auto_update_instance_mods(
            instance, enabled, [](std::string const& project) { play_progress_line("updating " + project); },
            shader_api);
    };
}

LaunchServices standard_launch_services() {
    // update_mods, ask_jar_downloads and command_steps stay empty here. The steps take that as:
    // skip the row, don't ask, show nothing.
    LaunchServices services;
    services.launch_session = [](std::optional<std::string> const& who) {
        // The token store is fetched at each call, not when the services are put together.
        return account::launch_session(*account::token_store().store, who, account::default_sign_in_services());
    };
    auto to_stderr = [](std::string const& line) {
        fmt::print(stderr, "{}\n", line);
        std::fflush(stderr);
    };
    services.lines = to_stderr;
    // Copies to_stderr, because the local is gone by the time the service is called.
    services.mods_updated = [to_stderr](std::vector<std::string> const& updates) {
        for (auto const& line : updates) to_stderr(line);
    };
    services.warning = [](std::string const& line) {
        fmt::print(stderr, "warning: {}\n", line);
        std::fflush(stderr);
    };
    services.run_program = [](leases::GameCommand const& program) -> Result<std::uint32_t> {
        // The program gets leases of its own, held by this local until the wait below is over.
        auto leased = TRY(leases::prepare_game_launch(program));
        auto child = leases::start_game_process(leased.command, leases::Captured::No);
        if (!child) {
            return fail("Could not start {}: {}", program.program.string(), child.error());
        }
        auto status = child->wait();
        if (!status) {
            return fail("Could not start {}: {}", program.program.string(), status.error());
        }
        // A negative code would turn into a large positive number, still not the 0 that
        // program_runner takes as success.
        return static_cast<std::uint32_t>(status->code);
    };
    return services;
}

Result<base::ExitStatus, base::StepFailure> run_launch(LaunchContext& context,
                                                       std::function<void(LaunchStep const& step)> const& progress) {
    TRY(base::run_named_steps(launch_steps(), context, progress));
    // The status is there whenever the steps succeeded: watch_game has no predicate that could
    // skip it, and it fails if it has no status to store.
    return *context.status;
}

}  // namespace varneth::launch
