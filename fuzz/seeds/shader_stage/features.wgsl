struct Acc {
    sum: vec3<f32>,
    count: u32,
}
fn fold(values: array<f32, 4>, k: i32) -> f32 {
    var total = 0.0;
    var n = k;
    for (var i = 0; i < 4; i++) {
        switch i % 3 {
            case 0: { total += values[i]; }
            case 1, 2: { total -= values[i] * 0.5; }
            default: {}
        }
        if total > 10.0 { break; }
    }
    loop {
        total *= 0.5;
        if total < 1.0 || n > 8 { break; }
        continuing { n += 1; }
    }
    while n < 3 { n++; }
    return total + f32(n);
}
fn post(input: PostInput) -> vec4<f32> {
    let m = mat3x3<f32>(vec3<f32>(1.0, 0.0, 0.0), vec3<f32>(0.0, 1.0, 0.0), vec3<f32>(0.0, 0.0, 1.0));
    var acc: Acc;
    acc.sum = m * input.color.rgb;
    acc.count = countOneBits(bitcast<u32>(input.depth)) + firstLeadingBit(7u);
    let d = depth_at(input.uv);
    let back = unpack4x8unorm(pack4x8unorm(input.color));
    let f = fold(array<f32, 4>(1.0, 2.0, d, back.x), i32(acc.count));
    let e = frexp(f);
    let s = surface_at(vec2<i32>(input.pixel));
    return vec4<f32>(acc.sum * f32(e.exp) + fract(e.fract) + smoothstep(0.0, 1.0, d) * select(0.0, 1.0, s.present), 1.0);
}
