// The preparation carries no generated code: nothing to build ahead.
fn main() {}
