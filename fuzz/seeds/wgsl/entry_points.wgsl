// The three stages with their inputs and outputs, texture reads and barriers.
struct VertexOutput {
    @builtin(position) position: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) @interpolate(flat) layer: u32,
}

@group(0) @binding(0) var colour_map: texture_2d<f32>;
@group(0) @binding(1) var colour_sampler: sampler;
@group(0) @binding(2) var<storage, read_write> sums: array<atomic<u32>, 4>;
var<workgroup> scratch: array<u32, 64>;

@vertex
fn vertex_main(@builtin(vertex_index) index: u32) -> VertexOutput {
    var out: VertexOutput;
    out.position = vec4f(f32(index), 0.0, 0.0, 1.0);
    out.uv = vec2f(0.5);
    out.layer = index;
    return out;
}

fn cut(alpha: f32) {
    if alpha < 0.5 { discard; }
}

@fragment
fn fragment_main(input: VertexOutput) -> @location(0) vec4<f32> {
    let colour = textureSample(colour_map, colour_sampler, input.uv);
    cut(colour.a);
    let size = textureDimensions(colour_map);
    let texel = textureLoad(colour_map, vec2<i32>(size / 2u), 0);
    return colour * dpdx(input.uv.x) + texel;
}

@compute @workgroup_size(8, 8, 1)
fn compute_main(@builtin(local_invocation_index) index: u32, @builtin(global_invocation_id) id: vec3<u32>) {
    scratch[index] = id.x;
    workgroupBarrier();
    atomicAdd(&sums[index % 4u], scratch[63u - index]);
}
