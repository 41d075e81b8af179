/*
 * Draws display lists into a framebuffer object with no window, and turns the pixels into
 * straight-alpha pictures or PNG files. The factory builds the display, context and renderer in
 * that order, and the destructor undoes them backwards, leaving the display initialised. Both
 * drawing calls go through one preparation step, which makes the context current and fits the
 * framebuffer to the list. Its pixels stay there until the next draw, so they can be read back
 * separately. The PNG writer uses no GL and needs only a picture.
 */
#include "ui/render/testing/offscreen.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "base/files.hpp"

namespace varneth::ui::render {

struct OffscreenRenderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::unique_ptr<Renderer> renderer;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    int width = 0;
    int height = 0;

    // Copes with a half-built object, since a failure in create also ends here. GL names can only
    // be deleted while their context is current, so it is made current first and destroyed last,
    // after the renderer has gone.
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
        // A scale of zero or less counts as 1. Sizes round up so that a partly covered pixel is
        // kept: a width of 100.5 at scale 1.5 is 150.75, which gives 151.
        float scale = list.scale_factor > 0 ? list.scale_factor : 1;
        int w = static_cast<int>(std::ceil(list.viewport.width * scale));
        int h = static_cast<int>(std::ceil(list.viewport.height * scale));
        if (w <= 0 || h <= 0) return fail("The picture to draw has no size.");
        if (w > renderer->max_texture_side() || h > renderer->max_texture_side()) {
            return fail("The picture to draw is larger than the GPU allows ({} × {}).", w, h);
        }
        // Storage is made again only when the size changes; the two GL names are generated once
        // and reused.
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
            // Recorded only once the framebuffer is complete, so after a failure the next call
            // with that size tries again.
            width = w;
            height = h;
        }
        renderer->draw(list, width, height, framebuffer);
        return {};
    }
};

OffscreenRenderer::OffscreenRenderer() : m_impl(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the whole of Impl to delete it, and the header only
// declares it.
OffscreenRenderer::~OffscreenRenderer() = default;

Result<std::unique_ptr<OffscreenRenderer>> OffscreenRenderer::create(shaping::FontCollection& fonts) {
    // The constructor is private, out of reach of make_unique. From here each early return
    // destroys whatever has been built so far.
    std::unique_ptr<OffscreenRenderer> offscreen(new OffscreenRenderer());
    auto& impl = *offscreen->m_impl;
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail("EGL cannot draw without a display here (no platform displays).");
    impl.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (impl.display == EGL_NO_DISPLAY || !eglInitialize(impl.display, nullptr, nullptr)) {
        // Cleared so that the destructor returns at once for a display that never initialised.
        impl.display = EGL_NO_DISPLAY;
        return fail("EGL cannot draw without a display here (Mesa's surfaceless platform is missing).");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL offers no OpenGL ES here.");
    EGLint const config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match is not an EGL error: the call succeeds with a count of zero, so both are
    // checked.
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
    TRY(m_impl->prepare(list));
    return read_back();
}

Result<ImageData> OffscreenRenderer::read_back() {
    auto& impl = *m_impl;
    ImageData picture{0, static_cast<std::uint32_t>(impl.width), static_cast<std::uint32_t>(impl.height), {}};
    std::vector<std::uint8_t> rows(picture.width * picture.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, impl.framebuffer);
    // An alignment of 8 would pad the rows of odd widths; 1 keeps them end to end, as the stride
    // below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, impl.width, impl.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL keeps an error until it is read, so one left unread by earlier calls is also reported
    // here.
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        return fail("The off-screen picture could not be read back (GL error {:#x}).", error);
    }
    // GL's first row is the bottom one, and its colours are premultiplied. An opaque
    // pixel (nearly all of a page) is the same either way, so rows are copied whole and
    // only the others divided: pictures of whole pages are read back by the hundred.
    picture.rgba.resize(rows.size());
    std::size_t stride = std::size_t{picture.width} * 4;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto const* from = &rows[(picture.height - 1 - y) * stride];
        auto* to = &picture.rgba[y * stride];
        std::memcpy(to, from, stride);
        // Steps from alpha byte to alpha byte; the three bytes before each are its colours.
        for (std::size_t x = 3; x < stride; x += 4) {
            unsigned a = to[x];
            if (a == 255) continue;
            for (std::size_t c = x - 3; c < x; ++c) {
                // Adding half of alpha rounds to nearest: colour 64 at alpha 128 gives (16320 +
                // 64) / 128 = 128. The cap holds a colour greater than its alpha to 255, and alpha
                // 0 gives black instead of dividing by zero.
                to[c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (to[c] * 255u + a / 2) / a));
            }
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

namespace {

void append_big_endian(std::string& out, std::uint32_t value) {
    // Highest byte first, as PNG wants: 800 becomes 00 00 03 20.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The length counts the data alone, while the checksum covers the type and the data. Empty data
// still gives a full chunk of 12 bytes.
void append_chunk(std::string& out, char const (&type)[5], std::string_view data) {
    append_big_endian(out, static_cast<std::uint32_t>(data.size()));
    auto const begin = out.size();
    out.append(type, 4);
    out.append(data);
    // Taken after the appends, which may move the string's storage.
    auto const* bytes = reinterpret_cast<Bytef const*>(out.data() + begin);
    append_big_endian(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - begin))));
}

}  // namespace

// Tests write hundreds of these for a person to look at, so the pixels are compressed at
// zlib's fastest level, unfiltered: the general encoder's best compression cost more
// than drawing them.
Result<void> write_png(ImageData const& picture, std::filesystem::path const& path) {
    std::size_t const row_bytes = std::size_t{picture.width} * 4;
    // The exact size match keeps the row copies below within the pixels.
    if (picture.width == 0 || picture.height == 0 || picture.rgba.size() != row_bytes * picture.height) {
        return fail("{}: the picture to save has no pixels.", path.string());
    }
    std::string rows;
    rows.reserve((row_bytes + 1) * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        rows.push_back('\0');  // no filter
        rows.append(reinterpret_cast<char const*>(picture.rgba.data() + y * row_bytes), row_bytes);
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    // Goes in as the room available, the worst case for this input, and comes out as the bytes
    // used, to which the string is then cut.
    auto packed_size = static_cast<uLongf>(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<Bytef const*>(rows.data()),
                  static_cast<uLong>(rows.size()), Z_BEST_SPEED) != Z_OK) {
        return fail("{}: the picture could not be compressed.", path.string());
    }
    packed.resize(packed_size);
    std::string header;
    append_big_endian(header, picture.width);
    append_big_endian(header, picture.height);
    // Built from a list because a string literal would end at the first zero. With the two sizes
    // the header comes to 13 bytes.
    header += std::string{8, 6, 0, 0, 0};  // 8 bits a channel, RGBA, deflate, no filter, no interlace
    std::string bytes = "\x89PNG\r\n\x1a\n";
    append_chunk(bytes, "IHDR", header);
    append_chunk(bytes, "IDAT", packed);
    append_chunk(bytes, "IEND", {});
    return base::write_file_atomic(path, bytes);
}

}  // namespace varneth::ui::render
