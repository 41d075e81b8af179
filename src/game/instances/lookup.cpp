/*
 * Turns user text, ids, pack folders or the saved setting into one Instance. Text references go
 * through find_instance_in, while saved selections are matched by exact id alone. Lookups come in
 * two tempers: the strict ones return an error when the list can't be loaded or the id is gone,
 * whereas selected_instance and current_instance fall back to the first entry. select_instance
 * writes the setting that the others read back.
 */
#include "game/instances/lookup.hpp"

#include <fmt/core.h>

#include "services/data_location/paths.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::instances {

namespace {

// Cuts at the first colon only, so "a:b:c" gives "b:c"; an id without a colon comes back whole.
// The result views the caller's string and must not outlive it.
std::string_view short_id(std::string_view id) {
    auto colon = id.find(':');
    return colon == std::string_view::npos ? id : id.substr(colon + 1);
}

}  // namespace

// Each pass covers the whole list before a looser one starts, so an exact id beats a name, and a
// name beats a short id. With ids "x:foo" and "y:bar", the latter named "Foo", the reference "foo"
// picks "y:bar". Within a pass the earliest entry wins.
Result<Instance> find_instance_in(std::vector<Instance> const& list, std::string_view reference) {
    auto wanted = base::trim_white_space(reference);
    for (auto const& entry : list) {
        if (entry.id == wanted) return entry;
    }
    for (auto const& entry : list) {
        if (base::equal_ignoring_ascii_case(entry.name, wanted)) return entry;
    }
    for (auto const& entry : list) {
        if (short_id(entry.id) == wanted) return entry;
    }
    return fail("No instance {}: varneth-launcher instance list shows them", wanted);
}

Result<Instance> find_instance(std::string_view reference) {
    return find_instance_in(all_instances(), reference);
}

std::string instance_gone_message(std::string_view id) {
    return i18n::tr_with("Instance {instance} is no longer available.", {{"instance", id}});
}

// Only direct children of the two roots match, and the comparison is on path text: a trailing
// separator makes parent_path() return the folder itself, so neither branch is taken.
Result<Instance> instance_for_pack_folder(std::filesystem::path const& folder) {
    auto store = TRY(load_instances_or_message());
    auto game = data_location::varneth_home();
    if (folder.has_parent_path()) {
        auto parent = folder.parent_path();
        if (parent == ports_dir()) {
            return port_instance(&store, TRY(read_pack_folder(folder)));
        }
        if (parent == game / "varneth-packs") {
            return pack_instance(&store, TRY(read_pack_folder(folder)));
        }
    }
    return fail(instance_gone_message(folder.string()));
}

Result<Instance> find_instance_strict(std::optional<std::string_view> reference) {
    auto list = TRY(all_instances_strict());
    if (reference) {
        return find_instance_in(list, *reference);
    }
    auto settings = TRY(settings::read_settings_file());
    // An unset selection means the main instance; a saved id that no longer exists is an error
    // here, not a fallback.
    std::string id = settings.instance.value_or(std::string(k_main_id));
    for (auto const& entry : list) {
        if (entry.id == id) return entry;
    }
    return fail(instance_gone_message(id));
}

Result<Instance> instance_by_id(std::string_view id) {
    auto list = TRY(all_instances_strict());
    for (auto const& entry : list) {
        if (entry.id == id) return entry;
    }
    return fail(instance_gone_message(id));
}

// The list must not be empty, since front() is the fallback for an unset or stale selection.
Instance selected_instance_in(std::vector<Instance> const& list, settings::Settings const& settings) {
    if (settings.instance) {
        for (auto const& entry : list) {
            if (entry.id == *settings.instance) return entry;
        }
    }
    return list.front();
}

Instance selected_instance(settings::Settings const& settings) {
    return selected_instance_in(all_instances(), settings);
}

bool is_selected_instance(Instance const& entry, settings::Settings const& settings) {
    if (settings.instance && *settings.instance == entry.id) {
        return true;
    }
    // The main entry stands in for a selection that names no instance.
    return entry.kind == InstanceKind::Main && selected_instance(settings).id == entry.id;
}

Instance current_instance() {
    return selected_instance(settings::load_settings());
}

Result<Instance> select_instance(std::string_view reference) {
    auto entry = TRY(find_instance(reference));
    // The lock is taken before loading so that the whole read, change and save runs under it. An
    // unknown reference has already returned by then, leaving the settings untouched.
    auto lock = TRY(settings::lock_settings());
    auto settings = settings::load_settings();
    // Main is stored as no selection, which is_selected_instance and find_instance_strict both map
    // back to it.
    settings.instance = entry.kind == InstanceKind::Main ? std::nullopt : std::optional(entry.id);
    TRY(settings::save_settings(settings));
    return entry;
}

std::string instance_name_taken_error(std::string_view name) {
    return i18n::tr_with("There is already an instance called {name}. Choose another name.", {{"name", name}});
}

std::string instance_name_taken_cli_error(std::string_view name, std::string_view option) {
    return fmt::format("{} (`{} NAME`)", instance_name_taken_error(name), option);
}

}  // namespace varneth::instances
