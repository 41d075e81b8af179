// Every statement form, literal suffixes, swizzles, pointers and conversions.
struct Light {
    position: vec3f,
    strength: f32,
}

fn bump(counter: ptr<function, i32>) {
    *counter += 1;
    (*counter)++;
}

fn tally(limit: i32) -> i32 {
    var total = 0;
    var unset: i32;
    let lights = array<Light, 2>(Light(vec3f(0.0), 1.0), Light());
    for (var i = 0; i < limit; i++) {
        total += i;
        if i == 3 { continue; } else if i > 10 { break; } else { total -= 1; }
    }
    loop {
        total--;
        bump(&total);
        continuing {
            unset = total;
            break if total > 100;
        }
    }
    while total < 200 { total = total * 2 + 1; }
    switch total {
        case 1, 2: { total = 0; }
        case 3, default: { }
    }
    _ = lights[1].position.zyx;
    _ = bitcast<u32>(1.5f);
    _ = vec2<f32>(1.0h == 1.0h, false);
    let bits = (0x10u >> 2u) & 3u;
    let hex_float = 0x1.8p1;
    let big = 1e3f;
    let negative = -0x7fffffffi - 1i;
    const local_constant = 4u;
    const_assert local_constant == 4u;
    let mixed = select(1u, bits, limit > 0) ^ ~local_constant;
    total = total % 7 / 1;
    total <<= 1u;
    return total + i32(mixed) + i32(hex_float + big) + negative;
}
