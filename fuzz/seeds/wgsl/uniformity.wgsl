// Derivatives, implicit-LOD sampling and barriers where every invocation takes the
// same path, and a diagnostic filter that lets derivatives stand anywhere.
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var<uniform> settings: vec4<f32>;
var<workgroup> tile: array<f32, 64>;

fn shade(uv: vec2<f32>) -> vec4<f32> {
    // A condition on a uniform value keeps the flow uniform.
    if settings.x > 0.5 {
        return textureSample(t, s, uv);
    }
    return textureSampleLevel(t, s, uv, 0.0);
}

@fragment fn f(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
    let slope = dpdx(uv.x);
    var color = shade(uv);
    if uv.y > 0.5 {
        // Sampling at an explicit level needs no uniformity.
        color += textureSampleLevel(t, s, uv, 1.0) * slope;
    }
    return color;
}

@diagnostic(off, derivative_uniformity)
@fragment fn g(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
    if uv.x > 0.5 { return textureSample(t, s, uv); }
    return vec4<f32>(0.0);
}

@compute @workgroup_size(64) fn c(@builtin(local_invocation_index) i: u32, @builtin(workgroup_id) group: vec3<u32>) {
    tile[i] = f32(i);
    // workgroup_id is the same for the whole group.
    for (var step = 1u; step < 64u + group.x * 0u; step = step * 2u) {
        workgroupBarrier();
        if i % (step * 2u) == 0u { tile[i] += tile[i + step]; }
    }
    let total = workgroupUniformLoad(&tile[0]);
    if total > 1.0 { storageBarrier(); }
}
