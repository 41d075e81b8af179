// The pieces of a Varneth game's command that the launch road (`launch_road.hpp`) and
// the window's profile stage share: the arguments that join a server or a friend, the
// check that no mod package needs Java jars this launcher can't fetch yet, the
// instance's home, and the last stage that readies the home and applies the launch
// options.
// Thread rule: the launching thread; progress lines go to standard error.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "runs/launch/launch_options.hpp"
#include "game/leases/game_command.hpp"
#include "content/port/jar_cache/jar_cache.hpp"

namespace varneth::launch {

// "Varneth: Play: {step}…" and a line feed on standard error.
void play_progress_line(std::string_view step);

// What Play says when the player stopped the instance's pre-launch command.
std::string prelaunch_stopped_message();

// The address of the server the text names in the folder's server list (a 1-based
// position, optionally with "+", or a name or address in any ASCII case), else
// "No server {text} in the list".
Result<std::string> find_server_entry(std::filesystem::path const& game_folder, std::string_view text);
// What `play --server` joins: the entry's address when the text names one of the
// instance's list, else the text itself (an address typed out).
std::string join_target(std::filesystem::path const& game_folder, std::string_view text);

// Appends `--server` and "friend:{code}" (white space removed) when the code decodes;
// else the decoder's sentence.
Result<void> add_join_arguments(leases::GameCommand& command, std::string_view code);

// The launch options' environment set, then: nothing to do for a help run; the Java
// jars that the enabled mod packages beside the program or in the data home's
// `varneth-mods` or `varneth-native-mods` name made ready in the data home's jar
// cache, missing ones downloaded from Modrinth only as the policy allows (refused
// unless the caller has the user's consent); else the jar cache's sentence.
Result<void> prepare_launch_jars(leases::GameCommand& command, instances::Launch const& launch,
                                 port::jar_cache::JarDownloadPolicy const& policy = {});

// The last stage of a Varneth instance's launch: its home readied, the extra
// arguments and pairs added, the jars checked and the launch options applied. The
// progress steps go to `progress` translated and to standard error.
struct VarnethLaunchJob {
    instances::Instance instance;
    leases::GameCommand command;
    std::vector<std::string> extra_args{};
    EnvPairs env{};
    std::optional<std::filesystem::path> profile_folder{};
    // Whether missing jars may be downloaded (only with the user's consent).
    port::jar_cache::JarDownloadPolicy jar_policy{};
};
Result<leases::GameCommand> finish_varneth_launch(VarnethLaunchJob job,
                                                      std::function<void(std::string const&)> const& progress);

// The instance's home made ready for the command (working folder, VARNETH_HOME).
Result<void> prepare_instance_home(leases::GameCommand& command, instances::Instance const& instance);

}  // namespace varneth::launch
