// Sections: functions; blocks and structured control flow; the other statements.
#include <fmt/core.h>

#include <algorithm>

#include "shader_api/spirv/detail.hpp"

namespace varneth::shader_api::spirv::detail {

// ---- functions ----

Id Writer::function(std::size_t decl) {
    // An id is handed out on first mention, so a call can name a function whose code is not
    // written yet. try_emplace adds an entry only for a new declaration, which keeps one id per
    // function and puts each declaration in the queue once.
    auto [at, fresh_function] = m_functions_by_decl.try_emplace(decl, 0);
    if (fresh_function) {
        at->second = fresh();
        m_function_queue.push_back(decl);
    }
    return at->second;
}

// Builds one function in separate word streams (header, variables, prologue, body) and joins them
// at the end, because walking the body turns up things that must stand ahead of it. While the body
// is walked, m_function and m_code point into the local `state`, and the other methods here work
// through them.
void Writer::write_function(std::size_t decl_index, Id id) {
    auto const& decl = m_module.decls[decl_index];
    FunctionState state;
    m_function = &state;
    m_code = &state.body;
    state.result = decl.type == wgsl::k_none ? scalar_type(TypeKind::Void) : m_info.types[decl.type];
    if (!state.result) refuse(fmt::format("the result of `{}` has no type", decl.name));
    // This outermost scope holds the parameters; block() opens a further one for the body.
    state.scopes.emplace_back();
    Id result_type = type(state.result);
    std::vector<Id> parameter_types;
    std::vector<TypePtr> parameters;
    for (auto const& parameter : decl.parameters) {
        TypePtr parameter_type = m_info.types[parameter.type];
        if (!parameter_type) refuse(fmt::format("the parameter `{}` has no type", parameter.name));
        parameters.push_back(parameter_type);
        parameter_types.push_back(type(parameter_type));
    }
    Words header;
    header.op(spv::OpFunction, {result_type, id, static_cast<std::uint32_t>(spv::FunctionControlMaskNone),
                                function_type(result_type, parameter_types)});
    for (std::size_t i = 0; i < decl.parameters.size(); ++i) {
        Id parameter = fresh();
        header.op(spv::OpFunctionParameter, {parameter_types[i], parameter});
        name(parameter, decl.parameters[i].name);
        // A parameter is bound as a value: its name stands for the id itself, with no variable to
        // load from.
        state.scopes.back()[decl.parameters[i].name] = Local{Local::Kind::Value, parameter, parameters[i], std::nullopt};
    }
    // The entry point's own function goes unnamed: its name is the wrapper's, the
    // entry point SPIR-V readers know, and "main" would collide in GLSL.
    bool entry = std::any_of(decl.attributes.begin(), decl.attributes.end(), [](wgsl::Attribute const& a) {
        return a.name == "vertex" || a.name == "fragment" || a.name == "compute";
    });
    if (!entry) name(id, decl.name);
    // The first block does not go through start_block: its label is reserved here and written
    // below, ahead of the variables and the prologue.
    Id first = fresh();
    state.label = first;
    block(decl.body);
    // `terminated` is also false after an `if` whose two branches both return, since its merge
    // block is still opened. That open block needs a terminator like any other.
    if (!state.terminated) {
        // The validator holds a function with a result to return on every path; the
        // end of one is never reached.
        emit(state.result->kind == TypeKind::Void ? spv::OpReturn : spv::OpUnreachable, {});
    }
    // The order is fixed. SPIR-V wants a function's variables at the head of its first block, and
    // the prologue must precede the body so that its ids are defined wherever the body uses them.
    m_functions.append(header);
    m_functions.op(spv::OpLabel, {first});
    m_functions.append(state.variables);
    m_functions.append(state.prologue);
    m_functions.append(state.body);
    m_functions.op(spv::OpFunctionEnd, {});
    // `state` dies with this call, so no pointer into it may remain.
    m_function = nullptr;
    m_code = nullptr;
}

// ---- blocks and structured control flow ----

void Writer::start_block(Id label) {
    // A SPIR-V block ends in exactly one terminator, so the caller has to branch, return or the
    // like before it opens the next label.
    if (!m_function->terminated) refuse("a block begins before the last one ended");
    m_function->body.op(spv::OpLabel, {label});
    m_function->label = label;
    m_function->terminated = false;
}

// Ends the current block. After this, only start_block may continue the code.
void Writer::branch(Id label) {
    emit(spv::OpBranch, {label});
    m_function->terminated = true;
}

// The scope makes names declared inside vanish at the end and lets them shadow outer ones. Only
// the statement's `body` list is read.
void Writer::block(StmtId id) {
    m_function->scopes.emplace_back();
    statements(m_module.stmt(id).body);
    m_function->scopes.pop_back();
}

void Writer::statements(std::vector<StmtId> const& list) {
    for (StmtId id : list) {
        // What follows a return, break, continue or discard never runs.
        if (m_function->terminated) return;
        statement(id);
    }
}

namespace {

// Searches from the back, where the latest construct was pushed. With `loop` false, a `switch`
// counts too, as `break` needs; with `loop` true, it is passed over, so a `continue` inside a
// `switch` reaches the loop around it. Returns null when nothing fits.
Construct const* innermost(std::vector<Construct> const& constructs, bool loop) {
    for (auto at = constructs.rbegin(); at != constructs.rend(); ++at) {
        if (!loop || at->loop) return &*at;
    }
    return nullptr;
}

}  // namespace

void Writer::statement(StmtId id) {
    DepthGuard guard(*this);
    auto const& stmt = m_module.stmt(id);
    auto& state = *m_function;
    TypePtr boolean = scalar_type(TypeKind::Bool);
    // Keeps the terminator and the flag together, so that statements() stops and start_block
    // accepts the next label.
    auto terminate = [&](spv::Op op, std::vector<std::uint32_t> const& operands) {
        emit(op, operands);
        state.terminated = true;
    };
    // The wanted type goes to both value() and value_type(), so that the type given to convert()
    // is the one the value was made with.
    auto condition = [&](ExprId expr) { return convert(value(expr, boolean), value_type(expr, boolean), boolean); };
    // A loop: header, body (which begins by leaving when `exit_unless` is false), the
    // continuing block and the merge.
    auto loop = [&](auto&& body, auto&& continuing, ExprId exit_unless, ExprId break_if) {
        Id header = fresh(), body_label = fresh(), continue_label = fresh(), merge = fresh();
        branch(header);
        start_block(header);
        // The merge instruction must stand directly before the block's final branch. The header
        // therefore holds nothing else, and the test is written in the body block, where it runs
        // on each pass.
        emit(spv::OpLoopMerge, {merge, continue_label, static_cast<std::uint32_t>(spv::LoopControlMaskNone)});
        branch(body_label);
        start_block(body_label);
        // Pushed before the body is written, so that a `break` or `continue` in it finds these
        // labels.
        state.constructs.push_back(Construct{true, merge, continue_label});
        state.scopes.emplace_back();
        if (exit_unless != wgsl::k_none) {
            Id go = fresh(), stop = fresh();
            Id test = condition(exit_unless);
            // The false edge leaves through a small block of its own, while `go` serves as the
            // merge of this selection. For `while (i < 3)` with i counting from 0, the body runs
            // for 0, 1 and 2; at 3 control goes through `stop` to the loop's merge.
            emit(spv::OpSelectionMerge, {go, static_cast<std::uint32_t>(spv::SelectionControlMaskNone)});
            terminate(spv::OpBranchConditional, {test, go, stop});
            start_block(stop);
            branch(merge);
            start_block(go);
        }
        body();
        if (!state.terminated) branch(continue_label);
        // The body's scope is still open here, so the continuing part can use names that the body
        // declared.
        start_block(continue_label);
        state.scopes.emplace_back();
        continuing();
        if (!state.terminated) {
            if (break_if != wgsl::k_none) {
                // The condition's code is emitted while the operand list is built, hence before
                // the branch. True leaves the loop, false goes back to the header.
                terminate(spv::OpBranchConditional, {condition(break_if), merge, header});
            } else {
                branch(header);
            }
        }
        state.scopes.pop_back();
        state.scopes.pop_back();
        state.constructs.pop_back();
        // Opened even if no `break` leads here, so the statements after the loop have a block to
        // go into.
        start_block(merge);
    };
    switch (stmt.kind) {
        case wgsl::StmtKind::Block: block(id); return;
        case wgsl::StmtKind::Return:
            if (stmt.value == wgsl::k_none) {
                terminate(spv::OpReturn, {});
            } else {
                Id result = convert(value(stmt.value, state.result), value_type(stmt.value, state.result), state.result);
                terminate(spv::OpReturnValue, {result});
            }
            return;
        case wgsl::StmtKind::If: {
            Id test = condition(stmt.value);
            Id then = fresh(), merge = fresh();
            // Without an `else`, the false edge goes straight to the merge block.
            Id otherwise = stmt.otherwise == wgsl::k_none ? merge : fresh();
            // No Construct is pushed for an `if`, so a `break` inside it goes to the loop or
            // `switch` around it.
            emit(spv::OpSelectionMerge, {merge, static_cast<std::uint32_t>(spv::SelectionControlMaskNone)});
            terminate(spv::OpBranchConditional, {test, then, otherwise});
            start_block(then);
            block(stmt.body[0]);
            if (!state.terminated) branch(merge);
            if (stmt.otherwise != wgsl::k_none) {
                start_block(otherwise);
                state.scopes.emplace_back();
                // This may be a block or another `if`. In an `else if` chain the inner `if` ends
                // in its own merge block, which then branches to the outer one.
                statement(stmt.otherwise);
                state.scopes.pop_back();
                if (!state.terminated) branch(merge);
            }
            start_block(merge);
            return;
        }
        case wgsl::StmtKind::Switch: {
            TypePtr selector_type = value_type(stmt.value);
            Id selector = value(stmt.value, selector_type);
            Id merge = fresh();
            Id default_label = 0;
            std::vector<Id> labels;
            // The layout is selector, default label, then pairs of value and label. `case 1, 2`
            // with label A and `default` with label D give {selector, D, 1, A, 2, A}. The second
            // slot is filled once all clauses have been seen.
            std::vector<std::uint32_t> operands{selector, 0};
            for (auto const& clause : stmt.clauses) {
                Id label = fresh();
                labels.push_back(label);
                for (ExprId selector_expr : clause.selectors) {
                    // An empty selector stands for `default`; it may share a clause with case
                    // values, which then get the same label.
                    if (selector_expr == wgsl::k_none) {
                        default_label = label;
                        continue;
                    }
                    auto case_value = evaluate_integer(selector_expr);
                    if (!case_value) refuse("a case value is no constant");
                    // The cast keeps the bit pattern: -1 becomes 0xFFFFFFFF, which matches an i32
                    // selector holding -1.
                    operands.push_back(static_cast<std::uint32_t>(*case_value));
                    operands.push_back(label);
                }
            }
            // SPIR-V ids are never 0, so 0 can mean that no default was seen.
            if (default_label == 0) refuse("a `switch` has no `default`");
            operands[1] = default_label;
            emit(spv::OpSelectionMerge, {merge, static_cast<std::uint32_t>(spv::SelectionControlMaskNone)});
            terminate(spv::OpSwitch, operands);
            // The 0 is never branched to, because the search for a `continue` target skips
            // constructs that are not loops.
            state.constructs.push_back(Construct{false, merge, 0});
            for (std::size_t i = 0; i < stmt.clauses.size(); ++i) {
                start_block(labels[i]);
                block(stmt.clauses[i].body);
                // A clause never falls into the next one; each that is still open goes to the
                // merge.
                if (!state.terminated) branch(merge);
            }
            state.constructs.pop_back();
            start_block(merge);
            return;
        }
        case wgsl::StmtKind::Loop: {
            auto const* continuing = stmt.continuing == wgsl::k_none ? nullptr : &m_module.stmt(stmt.continuing);
            // Uses statements() rather than block(), since a scope closed at the end of the body
            // would hide its names from the continuing part. The value of the continuing statement
            // is the `break if` condition.
            loop([&] { statements(stmt.body); },
                 [&] {
                     if (continuing) statements(continuing->body);
                 },
                 wgsl::k_none, continuing ? continuing->value : wgsl::k_none);
            return;
        }
        case wgsl::StmtKind::For:
            // This scope holds what the initializer declares, for the condition, body and update
            // to see, and drops it after the loop.
            state.scopes.emplace_back();
            if (stmt.init != wgsl::k_none) statement(stmt.init);
            loop([&] { block(stmt.body[0]); },
                 [&] {
                     if (stmt.update != wgsl::k_none) statement(stmt.update);
                 },
                 stmt.value, wgsl::k_none);
            state.scopes.pop_back();
            return;
        case wgsl::StmtKind::While:
            loop([&] { block(stmt.body[0]); }, [] {}, stmt.value, wgsl::k_none);
            return;
        case wgsl::StmtKind::Break: {
            auto const* target = innermost(state.constructs, false);
            if (!target) refuse("`break` stands outside a loop or `switch`");
            branch(target->merge);
            return;
        }
        case wgsl::StmtKind::Continue: {
            auto const* target = innermost(state.constructs, true);
            if (!target) refuse("`continue` stands outside a loop");
            branch(target->continuing);
            return;
        }
        case wgsl::StmtKind::Discard: terminate(spv::OpKill, {}); return;
        case wgsl::StmtKind::Assign: {
            // Without a target, the right side is still evaluated and its result dropped.
            if (stmt.target == wgsl::k_none) {
                (void)value(stmt.value, value_type(stmt.value));
                return;
            }
            TypePtr store_type = typed(stmt.target).type;
            Id pointer = address(stmt.target);
            if (stmt.op == "=") {
                store(pointer, convert(value(stmt.value, store_type), value_type(stmt.value, store_type), store_type));
                return;
            }
            // Drops the trailing "=", so "<<=" becomes "<<".
            std::string op = stmt.op.substr(0, stmt.op.size() - 1);
            TypePtr want = store_type;
            // A shift count is unsigned whatever is shifted: an i32 target wants a u32 count, and
            // a vector of three i32 wants three u32.
            if (op == "<<" || op == ">>") {
                want = store_type->kind == TypeKind::Vector ? vector_of(store_type->size, scalar_type(TypeKind::U32))
                                                            : scalar_type(TypeKind::U32);
            }
            // The address was computed once above and serves both this load and the store below.
            Id current = load(pointer, store_type);
            TypePtr right_type = value_type(stmt.value, want);
            Id right = value(stmt.value, want);
            store(pointer, binary(op, current, store_type, right, right_type, store_type));
            return;
        }
        case wgsl::StmtKind::Increment:
        case wgsl::StmtKind::Decrement: {
            TypePtr store_type = typed(stmt.target).type;
            Id pointer = address(stmt.target);
            Id current = load(pointer, store_type);
            // Both operands need the type of the target. OpIAdd and OpISub wrap, so decrementing a
            // u32 of 0 gives 4294967295.
            Id one = store_type->kind == TypeKind::I32 ? constant_i32(1) : constant_u32(1);
            Id next = fresh();
            emit(stmt.kind == wgsl::StmtKind::Increment ? spv::OpIAdd : spv::OpISub,
                 {type(store_type), next, current, one});
            store(pointer, next);
            return;
        }
        case wgsl::StmtKind::Call: (void)value(stmt.value); return;
        case wgsl::StmtKind::Var: {
            TypePtr declared = m_info.local_types[id];
            if (!declared) refuse(fmt::format("`{}` has no type", stmt.name));
            auto& scope = state.scopes.back();
            if (stmt.word == "var") {
                Id variable = temporary(declared);
                name(variable, stmt.name);
                if (stmt.value != wgsl::k_none) {
                    store(variable, convert(value(stmt.value, declared), value_type(stmt.value, declared), declared));
                } else if (!(declared->kind == TypeKind::Handle)) {
                    // A variable without a value is zero, each time its declaration runs.
                    store(variable, null(type(declared)));
                }
                // The name enters the scope only after the initializer is written, so `var x = x +
                // 1;` in an inner block reads the outer `x`.
                scope[stmt.name] = Local{Local::Kind::Variable, variable, declared, std::nullopt};
            } else if (stmt.word == "let") {
                // A `let` binds the computed id directly, with no variable behind it.
                Id v = convert(value(stmt.value, declared), value_type(stmt.value, declared), declared);
                scope[stmt.name] = Local{Local::Kind::Value, v, declared, std::nullopt};
            } else {
                // A constant: folded where the evaluator can, else computed once at
                // the head of the function (it names only constants).
                Local local{Local::Kind::Constant, 0, concrete(declared, nullptr), evaluate(stmt.value)};
                // Only vectors and these scalars keep the folded value, with the id left at 0. Any
                // other type drops it and gets an id from code.
                if (!local.constant || !(local.type->kind == TypeKind::Vector || local.type->kind == TypeKind::Bool ||
                                         local.type->kind == TypeKind::I32 || local.type->kind == TypeKind::U32 ||
                                         local.type->kind == TypeKind::F32)) {
                    local.constant.reset();
                    // Code emitted now goes to the prologue, in the function's first block, so the
                    // id is defined on every path even when the declaration stands in a branch or
                    // loop. The old stream must be put back right after.
                    Words* saved = std::exchange(m_code, &state.prologue);
                    local.id = convert(value(stmt.value, local.type), value_type(stmt.value, local.type), local.type);
                    m_code = saved;
                }
                scope[stmt.name] = std::move(local);
            }
            return;
        }
        // Has no effect at run time, so nothing is emitted.
        case wgsl::StmtKind::ConstAssert: return;
        // The `loop` case reads its continuing part itself, so neither kind comes through here
        // from a well-formed loop.
        case wgsl::StmtKind::Continuing:
        case wgsl::StmtKind::BreakIf: refuse("`continuing` stands outside a loop");
    }
}

}  // namespace varneth::shader_api::spirv::detail
