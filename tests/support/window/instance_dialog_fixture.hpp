// The instance dialog's tests' shared fixture: the dialog over a private data folder
// and a loopback Mojang, one for the whole test program, with its loader metadata.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <algorithm>
#include <thread>

#include "base/files.hpp"
#include "game/instances/create.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/versions/prepared_data.hpp"
#include "support/canned_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/image/picture.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher_render/render.hpp"

namespace varneth::instances_page {

using namespace std::chrono_literals;
namespace form_ns = instance_form;
// The page as the window's root holds it.
using launcher::Launcher;
using launcher_render::dialog_view;
using launcher_render::form_reads;
using launcher_render::instances_parts;

// Four versions, newest first, of three types. 1.21.1 is the latest release and the one version
// the dialog's constructor serves Fabric and Quilt loader lists for.
inline constexpr char const* k_manifest = R"({
  "latest": {"release": "1.21.1", "snapshot": "24w40a"},
  "versions": [
    {"id": "24w40a", "type": "snapshot", "url": "x", "sha1": "x", "releaseTime": "2024-10-02T10:00:00+00:00"},
    {"id": "1.21.1", "type": "release", "url": "x", "sha1": "x", "releaseTime": "2024-08-08T12:24:45+00:00"},
    {"id": "1.20.6", "type": "release", "url": "x", "sha1": "x", "releaseTime": "2024-04-29T12:00:00+00:00"},
    {"id": "b1.7.3", "type": "old_beta", "url": "x", "sha1": "x", "releaseTime": "2011-07-07T22:00:00+00:00"}
  ]
})";

// One Mojang for the whole test program: the launcher reads its address once a process.
// One server for every dialog of the binary. It stops in the test environment's
// tear-down: left to static destruction, the HTTP library's own tables could be freed
// while a late request was still being read on the server's threads.
class MojangEnvironment : public ::testing::Environment {
public:
    void TearDown() override { server.reset(); }
    std::unique_ptr<testing::CannedServer> server;
};

// Registered during static initialisation, before main runs the tests, as GoogleTest needs.
// GoogleTest owns the environment and deletes it, so this pointer must not be deleted here.
inline MojangEnvironment* const mojang_environment =
    static_cast<MojangEnvironment*>(::testing::AddGlobalTestEnvironment(new MojangEnvironment));

// The first call starts the server and later ones share it, so a program that opens no dialog
// starts none. The check takes no lock, so the first call must not race with another.
inline testing::CannedServer& mojang() {
    if (!mojang_environment->server) {
        mojang_environment->server = std::make_unique<testing::CannedServer>(testing::LoopbackServer::https());
    }
    return *mojang_environment->server;
}

// The launcher and a test window that draws its instance dialog. A test changes state through the
// helpers, which draw afterwards where a frame must follow. The window's callback holds `this`, so
// a Dialog must stay where it was made.
struct Dialog {
    testing::TempRoot root;
    ui::RecordingWindowOps ops;
    std::optional<ui::Entity<Launcher>> launcher;
    // Declared last and so destroyed first: its callback uses the launcher, which in turn was
    // given a pointer to `ops`.
    std::optional<ui::testing::TestWindow> window;

    // `start` goes both into the launcher's page variable and to open_start_form; without it the
    // variable is left alone. The environment must be complete before create_launcher.
    explicit Dialog(std::optional<std::string> start = std::nullopt, bool glass = false) {
        mojang().reply("/mc/game/version_manifest_v2.json", k_manifest);
        mojang().reply("/fabric/v2/versions/loader/1.21.1", R"([{"loader": {"version": "0.16.5", "stable": true}},
                                                                 {"loader": {"version": "0.16.6-beta", "stable": false}}])");
        mojang().reply("/quilt/v3/versions/loader/1.21.1", R"([{"loader": {"version": "0.27.0", "stable": true}}])");
        // The server outlives each dialog, so what earlier dialogs asked of it is cleared before
        // this one starts.
        mojang().forget_seen();
        for (auto [name, path] : {std::pair{"FABRIC_META", "/fabric/v2"}, std::pair{"QUILT_META", "/quilt/v3"},
                                  std::pair{"FORGE_MAVEN", "/forge"}, std::pair{"NEOFORGE_MAVEN", "/neoforge"}}) {
            // FABRIC_META, for example, becomes VARNETH_ENDPOINT_FABRIC_META with the server's
            // address and "/fabric/v2", the prefix of the loader reply registered above.
            root.env().set(std::string("VARNETH_ENDPOINT_") + name, mojang().base_url() + path);
        }
        testing::trust_test_ca(root.env());
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang().base_url());
        if (start) root.env().set("VARNETH_LAUNCHER_PAGE", *start);
        launcher::LauncherContext context;
        // The test takes the place of the launcher's own loop: drain_until handles the messages
        // and draws the frames.
        context.start_workers = false;
        context.ops = &ops;
        // Reports success and writes nothing, so a test's settings changes stay in memory.
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        launcher = launcher::create_launcher(context);
        // Look and start form are set before the window exists, so its first frame already has
        // them.
        launcher->update([&](Launcher& l) {
            l.shared.palette.glass = glass;
            open_start_form(instances_parts(l), start);
        });
        window.emplace([this](ui::Window& w) {
            return launcher->update([&](Launcher& l) {
                // As the window's pump: pictures a frame asked for are drawn after it,
                // and the frame they change follows at once.
                for (;;) {
                    // Each pass builds a new column, and the first one after which fill_view_asks
                    // returns false is drawn. Earlier columns are dropped, since they were built
                    // without what was just filled in. With no editor to show, the root stays
                    // empty.
                    auto column = ui::div().id("root").relative().size_full();
                    prepare_dialog(instances_parts(l));
                    if (auto editor = instance_editor(dialog_view(l), w)) column = std::move(column).child(std::move(*editor));
                    if (!launcher::fill_view_asks(*l.channels.view_asks, l.caches)) return column;
                }
            });
        }, ui::Size{1180, 1400});
    }
    Launcher const& state() { return launcher->read(); }
    // Needs an open form: the held value is dereferenced without a check.
    form_ns::InstanceForm const& form() { return *state().instance_form.read(); }
    std::string field(line_edit::Field id) { return state().text_fields.read().text(id); }
    void set_field(line_edit::Field id, std::string text) {
        // Sets the text directly, without key events; the draw then brings the frame up to date
        // with it.
        launcher->update([&](Launcher& l) { l.text_fields.update([&](line_edit::TextFields& text_fields) { text_fields.by_id(id).set_text(std::move(text)); }); });
        window->draw();
    }
    // A Minecraft: Java Edition 1.21.1 instance "Survival", selected and open in the form.
    instances::Instance edit_selected_survival() {
        auto made = instances::create_instance_in_roots("Survival", "1.21.1").value();
        launcher->update([&](Launcher& l) {
            // The list is read again after the creation, so the launcher knows the new instance
            // before it is selected and its form opens. The returned copy does not follow later
            // edits.
            l.shared.instances = instances::all_instances();
            l.shared.settings.instance = made.id;
            open_instance_form(instances_parts(l), made);
        });
        window->draw();
        return made;
    }
    // Looks in the window as last drawn, while text() draws a new frame first.
    bool shows(std::string_view id) { return window->window.find(id).has_value(); }
    std::string text() { return ui::testing::drawn_text(window->draw()); }
    template <class F>
    void drain_until(F done) {
        // Handles messages, draws, then asks the condition, so `done` sees the state after a
        // frame. 2000 rounds with 5 ms sleeps wait at least 10 seconds before giving up.
        for (int i = 0; i < 2000; ++i) {
            launcher->update([](Launcher& l) { l.handle_messages(); });
            window->draw();
            if (done(state())) return;
            std::this_thread::sleep_for(5ms);
        }
        // FAIL returns from this function alone; the calling test goes on unless it checks for the
        // failure itself.
        FAIL() << "the dialog's jobs never got there";
    }
    void wait_for_versions() {
        // Any state but Loading ends the wait, a failed fetch too, which is then reported with its
        // own message. After a time-out the state is still Loading, so only drain_until's failure
        // is recorded.
        drain_until([](Launcher const& l) {
            return !std::holds_alternative<form_ns::minecraft_versions::Loading>(l.instances_state.read().minecraft_versions);
        });
        if (auto const* failed = std::get_if<form_ns::minecraft_versions::Failed>(&state().instances_state.read().minecraft_versions)) {
            FAIL() << failed->message;
        }
    }
};

// A PNG of `width` × `height` opaque red pixels.
inline std::string red_png(std::uint32_t width, std::uint32_t height) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    // Four bytes a pixel, in the order red, green, blue, alpha: a 2 × 3 picture gets 6 rounds and
    // 24 bytes.
    for (std::uint32_t i = 0; i < width * height; ++i) picture.rgba.insert(picture.rgba.end(), {255, 0, 0, 255});
    return ui::image::encode_png(picture).value();
}

}  // namespace varneth::instances_page
