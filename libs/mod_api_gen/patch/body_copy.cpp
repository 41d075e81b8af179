#include "mod_api_gen/patch/body_copy.hpp"

#include <array>

#include <fmt/core.h>

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

constexpr std::array<std::string_view, 9> k_place_macros{"env",         "file",        "line",
                                                         "column",      "include",     "option_env",
                                                         "module_path", "include_str", "include_bytes"};

std::optional<std::string> item_reason(Node node) {
    if (node.is("impl_item")) {
        return "its body implements a trait or type: a copy would implement it twice";
    }
    if (node.is("macro_definition")) {
        return "its body defines a `macro_rules!`, which moves with different hygiene";
    }
    if (node.is("static_item")) {
        return "its body declares a `static`: a copy would have a second one";
    }
    return std::nullopt;
}

std::optional<std::string> macro_reason(Node node, std::set<std::string> const* restricted) {
    Node path = node.field("macro");
    if (!path || !path.is("identifier")) {
        return std::nullopt;  // only a one-segment path is tested by name
    }
    std::string name(path.text());
    if (std::find(k_place_macros.begin(), k_place_macros.end(), name) != k_place_macros.end()) {
        return fmt::format("its body uses `{}!`, which means something else outside the game's source", name);
    }
    if (name == "thread_local") {
        return "its body declares a thread-local: a copy would have a second one";
    }
    if (restricted != nullptr && restricted->contains(name)) {
        return fmt::format("its body uses `{}!`, a macro defined outside its module's path", name);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> body_copy_refusal(Node body, std::set<std::string> const* restricted_macros) {
    std::optional<std::string> why;
    for (Node statement : body.named_children()) {
        rs::walk(statement, [&](Node node) {
            if (why) {
                return rs::Descend::No;
            }
            why = node.is("macro_invocation") ? macro_reason(node, restricted_macros) : item_reason(node);
            return why ? rs::Descend::No : rs::Descend::Yes;
        });
        if (why) {
            break;
        }
    }
    return why;
}

}  // namespace varneth::mod_api_gen
