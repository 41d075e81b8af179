/*
 * Turns a prepared game command and an instance's launch options into the command that is really
 * started, and runs the post-exit hook afterwards. apply_launch_options probes the machine for
 * tools, has plan_launch_argv put them and the wrapper in front of the game, and adds a shell step
 * only when there is a pre-launch script. Both ways of running the hook build it with
 * post_exit_command and differ in whether they wait and where its output goes. The probes read
 * files below a MachineRoot, so a test can supply its own folder, while PATH and the tools
 * override come from the environment.
 */
#include "runs/launch/launch_options.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <charconv>
#include <thread>

#include <fmt/core.h>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "runs/launch/game_environment.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// Accepts "card0" and "card12" but not "card0-HDMI-A-1" or "renderD128", so a GPU's connectors and
// render nodes aren't counted as further GPUs.
bool is_card(std::string_view name) {
    if (name.size() <= 4 || !name.starts_with("card")) {
        return false;
    }
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The machine path under the probe's root ("/sys/class/drm" under "/" is itself).
fs::path under(MachineRoot const& machine, std::string_view absolute) {
    // The leading slash has to go: joining a path with an absolute one drops the left side, and
    // the probe would leave its root.
    return machine.root / fs::path(absolute).relative_path();
}

}  // namespace

bool find_on_path(std::string_view name) {
    // The same search the start itself makes, so a tool counts exactly when it would run;
    // without a PATH there is nowhere to look, so nothing counts.
    auto path = base::env_raw("PATH");
    if (!path) {
        return false;
    }
    return base::find_program(name, std::string(*path)).has_value();
}

LinuxTools launch_linux_tools(MachineRoot const& machine) {
    LinuxTools tools;
    // When the variable is set, nothing is probed. " gamemode, gpu" turns on those two flags and
    // leaves the others false; unknown names are ignored.
    if (auto chosen = base::env_raw("VARNETH_LAUNCHER_LINUX_TOOLS")) {
        std::string_view rest = *chosen;
        for (;;) {
            auto comma = rest.find(',');
            auto item = base::trim_white_space(rest.substr(0, comma));
            tools.gamemode |= item == "gamemode";
            tools.mangohud |= item == "mangohud";
            tools.gpu |= item == "gpu";
            tools.nvidia |= item == "nvidia";
            // The last item has no comma after it, so the loop ends here, after that item has been
            // read.
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        return tools;
    }
    int cards = 0;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the cards counted so far stand.
    for (fs::directory_iterator entry(under(machine, "/sys/class/drm"), error), end; !error && entry != end;
         entry.increment(error)) {
        cards += is_card(entry->path().filename().string()) ? 1 : 0;
    }
    // With a single card there is no second GPU to switch to.
    tools.gpu = cards > 1;
    tools.gamemode = find_on_path("gamemoderun");
    tools.mangohud = find_on_path("mangohud");
    tools.nvidia = fs::exists(under(machine, "/proc/driver/nvidia/gpus"), error);
    return tools;
}

EnvPairs dedicated_gpu_env(instances::Launch const& launch, LinuxTools const& tools) {
    if (!launch.dedicated_gpu || !tools.gpu) {
        return {};
    }
    if (tools.nvidia) {
        return {{"__NV_PRIME_RENDER_OFFLOAD", "1"},
                {"__VK_LAYER_NV_optimus", "NVIDIA_only"},
                {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}};
    }
    // Without the NVIDIA driver, the choice is left to DRI_PRIME, which Mesa's drivers read.
    return {{"DRI_PRIME", "1"}};
}

std::uint32_t total_memory_mb(MachineRoot const& machine) {
    constexpr std::uint32_t k_unknown = 65536;
    auto text = base::read_whole_file(under(machine, "/proc/meminfo"), 1 << 20);
    if (!text) {
        return k_unknown;
    }
    std::string_view rest = *text;
    // The first MemTotal line decides: it returns either its value or the unknown one, and later
    // lines aren't read.
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() <= 8 || !line.starts_with("MemTotal:")) {
            continue;
        }
        // The second word of the line, after the label, in kB.
        auto words = base::trim_ascii(line);
        // For "MemTotal:  16384000 kB" the label ends at the first blank, the value is "16384000
        // kB" and the number "16384000", which gives 16000 MiB.
        auto label_end = words.find_first_of(" \t");
        auto value = label_end == std::string_view::npos ? std::string_view() : base::trim_ascii(words.substr(label_end));
        auto number = value.substr(0, value.find_first_of(" \t"));
        // from_chars takes no plus sign, so one is removed first.
        if (number.starts_with('+')) {
            number.remove_prefix(1);
        }
        std::uint64_t kb = 0;
        auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), kb);
        // The whole word must be digits and fit in 64 bits: "12x", an empty word or an overflow
        // counts as unknown.
        if (number.empty() || number.front() < '0' || number.front() > '9' || error != std::errc() ||
            stop != number.data() + number.size()) {
            return k_unknown;
        }
        auto low = static_cast<std::uint32_t>(kb / 1024);
        // Less than 1024 kB rounds down to 0, which is reported as unknown, not as no memory.
        return low == 0 ? k_unknown : low;
    }
    return k_unknown;
}

// Each word runs the one after it, so order matters. With both tools on and the wrapper "nice -n
// 5", the result is gamemoderun, mangohud, nice, -n, 5, then the game and its arguments.
LaunchArgv plan_launch_argv(instances::Launch const& launch, std::vector<std::string> argv, LinuxTools const& tools) {
    LaunchArgv plan;
    if (launch.gamemode && tools.gamemode) {
        plan.argv.push_back("gamemoderun");
    }
    if (launch.mangohud && tools.mangohud) {
        plan.argv.push_back("mangohud");
    }
    for (auto& word : split_command_words(launch.wrapper)) {
        plan.argv.push_back(std::move(word));
    }
    plan.argv.insert(plan.argv.end(), std::make_move_iterator(argv.begin()), std::make_move_iterator(argv.end()));
    auto script = base::trim_white_space(launch.pre_launch);
    if (!script.empty()) {
        plan.script = std::string(script);
    }
    return plan;
}

leases::GameCommand apply_launch_options(leases::GameCommand command, instances::Launch const& launch,
                                             MachineRoot const& machine) {
    // Has to come first: here the program is still the game, while further down it may become a
    // shell, a tool or the wrapper.
    leases::record_game_argv(command);
    if (instances::launch_is_default(launch)) {
        return command;
    }
    std::vector<std::string> argv{command.program.string()};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    auto tools = launch_linux_tools(machine);
    auto plan = plan_launch_argv(launch, std::move(argv), tools);

    leases::GameCommand started;
    if (plan.script) {
        started.program = "/bin/sh";
        // The script runs in a subshell, so its `cd`, exports or `exit 0` don't reach the game's
        // shell, and a nonzero exit stops the start with that same status. The line feeds around
        // it keep a comment on its last line from swallowing the closing bracket. Doubled braces
        // are fmt's escape for single ones.
        auto script = fmt::format(
            "(\n{}\n) || {{ s=$?; echo \"The pre-launch command failed (exit $s), so the game did not start.\" >&2; "
            "exit $s; }}\nexec \"$@\"",
            *plan.script);
        // After -c and the script, sh takes the next word as $0. Without "varneth" there, the
        // first word of the game's command would be lost from "$@".
        started.args = {"-c", script, "varneth"};
        started.args.insert(started.args.end(), plan.argv.begin(), plan.argv.end());
    } else {
        // The plan always holds at least the game's program, so there is a first word to take.
        started.program = plan.argv.front();
        started.args.assign(plan.argv.begin() + 1, plan.argv.end());
    }
    started.cwd = command.cwd;
    started.env = command.env;
    for (auto const& [name, value] : dedicated_gpu_env(launch, tools)) {
        started.set_env(name, value);
    }
    // These are set after the GPU variables, so for a name in both lists the instance's own value
    // is the last one set.
    for (auto const& [name, value] : launch.env) {
        started.set_env(name, value);
    }
    return started;
}

// INST_DIR and INST_MC_DIR hold the same folder, as the instance's folder is also the game's.
EnvPairs instance_hook_env(instances::Instance const& instance, fs::path const& program) {
    EnvPairs pairs{{"INST_NAME", instance.name},
                   {"INST_ID", instance.id},
                   {"INST_DIR", instance.folder.string()},
                   {"INST_MC_DIR", instance.folder.string()}};
    if (instance.java) {
        pairs.emplace_back("INST_JAVA", program.string());
    }
    return pairs;
}

std::optional<base::ChildSpec> post_exit_command(instances::Launch const& launch, fs::path const& folder,
                                                 EnvPairs const& pairs) {
    auto text = base::trim_white_space(launch.post_exit);
    if (text.empty()) {
        return std::nullopt;
    }
    // The command starts without arguments or variables from the game's own command; what the hook
    // should know of the instance must come in through `pairs`.
    leases::GameCommand command{.program = "/bin/sh", .args = {"-c", std::string(text)}, .cwd = folder};
    for (auto const& [name, value] : pairs) {
        command.set_env(name, value);
    }
    for (auto const& [name, value] : launch.env) {
        command.set_env(name, value);
    }
    auto spec = leases::child_spec(command, leases::Captured::No);
    return spec;
}

void run_post_exit_command(instances::Launch const& launch, fs::path const& folder, EnvPairs const& pairs) {
    // The command line ends as soon as this returns, which would cut a hook left on a
    // thread short: it runs to its end here, on the terminal, and a failure is said.
    auto spec = post_exit_command(launch, folder, pairs);
    if (!spec) {
        return;
    }
    // Three outcomes are told apart: a hook that can't start, one that can't be waited for, and
    // one that ran but ended badly. Only the last prints a status.
    auto child = base::spawn(*spec, FailureText::ReasonOnly);
    if (!child) {
        fmt::print(stderr, "The post-exit command didn't run: {}\n", child.error());
        return;
    }
    auto status = child->wait();
    if (!status) {
        fmt::print(stderr, "The post-exit command didn't run: {}\n", status.error());
        return;
    }
    if (!status->succeeded()) {
        fmt::print(stderr, "The post-exit command failed ({}).\n", status->status_text());
    }
}

void start_post_exit_command(instances::Launch const& launch, fs::path const& folder, EnvPairs const& pairs) {
    auto spec = post_exit_command(launch, folder, pairs);
    if (!spec) {
        return;
    }
    // Replaces the streams that post_exit_command set up, and must happen before the spawn to have
    // an effect.
    spec->stdin_ = base::Stdio::Null;
    spec->stdout_ = base::Stdio::Null;
    spec->stderr_ = base::Stdio::Null;
    // Started here, so a hook that can't start is said at once; the thread only waits
    // for it so that it is reaped, and nobody joins it.
    auto child = base::spawn(*spec, FailureText::ReasonOnly);
    if (!child) {
        fmt::print(stderr, "The post-exit command didn't run: {}\n", child.error());
        return;
    }
    // The child moves into the thread, which thus owns it until it ends. Without detach, the
    // temporary jthread would join in its destructor and hold up the caller until the hook
    // finished.
    std::jthread([child = std::move(*child)]() mutable { best_effort(child.wait()); }).detach();
}

}  // namespace varneth::launch
