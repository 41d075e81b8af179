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

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <unistd.h>

namespace varneth::native_mods {

namespace fs = std::filesystem;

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
int run_compiler(std::vector<std::string> command, std::optional<std::string_view> hidden = std::nullopt) {
    base::ChildSpec spec;
    if (hidden) {
        // The compiler (or a cache wrapper) must not take itself for the wrapper again.
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            if (!text.starts_with(std::string(*hidden) + "=")) {
                env.emplace_back(text);
            }
        }
        spec.env = std::move(env);
    }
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

std::string sdk_args_hash(std::string_view content) {
    // SipHash-1-3 under an all-zero key over the text and the 0xFF that ends a hashed
    // string, as the build tool hashes a string, so a name never depends on the host.
    std::string bytes(content);
    bytes.push_back(static_cast<char>(0xFF));
    unsigned char key[16] = {};
    std::uint64_t value = 0;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    std::size_t size = 8;
    unsigned int c_rounds = 1;
    unsigned int d_rounds = 3;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t("size", &size),
                           OSSL_PARAM_construct_uint("c-rounds", &c_rounds),
                           OSSL_PARAM_construct_uint("d-rounds", &d_rounds), OSSL_PARAM_construct_end()};
    unsigned char out[8] = {};
    std::size_t written = 0;
    if (context && EVP_MAC_init(context, key, sizeof key, params) == 1 &&
        EVP_MAC_update(context, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size()) == 1 &&
        EVP_MAC_final(context, out, &written, sizeof out) == 1 && written == 8) {
        for (int at = 7; at >= 0; --at) {
            value = (value << 8) | out[at];
        }
    }
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    return fmt::format("{:016x}", value);
}

static std::vector<std::string> sdk_argument_lines(Plan const& plan, CratePlan const& bindings) {
    std::vector<std::string> lines;
    for (auto const& folder : plan.search) {
        lines.insert(lines.end(), {"-L", "dependency=" + folder.string()});
    }
    lines.insert(lines.end(), {"-L", "native=" + plan.native.string(), "-C", "prefer-dynamic"});
    for (auto const& [name, path] : bindings.externs) {
        lines.insert(lines.end(), {"--extern", name + "=" + path.string()});
    }
    for (auto const& argument : bindings.link_args) {
        lines.insert(lines.end(), {"-C", "link-arg=" + argument});
    }
    return lines;
}

std::optional<int> rustc_adapter_run(std::span<char const* const> args) {
    auto plan_path = base::env_value("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN");
    if (!plan_path) {
        return std::nullopt;
    }
    auto refuse = [](std::string const& why) {
        fmt::print(stderr, "{}\n", why);
        return 1;
    };
    auto text = base::read_whole_file(*plan_path);
    if (!text) {
        return refuse(text.error());
    }
    auto plan = read_rustc_plan(*text);
    if (!plan) {
        return refuse(plan.error());
    }
    std::vector<std::string> command(args.begin() + std::min<std::size_t>(1, args.size()), args.end());
    auto manifest = base::env_value("CARGO_MANIFEST_DIR");
    auto plan_folder = fs::path(*plan_path).parent_path();
    if (plan_folder.empty()) {
        return refuse("rustc adapter: the plan has no folder");
    }
    if (command.empty()) {
        return refuse("rustc adapter: missing compiler");
    }
    // A workspace wrapper stays in front of the compiler it wraps.
    std::size_t compiler_at = 0;
    if (plan->workspace_wrapper && fs::path(command.front()) == *plan->workspace_wrapper) {
        compiler_at = 1;
    }
    // Only the pinned compiler compiles a native build.
    if (command.size() <= compiler_at || fs::path(command[compiler_at]) != plan->rustc) {
        return refuse("rustc adapter: compiler is not the pinned toolchain");
    }
    // Only the spelled-out "--target x" form counts: the build tool always passes it so
    // for a cross build, and a joined form is never taken for the plan's target.
    auto value_after = [&](std::string_view flag) -> std::optional<std::string> {
        auto found = std::ranges::find(command, flag);
        if (found == command.end() || found + 1 == command.end()) {
            return std::nullopt;
        }
        return *(found + 1);
    };
    CratePlan const* bindings = nullptr;
    if (manifest) {
        if (auto found = plan->crates.find(plan_crate_key(*manifest)); found != plan->crates.end()) {
            bindings = &found->second;
        }
    }
    if (bindings && value_after("--target") == plan->target && value_after("--crate-type") != "proc-macro") {
        std::string content;
        for (auto const& line : sdk_argument_lines(*plan, *bindings)) {
            content += (content.empty() ? "" : "\n") + line;
        }
        auto hash = sdk_args_hash(content);
        auto file = plan_folder / fmt::format("sdk-args-{}.txt", hash);
        std::error_code error;
        if (!fs::exists(file, error)) {
            // Under a name of this process's own first, so a parallel call never reads
            // a half-written file; the later rename replaces an identical one.
            base::AtomicWrite options;
            options.temp_name = fmt::format("sdk-args-{}.{}.partial", hash, ::getpid());
            options.mode = 0644;
            options.sync_file = base::SyncFile::No;
            options.sync_folder = base::SyncFolder::No;
            options.failure_text = FailureText::ReasonOnly;
            auto written = base::write_file_atomic(file, content, options);
            if (!written) {
                return refuse(written.error());
            }
        }
        command.push_back("@" + file.string());
    }
    if (plan->cache_wrapper) {
        command.insert(command.begin(), plan->cache_wrapper->string());
    }
    return run_compiler(std::move(command), "VARNETH_NATIVE_REGISTRY_RUSTC_PLAN");
}

}  // namespace varneth::native_mods
