// Every change to one existing instance's record goes through `edit_instance`: under
// `instances.lock` it reads `instances.json`, finds the instance the caller names, lets
// the change work on its record (made empty when the instance had none), trims the name
// and group, checks the name against every other instance, writes the store whole and
// returns the instance's fresh entry. A failure anywhere leaves `instances.json` as it
// was; the lock is released on every road, and a second edit (in any process) waits for
// it and then reads what the first one wrote.
// Thread rule: the caller's thread; blocks while another process holds the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "game/instances/instance.hpp"

namespace varneth::instances {

// Changes one record in place; a failure leaves the store unwritten.
using InstanceChange = std::function<Result<void>(Meta&)>;

Result<Instance> edit_instance(std::string_view reference, InstanceChange const& change);

// The version the instance stays on (must be installed: "{version} is not installed."),
// or none to follow new versions again.
Result<Instance> pin_instance_version(std::string_view reference, std::optional<std::string_view> version);

// The Java part's loader (the Java part made empty first when missing).
Result<Instance> set_instance_loader(std::string_view reference, Loader loader);
// The Java part's loader replaced, or removed with none.
Result<Instance> replace_instance_loader(std::string_view reference, std::optional<Loader> loader);

// A window size for the Java part, or the game's own (none).
struct WindowChoice {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

struct JavaChange {
    std::optional<fs::path> home;
    // Go back to the automatic Java: removes the home first (a given home still wins).
    bool automatic = false;
    std::optional<std::uint32_t> memory_mb;
    // Trimmed; an empty text clears the arguments.
    std::optional<std::string> jvm_args;
    std::optional<WindowChoice> window;
};
Result<Instance> set_instance_java(std::string_view reference, JavaChange const& change);

Result<Instance> rename_instance(std::string_view reference, std::string_view name);
Result<Instance> set_instance_icon(std::string_view reference, std::optional<InstanceIcon> icon);
Result<Instance> set_instance_group(std::string_view reference, std::optional<std::string_view> group);

struct LaunchChange {
    // Each trimmed; an empty text clears the field.
    std::optional<std::string> pre_launch;
    std::optional<std::string> wrapper;
    std::optional<std::string> post_exit;
    // Replaces the whole map.
    std::optional<std::map<std::string, std::string>> env;
    std::optional<bool> gamemode;
    std::optional<bool> mangohud;
    std::optional<bool> dedicated_gpu;
};
Result<Instance> set_instance_launch(std::string_view reference, LaunchChange const& change);
// The change that makes `shown` into `mine`: each field of `mine` that differs, so
// that applying it leaves a field changed elsewhere since `shown` was read as it is.
LaunchChange launch_changes(Launch const& shown, Launch const& mine);
// Applies the change's fields to `launch`, the texts trimmed.
void apply_launch_change(Launch& launch, LaunchChange const& change);
// `memory_mb` of a Java instance; a Varneth instance's record is only normalised and saved.
Result<Instance> save_instance_memory(std::string_view reference, std::uint32_t megabytes);
Result<Instance> select_native_profile(std::string_view reference);

// Switches a record between Varneth (the Java part is kept aside) and Minecraft: Java
// Edition (the kept or present Java part comes back with this version and loader).
struct GameChoice {
    // Nothing: Varneth.
    std::optional<std::string> minecraft;
    std::optional<Loader> loader;
};
void set_game_kind(Meta& meta, GameChoice const& choice);

}  // namespace varneth::instances
