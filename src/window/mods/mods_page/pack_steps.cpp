// The modpacks view's steps that ask the desktop's file chooser first (`mods_page.hpp`):
// the chooser's answer comes back on the window's thread through the page's channel,
// and lands in the page's state through its handle, so a chooser that outlives the
// window answers nothing.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/i18n/i18n.hpp"
#include "window/mods/mods_page/mods_page.hpp"

namespace varneth::mods_page {

namespace {

namespace fs = std::filesystem;

// Asks the window's chooser without waiting; `picked` runs with the page's link and the
// last chosen path. A chooser that could not be shown says so in its toast.
void choose_path(Link const& link, ui::PathChoice const& choice, std::function<void(ModsLink const&, fs::path)> picked) {
    if (!link->page.ops) return;
    link->page.ops->choose_paths(choice, [link, picked = std::move(picked)](Result<std::vector<fs::path>> paths) {
        link->page.aux.send(launcher::WindowTask{[link, picked, paths = std::move(paths)](launcher::Launcher&) {
            if (!paths) launcher::show_chooser_failure(link->page, paths.error());
            if (paths && !paths->empty()) picked(*link, paths->back());
        }});
    });
}

void start_port(ModsLink const& link, std::string const& name, std::optional<fs::path> const& own_jars) {
    auto context = link.window.context();
    auto reads = link.window.port_reads();
    link.change([&](mods_state::ModsPageState& mods) { mods_state::start_port(mods, context.window, name, own_jars, reads); });
}

}  // namespace

void import_pack_dialog(ModsLink const& link, bool folder) {
    auto held = link.mods.upgrade();
    if (!held || held->read().pack_job_running) return;
    choose_path(std::make_shared<ModsLink const>(link), ui::PathChoice{std::string(i18n::tr("Import")), folder, false},
                [](ModsLink const& l, fs::path path) {
                    auto context = l.window.context();
                    l.change([&](mods_state::ModsPageState& mods) { mods_state::import_pack_source(mods, context.window, path); });
                });
}

void port_ported_pack(ModsLink const& link, bool own_jars) {
    auto starting = link.window.port_reads().starting;
    std::optional<std::string> name;
    link.change([&](mods_state::ModsPageState& mods) { name = mods_state::pack_to_port(mods, starting); });
    if (!name) return;
    if (!own_jars) {
        start_port(link, *name, std::nullopt);
        return;
    }
    choose_path(std::make_shared<ModsLink const>(link), ui::PathChoice{std::string(i18n::tr("Use these jars")), true, false},
                [name = *name](ModsLink const& l, fs::path jars) { start_port(l, name, jars); });
}

}  // namespace varneth::mods_page
