// The largest picture side every GPU adapter takes, asked through EGL contexts without a
// surface, one per adapter EGL lists, so the probe needs no window or display.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <span>
#include <vector>
#include <atomic>
#include <system_error>
#include <thread>

#include "window/root/launcher/gpu_probe.hpp"

namespace varneth::launcher {

namespace {
std::atomic<std::uint32_t> s_max_side{0};  // 0 until probed
}  // namespace

std::optional<std::uint32_t> probed_picture_side() {
    auto side = s_max_side.load(std::memory_order_relaxed);
    if (side == 0) return std::nullopt;
    return side;
}

std::uint32_t max_picture_side() {
    return probed_picture_side().value_or(8192);
}

void record_max_picture_side(std::uint32_t side) {
    std::uint32_t unset = 0;
    s_max_side.compare_exchange_strong(unset, std::max<std::uint32_t>(side, 1024), std::memory_order_relaxed);
}

namespace {

// The largest texture side of the adapter behind `display`, through a GLES 3 context
// without a surface; none when the adapter gives no such context.
std::optional<std::uint32_t> display_texture_side(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
    std::optional<std::uint32_t> side;
    EGLint const config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglBindAPI(EGL_OPENGL_ES_API) && eglChooseConfig(display, config_attributes, &config, 1, &count) && count > 0) {
        EGLint const context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
        if (context != EGL_NO_CONTEXT) {
            if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
                GLint value = 0;
                glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
                if (value > 0) side = static_cast<std::uint32_t>(value);
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display, context);
        }
    }
    // The display stays initialised: terminating it unloads the driver while the
    // window's own display may still hold what the driver allocated at load.
    return side;
}

}  // namespace

std::optional<std::uint32_t> smallest_adapter_side(std::span<std::optional<std::uint32_t> const> sides) {
    std::optional<std::uint32_t> smallest;
    for (auto side : sides) {
        if (side && (!smallest || *side < *smallest)) smallest = side;
    }
    return smallest;
}

std::optional<std::uint32_t> probe_max_texture_side() {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return std::nullopt;
    // Every adapter EGL lists, each through a display of its own: a picture may be shown
    // by whichever of them draws the window. The window draws through EGL only, so
    // Vulkan's adapters are not asked.
    std::vector<std::optional<std::uint32_t>> sides;
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLint count = 0;
    if (query_devices && query_devices(0, nullptr, &count) && count > 0) {
        std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
        if (query_devices(count, devices.data(), &count)) {
            devices.resize(static_cast<std::size_t>(std::max<EGLint>(count, 0)));
            for (auto device : devices) {
                sides.push_back(display_texture_side(get_platform_display(EGL_PLATFORM_DEVICE_EXT, device, nullptr)));
            }
        }
    }
    // An EGL that lists no devices still has its default adapter.
    if (sides.empty()) {
        sides.push_back(display_texture_side(get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)));
    }
    auto side = smallest_adapter_side(sides);
    if (side) record_max_picture_side(*side);
    return side;
}

Result<std::jthread> spawn_gpu_limit_probe(GpuProbe probe) {
    try {
        return std::jthread([probe = std::move(probe)] { (void)probe(); });
    } catch (std::system_error const&) {
        return fail("failed to spawn thread");
    }
}

namespace detail {

void forget_picture_side() {
    s_max_side.store(0, std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace varneth::launcher
