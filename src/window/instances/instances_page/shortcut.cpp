// The one toggle behind every desktop-shortcut control of the window: the chrome's row
// menu, the play menu and the instance sheet's row.
#include <cstdio>
#include <filesystem>

#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "services/shortcut/shortcut.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"

namespace varneth::instances_page {

bool has_desktop_entry(launcher::ViewReads const& reads, std::string const& id) {
    if (reads.caches.shortcut_cache && reads.caches.shortcut_cache->first == id) return reads.caches.shortcut_cache->second;
    // The disk's answer is kept after the frame, so the next frames need not ask it.
    bool found = !shortcut::instance_shortcuts(id).empty();
    reads.asks.send([id, found](launcher::ViewCaches& caches) {
        if (!caches.shortcut_cache || caches.shortcut_cache->first != id) caches.shortcut_cache = std::pair(id, found);
        return false;
    });
    return found;
}

void toggle_desktop_shortcut(launcher::ViewCaches& caches, ui::TimePoint now, std::string const& id,
                             std::string const& name) {
    launcher::ShortcutNotice notice{id, false, {}};
    // Asked of the disk without an ask for after the frame: the answer is dropped below,
    // and an ask would bring back the one from before the toggle.
    bool has = caches.shortcut_cache && caches.shortcut_cache->first == id ? caches.shortcut_cache->second
                                                                          : !shortcut::instance_shortcuts(id).empty();
    if (has) {
        if (auto removed = shortcut::remove_instance_shortcuts(id); !removed) {
            notice.failed = true;
            std::fprintf(stderr, "Varneth: %s\n", removed.error().c_str());
            notice.text = i18n::tr_with("Couldn't move {name}'s shortcut to the trash.", {{"name", name}});
        } else {
            notice.text = i18n::tr_with("{name}'s shortcut is in the trash.", {{"name", name}});
        }
    } else {
        // The program the shortcut starts: the AppImage file when the launcher runs as one.
        auto made = shortcut::install_desktop_entry(self_update::launcher_executable(), id, name);
        if (!made) {
            notice.failed = true;
            std::fprintf(stderr, "Varneth: %s\n", made.error().c_str());
            notice.text = i18n::tr_with("Couldn't put a shortcut to {name} on your desktop.", {{"name", name}});
        } else {
            auto file = made->empty() ? std::string() : made->front().filename().string();
            notice.text = i18n::tr_with("{file} is on your desktop: it plays {name}.", {{"file", file}, {"name", name}});
        }
    }
    // Whatever happened, the controls show what the disk holds now.
    caches.shortcut_cache.reset();
    glass_toast::show(notice.text, now);
    caches.shortcut_notice = std::move(notice);
}

}  // namespace varneth::instances_page
