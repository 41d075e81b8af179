// Draws a display list with OpenGL ES 3 (see renderer.hpp): the renderer's public
// calls, the frame from start to end, and how `Renderer::Impl` turns shapes into
// instances and gathers them in batches: the clip they lie in, the program they take,
// the batch they join, the frame's clears. Its parts live beside it: textures.cpp,
// damage.cpp, passes.cpp, layers.cpp, kept_pixels.cpp, occlusion.cpp, primitives.cpp.
// Thread rule: the thread whose GL context is current; that context must be current
// for every call, the destructor included.
#include "ui/render/renderer.hpp"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <variant>

#include "ui/render/impl.hpp"

namespace varneth::ui::render {

Renderer::Impl::~Impl() {
    for (auto& layer : spare_layers) delete_target(layer.target);
    delete_target(shared.target);
    delete_target(filling.target);
    delete_target(held.target);
    delete_target(still.target);
}

void Renderer::Impl::release_texture(Texture& texture) {
    if (held.samples(texture.id)) ++released_textures;
    pictures.release(texture);
}

// ---- The batch --------------------------------------------------------------------

void Renderer::Impl::flush() {
    if (shared.set.count > 0) draw_shared();
    if (pending_clear && frame_set.count > 0 && current_framebuffer() == frame_framebuffer) clear_frame();
    // A still part is drawn once, every shape of it (its tiles are what it drew).
    if (current_framebuffer() == frame_framebuffer && !still.drawing) reuse_held_pieces();
    passes.draw(frame_set, width, height);
}

// The batch an instance of `program` touching `area` joins: the earliest one of its
// program and texture after which no batch overlaps it, else a new one. The shape is
// drawn after everything in the batch it joins and before the batches after it,
// none of which touches its pixels, so every pixel still takes its shapes in the
// list's order. The earliest rather than the latest: shapes coming later then find
// their way into the first batches too, where the latest would leave a trail of
// small batches behind each overlap. A shape clear of its clip also joins one of
// its kind that asks a clip (square or rounded), and such a batch takes the clipped
// ones in, each asking a clip a million pixels away, whose coverage is exactly 1 as
// without one: the same bytes. A software rasteriser pays far more for each change
// of program (some 50 µs here) than for asking the clip at the pixels of the batch.
Batch& Renderer::Impl::batch_for(BatchSet& set, int program, GLuint texture, bool nearest, Area const& area,
                                 bool opaque) {
    auto& batches = set.batches;
    auto& batch_count = set.count;
    constexpr std::size_t lookback = 16;
    int form = program % clip_forms;
    auto joins = [&](Batch const& b) {
        if (b.texture != texture || b.nearest != nearest || b.opaque != opaque) return false;
        if (b.program == program) return true;
        int b_form = b.program % clip_forms;
        return b.program - b_form == program - form && (form == unclipped_form || b_form == unclipped_form);
    };
    // Batches before the earliest one it could join need no looking at, nor whether
    // that one overlaps it.
    std::size_t earliest = batch_count > lookback ? batch_count - lookback : 0;
    while (earliest < batch_count && !joins(batches[earliest])) ++earliest;
    std::size_t found = batch_count;
    for (std::size_t i = batch_count; i-- > earliest;) {
        Batch& b = batches[i];
        if (joins(b)) found = i;
        if (i == earliest) break;
        // A batch sharing pixels with the shape is drawn before it: it may take the
        // shape last, but none before it may.
        if (overlaps(b.bounds, area) &&
            std::any_of(b.areas.begin(), b.areas.end(), [&](Area const& a) { return overlaps(a, area); })) {
            break;
        }
    }
    if (found < batch_count) {
        Batch& b = batches[found];
        if (b.program % clip_forms == unclipped_form && form != unclipped_form) {
            for (Instance& instance : b.instances) clip_far(instance);
            b.program = program;
        }
    }
    if (found == batch_count) {
        if (batches.size() == batch_count) batches.emplace_back();
        Batch& fresh = batches[batch_count++];
        fresh.program = program;
        fresh.texture = texture;
        fresh.nearest = nearest;
        fresh.opaque = opaque;
        fresh.bounds = area;
    }
    Batch& batch = batches[found];
    batch.bounds = united(batch.bounds, area);
    // Neighbouring areas (the glyphs of a line) merge; a batch with very many keeps
    // only its bounds. Both only make the overlap test more cautious.
    constexpr float near = 4;
    if (!batch.areas.empty()) {
        Area& last = batch.areas.back();
        if (area.x0 <= last.x1 + near && last.x0 <= area.x1 + near && area.y0 <= last.y1 + near &&
            last.y0 <= area.y1 + near) {
            last = united(last, area);
            return batch;
        }
    }
    if (batch.areas.size() >= 256) {
        batch.areas.assign(1, batch.bounds);
    } else {
        batch.areas.push_back(area);
    }
    return batch;
}

Instance& Renderer::Impl::add(float x, float y, float w, float h, float kind, Variant variant, GLuint texture,
                              bool nearest, bool opaque) {
    Layer* layer = drawing_layer();
    if (layer && !layer->opened && layer->held.instances() >= k_held_at_most) open_layers();
    into = layer && !layer->opened ? &layer->held : &frame_set;
    Area area = reach(x, y, w, h);
    touch(area);
    if (still.drawing) still.touch(area);
    int program = program_of(variant, x, y, w, h);
    // Unblended only outside every fading layer (whose opacity may yet be folded into
    // its shapes) and where the plain shader's alpha is 1 at every pixel it shades:
    // clear of the clip, or inside a square clip on whole pixels (a landscape's sky
    // filling its view), whose coverage is 1 at every pixel centre within it.
    bool unblended = opaque && variant == PlainPictureVariant && !layer &&
                     (program % clip_forms == 2 || (program % clip_forms == 0 && inside_whole_clip(x, y, w, h)));
    Batch& batch = batch_for(*into, program, texture, nearest, area, unblended);
    into->last = static_cast<std::size_t>(&batch - into->batches.data());
    Instance& instance = batch.instances.emplace_back();
    std::memset(&instance, 0, sizeof instance);
    set4(instance.rect, x, y, w, h);
    set4(instance.box, x, y, w, h);
    instance.params[0] = kind;
    auto const& c = clip();
    set4(instance.clip, c.x, c.y, c.width, c.height);
    set4(instance.clip_radii, c.radii);
    if (batch.program != program) clip_far(instance);
    return instance;
}

// Shapes drawn from their box alone (not from texture coordinates) need only the
// part of their rectangle inside the clip and the frame: the instance just added
// shrinks to it, and, when `hole` is given, loses that inner rectangle (whole
// device pixels), which the caller draws otherwise or not at all. The pieces left
// around it are copies of the instance that share no pixel.
void Renderer::Impl::trim_last(std::optional<Area> hole) {
    Batch& batch = into->batches[into->last];
    Instance proto = batch.instances.back();
    batch.instances.pop_back();
    Area rect = reach(proto.rect[0], proto.rect[1], proto.rect[2], proto.rect[3]);
    auto emit = [&](Area a) {
        a = {std::max(a.x0, rect.x0), std::max(a.y0, rect.y0), std::min(a.x1, rect.x1), std::min(a.y1, rect.y1)};
        if (a.x1 <= a.x0 || a.y1 <= a.y0) return;
        Instance& piece = batch.instances.emplace_back(proto);
        set4(piece.rect, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
    };
    if (!hole || hole->x1 <= hole->x0 || hole->y1 <= hole->y0) {
        emit(rect);
        return;
    }
    Area h = *hole;
    emit({rect.x0, rect.y0, rect.x1, h.y0});  // above
    emit({rect.x0, h.y1, rect.x1, rect.y1});  // below
    emit({rect.x0, h.y0, h.x0, h.y1});        // left
    emit({h.x1, h.y0, rect.x1, h.y1});        // right
}

// Whether a rectangle hides every pixel of the frame within the clip: a page's
// opaque background.
bool Renderer::Impl::covers_frame(float x, float y, float w, float h) const {
    auto const& c = clip();
    bool clip_open = c.x <= 0 && c.y <= 0 && c.x + c.width >= static_cast<float>(width) &&
                     c.y + c.height >= static_cast<float>(height) &&
                     std::all_of(c.radii.begin(), c.radii.end(), [](float r) { return r <= 0; });
    return clip_open && x <= 0 && y <= 0 && x + w >= static_cast<float>(width) && y + h >= static_cast<float>(height);
}

// An opaque colour over the whole frame: what is waiting to be drawn would be hidden
// by it, and clearing is far cheaper for a software rasteriser than shading every
// pixel of the frame.
void Renderer::Impl::clear_to(Rgba color) {
    open_layers();
    touch({0, 0, static_cast<float>(width), static_cast<float>(height)});
    frame_set.clear();
    if (current_framebuffer() == frame_framebuffer) {
        // The frame's clear waits until something is drawn over it: a page's
        // background over the window's clear colour, and a backdrop's over that,
        // then clear the frame once, not three times.
        pending_clear = premultiplied(color);
        return;
    }
    damage.bind(current_framebuffer());
    ++stats.clears;
    stats.cleared_pixels += double(width) * height;
    auto c = premultiplied(color);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Before anything is drawn into the frame's framebuffer, or it is read.
void Renderer::Impl::clear_frame() {
    if (!pending_clear) return;
    auto c = *pending_clear;
    pending_clear.reset();
    damage.bind(frame_framebuffer);
    Area frame{0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (frame_framebuffer == damage.framebuffer && !damage.areas.empty()) {
        // The frame's shape is cut to the changed rectangles as every shape is.
        clear_areas({frame}, c);
        for (Area const& a : damage.areas) {
            float w = std::min(a.x1, frame.x1) - std::max(a.x0, 0.0f), h = std::min(a.y1, frame.y1) - std::max(a.y0, 0.0f);
            if (w <= 0 || h <= 0) continue;
            ++stats.clears;
            stats.cleared_pixels += double(w) * h;
        }
        return;
    }
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ++stats.clears;
    stats.cleared_pixels += double(width) * height;
}

// Sets the areas (device pixels, from the top left; whole pixels) of the bound
// framebuffer to `color`, premultiplied, by drawing them unblended with the plain
// shader, whose coverage is exactly 1 at every pixel centre inside a box on whole
// pixels. A software rasteriser clears part of a framebuffer by drawing with shaders
// of its own, which it builds on the first such clear into each kind of framebuffer,
// reading tens of megabytes of its compiler back in while the frame holds its memory;
// a whole framebuffer it clears without any, and one uncut is cleared so. Areas off
// whole pixels take in the pixels they reach into.
void Renderer::Impl::clear_areas(std::vector<Area> const& areas, std::array<float, 4> const& color) {
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    auto whole = [&](Area const& a) { return a.x0 <= 0 && a.y0 <= 0 && a.x1 >= w && a.y1 >= h; };
    if (std::any_of(areas.begin(), areas.end(), whole) && !damage.cutting()) {
        glClearColor(color[0], color[1], color[2], color[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    clearing.clear();
    int program = clip_forms * static_cast<int>(PlainVariant) + unclipped_form;
    for (Area area : areas) {
        Area a{std::max(std::floor(area.x0), 0.0f), std::max(std::floor(area.y0), 0.0f), std::min(std::ceil(area.x1), w),
               std::min(std::ceil(area.y1), h)};
        if (a.x1 <= a.x0 || a.y1 <= a.y0) continue;
        Instance& instance = batch_for(clearing, program, 0, false, a, true).instances.emplace_back();
        std::memset(&instance, 0, sizeof instance);
        set4(instance.rect, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        set4(instance.box, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        instance.params[0] = SolidQuad;
        set4(instance.color0, color);
        clip_far(instance);
    }
    passes.draw(clearing, width, height);
}

// ---- Clips ------------------------------------------------------------------------

void Renderer::Impl::push(PushClip const& push_clip) {
    Clip next;
    next.x = push_clip.bounds.origin.x * scale;
    next.y = push_clip.bounds.origin.y * scale;
    next.width = push_clip.bounds.size.width * scale;
    next.height = push_clip.bounds.size.height * scale;
    next.radii = radii(push_clip.corners);
    // The rectangle of every outer clip still holds; only the innermost rounds.
    auto const& outer = clip();
    float x0 = std::max(next.x, outer.x), y0 = std::max(next.y, outer.y);
    float x1 = std::min(next.x + next.width, outer.x + outer.width);
    float y1 = std::min(next.y + next.height, outer.y + outer.height);
    bool keeps_own_corners = x0 == next.x && y0 == next.y && x1 == next.x + next.width && y1 == next.y + next.height;
    if (!keeps_own_corners) next.radii = {};
    next.x = x0;
    next.y = y0;
    next.width = std::max(0.0f, x1 - x0);
    next.height = std::max(0.0f, y1 - y0);
    clips.push_back(next);
}

void Renderer::Impl::pop_clip() {
    if (clips.size() > 1) clips.pop_back();
}

// ---- The frame --------------------------------------------------------------------

Renderer::Renderer() : m_impl(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

namespace {

// Set and read on the thread that opens the window, before its renderer exists.
std::optional<Rgba> s_opening_colour;

// The opening colour on the current surface, shown at once. The swap is EGL's own:
// the renderer knows the context, not the window, and every window draws through EGL.
void show_opening_colour() {
    std::optional<Rgba> const& colour = s_opening_colour;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (!colour || display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return;
    glClearColor(colour->r, colour->g, colour->b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    eglSwapBuffers(display, surface);
}

}  // namespace

void set_opening_colour(Rgba colour) {
    s_opening_colour = colour;
}

std::optional<Rgba> opening_colour() {
    return s_opening_colour;
}

Result<std::unique_ptr<Renderer>> Renderer::create(shaping::FontCollection& fonts) {
    show_opening_colour();
    std::unique_ptr<Renderer> renderer(new Renderer());
    auto& impl = *renderer->m_impl;
    impl.fonts = &fonts;
    // The other programs link when a frame first needs them.
    TRY(impl.passes.create());
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (max_side > 0) impl.max_texture = max_side;
    impl.atlas.create();
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        return fail("The window's drawing could not be set up (GL error {:#x}).", error);
    }
    return renderer;
}

void Renderer::draw(DisplayList const& list, int width, int height, unsigned framebuffer) {
    auto& impl = *m_impl;
    impl.width = std::max(width, 1);
    impl.height = std::max(height, 1);
    impl.scale = list.scale_factor > 0 ? list.scale_factor : 1;
    impl.frame_framebuffer = framebuffer;
    impl.damage.framebuffer = framebuffer;
    impl.damage.scissor.reset();
    impl.damage.areas.clear();
    for (auto id : list.released_images) release_image(id);
    impl.stats = {};
    impl.filling.used = false;
    impl.held.used = false;
    impl.still.used = false;

    FrameShape shape{framebuffer, impl.width, impl.height, impl.scale};
    auto damage = impl.damage.changes(list, shape, impl.still);
    if (damage && damage->empty()) {
        // Nothing moved: the framebuffer shows this list already, and keeps what it holds.
        impl.stats.unchanged = true;
        impl.filling.used = impl.filling.held;
        impl.held.used = impl.held.held;
        impl.still.used = true;
    }
    bool drawn = !damage || !damage->empty();
    if (damage && !damage->empty()) impl.damage.cut_to(std::move(*damage), impl.height, impl.stats);
    if (drawn) {
        impl.frame_framebuffer = framebuffer;
        impl.clips.assign(1, Clip{});
        impl.layers.clear();
        impl.frame_set.count = 0;
        impl.into = &impl.frame_set;

        impl.damage.bind(framebuffer);
        glViewport(0, 0, impl.width, impl.height);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        impl.pending_clear = premultiplied(list.clear_color);

        impl.find_occluders(list);
        std::size_t still_from = keeps_still(list) ? list.still_from : list.primitives.size();
        for (auto const& primitive : list.primitives) {
            if (impl.occlusion.primitive_index == still_from && impl.begin_still(list)) break;
            std::visit(
                [&](auto const& item) {
                    using T = std::decay_t<decltype(item)>;
                    if constexpr (std::is_same_v<T, PushClip> || std::is_same_v<T, PushOpacity>) {
                        impl.push(item);
                    } else if constexpr (std::is_same_v<T, PopClip>) {
                        impl.pop_clip();
                    } else if constexpr (std::is_same_v<T, PopOpacity>) {
                        impl.pop_opacity();
                    } else {
                        impl.draw(item);
                    }
                    if constexpr (std::is_same_v<T, BackdropBlur>) ++impl.occlusion.epoch;
                },
                primitive);
            ++impl.occlusion.primitive_index;
        }
        // A list that forgets to pop its layers still shows them.
        while (!impl.layers.empty()) impl.pop_opacity();
        impl.end_still();
        impl.flush();
        impl.clear_frame();
    }
    impl.damage.scissor.reset();
    impl.damage.areas.clear();
    impl.frame_framebuffer = framebuffer;
    impl.damage.bind(framebuffer);
    // A frame without a filling picture (another page, another look) gives back the copy,
    // and one without filtered opaque pieces the target holding them.
    if (!impl.filling.used) {
        delete_target(impl.filling.target);
        impl.filling = {};
    }
    if (!impl.held.used) {
        delete_target(impl.held.target);
        impl.held = {};
    }
    if (!impl.still.used) {
        delete_target(impl.still.target);
        impl.still = {};
    }
    impl.release_unused_targets();
    impl.damage.remember(list, shape, impl.still);
}

void Renderer::before_building(std::function<void()> call) { m_impl->passes.before_building(std::move(call)); }

void Renderer::warm_new_programs() { m_impl->passes.warm_new_programs(); }

void Renderer::keep_frames(bool kept) {
    m_impl->damage.kept_frames = kept;
    m_impl->damage.last = {};
}

void Renderer::release_image(std::uint64_t id) {
    m_impl->pictures.opaque_images.erase(id);
    if (m_impl->filling.image == id) {
        m_impl->filling.image = 0;
        m_impl->filling.held = false;
    }
    m_impl->pictures.image_revisions.erase(id);
    m_impl->pictures.rewritten.erase(id);
    if (auto it = m_impl->pictures.images.find(id); it != m_impl->pictures.images.end()) {
        m_impl->release_texture(it->second);
        m_impl->pictures.images.erase(it);
    }
}

void Renderer::release_icon(std::uint64_t id) {
    auto& icons = m_impl->pictures.icons;
    for (auto it = icons.lower_bound({id, 0, 0}); it != icons.end() && std::get<0>(it->first) == id;) {
        m_impl->release_texture(it->second);
        it = icons.erase(it);
    }
}

int Renderer::max_texture_side() const { return m_impl->max_texture; }
FrameStats const& Renderer::last_frame_stats() const { return m_impl->stats; }

}  // namespace varneth::ui::render
