struct RayState { n: u32 }
fn ray_step(c: RayCandidate, state: ptr<function, RayState>) -> u32 {
    (*state).n += 1u;
    return select(RAY_PASS, RAY_STOP, candidate_stops(c));
}
fn post(input: PostInput) -> vec4<f32> {
    var s: RayState;
    let hit = trace_step(vec3<f32>(0.0), vec3<f32>(0.0, 1.0, 0.0), 8.0, RAY_SOLID, &s);
    return input.color * hit.tint * f32(ray_light_count());
}

