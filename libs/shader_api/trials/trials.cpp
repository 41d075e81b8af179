/*
 * Tries a stage module at each option setting and stops at the first override step or entry point
 * that is refused. run_trials may first swap the module for a copy from with_check_override. For
 * each distinct set of constants it then has specialise turn the overrides into constants,
 * validates the result, and gives each entry point to the back ends through one shared
 * Translation. New syntax nodes are appended to the module's lists and linked by their index, so
 * ids handed out earlier stay good.
 */
#include "shader_api/trials/trials.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace varneth::shader_api::trials {

namespace {

wgsl::ExprId add_expression(wgsl::Module& module, wgsl::Expr expr) {
    // Appending leaves existing indices alone: in a module with 7 expressions the new one gets id
    // 7.
    module.exprs.push_back(std::move(expr));
    return static_cast<wgsl::ExprId>(module.exprs.size() - 1);
}

wgsl::StmtId add_statement(wgsl::Module& module, wgsl::Stmt stmt) {
    module.stmts.push_back(std::move(stmt));
    return static_cast<wgsl::StmtId>(module.stmts.size() - 1);
}

}  // namespace

// Works on its own copy of the module, so the caller can specialise the same base again for the
// next trial.
wgsl::Module specialise(wgsl::Module module, std::map<std::string, double, std::less<>> const& constants) {
    for (auto& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::Override) continue;
        auto given = constants.find(decl.name);
        decl.kind = wgsl::DeclKind::Const;
        // Attributes of an override, such as @id, are not allowed on a const and would make the
        // module fail validation.
        decl.attributes.clear();
        // Without a given value the declaration keeps its own initial value. If it has none
        // either, it leaves here as a const without a value, for the validation in run_trials to
        // judge.
        if (given == constants.end()) continue;
        double value = given->second;
        std::string type = decl.type == wgsl::k_none ? "" : wgsl::wgsl_type_name(module, decl.type);
        // The new nodes take the span of the override's name, so an error about the value points
        // at the declaration.
        wgsl::Span span = decl.name_span;
        auto literal = [&](wgsl::ExprKind kind, std::string text) {
            wgsl::Expr expr(kind, span);
            expr.text = std::move(text);
            return add_expression(module, std::move(expr));
        };
        // WGSL number literals carry no sign, so a negative value becomes a unary minus over its
        // magnitude: -3 gives the literal "3" inside a "-" node.
        auto signed_literal = [&](wgsl::ExprKind kind, std::string magnitude) {
            auto id = literal(kind, std::move(magnitude));
            if (value >= 0) return id;
            wgsl::Expr negative(wgsl::ExprKind::Unary, span);
            negative.op = "-";
            negative.operands = {id};
            return add_expression(module, std::move(negative));
        };
        if (type == "bool") {
            decl.value = literal(wgsl::ExprKind::BoolLiteral, value != 0 ? "true" : "false");
        } else if (type == "f32") {
            // Nine significant digits are enough to give back the same f32. The text may lack a
            // point, as 2.0 prints as "2"; the node's kind is what marks it as a float.
            decl.value = signed_literal(wgsl::ExprKind::FloatLiteral, fmt::format("{:.9g}", std::abs(value)));
        } else {
            // Prints without exponent or decimals, so 4294967295 comes out in full.
            decl.value = signed_literal(wgsl::ExprKind::IntLiteral, fmt::format("{:.0f}", std::abs(value)));
        }
    }
    return module;
}

wgsl::Module with_check_override(wgsl::Module module) {
    wgsl::Decl override_decl{};
    override_decl.kind = wgsl::DeclKind::Override;
    override_decl.name = std::string(k_check_override);
    wgsl::Expr bool_type(wgsl::ExprKind::Ident, {});
    bool_type.text = "bool";
    override_decl.type = add_expression(module, std::move(bool_type));
    wgsl::Expr no(wgsl::ExprKind::BoolLiteral, {});
    no.text = "false";
    override_decl.value = add_expression(module, std::move(no));
    for (auto& decl : module.decls) {
        bool entry = std::any_of(decl.attributes.begin(), decl.attributes.end(), [](wgsl::Attribute const& a) {
            return a.name == "vertex" || a.name == "fragment" || a.name == "compute";
        });
        // Helper functions and declarations without a body are left as they are.
        if (decl.kind != wgsl::DeclKind::Function || !entry || decl.body == wgsl::k_none) continue;
        wgsl::Expr read(wgsl::ExprKind::Ident, {});
        read.text = std::string(k_check_override);
        wgsl::Stmt test(wgsl::StmtKind::If, {});
        test.value = add_expression(module, std::move(read));
        // Both branches are appended before the `if` that refers to them, because it needs their
        // ids.
        test.body = {add_statement(module, wgsl::Stmt(wgsl::StmtKind::Block, {}))};
        test.otherwise = add_statement(module, wgsl::Stmt(wgsl::StmtKind::Block, {}));
        wgsl::StmtId head = add_statement(module, std::move(test));
        // Taken only after the last add_statement of this round, since appending may move the
        // statements and leave an earlier reference dangling.
        auto& body = module.stmts[decl.body].body;
        body.insert(body.begin(), head);
    }
    // Added after the loop, because growing `decls` while walking it would invalidate the
    // iteration. WGSL lets functions use module-scope names declared further down, so its place at
    // the end does no harm.
    module.decls.push_back(std::move(override_decl));
    return module;
}

Result<std::vector<std::string>, std::string> run_trials(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                                         TrialSettings const& settings,
                                                         std::vector<Trial> const& trials,
                                                         std::vector<BackEnd> const& back_ends) {
    std::optional<wgsl::Module> copy;
    std::optional<wgsl::ModuleInfo> copy_info;
    if (settings.add_check_override) {
        copy = with_check_override(module);
        // The copy validates with every check and capability, or the fault is ours.
        auto valid = wgsl::validate_module(
            *copy, wgsl::Capabilities{.ray_query = true, .multisampled_shading = true, .cube_array_textures = true});
        if (!valid) return tl::unexpected(valid.error().full_message());
        copy_info = std::move(*valid);
    }
    // Module and info are swapped together, as an info describes only the module it was validated
    // from. The optionals above own the copy for the whole run.
    wgsl::Module const& base = copy ? *copy : module;
    wgsl::ModuleInfo const& base_info = copy_info ? *copy_info : info;
    std::vector<std::string> overrides;
    for (auto const& decl : base.decls) {
        if (decl.kind == wgsl::DeclKind::Override && !decl.name.empty()) overrides.push_back(decl.name);
    }
    std::vector<std::map<std::string, double, std::less<>>> tried;
    for (auto const& trial : trials) {
        std::map<std::string, double, std::less<>> constants;
        for (auto const& name : overrides) {
            // Options that name no override are dropped before settings are compared. If two
            // trials differ only in such an option, both give the same map and the second is
            // skipped.
            if (auto value = trial.values.find(name); value != trial.values.end()) constants.emplace(name, value->second);
        }
        // A module without overrides gives an empty map each time, so it is translated for the
        // first trial only, and its failures carry that trial's label.
        if (std::find(tried.begin(), tried.end(), constants) != tried.end()) continue;
        tried.push_back(constants);
        // A module without overrides is the module validated already.
        std::optional<wgsl::Module> specialised;
        std::optional<wgsl::ModuleInfo> specialised_info;
        if (std::any_of(base.decls.begin(), base.decls.end(),
                        [](wgsl::Decl const& d) { return d.kind == wgsl::DeclKind::Override; })) {
            specialised = specialise(base, constants);
            auto valid = wgsl::validate_module(*specialised, settings.capabilities);
            if (!valid) {
                // Returned as an ordinary result: a refused option setting is a finding about the
                // stage, unlike the error side above.
                return std::vector<std::string>{fmt::format("with the options at their {}, the override step refuses it: {}",
                                                            trial.label, valid.error().full_message())};
            }
            specialised_info = std::move(*valid);
        }
        wgsl::Module const& translated = specialised ? *specialised : base;
        wgsl::ModuleInfo const& translated_info = specialised_info ? *specialised_info : base_info;
        for (auto const& function : translated_info.functions) {
            if (function.stage == wgsl::ShaderStage::None) continue;
            // Made once per entry point, outside the loop over back ends, so that they share its
            // SPIR-V and its `reported` mark.
            Translation translation(translated, translated_info, function.name, function.stage);
            std::vector<std::string> failures;
            for (auto const& back_end : back_ends) {
                // The remaining back ends still run after one refuses, so the result names each
                // that objects to this entry point.
                if (auto error = back_end.translate(translation)) {
                    failures.push_back(fmt::format("with the options at their {}, {} refuses it: {}", trial.label,
                                                   back_end.name, *error));
                }
            }
            // Later entry points and settings are not tried once one has failed.
            if (!failures.empty()) return failures;
        }
    }
    return std::vector<std::string>{};
}

}  // namespace varneth::shader_api::trials
