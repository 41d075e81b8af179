// Checks a package's `mod.wasm`: the bytes are the ones the manifest names, and the
// module is a valid member of the game's shared group of WebAssembly mods (built for
// dynamic linking, importing only what the group and the game provide, exporting the
// three entry points). A module whose digest passed once is not validated again for
// the rest of the process.
// Thread rule: call from any thread. The passed-digest set is process-wide behind one
// mutex, held only for lookup and insertion, never while hashing or validating.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varneth::mod_package::files {

// The outcome of a module check, by the codes `wasm_failure_text` words; the first
// two are the package reader's own.
enum class WasmCheck : std::uint8_t {
    DeclaredButMissing = 0,  // a [wasm] table without mod.wasm
    MissingTable = 1,        // mod.wasm without a [wasm] table
    TooLarge = 2,
    NotWasm = 3,
    Invalid = 4,
    DigestMismatch = 5,
    Passed = 255,
};

inline constexpr std::size_t k_mod_wasm_size_limit = 64u << 20;

// SHA-512 of the bytes, 128 lower-case hexadecimal digits.
std::string wasm_sha512_hex(std::string_view bytes);

// Size, magic, digest (compared byte for byte, so the expected text must be lower
// case), then the cache, then full validation for a digest not seen before.
WasmCheck check_mod_wasm_cached(std::string_view expected_sha512, std::string_view module);

// Full validation and the shared-group rules; Passed or Invalid. Never cached.
WasmCheck validate_mod_wasm(std::string_view module);

// How many validations `check_mod_wasm_cached` has started in this process, so a
// caller can see that a cached module was not validated again.
std::uint64_t wasm_validation_count();

}  // namespace varneth::mod_package::files
