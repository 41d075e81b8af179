/*
 * Builds the link through which the wardrobe page reaches the launcher: handles to its state plus
 * two callbacks, each running as one launcher update and ending with a redraw if one is set.
 */
#include "window/root/launcher_render/wardrobe_links.hpp"

#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

using launcher::Launcher;

wardrobe_page::WardrobeLink wardrobe_link(Launcher const& launcher) {
    wardrobe_page::WardrobeLink link{.view = launcher.wardrobe.downgrade(), .page = launcher.page_context()};
    link.reopen = [handle = launcher.self] {
        best_effort(handle.update([](Launcher& l) {
            // A fresh link is made at the click and handed to the opened wardrobe. Building it
            // inside the callback, not beforehand, is what keeps wardrobe_link from calling itself
            // without end.
            auto again = wardrobe_link(l);
            l.wardrobe.update([&](wardrobe_page::WardrobeView& view) {
                wardrobe_page::open_wardrobe(view, l.shared.accounts, l.default_skins_folder(), again);
            });
            if (l.context.redraw) l.context.redraw();
        }));
    };
    link.sign_in = [handle = launcher.self] {
        best_effort(handle.update([](Launcher& l) {
            // Settings lists the account once it is signed in; the sign-in panel shows
            // over it meanwhile.
            l.switch_page(launcher::Page::Settings);
            launcher::request_sign_in(l.account_parts());
            if (l.context.redraw) l.context.redraw();
        }));
    };
    return link;
}

}  // namespace varneth::launcher_render
