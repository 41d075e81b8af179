// What the Versions page asks of the window, bound to the launcher through its weak
// handle. The page calls each once its own update is over, so each may update the
// launcher; the frame after it is the page's to ask for.
#include "window/root/launcher_render/versions_links.hpp"

#include "window/home/home/version_lines.hpp"
#include "window/root/launcher/version_work.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

glass_versions::VersionsLinks versions_links(Launcher const& launcher) {
    auto handle = launcher.self;
    auto act = [handle](void (*step)(Launcher&)) {
        return [handle, step] { best_effort(handle.update([&](Launcher& l) { step(l); })); };
    };
    blocks_versions::RowsWindow rows{
        .install =
            [handle](release_selection::ReleaseRecord const& release) {
                best_effort(handle.update([&](Launcher& l) { launcher::queue_install_for_instance(l, release); }));
            },
        .use_version =
            [handle](std::string const& instance_id, std::string const& tag) {
                best_effort(handle.update([&](Launcher& l) { launcher::on_use_version(l, instance_id, tag); }));
            },
        .remove_version =
            [handle](std::string const& tag) {
                best_effort(handle.update([&](Launcher& l) { launcher::remove_version(l, tag, home::in_use_tip(l.shared, tag)); }));
            },
    };
    glass_versions::VersionsWindow window{
        .toggle_install_new_versions = act(launcher::toggle_install_new_versions),
        .retry_release_list = act([](Launcher& l) { l.refresh_releases(); }),
        .ask_build_import = act([](Launcher& l) { launcher::ask_build_import(l, std::nullopt); }),
        .answer_build_import =
            [handle](bool trusted) { best_effort(handle.update([&](Launcher& l) { launcher::answer_build_import(l, trusted); })); },
    };
    return {{launcher.versions_page.downgrade(), launcher.page_context(), std::move(rows)}, std::move(window)};
}

ui::Element versions_page(Launcher const& launcher) {
    auto links = versions_links(launcher);
    return glass_versions::render_versions({launcher.shared, launcher.versions_page.read(), launcher.operations, launcher.nav,
                                            static_cast<bool>(launcher.importing), links});
}

}  // namespace varneth::launcher_render
