// The pixels the renderer keeps between frames and how `Renderer::Impl` uses them: the
// filled frame's picture copied in from its target, the filtered opaque pieces read
// back with what lies over them, and the still part of the lists drawn once into its
// target and composited tile by tile (see kept_pixels.hpp).
// Thread rule: the thread whose GL context is current.
#include "ui/render/kept_pixels.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ui/render/impl.hpp"

namespace varneth::ui::render {

namespace {

// The batches of opaque pictures drawn filtered: the pieces `HeldPieces` keeps.
bool holds_filtered_pieces(Batch const& batch) {
    return batch.opaque && !batch.nearest && batch.texture != 0 && !batch.instances.empty() &&
           batch.program / clip_forms == PlainPictureVariant;
}

}  // namespace

bool HeldPieces::samples(unsigned texture) const {
    return std::any_of(shapes.begin(), shapes.end(), [&](Shape const& shape) { return shape.texture == texture; });
}

bool StillPart::holds(DisplayList const& list, int frame_width, int frame_height, unsigned frame_framebuffer) const {
    return held && key == list.still_key && length == list.primitives.size() - list.still_from &&
           width == frame_width && height == frame_height && framebuffer == frame_framebuffer;
}

bool keeps_still(DisplayList const& list) {
    if (list.still_key == 0 || list.still_from == 0 || list.still_from >= list.primitives.size()) return false;
    int depth = 0;
    for (std::size_t i = 0; i < list.still_from; ++i) {
        auto const& p = list.primitives[i];
        depth += std::holds_alternative<PushOpacity>(p) ? 1 : std::holds_alternative<PopOpacity>(p) ? -1 : 0;
    }
    if (depth != 0) return false;
    return std::none_of(list.primitives.begin() + static_cast<std::ptrdiff_t>(list.still_from), list.primitives.end(),
                        [](Primitive const& p) { return std::holds_alternative<BackdropBlur>(p); });
}

std::vector<Area> fewer_copies(std::vector<Area> parts) {
    constexpr float gap_at_most = 16384;  // pixels
    std::vector<Area> fewer;
    for (Area const& part : parts) {
        if (!fewer.empty()) {
            Area& last = fewer.back();
            bool same_row = last.y0 == part.y0 && last.y1 == part.y1 && last.x1 <= part.x0;
            if (same_row && (part.x0 - last.x1) * (part.y1 - part.y0) <= gap_at_most) {
                last.x1 = part.x1;
                continue;
            }
        }
        fewer.push_back(part);
    }
    parts.clear();
    for (Area const& part : fewer) {
        if (!parts.empty()) {
            Area& last = parts.back();
            if (last.x0 == part.x0 && last.x1 == part.x1 && last.y1 == part.y0) {
                last.y1 = part.y1;
                continue;
            }
        }
        parts.push_back(part);
    }
    return parts;
}

// ---- Held pieces ------------------------------------------------------------------

// Whether what a shape samples changes only with `released_textures`.
bool Renderer::Impl::samples_pictures(GLuint texture) const {
    return texture == 0 || texture == atlas.texture.id || pictures.names.contains(texture);
}

// Before the frame set is drawn into the frame: when it draws its filtered opaque
// pieces and what lies over them as the last flushes did, the pieces' pixels are
// copied in from the target holding them (see `HeldPieces`).
void Renderer::Impl::reuse_held_pieces() {
    auto& batches = frame_set.batches;
    // The pieces' rectangles, and of those the ones inside no other (a card's inside
    // holds its rows' insides): a shape touches the pieces where it touches these.
    std::vector<Area> pieces;
    std::size_t first = frame_set.count;
    for (std::size_t b = 0; b < frame_set.count; ++b) {
        if (!holds_filtered_pieces(batches[b])) continue;
        first = std::min(first, b);
        for (Instance const& instance : batches[b].instances) {
            auto const* r = instance.rect;
            pieces.push_back({r[0], r[1], r[0] + r[2], r[1] + r[3]});
        }
    }
    // Past a few hundred pieces (a long grid of pictures) they are drawn as usual:
    // finding which lie inside which would cost more than the copy saves.
    constexpr std::size_t pieces_at_most = 256;
    if (pieces.empty() || pieces.size() > pieces_at_most) return;
    held.used = true;
    auto holds = [](Area const& a, Area const& b) { return a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1; };
    std::vector<Area> outer;
    Area bounds = pieces.front();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bounds = united(bounds, pieces[i]);
        bool inside = false;
        for (std::size_t j = 0; j < pieces.size() && !inside; ++j) {
            // Of two alike, the first stands for both.
            inside = j != i && holds(pieces[j], pieces[i]) && (j < i || !holds(pieces[i], pieces[j]));
        }
        if (!inside) outer.push_back(pieces[i]);
    }
    auto touches_pieces = [&](Area const& a) {
        return overlaps(a, bounds) && std::any_of(outer.begin(), outer.end(), [&](Area const& o) { return overlaps(o, a); });
    };
    // Asked of the shapes as they are, without copying them while they are the same.
    bool same = held.framebuffer == frame_framebuffer && held.width == width && held.height == height &&
                held.textures == released_textures;
    std::size_t n = 0;
    for (std::size_t b = first; b < frame_set.count && same; ++b) {
        Batch const& batch = batches[b];
        for (Instance const& instance : batch.instances) {
            if (!touches_pieces(area_of(instance))) continue;
            auto const* shape = n < held.shapes.size() ? &held.shapes[n] : nullptr;
            same = shape && shape->program == batch.program && shape->texture == batch.texture &&
                   shape->nearest == batch.nearest && shape->opaque == batch.opaque &&
                   std::memcmp(&shape->instance, &instance, sizeof instance) == 0;
            ++n;
            if (!same) break;
        }
    }
    if (!same || n != held.shapes.size()) {
        // Seen once: drawn as usual, remembered.
        held.shapes.clear();
        for (std::size_t b = first; b < frame_set.count; ++b) {
            Batch const& batch = batches[b];
            for (Instance const& instance : batch.instances) {
                if (touches_pieces(area_of(instance))) held.shapes.push_back({batch.program, batch.texture, batch.nearest, batch.opaque, instance});
            }
        }
        held.held = false;
        held.repeats = 0;
        held.framebuffer = frame_framebuffer;
        held.width = width;
        held.height = height;
        held.textures = released_textures;
        return;
    }
    // Held from the third flush in a row that draws them: pieces that come back once
    // (a hover that flickers, a scroll that pauses a frame) are not worth a target.
    if (!held.held && ++held.repeats < 2) return;
    if (!held.held && !hold_pieces()) return;
    // What a shape sampling a target may touch is drawn as usual.
    std::vector<Area> changing;
    for (auto const& shape : held.shapes) {
        if (!samples_pictures(shape.texture)) changing.push_back(area_of(shape.instance));
    }
    auto copied = [&](Area const& a) {
        return holds(bounds, a) && std::any_of(outer.begin(), outer.end(), [&](Area const& o) { return holds(o, a); }) &&
               std::none_of(changing.begin(), changing.end(), [&](Area const& c) { return overlaps(c, a); });
    };
    // What lies under the pieces before them the occluders left out already.
    for (std::size_t b = first; b < frame_set.count; ++b) {
        std::erase_if(batches[b].instances, [&](Instance const& instance) { return copied(area_of(instance)); });
    }
    // The pieces' pixels, each once, copied in last: each pixel reads the texel under
    // it; GL counts the target's rows from the bottom.
    if (batches.size() == frame_set.count) batches.emplace_back();
    Batch& copies = batches[frame_set.count++];
    copies.program = clip_forms * PlainPictureVariant + unclipped_form;
    copies.texture = held.target.texture.id;
    copies.nearest = true;
    copies.opaque = true;
    copies.bounds = bounds;
    copies.areas.assign(1, bounds);
    copies.instances.clear();
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    std::vector<Area> apart;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        apart.clear();
        for (std::size_t j = 0; j < i; ++j) {
            if (overlaps(outer[j], outer[i])) apart.push_back(outer[j]);
        }
        for (Area const& c : changing) {
            if (overlaps(c, outer[i])) apart.push_back(c);
        }
        for (Area const& part : parts_clear_of(outer[i], apart)) {
            Instance& copy = copies.instances.emplace_back();
            std::memset(&copy, 0, sizeof copy);
            set4(copy.rect, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
            set4(copy.box, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
            set4(copy.uv, part.x0 / w, 1 - part.y0 / h, part.x1 / w, 1 - part.y1 / h);
            copy.params[0] = PictureKind;
            copy.params[1] = 1;
            clip_far(copy);
            ++stats.reused_pieces;
            stats.reused_pixels += double(part.x1 - part.x0) * (part.y1 - part.y0);
        }
    }
}

// Whether a texel of a target of the frame's size, drawn into the frame unfiltered
// and unblended, stores there the bytes it holds: a single-sampled frame of eight-bit
// linear channels, as the targets are.
bool Renderer::Impl::frame_takes_texels() {
    damage.bind(frame_framebuffer);
    GLint samples = 0, red = 0, green = 0, blue = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, frame_framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return samples == 0 && red == 8 && green == 8 && blue == 8 && encoding == GL_LINEAR;
}

// Draws the shapes remembered over the pieces into the held target; false where the
// frame could not take a copy, so everything is drawn as usual.
bool Renderer::Impl::hold_pieces() {
    if (!frame_takes_texels()) return false;
    Target& target = held.target;
    if (target.texture.width != width || target.texture.height != height) {
        delete_target(target);
        target = frame_target();
    }
    BatchSet pieces;
    for (auto const& shape : held.shapes) {
        Batch* last = pieces.count > 0 ? &pieces.batches[pieces.count - 1] : nullptr;
        if (!last || last->program != shape.program || last->texture != shape.texture ||
            last->nearest != shape.nearest || last->opaque != shape.opaque) {
            if (pieces.batches.size() == pieces.count) pieces.batches.emplace_back();
            last = &pieces.batches[pieces.count++];
            last->program = shape.program;
            last->texture = shape.texture;
            last->nearest = shape.nearest;
            last->opaque = shape.opaque;
        }
        last->instances.push_back(shape.instance);
    }
    damage.bind(target.framebuffer);
    passes.draw(pieces, width, height);
    damage.bind(frame_framebuffer);
    held.held = true;
    return true;
}

// ---- The filling picture's copy ---------------------------------------------------

// An opaque, square picture over the whole frame (a landscape's sky) drawn before
// anything else: it replaces every pixel the frame's clear would set, where it is
// drawn and where later opaque shapes hide it, so the clear can be left out.
bool Renderer::Impl::replaces_clear(Image const& image) {
    if (!pending_clear || frame_set.count > 0 || shared.set.count > 0 || drawing_layer() ||
        current_framebuffer() != frame_framebuffer || image.opacity < 1 || image.grayscale) {
        return false;
    }
    auto r = radii(image.corners);
    if (std::any_of(r.begin(), r.end(), [](float v) { return v > 0; })) return false;
    Area box = device_box(image.bounds, scale);
    if (!covers_frame(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0)) return false;
    auto [first, last] = pictures.opaque_rows(*image.data);
    return first == 0 && last == image.data->height;
}

// The picture that replaces the frame's clear, copied in as drawn whole into its
// target (see `FillingCopy`): the bytes drawing it whole gives, where drawing its
// parts that later opaque shapes leave in sight may round a texel weight the other
// way. Only where it is drawn as one plain, unblended piece (square, on whole pixels,
// filling the frame) and the frame takes a copy (single-sampled). False: drawn the
// usual way.
bool Renderer::Impl::copy_filling(Image const& image, GLuint texture) {
    Area box = device_box(image.bounds, scale);
    auto whole = [](float v) { return std::floor(v) == v; };
    if (!whole(box.x0) || !whole(box.y0) || !whole(box.x1) || !whole(box.y1)) return false;
    // A picture sampled nearest (pixel art scaled up) costs no more to draw than to
    // copy: into a window's frame, whose rows run the other way than a target's, a
    // software rasteriser copies by drawing, and the target's hold costs a draw more.
    if (image.nearest) return false;
    int program = program_of(PlainPictureVariant, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    bool unblended = program % clip_forms == 2 ||
                     (program % clip_forms == 0 && inside_whole_clip(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0));
    if (!unblended) return false;
    FillingCopy now;
    now.image = image.data->id;
    now.texture = texture;
    now.width = width;
    now.height = height;
    now.box = {box.x0, box.y0, box.x1, box.y1};
    now.source = image.source;
    now.nearest = image.nearest;
    bool seen = filling.same_as(now);
    if (!seen) {
        // Seen once: drawn as usual, remembered.
        now.target = filling.target;
        filling = now;
    }
    filling.used = true;
    if (!seen) return false;
    Target& target = filling.target;
    if (!filling.held) {
        GLint samples = 0;
        damage.bind(frame_framebuffer);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
        if (samples != 0) return false;
        if (target.texture.width != width || target.texture.height != height) {
            delete_target(target);
            target = frame_target();
        }
        damage.bind(target.framebuffer);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        opaque_picture = true;
        bool drawn = draw_plain_picture(texture, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, image.corners, 1,
                                        image.nearest, image.source);
        opaque_picture = false;
        // Exactly that one unblended piece, or the picture is drawn the usual way.
        bool one_piece = drawn && frame_set.count == 1 && frame_set.batches[0].instances.size() == 1 &&
                         frame_set.batches[0].opaque;
        if (one_piece) passes.draw(frame_set, width, height);
        frame_set.clear();
        damage.bind(frame_framebuffer);
        if (!one_piece) return false;
        filling.held = true;
    }
    // Only what no later opaque shape hides is copied, as the picture drawn would only
    // be shaded there: a software rasteriser copies on this thread, row by row, while
    // its drawing threads wait for the frame.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    Area frame{0, 0, static_cast<float>(width), static_cast<float>(height)};
    for (Area const& part : fewer_copies(occlusion.visible_parts(frame))) {
        // Whole pixels (the frame's edges and occluders' lie on them); GL counts rows from the bottom.
        auto copy = [&](GLint x0, GLint y0, GLint x1, GLint y1) {
            glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            stats.copied_pixels += double(x1 - x0) * (y1 - y0);
        };
        if (damage.areas.empty()) {
            copy(static_cast<GLint>(part.x0), height - static_cast<GLint>(part.y1), static_cast<GLint>(part.x1),
                 height - static_cast<GLint>(part.y0));
        } else {
            damage.for_each_area(part, height, copy);
        }
    }
    damage.bind(frame_framebuffer);
    ++stats.copies;
    return true;
}

// ---- The still part ---------------------------------------------------------------

// Where the still part begins: true when it was composited from the target, so the
// rest of the list is not drawn; otherwise what follows is drawn into the target.
bool Renderer::Impl::begin_still(DisplayList const& list) {
    flush();
    clear_frame();  // the frame's own clear lands in the frame
    still.used = true;
    std::size_t length = list.primitives.size() - list.still_from;
    if (still.holds(list, width, height, frame_framebuffer)) {
        composite_still();
        stats.still_copied = true;
        return true;
    }
    if (still.target.texture.width != width || still.target.texture.height != height) {
        delete_target(still.target);
        still.target = frame_target();
    }
    damage.bind(still.target.framebuffer);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ++stats.clears;
    stats.cleared_pixels += double(width) * height;
    still = {.target = std::move(still.target),
             .held = false,
             .key = list.still_key,
             .length = length,
             .width = width,
             .height = height,
             .framebuffer = frame_framebuffer,
             .used = true,
             .drawing = true};
    still.columns = (width + StillPart::tile - 1) / StillPart::tile;
    still.touched.assign(std::size_t(still.columns) * ((height + StillPart::tile - 1) / StillPart::tile), false);
    frame_framebuffer = still.target.framebuffer;
    stats.still_drawn = true;
    return false;
}

// After the still part was drawn into its target: the frame again, and the part over it.
void Renderer::Impl::end_still() {
    if (!still.drawing) return;
    flush();
    clear_frame();  // a clear the part asked for lands in its target
    still.drawing = false;
    still.held = true;
    frame_framebuffer = still.framebuffer;
    composite_still();
}

// The part's touched tiles over the frame, texel by texel, in runs along each row of
// tiles; the target holds premultiplied colour, as the frame's blending takes it.
void Renderer::Impl::composite_still() {
    damage.bind(frame_framebuffer);
    occlusion.occluders.clear();  // nothing of the list comes after the part
    clips.assign(1, Clip{});
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    int rows = static_cast<int>(still.touched.size()) / std::max(still.columns, 1);
    constexpr float t = StillPart::tile;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < still.columns;) {
            if (!still.touched[std::size_t(r) * still.columns + c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < still.columns && still.touched[std::size_t(r) * still.columns + end]) ++end;
            Area part{c * t, r * t, std::min(end * t, w), std::min((r + 1) * t, h)};
            Instance& instance = add(part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0, PictureKind,
                                     PlainPictureVariant, still.target.texture.id, true);
            set4(instance.uv, part.x0 / w, 1 - part.y0 / h, part.x1 / w, 1 - part.y1 / h);
            instance.params[1] = 1;
            c = end;
        }
    }
    flush();
}

}  // namespace varneth::ui::render
