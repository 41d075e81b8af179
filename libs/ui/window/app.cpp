#include "ui/window/app.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/system_library.hpp"
#include "ui/render/renderer.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "ui/window/clipboard_image.hpp"
#include "ui/window/file_chooser.hpp"

namespace varneth::ui::window {

namespace {

using std::chrono::milliseconds;

// How long the window goes without input before it hands back the pages of files it no
// longer reads (see `base::hand_back_file_pages`): start-up and the work a click set off
// (pictures decoded, shaders compiled) are over by then.
constexpr std::chrono::seconds k_quiet_before_hand_back{3};

// How many more bytes of files a frame may leave resident than the frame before it did
// before they go back once it is shown. A software rasteriser's shader compiler reads
// 22 to 31 MiB of its code each time it builds code for a program or a new state, even
// when its cache holds the result, while the frames after a hand-back read at most
// about 17 MiB of the code they run each frame: a frame over the line built code.
constexpr std::size_t k_file_bytes_built{20u << 20};

// The real window's operations. Moves and resizes need no call: the hit test hands
// presses in the drag and resize areas to the desktop before any element sees them.
class NativeWindowOps final : public WindowOps {
public:
    NativeWindowOps(NativeWindow& native, bool decorated, std::function<void()> close)
        : m_native(native), m_decorated(decorated), m_close(std::move(close)) {}
    bool server_decorations() const override { return m_decorated; }
    WindowControls controls() const override { return {}; }
    bool is_maximized() const override { return m_native.is_maximized(); }
    void start_move() override {}
    void start_resize(ResizeEdge) override {}
    void minimize() override { m_native.minimize(); }
    void activate() override { m_native.activate(); }
    void zoom() override { m_native.toggle_maximize(); }
    void remove() override { m_close(); }
    Result<void> write_clipboard(std::string const& text) override { return m_native.set_clipboard_text(text); }
    std::optional<std::string> read_clipboard() const override { return m_native.clipboard_text(); }
    // SDL carries text only: a picture goes through the desktop's clipboard program,
    // which forks to serve it, so the wait is only for the hand-over.
    Result<void> write_clipboard_picture(std::string const& bytes, std::string const& type) override {
        return set_clipboard_image(bytes, type);
    }
    void choose_paths(PathChoice const& choice, PathsChosen answer) override { choose_with_portal(choice, std::move(answer)); }

private:
    NativeWindow& m_native;
    bool m_decorated;
    std::function<void()> m_close;
};

bool inside(Bounds const& b, Point p) {
    return p.x >= b.origin.x && p.y >= b.origin.y && p.x < b.origin.x + b.size.width &&
           p.y < b.origin.y + b.size.height;
}

}  // namespace

struct App::Impl {
    SteadyClock clock;
    std::unique_ptr<NativeWindow> native;
    std::unique_ptr<shaping::ShapingTextSystem> text;
    std::unique_ptr<Window> ui;
    std::unique_ptr<TaskQueue> tasks;
    std::unique_ptr<Executor> executor;
    std::unique_ptr<WindowOps> ops;
    FrameIntervals intervals;
    std::map<std::string, std::function<void()>, std::less<>> actions;
    std::function<void(Appearance)> appearance_handler;
    std::function<void(bool)> animations_handler;
    std::function<void(bool)> presented_handler;
    bool quitting = false;
    int status = 0;
    bool close_pending = false;
    // Boxes of the last frame that the desktop handles: the drag area and the resize areas.
    Bounds drag{};
    std::vector<std::pair<Bounds, HitArea>> resize;
    bool presented = false;  // whether a frame was shown
    // A hand-back of file pages under way on a thread of its own (start-up's, while the
    // first page is built, or the first frame's), and whether it is running yet.
    std::atomic<bool> background_running{false};
    std::jthread background_hand_back;

    // Hands back on this thread, once the one under way ended. The heap's free pages go
    // too: a frame that builds code comes next, or came just now, and the compiler's
    // pages come on top of whatever the heap holds.
    void hand_back_now() {
        if (background_hand_back.joinable()) background_hand_back.join();
        base::hand_back_file_pages();
        ::malloc_trim(0);
    }

    // Starts a hand-back on a thread of its own, unless one is under way.
    void hand_back_in_background() {
        if (background_running.load()) return;
        if (background_hand_back.joinable()) background_hand_back.join();
        background_running.store(true);
        try {
            background_hand_back = std::jthread([this] {
                base::hand_back_file_pages();
                background_running.store(false);
            });
        } catch (std::system_error const&) {
            base::hand_back_file_pages();
            background_running.store(false);
        }
    }

    void remember_hit_areas() {
        drag = {};
        resize.clear();
        if (auto area = ui->find("window-drag")) drag = area->bounds;
        static constexpr std::pair<char const*, HitArea> edges[] = {
            {"resize-top-left", HitArea::ResizeTopLeft},       {"resize-top-right", HitArea::ResizeTopRight},
            {"resize-bottom-left", HitArea::ResizeBottomLeft}, {"resize-bottom-right", HitArea::ResizeBottomRight},
            {"resize-left", HitArea::ResizeLeft},              {"resize-right", HitArea::ResizeRight},
            {"resize-bottom", HitArea::ResizeBottom},
        };
        for (auto const& [id, area] : edges) {
            if (auto found = ui->find(id)) resize.emplace_back(found->bounds, area);
        }
    }

    HitArea hit(Point p) const {
        for (auto const& [bounds, area] : resize) {
            if (inside(bounds, p)) return area;
        }
        return inside(drag, p) ? HitArea::Drag : HitArea::Normal;
    }
};

App::App() : m_impl(std::make_unique<Impl>()) {}
App::~App() {
    // Background jobs end before the window they report to.
    m_impl->executor.reset();
}

Result<std::unique_ptr<App>> App::open(AppOptions options, shaping::FontCollection& fonts) {
    std::unique_ptr<App> app(new App());
    auto& m = *app->m_impl;
    options.window.resize_border = 0;
    m.native = TRY(NativeWindow::open(options.window, fonts));
    // Start-up's code has run (the libraries' loading and the GL driver's, which reads
    // tens of megabytes of its compiler to start): its pages go back before the first
    // frame's work comes on top of them. Nothing waits for it: a thread of its own hands
    // them back while the first page is built, and a later hand-back waits for it.
    m.hand_back_in_background();
    // So do the pages a frame's building read (the pages' code, the fonts' and picture
    // decoders') before the compiler's come on top of them. The first frame, which the
    // start waits for, hands them back on a thread of its own while the compiler runs;
    // a later one first, which takes a few milliseconds of a frame that builds anyway.
    Impl* impl = &m;
    m.native->renderer().before_building([impl] {
        if (!impl->presented) {
            impl->hand_back_in_background();
            return;
        }
        impl->hand_back_now();
    });
    m.text = std::make_unique<shaping::ShapingTextSystem>(fonts);
    WindowOptions ui_options;
    ui_options.viewport = m.native->size();
    ui_options.scale_factor = m.native->scale_factor();
    ui_options.text_system = m.text.get();
    ui_options.clock = &m.clock;
    ui_options.icon_source = std::move(options.icon_source);
    // A pixel no layer of a frame covers keeps the colour the window opened in, as the
    // desktop showed it before the first frame, rather than going black.
    if (auto colour = render::opening_colour()) ui_options.clear_color = *colour;
    m.ui = std::make_unique<Window>(ui_options);
    m.tasks = std::make_unique<TaskQueue>(m.clock);
    m.tasks->set_wake([] { NativeWindow::wake(); });
    m.executor = std::make_unique<Executor>(*m.tasks);
    // The background jobs asked for by the first frame (the scenery's blurred copies for
    // the panels) show from a later frame anyway: they wait until it is on the screen and
    // its programs are built in their other states, so their buffers do not stand
    // beside the code generator's (the loop releases them then, a frame drawn by hand
    // as the next one starts).
    m.executor->hold();
    m.intervals = options.intervals;
    m.ops = std::make_unique<NativeWindowOps>(*m.native, options.window.decorated, [impl] { impl->close_pending = true; });
    m.native->set_hit_test([impl](Point p) { return impl->hit(p); });
    return app;
}

Window& App::ui() { return *m_impl->ui; }
TaskQueue& App::tasks() { return *m_impl->tasks; }
Executor& App::executor() { return *m_impl->executor; }
WindowOps& App::ops() { return *m_impl->ops; }
NativeWindow& App::native() { return *m_impl->native; }
Clock const& App::clock() const { return m_impl->clock; }

void App::register_action(std::string name, std::function<void()> handler) {
    m_impl->actions[std::move(name)] = std::move(handler);
}

bool App::dispatch_action(std::string_view name) {
    auto found = m_impl->actions.find(name);
    if (found == m_impl->actions.end()) return false;
    auto handler = found->second;  // a handler may register actions in turn
    handler();
    return true;
}

void App::on_appearance(std::function<void(Appearance)> handler) { m_impl->appearance_handler = std::move(handler); }
void App::on_desktop_animations(std::function<void(bool)> handler) { m_impl->animations_handler = std::move(handler); }
void App::on_presented(std::function<void(bool)> handler) { m_impl->presented_handler = std::move(handler); }

void App::quit(int status) {
    m_impl->quitting = true;
    m_impl->status = status;
    NativeWindow::wake();
}

void App::draw_frame(Window::RootFn const& root) {
    auto& m = *m_impl;
    if (m.presented) m.executor->release();
    auto repainted = m.ui->repainted_frames();
    auto const& list = m.ui->draw(root);
    // The first page's build read the code of the pages, the fonts and the picture
    // decoders, and the first frame builds the programs it draws: those pages go back
    // meanwhile, from before the drawing starts.
    if (!m.presented) m.hand_back_in_background();
    m.native->present(list);
    if (!m.presented) m.ui->first_frame_shown(m.clock.now());
    m.presented = true;
    // A frame that only repainted canvases left the tree, and so its areas, as they were.
    if (m.ui->repainted_frames() != repainted) return;
    m.native->set_text_input(m.ui->text_input_area());
    m.remember_hit_areas();
    m.native->set_cursor(m.ui->cursor().value_or(Cursor::Arrow));
}

int App::run(Window::RootFn root) {
    auto& m = *m_impl;
    auto& ui = *m.ui;
    std::optional<TimePoint> last_frame;
    bool first = true;
    bool input_since_frame = true;
    // A hidden or minimised window draws nothing, whatever asks for a frame: nobody sees
    // it. What changed meanwhile shows in the frame drawn once it is shown again.
    bool shown = true;
    // An idle window keeps only the code it still runs: once input has been quiet for a
    // while, the pages of files start-up or the last work touched go back, once.
    auto quiet_since = m.clock.now();
    bool handed_back = false;
    // The file bytes resident after the last frame, or after the hand-back that followed it.
    std::size_t file_bytes = 0;
    auto hand_back = [&] {
        m.hand_back_now();
        file_bytes = base::resident_file_bytes();
    };
    auto draw = [&] {
        draw_frame(root);
        last_frame = m.clock.now();
        input_since_frame = false;
        if (m.presented_handler) m.presented_handler(first);
        auto now_resident = base::resident_file_bytes();
        // The programs a frame built are drawn in their other states first, while the
        // code generator's pages are in for them anyway, rather than on their own later.
        bool const built = m.native->renderer().last_frame_stats().programs_linked > 0;
        if (built) m.native->renderer().warm_new_programs();
        if (built || now_resident > file_bytes + k_file_bytes_built) {
            // A software rasteriser's shader compiler reads tens of megabytes of its
            // code to build a program, or its own code for a state it hasn't drawn
            // with, and the next frames' work (the scenery's bake landing, the targets
            // the renderer keeps) would add its memory on top of them: they go back
            // once the frame that built code is shown, so the start is not later for
            // it. Only the first frames and a page's first look build any.
            hand_back();
        } else {
            file_bytes = now_resident;
        }
        if (first) {
            // From the first frame on, blocks of 128 KiB and more (pictures, targets, the
            // driver's buffers) get mappings of their own, which go back to the system
            // when freed. By default the allocator raises that bar to the largest block
            // freed so far, and the freed pictures and buffers of the next frames would
            // stay resident in the heap until its next trim, with the shader compiler's
            // pages on top of them. Before the first frame the default stands: set when
            // the window opened, the bar put the window's first pixels later.
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            m.executor->release();
        }
        first = false;
    };
    auto close = [&] {
        m.close_pending = false;
        if (!dispatch_action("CloseWindow")) quit(0);
    };
    while (!m.quitting) {
        auto now = m.clock.now();
        bool wanted = shown && (input_since_frame || ui.needs_frame());
        if (wanted) {
            auto interval = input_since_frame ? m.intervals.minimum[2]
                            : ui.is_animating() ? m.intervals.minimum[1]
                                                : m.intervals.minimum[0];
            if (interval == k_no_interval || !last_frame || now - *last_frame >= interval) {
                draw();
                if (m.quitting) break;
                now = m.clock.now();
            }
        }
        std::optional<TimePoint> deadline;
        if (shown && (input_since_frame || ui.needs_frame())) {
            deadline = last_frame ? *last_frame + m.intervals.minimum[ui.is_animating() ? 1 : 0] : now;
        }
        for (auto candidate : {m.tasks->next_deadline(), shown ? ui.next_deadline() : std::nullopt}) {
            if (candidate && (!deadline || *candidate < *deadline)) deadline = candidate;
        }
        // Without anything due, the loop sleeps until an event or a posted task wakes it.
        // The wait counts whole milliseconds: less than one left to a deadline is a
        // millisecond's sleep, since a wait of none would poll the window over and over
        // until the deadline came, a spin of up to a millisecond before each frame.
        auto timeout = deadline ? std::chrono::ceil<milliseconds>(*deadline - now) : milliseconds(1000);
        timeout = std::clamp(timeout, milliseconds(0), milliseconds(1000));
        for (auto& event : m.native->wait_events(timeout.count() > 0 ? std::optional(timeout) : std::nullopt)) {
            if (auto* input = std::get_if<InputEvent>(&event)) {
                ui.dispatch(*input);
                input_since_frame = true;
                quiet_since = m.clock.now();
                handed_back = false;
            } else if (std::holds_alternative<CloseRequested>(event)) {
                m.close_pending = true;
            } else if (auto* resized = std::get_if<Resized>(&event)) {
                ui.resize(resized->size, resized->scale_factor);
                input_since_frame = true;
            } else if (auto* focus = std::get_if<FocusChanged>(&event)) {
                ui.set_active(focus->focused);
                ui.refresh();
            } else if (auto* visibility = std::get_if<ShownChanged>(&event)) {
                shown = visibility->shown;
                if (shown) input_since_frame = true;
            } else if (std::holds_alternative<Exposed>(event)) {
                // Pixels to draw again are pixels on the screen.
                shown = true;
                ui.refresh();
            } else if (auto* appearance = std::get_if<AppearanceChanged>(&event)) {
                if (m.appearance_handler) m.appearance_handler(appearance->appearance);
                ui.refresh();
            } else if (auto* animations = std::get_if<AnimationsChanged>(&event)) {
                if (m.animations_handler) m.animations_handler(animations->enabled);
                ui.refresh();
            } else {
                ui.refresh();
            }
        }
        if (m.close_pending) close();
        m.tasks->run_due();
        if (!handed_back && m.clock.now() - quiet_since >= k_quiet_before_hand_back) {
            hand_back();
            handed_back = true;
        }
    }
    return m.status;
}

}  // namespace varneth::ui::window
