/*
 * Turns a launch job into the final game command, and holds the helpers that work out which server
 * or friend to join. The command is built up in place: first the profile or instance home, then
 * the job's own arguments and variables, then the jars, and last the launch options. The jar step
 * reads the data home from the command itself, so whatever can change that home has to be applied
 * before it. The first failing step ends the launch with its error.
 */
#include "runs/launch/varneth_launch.hpp"

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/text.hpp"
#include "friends/invite_code.hpp"
#include "services/i18n/i18n.hpp"
#include "runs/launch/launch_jars.hpp"
#include "runs/launch/pack_profile.hpp"
#include "game/instances/removal.hpp"
#include "mod_package/holder/data_home.hpp"
#include "game/server_list/server_list.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

void play_progress_line(std::string_view step) {
    fmt::print(stderr, "Varneth: Play: {}\u2026\n", step);
}

std::string prelaunch_stopped_message() {
    return std::string(i18n::tr("The pre-launch command was stopped, so the game did not start."));
}

Result<std::string> find_server_entry(fs::path const& game_folder, std::string_view given) {
    auto list = TRY(server_list::load_server_list(game_folder));
    return TRY(server_list::find_server_entry(list, given)).server.address;
}

std::string join_target(fs::path const& game_folder, std::string_view text) {
    auto found = find_server_entry(game_folder, text);
    // A list that can't be loaded and a name that isn't in it end alike: the text is used as the
    // address, as typed.
    return found ? *found : std::string(text);
}

Result<void> add_join_arguments(leases::GameCommand& command, std::string_view code) {
    // Decoding only checks the code. The argument carries the code's own text, and a bad code
    // leaves the command unchanged.
    auto decoded = friends::decode_invite(code);
    if (auto const* error = std::get_if<friends::InviteError>(&decoded)) {
        return fail(std::string(friends::invite_error_text(*error)));
    }
    command.args.push_back("--server");
    command.args.push_back("friend:" + friends::without_white_space(code));
    return {};
}

Result<void> prepare_launch_jars(leases::GameCommand& command, instances::Launch const& launch,
                                 port::jar_cache::JarDownloadPolicy const& policy) {
    // These go in first because the home below is worked out from the command.
    for (auto const& [name, value] : launch.env) {
        command.set_env(name, value);
    }
    auto args = mod_package::holder::data_home(command.view());
    if (!args) {
        return fail("{}: {}", command.program.string(), args.error());
    }
    // A call for help succeeds here without the program being looked up or a jar being fetched.
    if (mod_package::holder::asks_for_help(*args)) {
        return {};
    }
    auto folder = mod_package::holder::absolute_working_folder(command.cwd);
    if (!folder) {
        return fail("{}: {}", command.program.string(), folder.error());
    }
    // A relative program is taken from the working folder: "/games/a" and "bin/run" give
    // "/games/a/bin/run". An absolute one replaces the folder, by the path operator's rule.
    auto program = base::canonical_path(*folder / command.program);
    if (!program) {
        return fail("{}: {}", command.program.string(), base::system_error_text(program.error()));
    }
    return fetch_launch_jars(args->home, program->parent_path() / "varneth-native-mods", policy);
}

Result<void> prepare_instance_home(leases::GameCommand& command, instances::Instance const& instance) {
    if (!instance.java && (instance.kind == instances::InstanceKind::Port || instance.kind == instances::InstanceKind::Pack)) {
        TRY(apply_instance_profile(command, instance.folder));
    }
    // A scratch spec for the instance code to fill. Only its working folder and VARNETH_HOME are
    // carried back to the command; other changes to it are dropped.
    base::ChildSpec spec{.program = command.program, .cwd = command.cwd};
    TRY(instances::prepare_instance_home(spec, instance));
    if (spec.cwd) {
        command.cwd = spec.cwd;
    }
    if (spec.env) {
        for (auto const& entry : *spec.env) {
            if (entry.starts_with("VARNETH_HOME=")) {
                // The prefix with its equals sign is 13 characters, so "VARNETH_HOME=/data/a" sets
                // "/data/a".
                command.set_env("VARNETH_HOME", entry.substr(13));
            }
        }
    }
    return {};
}

Result<leases::GameCommand> finish_varneth_launch(VarnethLaunchJob job,
                                                      std::function<void(std::string const&)> const& progress) {
    // The callback must hold a function, since calling an empty one throws.
    progress(std::string(i18n::tr("Applying the instance's profile…")));
    play_progress_line("applying the instance's profile");
    // A profile folder named by the job replaces the whole instance step, so no working folder or
    // VARNETH_HOME is taken from the instance then.
    if (job.profile_folder) {
        TRY(apply_instance_profile(job.command, *job.profile_folder));
    } else {
        TRY(prepare_instance_home(job.command, job.instance));
    }
    for (auto& argument : job.extra_args) {
        job.command.args.push_back(std::move(argument));
    }
    for (auto const& [name, value] : job.env) {
        job.command.set_env(name, value);
    }
    progress(std::string(i18n::tr("Preparing Java jars…")));
    play_progress_line("preparing Java jars");
    // Has to follow the job's arguments and variables, or the jars could be fetched for another
    // home than the game will use.
    TRY(prepare_launch_jars(job.command, job.instance.launch, job.jar_policy));
    return apply_launch_options(std::move(job.command), job.instance.launch);
}

}  // namespace varneth::launch
