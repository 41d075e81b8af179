// The Microsoft sign-in panel: the full-window card over any page that shows the
// device code and link while the account worker signs the player in, in the glass and
// the blocks look, and the pieces the accounts section reuses (the branded button, the
// four-square logo, the link's display text and the click actions). The code and link
// are Microsoft's public device-code texts; no token is ever drawn.
// Links open only when they are https, with argv and no shell (`desktop`).
// What a click does beyond the panel (signing in, putting it off, another account) it
// asks of the window through `SignInWindow`, which the render root binds.
// Thread rule: the UI thread, during a frame; the window's callbacks do nothing once the
// window has gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "ui/tasks.hpp"
#include "window/jobs/account_jobs/account_jobs.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::sign_in {

// What the panel asks of the window: each is called from a click, outside any update.
struct SignInWindow {
    // "Sign in with Microsoft": the panel asked for and a new account signed in, unless
    // a sign-in already runs.
    std::function<void()> sign_in;
    // "Not now": the sign-in stops and the panel closes; the start-up gate is passed,
    // for later starts too.
    std::function<void()> not_now;
    // "Use a different Microsoft account": `switch_microsoft_account` on the window's timer.
    std::function<void(std::string const& link)> switch_account;
};

// The preview's code, shown while `VARNETH_LAUNCHER_PAGE` is "sign-in".
inline constexpr char const* k_sample_code = "T4W-9PLD";
// Microsoft's device-login page (the preview's link) and its sign-out page.
inline constexpr char const* k_device_login_page = "https://www.microsoft.com/link";
inline constexpr char const* k_sign_out_page = "https://login.live.com/logout.srf";

namespace content {
struct Nothing {};
// A progress text, translated when drawn.
struct Status {
    std::string text;
};
struct Code {
    std::string link;
    std::string code;
};
// A finished sentence, drawn as it stands, and a details line under it when given (the
// technical part a player needs only to pass on).
struct Message {
    std::string text;
    std::string details;
};
}  // namespace content
using PanelContent = std::variant<content::Nothing, content::Status, content::Code, content::Message>;

// What the panel shows: the preview's sample, the missing client id, else the sign-in's state.
PanelContent panel_content(account_jobs::SignInState const& sign_in, bool preview, bool has_client_id);

// Whether the root draws the panel: the preview, or no account plays and the panel
// was asked for or the start-up gate is not passed. A copy that can't sign in has no
// start-up gate: the panel opens only when asked for.
bool panel_shown(shared_state::Shared const& shared, launcher::FirstRunState const& first_run);

// The link without its leading "https://" and "http://" (each as often as repeated)
// and one "www.".
std::string link_display_text(std::string_view link);

// The four squares in a box of `size` px.
ui::Element microsoft_logo(float size);
// The branded button (no click action: callers attach theirs).
ui::Element microsoft_sign_in_button(std::string const& id, palette::Palette const& palette);
// The glass look's white sign-in button, `height` px high.
ui::Element glass_sign_in_button(std::string const& id, float height);

// The panel over the sign-in's state (`work`), the preview's sample while the start asked for it.
ui::Element microsoft_sign_in_panel(shared_state::Shared const& shared, launcher::FirstRunState const& first_run,
                                    account_jobs::AccountJobs const& work, launcher::PageContext const& context,
                                    SignInWindow const& window);
// The glass look of the same panel; `has_client_id` is false when sign-in is unavailable.
ui::Element microsoft_sign_in_panel_glass(shared_state::Shared const& shared, PanelContent const& content, bool has_client_id,
                                          launcher::PageContext const& context, SignInWindow const& window);

// Click actions, shared with the accounts section.
// The text to the clipboard, with the "Copied {text}" toast.
void copy_text_action(launcher::PageContext const& context, std::string const& text);
// A private window of the default browser; when that fails, the ordinary browser.
void open_link_private_action(std::string const& link);
// The default browser; nothing is shown when it does not open.
void open_link(std::string const& link);
// Opens Microsoft's sign-out page now and the link 2.5 s later on the window's timer
// (at once in a window without one).
void switch_microsoft_account(ui::TaskQueue* tasks, std::string const& link);

}  // namespace varneth::settings_page::sign_in
