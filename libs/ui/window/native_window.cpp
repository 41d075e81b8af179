#include "ui/window/native_window.hpp"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <link.h>
#include <SDL.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/env.hpp"
#include "base/system_library.hpp"
#include "ui/image/picture.hpp"
#include "ui/render/renderer.hpp"
#include "ui/window/key_names.hpp"
#include "ui/window/window_background.hpp"

namespace varneth::ui::window {

namespace {

// SDL unloads Mesa's driver when the last window closes, and the driver's allocations
// that live as long as it is loaded then show as leaks of an unknown module, which no
// suppression can name. Pinning the loaded drivers keeps them attributable.
void keep_gl_drivers_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Asks EGL to keep the back buffer's pixels over a swap, so a frame that repaints only
// what moves can draw only where that changed; true when the surface now keeps them.
// EGL is reached through SDL, which loaded it for the context (EGL on X11 as well).
bool keep_back_buffer() {
    using CurrentDisplay = EGLDisplay (*)();
    using CurrentSurface = EGLSurface (*)(EGLint);
    using SurfaceAttrib = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint);
    using QuerySurface = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint*);
    auto current_display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto current_surface = reinterpret_cast<CurrentSurface>(SDL_GL_GetProcAddress("eglGetCurrentSurface"));
    auto surface_attrib = reinterpret_cast<SurfaceAttrib>(SDL_GL_GetProcAddress("eglSurfaceAttrib"));
    auto query_surface = reinterpret_cast<QuerySurface>(SDL_GL_GetProcAddress("eglQuerySurface"));
    if (!current_display || !current_surface || !surface_attrib || !query_surface) return false;
    EGLDisplay display = current_display();
    EGLSurface surface = current_surface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    // A configuration without the preserving swap refuses it, and the frames are drawn whole.
    surface_attrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
    EGLint behaviour = 0;
    return query_surface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE && behaviour == EGL_BUFFER_PRESERVED;
}

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";
constexpr char const* appearance_namespace = "org.freedesktop.appearance";
constexpr char const* colour_scheme_key = "color-scheme";
// A portal that does not answer within this is treated as absent.
constexpr std::uint64_t portal_timeout_microseconds = 500'000;

constexpr char const* interface_namespace = "org.gnome.desktop.interface";
constexpr char const* animations_key = "enable-animations";

Appearance appearance_of(std::uint32_t value) {
    switch (value) {
        case 1: return Appearance::Dark;
        case 2: return Appearance::Light;
        default: return Appearance::None;
    }
}

// Reads a value of the basic `type` inside one or more variants, as ReadOne (one) and the
// older Read (two) answer.
template <class Value>
std::optional<Value> read_variant(sd_bus_message* message, char type) {
    char found = 0;
    char const* contents = nullptr;
    if (sd_bus_message_peek_type(message, &found, &contents) < 0) return std::nullopt;
    if (found == SD_BUS_TYPE_VARIANT) {
        if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) return std::nullopt;
        auto value = read_variant<Value>(message, type);
        sd_bus_message_exit_container(message);
        return value;
    }
    if (found != type) return std::nullopt;
    Value value{};
    if (sd_bus_message_read_basic(message, type, &value) < 0) return std::nullopt;
    return value;
}

std::optional<bool> read_variant_bool(sd_bus_message* message) {
    // sd-bus reads a boolean into an int.
    auto value = read_variant<int>(message, SD_BUS_TYPE_BOOLEAN);
    if (!value) return std::nullopt;
    return *value != 0;
}

// Whether a call's failure says no portal is there to answer (rather than one that
// answered without the value).
bool portal_absent(int result, sd_bus_error const& error) {
    if (result == -ETIMEDOUT) return true;
    for (char const* name : {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
                             SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_DISCONNECTED}) {
        if (sd_bus_error_has_name(&error, name)) return true;
    }
    return false;
}

// The desktop portal's colour scheme and animation preference, each read once and then
// followed through its signal.
class Portal {
public:
    Portal() {
        if (sd_bus_open_user(&m_bus) < 0) {
            m_bus = nullptr;
            return;
        }
        bool silent = true;
        for (char const* method : {"ReadOne", "Read"}) {
            if (auto reply = read(method, appearance_namespace, colour_scheme_key, silent)) {
                if (auto value = read_variant<std::uint32_t>(reply, SD_BUS_TYPE_UINT32)) {
                    m_appearance = appearance_of(*value);
                    sd_bus_message_unref(reply);
                    break;
                }
                sd_bus_message_unref(reply);
            }
        }
        // A portal that did not answer the first key is not asked the second: each try
        // would wait as long again.
        for (char const* method : {"ReadOne", "Read"}) {
            if (silent) break;
            if (auto reply = read(method, interface_namespace, animations_key, silent)) {
                m_animations = read_variant_bool(reply);
                sd_bus_message_unref(reply);
                if (m_animations) break;
            }
        }
        sd_bus_match_signal(m_bus, &m_slot, portal_name, portal_path, settings_interface, "SettingChanged",
                            &Portal::on_setting_changed, this);
    }
    ~Portal() {
        if (m_slot) sd_bus_slot_unref(m_slot);
        if (m_bus) sd_bus_flush_close_unref(m_bus);
    }
    Portal(Portal const&) = delete;
    Portal& operator=(Portal const&) = delete;

    Appearance appearance() const { return m_appearance; }
    std::optional<bool> animations() const { return m_animations; }
    bool connected() const { return m_bus != nullptr; }

    // Handles what the bus delivered; true when the appearance or the animation
    // preference changed.
    bool process() {
        if (!m_bus) return false;
        m_changed = false;
        while (sd_bus_process(m_bus, nullptr) > 0) {
        }
        return m_changed;
    }

private:
    // The portal's reply to `method` for the key (the caller unrefs it), or none.
    // `silent` stays true only while no portal has answered at all.
    sd_bus_message* read(char const* method, char const* name_space, char const* key, bool& silent) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if (sd_bus_message_new_method_call(m_bus, &call, portal_name, portal_path, settings_interface, method) >= 0 &&
            sd_bus_message_append(call, "ss", name_space, key) >= 0) {
            int result = sd_bus_call(m_bus, call, portal_timeout_microseconds, &error, &reply);
            if (result >= 0 || !portal_absent(result, error)) silent = false;
            if (result < 0) reply = nullptr;
        }
        sd_bus_error_free(&error);
        if (call) sd_bus_message_unref(call);
        return reply;
    }

    static int on_setting_changed(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<Portal*>(data);
        char const* name_space = nullptr;
        char const* key = nullptr;
        if (sd_bus_message_read(message, "ss", &name_space, &key) < 0) return 0;
        if (std::strcmp(name_space, appearance_namespace) == 0 && std::strcmp(key, colour_scheme_key) == 0) {
            if (auto value = read_variant<std::uint32_t>(message, SD_BUS_TYPE_UINT32)) {
                auto appearance = appearance_of(*value);
                if (appearance != self->m_appearance) {
                    self->m_appearance = appearance;
                    self->m_changed = true;
                }
            }
        } else if (std::strcmp(name_space, interface_namespace) == 0 && std::strcmp(key, animations_key) == 0) {
            if (auto value = read_variant_bool(message); value && value != self->m_animations) {
                self->m_animations = value;
                self->m_changed = true;
            }
        }
        return 0;
    }

    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    Appearance m_appearance = Appearance::None;
    std::optional<bool> m_animations;
    bool m_changed = false;
};

Modifiers modifiers_of(SDL_Keymod mod) {
    Modifiers m;
    m.control = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.platform = (mod & KMOD_GUI) != 0;
    return m;
}

std::optional<MouseButton> button_of(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

std::optional<MouseButton> held_button(Uint32 state) {
    for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2}) {
        if (state & SDL_BUTTON(b)) return button_of(b);
    }
    return std::nullopt;
}

SDL_SystemCursor system_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
        case Cursor::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
        case Cursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case Cursor::ResizeLeftRight:
        case Cursor::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
        case Cursor::ResizeUpDown:
        case Cursor::ResizeRow: return SDL_SYSTEM_CURSOR_SIZENS;
        case Cursor::ResizeUpLeftDownRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case Cursor::ResizeUpRightDownLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
        case Cursor::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case Cursor::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        // Drawn by `hand_cursor`; the arrow only where that fails.
        case Cursor::OpenHand:
        case Cursor::ClosedHand: return SDL_SYSTEM_CURSOR_ARROW;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

// The hands SDL has no system cursor for, 16 × 16: "#" black, "." white, " " clear.
constexpr char const* k_open_hand[16] = {
    "       ##       ",
    "   ## #..###    ",
    "  #..##..#..#   ",
    "  #..##..#..# # ",
    "   #..#..#..##.#",
    "   #..#..#..#..#",
    " ## #.......#..#",
    "#..##..........#",
    "#...#.........# ",
    " #............# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #........#  ",
    "     #......#   ",
    "     #......#   ",
};
constexpr char const* k_closed_hand[16] = {
    "                ",
    "                ",
    "                ",
    "    ## ## ##    ",
    "   #..#..#..##  ",
    "   #.........#.#",
    "    #..........#",
    "   ##..........#",
    "  #..#.........#",
    "  #...........# ",
    "   #..........# ",
    "   #.........#  ",
    "    #........#  ",
    "     #......#   ",
    "     #......#   ",
    "                ",
};

SDL_Cursor* hand_cursor(Cursor cursor) {
    auto const* rows = cursor == Cursor::OpenHand ? k_open_hand : k_closed_hand;
    std::array<Uint8, 32> data{};
    std::array<Uint8, 32> mask{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            char c = rows[y][x];
            Uint8 bit = static_cast<Uint8>(0x80 >> (x % 8));
            if (c == '#') data[y * 2 + x / 8] |= bit;
            if (c != ' ') mask[y * 2 + x / 8] |= bit;
        }
    }
    return SDL_CreateCursor(data.data(), mask.data(), 16, 16, 8, 8);
}

Uint32 wake_event_type() {
    static Uint32 const type = SDL_RegisterEvents(1);
    return type;
}

}  // namespace

// Portal is this file's own: g++ takes a source in a unity batch for a header that
// another file could define NativeWindow::Impl in too, which none does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct NativeWindow::Impl {
    NativeWindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<render::Renderer> renderer;
    std::function<HitArea(Point)> hit_test;
    std::unique_ptr<Portal> portal;
    std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors{};
    SDL_Cursor* open_hand = nullptr;
    SDL_Cursor* closed_hand = nullptr;
    std::vector<std::filesystem::path> dropped;
    // Loads the icons' library while the window's shaders and first page are made.
    std::jthread svg_load;
    bool video_started = false;
    bool text_input = false;

    ~Impl() {
        if (context) {
            SDL_GL_MakeCurrent(window, context);
            renderer.reset();
            SDL_GL_DeleteContext(context);
        }
        for (auto* cursor : cursors) {
            if (cursor) SDL_FreeCursor(cursor);
        }
        for (auto* cursor : {open_hand, closed_hand}) {
            if (cursor) SDL_FreeCursor(cursor);
        }
        if (window) SDL_DestroyWindow(window);
        if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Size size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }

    float scale() const {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
    }

    void draw(DisplayList const& list) {
        SDL_GL_MakeCurrent(window, context);
        int pw = 0, ph = 0;
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        renderer->draw(list, pw, ph, 0);
    }

    void convert(SDL_Event const& e, std::vector<WindowEvent>& out) {
        auto mods = [] { return modifiers_of(SDL_GetModState()); };
        switch (e.type) {
            case SDL_QUIT: out.emplace_back(CloseRequested{}); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: out.emplace_back(CloseRequested{}); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: out.emplace_back(Resized{size(), scale()}); break;
                    case SDL_WINDOWEVENT_EXPOSED: out.emplace_back(Exposed{}); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: out.emplace_back(FocusChanged{true}); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: out.emplace_back(FocusChanged{false}); break;
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED: out.emplace_back(ShownChanged{false}); break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: out.emplace_back(ShownChanged{true}); break;
                    case SDL_WINDOWEVENT_LEAVE: {
                        int x = 0, y = 0;
                        SDL_GetMouseState(&x, &y);
                        out.emplace_back(InputEvent{MouseExitEvent{{float(x), float(y)}, mods()}});
                        break;
                    }
                    default: break;
                }
                break;
            case SDL_MOUSEMOTION:
                out.emplace_back(InputEvent{MouseMoveEvent{
                    {float(e.motion.x), float(e.motion.y)}, held_button(e.motion.state), mods()}});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                auto button = button_of(e.button.button);
                if (!button) break;
                Point position{float(e.button.x), float(e.button.y)};
                int clicks = std::clamp<int>(e.button.clicks, 1, 3);
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    out.emplace_back(InputEvent{MouseDownEvent{*button, position, mods(), clicks}});
                } else {
                    out.emplace_back(InputEvent{MouseUpEvent{*button, position, mods(), clicks}});
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                float direction = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                ScrollWheelEvent wheel;
                wheel.position = {float(e.wheel.mouseX), float(e.wheel.mouseY)};
                wheel.delta = {e.wheel.preciseX * direction, e.wheel.preciseY * direction};
                wheel.unit = WheelUnit::Lines;
                wheel.modifiers = mods();
                out.emplace_back(InputEvent{wheel});
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                auto name = key_name(e.key.keysym.sym, SDL_GetKeyName(e.key.keysym.sym));
                if (name.empty()) break;
                auto modifiers = modifiers_of(static_cast<SDL_Keymod>(e.key.keysym.mod));
                if (e.type == SDL_KEYUP) {
                    out.emplace_back(InputEvent{KeyUpEvent{name, modifiers}});
                    break;
                }
                KeyDownEvent key{name, modifiers, key_text(e.key.keysym.sym, modifiers.shift), e.key.repeat != 0};
                // With text input on, what a key types comes as SDL_TEXTINPUT as well.
                if (text_input && !modifiers.command() && (key.key_text || name == "space")) key.text_follows = true;
                out.emplace_back(InputEvent{key});
                break;
            }
            case SDL_TEXTINPUT: out.emplace_back(InputEvent{TextInputEvent{e.text.text}}); break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    dropped.emplace_back(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPCOMPLETE: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                if (!dropped.empty()) out.emplace_back(InputEvent{FileDropEvent{{float(x), float(y)}, std::move(dropped)}});
                dropped.clear();
                break;
            }
            case SDL_DROPTEXT:
                if (e.drop.file) SDL_free(e.drop.file);
                break;
            default: break;
        }
    }
};
#pragma GCC diagnostic pop

namespace {

SDL_HitTestResult hit_test_callback(SDL_Window*, SDL_Point const* area, void* data) {
    auto const* window = static_cast<NativeWindow const*>(data);
    switch (window->hit_area({static_cast<float>(area->x), static_cast<float>(area->y)})) {
        case HitArea::Normal: return SDL_HITTEST_NORMAL;
        case HitArea::Drag: return SDL_HITTEST_DRAGGABLE;
        case HitArea::ResizeTopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
        case HitArea::ResizeTop: return SDL_HITTEST_RESIZE_TOP;
        case HitArea::ResizeTopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case HitArea::ResizeRight: return SDL_HITTEST_RESIZE_RIGHT;
        case HitArea::ResizeBottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case HitArea::ResizeBottom: return SDL_HITTEST_RESIZE_BOTTOM;
        case HitArea::ResizeBottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case HitArea::ResizeLeft: return SDL_HITTEST_RESIZE_LEFT;
    }
    return SDL_HITTEST_NORMAL;
}

}  // namespace

NativeWindow::NativeWindow() : m_impl(std::make_unique<Impl>()) {}
NativeWindow::~NativeWindow() = default;

void name_app_for_desktop(std::string const& app_id) {
    base::set_env("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), false);
    base::set_env("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), false);
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::open(NativeWindowOptions const& options, shaping::FontCollection& fonts) {
    std::unique_ptr<NativeWindow> window(new NativeWindow());
    auto& impl = *window->m_impl;
    impl.options = options;
    name_app_for_desktop(options.app_id);
    SDL_SetHint(SDL_HINT_APP_NAME, options.app_id.c_str());
    // EGL on X11 too, so the window's context is the same kind the renderer is tested on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("The window could not open: {}.", SDL_GetError());
    impl.video_started = true;
    // Starting the video loaded the GL driver, whose start reads tens of megabytes of its
    // shader compiler, on top of the launcher's own start-up code: those pages go back
    // now, on a thread of their own while the window and its context are made, rather
    // than after the whole opening has added its memory to them.
    std::jthread driver_hand_back;
    try {
        driver_hand_back = std::jthread([] { base::hand_back_file_pages(); });
    } catch (std::system_error const&) {
        base::hand_back_file_pages();
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The renderer paints in order and tests no depth: SDL's default depth buffer would
    // cost two bytes for every pixel of the window, in a software rasteriser's memory.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // Made hidden, so the desktop has its background colour before it first shows it.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (!options.decorated) flags |= SDL_WINDOW_BORDERLESS;
    impl.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(options.size.width), static_cast<int>(options.size.height), flags);
    if (!impl.window) return fail("The window could not open: {}.", SDL_GetError());
    SDL_SetWindowMinimumSize(impl.window, static_cast<int>(options.min_size.width),
                             static_cast<int>(options.min_size.height));
    // Shown at once in the opening colour, while the GL context, the shaders and the
    // first page are still being made.
    if (auto colour = render::opening_colour()) set_window_background(impl.window, *colour);
    SDL_ShowWindow(impl.window);
    impl.context = SDL_GL_CreateContext(impl.window);
    if (!impl.context) return fail("The window has no OpenGL ES 3 context: {}.", SDL_GetError());
    SDL_GL_MakeCurrent(impl.window, impl.context);
    SDL_GL_SetSwapInterval(1);  // not every driver offers it; frames then simply run free
    // The window's own libraries are loaded by now (the video's, Xlib's modules, the GL
    // driver, the context's): the icons' library, with the hundred libraries under it,
    // loads on a thread of its own while the shaders and the first page are made,
    // rather than in the first page's build, which draws icons. Loaded beside the
    // context's making, it held that up as long as it saved.
    try {
        impl.svg_load = std::jthread([] { image::load_svg_drawing(); });
    } catch (std::system_error const&) {
        // The first icon loads it.
    }
    impl.renderer = TRY(render::Renderer::create(fonts));
    impl.renderer->keep_frames(keep_back_buffer());
    if (!options.decorated) SDL_SetWindowHitTest(impl.window, hit_test_callback, window.get());
    // SDL starts with text input on; it stays off until a text field has the focus,
    // so keys elsewhere are keys only.
    SDL_StopTextInput();
    impl.portal = std::make_unique<Portal>();
    wake_event_type();
    keep_gl_drivers_loaded();
    return window;
}

std::vector<WindowEvent> NativeWindow::wait_events(std::optional<std::chrono::milliseconds> timeout) {
    std::vector<WindowEvent> events;
    auto before = m_impl->portal->appearance();
    auto animations_before = m_impl->portal->animations();
    SDL_Event e;
    bool got = false;
    if (timeout && timeout->count() > 0) {
        // With a portal to follow, waits are cut short now and then to read its signals.
        auto wait = m_impl->portal->connected() ? std::min<std::int64_t>(timeout->count(), 250) : timeout->count();
        got = SDL_WaitEventTimeout(&e, static_cast<int>(wait)) != 0;
    } else {
        got = SDL_PollEvent(&e) != 0;
    }
    while (got) {
        if (e.type != wake_event_type()) m_impl->convert(e, events);
        got = SDL_PollEvent(&e) != 0;
    }
    if (m_impl->portal->process()) {
        if (m_impl->portal->appearance() != before) events.emplace_back(AppearanceChanged{m_impl->portal->appearance()});
        if (auto animations = m_impl->portal->animations(); animations && animations != animations_before) {
            events.emplace_back(AnimationsChanged{*animations});
        }
    }
    return events;
}

void NativeWindow::wake() {
    SDL_Event e{};
    e.type = wake_event_type();
    SDL_PushEvent(&e);
}

void NativeWindow::present(DisplayList const& list) {
    m_impl->draw(list);
    SDL_GL_SwapWindow(m_impl->window);
}

Result<ImageData> NativeWindow::capture(DisplayList const& list) {
    m_impl->draw(list);
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(m_impl->window, &pw, &ph);
    if (pw <= 0 || ph <= 0) return fail("The window has no pixels to read.");
    ImageData picture{0, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), {}};
    std::vector<std::uint8_t> rows(std::size_t(pw) * ph * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        return fail("The window's pixels could not be read (GL error {:#x}).", error);
    }
    std::size_t stride = std::size_t(pw) * 4;
    picture.rgba.resize(rows.size());
    for (int y = 0; y < ph; ++y) {
        std::copy_n(&rows[std::size_t(ph - 1 - y) * stride], stride, &picture.rgba[std::size_t(y) * stride]);
    }
    return picture;
}

void NativeWindow::set_text_input(std::optional<Bounds> caret) {
    if (!caret) {
        if (m_impl->text_input) SDL_StopTextInput();
        m_impl->text_input = false;
        return;
    }
    SDL_Rect rect{static_cast<int>(caret->origin.x), static_cast<int>(caret->origin.y),
                  std::max(1, static_cast<int>(caret->size.width)), std::max(1, static_cast<int>(caret->size.height))};
    SDL_SetTextInputRect(&rect);
    if (!m_impl->text_input) SDL_StartTextInput();
    m_impl->text_input = true;
}

Size NativeWindow::size() const { return m_impl->size(); }
float NativeWindow::scale_factor() const { return m_impl->scale(); }
void NativeWindow::set_title(std::string const& title) { SDL_SetWindowTitle(m_impl->window, title.c_str()); }
void NativeWindow::set_hit_test(std::function<HitArea(Point)> hit_test) { m_impl->hit_test = std::move(hit_test); }

HitArea NativeWindow::hit_area(Point point) const {
    auto size = m_impl->size();
    float border = m_impl->options.resize_border;
    if (!is_maximized() && border > 0) {
        bool left = point.x < border, right = point.x >= size.width - border;
        bool top = point.y < border, bottom = point.y >= size.height - border;
        if (top && left) return HitArea::ResizeTopLeft;
        if (top && right) return HitArea::ResizeTopRight;
        if (bottom && left) return HitArea::ResizeBottomLeft;
        if (bottom && right) return HitArea::ResizeBottomRight;
        if (top) return HitArea::ResizeTop;
        if (bottom) return HitArea::ResizeBottom;
        if (left) return HitArea::ResizeLeft;
        if (right) return HitArea::ResizeRight;
    }
    return m_impl->hit_test ? m_impl->hit_test(point) : HitArea::Normal;
}

void NativeWindow::minimize() { SDL_MinimizeWindow(m_impl->window); }

void NativeWindow::activate() {
    SDL_RestoreWindow(m_impl->window);
    SDL_RaiseWindow(m_impl->window);
}

void NativeWindow::toggle_maximize() {
    if (is_maximized()) {
        SDL_RestoreWindow(m_impl->window);
    } else {
        SDL_MaximizeWindow(m_impl->window);
    }
}

bool NativeWindow::is_maximized() const { return (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MAXIMIZED) != 0; }

void NativeWindow::set_cursor(Cursor cursor) {
    if (cursor == Cursor::OpenHand || cursor == Cursor::ClosedHand) {
        auto*& drawn = cursor == Cursor::OpenHand ? m_impl->open_hand : m_impl->closed_hand;
        if (!drawn) drawn = hand_cursor(cursor);
        if (drawn) {
            SDL_SetCursor(drawn);
            return;
        }
    }
    auto kind = system_cursor(cursor);
    auto*& slot = m_impl->cursors[static_cast<std::size_t>(kind)];
    if (!slot) slot = SDL_CreateSystemCursor(kind);
    if (slot) SDL_SetCursor(slot);
}

Appearance NativeWindow::appearance() const { return m_impl->portal->appearance(); }
std::optional<bool> NativeWindow::desktop_animations() const { return m_impl->portal->animations(); }

std::optional<std::string> NativeWindow::clipboard_text() const {
    // One request of the owner: asking whether there is text first would be a second,
    // and an owner that serves one request (xclip -loops 1) would have gone by then.
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string result = text;
    SDL_free(text);
    if (result.empty()) return std::nullopt;
    return result;
}

Result<void> NativeWindow::set_clipboard_text(std::string const& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) return fail("The text could not be copied: {}.", SDL_GetError());
    return {};
}

render::Renderer& NativeWindow::renderer() { return *m_impl->renderer; }

}  // namespace varneth::ui::window
