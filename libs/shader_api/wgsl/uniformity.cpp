// Sections: taints; the function walker (names, expressions, statements); the
// module's functions in call order.
#include "shader_api/wgsl/uniformity.hpp"

#include <fmt/core.h>

#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shader_api/wgsl/predeclared.hpp"

namespace varneth::shader_api::wgsl {

namespace {

// Refuses a module in which the path to an operation that needs uniform control flow may differ
// between invocations. check_uniformity orders the functions callees first and gives each one not
// yet known to a Walker, which carries a Taint through values, variables and control flow and
// repeats the walk while taints grow. What a function asks of its callers goes into a Summary, and
// the walk of a call reads the callee's, so callees must be summarised before callers. A Walker
// throws UniformityFailure, which check_uniformity turns into the Error it returns.
struct UniformityFailure {
    Error error;
};

}  // namespace

// Named rather than anonymous, as kept facts hold them.
namespace uniformity {

// Where a value or the control flow may differ between invocations: for certain
// (with the span of the source), or as some of the function's parameters do.
struct Taint {
    // Decides on its own: once it is set, require counts the flow as differing, whatever
    // `parameters` holds.
    bool differs = false;
    Span source;
    // One bit for each parameter, by its index: a value made from the first and the third
    // parameter holds 1 | 4 = 5. At a call, each bit gives way to the taint of the argument passed
    // there.
    std::uint64_t parameters = 0;

    // Joins as a union, so a join takes nothing away. The repeated walks of Walker::run rely on
    // this: a flag and 64 bits can grow only so many times.
    Taint& operator|=(Taint const& other) {
        // The first source met stays, so a later join does not move the label elsewhere.
        if (other.differs && !differs) {
            differs = true;
            source = other.source;
        }
        parameters |= other.parameters;
        return *this;
    }
    friend Taint operator|(Taint a, Taint const& b) { return a |= b; }
    // `source` is left out: finding another source for the same taint is no reason to walk again.
    bool operator==(Taint const& other) const { return differs == other.differs && parameters == other.parameters; }
};

Taint differing(Span source) {
    return Taint{true, source, 0};
}

// Index 3 gives 8. The test comes first because shifting a 64-bit value by 64 or more is undefined
// in C++.
std::uint64_t parameter_bit(std::size_t index) {
    return index < 64 ? std::uint64_t{1} << index : 0;
}

// What a function asks of its callers.
struct Summary {
    // It reaches an operation that needs uniform control flow where its own flow is
    // uniform: the call itself must be in uniform control flow.
    std::optional<std::string> needs_uniform_call;
    Span call_operation_at;
    // Parameters that steer the flow to such an operation.
    std::uint64_t uniform_parameters = 0;
    // Names the first such operation met, while `uniform_parameters` gathers the parameters that
    // steer to any of them.
    std::string parameter_operation;
    Span parameter_operation_at;
    // The result: differs for certain, or as these parameters do.
    Taint result;
};

}  // namespace uniformity

namespace {

using uniformity::differing;
using uniformity::parameter_bit;
using uniformity::Summary;
using uniformity::Taint;

// `error` is not among them, so a filter with it puts back the need that an earlier filter lifted.
bool severity_lets_pass(std::string const& severity) {
    return severity == "off" || severity == "warning" || severity == "info";
}

// Nothing is returned for a filter about another rule, and the caller then keeps the setting it
// has; false is an answer of its own.
std::optional<bool> derivative_filter(std::vector<std::string> const& names) {
    if (names.size() == 2 && names[1] == "derivative_uniformity") return severity_lets_pass(names[0]);
    return std::nullopt;
}

// A built-in not named here counts as differing, which is the strict side for a name this code
// does not know.
bool is_differing_builtin(std::string const& name) {
    return name != "workgroup_id" && name != "num_workgroups";
}

class Walker {
public:
    // Keeps references, not copies, so the module and the maps must outlive the walker. The
    // callees of the function to be walked must be in a table by then: a call whose name is in
    // none is taken for a built-in.
    Walker(Module const& module, std::unordered_map<std::string_view, Decl const*> const& globals,
           std::unordered_map<std::string_view, Summary> const& summaries, bool derivatives_free)
        : m_module(module), m_globals(globals), m_summaries(summaries), m_derivatives_free(derivatives_free) {}

    // The summaries of a head's functions, looked up after the module's own.
    Walker& with_known(std::unordered_map<std::string_view, Summary> const* known) {
        m_known = known;
        return *this;
    }

    // Gives the function's summary, or throws on the reporting walk. A walker serves one function:
    // its summary and its parameter, variable and loop taints gather in members that are not
    // cleared here.
    Summary run(Decl const& function) {
        // The function's own filter replaces the module's setting, and the last one wins. It must
        // be read before the first walk, since require drops a filtered operation without a trace.
        for (auto const& attribute : function.attributes) {
            if (attribute.name != "diagnostic" || attribute.arguments.size() != 2) continue;
            std::vector<std::string> names;
            for (ExprId argument : attribute.arguments) names.push_back(m_module.expr(argument).text);
            if (auto free = derivative_filter(names)) m_derivatives_free = *free;
        }
        bool entry = false;
        for (auto const& attribute : function.attributes) {
            entry = entry || attribute.name == "vertex" || attribute.name == "fragment" || attribute.name == "compute";
        }
        // An entry point's inputs are judged from their attributes. In other functions a parameter
        // stands for itself as a bit, the second one as 2, until a call site supplies the
        // argument.
        for (std::size_t index = 0; index < function.parameters.size(); ++index) {
            auto const& parameter = function.parameters[index];
            m_parameter_taints.push_back(entry ? entry_input(parameter) : Taint{false, {}, parameter_bit(index)});
        }
        // Variables take the taints of every store, in any order: walk until they hold
        // still, then once more with failures reported. A walk in which no variable
        // grew after it was read saw every variable as the next walk would, so the next
        // would only repeat it: such a walk counts as settled.
        bool settled = false;
        // After 16 walks that each changed something, the loop ends with `settled` false and the
        // reporting walk runs all the same.
        for (int pass = 0; pass < 16; ++pass) {
            m_changed = false;
            m_would_fail = false;
            walk_function(function);
            if (!m_changed) {
                settled = true;
                break;
            }
        }
        // A walk that changed nothing leaves the state the reporting walk would start
        // from, so that walk would meet the same operations the same way: with none to
        // report, it is left out.
        if (settled && !m_would_fail) return m_summary;
        // From here require throws instead of only noting. Taints and summary are kept from the
        // earlier walks, and this one adds to them.
        m_report = true;
        walk_function(function);
        return m_summary;
    }

private:
    enum class SlotKind { Local, Parameter };
    // `index` counts in m_local_taints for a local and in m_parameter_taints for a parameter.
    struct Slot {
        SlotKind kind;
        std::size_t index;
    };
    // The names of one block: few, and living in the module, so a flat list of views.
    struct Scope {
        std::vector<std::pair<std::string_view, Slot>> names;

        Slot const* find(std::string_view name) const {
            for (auto const& entry : names) {
                if (entry.first == name) return &entry.second;
            }
            return nullptr;
        }
        // Overwrites a name the block already has, as find stops at the first match and would not
        // see a second entry.
        void set(std::string_view name, Slot slot) {
            for (auto& entry : names) {
                if (entry.first == name) {
                    entry.second = slot;
                    return;
                }
            }
            names.emplace_back(name, slot);
        }
    };
    // The taint of the flow at each way out of some statements. An empty `returns` means no
    // return, or one under uniform flow; neither makes what follows differ.
    struct Exits {
        Taint returns, breaks, continues;
        Exits& operator|=(Exits const& other) {
            returns |= other.returns;
            breaks |= other.breaks;
            continues |= other.continues;
            return *this;
        }
    };

    // The first `builtin` or `location` attribute settles it: `workgroup_id` gives an empty taint,
    // `position` a differing one.
    Taint entry_input(Parameter const& parameter) {
        Span span = parameter.name_span;
        for (auto const& attribute : parameter.attributes) {
            if (attribute.name == "builtin" && !attribute.arguments.empty()) {
                auto const& name = m_module.expr(attribute.arguments[0]).text;
                return is_differing_builtin(name) ? differing(span) : Taint{};
            }
            if (attribute.name == "location") return differing(span);
        }
        // A struct of inputs differs when one of its members does.
        if (parameter.type != k_none) {
            // One differing member is enough, because a struct is followed as a single taint.
            auto const& type = m_module.expr(parameter.type);
            for (auto const& decl : m_module.decls) {
                if (decl.kind != DeclKind::Struct || decl.name != type.text) continue;
                for (auto const& member : decl.members) {
                    for (auto const& attribute : member.attributes) {
                        if (attribute.name == "location") return differing(span);
                        if (attribute.name == "builtin" && !attribute.arguments.empty() &&
                            is_differing_builtin(m_module.expr(attribute.arguments[0]).text)) {
                            return differing(span);
                        }
                    }
                }
            }
        }
        return Taint{};
    }

    void walk_function(Decl const& function) {
        m_scopes.clear();
        m_scopes.emplace_back();
        for (std::size_t index = 0; index < function.parameters.size(); ++index) {
            // Parameters lie in a scope outside the body's own, so a name declared in the body is
            // found first.
            m_scopes.back().set(function.parameters[index].name, Slot{SlotKind::Parameter, index});
        }
        // Numbering starts at 0 again, so that each `var`, met in the same order, gets back the
        // index and the taint it had in the walk before. Only the read marks are cleared.
        m_local_count = 0;
        m_local_read.assign(m_local_read.size(), false);
        walk_block(function.body, Taint{});
    }

    // ---- names ----

    std::optional<Slot> find(std::string const& name) const {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            if (auto const* found = scope->find(name)) return *found;
        }
        return std::nullopt;
    }

    Taint global_taint(std::string const& name, Span span) const {
        // The module's first declaration of the name.
        if (auto found = m_globals.find(name); found != m_globals.end()) {
            auto const& decl = *found->second;
            if (decl.kind != DeclKind::Var) return Taint{};
            if (decl.var_templates.empty()) return Taint{};  // a handle: a texture or a sampler
            auto const& space = m_module.expr(decl.var_templates[0]).text;
            if (space == "private" || space == "workgroup") return differing(span);
            // `storage` without an access mode is read-only in WGSL, so it falls through to an
            // empty taint as `uniform` does.
            if (space == "storage" && decl.var_templates.size() > 1 &&
                m_module.expr(decl.var_templates[1]).text == "read_write") {
                return differing(span);
            }
            return Taint{};
        }
        return Taint{};
    }

    // Makes room at first use. The reference holds only until a call with a higher index, which
    // may move the vector.
    Taint& local(std::size_t index) {
        if (index >= m_local_taints.size()) {
            m_local_taints.resize(index + 1);
            m_local_read.resize(index + 1, false);
        }
        return m_local_taints[index];
    }

    // Reads of a variable go through here: without the mark, grow_local would not ask for another
    // walk after a later store.
    Taint const& read_local(std::size_t index) {
        Taint& taint = local(index);
        m_local_read[index] = true;
        return taint;
    }

    // A variable's taint grows: the walk must be repeated only when something in it
    // read the variable before.
    void grow_local(std::size_t index, Taint const& taint) {
        Taint& held = local(index);
        Taint grown = held | taint;
        if (!(grown == held)) {
            held = grown;
            if (m_local_read[index]) m_changed = true;
        }
    }

    // Adds to what the variable holds, so storing a constant after a differing value does not
    // clear it.
    void store(ExprId target, Taint const& taint) {
        // The variable a store lands in: through members, indices and `*`.
        while (target != k_none) {
            auto const& expr = m_module.expr(target);
            if (expr.kind == ExprKind::Ident) break;
            if (expr.operands.empty()) return;
            // The first operand is the base: `a.b[i]` leads to `a`, and `i` is not followed here.
            target = expr.operands[0];
        }
        if (target == k_none) return;
        auto slot = find(m_module.expr(target).text);
        // A module variable has no slot; global_taint judges it by its address space, whatever is
        // stored in it.
        if (!slot || slot->kind != SlotKind::Local) return;
        grow_local(slot->index, taint);
    }

    // ---- operations that need uniform control flow ----

    [[noreturn]] void fail(std::string operation, Span at, Taint const& flow, std::string why) {
        std::vector<Label> labels{Label{at, "needs uniform control flow"}};
        if (!flow.source.empty()) labels.push_back(Label{flow.source, "differs between invocations"});
        throw UniformityFailure{Error{fmt::format("`{}` needs uniform control flow, but {}", operation, why), std::move(labels), {}}};
    }

    // `at` is the operation itself, however deep in the calls it lies: that is where
    // the pack's author looks.
    void require(std::string const& operation, Span at, Taint const& flow, bool filtered) {
        // A filtered operation leaves nothing in the summary, so the callers do not hear of it
        // either.
        if (filtered) return;
        if (flow.differs) {
            if (m_report) fail(operation, at, flow, "the path to it depends on a value that differs between invocations");
            // While the taints still grow a failure is only noted; the reporting walk meets the
            // operation again and throws.
            m_would_fail = true;
            return;
        }
        // In `fn f(a: f32, b: f32) { if b > 0 { dpdx(a); } }` the flow at `dpdx` holds bit 2, so
        // callers must pass a uniform second argument; the first may differ.
        if (flow.parameters != 0) {
            m_summary.uniform_parameters |= flow.parameters;
            if (m_summary.parameter_operation.empty()) {
                m_summary.parameter_operation = operation;
                m_summary.parameter_operation_at = at;
            }
        } else if (!m_summary.needs_uniform_call) {
            m_summary.needs_uniform_call = operation;
            m_summary.call_operation_at = at;
        }
    }

    // ---- expressions ----

    Taint value(ExprId id, Taint const& flow) {
        if (id == k_none) return Taint{};
        auto const& expr = m_module.expr(id);
        switch (expr.kind) {
            case ExprKind::IntLiteral:
            case ExprKind::FloatLiteral:
            case ExprKind::BoolLiteral: return Taint{};
            case ExprKind::Ident: {
                if (auto slot = find(expr.text)) {
                    return slot->kind == SlotKind::Local ? read_local(slot->index) : m_parameter_taints[slot->index];
                }
                return global_taint(expr.text, expr.span);
            }
            case ExprKind::Call: return call(expr, flow);
            default: {
                Taint taint;
                // No early stop at a differing operand: a call inside a later one may need uniform
                // flow and has to be met.
                for (ExprId operand : expr.operands) taint |= value(operand, flow);
                return taint;
            }
        }
    }

    // Checks what the callee needs against the flow at the call, then gives the taint of the
    // result. Arguments are walked first, so calls nested in them are checked before this one.
    Taint call(Expr const& expr, Taint const& flow) {
        auto const& name = m_module.expr(expr.callee).text;
        std::vector<Taint> arguments;
        Taint all;
        for (ExprId operand : expr.operands) {
            arguments.push_back(value(operand, flow));
            all |= arguments.back();
        }
        auto summary = m_summaries.find(name);
        if (summary == m_summaries.end() && m_known) {
            summary = m_known->find(name);
            if (summary == m_known->end()) summary = m_summaries.end();
        }
        if (summary != m_summaries.end()) {
            auto const& callee = summary->second;
            if (callee.needs_uniform_call) {
                // Unfiltered, because the callee's own filter was applied when it was summarised:
                // what its summary still asks for must be met here.
                require(*callee.needs_uniform_call, callee.call_operation_at, flow, false);
            }
            for (std::size_t index = 0; index < arguments.size() && index < 64; ++index) {
                if ((callee.uniform_parameters & parameter_bit(index)) == 0) continue;
                // The flow joins the argument, since inside the callee the operation lies under
                // both. `f(1.0, x)` with a differing `x` fails, and so does `f(1.0, 2.0)` under a
                // differing `if`.
                require(callee.parameter_operation, callee.parameter_operation_at, arguments[index] | flow, false);
            }
            // Only arguments that reach the callee's result count: with result bits 2, a differing
            // first argument leaves the result uniform. A result that differs by itself is
            // labelled at the call, not inside the callee.
            Taint result;
            result.differs = callee.result.differs;
            result.source = expr.span;
            for (std::size_t index = 0; index < arguments.size() && index < 64; ++index) {
                if (callee.result.parameters & parameter_bit(index)) result |= arguments[index];
            }
            return result;
        }
        bool derivative = is_derivative_function(name) || is_implicit_lod_sampling(name);
        if (derivative) require(name, expr.span, flow, m_derivatives_free);
        // The derivative setting is not passed on for these, so no filter lifts their need.
        if (is_barrier_function(name) || name == "workgroupUniformLoad") require(name, expr.span, flow, false);
        // Its pointer argument leads to a `workgroup` variable, which counts as differing, but the
        // load hands every invocation the same value.
        if (name == "workgroupUniformLoad") return Taint{};
        if (name.starts_with("atomic") || name.starts_with("subgroup") || name.starts_with("quad")) {
            return differing(expr.span);
        }
        // Other built-ins and constructors differ just as their arguments do.
        return all;
    }

    // ---- statements ----

    Exits walk_block(StmtId id, Taint const& flow) {
        if (id == k_none) return {};
        m_scopes.emplace_back();
        Exits exits = walk_statements(m_module.stmt(id).body, flow);
        m_scopes.pop_back();
        return exits;
    }

    Exits walk_statements(std::vector<StmtId> const& statements, Taint const& flow) {
        Exits exits;
        for (StmtId statement : statements) {
            // Each statement runs under the exits before it: after `if x { return; }` with a
            // differing `x`, the rest of the list runs under that taint, though the `if` has
            // ended.
            exits |= walk(statement, flow | exits.returns | exits.breaks | exits.continues);
        }
        return exits;
    }

    Exits walk_loop(StmtId id, Taint const& flow, std::vector<StmtId> const& body, StmtId continuing, Taint condition,
                    StmtId update) {
        // Invocations that left in an earlier round, or stay while others leave, make
        // the loop differ from then on.
        Taint& rounds = m_loop_taints[id];
        Taint inside = flow | rounds | condition;
        m_scopes.emplace_back();
        Exits exits = walk_statements(body, inside);
        Taint after_body = inside | exits.returns | exits.breaks | exits.continues;
        if (continuing != k_none) {
            auto const& block = m_module.stmt(continuing);
            // Nested in the body's scope, since the continuing block may use names the body
            // declared.
            m_scopes.emplace_back();
            Exits inner = walk_statements(block.body, after_body);
            exits |= inner;
            // The closing `break if` leaves as its condition differs, or as the flow that reaches
            // it does.
            if (block.value != k_none) exits.breaks |= value(block.value, after_body | inner.returns) | after_body;
            m_scopes.pop_back();
        }
        if (update != k_none) walk(update, after_body);
        m_scopes.pop_back();
        Taint grown = rounds | condition | exits.returns | exits.breaks | exits.continues;
        // The loop's start reads `rounds`, so any growth calls for another walk, unlike a
        // variable's, which counts only after a read.
        if (!(grown == rounds)) {
            rounds = grown;
            m_changed = true;
        }
        // A `break` or `continue` has its end here, and so has the loop's condition; a `return`
        // reaches on into what follows the loop.
        return Exits{exits.returns, {}, {}};
    }

    Exits walk(StmtId id, Taint const& flow) {
        if (id == k_none) return {};
        auto const& stmt = m_module.stmt(id);
        switch (stmt.kind) {
            case StmtKind::Block: return walk_block(id, flow);
            case StmtKind::Return: {
                // The flow counts too: `if x { return 1; } return 2;` gives a result that differs
                // with `x`, though both values are constants.
                Taint result = value(stmt.value, flow) | flow;
                m_summary.result |= result;
                return Exits{flow, {}, {}};
            }
            case StmtKind::If: {
                // The condition taints the branches only. It is not returned, so the statements
                // after the `if` see just the exits.
                Taint inside = flow | value(stmt.value, flow);
                Exits exits = walk_block(stmt.body.empty() ? k_none : stmt.body[0], inside);
                exits |= walk(stmt.otherwise, inside);
                return exits;
            }
            case StmtKind::Switch: {
                Taint inside = flow | value(stmt.value, flow);
                Exits exits;
                for (auto const& clause : stmt.clauses) exits |= walk_block(clause.body, inside);
                // A `break` leaves the switch, not a loop around it.
                return Exits{exits.returns, {}, exits.continues | exits.breaks};
            }
            case StmtKind::Loop: return walk_loop(id, flow, stmt.body, stmt.continuing, Taint{}, k_none);
            case StmtKind::For: {
                m_scopes.emplace_back();
                walk(stmt.init, flow);
                Taint condition = value(stmt.value, flow | m_loop_taints[id]);
                // The statements go to walk_loop as a list, not through walk_block, because
                // walk_loop opens their scope itself.
                auto const& body = stmt.body.empty() ? std::vector<StmtId>{} : m_module.stmt(stmt.body[0]).body;
                Exits exits = walk_loop(id, flow, body, k_none, condition, stmt.update);
                m_scopes.pop_back();
                return exits;
            }
            case StmtKind::While: {
                Taint condition = value(stmt.value, flow | m_loop_taints[id]);
                auto const& body = stmt.body.empty() ? std::vector<StmtId>{} : m_module.stmt(stmt.body[0]).body;
                return walk_loop(id, flow, body, k_none, condition, k_none);
            }
            case StmtKind::Break: return Exits{{}, flow, {}};
            case StmtKind::BreakIf: return Exits{{}, flow | value(stmt.value, flow), {}};
            case StmtKind::Continue: return Exits{{}, {}, flow};
            case StmtKind::Assign: {
                // The flow is part of the value: a store under a differing condition happens for
                // some invocations only.
                Taint stored = value(stmt.value, flow) | flow;
                if (stmt.target != k_none) {
                    // Takes in the index of `a[i] = v` and the old value of `x += v`. This also
                    // marks the variable as read, so a store that grows it asks for another walk.
                    stored |= value(stmt.target, flow);
                    store(stmt.target, stored);
                }
                return {};
            }
            case StmtKind::Increment:
            case StmtKind::Decrement: store(stmt.target, flow); return {};
            case StmtKind::Call: value(stmt.value, flow); return {};
            case StmtKind::Var: {
                // Evaluated before the name is entered, so in `let x = x + 1;` the right side
                // means the outer `x`.
                Taint initial = value(stmt.value, flow) | flow;
                std::size_t index = m_local_count++;
                m_scopes.back().set(stmt.name, Slot{SlotKind::Local, index});
                grow_local(index, initial);
                return {};
            }
            default: return {};
        }
    }

    Module const& m_module;
    std::unordered_map<std::string_view, Decl const*> const& m_globals;
    std::unordered_map<std::string_view, Summary> const& m_summaries;
    std::unordered_map<std::string_view, Summary> const* m_known = nullptr;
    bool m_derivatives_free;
    bool m_report = false;
    // Set by require in a walk that does not report; together with `m_changed` it decides whether
    // the reporting walk is needed.
    bool m_would_fail = false;
    bool m_changed = false;
    Summary m_summary;
    std::vector<Taint> m_parameter_taints;
    std::vector<Taint> m_local_taints;
    // Which variables the current walk has read so far.
    std::vector<bool> m_local_read;
    std::size_t m_local_count = 0;
    std::map<StmtId, Taint> m_loop_taints;
    std::vector<Scope> m_scopes;
};

// Every function's calls of the module's own functions, to order them callees first.
// Names are views into the module, which outlives the walk.
void calls_in(Module const& module, ExprId id, std::unordered_set<std::string_view> const& functions,
              std::vector<std::string_view>& out) {
    if (id == k_none) return;
    auto const& expr = module.expr(id);
    if (expr.kind == ExprKind::Call && functions.count(module.expr(expr.callee).text)) {
        out.push_back(module.expr(expr.callee).text);
    }
    // Goes on into the arguments: `f(g(x))` adds `f`, then `g`. A name may be added twice, which
    // the caller's visit allows for.
    for (ExprId operand : expr.operands) calls_in(module, operand, functions, out);
}

void calls_in_statement(Module const& module, StmtId id, std::unordered_set<std::string_view> const& functions,
                        std::vector<std::string_view>& out) {
    if (id == k_none) return;
    auto const& stmt = module.stmt(id);
    for (ExprId expr : {stmt.value, stmt.target}) calls_in(module, expr, functions, out);
    for (StmtId inner : stmt.body) calls_in_statement(module, inner, functions, out);
    for (StmtId inner : {stmt.otherwise, stmt.continuing, stmt.init, stmt.update}) {
        calls_in_statement(module, inner, functions, out);
    }
    for (auto const& clause : stmt.clauses) calls_in_statement(module, clause.body, functions, out);
}

}  // namespace

// Other files see only the header's declaration and hold this by pointer. The shared pointer made
// in check_uniformity carries the deleter that knows the full type.
struct UniformityFacts {
    // By name: views into the module the facts were learnt from.
    std::unordered_map<std::string_view, uniformity::Summary> summaries;
};

Result<void, Error> check_uniformity(Module const& module) {
    return check_uniformity(module, nullptr, {}, nullptr);
}

Result<void, Error> check_uniformity(Module const& module, UniformityFacts const* head,
                                     std::vector<std::pair<UniformityFacts const*, std::uint32_t>> const& parts,
                                     std::shared_ptr<UniformityFacts const>* keep) {
    bool derivatives_free = false;
    // The last fitting directive wins; without one, derivatives need uniform flow.
    for (auto const& directive : module.directives) {
        if (directive.word != "diagnostic") continue;
        if (auto free = derivative_filter(directive.names)) derivatives_free = *free;
    }
    std::unordered_set<std::string_view> functions;
    std::unordered_map<std::string_view, Decl const*> by_name;
    std::unordered_map<std::string_view, Decl const*> globals;
    for (auto const& decl : module.decls) globals.emplace(decl.name, &decl);
    for (auto const& decl : module.decls) {
        if (decl.kind != DeclKind::Function) continue;
        functions.insert(decl.name);
        by_name[decl.name] = &decl;
    }
    // A head's functions are summarised already: walking them again here would meet
    // the same names, the same callees and so the same summaries. They are looked up
    // in the head's own table, not copied.
    auto const* known = head ? &head->summaries : nullptr;
    std::unordered_map<std::string_view, Summary> summaries;
    // A part's positions were learnt in its own text, so each one is moved to where the part now
    // lies: a span from 10 to 14 at offset 200 becomes 210 to 214. Empty spans stand for no
    // position and stay.
    for (auto const& [facts, offset] : parts) {
        auto shift = [offset = offset](Span& span) {
            if (!span.empty()) span = Span{span.start + offset, span.end + offset};
        };
        for (auto const& [name, known] : facts->summaries) {
            Summary moved = known;
            shift(moved.call_operation_at);
            shift(moved.parameter_operation_at);
            shift(moved.result.source);
            summaries.emplace(name, std::move(moved));
        }
    }
    // Callees before callers; validation has refused recursion already, and a name
    // seen twice on the way down is left alone rather than followed.
    std::unordered_set<std::string_view> visiting;
    auto visit = [&](auto const& self, std::string_view name) -> void {
        if (summaries.count(name) || (known && known->count(name)) || !visiting.insert(name).second) return;
        Decl const& decl = *by_name.at(name);
        std::vector<std::string_view> callees;
        calls_in_statement(module, decl.body, functions, callees);
        for (auto const& callee : callees) self(self, callee);
        // The right side is finished before `summaries` gains the entry, so the map does not
        // change while the walker reads it.
        summaries[name] = Walker(module, globals, summaries, derivatives_free).with_known(known).run(decl);
    };
    try {
        for (auto const& decl : module.decls) {
            if (decl.kind == DeclKind::Function) visit(visit, decl.name);
        }
    } catch (UniformityFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
    // Reached only when no function failed. The head's summaries are added, so the kept facts
    // cover the module's whole beginning.
    if (keep) {
        auto facts = std::make_unique<UniformityFacts>();
        facts->summaries = std::move(summaries);
        if (known) facts->summaries.insert(known->begin(), known->end());
        *keep = std::move(facts);
    }
    return {};
}

}  // namespace varneth::shader_api::wgsl
