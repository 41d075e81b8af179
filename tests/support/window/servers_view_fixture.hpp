// The Servers page's tests' shared fixture: the page over a real `Launcher` in a
// private data folder with the stand-in server program, drawn headless in either look.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <httplib.h>

#include <map>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>


#include "base/files.hpp"
#include "servers/hosting/server_list.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/started_servers.hpp"
#include "servers/hosting/test_server_stand_in.hpp"
#include "servers/tailscale/tailscale_status.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "ui/image/picture.hpp"
#include "window/kit/glass_ui/pictures.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"

#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/servers/servers_view/servers_view.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::servers_view {

using namespace std::chrono_literals;
using launcher::Launcher;

struct Page {
    testing::TempRoot root;
    testing::ServerStandIn server{root};
    ui::RecordingWindowOps ops;
    bool glass;
    ui::Entity<Launcher> launcher = make();
    ui::testing::TestWindow window{[this](ui::Window& w) {
        return launcher.update([&](Launcher& l) {
            // As the render root does: the page's step, then its views.
            auto links = launcher_render::servers_links(l);
            l.text_fields.update([&](line_edit::TextFields& fields) {
                l.servers.update([&](servers_page::ServersPage& page) {
                    prepare_frame(page, fields, l.shared.palette.glass, l.now(), links.post);
                });
            });
            ServersView view{l.shared, l.servers.read(), l.text_fields.read(), links};
            auto column = ui::div().id("test-root").relative().size_full().flex_col().child(servers_page(view, w));
            if (auto dialog = server_dialog(view, w)) column = std::move(column).child(std::move(*dialog));
            return column;
        });
    }, {1180, 1400}};

    explicit Page(bool glass_look) : glass(glass_look) {}

    ui::Entity<Launcher> make() {
        root.env().set("VARNETH_TEST_LOOPBACK", "1");
        root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        auto made = launcher::create_launcher(context);
        made.update([&](Launcher& l) {
            l.nav.page = launcher::Page::Servers;
            l.shared.selected_version = server.version();
            // The partner's picture has a test of its own; the others meet the page without it.
            l.shared.settings.partner_hidden = true;
            settings::Settings look;
            if (!glass) look.theme = "nord";
            l.shared.palette = palette::build_palette(look, palette::WindowAppearance::Dark);
        });
        return made;
    }
    bool shows(std::string_view id) const { return window.window.find(id).has_value(); }
    std::optional<ui::Rgba> fill(std::string_view id) const {
        auto found = window.window.find(id);
        if (!found || !found->style.background) return std::nullopt;
        auto const* colour = std::get_if<ui::Rgba>(&*found->style.background);
        return colour ? std::optional(*colour) : std::nullopt;
    }
    servers_page::ServersPage const& page() const { return launcher.read().servers.read(); }
    // Changes the page's state, with the launcher at hand (as a first argument) for
    // whatever else the test sets.
    template <class F>
    decltype(auto) edit(F&& change) {
        return launcher.update([&](Launcher& l) -> decltype(auto) {
            return l.servers.update([&](servers_page::ServersPage& servers) -> decltype(auto) {
                if constexpr (std::is_invocable_v<F&, servers_page::ServersPage&>) {
                    return change(servers);
                } else {
                    return change(l, servers);
                }
            });
        });
    }
    // Lists "Cabin" (and any further names) and selects it, with the status poll held
    // off so that the status the test sets stays; returns Cabin's status to fill in.
    hosting::ServerStatus& host_cabin(servers_page::ServersPage& servers, std::vector<std::string> const& more = {}) {
        auto folder = root.path() / "cabin";
        servers.servers_loaded = true;
        servers.hosted_servers = {hosted_servers::ServerEntry{"Cabin", folder, std::nullopt}};
        for (auto const& name : more) servers.hosted_servers.push_back({name, root.path() / name, std::nullopt});
        servers.selected_server = folder.string();
        servers.last_status_poll = std::chrono::steady_clock::now() + std::chrono::hours(1);
        return servers.server_statuses[folder.string()];
    }
    // Creates "Cabin" through the glass look's empty page and its dialog, and waits for it.
    void create_glass_cabin() {
        window.draw();
        window.click("server-create-empty");
        type_into("field-0", "Cabin");
        window.click("create-eula");
        window.click("create-go");
        drain_until([](auto const& p) { return !p.adding_server_folder; });
    }
    // Types into a field as a user does: a click, Control+A over what is there, the text.
    void type_into(std::string_view field, std::string text) {
        window.click(field);
        window.key("a", ui::Modifiers{.control = true});
        window.send(ui::TextInputEvent{std::move(text)});
    }
    // The blocks look's choosers are segments named by their English label.
    std::string choice(std::string const& glass_id, std::string const& blocks_id) const { return glass ? glass_id : blocks_id; }
    // Drains the page's messages until `done` holds; the workers run on their own threads.
    template <class F>
    void drain_until(F done) {
        for (int i = 0; i < 4000; ++i) {
            launcher.update([](Launcher& l) { l.handle_messages(); });
            window.draw();
            if (done(page())) return;
            std::this_thread::sleep_for(5ms);
        }
        FAIL() << "the page's workers never got there";
    }
    std::vector<std::string> program_words() const {
        std::vector<std::string> words;
        for (auto const& call : server.calls()) words.push_back(call.size() > 2 ? call[2] : "");
        return words;
    }
};

}  // namespace varneth::servers_view
