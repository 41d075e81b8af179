// The stage check's rules for stages that trace rays or read the light sources: a
// `RayCandidate` is read, never built; the pack's `ray_step` has its signature and
// traces no ray of its own; the ray-query words stay out of the pack's own files; and
// a stage that reads the light sources names no function as a WGSL builtin.
#include "shader_api/stage_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shader_api/stage_check_detail.hpp"

namespace varneth::shader_api {

namespace {

// ---- ray tracing rules ----

std::string construct_message(std::string_view name) {
    return fmt::format("constructs `{}`: it is Varneth's and may gain fields; read it, don't construct it", name);
}

// Whether a struct declaration is the prelude's own `RayCandidate` (a pack may declare
// its own struct of that name in a module without the step names).
bool is_prelude_ray_candidate(wgsl::Decl const& decl, std::size_t prelude_end) {
    // A declaration without a name position cannot be placed in the prelude, so it does not count
    // as the prelude's.
    return decl.kind == wgsl::DeclKind::Struct && decl.name == "RayCandidate" && !decl.name_span.empty() &&
           decl.name_span.start < prelude_end;
}

// Whether a type written in the module holds the prelude's `RayCandidate`, through
// arrays and struct members; answers are kept per struct for one stage.
class RayCandidateTypes {
public:
    // Keeps a reference to the module, which must outlive this object and keep its declarations
    // unchanged while answers are stored.
    RayCandidateTypes(wgsl::Module const& module, std::size_t prelude_end)
        : m_module(module), m_prelude_end(prelude_end) {}

    // Follows the written type by name: an array leads to its element type, an alias to its
    // target, a struct to its members. For `alias Hits = array<RayCandidate, 4>`, asking about
    // `Hits` goes to the array, then to `RayCandidate`, and gives true. The depth limit ends alias
    // chains that lead back to themselves, which the stored answers do not cover, as only structs
    // are stored.
    bool contains_ray_candidate(wgsl::ExprId type, int depth = 0) {
        if (type == wgsl::k_none || depth > 64) return false;
        auto const& expr = m_module.expr(type);
        if (expr.kind != wgsl::ExprKind::Ident) return false;
        // The first template argument is the element type; the element count after it plays no
        // part.
        if ((expr.text == "array" || expr.text == "binding_array") && !expr.templates.empty()) {
            return contains_ray_candidate(expr.templates[0], depth + 1);
        }
        // The first declaration with the name decides. A function or variable of that name gives
        // false, so the callee of an ordinary function call can be passed in as if it were a type.
        for (std::size_t index = 0; index < m_module.decls.size(); ++index) {
            auto const& decl = m_module.decls[index];
            if (decl.name != expr.text) continue;
            if (decl.kind == wgsl::DeclKind::Alias) return contains_ray_candidate(decl.type, depth + 1);
            if (decl.kind != wgsl::DeclKind::Struct) return false;
            // Tested before the stored answers, so the prelude's struct is recognised by where it
            // is declared and its own members are never walked.
            if (is_prelude_ray_candidate(decl, m_prelude_end)) return true;
            if (auto known = m_memo.find(index); known != m_memo.end()) return known->second;
            m_memo[index] = false;  // a cycle, refused later by resolution, ends here
            bool held = std::any_of(decl.members.begin(), decl.members.end(),
                                    [&](wgsl::Member const& member) { return contains_ray_candidate(member.type, depth + 1); });
            m_memo[index] = held;
            return held;
        }
        return false;
    }

private:
    wgsl::Module const& m_module;
    std::size_t m_prelude_end;
    // Keyed by the struct's index in `m_module.decls`, and filled only for structs other than the
    // prelude's `RayCandidate`.
    std::map<std::size_t, bool> m_memo;
};

// The first of `names` that `function` calls, directly or through the module's own
// functions.
std::optional<std::string> find_reached_call(wgsl::Module const& module, wgsl::Decl const& function,
                                             std::initializer_list<std::string_view> names) {
    // Walks the call graph with a stack. `queued` holds every function name ever pushed, the
    // starting one included, so recursion between functions ends and each body is searched once.
    std::vector<wgsl::Decl const*> work{&function};
    std::set<std::string> queued{function.name};
    while (!work.empty()) {
        wgsl::Decl const* current = work.back();
        work.pop_back();
        // The module keeps its expressions in one flat list, so a call belongs to the current
        // function when its span lies within the function's span. Each function reached costs one
        // pass over the whole list.
        for (auto const& expr : module.exprs) {
            if (expr.kind != wgsl::ExprKind::Call || expr.span.start < current->span.start ||
                expr.span.end > current->span.end) {
                continue;
            }
            auto const& callee = module.expr(expr.callee).text;
            // Compared before the callee is looked up, so a listed function is reported by name
            // and its own body is not entered. If `ray_step` calls `shade` and `shade` calls
            // `trace`, the answer is `trace`.
            if (std::find(names.begin(), names.end(), callee) != names.end()) return callee;
            if (auto const* called = detail::find_function(module, callee); called && queued.insert(callee).second) {
                work.push_back(called);
            }
        }
    }
    return std::nullopt;
}

// Whether the text holds one of the ray-query words anywhere, comments too: a text
// that holds none need not be split into words.
bool may_name_ray_machinery(std::string_view text) {
    // Each word that `ray_machinery_failures` reports must contain one of these, or its text is
    // skipped unread. `ray_query` also covers `wgpu_ray_query`, and `rayQuery` covers every name
    // that starts with it.
    for (std::string_view word : {"RayDesc", "ray_query", "RayIntersection", "acceleration_structure", "rayQuery"}) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// The 121 WGSL builtin functions.
constexpr std::string_view k_wgsl_builtins =
    "abs acos acosh all any arrayLength asin asinh atan atan2 atanh atomicAdd atomicAnd atomicCompareExchangeWeak "
    "atomicExchange atomicLoad atomicMax atomicMin atomicOr atomicStore atomicSub atomicXor bitcast ceil clamp cos "
    "cosh countLeadingZeros countOneBits countTrailingZeros cross degrees determinant distance dot dot4I8Packed "
    "dot4U8Packed dpdx dpdxCoarse dpdxFine dpdy dpdyCoarse dpdyFine exp exp2 extractBits faceForward "
    "firstLeadingBit firstTrailingBit floor fma fract frexp fwidth fwidthCoarse fwidthFine insertBits inverseSqrt "
    "ldexp length log log2 max min mix modf normalize pack2x16float pack2x16snorm pack2x16unorm pack4x8snorm "
    "pack4x8unorm pack4xI8 pack4xI8Clamp pack4xU8 pack4xU8Clamp pow quantizeToF16 radians reflect refract "
    "reverseBits round saturate select sign sin sinh smoothstep sqrt step storageBarrier tan tanh textureBarrier "
    "textureDimensions textureGather textureGatherCompare textureLoad textureNumLayers textureNumLevels "
    "textureNumSamples textureSample textureSampleBaseClampToEdge textureSampleBias textureSampleCompare "
    "textureSampleCompareLevel textureSampleGrad textureSampleLevel textureStore transpose trunc unpack2x16float "
    "unpack2x16snorm unpack2x16unorm unpack4x8snorm unpack4x8unorm unpack4xI8 unpack4xU8 workgroupBarrier "
    "workgroupUniformLoad";

}  // namespace

namespace detail {

// Looks for three ways to get a zero-valued `RayCandidate`, or a type that holds one: a call
// without operands, a local `var` without a value, and a module-scope `var` without a value.
// Failures are appended in that order of kinds, not in source order. Only text from the end of the
// prelude up to `entries_start` is judged, so the prelude's own code may do all of this.
void ray_candidate_failures(ComposedStage const& stage, wgsl::Module const& module, std::size_t entries_start,
                            std::vector<CheckFailure>& out) {
    std::size_t prelude_end = stage.parts.front().end;
    auto in_pack = [&](wgsl::Span span) { return span.start >= prelude_end && span.start < entries_start; };
    bool declared = std::any_of(module.decls.begin(), module.decls.end(), [&](wgsl::Decl const& decl) {
        return decl.kind == wgsl::DeclKind::Struct && decl.name == "RayCandidate" && decl.name_span.start < prelude_end;
    });
    // Without the prelude's struct there is nothing to protect, and a pack's own struct of that
    // name stays free to use.
    if (!declared) return;
    RayCandidateTypes types(module, prelude_end);
    for (auto const& expr : module.exprs) {
        // In WGSL a type called without arguments gives its zero value, so `array<RayCandidate,
        // 4>()` is found as well as `RayCandidate()`.
        if (expr.kind == wgsl::ExprKind::Call && expr.operands.empty() && in_pack(expr.span) &&
            types.contains_ray_candidate(expr.callee)) {
            out.push_back(failure_at(stage, true, expr.span.start, construct_message("RayCandidate")));
        }
    }
    for (auto const& stmt : module.stmts) {
        // `var hit: RayCandidate;` starts as a zero value, which is a construction. `var hit =
        // candidate;` copies one that was handed over and is not reported here.
        if (stmt.kind == wgsl::StmtKind::Var && stmt.value == wgsl::k_none && in_pack(stmt.span) &&
            types.contains_ray_candidate(stmt.type)) {
            out.push_back(failure_at(stage, true, stmt.span.start, construct_message("RayCandidate")));
        }
    }
    for (auto const& decl : module.decls) {
        if (decl.kind == wgsl::DeclKind::Var && decl.value == wgsl::k_none && in_pack(decl.span) &&
            types.contains_ray_candidate(decl.type)) {
            out.push_back(failure_at(stage, true, decl.span.start, construct_message("RayCandidate")));
        }
    }
}

// Adds at most one failure: the function is missing, its signature is wrong, or it reaches a
// tracing function. Each test relies on the one before it.
void ray_step_failures(ComposedStage const& stage, wgsl::Module const& module, std::string const& stage_file,
                       std::vector<CheckFailure>& out) {
    auto const* trace_step = find_function(module, "trace_step");
    auto const* ray_step = find_function(module, "ray_step");
    if (trace_step == nullptr || ray_step == nullptr) {
        // There may be no declaration to point at, so the failure names the stage's file and gives
        // no offset.
        out.push_back(CheckFailure{stage_file, fmt::format("defines no `{}`", k_ray_step_signature)});
        return;
    }
    auto type_of = [&](wgsl::Decl const& function, std::size_t index) {
        return wgsl::wgsl_type_name(module, function.parameters[index].type);
    };
    // A function without a return type is shown as `()`, which differs from `u32` and also reads
    // well in the message.
    std::string result = ray_step->type == wgsl::k_none ? "()" : wgsl::wgsl_type_name(module, ray_step->type);
    // The parameter counts must be tested first: `type_of` indexes without a check, and `&&` stops
    // before it when a list is too short. The second parameter is compared with the fifth of
    // `trace_step`, so the two functions must agree on that type, whichever it is.
    bool fits = ray_step->parameters.size() == 2 && trace_step->parameters.size() == 5 &&
                type_of(*ray_step, 0) == "RayCandidate" && type_of(*ray_step, 1) == type_of(*trace_step, 4) &&
                result == "u32";
    bool placed = !ray_step->span.empty();
    if (!fits) {
        out.push_back(failure_at(stage, placed, ray_step->span.start,
                                 fmt::format("`fn ray_step({}) -> {}` should be `{}`", parameter_types(module, *ray_step),
                                             result, k_ray_step_signature)));
        return;
    }
    // `trace_step` is in the list as well: the step runs inside it, so a call back to it would
    // start a query within a query.
    if (auto reached = find_reached_call(module, *ray_step,
                                         {"trace", "trace_any", "trace_layers", "trace_any_layers", "trace_step"})) {
        out.push_back(failure_at(stage, placed, ray_step->span.start,
                                 fmt::format("`ray_step` reaches `{}`: a step runs inside the ray query of "
                                             "`trace_step` and traces no ray of its own",
                                             *reached)));
    }
}

// Works on the composed text alone and needs no parsed module. The first part, which is the
// prelude, and the last part are left out.
std::vector<CheckFailure> ray_machinery_failures(ComposedStage const& stage) {
    std::vector<CheckFailure> out;
    std::set<std::string_view> reported;
    // Written as `part + 1 < size` because `size - 1` would wrap around to a huge number for an
    // empty list.
    for (std::size_t part = 1; part + 1 < stage.parts.size(); ++part) {
        auto const& p = stage.parts[part];
        auto text = std::string_view(stage.source).substr(p.start, p.end - p.start);
        if (!may_name_ray_machinery(text)) continue;
        for (auto const& [offset, word] : wgsl_words(text)) {
            // Whole words are compared here, so a pack's own name such as `RayDescent` gets
            // through although it contains `RayDesc`.
            bool machinery = word == "RayDesc" || word == "ray_query" || word == "wgpu_ray_query" ||
                             word == "RayIntersection" || word == "acceleration_structure" ||
                             (word.size() >= 8 && word.starts_with("rayQuery"));
            // `reported` outlives the loop over the parts, so a word used in several files gives
            // one failure, at its first use. `rayQueryInitialize` and `rayQueryProceed` are
            // different words and give one each.
            if (machinery && reported.insert(word).second) {
                // The word's offset counts from the start of its part; adding `p.start` makes it
                // an offset in the composed source.
                out.push_back(failure_at(stage, true, p.start + offset,
                                         fmt::format("`{}`: a pack traces rays with `trace` and `trace_layers`; ray "
                                                     "queries and the scene are Varneth's",
                                                     word)));
            }
        }
    }
    return out;
}

// Finds declarations as the word `fn` followed by a builtin's name, over the whole composed
// source. `phrase` is put directly before "stage" in the message, so it has to bring its own
// article.
std::vector<CheckFailure> builtin_name_failures(ComposedStage const& stage, std::string_view phrase) {
    std::vector<CheckFailure> out;
    auto words = wgsl_words(stage.source);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].second != "fn" || !is_wgsl_builtin(words[i + 1].second)) continue;
        out.push_back(failure_at(stage, true, words[i + 1].first,
                                 fmt::format("`fn {}` takes the name of a WGSL builtin: {} stage that reads the light "
                                             "sources shares its module with Varneth's vertex code, which would call "
                                             "it in place of the builtin; name it otherwise",
                                             words[i + 1].second, phrase)));
    }
    return out;
}

// Gives the group and binding of the module-scope variable `name`, or nothing unless both
// attributes are present as integer literals.
std::optional<std::pair<std::uint32_t, std::uint32_t>> global_binding(wgsl::Module const& module,
                                                                        std::string_view name) {
    for (auto const& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::Var || decl.name != name) continue;
        std::optional<std::uint32_t> group, binding;
        for (auto const& attribute : decl.attributes) {
            if (attribute.arguments.size() != 1) continue;
            auto const& argument = module.expr(attribute.arguments[0]);
            // Only a literal can be read here; a binding given through a named constant counts as
            // absent.
            if (argument.kind != wgsl::ExprKind::IntLiteral) continue;
            // Base 0 accepts decimal and `0x` forms, and reading stops at a suffix, so `80`, `80u`
            // and `0x50` all give 80.
            auto value = static_cast<std::uint32_t>(std::strtoul(argument.text.c_str(), nullptr, 0));
            if (attribute.name == "group") group = value;
            if (attribute.name == "binding") binding = value;
        }
        if (group && binding) return std::pair{*group, *binding};
    }
    return std::nullopt;
}

bool declares_light_sources(wgsl::Module const& module) {
    // The light sources are known by their place, group 3 and binding 80, whatever the variable is
    // called. A variable without a binding gives an empty optional, which never equals the pair.
    return std::any_of(module.decls.begin(), module.decls.end(), [&](wgsl::Decl const& decl) {
        return decl.kind == wgsl::DeclKind::Var && global_binding(module, decl.name) == std::pair{3u, 80u};
    });
}

}  // namespace detail

bool is_wgsl_builtin(std::string_view word) {
    // Cuts the list at its spaces and compares whole names, so `dot4` is not found although
    // `dot4I8Packed` is listed. The list must keep exactly one space between names, also where its
    // string pieces join.
    std::string_view rest = k_wgsl_builtins;
    while (!rest.empty()) {
        auto end = rest.find(' ');
        if (rest.substr(0, end) == word) return true;
        // The last name has no space after it. Without this break, `end + 1` would wrap to 0,
        // nothing would be removed, and the loop would not end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace varneth::shader_api
