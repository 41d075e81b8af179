// The Microsoft sign-in panel: the full-window card over any page that shows the
// device code and link while the account worker signs the player in, in the glass and
// the blocks look, and the pieces the accounts section reuses (the branded button, the
// four-square logo, the link's display text and the click actions). The code and link
// are Microsoft's public device-code texts; no token is ever drawn.
// Links open only when they are https, with argv and no shell (`desktop`).
// Thread rule: the UI thread, during a frame; handlers reach the `Launcher` through its
// weak handle and do nothing once the window has gone.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::settings_page::sign_in {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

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
bool panel_shown(Launcher const& launcher);

// The link without its leading "https://" and "http://" (each as often as repeated)
// and one "www.".
std::string link_display_text(std::string_view link);

// The four squares in a box of `size` px.
ui::Element microsoft_logo(float size);
// The branded button (no click action: callers attach theirs).
ui::Element microsoft_sign_in_button(std::string const& id, palette::Palette const& palette);
// The glass look's white sign-in button, `height` px high.
ui::Element glass_sign_in_button(std::string const& id, float height);

ui::Element microsoft_sign_in_panel(Launcher const& launcher, LauncherHandle const& handle);
// The glass look of the same panel; `has_client_id` is false when sign-in is unavailable.
ui::Element microsoft_sign_in_panel_glass(Launcher const& launcher, PanelContent const& content, bool has_client_id,
                                          LauncherHandle const& handle);

// Click actions, shared with the accounts section.
void sign_in_action(Launcher& launcher);
void not_now_action(Launcher& launcher);
// The text to the clipboard, with the "Copied {text}" toast.
void copy_text_action(Launcher& launcher, std::string const& text);
// A private window of the default browser; when that fails, the ordinary browser.
void open_link_private_action(std::string const& link);
// The default browser; nothing is shown when it does not open.
void open_link(std::string const& link);
// "Use a different Microsoft account": `switch_microsoft_account` with the link.
void switch_account_action(Launcher& launcher, std::string const& link);
// Opens Microsoft's sign-out page now and the link 2.5 s later on the window's timer.
void switch_microsoft_account(Launcher& launcher, std::string const& link);

}  // namespace varneth::settings_page::sign_in
