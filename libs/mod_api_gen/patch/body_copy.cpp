/*
 * Decides whether a function body may be copied elsewhere by walking its statements in source
 * order and stopping at the first construct that would change meaning. Macro calls are judged by
 * name and all other nodes by kind, at any depth. Both visitors share one `BodyCopyCheck`, whose
 * `why` is set at most once and then ends the search.
 */
#include "mod_api_gen/patch/body_copy.hpp"

#include <array>

#include <fmt/core.h>

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// Written without the `!`, since they are compared with the identifier of the macro's path.
constexpr std::array<std::string_view, 9> k_place_macros{"env",         "file",        "line",
                                                         "column",      "include",     "option_env",
                                                         "module_path", "include_str", "include_bytes"};

// The state of one walk over a body: the first reason found, and the game macros that
// the copied function's module path does not define (null: none are).
struct BodyCopyCheck {
    std::optional<std::string> why;
    std::set<std::string> const* restricted_macros = nullptr;

    void body_copy_check_visit_item(Node node);
    void body_copy_check_visit_macro(Node node);
};

// A `const` is not among the refused kinds: `{ const C: u8 = 1; }` passes, while a `static` does
// not, even inside a nested function.
void BodyCopyCheck::body_copy_check_visit_item(Node node) {
    if (why) {
        return;
    }
    if (node.is("impl_item")) {
        why = "its body implements a trait or type: a copy would implement it twice";
    } else if (node.is("macro_definition")) {
        why = "its body defines a `macro_rules!`, which moves with different hygiene";
    } else if (node.is("static_item")) {
        why = "its body declares a `static`: a copy would have a second one";
    }
}

void BodyCopyCheck::body_copy_check_visit_macro(Node node) {
    Node path = node.field("macro");
    // So `file!()` is refused and `core::file!()` is not.
    if (why || !path || !path.is("identifier")) {
        return;  // only a one-segment path is tested by name
    }
    std::string name(path.text());
    if (std::find(k_place_macros.begin(), k_place_macros.end(), name) != k_place_macros.end()) {
        why = fmt::format("its body uses `{}!`, which means something else outside the game's source", name);
    } else if (name == "thread_local") {
        why = "its body declares a thread-local: a copy would have a second one";
    } else if (restricted_macros != nullptr && restricted_macros->contains(name)) {
        why = fmt::format("its body uses `{}!`, a macro defined outside its module's path", name);
    }
}

}  // namespace

std::optional<std::string> body_copy_refusal(Node body, std::set<std::string> const* restricted_macros) {
    BodyCopyCheck check{std::nullopt, restricted_macros};
    for (Node statement : body.named_children()) {
        rs::walk(statement, [&](Node node) {
            if (check.why) {
                return rs::Descend::No;  // the first reason stands; nothing later can change it
            }
            if (node.is("macro_invocation")) {
                check.body_copy_check_visit_macro(node);
            } else {
                check.body_copy_check_visit_item(node);
            }
            return check.why ? rs::Descend::No : rs::Descend::Yes;
        });
        // Descend::No only keeps the walk from going deeper within this statement; leaving the
        // outer loop takes a check of its own.
        if (check.why) {
            break;
        }
    }
    // A member of a local is not moved on return by itself, hence the explicit move. It is empty
    // when nothing was found.
    return std::move(check.why);
}

}  // namespace varneth::mod_api_gen
