fn material(input: MaterialInput) -> Surface {
    return Surface(input.albedo * select(1.0, 0.5, trace_any(input.position, input.normal, 4.0)));
}

