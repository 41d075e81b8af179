#[a] pub unsafe auto trait Tick {}
auto trait Plain {}
pub(in crate::x) macro outer($x:expr) { macro inner {} $x }
macro arms { ($a:tt) => { '}' } }
fn f() { macro local() {} m!(&'a x, <'b>); }
macro broken(
