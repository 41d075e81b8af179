// The sign-in panel's asks, done on the launcher: they start and stop the account
// worker and pass the start-up gate, which only the window's root may touch.
#include "window/root/launcher_render/render.hpp"

namespace varneth::launcher_render {

settings_page::sign_in::SignInWindow sign_in_window(LauncherHandle const& handle) {
    return {
        .sign_in = [handle] { on_launcher_then_draw(handle, [](Launcher& l) { launcher::request_sign_in(l.account_parts()); }); },
        .not_now =
            [handle] {
                on_launcher_then_draw(handle, [](Launcher& l) {
                    l.account_work.cancel_sign_in();
                    l.first_run.sign_in_gate_open = false;
                    if (!l.first_run.start_gate_done) {
                        l.first_run.start_gate_done = true;
                        l.shared.settings.owner_notice_seen = true;
                        l.commit_settings();
                    }
                });
            },
        .switch_account =
            [handle](std::string const& link) {
                on_launcher_then_draw(handle, [&](Launcher& l) { settings_page::sign_in::switch_microsoft_account(l.context.tasks, link); });
            },
    };
}

}  // namespace varneth::launcher_render
