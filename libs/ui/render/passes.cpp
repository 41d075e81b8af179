// The renderer's passes on the GPU: the shaders (one vertex shader for every shape, a
// fragment shader in a variant per kind of shape and clip, the blur's two passes) and
// their programs; drawing a set of batches as one indexed list of quads; and the
// backdrop blur's copy and passes.
// Thread rule: the thread whose GL context is current.
#include "ui/render/passes.hpp"

#include <string_view>
#include <GLES3/gl3.h>
#include <fmt/core.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/render/damage.hpp"
#include "ui/render/renderer.hpp"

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
    // Every variant reads the inputs of its group, in a branch no shape takes (a kind is
    // never negative). A software rasteriser builds the triangle set-up for each set of
    // inputs a fragment shader reads, a few milliseconds of its compiler each and its
    // compiler's code read back in: with one set a group shares one build. The plain
    // fills and pictures, which cover most of the window's pixels, are a group of their
    // own with fewer inputs, since each input more costs them time on every pixel.
    if (v_params.x < 0.0) {
#if defined(PLAIN) || defined(PLAIN_PICTURE)
        o_color = v_box + v_color0 + v_params + v_clip + v_clip_radii + vec4(v_pos, v_uv);
#else
        o_color = v_box + v_radii + v_border + v_color0 + v_color1 + v_border_color + v_params + v_clip +
                  v_clip_radii + vec4(v_pos, v_uv) + vec4(v_turned, 0.0, 0.0);
#endif
    }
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

// ---- Linking ----------------------------------------------------------------------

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
    // A shader attached to a program lives, with its compiled form, as long as the
    // program does: detached, deleting it frees that at once.
    glDetachShader(program, vs);
    glDetachShader(program, *fs);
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

constexpr std::array<char const*, variant_count> variant_names{"PLAIN",   "QUAD",        "GRADIENT",     "SHADOW",
                                                               "GLYPH",   "PICTURE",     "SHADOW_EDGE", "PLAIN_PICTURE"};
constexpr std::array<float, 8> quad_corners{0, 0, 1, 0, 0, 1, 1, 1};
// A flush tells the programs it built by a bit each.
static_assert(program_count <= 32);
// The two triangles of a strip over the four corners, in the order a strip gives them.
constexpr std::array<std::uint32_t, 6> quad_order{0, 1, 2, 2, 1, 3};

}  // namespace

// ---- Programs ---------------------------------------------------------------------

Programs::~Programs() {
    for (GLuint program : programs) {
        if (program) glDeleteProgram(program);
    }
    if (blur_program) glDeleteProgram(blur_program);
}

void Programs::build_starts() const {
    if (before_building && stats.programs_linked == 0) before_building();
}

Result<void> Programs::link_variant(int i) {
    char const* clip_form = i % clip_forms == rounded_form     ? "#define ROUNDED_CLIP\n"
                            : i % clip_forms == unclipped_form ? "#define NO_CLIP\n"
                                                               : "";
    std::string fragment = fmt::format("#version 300 es\n#define {}\n{}#line 1\n{}", variant_names[i / clip_forms],
                                       clip_form, fragment_source);
    programs[i] = TRY(link(vertex_source, fragment.c_str()));
    viewport_uniforms[i] = glGetUniformLocation(programs[i], "u_viewport");
    glUseProgram(programs[i]);
    glUniform1i(glGetUniformLocation(programs[i], "u_atlas"), 0);
    glUniform1i(glGetUniformLocation(programs[i], "u_texture"), 1);
    return {};
}

int Programs::drawn_by(int i) {
    auto variant = static_cast<Variant>(i / clip_forms);
    bool picture = variant == PictureVariant || variant == PlainPictureVariant;
    int form = i % clip_forms;
    return form == unclipped_form && picture ? i : i - form + rounded_form;
}

unsigned Programs::program(int i) {
    if (!programs[i] && !program_failed[i]) {
        build_starts();
        if (auto linked = link_variant(i); !linked) {
            std::fprintf(stderr, "%s\n", linked.error().c_str());
            program_failed[i] = true;
        } else {
            ++stats.programs_linked;
        }
    }
    return programs[i];
}

Result<void> Programs::link_blur() {
    blur_program = TRY(link(blur_vertex_source, blur_fragment_source));
    blur_step_uniform = glGetUniformLocation(blur_program, "u_step");
    blur_sigma_uniform = glGetUniformLocation(blur_program, "u_sigma");
    blur_extent_uniform = glGetUniformLocation(blur_program, "u_extent");
    glUseProgram(blur_program);
    glUniform1i(glGetUniformLocation(blur_program, "u_source"), 1);
    return {};
}

unsigned Programs::blur() {
    if (!blur_program && !blur_failed) {
        build_starts();
        if (auto linked = link_blur(); !linked) {
            std::fprintf(stderr, "%s\n", linked.error().c_str());
            blur_failed = true;
        } else {
            ++stats.programs_linked;
        }
        release_compiler();
    }
    return blur_program;
}

// The GLSL compiler keeps its tables, the built-in functions' library the largest of
// them (several mebibytes), from one build to the next; a software rasteriser then
// generates a program's code at its first draw, reading tens of megabytes of its code
// generator's pages in. The tables and the heap pages they held go back in between,
// so the two never stand on top of each other; the next build makes the tables again.
void Programs::release_compiler() {
    glReleaseShaderCompiler();
    ::malloc_trim(0);
}

// ---- The batches' draw ------------------------------------------------------------

Passes::Passes(Damage const& damage, FrameStats& stats, GlyphAtlas const& atlas)
    : m_damage(damage), m_stats(stats), m_atlas(atlas) {}

Passes::~Passes() {
    delete_target(m_blur_source);
    delete_target(m_blur_across);
    delete_target(m_blur_down);
    if (m_linear_sampler) glDeleteSamplers(1, &m_linear_sampler);
    if (m_nearest_sampler) glDeleteSamplers(1, &m_nearest_sampler);
    if (m_quad_buffer) glDeleteBuffers(1, &m_quad_buffer);
    if (m_quad_indices) glDeleteBuffers(1, &m_quad_indices);
    if (m_quad_array) glDeleteVertexArrays(1, &m_quad_array);
    if (m_corner_buffer) glDeleteBuffers(1, &m_corner_buffer);
    if (m_vertex_array) glDeleteVertexArrays(1, &m_vertex_array);
}

Result<void> Passes::create() {
    // Mesa's software rasterisers name themselves in the renderer string.
    if (auto const* renderer = reinterpret_cast<char const*>(glGetString(GL_RENDERER))) {
        std::string_view name(renderer);
        m_software = name.find("llvmpipe") != std::string_view::npos || name.find("softpipe") != std::string_view::npos ||
                     name.find("swrast") != std::string_view::npos;
    }
    TRY(m_programs.link_variant(Programs::drawn_by(clip_forms * QuadVariant)));

    glGenVertexArrays(1, &m_vertex_array);
    glBindVertexArray(m_vertex_array);
    glGenBuffers(1, &m_corner_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_corner_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad_corners, quad_corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenVertexArrays(1, &m_quad_array);
    glBindVertexArray(m_quad_array);
    glGenBuffers(1, &m_quad_buffer);
    glGenBuffers(1, &m_quad_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quad_indices);
    glBindBuffer(GL_ARRAY_BUFFER, m_quad_buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    for (GLuint i = 0; i < 11; ++i) {
        glEnableVertexAttribArray(i + 1);
        glVertexAttribPointer(i + 1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void const*>(offsetof(Vertex, instance) + i * 4 * sizeof(float)));
    }
    glBindVertexArray(0);

    for (auto [sampler, filter] : {std::pair{&m_linear_sampler, GL_LINEAR}, std::pair{&m_nearest_sampler, GL_NEAREST}}) {
        glGenSamplers(1, sampler);
        glSamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return {};
}

void Passes::draw(BatchSet& set, int width, int height) {
    auto& batches = set.batches;
    auto& batch_count = set.count;
    std::size_t total = set.instances();
    if (total == 0) {
        batch_count = 0;
        return;
    }
    bool cut_to_damage = m_damage.cutting();
    m_staging.clear();
    m_staging.reserve(total * 4);
    m_drawn_counts.assign(batch_count, 0);
    m_drawn_pixels.assign(batch_count, 0);
    for (std::size_t i = 0; i < batch_count; ++i) {
        auto put = [&](Instance const& instance) {
            for (std::size_t c = 0; c < 4; ++c) {
                Vertex& vertex = m_staging.emplace_back();
                vertex.corner[0] = quad_corners[2 * c];
                vertex.corner[1] = quad_corners[2 * c + 1];
                vertex.instance = instance;
            }
            ++m_drawn_counts[i];
            m_drawn_pixels[i] += double(instance.rect[2]) * instance.rect[3];
        };
        for (Instance const& instance : batches[i].instances) {
            if (cut_to_damage) {
                m_damage.cut(instance, put);
            } else {
                put(instance);
            }
        }
    }
    total = m_staging.size() / 4;
    if (total == 0) {
        set.clear();
        return;
    }
    glBindVertexArray(m_quad_array);
    if (total > m_quad_index_room) {
        std::size_t room = std::max(total, 2 * m_quad_index_room);
        std::vector<std::uint32_t> indices(room * 6);
        for (std::size_t q = 0; q < room; ++q) {
            for (std::size_t k = 0; k < 6; ++k) indices[q * 6 + k] = static_cast<std::uint32_t>(q * 4 + quad_order[k]);
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        m_quad_index_room = room;
    }
    // The vertex buffer keeps its storage from flush to flush and is written over:
    // new storage each time cost the software rasteriser an allocation of a few
    // hundred kilobytes and its fresh pages on every flush.
    glBindBuffer(GL_ARRAY_BUFFER, m_quad_buffer);
    std::size_t bytes = m_staging.size() * sizeof(Vertex);
    if (bytes > m_quad_buffer_room) {
        m_quad_buffer_room = std::max(bytes, 2 * m_quad_buffer_room);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_quad_buffer_room), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_staging.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_atlas.texture.id);
    // The programs this flush builds, all before its draws, with the compiler's memory
    // handed back once after them; each one's first draw generates its code.
    std::uint32_t built = 0;
    for (std::size_t i = 0; i < batch_count; ++i) {
        if (m_drawn_counts[i] == 0) continue;
        auto linked_before = m_stats.programs_linked;
        int drawn_by = Programs::drawn_by(batches[i].program);
        m_programs.program(drawn_by);
        if (m_stats.programs_linked != linked_before) built |= 1u << drawn_by;
    }
    if (built != 0) m_programs.release_compiler();
    if (m_software) m_unwarmed |= built;
    std::size_t first = 0;
    bool blending = true;
    for (std::size_t i = 0; i < batch_count; ++i) {
        Batch& batch = batches[i];
        std::size_t drawn = m_drawn_counts[i];
        if (drawn == 0) continue;
        int drawn_by = Programs::drawn_by(batch.program);
        GLuint used = m_programs.program(drawn_by);
        if (!used) {
            first += drawn;
            continue;
        }
        if (batch.opaque == blending) {
            blending = !batch.opaque;
            glBlendFunc(GL_ONE, blending ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
        }
        glUseProgram(used);
        glUniform2f(m_programs.viewport_uniforms[drawn_by], static_cast<float>(width), static_cast<float>(height));
        if (batch.texture) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, batch.texture);
            glBindSampler(1, batch.nearest ? m_nearest_sampler : m_linear_sampler);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawn * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void const*>(static_cast<std::uintptr_t>(first * 6 * sizeof(std::uint32_t))));
        // A software rasteriser keeps each draw's triangles, binned by tile, until it
        // shades them, when their pixels are asked for (the frame's swap at the
        // latest): a frame drawn whole (the first frames, a page's first look) held
        // them all at once, several mebibytes, while the code generator of its new
        // programs read its pages in on top. Waiting for each draw's pixels keeps one
        // draw's at a time; a frame drawn where it changed (the idle window's) queues
        // little and does not wait. A GPU keeps its queue in its own memory, and a wait
        // there would only stall it.
        if (!cut_to_damage && m_software) glFinish();
        if (m_unwarmed & (1u << drawn_by)) {
            m_drawn_states[drawn_by] |= state_bit(batch.opaque, batch.texture != 0 && batch.nearest);
            if (batch.texture) m_drawn_texture[drawn_by] = batch.texture;
        }
        count(batch, drawn, m_drawn_pixels[i]);
        first += drawn;
        if (built & (1u << drawn_by)) {
            built &= ~(1u << drawn_by);
            give_back_compiler_memory();
        }
    }
    if (!blending) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    ++m_stats.flushes;
    set.clear();
}

// A software rasteriser generates a program's code again for each state it first draws
// with: blended or opaque, and for a picture, sampled nearest or smoothly. Each time its
// code generator reads tens of megabytes of its pages back in, on top of whatever the
// window holds by then (a page's pictures first drawn opaque a second later, a sprite
// blended once the page has faded in). The new programs are drawn in the states they
// could yet be drawn in right after the frame that built them, while those pages are in
// anyway, under an empty scissor, so they touch no pixel. Only the plain pictures and
// the plain shapes that clear are ever drawn opaque, and only pictures nearest.
void Passes::warm_new_programs() {
    if (m_unwarmed == 0) return;
    GLboolean const scissoring = glIsEnabled(GL_SCISSOR_TEST);
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    glBindVertexArray(m_quad_array);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_atlas.texture.id);
    for (int program = 0; program < program_count; ++program) {
        if (!(m_unwarmed & (1u << program))) continue;
        GLuint used = m_programs.program(program);
        if (!used) continue;
        glUseProgram(used);
        auto const variant = static_cast<Variant>(program / clip_forms);
        // The texture it drew, unless it has gone since.
        bool const textured = m_drawn_texture[program] != 0 && glIsTexture(m_drawn_texture[program]);
        bool const picture = textured && (variant == PictureVariant || variant == PlainPictureVariant);
        bool const ever_opaque = variant == PlainPictureVariant || variant == PlainVariant;
        if (textured) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, m_drawn_texture[program]);
        }
        for (bool opaque : {false, true}) {
            for (bool nearest : {false, true}) {
                if ((nearest && !picture) || (opaque && !ever_opaque)) continue;
                if (m_drawn_states[program] & state_bit(opaque, nearest)) continue;
                glBlendFunc(GL_ONE, opaque ? GL_ZERO : GL_ONE_MINUS_SRC_ALPHA);
                if (textured) glBindSampler(1, nearest ? m_nearest_sampler : m_linear_sampler);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
            }
        }
        m_drawn_states[program] = 0;
        m_drawn_texture[program] = 0;
    }
    m_unwarmed = 0;
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissoring) glDisable(GL_SCISSOR_TEST);
}

// A software rasteriser compiles a program's shaders when it is linked and again for
// the state of its first draw, on this thread, into memory it frees after: this
// thread's heap keeps those pages, which the work of other threads (the scenery's bake
// landing meanwhile) cannot take, and their memory comes on top. The pages go back
// after the draw that built a program, before the next program is built (a quarter of
// a millisecond each; only the first frames and a page's first look build any).
void Passes::give_back_compiler_memory() { ::malloc_trim(0); }

void Passes::count(Batch const& batch, std::size_t instances, double pixels) {
    ++m_stats.draw_calls;
    m_stats.instances += static_cast<std::uint32_t>(instances);
    m_stats.shaded_pixels += pixels;
    auto variant = static_cast<Variant>(batch.program / clip_forms);
    if (variant == PictureVariant || variant == PlainPictureVariant) m_stats.picture_pixels += pixels;
    if (variant == PlainVariant || variant == PlainPictureVariant) m_stats.cheap_pixels += pixels;
}

// ---- Backdrop blur ----------------------------------------------------------------

namespace {

void ensure_target(Target& target, int w, int h) {
    if (target.framebuffer && target.texture.width >= w && target.texture.height >= h) return;
    delete_target(target);
    target = make_target(std::max(w, target.texture.width), std::max(h, target.texture.height));
}

}  // namespace

Blurred Passes::blur(unsigned framebuffer, int x, int y, int w, int h, float sigma) {
    ensure_target(m_blur_source, w, h);
    // Making a target binds its framebuffer; the copy reads the one drawn so far.
    m_damage.bind(framebuffer);
    glBindTexture(GL_TEXTURE_2D, m_blur_source.texture.id);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
    // Wide blurs run on a smaller copy: the result is smooth anyway.
    int down = sigma > 12 ? 4 : sigma > 6 ? 2 : 1;
    int sw = std::max(1, w / down), sh = std::max(1, h / down);
    ensure_target(m_blur_across, sw, sh);
    ensure_target(m_blur_down, sw, sh);
    float su = static_cast<float>(w) / static_cast<float>(m_blur_source.texture.width);
    float sv = static_cast<float>(h) / static_cast<float>(m_blur_source.texture.height);
    // Pass one reads the copied corner of the source texture, scaled to [0, su] × [0, sv].
    blur_pass_region(m_blur_across, sw, sh, m_blur_source.texture, su, sv,
                     static_cast<float>(down) / static_cast<float>(m_blur_source.texture.width), 0, sigma / down);
    float au = static_cast<float>(sw) / static_cast<float>(m_blur_across.texture.width);
    float av = static_cast<float>(sh) / static_cast<float>(m_blur_across.texture.height);
    blur_pass_region(m_blur_down, sw, sh, m_blur_across.texture, au, av, 0,
                     1.0f / static_cast<float>(m_blur_across.texture.height), sigma / down);
    return {m_blur_down.texture.id, static_cast<float>(sw) / static_cast<float>(m_blur_down.texture.width),
            static_cast<float>(sh) / static_cast<float>(m_blur_down.texture.height)};
}

// A blur pass whose source is the [0, u] × [0, v] corner of `from`.
void Passes::blur_pass_region(Target& into, int w, int h, Texture const& from, float u, float v, float step_x,
                              float step_y, float sigma) {
    m_damage.bind(into.framebuffer);
    glViewport(0, 0, w, h);
    auto linked_before = m_stats.programs_linked;
    GLuint used = m_programs.blur();
    if (!used) return;
    glUseProgram(used);
    glUniform2f(m_programs.blur_step_uniform, step_x, step_y);
    glUniform1f(m_programs.blur_sigma_uniform, std::max(sigma, 0.5f));
    glUniform2f(m_programs.blur_extent_uniform, u, v);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, from.id);
    glBindSampler(1, m_linear_sampler);
    glBindVertexArray(m_vertex_array);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    ++m_stats.draw_calls;
    if (m_stats.programs_linked != linked_before) give_back_compiler_memory();
}

void Passes::release_blur_targets() {
    delete_target(m_blur_source);
    delete_target(m_blur_across);
    delete_target(m_blur_down);
}

}  // namespace varneth::ui::render
