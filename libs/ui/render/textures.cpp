// The renderer's textures: making and deleting GL textures and targets, the glyph
// atlas's shelves, growth and coverage, and the pictures' and icons' textures with the
// conversion of their pixels and the partial rewrites they take.
// Thread rule: the thread whose GL context is current.
#include "ui/render/textures.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "ui/image/picture.hpp"
#include "ui/shaping/font_collection.hpp"

namespace varneth::ui::render {

static_assert(std::is_same_v<GLuint, unsigned> && std::is_same_v<GLint, int>,
              "the renderer's headers name GL objects as unsigned and GL integers as int");

namespace {

Texture make_texture(int width, int height, GLenum internal, GLenum format, void const* pixels, GLenum filter) {
    Texture texture{0, width, height};
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// Pictures and targets are held as BGRA where the driver takes it, as the window's
// own pixels are: a software rasteriser generates a program's code for each format it
// draws into and samples from, so a picture, a layer and the window all of one format
// share that code, and a page's first fade draws with what the first frame built.
bool bgra_texels() {
    static bool const bgra = [] {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            auto const* name = reinterpret_cast<char const*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name && std::string_view(name) == "GL_EXT_texture_format_BGRA8888") return true;
        }
        return false;
    }();
    return bgra;
}

constexpr GLenum k_bgra = 0x80E1;  // GL_BGRA_EXT

GLenum texel_format() { return bgra_texels() ? k_bgra : GL_RGBA; }
GLenum texel_internal_format() { return bgra_texels() ? k_bgra : GL_RGBA8; }

// The picture's pixels as its texture holds them: alpha premultiplied, in the texel
// format's order (BGRA or RGBA); of the `rows` rows from `first_row` (all by default),
// the `columns` columns from `first_column` (all by default), row after row.
std::vector<std::uint8_t> texture_pixels(ImageData const& picture, std::uint32_t first_row = 0,
                                         std::uint32_t rows = std::numeric_limits<std::uint32_t>::max(),
                                         std::uint32_t first_column = 0,
                                         std::uint32_t columns = std::numeric_limits<std::uint32_t>::max()) {
    std::size_t stride = std::size_t{picture.width} * 4;
    std::size_t height = stride == 0 ? 0 : picture.rgba.size() / stride;
    std::size_t top = std::min<std::size_t>(first_row, height);
    std::size_t bottom = std::min<std::size_t>(top + std::min<std::size_t>(rows, height), height);
    std::size_t left = std::min<std::size_t>(first_column, picture.width);
    std::size_t right = std::min<std::size_t>(left + std::min<std::size_t>(columns, picture.width), picture.width);
    std::size_t span = (right - left) * 4;
    std::vector<std::uint8_t> pixels(span * (bottom - top));
    bool const bgra = bgra_texels();
    // Where the red channel goes in the texel, and the blue.
    std::size_t const red = bgra ? 2 : 0, blue = bgra ? 0 : 2;
    for (std::size_t row = top; row < bottom; ++row) {
        auto const* from = picture.rgba.data() + row * stride + left * 4;
        auto* to = pixels.data() + (row - top) * span;
        if (picture.format == PixelFormat::BgraPremultiplied) {
            if (bgra) {
                std::memcpy(to, from, span);
                continue;
            }
            for (std::size_t i = 0; i + 3 < span; i += 4) {
                to[i] = from[i + 2];
                to[i + 1] = from[i + 1];
                to[i + 2] = from[i];
                to[i + 3] = from[i + 3];
            }
        }
        for (std::size_t i = 0; picture.format == PixelFormat::RgbaStraight && i + 3 < span; i += 4) {
            unsigned a = from[i + 3];
            auto times_alpha = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
            to[i + red] = times_alpha(from[i]);
            to[i + 1] = times_alpha(from[i + 1]);
            to[i + blue] = times_alpha(from[i + 2]);
            to[i + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return pixels;
}

}  // namespace

void delete_texture(Texture& texture) {
    if (texture.id) glDeleteTextures(1, &texture.id);
    texture = {};
}

Target make_target(int width, int height) {
    // A driver that samples BGRA textures but cannot draw into them gets RGBA targets:
    // they cost only the code a software rasteriser builds for a second format.
    static bool bgra_targets = true;
    Target target;
    bool const bgra = bgra_targets && bgra_texels();
    target.texture = make_texture(width, height, bgra ? k_bgra : GL_RGBA8, bgra ? k_bgra : GL_RGBA, nullptr, GL_LINEAR);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.id, 0);
    if (bgra && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        bgra_targets = false;
        delete_target(target);
        return make_target(width, height);
    }
    return target;
}

void delete_target(Target& target) {
    if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
    delete_texture(target.texture);
    target = {};
}

// ---- Glyph atlas ------------------------------------------------------------------

GlyphAtlas::~GlyphAtlas() { delete_texture(texture); }

void GlyphAtlas::create() { texture = make_texture(atlas_side, height, GL_R8, GL_RED, nullptr, GL_NEAREST); }

void GlyphAtlas::next_shelf_unless_room(int width) {
    if (shelf_x + width + 1 > atlas_side) {
        shelf_x = 0;
        shelf_y += shelf_height + 1;
        shelf_height = 0;
    }
}

bool GlyphAtlas::needs_rows(shaping::GlyphBitmap const& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return false;
    if (bitmap.width + 2 > atlas_side || bitmap.height + 2 > atlas_side) return false;
    next_shelf_unless_room(bitmap.width);
    return shelf_y + bitmap.height + 1 > height;
}

// Twice the rows: the texture is made again with the coverage uploaded so far, and
// the glyphs' rows keep their texels at the new height's coordinates.
void GlyphAtlas::grow() {
    int taller = std::min(atlas_side, height * 2);
    float ratio = static_cast<float>(height) / static_cast<float>(taller);
    for (auto& [key, entry] : glyphs) {
        entry.v0 *= ratio;
        entry.v1 *= ratio;
    }
    height = taller;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_side, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    auto rows = static_cast<GLsizei>(coverage.size() / atlas_side);
    if (rows > 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas_side, rows, GL_RED, GL_UNSIGNED_BYTE, coverage.data());
    }
    texture.height = height;
}

AtlasEntry const* GlyphAtlas::add(GlyphKey const& key, shaping::GlyphBitmap const& bitmap) {
    AtlasEntry entry{0, 0, 0, 0, bitmap.width, bitmap.height, bitmap.left, bitmap.top};
    if (bitmap.width > 0 && bitmap.height > 0) {
        if (bitmap.width + 2 > atlas_side || bitmap.height + 2 > atlas_side) return nullptr;
        next_shelf_unless_room(bitmap.width);
        if (shelf_y + bitmap.height + 1 > height) {
            // Out of rows: taller, or once at its full height, start over.
            while (shelf_y + bitmap.height + 1 > height && height < atlas_side) grow();
            if (shelf_y + bitmap.height + 1 > height) {
                glyphs.clear();
                shelf_x = shelf_y = shelf_height = 0;
            }
        }
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, shelf_x, shelf_y, bitmap.width, bitmap.height, GL_RED, GL_UNSIGNED_BYTE,
                        bitmap.coverage.data());
        std::size_t rows = static_cast<std::size_t>(shelf_y + bitmap.height);
        if (coverage.size() < rows * atlas_side) coverage.resize(rows * atlas_side);
        for (int row = 0; row < bitmap.height; ++row) {
            std::copy_n(bitmap.coverage.data() + std::size_t(row) * bitmap.width, bitmap.width,
                        coverage.data() + std::size_t(shelf_y + row) * atlas_side + shelf_x);
        }
        entry.u0 = static_cast<float>(shelf_x) / atlas_side;
        entry.v0 = static_cast<float>(shelf_y) / static_cast<float>(height);
        entry.u1 = static_cast<float>(shelf_x + bitmap.width) / atlas_side;
        entry.v1 = static_cast<float>(shelf_y + bitmap.height) / static_cast<float>(height);
        shelf_x += bitmap.width + 1;
        shelf_height = std::max(shelf_height, bitmap.height);
    }
    return &glyphs.emplace(key, entry).first->second;
}

bool GlyphAtlas::glyphs_apart(Instance const& a, Instance const& b) const {
    if (static_cast<int>(a.params[0]) != GlyphKind || static_cast<int>(b.params[0]) != GlyphKind) return false;
    auto texel = [this](Instance const& g, int axis) {
        float side = axis == 0 ? static_cast<float>(atlas_side) : static_cast<float>(height);
        return static_cast<long>(g.uv[axis] * side) - static_cast<long>(g.rect[axis]);
    };
    long ax = texel(a, 0), ay = texel(a, 1), bx = texel(b, 0), by = texel(b, 1);
    auto x0 = static_cast<long>(std::max(a.rect[0], b.rect[0]));
    auto y0 = static_cast<long>(std::max(a.rect[1], b.rect[1]));
    auto x1 = static_cast<long>(std::min(a.rect[0] + a.rect[2], b.rect[0] + b.rect[2]));
    auto y1 = static_cast<long>(std::min(a.rect[1] + a.rect[3], b.rect[1] + b.rect[3]));
    auto const limit = static_cast<long>(coverage.size());
    for (long y = y0; y < y1; ++y) {
        long from_a = (y + ay) * atlas_side + ax, from_b = (y + by) * atlas_side + bx;
        if (from_a + x0 < 0 || from_b + x0 < 0 || from_a + x1 > limit || from_b + x1 > limit) return false;
        for (long x = x0; x < x1; ++x) {
            if (unsigned{coverage[static_cast<std::size_t>(from_a + x)]} * coverage[static_cast<std::size_t>(from_b + x)] >
                255) {
                return false;
            }
        }
    }
    return true;
}

// ---- Pictures and icons -----------------------------------------------------------

PictureTextures::~PictureTextures() {
    for (auto& [key, entry] : images) delete_texture(entry);
    for (auto& [key, entry] : icons) delete_texture(entry);
}

unsigned PictureTextures::upload(ImageData const& picture) {
    auto pixels = texture_pixels(picture);
    GLuint texture = make_texture(static_cast<int>(picture.width), static_cast<int>(picture.height),
                                  texel_internal_format(), texel_format(), pixels.data(), GL_LINEAR)
                         .id;
    names.insert(texture);
    image_revisions[picture.id] = picture.revision;
    rewritten.erase(picture.id);
    return texture;
}

// A picture whose pixels changed in place: its texture is written over, and its
// opaque rows go unless they stay opaque (what else was kept of its old pixels, the
// renderer lets go of when this says they changed). Against the revision written last
// (another object of the same size and layout) only the rectangle around the pixels
// that differ is written: a landscape's picture changes a few cells a frame, and a
// software rasteriser converts and copies every byte written.
bool PictureTextures::rewrite(Texture const& texture, std::shared_ptr<ImageData const> const& data) {
    ImageData const& picture = *data;
    image_revisions[picture.id] = picture.revision;
    std::size_t stride = std::size_t{picture.width} * 4;
    std::uint32_t first = 0, last = picture.height, left = 0, right = picture.width;
    if (auto it = rewritten.find(picture.id); it != rewritten.end()) {
        ImageData const& before = *it->second;
        if (&before != &picture && before.width == picture.width && before.height == picture.height &&
            before.format == picture.format && before.rgba.size() == picture.rgba.size() &&
            picture.rgba.size() == stride * picture.height) {
            left = picture.width;
            right = 0;
            auto pixel_differs = [&](std::uint8_t const* p, std::uint8_t const* q, std::uint32_t x) {
                return std::memcmp(p + std::size_t{x} * 4, q + std::size_t{x} * 4, 4) != 0;
            };
            for (std::uint32_t row = 0; row < picture.height; ++row) {
                auto const* p = picture.rgba.data() + row * stride;
                auto const* q = before.rgba.data() + row * stride;
                if (std::memcmp(p, q, stride) == 0) continue;
                std::uint32_t l = 0, r = picture.width;
                while (!pixel_differs(p, q, l)) ++l;
                while (!pixel_differs(p, q, r - 1)) --r;
                if (left > right) first = row;
                left = std::min(left, l);
                right = std::max(right, r);
                last = row + 1;
            }
            if (left > right) first = last = 0;
        }
    }
    rewritten[picture.id] = data;
    if (first == last) return false;
    // Pixels opaque before and after keep the picture's opaque rows where they were:
    // those outside the rectangle are as they were.
    if (auto it = opaque_images.find(picture.id); it != opaque_images.end()) {
        bool kept = it->second.first <= first && last <= it->second.second;
        for (std::uint32_t row = first; kept && row < last; ++row) {
            for (std::size_t i = row * stride + std::size_t{left} * 4 + 3; kept && i < row * stride + std::size_t{right} * 4;
                 i += 4) {
                kept = picture.rgba[i] == 255;
            }
        }
        if (!kept) opaque_images.erase(it);
    }
    auto pixels = texture_pixels(picture, first, last - first, left, right - left);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(left), static_cast<GLint>(first),
                    static_cast<GLsizei>(right - left), static_cast<GLsizei>(last - first), texel_format(), GL_UNSIGNED_BYTE,
                    pixels.data());
    return true;
}

Texture const& PictureTextures::ensure_icon(Icon const& icon, int width, int height) {
    auto key = std::make_tuple(icon.id, width, height);
    auto it = icons.find(key);
    if (it == icons.end()) {
        Texture texture;
        // A document that cannot be drawn keeps an empty texture, so it is not
        // parsed again every frame; the icon's box stays empty.
        auto picture =
            image::rasterize_svg(*icon.svg, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        if (picture) {
            texture = {upload(*picture), width, height};
        }
        it = icons.emplace(key, texture).first;
    }
    return it->second;
}

std::pair<std::uint32_t, std::uint32_t> PictureTextures::opaque_rows(ImageData const& data) {
    auto [it, fresh] = opaque_images.try_emplace(data.id);
    if (fresh) {
        std::pair<std::uint32_t, std::uint32_t> best{0, 0};
        std::uint32_t start = 0;
        std::size_t stride = std::size_t{data.width} * 4;
        for (std::uint32_t row = 0; row < data.height; ++row) {
            auto const* p = data.rgba.data() + row * stride;
            bool opaque = true;
            for (std::size_t i = 3; i < stride && opaque; i += 4) opaque = p[i] == 255;
            if (!opaque) {
                start = row + 1;
            } else if (row + 1 - start > best.second - best.first) {
                best = {start, row + 1};
            }
        }
        it->second = best;
    }
    return it->second;
}

void PictureTextures::release(Texture& texture) {
    names.erase(texture.id);
    delete_texture(texture);
}

}  // namespace varneth::ui::render
