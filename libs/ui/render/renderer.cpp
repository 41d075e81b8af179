// Sections: shaders; GL helpers; glyph atlas; the instance batch; primitives;
// backdrop blur; opacity layers; the frame.
#include "ui/render/renderer.hpp"

#include <GLES3/gl3.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <cmath>
#include <map>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ui/image/picture.hpp"
#include "ui/shaping/font_collection.hpp"

namespace varneth::ui::render {

namespace {

// ---- Shaders ----------------------------------------------------------------------
// Each instance carries its shape box, radii, borders, colours (premultiplied) and the
// clip it lies in, all in device pixels from the top-left corner. One vertex shader
// serves every shape; the fragment shader comes in a variant per kind of shape and
// kind of clip, because a software rasteriser pays for every branch of a shader on
// every pixel: a plain rectangle must not pay for a shadow's blur.

constexpr char const* vertex_source = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 a_rect;
layout(location = 2) in vec4 a_box;
layout(location = 3) in vec4 a_radii;
layout(location = 4) in vec4 a_border;
layout(location = 5) in vec4 a_color0;
layout(location = 6) in vec4 a_color1;
layout(location = 7) in vec4 a_border_color;
layout(location = 8) in vec4 a_params;
layout(location = 9) in vec4 a_uv;
layout(location = 10) in vec4 a_clip;
layout(location = 11) in vec4 a_clip_radii;
uniform vec2 u_viewport;
out vec2 v_pos;
out vec2 v_uv;
out vec2 v_turned;
flat out vec4 v_box, v_radii, v_border, v_color0, v_color1, v_border_color, v_params, v_clip, v_clip_radii;
void main() {
    vec2 p = a_rect.xy + a_corner * a_rect.zw;
    v_pos = p;
    // Pictures turn inside their box: the texture coordinates rotate about its centre
    // (by a_border.x radians, clockwise on screen).
    vec2 corner = a_corner;
    if (a_params.x > 3.5 && a_border.x != 0.0) {
        float c = cos(a_border.x), s = sin(a_border.x);
        vec2 d = a_corner - 0.5;
        corner = vec2(c * d.x + s * d.y, -s * d.x + c * d.y) + 0.5;
    }
    v_turned = corner;
    v_uv = mix(a_uv.xy, a_uv.zw, corner);
    v_box = a_box; v_radii = a_radii; v_border = a_border; v_color0 = a_color0; v_color1 = a_color1;
    v_border_color = a_border_color; v_params = a_params; v_clip = a_clip; v_clip_radii = a_clip_radii;
    vec2 ndc = p / u_viewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// Preceded by "#version 300 es", the variant's defines (one of PLAIN, QUAD, GRADIENT,
// SHADOW, SHADOW_EDGE, GLYPH, PICTURE, PLAIN_PICTURE; one of ROUNDED_CLIP, NO_CLIP or
// neither) and a #line.
constexpr char const* fragment_source = R"(
precision highp float;
in vec2 v_pos;
in vec2 v_uv;
in vec2 v_turned;
flat in vec4 v_box, v_radii, v_border, v_color0, v_color1, v_border_color, v_params, v_clip, v_clip_radii;
uniform sampler2D u_atlas;
uniform sampler2D u_texture;
out vec4 o_color;

const float PI = 3.14159265;

// Signed distance to a rounded box with radii top-left, top-right, bottom-right, bottom-left.
float rounded_distance(vec2 p, vec4 box, vec4 radii) {
    vec2 half_size = box.zw * 0.5;
    vec2 q = p - (box.xy + half_size);
    float r = q.x < 0.0 ? (q.y < 0.0 ? radii.x : radii.w) : (q.y < 0.0 ? radii.y : radii.z);
    r = min(r, min(half_size.x, half_size.y));
    vec2 d = abs(q) - half_size + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

// The same with square corners.
float box_distance(vec2 p, vec4 box) {
    vec2 half_size = box.zw * 0.5;
    vec2 d = abs(p - (box.xy + half_size)) - half_size;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

float coverage(float distance) { return clamp(0.5 - distance, 0.0, 1.0); }

float clip_coverage(vec2 p) {
#if defined(NO_CLIP)
    return 1.0;
#elif defined(ROUNDED_CLIP)
    return coverage(rounded_distance(p, v_clip, v_clip_radii));
#else
    return coverage(box_distance(p, v_clip));
#endif
}

#if defined(SHADOW) || defined(SHADOW_EDGE)
float gaussian(float x, float sigma) { return exp(-(x * x) / (2.0 * sigma * sigma)) / (sqrt(2.0 * PI) * sigma); }

vec2 erf2(vec2 x) {
    vec2 s = sign(x), a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}

// A Gaussian-blurred rounded box, integrated exactly across and sampled along.
float shadow_x(float x, float y, float sigma, float corner, vec2 half_size) {
    float delta = min(half_size.y - corner - abs(y), 0.0);
    float curved = half_size.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
    vec2 integral = 0.5 + 0.5 * erf2((x + vec2(-curved, curved)) * (sqrt(0.5) / sigma));
    return integral.y - integral.x;
}

float blurred_box(vec2 p, vec4 box, vec4 radii, float sigma) {
    if (box.z <= 0.0 || box.w <= 0.0) return 0.0;
    if (sigma < 0.25) return coverage(rounded_distance(p, box, radii));
    vec2 half_size = box.zw * 0.5;
    vec2 q = p - (box.xy + half_size);
    float corner = q.x < 0.0 ? (q.y < 0.0 ? radii.x : radii.w) : (q.y < 0.0 ? radii.y : radii.z);
    corner = min(corner, min(half_size.x, half_size.y));
    float low = q.y - half_size.y;
    float high = q.y + half_size.y;
    float start = clamp(-3.0 * sigma, low, high);
    float end = clamp(3.0 * sigma, low, high);
    float step = (end - start) / 4.0;
    float y = start + step * 0.5;
    float value = 0.0;
    for (int i = 0; i < 4; i++) {
        value += shadow_x(q.x, q.y - y, sigma, corner, half_size) * gaussian(y, sigma) * step;
        y += step;
    }
    return value;
}
#endif

#ifdef GRADIENT
vec4 background(vec2 p) {
    // CSS linear-gradient: 0 points up, 90 right; the line spans the box's corners.
    float angle = v_params.y;
    vec2 direction = vec2(sin(angle), -cos(angle));
    float length_of_line = abs(v_box.z * direction.x) + abs(v_box.w * direction.y);
    float t = dot(p - (v_box.xy + v_box.zw * 0.5), direction) / max(length_of_line, 0.0001) + 0.5;
    float span = v_params.w - v_params.z;
    float along = span > 0.0001 ? clamp((t - v_params.z) / span, 0.0, 1.0) : step(v_params.z, t);
    return mix(v_color0, v_color1, along);
}
#else
vec4 background(vec2 p) { return v_color0; }
#endif

void main() {
    vec2 p = v_pos;
    float clipped = clip_coverage(p);
    vec4 color;
#if defined(PLAIN)
    color = v_color0 * coverage(box_distance(p, v_box));
#elif defined(QUAD) || defined(GRADIENT)
    float outer = coverage(rounded_distance(p, v_box, v_radii));
    vec4 inner_box = vec4(v_box.x + v_border.w, v_box.y + v_border.x,
                          v_box.z - v_border.w - v_border.y, v_box.w - v_border.x - v_border.z);
    vec4 inner_radii = max(v_radii - vec4(max(v_border.x, v_border.w), max(v_border.x, v_border.y),
                                          max(v_border.z, v_border.y), max(v_border.z, v_border.w)), 0.0);
    float inner = (inner_box.z > 0.0 && inner_box.w > 0.0)
        ? min(coverage(rounded_distance(p, inner_box, inner_radii)), outer) : 0.0;
    bool bordered = any(greaterThan(v_border, vec4(0.0)));
    color = bordered ? background(p) * inner + v_border_color * (outer - inner) : background(p) * outer;
#elif defined(SHADOW)
    // Shadow: box (offset and spread applied) in v_box and v_radii, the caster in
    // v_border and v_color1, sigma in y, inset flag in z.
    float sigma = v_params.y;
    float caster = coverage(rounded_distance(p, v_border, v_color1));
    bool inset = v_params.z > 0.5;
    float shade = blurred_box(p, v_box, v_radii, sigma);
    float alpha = inset ? caster * (1.0 - shade) : shade * (1.0 - caster);
    // Where the caster covers the pixel wholly (outer) or not at all (inset) nothing shows.
    if (inset ? caster <= 0.0 : caster >= 1.0) alpha = 0.0;
    color = v_color0 * alpha;
#elif defined(SHADOW_EDGE)
    // An outer shadow's straight stretch, clear of its corners by three sigmas: what
    // the full shadow integrates there reduces to one exact integral across the edge
    // (v_params.w 0: across x, with the full shadow's sampling along y folded into
    // its constant sum; 1: across y).
    float sigma = v_params.y;
    float caster = coverage(rounded_distance(p, v_border, v_color1));
    vec2 half_size = v_box.zw * 0.5;
    vec2 q = p - (v_box.xy + half_size);
    bool down = v_params.w > 0.5;
    float d = down ? q.y : q.x;
    float h = down ? half_size.y : half_size.x;
    vec2 integral = 0.5 + 0.5 * erf2((d + vec2(-h, h)) * (sqrt(0.5) / sigma));
    float shade = (integral.y - integral.x) * (down ? 1.0 : 0.998631);
    float alpha = caster >= 1.0 ? 0.0 : shade * (1.0 - caster);
    color = v_color0 * alpha;
#elif defined(GLYPH)
    color = v_color0 * texture(u_atlas, v_uv).r;
#elif defined(PLAIN_PICTURE)
    // A picture unturned, square-cornered, in its own colours, wholly covering its box.
    color = texture(u_texture, v_uv) * v_params.y;
#else
    // Picture or icon, premultiplied, in a rounded box; y opacity, z grayscale, w tint.
    vec4 texel = texture(u_texture, v_uv);
    if (any(lessThan(v_turned, vec2(0.0))) || any(greaterThan(v_turned, vec2(1.0)))) texel = vec4(0.0);
    if (v_params.z > 0.5) texel.rgb = vec3(dot(texel.rgb, vec3(0.2126, 0.7152, 0.0722)));
    if (v_params.w > 0.5) texel = v_color0 * texel.a;
    color = texel * v_params.y * coverage(rounded_distance(p, v_box, v_radii));
#endif
    o_color = clipped > 0.0 ? color * clipped : vec4(0.0);
}
)";

constexpr char const* blur_vertex_source = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
out vec2 v_uv;
void main() {
    v_uv = a_corner;
    gl_Position = vec4(a_corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One pass of a separable Gaussian over the [0, u_extent] corner of the source, which
// is where the copied region lies; `u_step` is one output texel along the pass in the
// source's texture coordinates.
constexpr char const* blur_fragment_source = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_step;
uniform vec2 u_extent;
uniform float u_sigma;
out vec4 o_color;
void main() {
    int reach = int(ceil(u_sigma * 3.0));
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -reach; i <= reach; i++) {
        float w = exp(-float(i * i) / (2.0 * u_sigma * u_sigma));
        sum += texture(u_source, v_uv * u_extent + u_step * float(i)) * w;
        total += w;
    }
    o_color = sum / total;
}
)";

// ---- GL helpers -------------------------------------------------------------------

Result<GLuint> compile(GLenum type, char const* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        return fail("The window's shaders could not be compiled: {}", log);
    }
    return shader;
}

Result<GLuint> link(char const* vertex, char const* fragment) {
    GLuint vs = TRY(compile(GL_VERTEX_SHADER, vertex));
    auto fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!fs) {
        glDeleteShader(vs);
        return tl::unexpected(fs.error());
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, *fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        return fail("The window's shaders could not be linked: {}", log);
    }
    return program;
}

struct Texture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
};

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

void delete_texture(Texture& texture) {
    if (texture.id) glDeleteTextures(1, &texture.id);
    texture = {};
}

// A texture with a framebuffer drawing into it.
struct Target {
    Texture texture;
    GLuint framebuffer = 0;
};

Target make_target(int width, int height) {
    Target target;
    target.texture = make_texture(width, height, GL_RGBA8, GL_RGBA, nullptr, GL_LINEAR);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.id, 0);
    return target;
}

void delete_target(Target& target) {
    if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
    delete_texture(target.texture);
    target = {};
}

std::array<float, 4> premultiplied(Rgba c, float opacity = 1) {
    float a = std::clamp(c.a * opacity, 0.0f, 1.0f);
    return {c.r * a, c.g * a, c.b * a, a};
}

// ---- The instance batch -----------------------------------------------------------

enum Kind : int { SolidQuad = 0, GradientQuad = 1, ShadowKind = 2, GlyphKind = 3, PictureKind = 4 };

// The fragment shader's variants; each has a second form for rounded clips.
enum Variant : int {
    PlainVariant, QuadVariant, GradientVariant, ShadowVariant, GlyphVariant, PictureVariant, ShadowEdgeVariant,
    PlainPictureVariant
};
constexpr std::array<char const*, 8> variant_names{"PLAIN",   "QUAD",        "GRADIENT",     "SHADOW",
                                                   "GLYPH",   "PICTURE",     "SHADOW_EDGE", "PLAIN_PICTURE"};
// Each variant comes in three forms by its clip: square, rounded, or none, for shapes
// that lie wholly inside their clip and so need not ask it at every pixel.
constexpr int clip_forms = 3;
constexpr int program_count = clip_forms * static_cast<int>(variant_names.size());
// The form for shapes wholly inside their clip.
constexpr int unclipped_form = 2;

// A rectangle in device pixels by its edges.
struct Area {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool overlaps(Area const& a, Area const& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
Area united(Area const& a, Area const& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

struct Instance {
    float rect[4];
    float box[4];
    float radii[4];
    float border[4];
    float color0[4];
    float color1[4];
    float border_color[4];
    float params[4];
    float uv[4];
    float clip[4];
    float clip_radii[4];
};

// An instance drawn as two triangles: each of its four corners carries all of it. A
// software rasteriser runs its whole vertex pipeline once per instance of an instanced
// draw, so the batch's quads go as one indexed list instead.
struct Vertex {
    float corner[2];
    Instance instance;
};
constexpr std::array<float, 8> quad_corners{0, 0, 1, 0, 0, 1, 1, 1};
// The two triangles of a strip over the four corners, in the order a strip gives them.
constexpr std::array<std::uint32_t, 6> quad_order{0, 1, 2, 2, 1, 3};

void set4(float (&to)[4], float a, float b, float c, float d) {
    to[0] = a;
    to[1] = b;
    to[2] = c;
    to[3] = d;
}
void set4(float (&to)[4], std::array<float, 4> const& from) { std::copy(from.begin(), from.end(), to); }

// A clip a million pixels around the frame: its coverage is exactly 1 at every pixel
// a shape may shade, so a shape wholly inside its own clip draws under it with a
// clipped program as without a clip.
void clip_far(Instance& instance) {
    set4(instance.clip, -1e6f, -1e6f, 2e6f, 2e6f);
    set4(instance.clip_radii, 0, 0, 0, 0);
}

struct Clip {
    float x = -1e6f, y = -1e6f, width = 2e6f, height = 2e6f;
    std::array<float, 4> radii{};
};

// ---- Glyph atlas ------------------------------------------------------------------

constexpr int atlas_side = 2048;
// The atlas starts this many rows high and doubles as its shelves fill, up to its side:
// a software rasteriser's texture holds every byte of its size from the start, and a
// window's few text sizes fill a fraction of the whole.
constexpr int atlas_first_height = 512;

struct AtlasEntry {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int width = 0, height = 0, left = 0, top = 0;
};

struct GlyphKey {
    std::uint32_t font;
    std::uint32_t glyph;
    std::int32_t size_64;  // device pixel size in 1/64
    bool operator==(GlyphKey const&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(GlyphKey const& k) const {
        return std::hash<std::uint64_t>()((std::uint64_t{k.font} << 40) ^ (std::uint64_t{k.glyph} << 20) ^
                                          static_cast<std::uint64_t>(k.size_64));
    }
};

}  // namespace

struct Renderer::Impl {
    shaping::FontCollection* fonts = nullptr;
    // Programs link on first use: a frame needs a few of them, and linking all of them
    // would hold up the window's first frame. One that fails is told once and its
    // batches are skipped.
    std::array<GLuint, program_count> programs{};
    std::array<GLint, program_count> viewport_uniforms{};
    std::array<bool, program_count> program_failed{};
    GLuint blur_program = 0;
    bool blur_failed = false;
    GLuint vertex_array = 0;
    GLuint corner_buffer = 0;
    // The batches' quads: their corners and the indices of their triangles.
    GLuint quad_array = 0;
    GLuint quad_buffer = 0;
    GLuint quad_indices = 0;
    std::size_t quad_index_room = 0;  // quads the index buffer holds
    std::size_t quad_buffer_room = 0;  // bytes the vertex buffer holds
    GLint blur_step_uniform = -1;
    GLint blur_sigma_uniform = -1;
    GLint blur_extent_uniform = -1;
    int max_texture = 8192;

    Texture atlas;
    int shelf_x = 0, shelf_y = 0, shelf_height = 0;
    int atlas_height = atlas_first_height;
    std::unordered_map<GlyphKey, AtlasEntry, GlyphKeyHash> glyphs;
    // The atlas's coverage as uploaded, rows from the top as far as its shelves reach:
    // whether two glyphs' boxes that overlap share an inked pixel (the letters of a
    // fading label) is asked of it, not of the boxes.
    std::vector<std::uint8_t> atlas_coverage;

    std::unordered_map<std::uint64_t, Texture> images;
    // The revision of each picture's pixels its texture holds.
    std::unordered_map<std::uint64_t, std::uint64_t> image_revisions;
    // Of the pictures written over in place, the revision written last.
    std::unordered_map<std::uint64_t, std::shared_ptr<ImageData const>> rewritten;
    std::map<std::tuple<std::uint64_t, int, int>, Texture> icons;

    // Instances wait in batches, one program and texture each, until something must
    // see the frame drawn so far (a backdrop blur, an opacity layer, the frame's end).
    // An instance may join an earlier batch of its kind when nothing it overlaps was
    // added in between, so interleaved panels and texts still make a few draws.
    struct Batch {
        int program = 0;
        GLuint texture = 0;
        bool nearest = false;
        // Every pixel it shades comes out opaque (an opaque picture's plain inside), so
        // it replaces what lies under it (blend factors one and zero): the same bytes,
        // with less for a software rasteriser to mix in. Blending stays on: switching it
        // off made LeakSanitizer's tracer crash at exit in the offscreen tests.
        bool opaque = false;
        std::vector<Instance> instances;
        Area bounds;
        std::vector<Area> areas;  // what its instances may touch, merged where close
    };
    struct BatchSet {
        std::vector<Batch> batches;  // the first `count` are in use, in drawing order
        std::size_t count = 0;
        std::size_t last = 0;  // where the last instance went
        std::size_t instances() const {
            std::size_t n = 0;
            for (std::size_t i = 0; i < count; ++i) n += batches[i].instances.size();
            return n;
        }
    };
    // What waits to be drawn into the current framebuffer.
    BatchSet frame_set;
    // Where the last instance was added: the frame set, or a layer's held set.
    BatchSet* into = &frame_set;
    std::vector<Vertex> staging;
    // Of each batch flushed, the instances drawn (its own, or their parts in the changed
    // rectangles) and their pixels.
    std::vector<std::size_t> drawn_counts;
    std::vector<double> drawn_pixels;
    GLuint linear_sampler = 0;
    GLuint nearest_sampler = 0;
    std::vector<Clip> clips;
    // Opacity layers: each a target the size of the frame, drawn into until its pop.
    // A layer takes its target only when something is first drawn in it, and gives back
    // only the pixels it touched: a software rasteriser pays for every pixel cleared and
    // composited, and most layers (a fading label, a row scrolled out of sight) hold a
    // small shape or nothing at all.
    struct LayerTarget {
        Target target;
        Area dirty;  // what may not be clear in it: the last use's touched pixels
    };
    // A layer's shapes are held apart until its pop, and where no two of them share a
    // pixel its opacity is folded into each one instead: the same picture without a
    // target of its own. Binding another framebuffer makes a software rasteriser finish
    // everything drawn so far on all its threads, which costs more than most frames'
    // pixels. Shapes that overlap, a blur, or too many shapes give the layer its target.
    struct Layer {
        LayerTarget target;
        float opacity = 1;
        bool active = false;  // false: opacity 1, nothing to composite
        bool opened = false;  // its target is bound and cleared: something is drawn in it
        std::optional<Area> touched;
        BatchSet held;  // what was drawn in it while not opened
    };
    static constexpr std::size_t k_held_at_most = 512;
    std::vector<Layer> layers;
    std::vector<LayerTarget> spare_layers;
    // Layers whose shapes overlap share one target when their pixels lie apart: their
    // shapes are drawn into it together just before the frame set that composites them,
    // one framebuffer change for all of them instead of two each.
    struct SharedLayers {
        Target target;
        BatchSet set;
        std::vector<Area> areas;  // the touched pixels of each layer in it now
        std::vector<Area> dirty;  // what may not be clear in it: the last drawing's areas
    };
    SharedLayers shared;
    Target blur_source, blur_across, blur_down;
    // Frames in a row drawn without an opacity layer's own target, without a shared
    // layer, without a blur: past a few, the targets kept for them go back (each as large
    // as the frame), so a page resting after its fade-ins holds none of them. A few frames
    // and not one, so a hover fading on and off does not make them anew every frame.
    static constexpr int k_frames_before_release = 8;
    int frames_without_layers = 0, frames_without_shared = 0, frames_without_blur = 0;

    int width = 0, height = 0;
    float scale = 1;
    GLuint frame_framebuffer = 0;
    std::optional<std::array<float, 4>> pending_clear;  // of the frame's framebuffer
    FrameStats stats;

    // ---- Drawing only what changed ----

    // A framebuffer that keeps its pixels between draws lets a list that repaints only
    // what moves (the primitives before its still part) under the still part kept from
    // the last list be drawn only where those primitives differ from the last list's: a
    // software rasteriser then shades, clears and composites those pixels alone, and a
    // landscape whose stars twinkle and clouds drift a cell at a time changes a small
    // part of the window in a frame. The list is drawn once with every shape cut to the
    // changed rectangles (a clear or a copy is done in each of them), so every pixel
    // inside one is drawn as drawing the whole list draws it, and no pixel outside is.
    // Twinkling stars scattered over the sky change a few pixels each far apart: fine
    // tiles and as many rectangles as they make keep to those pixels, where a few
    // passes under a scissor each would take in most of the sky between them.
    bool kept_frames = false;
    struct LastFrame {
        bool valid = false;
        GLuint framebuffer = 0;
        int width = 0, height = 0;
        float scale = 1;
        std::uint64_t still_key = 0;
        std::size_t still_length = 0;
        std::vector<Primitive> moving;  // the primitives before the still part
    };
    LastFrame last;
    // The window's framebuffer the frame draws into, and while a frame is drawn only
    // where it changed, the changed rectangles (apart, in rows from the top) and the
    // scissor around them all (x, y from the bottom, width, height).
    GLuint damage_framebuffer = 0;
    std::vector<Area> damage_areas;
    std::optional<std::array<GLint, 4>> damage_scissor;
    static constexpr int k_damage_tile = 8;
    // Past this many rectangles the tiles double in size: cutting every shape to each
    // costs more on the processor than the pixels it leaves out.
    static constexpr std::size_t k_damage_rects_at_most = 512;

    // Every framebuffer is bound through here: drawing into the frame keeps to the
    // changed rectangles, drawing into a target of its own is never cut.
    void bind(GLuint framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (damage_scissor && framebuffer == damage_framebuffer) {
            auto const& r = *damage_scissor;
            glEnable(GL_SCISSOR_TEST);
            glScissor(r[0], r[1], r[2], r[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }

    static bool same_glyphs(GlyphRun const& a, GlyphRun const& b) {
        if (!(a.color == b.color) || a.underline_y != b.underline_y || a.underline_thickness != b.underline_thickness ||
            a.glyphs.size() != b.glyphs.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
            auto const &g = a.glyphs[i], &h = b.glyphs[i];
            if (g.font_id != h.font_id || g.glyph_id != h.glyph_id || !(g.position == h.position) || g.size != h.size) return false;
        }
        return true;
    }

    // Whether two primitives draw the same pixels; unknown kinds are never the same.
    static bool same_primitive(Primitive const& a, Primitive const& b) {
        if (a.index() != b.index()) return false;
        if (auto const* q = std::get_if<Quad>(&a)) return *q == std::get<Quad>(b);
        if (auto const* i = std::get_if<Image>(&a)) {
            auto const& j = std::get<Image>(b);
            return i->bounds == j.bounds && i->data == j.data && i->corners == j.corners && i->opacity == j.opacity &&
                   i->grayscale == j.grayscale && i->nearest == j.nearest && i->source == j.source;
        }
        if (auto const* c = std::get_if<PushClip>(&a)) {
            auto const& d = std::get<PushClip>(b);
            return c->bounds == d.bounds && c->corners == d.corners;
        }
        if (std::holds_alternative<PopClip>(a)) return true;
        if (auto const* g = std::get_if<GlyphRun>(&a)) return same_glyphs(*g, std::get<GlyphRun>(b));
        return false;
    }

    // The device pixels a primitive may touch, a pixel wider each side for its edges'
    // coverage; none for a kind whose reach is not known here.
    std::optional<Area> reach(Primitive const& p) const {
        Bounds const* b = nullptr;
        if (auto const* q = std::get_if<Quad>(&p)) b = &q->bounds;
        if (auto const* i = std::get_if<Image>(&p)) b = &i->bounds;
        if (auto const* c = std::get_if<PushClip>(&p)) b = &c->bounds;
        if (std::holds_alternative<PopClip>(p)) return Area{};
        if (!b) return std::nullopt;
        Area a = device_box(*b);
        return Area{a.x0 - 1, a.y0 - 1, a.x1 + 1, a.y1 + 1};
    }

    // Where the same picture drawn in the same place changed its pixels: each run of
    // changed texels in a row, a texel wider each side for filtering and a pixel for
    // rounding. False: its reach is the whole box.
    bool mark_changed_texels(Image const& now, Image const& before, std::vector<char>& tiles, int columns) const {
        auto const& n = *now.data;
        auto const& b = *before.data;
        if (n.id != b.id || n.width != b.width || n.height != b.height || n.format != b.format ||
            n.rgba.size() != std::size_t{n.width} * n.height * 4 || b.rgba.size() != n.rgba.size() ||
            !(now.bounds == before.bounds) || now.source != before.source || !(now.corners == before.corners) ||
            now.opacity != before.opacity || now.grayscale != before.grayscale || now.nearest != before.nearest) {
            return false;
        }
        auto const& src = now.source;
        if (!(src[2] > src[0]) || !(src[3] > src[1])) return false;
        Area box = device_box(now.bounds);
        float texel_w = (box.x1 - box.x0) / ((src[2] - src[0]) * static_cast<float>(n.width));
        float texel_h = (box.y1 - box.y0) / ((src[3] - src[1]) * static_cast<float>(n.height));
        float pad_x = (now.nearest ? 0 : texel_w) + 1, pad_y = (now.nearest ? 0 : texel_h) + 1;
        auto x_at = [&](std::uint32_t t) { return box.x0 + (static_cast<float>(t) / n.width - src[0]) * texel_w * n.width; };
        auto y_at = [&](std::uint32_t t) { return box.y0 + (static_cast<float>(t) / n.height - src[1]) * texel_h * n.height; };
        std::size_t stride = std::size_t{n.width} * 4;
        for (std::uint32_t row = 0; row < n.height; ++row) {
            auto const* p = n.rgba.data() + row * stride;
            auto const* q = b.rgba.data() + row * stride;
            if (std::memcmp(p, q, stride) == 0) continue;
            for (std::uint32_t x = 0; x < n.width;) {
                if (std::memcmp(p + x * 4, q + x * 4, 4) == 0) {
                    ++x;
                    continue;
                }
                std::uint32_t end = x + 1;
                while (end < n.width && std::memcmp(p + end * 4, q + end * 4, 4) != 0) ++end;
                mark({x_at(x) - pad_x, y_at(row) - pad_y, x_at(end) + pad_x, y_at(row + 1) + pad_y}, tiles, columns);
                x = end;
            }
        }
        return true;
    }

    void mark(Area a, std::vector<char>& tiles, int columns) const {
        a = {std::max(a.x0, 0.0f), std::max(a.y0, 0.0f), std::min(a.x1, static_cast<float>(width)),
             std::min(a.y1, static_cast<float>(height))};
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return;
        int rows = static_cast<int>(tiles.size()) / columns;
        int c0 = static_cast<int>(a.x0) / k_damage_tile, c1 = std::min((static_cast<int>(std::ceil(a.x1)) - 1) / k_damage_tile, columns - 1);
        int r0 = static_cast<int>(a.y0) / k_damage_tile, r1 = std::min((static_cast<int>(std::ceil(a.y1)) - 1) / k_damage_tile, rows - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) tiles[std::size_t(r) * columns + c] = 1;
        }
    }

    // Whether the list may be drawn only where it changed: the framebuffer holds the last
    // list, this one keeps its still part, which the target still holds.
    bool damage_applies(DisplayList const& list) const {
        if (!kept_frames || !last.valid || list.still_key == 0 || !keeps_still(list)) return false;
        std::size_t length = list.primitives.size() - list.still_from;
        if (last.framebuffer != frame_framebuffer || last.width != width || last.height != height || last.scale != scale ||
            last.still_key != list.still_key || last.still_length != length) {
            return false;
        }
        if (!still.held || still.key != list.still_key || still.length != length || still.width != width ||
            still.height != height || still.framebuffer != frame_framebuffer) {
            return false;
        }
        // A layer or a blur reads or composites what lies below it: drawn whole.
        auto plain = [](Primitive const& p) {
            return std::holds_alternative<Quad>(p) || std::holds_alternative<Image>(p) || std::holds_alternative<PushClip>(p) ||
                   std::holds_alternative<PopClip>(p) || std::holds_alternative<GlyphRun>(p);
        };
        auto moving = std::span(list.primitives).first(list.still_from);
        return std::all_of(moving.begin(), moving.end(), plain) && std::all_of(last.moving.begin(), last.moving.end(), plain);
    }

    // The rectangles where the list's moving primitives differ from the last list's, at
    // most a few; none: nothing changed; no value: the list is drawn whole.
    std::optional<std::vector<Area>> damage_of(DisplayList const& list) const {
        if (!damage_applies(list)) return std::nullopt;
        int columns = (width + k_damage_tile - 1) / k_damage_tile, rows = (height + k_damage_tile - 1) / k_damage_tile;
        std::vector<char> tiles(std::size_t(columns) * rows, 0);
        auto now = std::span(list.primitives).first(list.still_from);
        auto const& before = last.moving;
        auto mark_whole = [&](Primitive const& p) {
            auto r = reach(p);
            if (!r) return false;
            mark(*r, tiles, columns);
            return true;
        };
        // The same, or the same picture in the same place whose changed texels are marked.
        auto paired = [&](Primitive const& a, Primitive const& b) {
            if (same_primitive(a, b)) return true;
            auto const* i = std::get_if<Image>(&a);
            auto const* j = std::get_if<Image>(&b);
            return i && j && i->data && j->data && mark_changed_texels(*i, *j, tiles, columns);
        };
        if (now.size() == before.size()) {
            for (std::size_t i = 0; i < now.size(); ++i) {
                if (paired(now[i], before[i])) continue;
                if (!mark_whole(now[i]) || !mark_whole(before[i])) return std::nullopt;
            }
        } else {
            // Shapes came or went: all between the common start and the common end.
            std::size_t head = 0, tail = 0;
            while (head < now.size() && head < before.size() && paired(now[head], before[head])) ++head;
            while (tail < now.size() - head && tail < before.size() - head &&
                   paired(now[now.size() - 1 - tail], before[before.size() - 1 - tail])) {
                ++tail;
            }
            for (std::size_t i = head; i < now.size() - tail; ++i) {
                if (!mark_whole(now[i])) return std::nullopt;
            }
            for (std::size_t i = head; i < before.size() - tail; ++i) {
                if (!mark_whole(before[i])) return std::nullopt;
            }
        }
        // Past many rectangles, tiles twice as wide and high, each changed where one of
        // the four it takes in did.
        int tile = k_damage_tile;
        for (auto parts = rectangles_of(tiles, columns, rows, tile);; parts = rectangles_of(tiles, columns, rows, tile)) {
            if (parts.size() <= k_damage_rects_at_most) return parts;
            int wider = (columns + 1) / 2, higher = (rows + 1) / 2;
            std::vector<char> coarse(std::size_t(wider) * higher, 0);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    if (tiles[std::size_t(r) * columns + c]) coarse[std::size_t(r / 2) * wider + c / 2] = 1;
                }
            }
            tiles = std::move(coarse);
            columns = wider;
            rows = higher;
            tile *= 2;
        }
    }

    // Runs of changed tiles along each row, a run joining the one above it of the same
    // columns; in rows from the top, apart.
    std::vector<Area> rectangles_of(std::vector<char> const& tiles, int columns, int rows, int tile) const {
        std::vector<Area> parts;
        std::vector<std::size_t> open, now_open;  // parts ending on the row above, on this one
        auto t = static_cast<float>(tile);
        for (int r = 0; r < rows; ++r) {
            now_open.clear();
            for (int c = 0; c < columns;) {
                if (!tiles[std::size_t(r) * columns + c]) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < columns && tiles[std::size_t(r) * columns + end]) ++end;
                Area run{c * t, r * t, std::min(end * t, static_cast<float>(width)), std::min((r + 1) * t, static_cast<float>(height))};
                auto above = std::find_if(open.begin(), open.end(), [&](std::size_t k) {
                    return parts[k].x0 == run.x0 && parts[k].x1 == run.x1;
                });
                if (above != open.end()) {
                    parts[*above].y1 = run.y1;
                    now_open.push_back(*above);
                } else {
                    now_open.push_back(parts.size());
                    parts.push_back(run);
                }
                c = end;
            }
            std::swap(open, now_open);
        }
        return parts;
    }

    // After a frame: what the next one is told apart from.
    void remember_frame(DisplayList const& list) {
        last.valid = kept_frames && list.still_key != 0 && keeps_still(list) && still.held;
        last.moving.clear();
        if (!last.valid) return;
        last.framebuffer = frame_framebuffer;
        last.width = width;
        last.height = height;
        last.scale = scale;
        last.still_key = list.still_key;
        last.still_length = list.primitives.size() - list.still_from;
        last.moving.assign(list.primitives.begin(), list.primitives.begin() + static_cast<std::ptrdiff_t>(list.still_from));
    }

    // Opaque shapes later in the list hide what lies under them: the pixels of a
    // backdrop under a page's opaque panels are not shaded at all. An occluder covers
    // its whole pixels with coverage exactly 1 and alpha 1, so whatever was drawn there
    // before it is replaced; it hides nothing drawn before a backdrop blur that comes
    // between, since the blur reads those pixels.
    struct Occluder {
        Area area;
        std::size_t index = 0;  // its primitive
        int epoch = 0;          // backdrop blurs before it
    };
    std::vector<Occluder> occluders;
    std::size_t primitive_index = 0;
    int epoch = 0;
    // By picture id: its longest run of rows whose every alpha is 255 (a landscape's
    // ridge is opaque below its crest), first and past-the-last row.
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> opaque_images;
    // While a picture is drawn: whether its every texel is opaque.
    bool opaque_picture = false;
    // The picture that filled the last frames (a landscape's sky), drawn whole into a
    // target of the frame's size once a second frame in a row draws it the same: later
    // frames copy it in from there, which costs a software rasteriser a copy of memory
    // instead of filtering every texel again. A picture drawn once (a still render)
    // takes no target.
    struct FillingCopy {
        Target target;
        bool held = false;  // the target holds the picture below
        std::uint64_t image = 0;
        GLuint texture = 0;
        int width = 0, height = 0;  // the frame's
        std::array<float, 4> box{}, source{};
        bool nearest = false;
        bool used = false;  // by this frame
        bool same_as(FillingCopy const& o) const {
            return image == o.image && texture == o.texture && width == o.width && height == o.height &&
                   box == o.box && source == o.source && nearest == o.nearest;
        }
    };
    FillingCopy filling;
    // Opaque pictures drawn filtered (a frosted panel's inside: a small picture
    // stretched four times) cost a software rasteriser a filtered sample at every pixel,
    // and what is drawn over them (the panel's rows and texts) costs it the shapes' setup
    // and shading again. Each piece replaces every pixel of its rectangle whatever lies
    // below, so a pixel inside a piece ends as the last piece over it and the shapes
    // drawn after that one make it: when a flush into the frame draws, from its first
    // piece on, the same shapes over the pieces as the two flushes before it (the page
    // standing still while the scene behind it moves), those shapes are drawn once, in
    // the flush's order, into a target of the frame's size, which then holds every
    // pixel of the pieces as the flush ends it. Later flushes leave out the shapes lying
    // wholly inside a piece and copy the pieces' pixels in from the target, texel by
    // texel, after everything else: what the other shapes drew there is replaced by what
    // drawing everything gives. Pixels that a shape sampling a target (an opacity
    // layer's composite, a blur) may touch are not held, since what such a shape draws
    // changes with what its target holds. A copy needs a frame of eight-bit linear
    // channels, single-sampled, so that a texel read back is the value written.
    struct HeldPieces {
        struct Shape {
            int program = 0;
            GLuint texture = 0;
            bool nearest = false;
            bool opaque = false;
            Instance instance;
        };
        Target target;
        std::vector<Shape> shapes;  // the last flush's from its first piece on over the pieces, as drawn
        int repeats = 0;            // flushes in a row since, drawing the same
        bool held = false;          // the target holds `shapes` drawn in order
        GLuint framebuffer = 0;
        int width = 0, height = 0;
        std::uint64_t textures = 0;  // `released_textures` then
        bool used = false;           // by this frame
    };
    HeldPieces held;
    // The still part of the lists (`still_from` on): drawn once into a target of the
    // frame's size, transparent where it leaves the frame below, and composited over
    // the rest from there while the lists keep the same key and length. Shapes reading
    // what is below them (a backdrop blur) keep the list drawn in order.
    struct StillPart {
        Target target;
        bool held = false;
        std::uint64_t key = 0;
        std::size_t length = 0;
        int width = 0, height = 0;
        GLuint framebuffer = 0;  // the frame's
        bool used = false;       // by this frame
        bool drawing = false;    // this frame draws it into the target
        // Tiles of the frame the part draws in: only those are composited, so where the
        // backdrop shows through the page costs nothing more.
        static constexpr int tile = 32;
        int columns = 0;
        std::vector<bool> touched;
    };
    StillPart still;
    // Pictures' textures deleted or written over so far (the glyph atlas starting
    // over) that the held pieces' shapes sampled: a texture name made again later may
    // hold another picture. One no held shape samples (a landscape's picture of the
    // last frame) leaves them as they are.
    std::uint64_t released_textures = 0;
    void release_texture(Texture& texture) {
        picture_textures.erase(texture.id);
        bool sampled = std::any_of(held.shapes.begin(), held.shapes.end(),
                                   [&](HeldPieces::Shape const& shape) { return shape.texture == texture.id; });
        if (sampled) ++released_textures;
        delete_texture(texture);
    }
    // The names of the pictures' and icons' textures: what they hold changes only with
    // `released_textures`, unlike the targets drawn into.
    std::unordered_set<GLuint> picture_textures;

    ~Impl() {
        for (auto& [key, entry] : images) delete_texture(entry);
        for (auto& [key, entry] : icons) delete_texture(entry);
        for (auto& layer : spare_layers) delete_target(layer.target);
        delete_target(shared.target);
        delete_target(filling.target);
        delete_target(held.target);
        delete_target(still.target);
        delete_target(blur_source);
        delete_target(blur_across);
        delete_target(blur_down);
        delete_texture(atlas);
        if (linear_sampler) glDeleteSamplers(1, &linear_sampler);
        if (nearest_sampler) glDeleteSamplers(1, &nearest_sampler);
        if (quad_buffer) glDeleteBuffers(1, &quad_buffer);
        if (quad_indices) glDeleteBuffers(1, &quad_indices);
        if (quad_array) glDeleteVertexArrays(1, &quad_array);
        if (corner_buffer) glDeleteBuffers(1, &corner_buffer);
        if (vertex_array) glDeleteVertexArrays(1, &vertex_array);
        for (GLuint program : programs) {
            if (program) glDeleteProgram(program);
        }
        if (blur_program) glDeleteProgram(blur_program);
    }

    Result<void> link_variant(int i) {
        char const* clip_form = i % clip_forms == 1 ? "#define ROUNDED_CLIP\n" : i % clip_forms == 2 ? "#define NO_CLIP\n" : "";
        std::string fragment = fmt::format("#version 300 es\n#define {}\n{}#line 1\n{}", variant_names[i / clip_forms],
                                           clip_form, fragment_source);
        programs[i] = TRY(link(vertex_source, fragment.c_str()));
        viewport_uniforms[i] = glGetUniformLocation(programs[i], "u_viewport");
        glUseProgram(programs[i]);
        glUniform1i(glGetUniformLocation(programs[i], "u_atlas"), 0);
        glUniform1i(glGetUniformLocation(programs[i], "u_texture"), 1);
        return {};
    }

    GLuint program(int i) {
        if (!programs[i] && !program_failed[i]) {
            if (auto linked = link_variant(i); !linked) {
                std::fprintf(stderr, "%s\n", linked.error().c_str());
                program_failed[i] = true;
            }
        }
        return programs[i];
    }

    Result<void> link_blur() {
        blur_program = TRY(link(blur_vertex_source, blur_fragment_source));
        blur_step_uniform = glGetUniformLocation(blur_program, "u_step");
        blur_sigma_uniform = glGetUniformLocation(blur_program, "u_sigma");
        blur_extent_uniform = glGetUniformLocation(blur_program, "u_extent");
        glUseProgram(blur_program);
        glUniform1i(glGetUniformLocation(blur_program, "u_source"), 1);
        return {};
    }

    GLuint blur() {
        if (!blur_program && !blur_failed) {
            if (auto linked = link_blur(); !linked) {
                std::fprintf(stderr, "%s\n", linked.error().c_str());
                blur_failed = true;
            }
        }
        return blur_program;
    }

    GLuint current_framebuffer() const {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->opened) return it->target.target.framebuffer;
        }
        return frame_framebuffer;
    }

    // The innermost layer that draws apart, where what is added now lands.
    Layer* drawing_layer() {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->active) return &*it;
        }
        return nullptr;
    }

    // Before anything is drawn: the layers pushed since the last drawing take their
    // targets, outermost first. What waits in the batches belongs below them.
    void open_layers() {
        Layer* inner = drawing_layer();
        if (!inner || inner->opened) return;
        flush();
        for (Layer& layer : layers) {
            if (!layer.active || layer.opened) continue;
            // What the layer opened just before held goes into its target before the
            // next one is bound; the frame set was flushed above, so the first has none.
            flush(frame_set);
            if (!spare_layers.empty()) {
                layer.target = spare_layers.back();
                spare_layers.pop_back();
            }
            Target& target = layer.target.target;
            if (target.texture.width != width || target.texture.height != height) {
                delete_target(target);
                target = make_target(width, height);
                layer.target.dirty = {0, 0, static_cast<float>(width), static_cast<float>(height)};
            }
            bind(target.framebuffer);
            Area const& dirty = layer.target.dirty;
            if (dirty.x1 > dirty.x0 && dirty.y1 > dirty.y0) {
                // GL counts rows from the bottom.
                auto x0 = static_cast<GLint>(dirty.x0), x1 = static_cast<GLint>(dirty.x1);
                auto y0 = static_cast<GLint>(dirty.y0), y1 = static_cast<GLint>(dirty.y1);
                glEnable(GL_SCISSOR_TEST);
                glScissor(x0, height - y1, x1 - x0, y1 - y0);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
                ++stats.clears;
                stats.cleared_pixels += double(x1 - x0) * (y1 - y0);
            }
            layer.target.dirty = {};
            layer.opened = true;
            // What it held so far is drawn into it first; the frame set was just flushed.
            std::swap(frame_set, layer.held);
            layer.held.count = 0;
        }
        into = &frame_set;
    }

    // Whole device pixels around what the drawing layer now holds.
    void touch(Area const& area) {
        Layer* layer = drawing_layer();
        if (!layer) return;
        Area whole{std::max(0.0f, std::floor(area.x0)), std::max(0.0f, std::floor(area.y0)),
                   std::min(static_cast<float>(width), std::ceil(area.x1)),
                   std::min(static_cast<float>(height), std::ceil(area.y1))};
        if (!(whole.x1 > whole.x0) || !(whole.y1 > whole.y0)) return;
        layer->touched = layer->touched ? united(*layer->touched, whole) : whole;
    }

    // ---- The batch ----

    // Draws what waits: first the shared layers' shapes into their target, then the
    // frame set, whose composites sample it, into the current framebuffer.
    void flush() {
        if (shared.set.count > 0) draw_shared();
        if (pending_clear && frame_set.count > 0 && current_framebuffer() == frame_framebuffer) clear_frame();
        // A still part is drawn once, every shape of it (its tiles are what it drew).
        if (current_framebuffer() == frame_framebuffer && !still.drawing) reuse_held_pieces();
        flush(frame_set);
    }

    // The batches of opaque pictures drawn filtered: the pieces `HeldPieces` keeps.
    static bool holds_filtered_pieces(Batch const& batch) {
        return batch.opaque && !batch.nearest && batch.texture != 0 && !batch.instances.empty() &&
               batch.program / clip_forms == PlainPictureVariant;
    }

    // Whether what a shape samples changes only with `released_textures`.
    bool samples_pictures(GLuint texture) const {
        return texture == 0 || texture == atlas.id || picture_textures.contains(texture);
    }

    // Before the frame set is drawn into the frame: when it draws its filtered opaque
    // pieces and what lies over them as the last flushes did, the pieces' pixels are
    // copied in from the target holding them (see `HeldPieces`).
    void reuse_held_pieces() {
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
    bool frame_takes_texels() {
        bind(frame_framebuffer);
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
    bool hold_pieces() {
        if (!frame_takes_texels()) return false;
        Target& target = held.target;
        if (target.texture.width != width || target.texture.height != height) {
            delete_target(target);
            target = make_target(width, height);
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
        bind(target.framebuffer);
        flush(pieces);
        bind(frame_framebuffer);
        held.held = true;
        return true;
    }

    // Whether what is drawn now lands in the frame while it is drawn only where it changed.
    bool cutting() const {
        if (damage_areas.empty()) return false;
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        return static_cast<GLuint>(bound) == damage_framebuffer;
    }

    // The instance's parts inside the changed rectangles, each its rectangle cut and its
    // texture coordinates the part of the instance's it covers; what a shape shades it
    // works out from its box and the pixel's place, as it does uncut. Turned pictures
    // are icons, which a frame drawn only where it changed does not draw.
    template <class Emit>
    void cut(Instance const& instance, Emit&& emit) const {
        float x = instance.rect[0], y = instance.rect[1], w = instance.rect[2], h = instance.rect[3];
        for (Area const& a : damage_areas) {
            if (a.y0 >= y + h) break;  // the rest lie further down
            float x0 = std::max(a.x0, x), y0 = std::max(a.y0, y), x1 = std::min(a.x1, x + w), y1 = std::min(a.y1, y + h);
            if (!(x1 > x0) || !(y1 > y0)) continue;
            if (x0 == x && y0 == y && x1 == x + w && y1 == y + h) {
                emit(instance);
                return;
            }
            Instance piece = instance;
            auto u = [&](float at) { return instance.uv[0] + (instance.uv[2] - instance.uv[0]) * ((at - x) / w); };
            auto v = [&](float at) { return instance.uv[1] + (instance.uv[3] - instance.uv[1]) * ((at - y) / h); };
            set4(piece.rect, x0, y0, x1 - x0, y1 - y0);
            set4(piece.uv, u(x0), v(y0), u(x1), v(y1));
            emit(piece);
        }
    }

    void flush(BatchSet& set) {
        auto& batches = set.batches;
        auto& batch_count = set.count;
        std::size_t total = 0;
        for (std::size_t i = 0; i < batch_count; ++i) total += batches[i].instances.size();
        if (total == 0) {
            batch_count = 0;
            return;
        }
        bool cut_to_damage = cutting();
        staging.clear();
        staging.reserve(total * 4);
        drawn_counts.assign(batch_count, 0);
        drawn_pixels.assign(batch_count, 0);
        for (std::size_t i = 0; i < batch_count; ++i) {
            auto put = [&](Instance const& instance) {
                for (std::size_t c = 0; c < 4; ++c) {
                    Vertex& vertex = staging.emplace_back();
                    vertex.corner[0] = quad_corners[2 * c];
                    vertex.corner[1] = quad_corners[2 * c + 1];
                    vertex.instance = instance;
                }
                ++drawn_counts[i];
                drawn_pixels[i] += double(instance.rect[2]) * instance.rect[3];
            };
            for (Instance const& instance : batches[i].instances) {
                if (cut_to_damage) {
                    cut(instance, put);
                } else {
                    put(instance);
                }
            }
        }
        total = staging.size() / 4;
        if (total == 0) {
            for (std::size_t i = 0; i < batch_count; ++i) {
                batches[i].instances.clear();
                batches[i].areas.clear();
            }
            batch_count = 0;
            return;
        }
        glBindVertexArray(quad_array);
        if (total > quad_index_room) {
            std::size_t room = std::max(total, 2 * quad_index_room);
            std::vector<std::uint32_t> indices(room * 6);
            for (std::size_t q = 0; q < room; ++q) {
                for (std::size_t k = 0; k < 6; ++k) indices[q * 6 + k] = static_cast<std::uint32_t>(q * 4 + quad_order[k]);
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                         indices.data(), GL_STATIC_DRAW);
            quad_index_room = room;
        }
        // The vertex buffer keeps its storage from flush to flush and is written over:
        // new storage each time cost the software rasteriser an allocation of a few
        // hundred kilobytes and its fresh pages on every flush.
        glBindBuffer(GL_ARRAY_BUFFER, quad_buffer);
        std::size_t bytes = staging.size() * sizeof(Vertex);
        if (bytes > quad_buffer_room) {
            quad_buffer_room = std::max(bytes, 2 * quad_buffer_room);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad_buffer_room), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging.data());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas.id);
        std::size_t first = 0;
        bool blending = true;
        for (std::size_t i = 0; i < batch_count; ++i) {
            Batch& batch = batches[i];
            std::size_t drawn = drawn_counts[i];
            if (drawn == 0) continue;
            GLuint used = program(batch.program);
            if (!used) {
                first += drawn;
                continue;
            }
            if (batch.opaque == blending) {
                blending = !batch.opaque;
                glBlendFunc(GL_ONE, blending ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
            }
            glUseProgram(used);
            glUniform2f(viewport_uniforms[batch.program], static_cast<float>(width), static_cast<float>(height));
            if (batch.texture) {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, batch.texture);
                glBindSampler(1, batch.nearest ? nearest_sampler : linear_sampler);
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawn * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void const*>(static_cast<std::uintptr_t>(first * 6 * sizeof(std::uint32_t))));
            count(batch, drawn, drawn_pixels[i]);
            first += drawn;
        }
        if (!blending) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ++stats.flushes;
        for (std::size_t i = 0; i < batch_count; ++i) {
            batches[i].instances.clear();
            batches[i].areas.clear();
        }
        batch_count = 0;
    }

    void count(Batch const& batch, std::size_t instances, double pixels) {
        ++stats.draw_calls;
        stats.instances += static_cast<std::uint32_t>(instances);
        stats.shaded_pixels += pixels;
        auto variant = static_cast<Variant>(batch.program / clip_forms);
        if (variant == PictureVariant || variant == PlainPictureVariant) stats.picture_pixels += pixels;
        if (variant == PlainVariant || variant == PlainPictureVariant) stats.cheap_pixels += pixels;
    }

    Clip const& clip() const { return clips.back(); }

    bool outside_clip(float x, float y, float w, float h) const {
        auto const& c = clip();
        return x >= c.x + c.width || y >= c.y + c.height || x + w <= c.x || y + h <= c.y || w <= 0 || h <= 0 ||
               x >= static_cast<float>(width) || y >= static_cast<float>(height) || x + w <= 0 || y + h <= 0;
    }

    // The pixels a shape in `x, y, w, h` may change: its rectangle within the clip and
    // the frame, a pixel wider for the clip's smoothed edge.
    Area reach(float x, float y, float w, float h) const {
        auto const& c = clip();
        return {std::max({x, c.x - 1, 0.0f}), std::max({y, c.y - 1, 0.0f}),
                std::min({x + w, c.x + c.width + 1, static_cast<float>(width)}),
                std::min({y + h, c.y + c.height + 1, static_cast<float>(height)})};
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
    Batch& batch_for(BatchSet& set, int program, GLuint texture, bool nearest, Area const& area, bool opaque = false) {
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

    // The shape's program: without the clip where every pixel centre it shades lies
    // half a pixel or more inside the clip's straight edges, where the clip's coverage
    // is exactly 1. Only pixels of the frame are shaded, so a landscape's strip running
    // past the window's edges inside the view's clip goes without the clip too.
    int program_of(Variant variant, float x, float y, float w, float h) const {
        auto const& c = clip();
        auto const& r = c.radii;
        float radius = std::max({r[0], r[1], r[2], r[3]});
        // The centres of the pixels shaded lie within the shape's rectangle and the frame.
        float x0 = std::max(x, 0.5f), y0 = std::max(y, 0.5f);
        float x1 = std::min(x + w, static_cast<float>(width) - 0.5f), y1 = std::min(y + h, static_cast<float>(height) - 0.5f);
        auto within = [&](float across, float down) {
            return x0 >= c.x + across && y0 >= c.y + down && x1 <= c.x + c.width - across && y1 <= c.y + c.height - down;
        };
        int form = radius > 0 ? 1 : 0;
        if (within(0.5f, radius + 0.5f) || within(radius + 0.5f, 0.5f)) form = 2;
        return clip_forms * static_cast<int>(variant) + form;
    }

    // Whether the rectangle lies within the clip, a square one whose edges are whole pixels.
    bool inside_whole_clip(float x, float y, float w, float h) const {
        auto const& c = clip();
        auto whole = [](float v) { return std::floor(v) == v; };
        return whole(c.x) && whole(c.y) && whole(c.x + c.width) && whole(c.y + c.height) && x >= c.x && y >= c.y &&
               x + w <= c.x + c.width && y + h <= c.y + c.height;
    }

    // `opaque`: a plain picture whose every texel is opaque, at full opacity.
    Instance& add(float x, float y, float w, float h, float kind, Variant variant, GLuint texture = 0,
                  bool nearest = false, bool opaque = false) {
        Layer* layer = drawing_layer();
        if (layer && !layer->opened && layer->held.instances() >= k_held_at_most) open_layers();
        into = layer && !layer->opened ? &layer->held : &frame_set;
        Area area = reach(x, y, w, h);
        touch(area);
        if (still.drawing) touch_still(area);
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
    void trim_last(std::optional<Area> hole = std::nullopt) {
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
    bool covers_frame(float x, float y, float w, float h) const {
        auto const& c = clip();
        bool clip_open = c.x <= 0 && c.y <= 0 && c.x + c.width >= static_cast<float>(width) &&
                         c.y + c.height >= static_cast<float>(height) &&
                         std::all_of(c.radii.begin(), c.radii.end(), [](float r) { return r <= 0; });
        return clip_open && x <= 0 && y <= 0 && x + w >= static_cast<float>(width) && y + h >= static_cast<float>(height);
    }

    // An opaque colour over the whole frame: what is waiting to be drawn would be hidden
    // by it, and clearing is far cheaper for a software rasteriser than shading every
    // pixel of the frame.
    void clear_to(Rgba color) {
        open_layers();
        touch({0, 0, static_cast<float>(width), static_cast<float>(height)});
        for (std::size_t i = 0; i < frame_set.count; ++i) {
            frame_set.batches[i].instances.clear();
            frame_set.batches[i].areas.clear();
        }
        frame_set.count = 0;
        if (current_framebuffer() == frame_framebuffer) {
            // The frame's clear waits until something is drawn over it: a page's
            // background over the window's clear colour, and a backdrop's over that,
            // then clear the frame once, not three times.
            pending_clear = premultiplied(color);
            return;
        }
        bind(current_framebuffer());
        ++stats.clears;
        stats.cleared_pixels += double(width) * height;
        auto c = premultiplied(color);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Before anything is drawn into the frame's framebuffer, or it is read.
    void clear_frame() {
        if (!pending_clear) return;
        auto c = *pending_clear;
        pending_clear.reset();
        bind(frame_framebuffer);
        glClearColor(c[0], c[1], c[2], c[3]);
        if (frame_framebuffer == damage_framebuffer && !damage_areas.empty()) {
            for_each_damage_area({0, 0, static_cast<float>(width), static_cast<float>(height)},
                                 [&](GLint x0, GLint y0, GLint x1, GLint y1) {
                                     glClear(GL_COLOR_BUFFER_BIT);
                                     ++stats.clears;
                                     stats.cleared_pixels += double(x1 - x0) * (y1 - y0);
                                 });
            return;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        ++stats.clears;
        stats.cleared_pixels += double(width) * height;
    }

    // For each changed rectangle's part inside `area` (whole device pixels), that part
    // with the frame's scissor on it alone (x0, y0, x1, y1, GL's rows from the bottom);
    // the scissor around them all again after.
    template <class Each>
    void for_each_damage_area(Area const& area, Each&& each) {
        for (Area const& a : damage_areas) {
            auto x0 = static_cast<GLint>(std::max(a.x0, area.x0)), x1 = static_cast<GLint>(std::min(a.x1, area.x1));
            auto y0 = static_cast<GLint>(std::max(a.y0, area.y0)), y1 = static_cast<GLint>(std::min(a.y1, area.y1));
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(x0, height - y1, x1 - x0, y1 - y0);
            each(x0, height - y1, x1, height - y0);
        }
        if (damage_scissor) {
            auto const& r = *damage_scissor;
            glScissor(r[0], r[1], r[2], r[3]);
        }
    }

    // ---- Occlusion ----

    std::pair<std::uint32_t, std::uint32_t> opaque_rows(ImageData const& data) {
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

    // The whole pixels of the box (device pixels, with square corners or `radius`)
    // that it covers wholly within the current clip.
    void add_occluder(Area box, float radius) {
        auto const& c = clip();
        float cr = std::max({c.radii[0], c.radii[1], c.radii[2], c.radii[3]});
        Area clip_inside{c.x + cr, c.y + cr, c.x + c.width - cr, c.y + c.height - cr};
        auto push_part = [&](Area a) {
            a = {std::max({a.x0, clip_inside.x0, 0.0f}) + 0.5f, std::max({a.y0, clip_inside.y0, 0.0f}) + 0.5f,
                 std::min({a.x1, clip_inside.x1, static_cast<float>(width)}) - 0.5f,
                 std::min({a.y1, clip_inside.y1, static_cast<float>(height)}) - 0.5f};
            a = {std::ceil(a.x0), std::ceil(a.y0), std::floor(a.x1), std::floor(a.y1)};
            constexpr float worth = 32;  // smaller ones hide too little to be asked
            if (a.x1 - a.x0 < worth || a.y1 - a.y0 < worth) return;
            occluders.push_back({a, primitive_index, epoch});
        };
        if (radius <= 0) return push_part(box);
        push_part({box.x0, box.y0 + radius, box.x1, box.y1 - radius});
        push_part({box.x0 + radius, box.y0, box.x1 - radius, box.y1});
    }

    Area device_box(Bounds const& b) const {
        return {b.origin.x * scale, b.origin.y * scale, (b.origin.x + b.size.width) * scale,
                (b.origin.y + b.size.height) * scale};
    }

    // Before drawing: every occluder of the list, with the clips it lies in.
    void find_occluders(DisplayList const& list) {
        occluders.clear();
        std::vector<bool> faded;  // per pushed layer: whether it draws apart
        int faded_depth = 0;
        for (primitive_index = 0, epoch = 0; primitive_index < list.primitives.size(); ++primitive_index) {
            std::visit(
                [&](auto const& item) {
                    using T = std::decay_t<decltype(item)>;
                    if constexpr (std::is_same_v<T, PushClip>) {
                        push(item);
                    } else if constexpr (std::is_same_v<T, PopClip>) {
                        pop_clip();
                    } else if constexpr (std::is_same_v<T, PushOpacity>) {
                        bool apart = std::clamp(item.opacity, 0.0f, 1.0f) < 0.999f;
                        faded.push_back(apart);
                        faded_depth += apart;
                    } else if constexpr (std::is_same_v<T, PopOpacity>) {
                        if (!faded.empty()) {
                            faded_depth -= faded.back();
                            faded.pop_back();
                        }
                    } else if constexpr (std::is_same_v<T, BackdropBlur>) {
                        ++epoch;
                    } else if constexpr (std::is_same_v<T, Quad>) {
                        if (faded_depth > 0 || !std::holds_alternative<Rgba>(item.background)) return;
                        bool bordered = item.border_widths.top > 0 || item.border_widths.right > 0 ||
                                        item.border_widths.bottom > 0 || item.border_widths.left > 0;
                        if (std::get<Rgba>(item.background).a < 1 || (bordered && item.border_color.a < 1)) return;
                        auto r = radii(item.corners);
                        add_occluder(device_box(item.bounds), *std::max_element(r.begin(), r.end()));
                    } else if constexpr (std::is_same_v<T, Image>) {
                        if (faded_depth > 0 || item.opacity < 1 || !item.data || item.data->width == 0 ||
                            item.data->height == 0 ||
                            item.data->rgba.size() != std::size_t{item.data->width} * item.data->height * 4 ||
                            static_cast<int>(std::max(item.data->width, item.data->height)) > max_texture) {
                            return;
                        }
                        auto [first, last] = opaque_rows(*item.data);
                        auto rows = static_cast<float>(item.data->height);
                        // Filtering blends a texel's neighbours in: a row next to a clear one is not opaque.
                        float top = first == 0 ? 0.0f : static_cast<float>(first + 1) / rows;
                        float bottom = last == item.data->height ? 1.0f : static_cast<float>(last) / rows - 1 / rows;
                        auto const& src = item.source;
                        if (!(bottom > top) || !(src[3] > src[1])) return;
                        Area box = device_box(item.bounds);
                        auto y_of = [&](float v) { return box.y0 + (v - src[1]) / (src[3] - src[1]) * (box.y1 - box.y0); };
                        bool whole = top <= src[1] && bottom >= src[3];
                        auto r = radii(item.corners);
                        if (whole) return add_occluder(box, *std::max_element(r.begin(), r.end()));
                        // Only a band of it: asked for where the picture has square corners.
                        if (std::any_of(r.begin(), r.end(), [](float v) { return v > 0; })) return;
                        add_occluder({box.x0, std::max(box.y0, y_of(top)), box.x1, std::min(box.y1, y_of(bottom))}, 0);
                    }
                },
                list.primitives[primitive_index]);
        }
        clips.assign(1, Clip{});
        primitive_index = 0;
        epoch = 0;
    }

    // The parts of `rect` that no later occluder hides, as rectangles sharing no pixel
    // (empty: all hidden). Without an occluder over it, `rect` itself.
    std::vector<Area> visible_parts(Area const& rect) {
        std::vector<Area> over;
        for (auto const& o : occluders) {
            if (o.index <= primitive_index || o.epoch != epoch || !overlaps(o.area, rect)) continue;
            if (o.area.x0 <= rect.x0 && o.area.y0 <= rect.y0 && o.area.x1 >= rect.x1 && o.area.y1 >= rect.y1) return {};
            // A page of a dozen rounded panels over a full-window picture brings two
            // dozen occluders; past the cap the rest of the picture is shaded under them.
            if (over.size() < 32) over.push_back(o.area);
        }
        return parts_clear_of(rect, over);
    }

    // The parts of `rect` outside every area of `over`, as rectangles sharing no pixel.
    static std::vector<Area> parts_clear_of(Area const& rect, std::vector<Area> const& over) {
        if (over.empty()) return {rect};
        std::vector<float> xs{rect.x0, rect.x1}, ys{rect.y0, rect.y1};
        for (auto const& o : over) {
            for (float x : {o.x0, o.x1}) if (x > rect.x0 && x < rect.x1) xs.push_back(x);
            for (float y : {o.y0, o.y1}) if (y > rect.y0 && y < rect.y1) ys.push_back(y);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        // A cell is hidden when an occluder holds it whole: each occluder marks the cells
        // between its edges, found by search, rather than every cell asking every one.
        std::size_t columns = xs.size() - 1;
        std::vector<char> covered(columns * (ys.size() - 1), 0);
        for (auto const& o : over) {
            auto i0 = std::size_t(std::lower_bound(xs.begin(), xs.end(), o.x0) - xs.begin());
            auto i1 = std::size_t(std::upper_bound(xs.begin(), xs.end(), o.x1) - xs.begin());
            auto j0 = std::size_t(std::lower_bound(ys.begin(), ys.end(), o.y0) - ys.begin());
            auto j1 = std::size_t(std::upper_bound(ys.begin(), ys.end(), o.y1) - ys.begin());
            for (std::size_t j = j0; j + 1 < j1; ++j) {
                for (std::size_t i = i0; i + 1 < i1; ++i) covered[j * columns + i] = 1;
            }
        }
        std::vector<Area> parts;
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            std::optional<float> run;
            for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
                Area cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
                bool hidden = covered[j * columns + i] != 0;
                if (!hidden && !run) run = cell.x0;
                if (hidden && run) {
                    parts.push_back({*run, ys[j], cell.x0, ys[j + 1]});
                    run.reset();
                }
            }
            if (run) parts.push_back({*run, ys[j], xs.back(), ys[j + 1]});
        }
        return parts;
    }

    bool hidden(Area const& rect) {
        for (auto const& o : occluders) {
            if (o.index > primitive_index && o.epoch == epoch && o.area.x0 <= rect.x0 && o.area.y0 <= rect.y0 &&
                o.area.x1 >= rect.x1 && o.area.y1 >= rect.y1) {
                return true;
            }
        }
        return false;
    }

    // ---- Primitives (logical pixels in, device pixels out) ----

    // The largest rectangle of whole pixels inside a box with corners of `radius` and
    // borders up to `border` wide where the box's shading is its plain background: a
    // pixel clear of the border, and of the corners' columns (a band down the middle)
    // or their rows (a band across), whichever holds more. A pill's band down the
    // middle is nearly all of it.
    static Area plain_inside(float x, float y, float w, float h, float radius, float border) {
        float edge = std::max(radius, border) + 1, across = border + 1;
        Area down{std::ceil(x + edge), std::ceil(y + across), std::floor(x + w - edge), std::floor(y + h - across)};
        Area side{std::ceil(x + across), std::ceil(y + edge), std::floor(x + w - across), std::floor(y + h - edge)};
        auto area = [](Area const& a) {
            return a.x1 > a.x0 && a.y1 > a.y0 ? double(a.x1 - a.x0) * (a.y1 - a.y0) : 0.0;
        };
        return area(side) > area(down) ? side : down;
    }

    std::array<float, 4> radii(Corners const& c) const {
        return {c.top_left * scale, c.top_right * scale, c.bottom_right * scale, c.bottom_left * scale};
    }

    void draw(Quad const& quad) {
        float x = quad.bounds.origin.x * scale, y = quad.bounds.origin.y * scale;
        float w = quad.bounds.size.width * scale, h = quad.bounds.size.height * scale;
        if (outside_clip(x, y, w, h) || hidden({x, y, x + w, y + h})) return;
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

    void draw(Shadow const& shadow) {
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
        if (outside_clip(x, y, w, h) || hidden({x, y, x + w, y + h})) return;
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
    void split_shadow(std::array<Area, 2> const& holes, Area straight) {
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
            std::sort(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(n));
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

    // Twice the rows: the texture is made again with the coverage uploaded so far, and
    // the glyphs' rows keep their texels at the new height's coordinates.
    void grow_atlas() {
        int taller = std::min(atlas_side, atlas_height * 2);
        float ratio = static_cast<float>(atlas_height) / static_cast<float>(taller);
        for (auto& [key, entry] : glyphs) {
            entry.v0 *= ratio;
            entry.v1 *= ratio;
        }
        atlas_height = taller;
        glBindTexture(GL_TEXTURE_2D, atlas.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_side, atlas_height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        auto rows = static_cast<GLsizei>(atlas_coverage.size() / atlas_side);
        if (rows > 0) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas_side, rows, GL_RED, GL_UNSIGNED_BYTE, atlas_coverage.data());
        }
        atlas.height = atlas_height;
    }

    AtlasEntry const* glyph(std::uint32_t font, std::uint32_t glyph_id, float pixel_size) {
        GlyphKey key{font, glyph_id, static_cast<std::int32_t>(std::lround(pixel_size * 64))};
        if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
        auto bitmap = fonts->rasterize(font, glyph_id, static_cast<float>(key.size_64) / 64);
        AtlasEntry entry{0, 0, 0, 0, bitmap.width, bitmap.height, bitmap.left, bitmap.top};
        if (bitmap.width > 0 && bitmap.height > 0) {
            if (bitmap.width + 2 > atlas_side || bitmap.height + 2 > atlas_side) return nullptr;
            if (shelf_x + bitmap.width + 1 > atlas_side) {
                shelf_x = 0;
                shelf_y += shelf_height + 1;
                shelf_height = 0;
            }
            if (shelf_y + bitmap.height + 1 > atlas_height) {
                // Out of rows: taller, or once at its full height, start over. Glyphs
                // already batched are drawn first, held ones too.
                open_layers();
                flush();
                ++released_textures;
                while (shelf_y + bitmap.height + 1 > atlas_height && atlas_height < atlas_side) grow_atlas();
                if (shelf_y + bitmap.height + 1 > atlas_height) {
                    glyphs.clear();
                    shelf_x = shelf_y = shelf_height = 0;
                }
            }
            glBindTexture(GL_TEXTURE_2D, atlas.id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, shelf_x, shelf_y, bitmap.width, bitmap.height, GL_RED, GL_UNSIGNED_BYTE,
                            bitmap.coverage.data());
            std::size_t rows = static_cast<std::size_t>(shelf_y + bitmap.height);
            if (atlas_coverage.size() < rows * atlas_side) atlas_coverage.resize(rows * atlas_side);
            for (int row = 0; row < bitmap.height; ++row) {
                std::copy_n(bitmap.coverage.data() + std::size_t(row) * bitmap.width, bitmap.width,
                            atlas_coverage.data() + std::size_t(shelf_y + row) * atlas_side + shelf_x);
            }
            entry.u0 = static_cast<float>(shelf_x) / atlas_side;
            entry.v0 = static_cast<float>(shelf_y) / static_cast<float>(atlas_height);
            entry.u1 = static_cast<float>(shelf_x + bitmap.width) / atlas_side;
            entry.v1 = static_cast<float>(shelf_y + bitmap.height) / static_cast<float>(atlas_height);
            shelf_x += bitmap.width + 1;
            shelf_height = std::max(shelf_height, bitmap.height);
        }
        return &glyphs.emplace(key, entry).first->second;
    }

    void draw(GlyphRun const& run) {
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
                hidden({x, y, x + static_cast<float>(entry->width), y + static_cast<float>(entry->height)})) {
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

    // The picture's pixels as its texture holds them: RGBA, alpha premultiplied; of the
    // rows from `first_row`, `rows` of them (all by default).
    static std::vector<std::uint8_t> texture_pixels(ImageData const& picture, std::uint32_t first_row = 0,
                                                    std::uint32_t rows = std::numeric_limits<std::uint32_t>::max()) {
        std::size_t stride = std::size_t{picture.width} * 4;
        std::size_t begin = std::min(std::size_t{first_row} * stride, picture.rgba.size());
        std::size_t end = rows == std::numeric_limits<std::uint32_t>::max()
                              ? picture.rgba.size()
                              : std::min(begin + std::size_t{rows} * stride, picture.rgba.size());
        auto const* from = picture.rgba.data() + begin;
        std::size_t size = end - begin;
        std::vector<std::uint8_t> pixels(size);
        if (picture.format == PixelFormat::BgraPremultiplied) {
            for (std::size_t i = 0; i + 3 < size; i += 4) {
                pixels[i] = from[i + 2];
                pixels[i + 1] = from[i + 1];
                pixels[i + 2] = from[i];
                pixels[i + 3] = from[i + 3];
            }
        }
        for (std::size_t i = 0; picture.format == PixelFormat::RgbaStraight && i + 3 < size; i += 4) {
            unsigned a = from[i + 3];
            for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>((from[i + c] * a + 127) / 255);
            pixels[i + 3] = static_cast<std::uint8_t>(a);
        }
        return pixels;
    }

    GLuint upload(ImageData const& picture) {
        auto pixels = texture_pixels(picture);
        GLuint texture = make_texture(static_cast<int>(picture.width), static_cast<int>(picture.height), GL_RGBA8, GL_RGBA,
                                      pixels.data(), GL_LINEAR)
                             .id;
        picture_textures.insert(texture);
        image_revisions[picture.id] = picture.revision;
        rewritten.erase(picture.id);
        return texture;
    }

    // A picture whose pixels changed in place: its texture is written over, and what was
    // kept of its old pixels (its opaque rows, a held copy of it, held pieces that
    // sampled it) goes. Against the revision written last (another object of the same
    // size and layout) only the rows from the first to the last that differ are written:
    // a landscape's picture changes a few cells a frame, and a software rasteriser
    // converts and copies every byte written.
    void rewrite_texture(Texture const& texture, std::shared_ptr<ImageData const> const& data) {
        ImageData const& picture = *data;
        image_revisions[picture.id] = picture.revision;
        std::uint32_t first = 0, last = picture.height;
        if (auto it = rewritten.find(picture.id); it != rewritten.end()) {
            ImageData const& before = *it->second;
            if (&before != &picture && before.width == picture.width && before.height == picture.height &&
                before.format == picture.format && before.rgba.size() == picture.rgba.size()) {
                std::size_t stride = std::size_t{picture.width} * 4;
                auto row_differs = [&](std::uint32_t row) {
                    return std::memcmp(picture.rgba.data() + row * stride, before.rgba.data() + row * stride, stride) != 0;
                };
                while (first < last && !row_differs(first)) ++first;
                while (last > first && !row_differs(last - 1)) --last;
            }
        }
        rewritten[picture.id] = data;
        if (first == last) return;  // the same pixels: all that was kept of them holds
        // Rows opaque before and after keep the picture's opaque rows where they were.
        if (auto it = opaque_images.find(picture.id); it != opaque_images.end()) {
            std::size_t stride = std::size_t{picture.width} * 4;
            bool kept = it->second.first <= first && last <= it->second.second;
            for (std::size_t i = first * stride + 3; kept && i < last * stride; i += 4) kept = picture.rgba[i] == 255;
            if (!kept) opaque_images.erase(it);
        }
        if (filling.image == picture.id) {
            filling.image = 0;
            filling.held = false;
        }
        if (std::any_of(held.shapes.begin(), held.shapes.end(),
                        [&](HeldPieces::Shape const& shape) { return shape.texture == texture.id; })) {
            ++released_textures;
        }
        auto pixels = texture_pixels(picture, first, last - first);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first), texture.width, static_cast<GLsizei>(last - first),
                        GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    void draw_texture(GLuint texture, Bounds const& bounds, Corners const& corners, float opacity, bool grayscale,
                      std::optional<Rgba> tint, bool nearest = false, float rotation_degrees = 0,
                      std::array<float, 4> source = {0, 0, 1, 1}) {
        float x = bounds.origin.x * scale, y = bounds.origin.y * scale;
        float w = bounds.size.width * scale, h = bounds.size.height * scale;
        if (outside_clip(x, y, w, h) || opacity <= 0) return;
        if (rotation_degrees == 0) {
            auto parts = visible_parts({x, y, x + w, y + h});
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

    // A picture in its own colours, unturned, drawn by the plain shader where it covers
    // its pixels wholly: all of it when its edges lie on whole pixels and its corners are
    // square, else the inside a pixel clear of its corners, with the full shader around.
    // Each piece samples the part of the picture under it. False: drawn the usual way.
    // The part `a` of a picture in the box x, y, w, h, sampling the picture under it.
    Instance& picture_piece(GLuint texture, Area const& a, Variant variant, float x, float y, float w, float h,
                            std::array<float, 4> const& corner_radii, float opacity, bool nearest,
                            std::array<float, 4> const& source) {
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

    bool draw_plain_picture(GLuint texture, float x, float y, float w, float h, Corners const& corners, float opacity,
                            bool nearest, std::array<float, 4> const& source) {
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

    // An opaque, square picture over the whole frame (a landscape's sky) drawn before
    // anything else: it replaces every pixel the frame's clear would set, where it is
    // drawn and where later opaque shapes hide it, so the clear can be left out.
    bool replaces_clear(Image const& image) {
        if (!pending_clear || frame_set.count > 0 || shared.set.count > 0 || drawing_layer() ||
            current_framebuffer() != frame_framebuffer || image.opacity < 1 || image.grayscale) {
            return false;
        }
        auto r = radii(image.corners);
        if (std::any_of(r.begin(), r.end(), [](float v) { return v > 0; })) return false;
        Area box = device_box(image.bounds);
        if (!covers_frame(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0)) return false;
        auto [first, last] = opaque_rows(*image.data);
        return first == 0 && last == image.data->height;
    }

    void draw(Image const& image) {
        if (!image.data || image.data->width == 0 || image.data->height == 0) return;
        auto const& data = *image.data;
        if (data.rgba.size() != std::size_t{data.width} * data.height * 4) return;
        if (static_cast<int>(std::max(data.width, data.height)) > max_texture) return;
        auto it = images.find(data.id);
        if (it == images.end() || it->second.width != static_cast<int>(data.width) ||
            it->second.height != static_cast<int>(data.height)) {
            if (it != images.end()) release_texture(it->second);
            Texture texture{upload(data), static_cast<int>(data.width), static_cast<int>(data.height)};
            it = images.insert_or_assign(data.id, texture).first;
        } else if (image_revisions[data.id] != data.revision) {
            rewrite_texture(it->second, image.data);
        }
        if (!still.drawing && replaces_clear(image)) {
            pending_clear.reset();
            if (copy_filling(image, it->second.id)) return;
        }
        auto [first, last] = opaque_rows(data);
        opaque_picture = first == 0 && last == data.height;
        draw_texture(it->second.id, image.bounds, image.corners, image.opacity, image.grayscale, std::nullopt,
                     image.nearest, 0, image.source);
        opaque_picture = false;
    }

    // The picture that replaces the frame's clear, copied in as drawn whole into its
    // target (see `FillingCopy`): the bytes drawing it whole gives, where drawing its
    // parts that later opaque shapes leave in sight may round a texel weight the other
    // way. Only where it is drawn as one plain, unblended piece (square, on whole pixels,
    // filling the frame) and the frame takes a copy (single-sampled). False: drawn the
    // usual way.
    bool copy_filling(Image const& image, GLuint texture) {
        Area box = device_box(image.bounds);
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
            bind(frame_framebuffer);
            glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
            if (samples != 0) return false;
            if (target.texture.width != width || target.texture.height != height) {
                delete_target(target);
                target = make_target(width, height);
            }
            bind(target.framebuffer);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            opaque_picture = true;
            bool drawn = draw_plain_picture(texture, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, image.corners, 1,
                                            image.nearest, image.source);
            opaque_picture = false;
            // Exactly that one unblended piece, or the picture is drawn the usual way.
            bool one_piece = drawn && frame_set.count == 1 && frame_set.batches[0].instances.size() == 1 &&
                             frame_set.batches[0].opaque;
            if (one_piece) flush(frame_set);
            for (std::size_t i = 0; i < frame_set.count; ++i) {
                frame_set.batches[i].instances.clear();
                frame_set.batches[i].areas.clear();
            }
            frame_set.count = 0;
            bind(frame_framebuffer);
            if (!one_piece) return false;
            filling.held = true;
        }
        // Only what no later opaque shape hides is copied, as the picture drawn would only
        // be shaded there: a software rasteriser copies on this thread, row by row, while
        // its drawing threads wait for the frame.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        for (Area const& part : fewer_copies(visible_parts({0, 0, static_cast<float>(width), static_cast<float>(height)}))) {
            // Whole pixels (the frame's edges and occluders' lie on them); GL counts rows from the bottom.
            auto copy = [&](GLint x0, GLint y0, GLint x1, GLint y1) {
                glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                stats.copied_pixels += double(x1 - x0) * (y1 - y0);
            };
            if (damage_areas.empty()) {
                copy(static_cast<GLint>(part.x0), height - static_cast<GLint>(part.y1), static_cast<GLint>(part.x1),
                     height - static_cast<GLint>(part.y0));
            } else {
                for_each_damage_area(part, copy);
            }
        }
        bind(frame_framebuffer);
        ++stats.copies;
        return true;
    }

    // The parts of a picture to copy in, fewer: a software rasteriser copies each part
    // row by row, paying for every copy and every row of it on top of the pixels, so
    // parts of a row with a small gap between them (a panel's rounded corners on either
    // side of the gap between two panels) are copied as one, and a row as wide as the
    // one above it joins it; over the home page's cards this takes a tenth off the
    // copying for a fifth more pixels. What a copy takes in between is hidden by a later
    // opaque shape, which replaces it whole.
    static std::vector<Area> fewer_copies(std::vector<Area> parts) {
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

    void draw(Icon const& icon) {
        if (!icon.svg) return;
        int w = static_cast<int>(std::ceil(icon.bounds.size.width * scale));
        int h = static_cast<int>(std::ceil(icon.bounds.size.height * scale));
        if (w <= 0 || h <= 0 || std::max(w, h) > max_texture) return;
        auto key = std::make_tuple(icon.id, w, h);
        auto it = icons.find(key);
        if (it == icons.end()) {
            Texture texture;
            // A document that cannot be drawn keeps an empty texture, so it is not
            // parsed again every frame; the icon's box stays empty.
            auto picture = image::rasterize_svg(*icon.svg, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
            if (picture) {
                texture = {upload(*picture), w, h};
            }
            it = icons.emplace(key, texture).first;
        }
        if (!it->second.id) return;
        std::optional<Rgba> tint;
        if (icon.color.a > 0) tint = icon.color;
        draw_texture(it->second.id, icon.bounds, {}, 1, false, tint, false, icon.rotation_degrees);
    }

    // ---- Clips ----

    void push(PushClip const& push_clip) {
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

    void pop_clip() {
        if (clips.size() > 1) clips.pop_back();
    }

    // ---- Backdrop blur ----

    void ensure_target(Target& target, int w, int h) {
        if (target.framebuffer && target.texture.width >= w && target.texture.height >= h) return;
        delete_target(target);
        target = make_target(std::max(w, target.texture.width), std::max(h, target.texture.height));
    }

    void draw(BackdropBlur const& blur) {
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
        ensure_target(blur_source, w, h);
        // Making a target binds its framebuffer; the copy reads the one drawn so far.
        bind(framebuffer);
        glBindTexture(GL_TEXTURE_2D, blur_source.texture.id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x0, height - y1, w, h);
        // Wide blurs run on a smaller copy: the result is smooth anyway.
        int down = sigma > 12 ? 4 : sigma > 6 ? 2 : 1;
        int sw = std::max(1, w / down), sh = std::max(1, h / down);
        ensure_target(blur_across, sw, sh);
        ensure_target(blur_down, sw, sh);
        float su = static_cast<float>(w) / static_cast<float>(blur_source.texture.width);
        float sv = static_cast<float>(h) / static_cast<float>(blur_source.texture.height);
        // Pass one reads the copied corner of the source texture, scaled to [0, su] × [0, sv].
        blur_pass_region(blur_across, sw, sh, blur_source.texture, su, sv,
                         static_cast<float>(down) / static_cast<float>(blur_source.texture.width), 0, sigma / down);
        float au = static_cast<float>(sw) / static_cast<float>(blur_across.texture.width);
        float av = static_cast<float>(sh) / static_cast<float>(blur_across.texture.height);
        blur_pass_region(blur_down, sw, sh, blur_across.texture, au, av, 0,
                         1.0f / static_cast<float>(blur_across.texture.height), sigma / down);
        bind(framebuffer);
        glViewport(0, 0, width, height);
        float du = static_cast<float>(sw) / static_cast<float>(blur_down.texture.width);
        float dv = static_cast<float>(sh) / static_cast<float>(blur_down.texture.height);
        // The copy's first row is the region's bottom.
        Instance& instance = add(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                                 static_cast<float>(h), PictureKind, PictureVariant, blur_down.texture.id);
        set4(instance.box, bx, by, bw, bh);
        set4(instance.radii, radii(blur.corners));
        set4(instance.uv, 0, dv, du, 0);
        instance.params[1] = 1;
        flush();
    }

    // A blur pass whose source is the [0, u] × [0, v] corner of `from`.
    void blur_pass_region(Target& into, int w, int h, Texture const& from, float u, float v, float step_x, float step_y,
                          float sigma) {
        bind(into.framebuffer);
        glViewport(0, 0, w, h);
        GLuint used = blur();
        if (!used) return;
        glUseProgram(used);
        glUniform2f(blur_step_uniform, step_x, step_y);
        glUniform1f(blur_sigma_uniform, std::max(sigma, 0.5f));
        glUniform2f(blur_extent_uniform, u, v);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, from.id);
        glBindSampler(1, linear_sampler);
        glBindVertexArray(vertex_array);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnable(GL_BLEND);
        ++stats.draw_calls;
    }

    // ---- Opacity layers ----

    void push(PushOpacity const& push_opacity) {
        Layer layer;
        layer.opacity = std::clamp(push_opacity.opacity, 0.0f, 1.0f);
        layer.active = layer.opacity < 0.999f;
        layers.push_back(layer);
    }

    // The pixels an instance may change: its rectangle within its clip and the frame.
    Area area_of(Instance const& i) const {
        return {std::max({i.rect[0], i.clip[0] - 1, 0.0f}), std::max({i.rect[1], i.clip[1] - 1, 0.0f}),
                std::min({i.rect[0] + i.rect[2], i.clip[0] + i.clip[2] + 1, static_cast<float>(width)}),
                std::min({i.rect[1] + i.rect[3], i.clip[1] + i.clip[3] + 1, static_cast<float>(height)})};
    }

    // Whether two glyphs whose boxes overlap may take a layer's opacity each: where both
    // ink a pixel (the faint edges of neighbouring letters), folding differs from
    // compositing by at most opacity × (1 − opacity) × both coverages, a quarter of a unit
    // when the coverages' product is at most 255. Glyphs lie on whole device pixels and
    // sample the atlas texel by texel, so the uploaded coverage is what draws.
    bool glyphs_apart(Instance const& a, Instance const& b) const {
        if (static_cast<int>(a.params[0]) != GlyphKind || static_cast<int>(b.params[0]) != GlyphKind) return false;
        auto texel = [this](Instance const& g, int axis) {
            float side = axis == 0 ? static_cast<float>(atlas_side) : static_cast<float>(atlas_height);
            return static_cast<long>(g.uv[axis] * side) - static_cast<long>(g.rect[axis]);
        };
        long ax = texel(a, 0), ay = texel(a, 1), bx = texel(b, 0), by = texel(b, 1);
        auto x0 = static_cast<long>(std::max(a.rect[0], b.rect[0]));
        auto y0 = static_cast<long>(std::max(a.rect[1], b.rect[1]));
        auto x1 = static_cast<long>(std::min(a.rect[0] + a.rect[2], b.rect[0] + b.rect[2]));
        auto y1 = static_cast<long>(std::min(a.rect[1] + a.rect[3], b.rect[1] + b.rect[3]));
        auto const limit = static_cast<long>(atlas_coverage.size());
        for (long y = y0; y < y1; ++y) {
            long from_a = (y + ay) * atlas_side + ax, from_b = (y + by) * atlas_side + bx;
            if (from_a + x0 < 0 || from_b + x0 < 0 || from_a + x1 > limit || from_b + x1 > limit) return false;
            for (long x = x0; x < x1; ++x) {
                if (unsigned{atlas_coverage[static_cast<std::size_t>(from_a + x)]} *
                        atlas_coverage[static_cast<std::size_t>(from_b + x)] >
                    255) {
                    return false;
                }
            }
        }
        return true;
    }

    // Whether no pixel is changed by two of the set's instances.
    bool apart(BatchSet const& set) const {
        std::vector<std::pair<Area, Instance const*>> areas;
        for (std::size_t b = 0; b < set.count; ++b) {
            for (auto const& instance : set.batches[b].instances) {
                Area a = area_of(instance);
                if (a.x1 > a.x0 && a.y1 > a.y0) areas.emplace_back(a, &instance);
            }
        }
        std::sort(areas.begin(), areas.end(), [](auto const& a, auto const& b) { return a.first.x0 < b.first.x0; });
        for (std::size_t i = 0; i < areas.size(); ++i) {
            for (std::size_t j = i + 1; j < areas.size() && areas[j].first.x0 < areas[i].first.x1; ++j) {
                if (overlaps(areas[i].first, areas[j].first) && !glyphs_apart(*areas[i].second, *areas[j].second)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Multiplies the layer's opacity into an instance's premultiplied colours.
    static void fade(Instance& instance, float opacity) {
        auto times = [opacity](float (&c)[4]) {
            for (float& v : c) v *= opacity;
        };
        auto kind = static_cast<int>(instance.params[0]);
        if (kind == PictureKind) {
            instance.params[1] *= opacity;
            return;
        }
        times(instance.color0);
        if (kind == GradientQuad) times(instance.color1);  // a shadow keeps its caster's radii there
        if (kind == SolidQuad || kind == GradientQuad) times(instance.border_color);
    }

    void draw_shared() {
        GLuint framebuffer = current_framebuffer();
        bind(shared.target.framebuffer);
        if (shared.dirty.size() > 16) {
            Area all = shared.dirty.front();
            for (auto const& a : shared.dirty) all = united(all, a);
            shared.dirty.assign(1, all);
        }
        glEnable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        for (auto const& d : shared.dirty) {
            auto x0 = static_cast<GLint>(d.x0), x1 = static_cast<GLint>(d.x1);
            auto y0 = static_cast<GLint>(d.y0), y1 = static_cast<GLint>(d.y1);
            glScissor(x0, height - y1, x1 - x0, y1 - y0);
            glClear(GL_COLOR_BUFFER_BIT);
            ++stats.clears;
            stats.cleared_pixels += double(x1 - x0) * (y1 - y0);
        }
        glDisable(GL_SCISSOR_TEST);
        flush(shared.set);
        shared.dirty = std::move(shared.areas);
        shared.areas.clear();
        bind(framebuffer);
    }

    // Moves a popped layer's held shapes into the shared target and composites its
    // touched pixels from there.
    void share(Layer& layer) {
        Area const& t = *layer.touched;
        if (std::any_of(shared.areas.begin(), shared.areas.end(), [&](Area const& a) { return overlaps(a, t); })) {
            flush();  // the target is drawn and composited; it starts over
        }
        if (shared.target.texture.width != width || shared.target.texture.height != height) {
            delete_target(shared.target);
            shared.target = make_target(width, height);
            shared.dirty.assign(1, Area{0, 0, static_cast<float>(width), static_cast<float>(height)});
        }
        for (std::size_t b = 0; b < layer.held.count; ++b) {
            Batch& from = layer.held.batches[b];
            for (Instance& instance : from.instances) {
                Batch& batch = batch_for(shared.set, from.program, from.texture, from.nearest, area_of(instance));
                batch.instances.push_back(instance);
                if (batch.program != from.program) clip_far(batch.instances.back());
            }
        }
        shared.areas.push_back(t);
        ++stats.shared_layers;
        composite(shared.target.texture.id, t, layer.opacity);
    }

    // The layer's touched pixels from `texture`, a frame-size target, at `opacity`. The
    // box stays the frame's, so every pixel drawn is shaded as a full-frame composite
    // shades it.
    void composite(GLuint texture, Area const& t, float opacity) {
        auto w = static_cast<float>(width), h = static_cast<float>(height);
        clips.push_back(Clip{});
        Instance& instance = add(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0, PictureKind, PictureVariant, texture);
        set4(instance.box, 0, 0, w, h);
        set4(instance.uv, t.x0 / w, 1 - t.y0 / h, t.x1 / w, 1 - t.y1 / h);
        instance.params[1] = opacity;
        clips.pop_back();
    }

    // After a frame: gives back the targets of layers and blurs that the last frames did
    // without (see `k_frames_before_release`).
    void release_unused_targets() {
        auto unused = [](int& frames, bool used) {
            frames = used ? 0 : frames + 1;
            return frames >= k_frames_before_release;
        };
        if (unused(frames_without_layers, stats.layers > 0)) {
            for (auto& layer : spare_layers) delete_target(layer.target);
            spare_layers.clear();
        }
        if (unused(frames_without_shared, stats.shared_layers > 0) && shared.target.framebuffer) {
            delete_target(shared.target);
            shared.dirty.clear();
        }
        if (unused(frames_without_blur, stats.blurs > 0)) {
            delete_target(blur_source);
            delete_target(blur_across);
            delete_target(blur_down);
        }
    }

    // Whether the list's still part can be kept apart: something before it, no layer
    // open where it starts, nothing in it reading what lies below.
    static bool keeps_still(DisplayList const& list) {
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

    // Where the still part begins: true when it was composited from the target, so the
    // rest of the list is not drawn; otherwise what follows is drawn into the target.
    bool begin_still(DisplayList const& list) {
        flush();
        clear_frame();  // the frame's own clear lands in the frame
        still.used = true;
        std::size_t length = list.primitives.size() - list.still_from;
        if (still.held && still.key == list.still_key && still.length == length && still.width == width &&
            still.height == height && still.framebuffer == frame_framebuffer) {
            composite_still();
            stats.still_copied = true;
            return true;
        }
        if (still.target.texture.width != width || still.target.texture.height != height) {
            delete_target(still.target);
            still.target = make_target(width, height);
        }
        bind(still.target.framebuffer);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ++stats.clears;
        stats.cleared_pixels += double(width) * height;
        still = {std::move(still.target), false, list.still_key, length, width, height, frame_framebuffer, true, true};
        still.columns = (width + StillPart::tile - 1) / StillPart::tile;
        still.touched.assign(std::size_t(still.columns) * ((height + StillPart::tile - 1) / StillPart::tile), false);
        frame_framebuffer = still.target.framebuffer;
        stats.still_drawn = true;
        return false;
    }

    // After the still part was drawn into its target: the frame again, and the part over it.
    void end_still() {
        if (!still.drawing) return;
        flush();
        clear_frame();  // a clear the part asked for lands in its target
        still.drawing = false;
        still.held = true;
        frame_framebuffer = still.framebuffer;
        composite_still();
    }

    void touch_still(Area const& a) {
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return;
        int rows = static_cast<int>(still.touched.size()) / std::max(still.columns, 1);
        auto tile_of = [](float v) { return static_cast<int>(std::floor(v)) / StillPart::tile; };
        int c0 = std::clamp(tile_of(a.x0), 0, still.columns - 1), c1 = std::clamp(tile_of(std::ceil(a.x1) - 1), 0, still.columns - 1);
        int r0 = std::clamp(tile_of(a.y0), 0, rows - 1), r1 = std::clamp(tile_of(std::ceil(a.y1) - 1), 0, rows - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) still.touched[std::size_t(r) * still.columns + c] = true;
        }
    }

    // The part's touched tiles over the frame, texel by texel, in runs along each row of
    // tiles; the target holds premultiplied colour, as the frame's blending takes it.
    void composite_still() {
        bind(frame_framebuffer);
        occluders.clear();  // nothing of the list comes after the part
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

    void pop_opacity() {
        if (layers.empty()) return;
        if (!layers.back().opened) {
            Layer& top = layers.back();
            if (top.held.instances() == 0 || top.opacity <= 0 || !top.touched) {
                // Nothing was drawn in it, or nothing of it shows: nothing to composite.
                layers.pop_back();
                return;
            }
            if (apart(top.held)) {
                Layer layer = std::move(top);
                layers.pop_back();
                ++stats.folded_layers;
                Layer* outer = drawing_layer();
                if (outer && layer.touched) outer->touched = outer->touched ? united(*outer->touched, *layer.touched) : layer.touched;
                BatchSet& to = outer && !outer->opened ? outer->held : frame_set;
                for (std::size_t b = 0; b < layer.held.count; ++b) {
                    Batch& from = layer.held.batches[b];
                    for (Instance& instance : from.instances) {
                        fade(instance, layer.opacity);
                        Batch& batch = batch_for(to, from.program, from.texture, from.nearest, area_of(instance));
                        batch.instances.push_back(instance);
                        if (batch.program != from.program) clip_far(batch.instances.back());
                    }
                }
                return;
            }
            Layer* outer = layers.size() > 1 ? &layers[layers.size() - 2] : nullptr;
            while (outer && !outer->active) outer = outer == &layers.front() ? nullptr : outer - 1;
            // Not inside a layer still holding its shapes: those might be shared too, and
            // a shared target must not draw its own composites.
            if (!outer || outer->opened) {
                Layer layer = std::move(top);
                layers.pop_back();
                share(layer);
                return;
            }
            open_layers();
        }
        Layer layer = std::move(layers.back());
        flush();
        layers.pop_back();
        ++stats.layers;
        // The composite is drawn at once into the layer below, which must be drawing.
        open_layers();
        bind(current_framebuffer());
        if (layer.touched) {
            // Only the touched pixels: the rest of the layer is clear, and compositing
            // clear pixels leaves what is below as it is.
            Area const& t = *layer.touched;
            composite(layer.target.target.texture.id, t, layer.opacity);
            flush();
            layer.target.dirty = t;
        }
        spare_layers.push_back(layer.target);
    }
};

Renderer::Renderer() : m_impl(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

Result<std::unique_ptr<Renderer>> Renderer::create(shaping::FontCollection& fonts) {
    std::unique_ptr<Renderer> renderer(new Renderer());
    auto& impl = *renderer->m_impl;
    impl.fonts = &fonts;
    // The plain quad links now, so a driver that cannot build the window's shaders
    // refuses the window at once; the other programs link when a frame first needs them.
    TRY(impl.link_variant(clip_forms * QuadVariant));

    glGenVertexArrays(1, &impl.vertex_array);
    glBindVertexArray(impl.vertex_array);
    glGenBuffers(1, &impl.corner_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, impl.corner_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad_corners, quad_corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenVertexArrays(1, &impl.quad_array);
    glBindVertexArray(impl.quad_array);
    glGenBuffers(1, &impl.quad_buffer);
    glGenBuffers(1, &impl.quad_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl.quad_indices);
    glBindBuffer(GL_ARRAY_BUFFER, impl.quad_buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    for (GLuint i = 0; i < 11; ++i) {
        glEnableVertexAttribArray(i + 1);
        glVertexAttribPointer(i + 1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void const*>(offsetof(Vertex, instance) + i * 4 * sizeof(float)));
    }
    glBindVertexArray(0);

    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (max_side > 0) impl.max_texture = max_side;
    impl.atlas = make_texture(atlas_side, impl.atlas_height, GL_R8, GL_RED, nullptr, GL_NEAREST);
    for (auto [sampler, filter] : {std::pair{&impl.linear_sampler, GL_LINEAR}, std::pair{&impl.nearest_sampler, GL_NEAREST}}) {
        glGenSamplers(1, sampler);
        glSamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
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
    impl.damage_framebuffer = framebuffer;
    impl.damage_scissor.reset();
    impl.damage_areas.clear();
    for (auto id : list.released_images) release_image(id);
    impl.stats = {};
    impl.filling.used = false;
    impl.held.used = false;
    impl.still.used = false;

    auto damage = impl.damage_of(list);
    if (damage && damage->empty()) {
        // Nothing moved: the framebuffer shows this list already, and keeps what it holds.
        impl.stats.unchanged = true;
        impl.filling.used = impl.filling.held;
        impl.held.used = impl.held.held;
        impl.still.used = true;
    }
    bool drawn = !damage || !damage->empty();
    if (damage && !damage->empty()) {
        // One pass, every shape cut to the changed rectangles, under a scissor around them.
        Area around = damage->front();
        for (Area const& a : *damage) {
            around = united(around, a);
            impl.stats.damaged_pixels += double(a.x1 - a.x0) * (a.y1 - a.y0);
        }
        auto x0 = static_cast<GLint>(around.x0), x1 = static_cast<GLint>(std::ceil(around.x1));
        auto y0 = static_cast<GLint>(around.y0), y1 = static_cast<GLint>(std::ceil(around.y1));
        // GL counts rows from the bottom.
        impl.damage_scissor = std::array<GLint, 4>{x0, impl.height - y1, x1 - x0, y1 - y0};
        impl.damage_areas = std::move(*damage);
        impl.stats.damage_rects = static_cast<std::uint32_t>(impl.damage_areas.size());
    }
    if (drawn) {
        impl.frame_framebuffer = framebuffer;
        impl.clips.assign(1, Clip{});
        impl.layers.clear();
        impl.frame_set.count = 0;
        impl.into = &impl.frame_set;

        impl.bind(framebuffer);
        glViewport(0, 0, impl.width, impl.height);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        impl.pending_clear = premultiplied(list.clear_color);

        impl.find_occluders(list);
        std::size_t still_from = Impl::keeps_still(list) ? list.still_from : list.primitives.size();
        for (auto const& primitive : list.primitives) {
            if (impl.primitive_index == still_from && impl.begin_still(list)) break;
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
                    if constexpr (std::is_same_v<T, BackdropBlur>) ++impl.epoch;
                },
                primitive);
            ++impl.primitive_index;
        }
        // A list that forgets to pop its layers still shows them.
        while (!impl.layers.empty()) impl.pop_opacity();
        impl.end_still();
        impl.flush();
        impl.clear_frame();
    }
    impl.damage_scissor.reset();
    impl.damage_areas.clear();
    impl.frame_framebuffer = framebuffer;
    impl.bind(framebuffer);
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
    impl.remember_frame(list);
}

void Renderer::keep_frames(bool kept) {
    m_impl->kept_frames = kept;
    m_impl->last = {};
}

void Renderer::release_image(std::uint64_t id) {
    m_impl->opaque_images.erase(id);
    if (m_impl->filling.image == id) {
        m_impl->filling.image = 0;
        m_impl->filling.held = false;
    }
    m_impl->image_revisions.erase(id);
    m_impl->rewritten.erase(id);
    if (auto it = m_impl->images.find(id); it != m_impl->images.end()) {
        m_impl->release_texture(it->second);
        m_impl->images.erase(it);
    }
}

void Renderer::release_icon(std::uint64_t id) {
    auto& icons = m_impl->icons;
    for (auto it = icons.lower_bound({id, 0, 0}); it != icons.end() && std::get<0>(it->first) == id;) {
        m_impl->release_texture(it->second);
        it = icons.erase(it);
    }
}

int Renderer::max_texture_side() const { return m_impl->max_texture; }
FrameStats const& Renderer::last_frame_stats() const { return m_impl->stats; }

}  // namespace varneth::ui::render
