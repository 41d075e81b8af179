// The frame of the `Launcher`: every frame it rebuilds the look when marked dirty,
// publishes it to the per-thread look state, measures the frame, draws the current
// page, runs the opening reveal, and stacks the overlays (first-run cards, sign-in
// prompt, toast, opening splash) over the page, under the drawn title bar and the
// settings-save banner and with the resize areas around it.
// A page number no page has shows a title and "This page is not built yet."; the root
// draws the toast at every width.
// Thread rule: the UI thread.
#pragma once

#include "window/home/blocks_play/blocks_play.hpp"
#include "window/home/glass_home/glass_home.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/settings_page/accounts/accounts.hpp"
#include "window/settings_page/frame/settings_page.hpp"
#include "window/settings_page/sign_in/sign_in.hpp"
#include "window/servers/servers_view/servers_view.hpp"
#include "window/chrome/welcome/welcome.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"

namespace varneth::launcher_render {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// What one wheel line scrolls every pane of the window by, in both looks: three lines
// of body text ("ui", 14 px at 1.5), so a notch moves a long page and a short list alike.
inline constexpr float k_wheel_line = 3 * 21;

// The outer element of the window, in three steps over the root's entity: every change
// the frame makes before its views, the views drawn from the root read only, then the
// work the views asked for.
ui::Element render(ui::Entity<Launcher>& launcher, ui::Window& window);

// Pieces of the frame, for the frame and its tests.
ui::Element opening_splash(Launcher const& launcher, LauncherHandle const& handle, float progress, float seconds);
std::optional<ui::Element> toast_overlay(Launcher const& launcher, ui::TimePoint now);
std::optional<ui::Element> save_banner(Launcher const& launcher, LauncherHandle const& handle);
ui::Element page_placeholder(Launcher const& launcher, launcher::Page page);
// The card of an import of a shared file, over every page, while it runs or its
// outcome waits to be read.
std::optional<ui::Element> import_card(Launcher const& launcher, LauncherHandle const& handle);
// The question a worker waits on, over everything but the toast.
std::optional<ui::Element> prompt_overlay(Launcher const& launcher, LauncherHandle const& handle);

// The page itself: the built pages, else the placeholder.
ui::Element page_content(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window, launcher::Page page);
// Escape on the root, first that applies; false when nothing took it.
bool handle_escape(Launcher& launcher);
// The Servers page's handles and what it asks of the window (`servers_links.cpp`).
servers_view::ServersLinks servers_links(Launcher const& launcher);

// What the pages ask of the window, bound to it through its weak handle (a file of its
// own per page, `<page>_links.cpp`).
settings_page::privacy::PrivacyWindow privacy_window(LauncherHandle const& handle);
settings_page::looks::LooksWindow looks_window(LauncherHandle const& handle);
settings_page::sign_in::SignInWindow sign_in_window(LauncherHandle const& handle);
settings_page::accounts::AccountsWindow accounts_window(LauncherHandle const& handle);
settings_page::glass_storage::StorageWindow storage_window(LauncherHandle const& handle);
settings_page::location_page::DataFolderWindow data_folder_window(LauncherHandle const& handle);
// The "I'm playing" ping switch's click (`launcher::ping_switch`), wherever it shows.
std::function<void()> ping_flip(LauncherHandle const& handle);
glass_home::HomeWindow home_window(LauncherHandle const& handle);
// The Home page's handle, the page context and the window's answers (`home_links.cpp`).
glass_home::HomeLink home_link(Launcher const& launcher);
// The blocks look's Home page: what it asks of the window, its handles with Home's link,
// and what it reads for one frame (`blocks_play_links.cpp`).
blocks_play::PlayPageWindow play_page_window(LauncherHandle const& handle);
blocks_play::PlayPageLink play_page_link(Launcher const& launcher);
blocks_play::PlayPageReads play_page_reads(Launcher const& launcher);
// What the instance's tabs ask of the window: its menus, Play, the log's Copy and
// upload, the mods tab's steps beyond the tabs; the tabs' handle with the page context;
// what they read beyond the Home page's reads (`instance_tabs_links.cpp`).
instance_tabs::TabsWindow tabs_window(LauncherHandle const& handle);
instance_tabs::TabsLink tabs_link(Launcher const& launcher);
instance_tabs::TabsReads tabs_reads(Launcher const& launcher);
// The Home page's frame around `instance_tabs::home_page` (`home_frame.cpp`). Before it:
// every listed tab's list bound to the selected instance and its read started when it
// isn't read (`load_tabs`), the play panel's, the shown tab's and the build panel's work
// started and the tab's state settled. After it: the asked pictures held are marked
// used, the rest decoded.
void load_tabs(Launcher& launcher);
instance_tabs::HomeFrame prepare_home_page(Launcher& launcher, ui::Window& window, native_panel::NativeWindow const& native);
void finish_home_page(Launcher& launcher, instance_tabs::HomeFrame frame);
// The mods tab's facts of the native build, worked out by the step before the frame:
// the jobs the window starts for the native panel (`native.ask_plan`) keep their caches
// up to date as they answer.
instance_tabs::NativeFacts native_facts(Launcher& launcher, native_panel::NativeWindow const& native);
// The settings sections' together, as the settings page takes them.
settings_page::SectionWindows section_windows(LauncherHandle const& handle);
// The settings frame's own rows' asks, its reads of the window, its handles
// (`settings_links.cpp`).
settings_page::FrameWindow frame_window(LauncherHandle const& handle);
settings_page::FrameReads frame_reads(Launcher const& launcher);
settings_page::FrameLink frame_link(Launcher const& launcher, LauncherHandle const& handle);
// The settings page's work before a frame draws it, from the last frame: the first
// counts and reads its sections need, the setting asked for brought into the pane, the
// section the navigation marks, and the caret in the field of a setting the command
// palette asked for; the accent field follows the accent in every frame, as the welcome
// card shows it too. `page_shown`: the settings page is on screen.
void prepare_settings(Launcher& launcher, ui::Window& window, bool page_shown);
// The first-run overlays' reads of the window and their buttons' asks
// (`welcome_links.cpp`).
welcome::WelcomeReads welcome_reads(Launcher const& launcher);
welcome::WelcomeWindow welcome_window(LauncherHandle const& handle);
// Escape while the question is unanswered: Continue on the card, every report off on
// the question (the ping stays as it is). False when neither shows.
bool escape_first_run(Launcher& launcher);
// The instances page as the window holds it (`instances_links.cpp`): its parts, whose
// `instances_written` reads the instances again into `launcher`; the dialog's reads;
// what the form's jobs and the move to the trash are lent of the window, made for one
// press inside an update of `launcher`; the page's asks through the launcher's handle;
// the dialog's view, its asks reaching the window through its handle.
instances_page::InstancesParts instances_parts(Launcher& launcher);
instances_page::FormReads form_reads(Launcher const& launcher);
instances_page::FormWindow form_window(Launcher& launcher);
instances_page::TrashWindow trash_window(Launcher& launcher);
instances_page::InstancesWindow instances_window(Launcher const& launcher);
instances_page::DialogView dialog_view(Launcher const& launcher);
// Records `tag` as the version of the instance `id` (a tag that is its channel's default
// is kept as no pin, so it follows the channel) and reads the instances again, their
// pictures afresh. The store's message when it refuses ("Instance {instance} is no
// longer available.", "{version} is no longer on this computer.") or cannot write,
// with nothing changed.
std::optional<std::string> choose_instance_version(Launcher& launcher, std::string const& id, std::string const& tag);
// Binds what the build panel asks of other pages, once (`native_panel_links.cpp`).
void bind_native_links(launcher::NativeBuildState& native);

// `act` on the launcher through its handle, then a frame; nothing once the window has gone.
template <class F>
void on_launcher_then_draw(LauncherHandle const& handle, F act) {
    best_effort(handle.update([&](Launcher& l) {
        act(l);
        l.context.redraw();
    }));
}

}  // namespace varneth::launcher_render
