#include "window/root/launcher_render/mods_links.hpp"

#include "window/root/launcher_render/render.hpp"
#include "window/mods/native_panel/native_panel.hpp"

namespace varneth::launcher_render {

using launcher::Launcher;
using mod_browser::sources::ProjectKind;

mods_page::ModsReads mods_reads(Launcher const& launcher) {
    auto const& mods = launcher.mods.read();
    return {.shared = launcher.shared,
            .mods = mods,
            .nav = launcher.nav,
            .view_reads = launcher.view_reads(),
            .instance = launcher::mods_instance_name(launcher),
            .play_error = launcher.playing.play_error(),
            .can_play_pack = launcher::can_play_pack_now(launcher),
            .starting_pack = launcher.playing.starting_port(),
            .picture = [&mods, window = launcher::mods_context(launcher).window](std::string const& url, std::uint32_t size) {
                return mods_state::view_picture(mods, window, url, size);
            }};
}

mods_page::Link mods_link(Launcher const& launcher) {
    auto handle = launcher.self;
    // Each answer runs on the launcher after the page's own update has finished.
    auto on = [handle](auto act) {
        return [handle, act](auto const&... args) { best_effort(handle.update([&](Launcher& l) { act(l, args...); })); };
    };
    mods_page::ModsWindow window;
    window.context = [handle] {
        auto held = handle.upgrade();
        return held ? launcher::mods_context(held->read()) : mods_state::ModsContext{};
    };
    window.port_reads = [handle] {
        auto held = handle.upgrade();
        if (!held) return mods_state::PortReads{};
        auto const& l = held->read();
        return mods_state::PortReads{.starting = l.playing.starting_port(), .selected_version = l.shared.selected_version};
    };
    window.install_item = on([](Launcher& l, mod_browser::sources::SourceProject const& item) { launcher::install_item(l, item); });
    window.toggle_content = on([](Launcher& l, mod_browser::Entry const& entry) { launcher::toggle_content(l, entry); });
    // Allowed, the mod is switched on; Cancel leaves it off.
    window.ask_enable_native = on([](Launcher& l, launcher::permission::EnableMod const& ask) { l.permission.native_prompt = ask; });
    window.play_pack = on([](Launcher& l, std::filesystem::path const& folder) { launcher::play_pack(l, folder); });
    return std::make_shared<mods_page::ModsLink const>(mods_page::ModsLink{
        .mods = launcher.mods.downgrade(), .page = launcher.page_context(), .root_focus = launcher.root_focus, .window = std::move(window)});
}

mods_page::NativeParts mods_native_parts(Launcher const& launcher, native_panel::NativeWindow const& native) {
    return {[&launcher, &native] {
                return native_panel::github_mods_page(
                    {{launcher.shared, launcher.native, launcher.permission}, launcher.github, launcher.mods.read(),
                     launcher::github_home(launcher)},
                    native);
            },
            [&launcher, &native] { return native_panel::build_mode_panel(native_panel::NativeReads{launcher.shared, launcher.native, launcher.permission}, native); },
            [&launcher] { return native_panel::native_left_out_items(native_panel::NativeReads{launcher.shared, launcher.native, launcher.permission}); }};
}

void prepare_mods(Launcher& launcher, ui::Window const& window, native_panel::NativeWindow const& native) {
    // The page follows the selected instance, and a page reset searches again on the
    // next frame.
    auto context = launcher::mods_context(launcher);
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        mods_state::sync_mods_target(mods, context);
        if (!mods.requested) mods_state::refresh_mods_results(mods, context, std::nullopt, mods_state::KeepRows::No);
        mods_state::request_filter_options(mods, context.window);
        if (mods.kind == ProjectKind::Modpack) mods_state::refresh_pack_lists(mods, context.window);
    });
    launcher.mods.update([&](mods_state::ModsPageState& mods) {
        // An open project page stands in place of the list, the pane and the installed
        // section.
        if (mods.project_view) return;
        // A change made outside the window to the home's mods shows on this frame.
        mods_state::follow_native_records(mods);
        mods_state::selected_result(mods, mods_state::listed_results(mods));
    });
    // The native panel's parts, where the views show them: the GitHub section with a
    // Varneth home's mods, the build panel in their installed section.
    auto const& mods = launcher.mods.read();
    if (mods.project_view || mods.kind != ProjectKind::Mod || mods.target) return;
    native.prepare_github(launcher, window);
    bool installed_shown = mods.installed_loaded && (!mods.native_records.empty() || !mods_state::kind_entries(mods).empty());
    if (installed_shown && mods_state::installed_build_panel_shows(mods)) native.prepare_panel(launcher);
}

}  // namespace varneth::launcher_render
