#include "ui/render/testing/offscreen.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cmath>

#include "base/files.hpp"
#include "ui/image/picture.hpp"

namespace varneth::ui::render {

struct OffscreenRenderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::unique_ptr<Renderer> renderer;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    int width = 0;
    int height = 0;

    ~Impl() {
        if (display == EGL_NO_DISPLAY) return;
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            renderer.reset();
            if (colour) glDeleteRenderbuffers(1, &colour);
            if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        // The display stays initialised: terminating it unloads Mesa's driver, whose
        // few allocations that live as long as the process would then show as leaks
        // without a name. A later renderer initialises the same display again.
    }

    Result<void> make_current() {
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            return fail("The off-screen drawing context could not be made current (EGL error {:#x}).", eglGetError());
        }
        return {};
    }

    Result<void> prepare(DisplayList const& list) {
        TRY(make_current());
        float scale = list.scale_factor > 0 ? list.scale_factor : 1;
        int w = static_cast<int>(std::ceil(list.viewport.width * scale));
        int h = static_cast<int>(std::ceil(list.viewport.height * scale));
        if (w <= 0 || h <= 0) return fail("The picture to draw has no size.");
        if (w > renderer->max_texture_side() || h > renderer->max_texture_side()) {
            return fail("The picture to draw is larger than the GPU allows ({} × {}).", w, h);
        }
        if (w != width || h != height) {
            if (!framebuffer) glGenFramebuffers(1, &framebuffer);
            if (!colour) glGenRenderbuffers(1, &colour);
            glBindRenderbuffer(GL_RENDERBUFFER, colour);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                return fail("The off-screen picture could not be set up.");
            }
            width = w;
            height = h;
        }
        renderer->draw(list, width, height, framebuffer);
        return {};
    }
};

OffscreenRenderer::OffscreenRenderer() : m_impl(std::make_unique<Impl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

Result<std::unique_ptr<OffscreenRenderer>> OffscreenRenderer::create(shaping::FontCollection& fonts) {
    std::unique_ptr<OffscreenRenderer> offscreen(new OffscreenRenderer());
    auto& impl = *offscreen->m_impl;
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail("EGL cannot draw without a display here (no platform displays).");
    impl.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (impl.display == EGL_NO_DISPLAY || !eglInitialize(impl.display, nullptr, nullptr)) {
        impl.display = EGL_NO_DISPLAY;
        return fail("EGL cannot draw without a display here (Mesa's surfaceless platform is missing).");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL offers no OpenGL ES here.");
    EGLint const config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(impl.display, config_attributes, &config, 1, &count) || count == 0) {
        return fail("EGL offers no OpenGL ES 3 configuration here.");
    }
    EGLint const context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    impl.context = eglCreateContext(impl.display, config, EGL_NO_CONTEXT, context_attributes);
    if (impl.context == EGL_NO_CONTEXT) {
        return fail("No OpenGL ES 3 context could be made (EGL error {:#x}).", eglGetError());
    }
    TRY(impl.make_current());
    impl.renderer = TRY(Renderer::create(fonts));
    return offscreen;
}

Result<ImageData> OffscreenRenderer::render(DisplayList const& list) {
    auto& impl = *m_impl;
    TRY(impl.prepare(list));
    ImageData picture{0, static_cast<std::uint32_t>(impl.width), static_cast<std::uint32_t>(impl.height), {}};
    std::vector<std::uint8_t> rows(picture.width * picture.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, impl.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, impl.width, impl.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        return fail("The off-screen picture could not be read back (GL error {:#x}).", error);
    }
    // GL's first row is the bottom one, and its colours are premultiplied.
    picture.rgba.resize(rows.size());
    std::size_t stride = std::size_t{picture.width} * 4;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto const* from = &rows[(picture.height - 1 - y) * stride];
        auto* to = &picture.rgba[y * stride];
        for (std::size_t x = 0; x < stride; x += 4) {
            unsigned a = from[x + 3];
            for (int c = 0; c < 3; ++c) {
                to[x + c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (from[x + c] * 255u + a / 2) / a));
            }
            to[x + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return picture;
}

Result<void> OffscreenRenderer::draw_only(DisplayList const& list) {
    TRY(m_impl->prepare(list));
    glFinish();
    return {};
}

Renderer& OffscreenRenderer::renderer() { return *m_impl->renderer; }

Result<void> write_png(ImageData const& picture, std::filesystem::path const& path) {
    auto bytes = TRY(image::encode_png(picture));
    return base::write_file_atomic(path, bytes);
}

}  // namespace varneth::ui::render
