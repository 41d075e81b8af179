// Every kind of module-scope declaration, in an order that uses names before they
// are declared.
diagnostic(off, derivative_uniformity);

const_assert LIMIT > 4;
alias Colour = vec4f;
alias Counts = array<u32, LIMIT>;
const LIMIT: u32 = 8u;
const HALF = 0.5;
const MASK = 0xffu << 4u;
override quality: u32 = 2u;
@id(3) override strength: f32;
override enabled = true;

struct Frame {
    @size(16) time: f32,
    @align(16) tint: vec3<f32>,
    counts: Counts,
}

struct Particles {
    count: atomic<u32>,
    positions: array<vec4<f32>>,
}

@group(0) @binding(0) var<uniform> frame: Frame;
@group(0) @binding(1) var<storage, read_write> particles: Particles;
@group(0) @binding(2) var<storage> readonly_values: array<f32, 4>;
@group(1) @binding(0) var colour_map: texture_2d<f32>;
@group(1) @binding(1) var colour_sampler: sampler;
@group(1) @binding(2) var depth_map: texture_depth_2d;
@group(1) @binding(3) var shadow_sampler: sampler_comparison;
@group(1) @binding(4) var storage_image: texture_storage_2d<rgba8unorm, write>;
@group(1) @binding(5) var volume: texture_3d<f32>;
@group(1) @binding(6) var layers: texture_2d_array<u32>;
@group(1) @binding(7) var sky_box: texture_cube<f32>;
var<private> seed: u32 = 7u;
var<workgroup> shared_sums: array<u32, 64>;

fn shade(colour: Colour) -> Colour {
    return colour * HALF;
}
