fn post(input: PostInput) -> vec4<f32> {
    return input.color;
}
fn material(input: MaterialInput) -> Surface {
    if input.albedo.a < 0.1 { discard; }
    return Surface(input.albedo);
}
