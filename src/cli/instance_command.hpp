// The `instance` command: listing instances and the subcommands that make, copy,
// rename, group, select, pin, delete and export one, each printing the instance again
// as a two-line text row or, with `--json`, its JSON object. Every change goes through
// the instance store's operations, which take `instances.lock` themselves; the runner
// holds no lock.
// Thread rule: the main thread.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/instance.hpp"

namespace varneth::cli {


// The instance's JSON object: id, name, kind, home, icon, group, selected, version,
// version_label, java, played_secs, last_played_ms.
nlohmann::ordered_json instance_json(instances::Instance const& instance, bool selected);

// The list's JSON array of instance_json objects, `selected` the id of the selected
// one, written as print_json writes the tree (without its final newline) but straight
// into one text: a list of thousands builds no tree.
Result<std::string> instance_list_json_text(std::vector<instances::Instance> const& list, std::string_view selected);

// The Java part as JSON: `minecraft`, then each of home, memory_mb, jvm_args, loader and
// window only when set.
nlohmann::ordered_json java_game_json(instances::JavaGame const& java);

// The two-line text row: "{mark} {name} ({id}){what}{group}{played}" and "    {home}".
std::string instance_line(instances::Instance const& instance, bool selected);

// The taken-name sentence of `name` with the option that names the instance otherwise
// after it (" (`--as NAME`)"), when `message` is exactly that sentence; any other
// message as it is.
std::string with_rename_hint(std::string_view name, std::string message, std::string_view option);

// The loader and its version for an instance playing `minecraft`: the version asked
// for, else the loader's newest stable one, from the loader's own service.
Result<instances::Loader> resolve_instance_loader(std::string_view minecraft, std::string loader,
                                                  std::optional<std::string> loader_version);

// Prints the instance after a change, marked when it is the selected one.
Result<void> show_instance(bool json, instances::Instance const& instance);

// "default" (ignoring ASCII case), or "{width}x{height}" split at the first "x", "X" or
// "×", each side from 1 to 16384; "{value} isn't a window size: 1280x720, or default.".
Result<instances::WindowChoice> parse_window_choice(std::string_view text);

// A texture name (0-9, "_", a-z) or "#" and six hexadecimal digits (kept lower case);
// "{}: give a block or item name (grass_block) or a colour (#3fa7d6)" otherwise.
Result<instances::InstanceIcon> parse_instance_icon(std::string_view text);

}  // namespace varneth::cli
