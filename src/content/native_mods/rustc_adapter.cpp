#include "content/native_mods/rustc_adapter.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "content/native_mods/build_tool_records.hpp"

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
    if (auto plan = rustc_adapter_run(args)) {
        return plan;
    }
    if (auto command = internals_check_command(args)) {
        return run_compiler(std::move(*command));
    }
    return std::nullopt;
}

std::optional<int> rustc_adapter_run(std::span<char const* const> args) {
    auto plan_path = base::env_value("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN");
    if (!plan_path) {
        return std::nullopt;
    }
    auto refuse = [](std::string const& why) {
        fmt::print(stderr, "rustc adapter: {}\n", why);
        return 1;
    };
    auto text = base::read_whole_file(*plan_path);
    if (!text) {
        return refuse(text.error());
    }
    auto plan = read_rustc_plan(*text);
    if (!plan) {
        return refuse(fmt::format("{}: {}", *plan_path, plan.error()));
    }
    std::vector<std::string> command(args.begin() + std::min<std::size_t>(1, args.size()), args.end());
    // A workspace wrapper stays in front of the compiler it wraps.
    std::size_t compiler_at = 0;
    if (plan->workspace_wrapper && !command.empty() && command.front() == plan->workspace_wrapper->string()) {
        compiler_at = 1;
    }
    if (command.size() <= compiler_at) {
        return refuse("no compiler to run");
    }
    // Only the pinned compiler compiles a native build.
    if (command[compiler_at] != plan->rustc.string()) {
        return refuse(fmt::format("{} is not the pinned compiler {}", command[compiler_at], plan->rustc.string()));
    }
    auto value_after = [&](std::string_view flag) -> std::optional<std::string> {
        for (std::size_t at = compiler_at + 1; at < command.size(); ++at) {
            if (command[at] == flag && at + 1 < command.size()) {
                return command[at + 1];
            }
            if (command[at].starts_with(std::string(flag) + "=")) {
                return command[at].substr(flag.size() + 1);
            }
        }
        return std::nullopt;
    };
    auto manifest = base::env_value("CARGO_MANIFEST_DIR");
    Bindings const* bindings = nullptr;
    if (manifest) {
        auto key = std::filesystem::path(*manifest).lexically_normal();
        if (!key.has_filename() && key.has_parent_path()) {
            key = key.parent_path();
        }
        if (auto found = plan->crates.find(key); found != plan->crates.end()) {
            bindings = &found->second;
        }
    }
    if (bindings && value_after("--target") == plan->target && value_after("--crate-type") != "proc-macro") {
        for (auto const& folder : plan->search) {
            command.insert(command.end(), {"-L", "dependency=" + folder.string()});
        }
        command.insert(command.end(), {"-L", "native=" + plan->native.string(), "-C", "prefer-dynamic"});
        for (auto const& [name, path] : bindings->externs) {
            command.insert(command.end(), {"--extern", name + "=" + path.string()});
        }
        for (auto const& argument : bindings->link_args) {
            command.insert(command.end(), {"-C", "link-arg=" + argument});
        }
    }
    if (plan->cache_wrapper) {
        command.insert(command.begin(), plan->cache_wrapper->string());
    }
    return run_compiler(std::move(command));
}

}  // namespace varneth::native_mods
