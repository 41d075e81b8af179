/*
 * Turns a launcher handle into the three callbacks through which the looks settings act on the
 * launcher: trying a change, committing one, and choosing a background picture. Each callback
 * holds its own copy of the handle and does its work inside `handle.update`, passing the outcome
 * to `best_effort`. They share the launcher's settings and end an effective change with a redraw.
 */
#include "window/root/launcher_render/render.hpp"

#include "services/i18n/i18n.hpp"
#include "window/kit/palette/palette.hpp"

namespace varneth::launcher_render {

settings_page::looks::LooksWindow looks_window(LauncherHandle const& handle) {
    using settings_page::looks::LookFollows;
    return {
        .try_settings =
            [handle](std::function<bool(settings::Settings&)> const& change) {
                best_effort(handle.update([&](Launcher& l) {
                    // A change that returns false ends here, with no palette mark and no redraw.
                    // One that returns true shows in the settings in memory, but `commit_settings`
                    // is left to the save callback.
                    if (!change(l.shared.settings)) return;
                    l.shared.palette_dirty = true;
                    l.context.redraw();
                }));
            },
        .save_settings =
            [handle](std::function<void(settings::Settings&)> const& change, LookFollows follows) {
                best_effort(handle.update([&](Launcher& l) {
                    // An empty `change` is allowed and commits the settings as they stand; calling
                    // an empty `std::function` would throw.
                    if (change) change(l.shared.settings);
                    l.commit_settings();
                    if (follows == LookFollows::NextFrame) l.shared.palette_dirty = true;
                    // `Now` rebuilds the palette before the redraw is asked for, while `NextFrame`
                    // only marks it dirty.
                    if (follows == LookFollows::Now) {
                        l.shared.palette = palette::build_palette(l.shared.settings, palette::WindowAppearance::Unknown);
                    }
                    l.context.redraw();
                }));
            },
        .choose_background =
            [handle] {
                best_effort(handle.update([](Launcher& l) {
                    // A cancelled chooser changes nothing; a failed one has said so in its toast.
                    launcher::choose_paths(l, ui::PathChoice{std::string(i18n::tr("Choose")), false, false},
                                           [](Launcher& l, Result<std::vector<std::filesystem::path>> answer) {
                                               if (!answer || answer->empty()) return;
                                               auto picture = answer->front();
                                               auto name = settings_page::update_part(
                                                   l.settings_state, &settings_page::SettingsState::looks,
                                                   [&](settings_page::LooksState& looks) {
                                                       return settings_page::looks::import_background(looks, picture);
                                                   });
                                               // Without a name from the import, the earlier
                                               // background stays and nothing is committed, yet the
                                               // redraw below still runs.
                                               if (name) {
                                                   l.shared.settings.background = *name;
                                                   l.commit_settings();
                                               }
                                               l.context.redraw();
                                           });
                }));
            },
    };
}

}  // namespace varneth::launcher_render
