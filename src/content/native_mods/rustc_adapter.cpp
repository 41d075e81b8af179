#include "content/native_mods/rustc_adapter.hpp"

#include <fmt/core.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/env.hpp"
#include "base/process.hpp"

namespace varneth::native_mods {

namespace {

// The compiler and its arguments when cargo started this process as the internals
// check's wrapper: the check's variable set and the first argument exactly the
// compiler RUSTC names (no path is normalised, so nothing else is taken for it).
std::optional<std::vector<std::string>> internals_check_command(std::span<char const* const> args) {
    auto mod = base::env_value("VARNETH_INTERNALS_CHECK_MOD");
    if (!mod || args.size() < 2) {
        return std::nullopt;
    }
    auto compiler = base::env_value("RUSTC");
    if (!compiler || std::string_view(args[1]) != *compiler) {
        return std::nullopt;
    }
    std::vector<std::string> command(args.begin() + 1, args.end());
    // Deprecation warnings forced on for the one crate the check looks at, never for
    // its dependencies or the game's crates.
    if (base::env_value("CARGO_MANIFEST_DIR") == mod) {
        command.emplace_back("--force-warn=deprecated");
    }
    return command;
}

// The compiler run with the wrapper's streams, environment and folder; its exit code
// is the wrapper's, so cargo sees a failure exactly as the compiler gave it.
int run_compiler(std::vector<std::string> command) {
    base::ChildSpec spec;
    spec.program = command.front();
    spec.args.assign(command.begin() + 1, command.end());
    spec.group = base::ProcessGroup::Launchers;
    auto child = base::spawn(spec, FailureText::ReasonOnly);
    if (!child) {
        fmt::print(stderr, "rustc: {}\n", child.error());
        return 1;
    }
    auto status = child->wait();
    if (!status || status->signal) {
        return 1;
    }
    return status->code;
}

}  // namespace

std::optional<int> rustc_adapter_main(std::span<char const* const> args) {
    if (base::env_value("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN")) {
        // FIXME: compiling native mods on a build plan comes with the native build
        // itself; until then the wrapper refuses plainly instead of pretending to.
        fmt::print(stderr, "varneth-launcher: the native-mod compiler wrapper is not built yet\n");
        return 1;
    }
    if (auto command = internals_check_command(args)) {
        return run_compiler(std::move(*command));
    }
    return std::nullopt;
}

}  // namespace varneth::native_mods
