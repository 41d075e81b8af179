/*
 * Writes a Rust `impl` block as text, one line per host method, with a body chosen by the method's
 * receiver. Reading methods forward through `self.game`, and those named in the row table first
 * test whether the entity is the host's own. The receiver decides before the arguments are looked
 * at, and the first refused method fails the whole block, so no partial text comes back.
 */
#include "mod_api_gen/equip_host.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;

namespace {

// `guard` and `answer` are Rust expressions pasted as they stand into the method body. The names
// they use (`entity`, `living`, `slot`, `hand`) must therefore be the trait method's own parameter
// names, or the generated code does not compile.
struct RowAnswer {
    std::string_view method;
    std::string_view guard;
    std::string_view answer;
};

constexpr RowAnswer k_row_answers[] = {
    {"living", "entity", "self.row.living.then_some(LivingRef::new(entity))"},
    {"living_equipment", "living.entity()", "self.equipment(slot)"},
    {"living_hand_item", "living.entity()",
     "self.equipment(match hand { Hand::Main => EquipmentSlot::MainHand, Hand::Off => EquipmentSlot::OffHand })"},
    {"entity_kind", "entity", "self.row.kind"},
    {"entity_position", "entity", "self.row.position"},
    {"living_alive", "living.entity()", "self.row.alive"},
    {"living_health", "living.entity()", "self.row.health"},
    {"living_max_health", "living.entity()", "self.row.max_health"},
};

// "let _ = {pattern};" for a typed parameter; the receiver is passed over before this.
std::string discard_binding(TypedParameter const& parameter) {
    // In Rust `let _ = name;` counts as a use, so a panicking body draws no unused-variable
    // warning for the parameters it ignores.
    return fmt::format("let _ = {};", rs::print(parameter.pattern));
}

// The parameters after the receiver, each by its name, joined with ", ".
Result<std::string> equip_forward_arguments(rs::Node function, std::string const& m) {
    // A destructured parameter such as `(x, y)` has no single name to pass on and fails here with
    // the method's name in the message.
    auto names = TRY(parameter_names(m, function.field("parameters")));
    return fmt::format("{}", fmt::join(names, ", "));
}

}  // namespace

std::string discard_statements(rs::Node function) {
    std::string out;
    for (auto const& parameter : typed_parameters(function.field("parameters"))) {
        out += discard_binding(parameter);
    }
    return out;
}

Result<std::string> equipment_host_block(std::string_view trait_name, std::vector<HostMethod> const& methods) {
    // The lint turns a forward that would only call itself into a compile error.
    std::string out = fmt::format(
        "#[deny(unconditional_recursion)] impl mod_api::prelude::{} for crate::game::equip_host::EquipHost<'_, '_> {{\n",
        trait_name);
    for (auto const& method : methods) {
        rs::Node function = method.function.node;
        std::string const& m = method.name;
        std::string signature = rs::print(signature_tokens(function));
        rs::Node self = receiver(function);
        // A function without a receiver comes here with an empty node and goes on to the refusal
        // below. Mutating methods leave before their arguments are named, so a parameter pattern
        // that a forward refuses does not stop them.
        if (receiver_is_mut(self)) {
            out += fmt::format("{} {{ {} panic!(\"mutable access through an observation-only equipment Host\") }}\n",
                               signature, discard_statements(function));
            continue;
        }
        if (!self) {
            // The forward passes the game as the receiver; without one it would not compile.
            return fail("{}: a host method without a receiver can't be forwarded", m);
        }
        std::string arguments = TRY(equip_forward_arguments(function, m));
        // The comma belongs to the tail, so no arguments give `(self.game)` and one gives
        // `(self.game,living)`.
        std::string tail = arguments.empty() ? std::string() : fmt::format(",{}", arguments);
        std::string call = fmt::format("<Game<'_> as mod_api::prelude::{}>::{}(self.game{})", trait_name, m, tail);
        std::string prefix;
        // The method names in the table differ, so at most one row fills the prefix; without a
        // match it stays empty. The access check is written ahead of the early return because that
        // path never reaches the forwarded call.
        for (auto const& row : k_row_answers) {
            if (row.method == m) {
                prefix = fmt::format(
                    "if {}==self.row.entity {{ mod_api::__private::check_access({},mod_api::__private::LoadAccess::"
                    "WorldOnly); return {}; }}",
                    row.guard, base::quoted_text(m), row.answer);
            }
        }
        out += fmt::format("{} {{ {} {} }}\n", signature, prefix, call);
    }
    out += "}\n";
    return out;
}

}  // namespace varneth::mod_api_gen
