// The launcher's compiler-wrapper role alone, for the registry build's tests: the build
// tool starts it as RUSTC_WRAPPER, as it starts the launcher itself.
#include <span>

#include "content/native_mods/rustc_adapter.hpp"

int main(int argc, char** argv) {
    auto status = varneth::native_mods::rustc_adapter_main(std::span<char const* const>(argv, argc));
    return status.value_or(2);
}
