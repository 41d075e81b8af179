// Finding instances by what a user types (an id, a display name in any ASCII letter
// case, or a port's or pack's short name), the selected instance, and selecting one.
// The window, the command line and the MCP server all go through these, so an instance
// is found the same way everywhere.
// Thread rule: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/instances/instance.hpp"
#include "services/settings/settings.hpp"

namespace varneth::instances {

// The reference trimmed; then the first entry whose id equals it, else whose display
// name equals it ignoring ASCII case, else whose id after its first ":" equals it.
// "No instance {}: varneth-launcher instance list shows them" otherwise.
Result<Instance> find_instance_in(std::vector<Instance> const& list, std::string_view reference);

// `find_instance_in` over `all_instances`.
Result<Instance> find_instance(std::string_view reference);

// Over the strict list: with a reference, `find_instance_in`; without, the instance the
// settings file selects ("varneth" when none), failing with "Instance {instance} is no
// longer available." when it is gone.
Result<Instance> find_instance_strict(std::optional<std::string_view> reference);

// The entry with exactly this id in the strict list, or "Instance {instance} is no
// longer available.".
Result<Instance> instance_by_id(std::string_view id);

// The entry the settings select, else the main entry. Never fails.
Instance selected_instance_in(std::vector<Instance> const& list, settings::Settings const& settings);
Instance selected_instance(settings::Settings const& settings);
// The leniently loaded settings' selection.
Instance current_instance();
// Whether `entry`, an instance that is there, is the one `selected_instance` gives;
// every instance is listed only to answer it for the main entry.
bool is_selected_instance(Instance const& entry, settings::Settings const& settings);

// Finds the instance and stores it as the selection (the main entry clears it).
Result<Instance> select_instance(std::string_view reference);

// "There is already an instance called {name}. Choose another name." (translated)
std::string instance_name_taken_error(std::string_view name);
// The same sentence followed by the option that names it otherwise: " (`--as NAME`)".
std::string instance_name_taken_cli_error(std::string_view name, std::string_view option);

// "Instance {instance} is no longer available." (translated)
std::string instance_gone_message(std::string_view id);

// The entry of the port or pack kept in `folder` (a folder directly under
// <game root>/ports or <game root>/varneth-packs), with its stored record applied.
// The store's or the pack's read failure; `instance_gone_message` of the path for any
// other folder.
Result<Instance> instance_for_pack_folder(std::filesystem::path const& folder);

}  // namespace varneth::instances
