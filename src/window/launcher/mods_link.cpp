// The window's side of the mods page's operations, whose jobs and answers are the
// page's own (`window/mods_state/mods_jobs.hpp`): what the jobs are lent (the message
// channel, the thread start, the prompts, the followed instance), and the steps that
// reach beyond the page: the page switch, the native-code question, the desktop's file
// dialog and the pack imports, whose answers the modpacks view's handling (`ports.cpp`)
// lands, and the command palette's mod search.
#include <utility>
#include <variant>

#include "content/mod_browser/sources/sources.hpp"
#include "content/port_runs/port_runs.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/launcher/handlers.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/prompts.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::launcher {

namespace fs = std::filesystem;
namespace browser = mod_browser;
using browser::sources::ProjectKind;
using browser::sources::SearchQuery;
using browser::sources::SourceNumber;

std::string mods_instance_name(Launcher const& launcher) {
    auto id = launcher.shared.settings.instance.value_or("varneth");
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id == id) return entry.name;
    }
    return "Varneth";
}

mods_state::ModsContext mods_context(Launcher const& launcher) {
    mods_state::ModsContext context;
    auto sender = launcher.message_sender();
    context.window.send = [sender](mods_state::ModsMessage message) {
        return std::visit([&](auto& kind) { return sender.send(std::move(kind)); }, message);
    };
    context.window.start = [](std::function<void()> body) { return spawn_detached(std::move(body)); };
    context.window.confirm_install = [sender](std::string const& pack, std::string const& version,
                                              std::string const& instance, std::string detail) {
        return confirm_install(sender, pack, version, instance, std::move(detail));
    };
    context.window.confirm_pack_update = [sender](std::string pack, std::string instance) {
        return std::function<bool(std::string const&, std::string const&)>(
            confirm_pack_update(std::move(pack), std::move(instance), sender));
    };
    auto& target = context.target;
    target.id = selected_instance_id(launcher);
    target.name = mods_instance_name(launcher);
    for (auto const& entry : launcher.shared.instances) {
        if (entry.id != target.id) continue;
        target.home = entry.home;
        target.java = entry.java;
        return context;
    }
    target.home = data_location::varneth_home();
    return context;
}

std::shared_ptr<ui::ImageData const> mods_picture(Launcher const& launcher, std::string const& url, std::uint32_t size) {
    if (auto const* found = launcher.mods.read().pictures.find({url, size})) return *found;
    launcher.message_sender().send(ModsPictureWanted{url, size});
    return nullptr;
}

void show_mods_for(Launcher& launcher, std::optional<std::string> const& pack) {
    launcher.switch_page(Mods);
    if (pack) open_ported_pack(launcher, *pack);
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::show_modpacks(m, mods_context(launcher));
    });
}

bool working_on_port(Launcher const& launcher) {
    auto const& mods = launcher.mods.read();
    return launcher.nav.page == Mods && mods.kind == ProjectKind::Modpack && mods.selected_port.has_value();
}

void install_item(Launcher& launcher, mod_browser::sources::SourceProject const& result) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::install_item(mods, context, result, allowed); });
    if (asked != mods_state::Asked::Permission) return;
    // Native code runs with the player's full rights: its install waits for the permission,
    // which the prompt at the top of the page asks for.
    launcher.permission.native_prompt = permission::InstallPack{result};
    launcher.nav.content_scroll.set_offset({0, 0});
}

void toggle_content(Launcher& launcher, mod_browser::Entry const& entry) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::toggle_content(mods, context, entry, allowed); });
    // Allow switches it on through here again, Cancel takes the key out.
    if (asked == mods_state::Asked::Permission) launcher.permission.native_prompt = permission::ToggleContent{entry, context.target.home};
}

void import_pack_dialog(Launcher& launcher, bool folder) {
    if (launcher.mods.read().pack_job_running) return;
    choose_paths(launcher, ui::PathChoice{std::string(i18n::tr("Import")), folder, false},
                 [](Launcher& l, Result<std::vector<fs::path>> chosen) {
                     // A chooser that could not be shown has said so in its toast; of
                     // several chosen items the last one is imported.
                     if (chosen && !chosen->empty()) import_pack_source(l, chosen->back());
                 });
}

void import_pack_source(Launcher& launcher, fs::path const& path) {
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        if (mods.pack_job_running) return;
        mods.pack_job_running = mods.jobs.join(long_jobs::Touches::DataFolder);
        mods.port_log.clear();
        mods.page_message.reset();
        auto started = spawn_detached([sender = launcher.message_sender(), path] {
            guard_operation(
                [&] {
                    auto summary =
                        port_runs::import_ported_packs(path, [&](std::string const& line) { sender.send(PortLogLine{line}); });
                    if (!summary) {
                        sender.send(PortFinished{fail("{}", summary.error()), {}});
                        return;
                    }
                    auto files = port_runs::count_files_line(*summary);
                    sender.send(PortFinished{ported_pack_of(*summary),
                                             i18n::tr_with("{pack} is imported as a ported pack: {files}.",
                                                           {{"pack", summary->title()}, {"files", files}})});
                },
                [&](Result<mods_state::PortedPack> crashed) { sender.send(PortFinished{std::move(crashed), {}}); });
        });
        if (!started) {
            mods.pack_job_running.leave();
            mods_failure(mods, std::string(i18n::tr("Couldn't import the pack.")), started.error());
        }
    });
}

void search_palette(std::string const& query, std::uint64_t generation, MessageSender const& sender) {
    best_effort(spawn_detached([query, generation, sender] {
        // The palette offers mods only for a Varneth instance, whose mods come from
        // Varneth's own index, the source the mods page searches for them too.
        PaletteResults found{generation, {}};
        SearchQuery search;
        search.text = query;
        search.kind = ProjectKind::Mod;
        search.limit = 20;
        if (auto handler = browser::sources::pick_kind_handler(SourceNumber::Varneth)) {
            if (auto hits = handler->search(search)) {
                for (auto const& hit : *hits) found.mods.push_back({"mod", hit.id, hit.title, hit});
            }
        }
        sender.send(std::move(found));
    }));
}

}  // namespace varneth::launcher
