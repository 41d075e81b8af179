#include "content/native_mods/rustc_adapter.hpp"

#include <fmt/core.h>

#include <string_view>

#include "base/env.hpp"

namespace varneth::native_mods {

namespace {

bool started_for_internals_check(std::span<char const* const> args) {
    auto mod = base::env_value("VARNETH_INTERNALS_CHECK_MOD");
    auto compiler = base::env_value("RUSTC");
    auto manifest = base::env_value("CARGO_MANIFEST_DIR");
    return mod && compiler && manifest && args.size() > 1 && std::string_view(args[1]) == *compiler &&
           *manifest == *mod;
}

}  // namespace

std::optional<int> rustc_adapter_main(std::span<char const* const> args) {
    if (base::env_value("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN") || started_for_internals_check(args)) {
        // FIXME: native-mod builds are not built yet; until they are, the wrapper role
        // refuses plainly instead of pretending to compile.
        fmt::print(stderr, "varneth-launcher: the native-mod compiler wrapper is not built yet\n");
        return 1;
    }
    return std::nullopt;
}

}  // namespace varneth::native_mods
