// The "I'm playing" ping switch's click, done on the launcher: the setting flipped and
// the settings written.
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

std::function<void()> ping_flip(LauncherHandle const& handle) {
    return [handle] {
        on_launcher_then_draw(handle, [](Launcher& l) {
            l.shared.settings.ping_off = !l.shared.settings.ping_off;
            l.commit_settings();
        });
    };
}

}  // namespace varneth::launcher_render
