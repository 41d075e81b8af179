// The TOML table type that headers name, declared without toml++'s thousand-line
// forward header; sources that use it include the whole library. It names toml++ 3's
// versioned namespace: were the library's to differ, `toml::table` would be ambiguous
// where both are seen, a compile error rather than a silent mismatch.
#pragma once

namespace toml {
inline namespace v3 {
class table;
}
}  // namespace toml
