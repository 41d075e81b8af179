// Times the mod.wasm check on a generated 50 MiB shared-group module, first and cached,
// beside `sha512sum` of the same bytes, and prints the extra memory the check took.
// Targets: the first check within 3x sha512sum, the cached one within 1.2x, under
// 64 MiB more memory.
#include "../bench_measure.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mod_package/files/wasm_check.hpp"

namespace {

std::string leb(std::uint64_t value) {
    std::string out;
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        out.push_back(static_cast<char>(b | (value ? 0x80 : 0)));
    } while (value);
    return out;
}

std::string name(std::string_view text) { return leb(text.size()) + std::string(text); }

std::string section(int id, std::string const& payload) {
    return std::string(1, static_cast<char>(id)) + leb(payload.size()) + payload;
}

// Functions of type (i32) -> i32 whose bodies loop over memory, about 1 KiB each.
std::string generated_module(std::size_t target_size) {
    std::string chunk;
    // local.get 0, i32.load, local.get 1, i32.add, local.set 1,
    // block, loop, local.get 0, i32.eqz, br_if 1, local.get 0, i32.const 1, i32.sub,
    // local.set 0, end, end, local.get 1, f64.convert_i32_s, i32.trunc_sat_f64_s, drop
    chunk += std::string("\x20\x00\x28\x02\x00\x20\x01\x6a\x21\x01", 10);
    chunk += std::string("\x02\x40\x03\x40\x20\x00\x45\x0d\x01\x20\x00\x41\x01\x6b\x21\x00\x0b\x0b", 18);
    chunk += std::string("\x20\x01\xb7\xfc\x02\x1a", 6);
    std::string body = leb(1) + leb(1) + "\x7f";
    while (body.size() < 1000) {
        body += chunk;
    }
    body += std::string("\x20\x01\x0b", 3);
    std::string sized_body = leb(body.size()) + body;
    std::size_t count = target_size / sized_body.size();

    std::string out("\0asm\x01\0\0\0", 8);
    std::string info = leb(16) + leb(4) + leb(0) + leb(0);
    out += section(0, name("dylink.0") + "\x01" + leb(info.size()) + info);
    out += section(1, leb(1) + std::string("\x60\x01\x7f\x01\x7f", 5));
    out += section(2, leb(1) + name("env") + name("memory") + std::string("\x02\x00\x01", 3));
    std::string functions = leb(count);
    functions.append(count, '\0');
    out += section(3, functions);
    std::string exports = leb(3);
    for (char const* entry : {"varneth_in", "varneth_hook", "varneth_layout"}) {
        exports += name(entry) + '\0' + leb(0);
    }
    out += section(7, exports);
    std::string code = leb(count);
    code.reserve(count * sized_body.size() + 16);
    for (std::size_t i = 0; i < count; ++i) {
        code += sized_body;
    }
    out += section(10, code);
    return out;
}

using varneth::bench::max_resident_kib;
using varneth::bench::seconds_since;

}  // namespace

int main() {
    using namespace varneth::mod_package::files;
    std::string module = generated_module(50u << 20);
    std::string digest = wasm_sha512_hex(module);
    std::string path = "/tmp/varneth-wasm-bench.wasm";
    std::ofstream(path, std::ios::binary) << module;

    auto start = std::chrono::steady_clock::now();
    if (std::system(("sha512sum " + path + " > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "sha512sum failed\n");
        return 1;
    }
    double floor = seconds_since(start);

    long memory_before = max_resident_kib();
    start = std::chrono::steady_clock::now();
    WasmCheck first = check_mod_wasm_cached(digest, module);
    double first_time = seconds_since(start);
    start = std::chrono::steady_clock::now();
    WasmCheck cached = check_mod_wasm_cached(digest, module);
    double cached_time = seconds_since(start);
    long memory_more = max_resident_kib() - memory_before;
    std::remove(path.c_str());

    std::printf("module: %.1f MiB, %s\n", module.size() / 1048576.0,
                first == WasmCheck::Passed && cached == WasmCheck::Passed ? "passed" : "REFUSED");
    std::printf("sha512sum: %.3f s\n", floor);
    std::printf("first check: %.3f s (%.2fx, target 3x)\n", first_time, first_time / floor);
    std::printf("cached check: %.3f s (%.2fx, target 1.2x)\n", cached_time, cached_time / floor);
    std::printf("memory: %.1f MiB more (target under 64)\n", memory_more / 1024.0);
    return first == WasmCheck::Passed ? 0 : 1;
}
