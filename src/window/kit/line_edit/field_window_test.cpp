// A text field in the real window under a private X server: real key presses, text
// from the platform's text input, and the desktop clipboard through the real xclip.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "base/process.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/kit/palette/palette.hpp"
#include "support/private_display.hpp"
#include "support/temp_root.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/window/app.hpp"

namespace varneth::line_edit {
namespace {

using namespace std::chrono_literals;

class FieldWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.display()) GTEST_SKIP() << m_x.problem();
        for (char const* tool : {"xdotool", "xclip"}) {
            if (!base::find_program(tool, "/usr/bin:/bin")) GTEST_SKIP() << tool << " is not installed";
        }
        auto& env = m_root.env();
        env.set("DISPLAY", *m_x.display());
        env.set("SDL_VIDEODRIVER", "x11");
        env.unset("WAYLAND_DISPLAY");
        m_fonts = ui::shaping::FontCollection::create().value();
        ui::window::AppOptions options;
        options.window.size = {400, 200};
        options.window.min_size = {200, 100};
        auto app = ui::window::App::open(options, *m_fonts);
        ASSERT_TRUE(app) << app.error();
        m_app = std::move(*app);
        m_palette = palette::build_palette({}, palette::WindowAppearance::Dark);
        m_app->ui().focus(m_focus);
        m_root_fn = [this](ui::Window&) {
            auto& ops = m_app->ops();
            return ui::div().id("root").size_full().p(20).child(
                ui::div().id("field").w(300).h(24).track_focus(m_focus)
                    .on_key_down([this, &ops](ui::KeyDownEvent const& e, ui::EventContext& cx) {
                        if (m_edit.handle_key(e, ops) != KeyOutcome::Ignored) cx.stop_propagation();
                    })
                    .on_text_input([this](ui::TextInputEvent const& e, ui::EventContext& cx) {
                        if (m_edit.handle_text(e.text) != KeyOutcome::Ignored) cx.stop_propagation();
                    })
                    .child(field(m_edit, m_palette, true, SelectAllShown::No, Secret::No, "")));
        };
        pump_until([] { return true; });
        // Without a window manager X gives the keyboard to the window under the pointer.
        xdotool({"mousemove", "100", "100"});
        pump_until([] { return true; });
    }

    // Feeds the window's events to the elements and draws, until `done` holds or five
    // seconds pass.
    bool pump_until(std::function<bool()> const& done) {
        auto until = std::chrono::steady_clock::now() + 5s;
        do {
            for (auto& event : m_app->native().wait_events(20ms)) {
                if (auto* input = std::get_if<ui::InputEvent>(&event)) m_app->ui().dispatch(*input);
            }
            m_app->draw_frame(m_root_fn);
            if (done()) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    void xdotool(std::vector<std::string> args) {
        auto ran = base::run_capture({.program = "/usr/bin/xdotool", .args = std::move(args), .stdin_ = base::Stdio::Null,
                                      .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        ASSERT_TRUE(ran) << ran.error();
    }

    testing::PrivateDisplay m_x{"1024x768x24"};
    testing::TempRoot m_root;
    std::unique_ptr<ui::shaping::FontCollection> m_fonts;
    std::unique_ptr<ui::window::App> m_app;
    palette::Palette m_palette;
    ui::FocusHandle m_focus = ui::FocusHandle::make();
    LineEdit m_edit{"", 80, 40};
    ui::Window::RootFn m_root_fn;
};

TEST_F(FieldWindowTest, KeysTypeOnceAndCommittedTextInserts) {
    ASSERT_TRUE(m_app->ui().text_input_area());
    xdotool({"key", "a", "space", "b"});
    // Waiting for the last key: a key typed twice would show before it.
    EXPECT_TRUE(pump_until([&] { return m_edit.text.find('b') != std::string::npos; }));
    EXPECT_EQ(m_edit.text, "a b");
    // What an input method commits reaches the window as SDL's text input event; no
    // input method runs under the test's X server, so the commit is posted as SDL gets it.
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    std::snprintf(commit.text.text, sizeof commit.text.text, "%s", "日本");
    ASSERT_EQ(SDL_PushEvent(&commit), 1);
    EXPECT_TRUE(pump_until([&] { return m_edit.char_count() == 5; }));
    EXPECT_EQ(m_edit.text, "a b日本");
}

TEST_F(FieldWindowTest, CopyAndPasteThroughTheDesktopClipboard) {
    m_edit.set_text("copy me");
    xdotool({"key", "ctrl+a", "ctrl+c"});
    ASSERT_TRUE(pump_until([&] { return m_app->native().clipboard_text() == "copy me"; }));
    // xclip asks the window for the text, so the window keeps answering while it runs.
    auto reader = base::spawn({.program = "/usr/bin/xclip", .args = {"-o", "-selection", "clipboard"},
                               .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe});
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_TRUE(pump_until([&] { return reader->try_wait().value().has_value(); }));
    char buffer[64] = {};
    auto got = ::read(reader->stdout_pipe().get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? std::size_t(got) : 0), "copy me");

    auto writer = base::spawn({.program = "/usr/bin/xclip", .args = {"-i", "-selection", "clipboard"},
                               .stdin_ = base::Stdio::Pipe});
    ASSERT_TRUE(writer) << writer.error();
    std::string pasted = "pasted text";
    ASSERT_EQ(::write(writer->stdin_pipe().get(), pasted.data(), pasted.size()), ssize_t(pasted.size()));
    writer->stdin_pipe().reset();
    ASSERT_TRUE(writer->wait()->succeeded());
    m_edit.set_text("");
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(pump_until([&] { return !m_edit.text.empty(); }));
    EXPECT_EQ(m_edit.text, "pasted text");
}

}  // namespace
}  // namespace varneth::line_edit
