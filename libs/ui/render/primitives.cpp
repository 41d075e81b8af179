// How `Renderer::Impl` draws each primitive of a list, logical pixels in, device pixels
// out: quads (their plain insides by the cheap shader), shadows (cut into pieces around
// their casters, straight stretches by the edge shader), glyph runs from the atlas,
// pictures and icons (only what no later opaque shape hides), and backdrop blurs.
// Thread rule: the thread whose GL context is current.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <variant>

#include "ui/render/impl.hpp"
#include "ui/shaping/font_collection.hpp"

namespace varneth::ui::render {

namespace {

// The largest rectangle of whole pixels inside a box with corners of `radius` and
// borders up to `border` wide where the box's shading is its plain background: a
// pixel clear of the border, and of the corners' columns (a band down the middle)
// or their rows (a band across), whichever holds more. A pill's band down the
// middle is nearly all of it.
Area plain_inside(float x, float y, float w, float h, float radius, float border) {
    float edge = std::max(radius, border) + 1, across = border + 1;
    Area down{std::ceil(x + edge), std::ceil(y + across), std::floor(x + w - edge), std::floor(y + h - across)};
    Area side{std::ceil(x + across), std::ceil(y + edge), std::floor(x + w - across), std::floor(y + h - edge)};
    auto area = [](Area const& a) {
        return a.x1 > a.x0 && a.y1 > a.y0 ? double(a.x1 - a.x0) * (a.y1 - a.y0) : 0.0;
    };
    return area(side) > area(down) ? side : down;
}

}  // namespace

void Renderer::Impl::draw(Quad const& quad) {
    float x = quad.bounds.origin.x * scale, y = quad.bounds.origin.y * scale;
    float w = quad.bounds.size.width * scale, h = quad.bounds.size.height * scale;
    if (outside_clip(x, y, w, h) || occlusion.hidden({x, y, x + w, y + h})) return;
    bool gradient = std::holds_alternative<LinearGradient>(quad.background);
    bool bordered = quad.border_widths.top > 0 || quad.border_widths.right > 0 || quad.border_widths.bottom > 0 ||
                    quad.border_widths.left > 0;
    bool clear = !gradient && std::get<Rgba>(quad.background).a <= 0;
    if (clear && (!bordered || quad.border_color.a <= 0)) return;
    auto corner_radii = radii(quad.corners);
    bool rounded = std::any_of(corner_radii.begin(), corner_radii.end(), [](float r) { return r > 0; });
    if (!gradient && !bordered && !rounded && std::get<Rgba>(quad.background).a >= 1 && covers_frame(x, y, w, h)) {
        clear_to(std::get<Rgba>(quad.background));
        return;
    }
    Variant variant = gradient ? GradientVariant : (rounded || bordered) ? QuadVariant : PlainVariant;
    Instance& instance = add(x, y, w, h, gradient ? GradientQuad : SolidQuad, variant);
    set4(instance.radii, corner_radii);
    set4(instance.border, quad.border_widths.top * scale, quad.border_widths.right * scale,
         quad.border_widths.bottom * scale, quad.border_widths.left * scale);
    set4(instance.border_color, premultiplied(quad.border_color));
    if (gradient) {
        auto const& g = std::get<LinearGradient>(quad.background);
        set4(instance.color0, premultiplied(g.stops[0].color));
        set4(instance.color1, premultiplied(g.stops[1].color));
        instance.params[1] = g.angle_degrees * std::numbers::pi_v<float> / 180;
        instance.params[2] = g.stops[0].position;
        instance.params[3] = g.stops[1].position;
    } else {
        set4(instance.color0, premultiplied(std::get<Rgba>(quad.background)));
    }
    if (variant != QuadVariant) {
        trim_last();
        return;
    }
    // The inside of a rounded or bordered panel, a pixel clear of its corners and
    // border, is plain background: drawn by the cheap shader, or not at all.
    float border = std::max({quad.border_widths.top * scale, quad.border_widths.right * scale,
                             quad.border_widths.bottom * scale, quad.border_widths.left * scale});
    Area inside = plain_inside(x, y, w, h, *std::max_element(corner_radii.begin(), corner_radii.end()), border);
    constexpr float worth = 16;  // smaller insides are not worth more instances
    if (inside.x1 - inside.x0 < worth || inside.y1 - inside.y0 < worth) {
        trim_last();
        return;
    }
    Instance proto = instance;
    trim_last(inside);
    if (clear) return;
    Instance& fill = add(inside.x0, inside.y0, inside.x1 - inside.x0, inside.y1 - inside.y0, SolidQuad, PlainVariant);
    set4(fill.box, x, y, w, h);
    std::copy(std::begin(proto.color0), std::end(proto.color0), fill.color0);
    trim_last();
}

void Renderer::Impl::draw(Shadow const& shadow) {
    if (shadow.color.a <= 0) return;
    float sigma = shadow.blur_radius * scale / 2;
    float cx = shadow.bounds.origin.x * scale, cy = shadow.bounds.origin.y * scale;
    float cw = shadow.bounds.size.width * scale, ch = shadow.bounds.size.height * scale;
    float spread = shadow.spread * scale * (shadow.inset ? -1.0f : 1.0f);
    float sx = cx + shadow.offset.x * scale - spread, sy = cy + shadow.offset.y * scale - spread;
    float sw = cw + 2 * spread, sh = ch + 2 * spread;
    auto caster_radii = radii(shadow.corners);
    std::array<float, 4> shadow_radii;
    for (int i = 0; i < 4; ++i) shadow_radii[i] = std::max(0.0f, caster_radii[i] + spread);
    float x = cx, y = cy, w = cw, h = ch;
    if (!shadow.inset) {
        float reach = 3 * sigma + 1;
        x = std::min(cx, sx - reach);
        y = std::min(cy, sy - reach);
        w = std::max(cx + cw, sx + sw + reach) - x;
        h = std::max(cy + ch, sy + sh + reach) - y;
    }
    if (outside_clip(x, y, w, h) || occlusion.hidden({x, y, x + w, y + h})) return;
    Instance& instance = add(x, y, w, h, ShadowKind, ShadowVariant);
    set4(instance.box, sx, sy, std::max(sw, 0.0f), std::max(sh, 0.0f));
    set4(instance.radii, shadow_radii);
    set4(instance.border, cx, cy, cw, ch);
    set4(instance.color1, caster_radii);
    set4(instance.color0, premultiplied(shadow.color));
    instance.params[1] = sigma;
    instance.params[2] = shadow.inset ? 1 : 0;
    if (shadow.inset) {
        trim_last();
        return;
    }
    // Under an outer shadow's caster nothing shows: a pixel inside its straight
    // edges, or clear of its rounded corners. The caster's inside is two bars, one
    // across and one down, that leave out the corners.
    float radius = *std::max_element(caster_radii.begin(), caster_radii.end());
    auto inside = [&](float across, float down) {
        return Area{std::ceil(cx + across), std::ceil(cy + down), std::floor(cx + cw - across),
                    std::floor(cy + ch - down)};
    };
    std::array<Area, 2> holes{inside(1, radius + 1), inside(radius + 1, 1)};
    // Three sigmas clear of the corners, the cheap edge shader does: the bands
    // between them across and down.
    float corner_reach = *std::max_element(shadow_radii.begin(), shadow_radii.end()) + 3 * sigma;
    Area straight{sx + corner_reach, sy + corner_reach, sx + sw - corner_reach, sy + sh - corner_reach};
    if (sigma < 0.25f) straight = {};  // sharp: the full shader draws it as a plain shape
    split_shadow(holes, straight);
}

// Replaces the shadow instance just added by its pieces outside the `holes`, cut
// along the edges of `straight` (where the shadow's rows and columns run straight)
// and drawn by the edge shader where they lie within one of its bands. Pieces next
// to each other in a row that are drawn alike are drawn as one.
void Renderer::Impl::split_shadow(std::array<Area, 2> const& holes, Area straight) {
    Instance proto = into->batches[into->last].instances.back();
    into->batches[into->last].instances.pop_back();
    Area rect = reach(proto.rect[0], proto.rect[1], proto.rect[2], proto.rect[3]);
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
    auto edges = [&](float from, float to, std::initializer_list<float> cuts) {
        std::array<float, 8> at{};
        std::size_t n = 0;
        at[n++] = from;
        for (float cut : cuts) {
            if (cut > from && cut < to) at[n++] = cut;
        }
        at[n++] = to;
        // n is at most 8 (the six cuts given and both ends); g++ 12 at -O2 does not bound the
        // initializer list and warns of std::sort's path for more than 16 elements.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        std::sort(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(n));
#pragma GCC diagnostic pop
        return std::pair{at, n};
    };
    auto const& [a, b] = holes;
    bool banded = straight.x0 < straight.x1 || straight.y0 < straight.y1;
    auto [xs, nx] = edges(rect.x0, rect.x1, {a.x0, a.x1, b.x0, b.x1, straight.x0, straight.x1});
    auto [ys, ny] = edges(rect.y0, rect.y1, {a.y0, a.y1, b.y0, b.y1, straight.y0, straight.y1});
    auto within = [](Area const& cell, Area const& area) {
        return area.x0 < area.x1 && area.y0 < area.y1 && cell.x0 >= area.x0 && cell.x1 <= area.x1 &&
               cell.y0 >= area.y0 && cell.y1 <= area.y1;
    };
    for (std::size_t iy = 0; iy + 1 < ny; ++iy) {
        // The run of cells being gathered in this row: its start and how it is drawn
        // (-1: none; 0: full shader; 1: edge across x; 2: edge across y).
        float run_x0 = 0;
        int run = -1;
        auto emit = [&](float x1) {
            if (run < 0 || x1 <= run_x0) return;
            float y0 = ys[iy], y1 = ys[iy + 1];
            Instance& instance =
                add(run_x0, y0, x1 - run_x0, y1 - y0, ShadowKind, run == 0 ? ShadowVariant : ShadowEdgeVariant);
            instance = proto;
            set4(instance.rect, run_x0, y0, x1 - run_x0, y1 - y0);
            instance.params[3] = run == 2 ? 1 : 0;
        };
        for (std::size_t ix = 0; ix + 1 < nx; ++ix) {
            Area cell{xs[ix], ys[iy], xs[ix + 1], ys[iy + 1]};
            int how = -1;
            if (!within(cell, a) && !within(cell, b)) {
                bool across = banded && cell.y0 >= straight.y0 && cell.y1 <= straight.y1;
                bool down = banded && cell.x0 >= straight.x0 && cell.x1 <= straight.x1;
                how = across ? 1 : down ? 2 : 0;
            }
            if (how != run) {
                emit(cell.x0);
                run = how;
                run_x0 = cell.x0;
            }
        }
        emit(xs[nx - 1]);
    }
}

AtlasEntry const* Renderer::Impl::glyph(std::uint32_t font, std::uint32_t glyph_id, float pixel_size) {
    GlyphKey key{font, glyph_id, static_cast<std::int32_t>(std::lround(pixel_size * 64))};
    if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) return &it->second;
    auto bitmap = fonts->rasterize(font, glyph_id, static_cast<float>(key.size_64) / 64);
    if (atlas.needs_rows(bitmap)) {
        // The atlas grows or starts over: glyphs already batched are drawn first, held
        // ones too.
        open_layers();
        flush();
        ++released_textures;
    }
    return atlas.add(key, bitmap);
}

void Renderer::Impl::draw(GlyphRun const& run) {
    if (run.color.a <= 0) return;
    auto color = premultiplied(run.color);
    float left = 1e30f, right = -1e30f;
    for (auto const& g : run.glyphs) {
        auto const* entry = glyph(g.font_id, g.glyph_id, g.size * scale);
        if (!entry) continue;
        // Whole device pixels keep the coverage crisp.
        float x = std::round(g.position.x * scale) + static_cast<float>(entry->left);
        float y = std::round(g.position.y * scale) - static_cast<float>(entry->top);
        left = std::min(left, g.position.x * scale);
        right = std::max(right, x + static_cast<float>(entry->width));
        if (entry->width == 0 || outside_clip(x, y, static_cast<float>(entry->width), static_cast<float>(entry->height)) ||
            occlusion.hidden({x, y, x + static_cast<float>(entry->width), y + static_cast<float>(entry->height)})) {
            continue;
        }
        Instance& instance =
            add(x, y, static_cast<float>(entry->width), static_cast<float>(entry->height), GlyphKind, GlyphVariant);
        set4(instance.color0, color);
        set4(instance.uv, entry->u0, entry->v0, entry->u1, entry->v1);
    }
    if (run.underline_thickness > 0 && right > left) {
        float y = run.underline_y * scale;
        float h = std::max(1.0f, run.underline_thickness * scale);
        if (!outside_clip(left, y, right - left, h)) {
            Instance& instance = add(left, y, right - left, h, SolidQuad, PlainVariant);
            set4(instance.color0, color);
            trim_last();
        }
    }
}

void Renderer::Impl::draw_texture(GLuint texture, Bounds const& bounds, Corners const& corners, float opacity,
                                  bool grayscale, std::optional<Rgba> tint, bool nearest, float rotation_degrees,
                                  std::array<float, 4> source) {
    float x = bounds.origin.x * scale, y = bounds.origin.y * scale;
    float w = bounds.size.width * scale, h = bounds.size.height * scale;
    if (outside_clip(x, y, w, h) || opacity <= 0) return;
    if (rotation_degrees == 0) {
        auto parts = occlusion.visible_parts({x, y, x + w, y + h});
        if (parts.empty()) return;
        if (parts.size() > 1 || parts[0].x0 != x || parts[0].y0 != y || parts[0].x1 != x + w || parts[0].y1 != y + h) {
            // Only what no later opaque shape hides, each part sampling what lies under it.
            auto corner_radii = radii(corners);
            bool square = std::all_of(corner_radii.begin(), corner_radii.end(), [](float r) { return r <= 0; });
            bool whole = std::floor(x) == x && std::floor(y) == y && std::floor(x + w) == x + w && std::floor(y + h) == y + h;
            Variant variant = square && whole && !grayscale && !tint ? PlainPictureVariant : PictureVariant;
            for (auto const& part : parts) {
                Instance& instance = picture_piece(texture, part, variant, x, y, w, h, corner_radii, opacity, nearest, source);
                instance.params[2] = grayscale ? 1 : 0;
                if (tint) {
                    instance.params[3] = 1;
                    set4(instance.color0, premultiplied(*tint));
                }
            }
            return;
        }
    }
    if (rotation_degrees == 0 && !grayscale && !tint && draw_plain_picture(texture, x, y, w, h, corners, opacity, nearest, source)) {
        return;
    }
    Instance& instance = add(x, y, w, h, PictureKind, PictureVariant, texture, nearest);
    instance.border[0] = rotation_degrees * std::numbers::pi_v<float> / 180;
    set4(instance.radii, radii(corners));
    set4(instance.uv, source[0], source[1], source[2], source[3]);
    instance.params[1] = opacity;
    instance.params[2] = grayscale ? 1 : 0;
    if (tint) {
        instance.params[3] = 1;
        set4(instance.color0, premultiplied(*tint));
    }
}

// The part `a` of a picture in the box x, y, w, h, sampling the picture under it.
Instance& Renderer::Impl::picture_piece(GLuint texture, Area const& a, Variant variant, float x, float y, float w,
                                        float h, std::array<float, 4> const& corner_radii, float opacity,
                                        bool nearest, std::array<float, 4> const& source) {
    Instance& instance = add(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, PictureKind, variant, texture, nearest,
                             opaque_picture && opacity >= 1);
    set4(instance.box, x, y, w, h);
    set4(instance.radii, corner_radii);
    auto u = [&](float at) { return source[0] + (source[2] - source[0]) * ((at - x) / w); };
    auto v = [&](float at) { return source[1] + (source[3] - source[1]) * ((at - y) / h); };
    set4(instance.uv, u(a.x0), v(a.y0), u(a.x1), v(a.y1));
    instance.params[1] = opacity;
    return instance;
}

// A picture in its own colours, unturned, drawn by the plain shader where it covers
// its pixels wholly: all of it when its edges lie on whole pixels and its corners are
// square, else the inside a pixel clear of its corners, with the full shader around.
// Each piece samples the part of the picture under it. False: drawn the usual way.
bool Renderer::Impl::draw_plain_picture(GLuint texture, float x, float y, float w, float h, Corners const& corners,
                                        float opacity, bool nearest, std::array<float, 4> const& source) {
    auto corner_radii = radii(corners);
    float radius = *std::max_element(corner_radii.begin(), corner_radii.end());
    auto piece = [&](Area a, Variant variant) {
        if (a.x1 <= a.x0 || a.y1 <= a.y0) return;
        picture_piece(texture, a, variant, x, y, w, h, corner_radii, opacity, nearest, source);
    };
    bool whole = std::floor(x) == x && std::floor(y) == y && std::floor(x + w) == x + w && std::floor(y + h) == y + h;
    if (radius <= 0 && whole) {
        Instance& instance = add(x, y, w, h, PictureKind, PlainPictureVariant, texture, nearest,
                                 opaque_picture && opacity >= 1);
        set4(instance.uv, source[0], source[1], source[2], source[3]);
        instance.params[1] = opacity;
        return true;
    }
    Area inside = plain_inside(x, y, w, h, radius, 0);
    constexpr float worth = 16;  // smaller insides are not worth more instances
    if (inside.x1 - inside.x0 < worth || inside.y1 - inside.y0 < worth) return false;
    piece({x, y, x + w, inside.y0}, PictureVariant);
    piece({x, inside.y1, x + w, y + h}, PictureVariant);
    piece({x, inside.y0, inside.x0, inside.y1}, PictureVariant);
    piece({inside.x1, inside.y0, x + w, inside.y1}, PictureVariant);
    piece(inside, PlainPictureVariant);
    return true;
}

void Renderer::Impl::draw(Image const& image) {
    if (!image.data || image.data->width == 0 || image.data->height == 0) return;
    auto const& data = *image.data;
    if (data.rgba.size() != std::size_t{data.width} * data.height * 4) return;
    if (static_cast<int>(std::max(data.width, data.height)) > max_texture) return;
    auto& images = pictures.images;
    auto it = images.find(data.id);
    if (it == images.end() || it->second.width != static_cast<int>(data.width) ||
        it->second.height != static_cast<int>(data.height)) {
        if (it != images.end()) release_texture(it->second);
        Texture texture{pictures.upload(data), static_cast<int>(data.width), static_cast<int>(data.height)};
        it = images.insert_or_assign(data.id, texture).first;
    } else if (pictures.image_revisions[data.id] != data.revision && pictures.rewrite(it->second, image.data)) {
        // Its pixels changed in place: what was kept of the old ones (a held copy of it,
        // held pieces that sampled it) goes.
        if (filling.image == data.id) {
            filling.image = 0;
            filling.held = false;
        }
        if (held.samples(it->second.id)) ++released_textures;
    }
    if (!still.drawing && replaces_clear(image)) {
        pending_clear.reset();
        if (copy_filling(image, it->second.id)) return;
    }
    auto [first, last] = pictures.opaque_rows(data);
    opaque_picture = first == 0 && last == data.height;
    draw_texture(it->second.id, image.bounds, image.corners, image.opacity, image.grayscale, std::nullopt,
                 image.nearest, 0, image.source);
    opaque_picture = false;
}

void Renderer::Impl::draw(Icon const& icon) {
    if (!icon.svg) return;
    int w = static_cast<int>(std::ceil(icon.bounds.size.width * scale));
    int h = static_cast<int>(std::ceil(icon.bounds.size.height * scale));
    if (w <= 0 || h <= 0 || std::max(w, h) > max_texture) return;
    Texture const& texture = pictures.ensure_icon(icon, w, h);
    if (!texture.id) return;
    std::optional<Rgba> tint;
    if (icon.color.a > 0) tint = icon.color;
    draw_texture(texture.id, icon.bounds, {}, 1, false, tint, false, icon.rotation_degrees);
}

void Renderer::Impl::draw(BackdropBlur const& blur) {
    float sigma = blur.radius * scale / 2;
    float bx = blur.bounds.origin.x * scale, by = blur.bounds.origin.y * scale;
    float bw = blur.bounds.size.width * scale, bh = blur.bounds.size.height * scale;
    if (sigma <= 0 || outside_clip(bx, by, bw, bh)) return;
    // The blur reads what its layer holds so far, so the layer must be drawing.
    open_layers();
    flush();
    // What lies a few sigmas around the box bleeds into it, so it is copied too.
    float reach = 3 * sigma;
    int x0 = std::max(0, static_cast<int>(std::floor(bx - reach)));
    int y0 = std::max(0, static_cast<int>(std::floor(by - reach)));
    int x1 = std::min(width, static_cast<int>(std::ceil(bx + bw + reach)));
    int y1 = std::min(height, static_cast<int>(std::ceil(by + bh + reach)));
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    GLuint framebuffer = current_framebuffer();
    ++stats.blurs;
    if (framebuffer == frame_framebuffer) clear_frame();
    // GL counts rows from the bottom.
    Blurred blurred = passes.blur(framebuffer, x0, height - y1, w, h, sigma);
    damage.bind(framebuffer);
    glViewport(0, 0, width, height);
    // The copy's first row is the region's bottom.
    Instance& instance = add(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                             static_cast<float>(h), PictureKind, PictureVariant, blurred.texture);
    set4(instance.box, bx, by, bw, bh);
    set4(instance.radii, radii(blur.corners));
    set4(instance.uv, 0, blurred.v, blurred.u, 0);
    instance.params[1] = 1;
    flush();
}

}  // namespace varneth::ui::render
