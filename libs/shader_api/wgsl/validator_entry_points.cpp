// The WGSL validator's module information (the globals, calls and builtins each
// function reaches) and its entry points: their inputs and outputs and each stage's
// rules.
#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/validator_detail.hpp"

namespace varneth::shader_api::wgsl::validation {

// ---- module information ----

bool Validator::is_global_variable(std::string const& name) const {
    Decl const* decl = global_decl(name);
    // A declaration of another kind, such as a function or a struct, gives false, and so does a
    // name the module does not declare. Locals are not looked at: a caller that cares about
    // shadowing asks `is_local` first.
    return decl && decl->kind == DeclKind::Var;
}

// Adds one expression tree to `out`, for this function alone; calls are only noted by name and
// followed later in `module_information`. Each node visited counts once, but a call's callee is
// read without being visited, so `a + f(b)` counts four: the sum, `a`, the call and `b`. `k_none`
// counts nothing, which lets callers pass optional expressions unchecked.
void Validator::gather_expr(ExprId id, Gathered& out) {
    if (id == k_none) return;
    Expr const& expr = m_module.expr(id);
    ++out.expressions;
    if (expr.kind == ExprKind::Ident) {
        // A local of the same name hides the module's variable, so the answer depends on
        // `m_scopes` holding just the names visible at this point of the walk. The set keeps a
        // view of the name, which lives in the module.
        if (!is_local(expr.text) && is_global_variable(expr.text)) out.globals.insert(expr.text);
        return;
    }
    if (expr.kind == ExprKind::Call) {
        Expr const& callee = m_module.expr(expr.callee);
        std::string const& name = callee.text;
        if (!is_local(name)) {
            // The module's own functions are tried before the builtins, so a name that the module
            // declares as a function is recorded as a call and never as a builtin.
            if (Decl const* decl = global_decl(name); decl && decl->kind == DeclKind::Function) {
                // Each callee is listed once, in the order of first call; a function calls few
                // others, so a linear search does.
                if (std::find(out.calls.begin(), out.calls.end(), name) == out.calls.end()) {
                    out.calls.push_back(name);
                }
            } else if (is_builtin_function(name) || is_ray_query_name(name)) {
                // Unlike `calls`, this keeps an entry for each call, in walk order, so that
                // `stage_rules` can point at the very call that breaks a stage's rule.
                out.builtin_spans.emplace_back(name, expr.span);
                if (is_texture_read(name)) ++out.texture_reads;
                if (takes_texture_and_sampler(name)) {
                    std::size_t first = 0;
                    if (name == "textureGather" && !expr.operands.empty() &&
                        m_module.expr(expr.operands[0]).kind != ExprKind::Ident) {
                        first = 1;
                    }
                    // Guards the two reads below. In `textureGather(1, t, s, uv)` the first
                    // operand is a literal, so `first` is 1, three operands are needed, and the
                    // pair is read from operands 1 and 2; in `textureSample(t, s, uv)` it is
                    // operands 0 and 1.
                    if (expr.operands.size() >= first + 2) {
                        auto const& texture = m_module.expr(expr.operands[first]);
                        auto const& sampler = m_module.expr(expr.operands[first + 1]);
                        // A pair is recorded only when both are written as plain names of
                        // module-scope variables; any other expression in either place gives none.
                        if (texture.kind == ExprKind::Ident && sampler.kind == ExprKind::Ident &&
                            is_global_variable(texture.text) && is_global_variable(sampler.text)) {
                            out.pairs.emplace(texture.text, sampler.text);
                        }
                    }
                }
            }
        }
        // Arguments are walked whatever the callee turned out to be, as they may hold calls and
        // globals of their own: `f(g(x))` records both `f` and `g`.
        for (ExprId argument : expr.operands) gather_expr(argument, out);
        return;
    }
    for (ExprId operand : expr.operands) gather_expr(operand, out);
}

// The block's names live in a scope of their own that is dropped at its end, so a global hidden
// inside the block is seen again after it. Each push in this walk needs its pop, or later
// statements would take globals for locals.
void Validator::gather_block(StmtId id, Gathered& out) {
    m_scopes.emplace_back();
    for (StmtId statement : m_module.stmt(id).body) gather_stmt(statement, out);
    m_scopes.pop_back();
}

// Walks a statement in the order its names come into scope, keeping `m_scopes` in step for
// `gather_expr`. A missing statement (`k_none`), such as an absent `else` or `for` initialiser,
// adds nothing.
void Validator::gather_stmt(StmtId id, Gathered& out) {
    if (id == k_none) return;
    Stmt const& stmt = m_module.stmt(id);
    switch (stmt.kind) {
        case StmtKind::Block: gather_block(id, out); return;
        case StmtKind::Discard:
            // Only the first `discard` in walk order is kept; one span is enough for an error to
            // point at.
            if (!out.discard) out.discard = stmt.span;
            return;
        case StmtKind::If:
            gather_expr(stmt.value, out);
            gather_block(stmt.body[0], out);
            // `otherwise` goes through `gather_stmt` rather than `gather_block`, since it may be
            // absent or another `if`.
            gather_stmt(stmt.otherwise, out);
            return;
        case StmtKind::Switch:
            gather_expr(stmt.value, out);
            for (auto const& clause : stmt.clauses) {
                for (ExprId selector : clause.selectors) gather_expr(selector, out);
                gather_block(clause.body, out);
            }
            return;
        case StmtKind::Loop:
            // The body is walked here instead of through `gather_block`, which would drop its
            // names before the `continuing` block, and that block may use them.
            m_scopes.emplace_back();
            for (StmtId statement : stmt.body) gather_stmt(statement, out);
            if (stmt.continuing != k_none) {
                auto const& continuing = m_module.stmt(stmt.continuing);
                m_scopes.emplace_back();
                for (StmtId statement : continuing.body) gather_stmt(statement, out);
                // Walked before the pop, because the condition of a closing `break if` can use
                // names declared in the `continuing` block.
                gather_expr(continuing.value, out);
                m_scopes.pop_back();
            }
            m_scopes.pop_back();
            return;
        case StmtKind::For:
            // This scope holds the initialiser's name for the condition, the update and the body,
            // and ends with the loop. The update is walked before the body, whose names it must
            // not see; as a result its calls also come before the body's in `calls`.
            m_scopes.emplace_back();
            gather_stmt(stmt.init, out);
            gather_expr(stmt.value, out);
            gather_stmt(stmt.update, out);
            gather_block(stmt.body[0], out);
            m_scopes.pop_back();
            return;
        case StmtKind::While:
            gather_expr(stmt.value, out);
            gather_block(stmt.body[0], out);
            return;
        case StmtKind::Var:
            // The initialiser is walked before the name is added: in `let x = x + 1;` the `x` on
            // the right is still the outer one, and a global `x` is recorded as used.
            gather_expr(stmt.value, out);
            m_scopes.back().emplace(stmt.name, stmt.name_span);
            return;
        default:
            // The remaining kinds need no scope, and whichever of the two expressions a statement
            // lacks is `k_none` and adds nothing.
            gather_expr(stmt.target, out);
            gather_expr(stmt.value, out);
            return;
    }
}

// Works in two passes: first what each function does itself is gathered, then the callees of each
// newly walked function are followed to complete its record. It reads `m_member_reads`, so the
// pass that fills that map has to run before, and it leaves `m_gathered` behind for `stage_rules`.
ModuleInfo Validator::module_information() {
    ModuleInfo info;
    std::map<std::string, Gathered> own;
    if (m_head) {
        // The head's gathered records are needed although its functions are finished, because a
        // later function may call one and must then take over what it uses.
        own = m_head->gathered;
        info.functions = m_head->info.functions;
    }
    std::size_t const from_head = info.functions.size();
    // Runs parallel to `info.functions`: true means the record was already followed through its
    // calls and the second pass leaves it alone. Whatever pushes to one must push to the other.
    std::vector<bool> placed(from_head, true);
    for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
        auto const& decl = m_module.decls[index];
        if (decl.kind != DeclKind::Function) continue;
        if (known(index)) {
            // A placed part's function, as it was alone but where it stands now.
            auto const& where = *m_part_of[index];
            // Moves a span from the part's own text to where the part stands: with an offset of
            // 100, 5 to 12 becomes 105 to 112. An empty span stays as it is, so that "no span"
            // does not turn into a position.
            auto shift = [&](Span span) {
                return span.empty() ? span : Span{span.start + where.offset, span.end + where.offset};
            };
            auto const& part = *where.part;
            // A part holds functions only, so its function records and its declarations share one
            // numbering: with `first_decl` 40, declaration 42 is the part's function 2.
            FunctionInfo function = part.info.functions[index - where.first_decl];
            function.decl = index;
            function.discard_span = shift(function.discard_span);
            // A copy, since the spans are about to be moved and the part's own record must keep
            // its positions for the next module it is placed in.
            Gathered gathered = part.gathered.at(function.name);
            if (gathered.discard) gathered.discard = shift(*gathered.discard);
            for (auto& [name, span] : gathered.builtin_spans) span = shift(span);
            own.emplace(decl.name, std::move(gathered));
            info.functions.push_back(std::move(function));
            placed.push_back(true);
            continue;
        }
        placed.push_back(false);
        Gathered gathered;
        // The parameters get a scope around the body's, so a parameter named like a global hides
        // it throughout the function.
        m_scopes.emplace_back();
        for (auto const& parameter : decl.parameters) {
            m_scopes.back().emplace(parameter.name, parameter.name_span);
        }
        gather_block(decl.body, gathered);
        m_scopes.pop_back();
        FunctionInfo function;
        function.name = decl.name;
        function.decl = index;
        // With several stage attributes the first of this order wins, which only has to hold until
        // `entry_points` refuses such a function.
        function.stage = find_attribute(decl.attributes, "vertex")     ? ShaderStage::Vertex
                         : find_attribute(decl.attributes, "fragment") ? ShaderStage::Fragment
                         : find_attribute(decl.attributes, "compute")  ? ShaderStage::Compute
                                                                       : ShaderStage::None;
        // These three describe the function itself, without its callees. They are copied before
        // `gathered` is moved into `own` below.
        function.calls = gathered.calls;
        function.expressions = gathered.expressions;
        function.texture_reads = gathered.texture_reads;
        own.emplace(decl.name, std::move(gathered));
        info.functions.push_back(std::move(function));
    }
    // Through calls: the module has no recursion (refused above), so a walk over
    // each function's callees ends.
    for (std::size_t at = 0; at < info.functions.size(); ++at) {
        if (placed[at]) continue;
        auto& function = info.functions[at];
        // The views may come from the head's module as well as from this one. They compare by
        // their text, so a global used both by a head function and by this one is listed once.
        std::set<std::string_view> globals;
        std::set<std::pair<std::string_view, std::string_view>> pairs;
        std::set<std::string> members;
        // Keeps a callee from being queued twice: when `f` calls `a` and `b` and both call `c`,
        // `c` is merged once.
        std::set<std::string> seen{function.name};
        std::vector<std::string> work{function.name};
        while (!work.empty()) {
            // A copy, because `pop_back` destroys the string it came from.
            std::string name = work.back();
            work.pop_back();
            // `at` finds each name: `calls` holds only functions the module declares, and `own`
            // has an entry for those of the head, of the parts and of the rest.
            auto const& gathered = own.at(name);
            globals.insert(gathered.globals.begin(), gathered.globals.end());
            pairs.insert(gathered.pairs.begin(), gathered.pairs.end());
            if (auto const* decl = global_decl(name)) {
                // `global_decl` points into `m_module.decls`, so the distance from its start is
                // the declaration's index, the key of `m_member_reads`.
                auto reads = m_member_reads.find(static_cast<std::size_t>(decl - m_module.decls.data()));
                if (reads != m_member_reads.end()) members.insert(reads->second.begin(), reads->second.end());
            }
            // The function's own `discard` is met first and wins. Among callees the list works as
            // a stack, so the last one called comes first: if `f` calls `a` then `b` and both
            // discard, the span is the one in `b`.
            if (gathered.discard && !function.reaches_discard) {
                function.reaches_discard = true;
                function.discard_span = *gathered.discard;
            }
            for (auto const& callee : gathered.calls) {
                if (seen.insert(callee).second) work.push_back(callee);
            }
        }
        // Taken from sets, so the three lists come out sorted and free of duplicates, whatever the
        // order of the calls.
        function.globals.assign(globals.begin(), globals.end());
        function.sampling_pairs.assign(pairs.begin(), pairs.end());
        function.member_reads.assign(members.begin(), members.end());
    }
    m_gathered = std::move(own);
    return info;
}

// ---- entry points ----

bool Validator::has_io(std::vector<Attribute> const& attributes) {
    // `@interpolate` alone does not count, as it gives a value no place in the interface.
    return find_attribute(attributes, "location") || find_attribute(attributes, "builtin");
}

Decl const* Validator::struct_of(ExprId type) const {
    std::string name = type_name(type);
    Decl const* decl = global_decl(name);
    return decl && decl->kind == DeclKind::Struct ? decl : nullptr;
}

bool Validator::has_position(std::vector<Attribute> const& attributes) {
    auto const* builtin = find_attribute(attributes, "builtin");
    // The name is read only when there is exactly one argument.
    return builtin && builtin->arguments.size() == 1 && ident_text(builtin->arguments[0]) == "position";
}

// An attribute on the value itself settles it, even for a struct. Otherwise each member must carry
// its own; a member that is a struct in turn is not looked into. `what` is "input" or "result" and
// only words the message.
void Validator::entry_io(std::vector<Attribute> const& attributes, ExprId type, Span span, char const* what) {
    if (has_io(attributes)) return;
    if (Decl const* decl = struct_of(type)) {
        for (auto const& member : decl->members) {
            if (!has_io(member.attributes)) {
                fail_at(member.name_span,
                        fmt::format("the member `{}` of an entry point's {} needs `@location` or `@builtin`",
                                    member.name, what),
                        "no binding");
            }
        }
        return;
    }
    fail_at(span, fmt::format("an entry point's {} needs `@location` or `@builtin`", what), "no binding");
}

// Covers the functions of the head and the parts too, and stops at the first broken rule, as
// `fail_at` throws.
void Validator::entry_points(ModuleInfo const& info) {
    for (auto const& function : info.functions) {
        auto const& decl = m_module.decls[function.decl];
        int stages = 0;
        for (char const* stage : {"vertex", "fragment", "compute"}) {
            if (find_attribute(decl.attributes, stage)) ++stages;
        }
        auto const* workgroup = find_attribute(decl.attributes, "workgroup_size");
        if (stages > 1) fail_at(decl.name_span, "an entry point has one stage attribute");
        // An ordinary function: it may carry neither a workgroup size nor parameter attributes,
        // and none of the interface or stage rules below apply to it.
        if (function.stage == ShaderStage::None) {
            if (workgroup) fail_at(workgroup->span, "`@workgroup_size` belongs to `@compute` functions");
            for (auto const& parameter : decl.parameters) {
                if (!parameter.attributes.empty()) {
                    fail_at(parameter.attributes[0].span, "only entry points take input attributes");
                }
            }
            continue;
        }
        for (auto const& parameter : decl.parameters) {
            entry_io(parameter.attributes, parameter.type, parameter.name_span, "input");
        }
        if (function.stage == ShaderStage::Compute) {
            if (!workgroup) fail_at(decl.name_span, "a `@compute` function needs `@workgroup_size`");
            // `fail_at` does not return, so `workgroup` is not null from here on.
            if (workgroup->arguments.empty() || workgroup->arguments.size() > 3) {
                fail_at(workgroup->span, "`@workgroup_size` takes one to three sizes");
            }
            for (ExprId size : workgroup->arguments) {
                auto value = constant(size);
                // A size that `constant` cannot evaluate, such as an override, is let through
                // here. One that it can must be an integer of 1 or more, so `0`, `-4` and `1.5`
                // are all refused with this message.
                if (value && (!value->is_integer() || value->integer < 1)) {
                    fail_at(m_module.expr(size).span, "a workgroup size is at least 1");
                }
            }
            if (decl.type != k_none) fail_at(decl.name_span, "a `@compute` function returns nothing");
        } else {
            if (workgroup) fail_at(workgroup->span, "`@workgroup_size` belongs to `@compute` functions");
            if (decl.type != k_none) {
                entry_io(decl.result_attributes, decl.type, decl.name_span, "result");
            }
            if (function.stage == ShaderStage::Vertex) {
                // The position may stand on the result itself or on any member of a returned
                // struct. A function without a result has neither and fails below.
                bool position = has_position(decl.result_attributes);
                if (Decl const* output = decl.type == k_none ? nullptr : struct_of(decl.type)) {
                    for (auto const& member : output->members) position = position || has_position(member.attributes);
                }
                if (!position) {
                    fail_at(decl.name_span, "a `@vertex` function returns `@builtin(position)`",
                            "no position output");
                }
            }
        }
        // Comes after `entry_io`, so a value with no binding at all is reported as that before its
        // type or location is examined.
        interface_values(function.stage, decl);
        stage_rules(function);
    }
}

void Validator::interface_values(ShaderStage stage, Decl const& decl) {
    // Inside this function the name hides `validation::Value`. The attributes are only pointed to;
    // they belong to the module's declarations, which outlive the call.
    struct Value {
        std::vector<Attribute> const* attributes;
        TypePtr type;
    };
    auto flatten = [&](std::vector<Attribute> const& attributes, ExprId type_expr, std::vector<Value>& out) {
        // `m_types` is indexed by type expression and must have been filled by then: a type with
        // no record is passed over and none of its rules are checked.
        TypePtr type = type_expr == k_none ? nullptr : m_types[type_expr];
        if (!type) return;
        // A struct without a binding of its own stands for its members, one level deep. Builtin
        // structs are kept out because `k_builtin_struct` is no index into the module's
        // declarations.
        if (!has_io(attributes) && type->kind == TypeKind::Struct && type->decl != k_builtin_struct) {
            for (auto const& member : m_module.decls[type->decl].members) {
                if (m_types[member.type]) out.push_back(Value{&member.attributes, m_types[member.type]});
            }
            return;
        }
        out.push_back(Value{&attributes, type});
    };
    std::vector<Value> inputs, outputs;
    for (auto const& parameter : decl.parameters) flatten(parameter.attributes, parameter.type, inputs);
    if (decl.type != k_none) flatten(decl.result_attributes, decl.type, outputs);
    char const* stage_name = stage == ShaderStage::Vertex ? "vertex" : stage == ShaderStage::Fragment ? "fragment"
                                                                                                      : "compute";
    for (bool output : {false, true}) {
        // A fresh set for each direction: `@location(0)` may be both an input and an output, but a
        // parameter and a member of an input struct cannot both have it.
        std::set<std::int64_t> locations;
        for (auto const& value : output ? outputs : inputs) {
            if (auto const* builtin = find_attribute(*value.attributes, "builtin")) {
                builtin_value(*builtin, value.type, stage, output, stage_name);
            }
            if (auto const* location = find_attribute(*value.attributes, "location")) {
                TypePtr scalar = scalar_of(value.type);
                // `scalar` is dereferenced only once the type is known to be a scalar or vector.
                // `bool` and `vec2<bool>` pass that first test and are refused by the second.
                bool numeric = (value.type->kind == TypeKind::Vector || is_scalar(value.type->kind)) &&
                               (scalar->kind == TypeKind::F32 || scalar->kind == TypeKind::I32 ||
                                scalar->kind == TypeKind::U32);
                if (!numeric) {
                    fail_at(location->span, fmt::format("`@location` takes a numeric scalar or vector, not `{}`",
                                                        type_text(value.type)),
                            "not numeric");
                }
                // A location whose number cannot be worked out here takes no part in the search
                // for repeats.
                auto number = attribute_integer(*location);
                if (number && !locations.insert(*number).second) {
                    fail_at(location->span, fmt::format("the entry point's {} use `@location({})` twice",
                                                        output ? "outputs" : "inputs", *number),
                            "repeated location");
                }
            }
        }
    }
}

void Validator::builtin_value(Attribute const& attribute, TypePtr const& type, ShaderStage stage, bool output,
                   char const* stage_name) {
    struct Rule {
        std::string_view name;
        std::string_view type;
        ShaderStage input;   // the stage that reads it, or None
        ShaderStage output;  // the stage that writes it, or None
    };
    // Each row allows at most one stage per direction. The types are compared as text, so they
    // must be spelled exactly as `type_text` writes them.
    static constexpr Rule rules[] = {
        {"position", "vec4<f32>", ShaderStage::Fragment, ShaderStage::Vertex},
        {"vertex_index", "u32", ShaderStage::Vertex, ShaderStage::None},
        {"instance_index", "u32", ShaderStage::Vertex, ShaderStage::None},
        {"front_facing", "bool", ShaderStage::Fragment, ShaderStage::None},
        {"frag_depth", "f32", ShaderStage::None, ShaderStage::Fragment},
        {"sample_index", "u32", ShaderStage::Fragment, ShaderStage::None},
        {"sample_mask", "u32", ShaderStage::Fragment, ShaderStage::Fragment},
        {"primitive_index", "u32", ShaderStage::Fragment, ShaderStage::None},
        {"local_invocation_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
        {"local_invocation_index", "u32", ShaderStage::Compute, ShaderStage::None},
        {"global_invocation_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
        {"workgroup_id", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
        {"num_workgroups", "vec3<u32>", ShaderStage::Compute, ShaderStage::None},
    };
    std::string_view name = attribute.arguments.size() == 1 ? ident_text(attribute.arguments[0]) : "";
    auto rule = std::find_if(std::begin(rules), std::end(rules), [&](Rule const& r) { return r.name == name; });
    if (rule == std::end(rules)) return;  // unknown builtins are refused with the attribute
    // `None` in a row matches nothing, since only functions with a stage get here: `frag_depth` as
    // a fragment input compares `None` with `Fragment` and is refused, while `position` passes as
    // a fragment input or a vertex output.
    if ((output ? rule->output : rule->input) != stage) {
        fail_at(attribute.span, fmt::format("`@builtin({})` is no {} of a {} shader", name,
                                            output ? "output" : "input", stage_name),
                "wrong stage");
    }
    if (type_text(type) != rule->type) {
        fail_at(attribute.span, fmt::format("`@builtin({})` is a `{}`, not `{}`", name, rule->type, type_text(type)),
                "wrong type");
    }
}

// Follows the calls again from the entry point, because it needs the span of each builtin call,
// which `FunctionInfo` does not carry. A helper is thus judged by who reaches it: one that takes a
// derivative is fine under a fragment shader and refused once a compute shader calls it. The error
// points into the helper and names the entry point.
void Validator::stage_rules(FunctionInfo const& entry) {
    std::set<std::string> seen{entry.name};
    std::vector<std::string> work{entry.name};
    while (!work.empty()) {
        // The reference is to the map's entry and not to the name in `work`, so it outlives the
        // pop here and the pushes below.
        auto const& gathered = m_gathered.at(work.back());
        work.pop_back();
        if (gathered.discard && entry.stage != ShaderStage::Fragment) {
            fail_at(*gathered.discard, fmt::format("`discard` is reachable from the entry point `{}`, which is "
                                                   "not a fragment shader",
                                                   entry.name),
                    "only in fragment shaders");
        }
        for (auto const& [name, span] : gathered.builtin_spans) {
            bool fragment_only = is_derivative_function(name) || is_implicit_lod_sampling(name);
            if (fragment_only && entry.stage != ShaderStage::Fragment) {
                fail_at(span, fmt::format("`{}` is reachable from the entry point `{}`, which is not a fragment "
                                          "shader: it needs derivatives",
                                          name, entry.name),
                        "only in fragment shaders");
            }
            if (is_barrier_function(name) && entry.stage != ShaderStage::Compute) {
                fail_at(span, fmt::format("`{}` is reachable from the entry point `{}`, which is not a compute "
                                          "shader",
                                          name, entry.name),
                        "only in compute shaders");
            }
        }
        for (auto const& callee : gathered.calls) {
            if (seen.insert(callee).second) work.push_back(callee);
        }
    }
}

}  // namespace varneth::shader_api::wgsl::validation
