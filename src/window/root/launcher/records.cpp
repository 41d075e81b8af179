#include "window/root/launcher/records.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "cosmetic_items/game_side.hpp"
#include "game/instances/installed_version.hpp"
#include "game/instances/store.hpp"
#include "game_files/extras.hpp"
#include "services/account/accounts.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/settings_file.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"

namespace varneth::launcher {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> settings_paths() { return {settings::settings_path()}; }

// The store, and the folders whose entries are the instances, ports and packs: a
// folder made or removed by hand shows as well as a change of the store.
std::vector<fs::path> instance_paths() {
    auto roots = data_location::current_roots();
    return {roots.launcher / "instances.json", roots.game / "instances", roots.game / "ports",
            roots.game / "varneth-packs"};
}

std::vector<fs::path> account_paths() { return {account::accounts_path()}; }

std::vector<fs::path> extras_paths() { return {data_location::varneth_home() / core::k_extras_file_name}; }

std::vector<fs::path> server_paths(fs::path const& home) { return {home / "servers.dat"}; }

// The folders of the content tabs and the mod browser's record of what it installed.
std::vector<fs::path> content_paths(fs::path const& home) {
    return {home / "mods", home / "resourcepacks", home / "shaderpacks", home / "saves", home / "mod-browser.json"};
}

// The game folder of the instance the window shows; none while it lists none.
std::optional<fs::path> selected_home(Launcher const& launcher) {
    auto id = selected_instance_id(launcher);
    auto const& list = launcher.shared.instances;
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& entry) { return entry.id == id; });
    if (found == list.end()) return std::nullopt;
    return found->home;
}

// True when the stamps of `paths` differ from `kept`, which then holds them.
bool restamp(Stamps& kept, std::vector<fs::path> const& paths) {
    auto now = stamp_paths(paths);
    if (now == kept) return false;
    kept = std::move(now);
    return true;
}

// A line edit that still shows the value it was filled with takes the new one; one the
// user is typing into keeps what was typed.
void follow_field(line_edit::LineEdit& field, std::string const& was, std::string const& now) {
    if (field.text == was && was != now) field.set_text(now);
}

void follow_settings(Launcher& launcher) {
    auto file = settings::load_settings();
    auto merged = settings::merge_changed_settings(launcher.shared.settings_saved, launcher.shared.settings, file);
    launcher.shared.settings_saved = std::move(file);
    adopt_settings(launcher, std::move(merged));
}

void follow_instances(Launcher& launcher) {
    launcher.shared.instances = instances::all_instances();
    forget_instance_pictures(launcher);
    // The ports come and go with the instances, as when the side lists are read again.
    auto window = mods_context(launcher).window;
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        m.ports_listed = false;
        mods_state::refresh_pack_lists(m, window);
    });
    launcher.caches.side_lists_loaded_at = launcher.now();
    // An instance deleted elsewhere leaves the selection to the first one listed, with
    // nothing written: the settings keep their own value until the user chooses.
    refresh_selected_version(launcher);
}

// The switches the pages show of the extras file: the No AI row and the wardrobe's.
void follow_extras(Launcher& launcher) {
    auto home = data_location::varneth_home();
    bool no_ai = core::read_extras(home);
    launcher.settings_state.update([&](settings_page::SettingsState& page) { page.agents.no_ai = no_ai; });
    auto switches = cosmetic_items::read_cosmetics_extras(home);
    launcher.wardrobe.update([&](wardrobe_page::WardrobeView& view) { view.switches = switches; });
}

void follow_accounts(Launcher& launcher) {
    launcher.shared.accounts = account::load_accounts();
    if (launcher.context.start_workers) launcher.refresh_profile_heads();
}

}  // namespace

void forget_instance_pictures(Launcher& launcher) {
    std::erase_if(launcher.caches.icon_images, [](auto const& entry) { return entry.first.starts_with("picture:"); });
}

std::string selected_instance_id(Launcher const& launcher) {
    auto id = launcher.shared.settings.instance.value_or("varneth");
    auto const& list = launcher.shared.instances;
    if (std::any_of(list.begin(), list.end(), [&](instances::Instance const& entry) { return entry.id == id; })) {
        return id;
    }
    return list.empty() ? id : list.front().id;
}

std::string mods_instance_name(Launcher const& launcher) {
    auto id = launcher.shared.settings.instance.value_or("varneth");
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id == id) return entry.name;
    }
    return "Varneth";
}

bool remember_selected_instance(Launcher& launcher, instances::Instance entry) {
    // The row clicked may stand for an instance another program deleted since the last
    // look: its id must not go into the settings.
    check_records(launcher);
    auto const& list = launcher.shared.instances;
    if (entry.kind != instances::InstanceKind::Main &&
        std::none_of(list.begin(), list.end(), [&](instances::Instance const& listed) { return listed.id == entry.id; })) {
        glass_toast::show(std::string(i18n::tr("That instance is gone: it was removed outside this window.")), launcher.now());
        launcher.context.redraw();
        return false;
    }
    // A question about the native code of the instance left behind no longer applies.
    launcher.permission.native_prompt.reset();
    if (entry.kind == instances::InstanceKind::Main) {
        launcher.shared.settings.instance.reset();
    } else {
        launcher.shared.settings.instance = entry.id;
    }
    launcher.commit_settings();
    return true;
}

void refresh_selected_version(Launcher& launcher) {
    auto id = selected_instance_id(launcher);
    auto const& list = launcher.shared.instances;
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& entry) { return entry.id == id; });
    launcher.shared.selected_version.reset();
    if (found == list.end() || found->java) return;
    if (auto version = instances::installed_version_for_instance(*found)) launcher.shared.selected_version = std::move(*version);
}

void adopt_settings(Launcher& launcher, settings::Settings merged) {
    if (merged == launcher.shared.settings) return;
    launcher.settings_state.update([&](settings_page::SettingsState& page) {
        follow_field(page.network.proxy_field, launcher.shared.settings.proxy.value_or(""), merged.proxy.value_or(""));
        follow_field(page.game.game_args_field, launcher.shared.settings.game_args, merged.game_args);
    });
    auto language = settings::effective_language(merged);
    if (language != settings::effective_language(launcher.shared.settings)) i18n::set_language(language);
    auto selected = selected_instance_id(launcher);
    launcher.shared.settings = std::move(merged);
    launcher.shared.palette_dirty = true;
    if (selected_instance_id(launcher) != selected) refresh_selected_version(launcher);
}

Stamps stamp_paths(std::vector<fs::path> const& paths) {
    Stamps stamps;
    stamps.reserve(paths.size());
    for (auto const& path : paths) {
        struct stat found {};
        if (::stat(path.c_str(), &found) != 0) {
            stamps.emplace_back();
            continue;
        }
        stamps.push_back(FileStamp{.device = static_cast<std::uint64_t>(found.st_dev),
                                   .inode = static_cast<std::uint64_t>(found.st_ino),
                                   .size = static_cast<std::uint64_t>(found.st_size),
                                   .modified_ns = static_cast<std::int64_t>(found.st_mtim.tv_sec) * 1'000'000'000 +
                                                  found.st_mtim.tv_nsec});
    }
    return stamps;
}

void start_record_watch(Launcher& launcher) {
    auto& watch = launcher.records;
    watch.on = true;
    watch.checked_at = launcher.now();
    watch.settings = stamp_paths(settings_paths());
    watch.instances = stamp_paths(instance_paths());
    watch.accounts = stamp_paths(account_paths());
    watch.extras = stamp_paths(extras_paths());
    // The selected instance's folder is known once the instances are read: the first
    // check stamps it.
    watch.home.reset();
}

bool check_records(Launcher& launcher, RecordCheck when) {
    auto& watch = launcher.records;
    if (!watch.on) return false;
    auto now = launcher.now();
    if (when == RecordCheck::Beat && watch.checked_at && now - *watch.checked_at < k_record_beat) return false;
    watch.checked_at = now;
    bool changed = false;
    // The settings first: they say which instance is selected.
    if (restamp(watch.settings, settings_paths())) {
        follow_settings(launcher);
        changed = true;
    }
    if (restamp(watch.instances, instance_paths())) {
        follow_instances(launcher);
        changed = true;
    }
    if (restamp(watch.accounts, account_paths())) {
        follow_accounts(launcher);
        changed = true;
    }
    if (restamp(watch.extras, extras_paths())) {
        follow_extras(launcher);
        changed = true;
    }
    auto home = selected_home(launcher);
    if (home != watch.home) {
        // Another instance's tabs start from what is on disk anyway.
        watch.home = home;
        watch.servers = home ? stamp_paths(server_paths(*home)) : Stamps{};
        watch.content = home ? stamp_paths(content_paths(*home)) : Stamps{};
    } else if (home) {
        if (restamp(watch.servers, server_paths(*home))) {
            launcher.tabs.update([](tab_state::TabsState& tabs) { tab_state::reread_servers(tabs.saved_servers); });
            changed = true;
        }
        if (restamp(watch.content, content_paths(*home))) {
            launcher.tabs.update([](tab_state::TabsState& tabs) {
                tab_state::reread_content(tabs.worlds, tabs.packs, tabs.instance_mods);
            });
            launcher.mods.update([&](mods_state::ModsPageState& m) { mods_state::mark_installed_unread(m); });
            changed = true;
        }
    }
    if (changed) launcher.context.redraw();
    return changed;
}

std::optional<ui::TimePoint> next_record_check(Launcher const& launcher) {
    auto const& watch = launcher.records;
    if (!watch.on || !watch.checked_at) return std::nullopt;
    return *watch.checked_at + k_record_check;
}

}  // namespace varneth::launcher
