// Internal to the renderer (only its own files include this): its passes on the GPU.
// The shaders' programs, linked on first use; the batches' quads drawn from one vertex
// and index buffer; the samplers; and the backdrop blur's targets and two passes.
// `Passes` owns those GL objects and deletes them when it goes.
// Thread rule: the thread whose GL context is current; it must be current when
// `Passes` is destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "base/result.hpp"
#include "ui/render/batch.hpp"
#include "ui/render/textures.hpp"

namespace varneth::ui::render {

struct Damage;
struct FrameStats;

// Programs link on first use: a frame needs a few of them, and linking all of them
// would hold up the window's first frame. One that fails is told once and its
// batches are skipped.
struct Programs {
    // Counts the programs it links on first use into `stats`.
    explicit Programs(FrameStats& stats) : stats(stats) {}
    FrameStats& stats;
    std::array<unsigned, program_count> programs{};
    std::array<int, program_count> viewport_uniforms{};
    std::array<bool, program_count> program_failed{};
    unsigned blur_program = 0;
    bool blur_failed = false;
    int blur_step_uniform = -1;
    int blur_sigma_uniform = -1;
    int blur_extent_uniform = -1;
    // Called before the first program a frame builds (see `Renderer::before_building`).
    std::function<void()> before_building;

    Programs(Programs const&) = delete;
    Programs& operator=(Programs const&) = delete;
    ~Programs();

    // The program batches of program `i` draw with. Square and rounded clips draw with
    // the variant's rounded-clip program: a square clip is one whose radii are 0, for
    // which the rounded distance gives the square one's every bit. A shape wholly inside
    // its clip draws with it too, where the clip's coverage is exactly 1 at every pixel
    // it shades: each program holds about a mebibyte of the GL driver's for as long as
    // the window is open, and its first draw reads tens of megabytes of the driver's
    // code generator in on top of the frame's memory, while asking the clip costs a few
    // operations a pixel. Pictures, which cover the most pixels, keep the form that
    // does not ask it.
    static int drawn_by(int i);
    // Program `i`: variant `i / clip_forms` in clip form `i % clip_forms`.
    Result<void> link_variant(int i);
    // Program `i`, linked now if it was not; 0 where it cannot be.
    unsigned program(int i);
    // The blur's pass, linked now if it was not; 0 where it cannot be.
    unsigned blur();
    // Gives back the compiler's memory after builds, before their first draws.
    void release_compiler();

private:
    Result<void> link_blur();
    void build_starts() const;
};

// An instance drawn as two triangles: each of its four corners carries all of it. A
// software rasteriser runs its whole vertex pipeline once per instance of an instanced
// draw, so the batch's quads go as one indexed list instead.
struct Vertex {
    float corner[2];
    Instance instance;
};

// A blurred region: the texture holding it, and the corner of its texture coordinates
// [0, u] × [0, v] it fills, its first row the region's bottom.
struct Blurred {
    unsigned texture = 0;
    float u = 0, v = 0;
};

class Passes {
public:
    // Binds framebuffers through `damage` and counts into `stats`; draws text from `atlas`.
    Passes(Damage const& damage, FrameStats& stats, GlyphAtlas const& atlas);
    Passes(Passes const&) = delete;
    Passes& operator=(Passes const&) = delete;
    ~Passes();

    // In the current context: links the plain quad's program, so a driver that cannot
    // build the window's shaders refuses the window at once, and makes the vertex
    // arrays, buffers and samplers.
    Result<void> create();

    // Draws the set's batches in order into the bound framebuffer, a frame `width` ×
    // `height`, cut to the changed rectangles where the frame is drawn only there, and
    // empties the set.
    void draw(BatchSet& set, int width, int height);

    // Blurs with `sigma` the `w` × `h` pixels at `x`, `y` (GL's rows from the bottom) of
    // `framebuffer`, bound through the damage; leaves the blur's last target bound.
    Blurred blur(unsigned framebuffer, int x, int y, int w, int h, float sigma);
    // Gives back the blur's targets, each up to the size of the frame.
    void release_blur_targets();
    // See `Renderer::warm_new_programs`.
    void warm_new_programs();
    // See `Renderer::before_building`.
    void before_building(std::function<void()> call) { m_programs.before_building = std::move(call); }

private:
    void count(Batch const& batch, std::size_t instances, double pixels);
    void give_back_compiler_memory();
    // The bit of a drawing state among a program's states: opaque or blended, sampling
    // its picture nearest or smoothly.
    static constexpr std::uint8_t state_bit(bool opaque, bool nearest) {
        return static_cast<std::uint8_t>(1u << (int(opaque) * 2 + int(nearest)));
    }
    void blur_pass_region(Target& into, int w, int h, Texture const& from, float u, float v, float step_x,
                          float step_y, float sigma);

    Damage const& m_damage;
    FrameStats& m_stats;
    GlyphAtlas const& m_atlas;
    Programs m_programs{m_stats};
    unsigned m_vertex_array = 0;
    unsigned m_corner_buffer = 0;
    // The batches' quads: their corners and the indices of their triangles.
    unsigned m_quad_array = 0;
    unsigned m_quad_buffer = 0;
    unsigned m_quad_indices = 0;
    // The driver is a software rasteriser, whose queued draws live in the process's memory.
    bool m_software = false;
    std::size_t m_quad_index_room = 0;   // quads the index buffer holds
    std::size_t m_quad_buffer_room = 0;  // bytes the vertex buffer holds
    std::vector<Vertex> m_staging;
    // Of each batch drawn, the instances drawn (its own, or their parts in the changed
    // rectangles) and their pixels.
    std::vector<std::size_t> m_drawn_counts;
    std::vector<double> m_drawn_pixels;
    unsigned m_linear_sampler = 0;
    unsigned m_nearest_sampler = 0;
    Target m_blur_source, m_blur_across, m_blur_down;
    // On a software rasteriser, the programs built since they were last warmed, and of
    // each the states it was drawn in since it was built and a texture it drew.
    std::uint32_t m_unwarmed = 0;
    std::array<std::uint8_t, program_count> m_drawn_states{};
    std::array<unsigned, program_count> m_drawn_texture{};
};

}  // namespace varneth::ui::render
