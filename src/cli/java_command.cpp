// The `java` command: lists the Java runtimes Minecraft: Java Edition instances can use
// (Mojang's that Varneth downloaded, then the computer's own), and `java install`
// downloads one of Mojang's runtimes, printing its progress on standard error.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/minecraft/java_runtime.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

// Where a runtime came from, as the JSON lists write it: found on the computer, or
// downloaded from the game's publisher.
ordered_json runtime_source_value(bool found_on_computer) { return found_on_computer ? "installed" : "mojang"; }

ordered_json runtime_json(minecraft::JavaInstall const& java) {
    return ordered_json{{"home", java.home.string()},
                        {"version", java.version},
                        {"major", java.major},
                        {"source", runtime_source_value(java.system)}};
}

}  // namespace

RunResult run_java_list(Command const&, bool json) {
    auto runtimes = minecraft::java_runtimes(minecraft::java_runtime_dir());
    for (auto& java : minecraft::find_installed_javas(minecraft::system_java_search())) {
        runtimes.push_back(std::move(java));
    }
    if (json) {
        auto array = ordered_json::array();
        for (auto const& java : runtimes) {
            array.push_back(runtime_json(java));
        }
        TRY(print_json(array));
        return 0u;
    }
    if (runtimes.empty()) {
        print_text("No Java yet. Varneth downloads Mojang's when an instance needs it.\n");
        return 0u;
    }
    std::string text;
    for (auto const& java : runtimes) {
        text += fmt::format("Java {}  ({})\n  {}\n", java.version,
                            java.system ? "installed" : "Mojang's, downloaded by Varneth", java.home.string());
    }
    print_text(text);
    return 0u;
}

RunResult run_java_install(Command const& command, bool json) {
    auto requirement = TRY(minecraft::parse_java_requirement(command[java_args::java]));
    auto source = TRY(minecraft::standard_runtime_source());
    minecraft::MojangJavaPlace place;
    place.runtime_root = minecraft::java_runtime_dir();
    auto java = TRY(minecraft::install_mojang_java(requirement, stderr_line_sink, place, source));
    if (json) {
        TRY(print_json(runtime_json(java)));
        return 0u;
    }
    print_text(fmt::format("Java {} is ready: {}\n", java.version, java.home.string()));
    return 0u;
}


}  // namespace varneth::cli
