// An instance's launch options applied to a prepared game command: a pre-launch shell
// command, a wrapper, GameMode, MangoHud, the dedicated-GPU switch and its own
// environment; the variables that describe the instance to the game and its hooks; the
// post-exit command.
//
// No shell ever runs the game command itself: only the user's own pre-launch and
// post-exit texts go through /bin/sh, and the game follows the pre-launch script by
// `exec "$@"` with its arguments passed as they are.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <string>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/process.hpp"
#include "game/instances/instance.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::launch {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct LinuxTools {
    bool gamemode = false;
    bool mangohud = false;
    bool gpu = false;
    bool nvidia = false;
    bool operator==(LinuxTools const&) const = default;
};

// Where the probes look: "/" on a real machine, a test's folder in tests.
struct MachineRoot {
    std::filesystem::path root = "/";
};

// `VARNETH_LAUNCHER_LINUX_TOOLS` (even empty) decides all four flags; otherwise the
// GPUs under sys/class/drm, the tools on PATH and the NVIDIA driver are probed.
LinuxTools launch_linux_tools(MachineRoot const& machine = {});

// True when PATH holds an executable regular file of that name.
bool find_on_path(std::string_view name);

// The variables that send the game to the dedicated GPU, when asked for and present.
EnvPairs dedicated_gpu_env(instances::Launch const& launch, LinuxTools const& tools);

// MemTotal of proc/meminfo in MiB; 65536 when it can't be read.
std::uint32_t total_memory_mb(MachineRoot const& machine = {});

// The argument vector after the tools and the wrapper, with the trimmed pre-launch
// script when there is one.
struct LaunchArgv {
    std::vector<std::string> argv;
    std::optional<std::string> script;
};
LaunchArgv plan_launch_argv(instances::Launch const& launch, std::vector<std::string> argv, LinuxTools const& tools);

// The command to start: the game recorded first, then the options applied. A default
// `Launch` gives the command back as it is, without probing anything.
leases::GameCommand apply_launch_options(leases::GameCommand command, instances::Launch const& launch,
                                             MachineRoot const& machine = {});

// INST_NAME, INST_ID, INST_DIR, INST_MC_DIR, and INST_JAVA (the program) for a
// Minecraft: Java Edition instance.
EnvPairs instance_hook_env(instances::Instance const& instance, std::filesystem::path const& program);

// /bin/sh -c with the trimmed `post_exit` in the folder, the pairs then the launch's
// own `env` set; nothing when there is nothing to run.
std::optional<base::ChildSpec> post_exit_command(instances::Launch const& launch, std::filesystem::path const& folder,
                                                 EnvPairs const& pairs);

// The command line's post-exit command, in the foreground on the terminal. Its
// failures are printed, never returned: "The post-exit command didn't run: {error}",
// "The post-exit command failed ({status})."
void run_post_exit_command(instances::Launch const& launch, std::filesystem::path const& folder, EnvPairs const& pairs);

// The window's post-exit command: started on a thread of its own with all three
// standard streams on the null device, so a slow hook never holds up the window; its
// outcome is reported to nobody.
void start_post_exit_command(instances::Launch const& launch, std::filesystem::path const& folder, EnvPairs const& pairs);

}  // namespace varneth::launch
