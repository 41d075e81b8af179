fn material(input: MaterialInput) -> Surface {
    let n = block_normal_map(input.uv);
    var c = input.albedo * block_texture(input.uv);
    if c.a < 0.0 { c = vec4<f32>(0.0); }
    set_surface(input.normal, n.x, shadow_position(input.position).z);
    return Surface(c * select(0.5, 1.0, input.translucent) + vec4<f32>(dpdx(input.uv.x)));
}
