// Ray queries, allowed only under the ray-query capability.
enable wgpu_ray_query;

@group(0) @binding(0) var scene: acceleration_structure;

fn hits(origin: vec3f, direction: vec3f) -> bool {
    var query: ray_query;
    rayQueryInitialize(&query, scene, RayDesc(RAY_FLAG_TERMINATE_ON_FIRST_HIT, 0xffu, 0.01, 100.0, origin, direction));
    rayQueryProceed(&query);
    let hit = rayQueryGetCommittedIntersection(&query);
    return hit.kind != RAY_QUERY_INTERSECTION_NONE;
}
