// The data folder section's asks, done on the launcher: its file chooser (whose failure
// the launcher says in a toast), the settings' save and the window's end.
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

namespace location_page = settings_page::location_page;

location_page::DataFolderWindow data_folder_window(LauncherHandle const& handle) {
    return {
        .choose =
            [handle](ui::PathChoice const& choice, std::function<void(location_page::ChosenPaths const&)> answer) {
                best_effort(handle.update([&](Launcher& l) {
                    launcher::choose_paths(l, choice, [answer = std::move(answer)](Launcher&, location_page::ChosenPaths paths) {
                        answer(paths);
                    });
                }));
            },
        .settings_saved =
            [handle] {
                auto saved = handle.update([](Launcher& l) { return !l.shared.settings_error || l.commit_settings(); });
                return saved && *saved;
            },
        .quit =
            [handle] {
                best_effort(handle.update([](Launcher& l) {
                    if (l.context.quit) l.context.quit();
                }));
            },
    };
}

}  // namespace varneth::launcher_render
