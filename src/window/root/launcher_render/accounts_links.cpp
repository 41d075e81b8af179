// The accounts section's asks, done on the launcher: each starts or stops an account
// job of the window's, or writes the accounts file, and asks for a frame as the
// section's clicks did.
#include "window/root/launcher_render/render.hpp"

#include "services/account/accounts.hpp"

namespace varneth::launcher_render {

settings_page::accounts::AccountsWindow accounts_window(LauncherHandle const& handle) {
    return {
        .cancel_sign_in = [handle] { on_launcher_then_draw(handle, [](Launcher& l) { l.account_work.cancel_sign_in(); }); },
        .sign_in =
            [handle](std::optional<account::records::Account> const& account) {
                on_launcher_then_draw(handle, [&](Launcher& l) {
                    if (!account) {
                        launcher::start_account_worker(l.account_parts(), std::nullopt);
                    } else if (auto found = account::find_account_by_uuid(l.shared.accounts, account->uuid)) {
                        // The account may have gone meanwhile: then nothing starts.
                        launcher::start_account_worker(l.account_parts(), *found);
                    }
                });
            },
        .play_offline = [handle] { on_launcher_then_draw(handle, [](Launcher& l) { launcher::play_offline(l.account_parts()); }); },
        .select =
            [handle](std::string const& uuid) {
                best_effort(handle.update([&](Launcher& l) { launcher::select_account(l.account_parts(), uuid); }));
            },
        .refresh =
            [handle](std::string const& uuid, bool needs_sign_in) {
                on_launcher_then_draw(handle, [&](Launcher& l) { launcher::refresh_account(l.account_parts(), uuid, needs_sign_in); });
            },
        .sign_out =
            [handle](std::string const& uuid) {
                on_launcher_then_draw(handle, [&](Launcher& l) {
                    launcher::sign_out_account(l.account_work, launcher::account_road(l.account_parts()), uuid);
                });
            },
        .switch_account = sign_in_window(handle).switch_account,
    };
}

}  // namespace varneth::launcher_render
