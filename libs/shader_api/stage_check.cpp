// The stage check. Sections: parse and validation failures; the cache of parsed and
// validated texts, the pool of threads and the rounds' preparation; the stage rules in
// their three phases; the pack driver. The composition of a stage's module is in
// stage_compose.cpp, the rules of ray tracing and the light sources in
// stage_ray_rules.cpp; what the three share is in stage_check_detail.hpp.
#include "shader_api/stage_check.hpp"

#include <fmt/core.h>

#include <sched.h>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <variant>

#include "archives/zip_archive.hpp"
#include "base/text.hpp"
#include "shader_api/override_trials.hpp"
#include "shader_api/prelude.hpp"
#include "shader_api/source_scans.hpp"
#include "shader_api/stage_check_detail.hpp"

namespace varneth::shader_api {

namespace {

using detail::builtin_name_failures;
using detail::compose;
using detail::declares_light_sources;
using detail::find_function;
using detail::global_binding;
using detail::hit_look_read;
using detail::k_ray_step_signature;
using detail::parameter_types;
using detail::ray_candidate_failures;
using detail::ray_machinery_failures;
using detail::ray_step_failures;

// ---- parse and validation failures ----

std::string const light_hint =
    "; the light sources are only in the post, compute, `[[before_world]]`, material and entity stages of a pack "
    "with `lights = true` under `[ray_tracing]`";
std::string const step_hint =
    "; `trace_step` and its names are only in the post, compute, `[[before_world]]`, material and entity stages of "
    "a pack with `step = true` under `[ray_tracing]`";
std::string const motion_hint = "; the motion guide's names need `[motion]` in the manifest";
std::string const ray_state_hint =
    "; a stage that has `trace_step` defines `struct RayState` and `" + k_ray_step_signature + "`";
std::string const recursion_hint =
    "; `ray_step` runs inside the ray query of `trace_step`, so it can't reach `trace_step` (WGSL has no recursion)";

bool names_missing(std::string const& message, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return message == fmt::format("no definition in scope for identifier: `{}`", name);
    });
}

CheckFailure parse_failure(ComposedStage const& stage, wgsl::Error const& error) {
    std::string message = error.message;
    bool has_position = false;
    std::size_t offset = 0;
    if (!error.labels.empty()) {
        auto const& label = error.labels.front();
        has_position = !label.span.empty();
        offset = label.span.start;
        if (!label.text.empty() && message.find(label.text) == std::string::npos) {
            message += " (" + label.text + ")";
        }
    }
    if (names_missing(error.message, {"RayLight", "ray_light_count", "ray_light", "ray_lights_near", "ray_light_at"})) {
        message += light_hint;
    }
    if (names_missing(error.message, {"trace_step", "RayCandidate", "candidate_stops", "candidate_albedo",
                                      "candidate_tint", "candidate_material", "candidate_tags", "candidate_fluid",
                                      "RAY_PASS", "RAY_STOP", "RAY_END"})) {
        message += step_hint;
    }
    bool trace_step = prelude_has_trace_step(stage);
    if (trace_step && names_missing(error.message, {"RayState", "ray_step"})) message += ray_state_hint;
    if (trace_step && error.message.starts_with("declaration of `") && error.message.ends_with("` is cyclic")) {
        message += recursion_hint;
    }
    // The prelude's `trace_step` calls the pack's `ray_step`: a fault found there is
    // the pack's, told against its own file.
    if (trace_step && has_position && offset < stage.parts.front().end) {
        auto own = std::find_if(stage.parts.rbegin(), stage.parts.rend(),
                                [](StagePart const& part) { return !part.name.starts_with("<"); });
        return CheckFailure{own == stage.parts.rend() ? "<prelude>" : own->name, std::move(message), 0, 0};
    }
    return failure_at(stage, has_position, offset, std::move(message));
}

CheckFailure validation_failure(ComposedStage const& stage, wgsl::Error const& error) {
    bool has_position = !error.labels.empty() && !error.labels.front().span.empty();
    std::size_t offset = has_position ? error.labels.front().span.start : 0;
    return failure_at(stage, has_position, offset, error.full_message());
}

// A name the pack uses without listing it in the stage's `reads` or `writes` is told
// as that, not as a name the module lacks.
void kept_resource_hint(CheckFailure& failure, std::string const& message, std::vector<PackResource> const& resources,
                        StageKind kind) {
    std::string_view const lead = "no definition in scope for identifier: `";
    if (message.size() <= 40 || !message.starts_with(lead)) return;
    auto end = message.find('`', lead.size());
    if (end == std::string::npos) return;
    std::string name = message.substr(lead.size(), end - lead.size());
    bool kept = std::any_of(resources.begin(), resources.end(), [&](PackResource const& resource) {
        return name == resource.name || name == resource.name + "_previous";
    });
    if (!kept) return;
    switch (kind) {
        case StageKind::Post:
        case StageKind::Compute:
        case StageKind::BeforeWorld:
            failure.message = fmt::format("`{}` is a kept resource this pass doesn't list in `reads`/`writes`", name);
            break;
        case StageKind::Sky:
        case StageKind::Entity:
            failure.message = fmt::format("`{}` is a kept resource the {} stage doesn't list in `reads`", name,
                                          kind == StageKind::Sky ? "sky" : "entity");
            break;
        case StageKind::Material:
            failure.message = fmt::format("`{}` is a kept resource the material doesn't list in `reads`", name);
            break;
        default:
            failure.message = fmt::format("`{}` is a kept resource, which the {} stage doesn't read: `material`, "
                                          "`entity`, `sky` and the passes do, as their `reads` list",
                                          name, entry_name(kind));
            break;
    }
}

bool is_kept_resource_name(std::vector<PackResource> const& resources, std::string_view name) {
    return std::any_of(resources.begin(), resources.end(), [&](PackResource const& resource) {
        return name == resource.name || name == resource.name + "_previous";
    });
}

// A texture of a 32-bit format: filtering samplers can't read those everywhere.
bool is_kept_32bit_texture(std::vector<PackResource> const& resources, std::string_view name) {
    return std::any_of(resources.begin(), resources.end(), [&](PackResource const& resource) {
        if (name != resource.name && name != resource.name + "_previous") return false;
        if (auto const* fixed = std::get_if<FixedTexture>(&resource.kind)) return texel_bytes(fixed->format) != 8;
        if (auto const* relative = std::get_if<RelativeTexture>(&resource.kind)) return texel_bytes(relative->format) != 8;
        return false;
    });
}

// The first occurrence of a word in the pack's own parts (not the prelude, not the
// entries).
std::optional<std::size_t> first_pack_word(ComposedStage const& stage, std::string_view name) {
    for (std::size_t part = 1; part + 1 < stage.parts.size(); ++part) {
        auto text = std::string_view(stage.source).substr(stage.parts[part].start,
                                                           stage.parts[part].end - stage.parts[part].start);
        for (auto const& [offset, word] : wgsl_words(text)) {
            if (word == name) return stage.parts[part].start + offset;
        }
    }
    return std::nullopt;
}

// The 32-bit kept textures the module reads through a sampler, by name, each once.
std::set<std::string> sampled_kept_textures(wgsl::ModuleInfo const& info, std::vector<PackResource> const& resources) {
    auto predicate = [&](std::string_view name) { return is_kept_32bit_texture(resources, name); };
    std::set<std::string> sampled;
    if (!first_named_global(info, predicate)) return sampled;
    for (auto const& function : info.functions) {
        for (auto const& [texture, sampler] : function.sampling_pairs) {
            if (predicate(texture)) sampled.insert(texture);
        }
    }
    return sampled;
}

void kept_texture_failures(ComposedStage const& stage, wgsl::ModuleInfo const& info,
                           std::vector<PackResource> const& resources, std::vector<CheckFailure>& failures) {
    for (auto const& name : sampled_kept_textures(info, resources)) {
        auto offset = first_pack_word(stage, name);
        failures.push_back(failure_at(stage, offset.has_value(), offset.value_or(0),
                                      fmt::format("`{}` is a 32-bit kept texture: read it with `textureLoad`, it "
                                                  "isn't sampled or gathered",
                                                  name)));
    }
}

// The material module carries `vertex` and `displacement`, which run in a vertex
// shader: neither may reach a global the rule forbids.
void vertex_reach_failures(ComposedStage const& stage, wgsl::Module const& module, wgsl::ModuleInfo const& info,
                           PackManifest const& m, std::string const& last_file,
                           std::function<bool(std::string const&)> const& forbidden, std::string_view reason,
                           std::vector<CheckFailure>& failures) {
    for (auto [name, present] : {std::pair{"vertex", m.vertex.has_value()},
                                 std::pair{"displacement", m.displacement.has_value()}}) {
        auto const* function = present ? info.function(name) : nullptr;
        if (function == nullptr) continue;
        bool reaches = std::any_of(function->globals.begin(), function->globals.end(), forbidden);
        if (!reaches) continue;
        auto const& span = module.decls[function->decl].name_span;
        std::string message = fmt::format("`{}` reaches {}", name, reason);
        if (span.empty()) failures.push_back(CheckFailure{last_file, std::move(message)});
        else failures.push_back(failure_at(stage, true, span.start, std::move(message)));
    }
}

wgsl::Capabilities stage_capabilities(bool ray_query = false) {
    return wgsl::Capabilities{.ray_query = ray_query, .multisampled_shading = true, .cube_array_textures = true};
}

// What the checks make of the engine's preludes, kept once in the process by the
// prelude's text: a stage's prelude is one of a few texts that every check of every
// pack meets again, and parsing and validating one costs more than most stages do.
// Each value is whole and never changes once kept, so any thread reads it without a
// lock; the lock only guards the table. A pack's textures and resources make preludes
// of its own, so a table stops taking new texts at a bound and those are made per check.
template <typename Value>
class KeptPreludes {
public:
    // The value kept for the text (null for a prelude kept as having none), or nothing.
    std::optional<std::shared_ptr<Value const>> find(std::string_view text) const {
        std::shared_lock lock(m_mutex);
        auto known = m_values.find(text);
        if (known == m_values.end()) return std::nullopt;
        return known->second;
    }

    void keep(std::string_view text, std::shared_ptr<Value const> value) {
        std::unique_lock lock(m_mutex);
        if (m_values.size() < k_kept) m_values.emplace(std::string(text), std::move(value));
    }

private:
    static constexpr std::size_t k_kept = 48;
    mutable std::shared_mutex m_mutex;
    std::map<std::string, std::shared_ptr<Value const>, std::less<>> m_values;
};

// The preludes parsed.
KeptPreludes<wgsl::Module>& parsed_preludes() {
    static KeptPreludes<wgsl::Module> preludes;
    return preludes;
}

// The engine's entry points of a stage (its `<entries>` part), parsed alone: like the
// preludes, one of a few texts that every check meets again.
KeptPreludes<wgsl::Module>& parsed_entries() {
    static KeptPreludes<wgsl::Module> entries;
    return entries;
}

// The preludes validated as a stage's head (when the stage's files share none of the
// pack's), with real ray queries or not; null for one that does not validate alone.
KeptPreludes<wgsl::ValidatedHead>& validated_preludes(bool ray_query) {
    static KeptPreludes<wgsl::ValidatedHead> preludes[2];
    return preludes[ray_query];
}

// Parsed and validated texts by their text, each once per pack: the stages of a kind
// share one prelude, and every stage (and its module with real ray queries) the pack's
// files. A round of stages is prepared first (prepare_round), its entries made and
// filled by the pool's tasks, each task its own entry; the stages of the round then
// only read it, from any thread.
struct PreludeCache {
    // A prelude by its text (the one parsed_preludes keeps when it has it), or null when it
    // does not parse (the whole stage's text then tells why).
    std::map<std::string, std::shared_ptr<wgsl::Module const>, std::less<>> preludes;
    // A prelude's first piece, which holds the directives, parsed as a module of its
    // own; null when it does not parse.
    std::map<std::string, std::shared_ptr<wgsl::Module const>, std::less<>> firsts;
    // A later piece of a prelude or a part of a composed stage parsed alone (the
    // engine's entry points the one parsed_entries keeps), or null when it does not
    // parse alone.
    std::map<std::string, std::shared_ptr<wgsl::Module const>, std::less<>> parts;
    // A prelude and the shared files after it validated, by their text and whether the
    // stage has real ray queries, when more than one stage of the round begins with
    // them (a head met once would only add its own validation) or they are a prelude
    // alone (kept for the process: validated_preludes); null when they do not validate
    // alone.
    std::map<std::string, std::shared_ptr<wgsl::ValidatedHead const>, std::less<>> heads[2];
    // A part validated alone under the same rule; null when it is no part that can be
    // validated alone.
    std::map<std::string, std::shared_ptr<wgsl::ValidatedPart const>, std::less<>> validated_parts[2];

    // The tasks of the round being checked that fill an entry, by the entry's text
    // (and for a validation, whether under real ray queries, as the same text may be
    // validated both ways in one round): what a task reads of the cache it waits for
    // (Round).
    struct Task;
    std::map<std::string_view, Task const*> pending_firsts;
    std::map<std::string_view, Task const*> pending_parses;
    std::map<std::string_view, Task const*> pending_preludes;
    std::map<std::string_view, Task const*> pending_heads[2];
    std::map<std::string_view, Task const*> pending_parts[2];
    // What frees each filled entry, by the thread that filled it: memory a thread
    // frees that another took waits for that one's lock.
    std::vector<std::vector<std::function<void()>>> owned;
};


// The value kept for `text`, or null when the map has none (or the entry is empty).
template <typename Value>
Value const* known_in(std::map<std::string, std::optional<Value>, std::less<>> const& map, std::string_view text) {
    auto known = map.find(text);
    return known == map.end() || !known->second ? nullptr : &*known->second;
}

template <typename Value>
Value const* known_in(std::map<std::string, std::shared_ptr<Value const>, std::less<>> const& map,
                      std::string_view text) {
    auto known = map.find(text);
    return known == map.end() ? nullptr : known->second.get();
}

// Whether a text starts, past blank space, with a byte that cannot begin a `;` token:
// one that a struct closing the part before it does not take as its own. A comment or
// any byte beyond ASCII counts as unsure.
bool starts_clear_of_semicolon(std::string_view text) {
    auto at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) return true;
    auto c = static_cast<unsigned char>(text[at]);
    return c != ';' && c != '/' && c < 0x80;
}

// The text of a composed stage's part.
std::string_view part_text(ComposedStage const& stage, std::size_t part) {
    return std::string_view(stage.source).substr(stage.parts[part].start, stage.parts[part].end - stage.parts[part].start);
}

// The parts after the prelude put together from their parses alone, or nothing when
// that might not be the module their text parses to in one piece: a part that does not
// parse alone (the whole text then tells its error), or one that might begin with the
// `;` a struct ending the part before would take.
std::optional<wgsl::Module> parse_from_parts(ComposedStage const& stage, wgsl::Module const& head,
                                             PreludeCache const& cache, bool ray_query,
                                             std::vector<wgsl::PlacedPart>& placed) {
    std::vector<wgsl::Module const*> parsed;
    // A struct's declaration takes one `;` right after its `}`, which in one piece may be
    // the next part's first token.
    bool struct_before = false;
    for (std::size_t i = 1; i < stage.parts.size(); ++i) {
        auto const text = part_text(stage, i);
        if (struct_before && !starts_clear_of_semicolon(text)) return std::nullopt;
        auto const* known = known_in(cache.parts, text);
        if (known == nullptr) return std::nullopt;
        parsed.push_back(known);
        if (!known->decls.empty()) struct_before = known->decls.back().kind == wgsl::DeclKind::Struct;
    }
    // Room for every node first: the head is put in like a part, at its own place.
    wgsl::Module module;
    std::size_t exprs = head.exprs.size(), stmts = head.stmts.size(), decls = head.decls.size();
    for (auto const* part : parsed) {
        exprs += part->exprs.size();
        stmts += part->stmts.size();
        decls += part->decls.size();
    }
    module.exprs.reserve(exprs);
    module.stmts.reserve(stmts);
    module.decls.reserve(decls);
    wgsl::append_module(module, head, 0);
    for (std::size_t i = 1; i < stage.parts.size(); ++i) {
        auto const offset = static_cast<std::uint32_t>(stage.parts[i].start);
        if (auto const* validated = known_in(cache.validated_parts[ray_query], part_text(stage, i))) {
            placed.push_back(wgsl::append_part(module, *validated, offset));
        } else {
            wgsl::append_module(module, *parsed[i - 1], offset);
        }
    }
    return module;
}

// Where a stage's head ends: the first part after the prelude and the shared files.
std::size_t head_end(ComposedStage const& stage, std::vector<std::string> const& shared) {
    std::size_t end = 1;
    while (end + 2 < stage.parts.size() &&
           std::find(shared.begin(), shared.end(), stage.parts[end].name) != shared.end()) {
        ++end;
    }
    return end;
}

// The text of the stage's head: its prelude and the pack's shared files after it.
std::string_view head_text(ComposedStage const& stage, std::vector<std::string> const& shared) {
    return std::string_view(stage.source).substr(0, stage.parts[head_end(stage, shared)].start);
}

// The stage's prelude and the shared files that follow it, validated once for every
// stage of the round that begins with the same text; null when they do not make a
// module of their own or no other stage begins with them.
wgsl::ValidatedHead const* stage_head(ComposedStage const& stage, std::vector<std::string> const& shared,
                                      PreludeCache const& cache, bool ray_query) {
    return known_in(cache.heads[ray_query], head_text(stage, shared));
}

// The head validated alone: put together as parse_from_parts puts the whole module
// together, so that the whole begins with these very nodes.
std::shared_ptr<wgsl::ValidatedHead const> validate_stage_head(ComposedStage const& stage,
                                                               std::vector<std::string> const& shared,
                                                               PreludeCache const& cache, bool ray_query) {
    std::size_t const end = head_end(stage, shared);
    auto const* prelude = known_in(cache.preludes, std::string_view(stage.source.data(), stage.parts.front().end));
    if (prelude == nullptr) return nullptr;
    wgsl::Module head;
    wgsl::append_module(head, *prelude, 0);
    bool struct_before = false;
    for (std::size_t i = 1; i < end; ++i) {
        auto const text = part_text(stage, i);
        auto const* known = known_in(cache.parts, text);
        if (known == nullptr) return nullptr;
        if (struct_before && !starts_clear_of_semicolon(text)) return nullptr;
        wgsl::append_module(head, *known, static_cast<std::uint32_t>(stage.parts[i].start));
        if (!known->decls.empty()) struct_before = known->decls.back().kind == wgsl::DeclKind::Struct;
    }
    return wgsl::validate_head(std::move(head), stage_capabilities(ray_query));
}

// Where the prelude is cut into pieces: before each line at the margin that starts with
// a letter, `@` or `/` after a line that ends in `}` or `;`. The engine writes every
// declaration, directive and comment of its preludes from the margin and whatever
// continues one indented, so the cuts fall between declarations.
std::vector<std::size_t> prelude_cuts(std::string_view prelude) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = prelude.find('\n'); at != std::string_view::npos && at + 1 < prelude.size();
         at = prelude.find('\n', at + 1)) {
        char const before = at > 0 ? prelude[at - 1] : '\n';
        auto const next = static_cast<unsigned char>(prelude[at + 1]);
        bool starts = std::isalpha(next) || next == '@' || next == '/';
        if ((before == '}' || before == ';') && starts) cuts.push_back(at + 1);
    }
    return cuts;
}

// The text past its leading blank space and `//` comments.
std::string_view past_line_comments(std::string_view text) {
    while (true) {
        auto at = text.find_first_not_of(" \t\r\n");
        if (at == std::string_view::npos) return {};
        text.remove_prefix(at);
        if (!text.starts_with("//")) return text;
        auto end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end);
    }
}

// The prelude put together from its pieces (prelude_cuts), each parsed once per pack:
// the preludes of a pack's stage kinds share most of their declarations. Nothing when
// a piece does not parse alone, or might begin with the `;` a struct ending the piece
// before would take; the whole text is parsed then.
std::optional<wgsl::Module> prelude_from_pieces(std::string_view prelude, PreludeCache const& cache) {
    auto cuts = prelude_cuts(prelude);
    if (cuts.empty()) return std::nullopt;
    auto const* first = known_in(cache.firsts, prelude.substr(0, cuts.front()));
    if (first == nullptr) return std::nullopt;
    cuts.push_back(prelude.size());
    std::vector<wgsl::Module const*> pieces;
    bool struct_before = !first->decls.empty() && first->decls.back().kind == wgsl::DeclKind::Struct;
    std::size_t exprs = first->exprs.size(), stmts = first->stmts.size(), decls = first->decls.size();
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::string_view const text = prelude.substr(cuts[i], cuts[i + 1] - cuts[i]);
        if (struct_before && !starts_clear_of_semicolon(past_line_comments(text))) return std::nullopt;
        auto const* known = known_in(cache.parts, text);
        if (known == nullptr) return std::nullopt;
        pieces.push_back(known);
        exprs += known->exprs.size();
        stmts += known->stmts.size();
        decls += known->decls.size();
        if (!known->decls.empty()) struct_before = known->decls.back().kind == wgsl::DeclKind::Struct;
    }
    wgsl::Module module;
    module.exprs.reserve(exprs);
    module.stmts.reserve(stmts);
    module.decls.reserve(decls);
    wgsl::append_module(module, *first, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        wgsl::append_module(module, *pieces[i], static_cast<std::uint32_t>(cuts[i]));
    }
    return module;
}

// wgsl::parse_module_after(head, source, from) without copying the head for a text that
// fails, which is most texts a check meets: what follows `from` parses as it would after
// any head, so it is parsed alone and only then put after the head's nodes, as
// parse_from_parts puts parts together.
Result<wgsl::Module, wgsl::Error> parse_after(wgsl::Module const& head, std::string_view source, std::size_t from) {
    auto rest = wgsl::parse_module_after(wgsl::Module{}, source, from);
    if (!rest) return rest;
    wgsl::Module module;
    module.exprs.reserve(head.exprs.size() + rest->exprs.size());
    module.stmts.reserve(head.stmts.size() + rest->stmts.size());
    module.decls.reserve(head.decls.size() + rest->decls.size());
    wgsl::append_module(module, head, 0);
    wgsl::append_module(module, *rest, 0);
    return module;
}

// A composed module parsed, its prelude and its parts taken from the prepared cache.
Result<wgsl::Module, wgsl::Error> parse_composed(ComposedStage const& stage, PreludeCache const& cache, bool ray_query,
                                                 std::vector<wgsl::PlacedPart>& placed) {
    std::size_t const end = stage.parts.front().end;
    std::string_view const prelude(stage.source.data(), end);
    auto known = cache.preludes.find(prelude);
    std::optional<wgsl::Module> own;
    wgsl::Module const* head = nullptr;
    if (known != cache.preludes.end()) {
        head = known->second.get();
    } else if (auto parsed = wgsl::parse_module(prelude)) {
        // A stage of no prepared round: its prelude is parsed here.
        own = std::move(*parsed);
        head = &*own;
    }
    // A prelude always parses; were it not to, the whole text tells why.
    if (head == nullptr) return wgsl::parse_module(stage.source);
    if (auto module = parse_from_parts(stage, *head, cache, ray_query, placed)) return std::move(*module);
    placed.clear();
    return parse_after(*head, stage.source, end);
}

// A few threads for the check of a pack's stages, started by the check and joined
// before it returns. `run` hands out the tasks of one round by index, the calling
// thread taking its share, and returns once every task has ended; with no threads,
// or none that could be started, the caller runs them all in order. After a round
// run as the `last` (no round follows it), each thread ends as soon as it finds no
// task left rather than once the pool is destroyed: their ends then overlap the
// round's last tasks. `each` runs a task once on every thread of the pool, the
// caller's too, each given its own number (`participant`, 0 for the caller).
class TaskPool {
public:
    explicit TaskPool(std::size_t threads) {
        for (std::size_t i = 1; i < threads; ++i) {
            // A thread that cannot be started leaves the work to those that were.
            try {
                m_threads.emplace_back([this, i] {
                    t_pool = this;
                    t_participant = i;
                    work();
                });
            } catch (...) {
                break;
            }
        }
    }
    TaskPool(TaskPool const&) = delete;
    TaskPool& operator=(TaskPool const&) = delete;
    // The threads, the last member, are joined first, once told to stop.
    ~TaskPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
    }

    // The threads, the caller's among them.
    std::size_t size() const { return m_threads.size() + 1; }
    // The number of the thread that calls this among the pool's: 0 for any thread
    // not started by it.
    std::size_t participant() const { return t_pool == this ? t_participant : 0; }

    void run(std::size_t count, std::function<void(std::size_t)> const& task, bool last = false) {
        if (m_threads.empty() || count <= 1) {
            for (std::size_t i = 0; i < count; ++i) task(i);
            return;
        }
        start(task, count, false, last);
        take_tasks(task, count);
        finish();
    }

    void each(std::function<void(std::size_t)> const& task, bool last = false) {
        if (m_threads.empty()) {
            task(0);
            return;
        }
        start(task, 0, true, last);
        take_one(task, 0);
        finish();
    }

private:
    void start(std::function<void(std::size_t)> const& task, std::size_t count, bool each, bool last) {
        {
            std::lock_guard lock(m_mutex);
            m_task = &task;
            m_count = count;
            m_next = 0;
            m_failed = {};
            m_busy = m_threads.size();
            m_each = each;
            m_last = last;
            ++m_round;
        }
        m_wake.notify_all();
    }

    void finish() {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_busy == 0; });
        m_task = nullptr;
        if (m_failed) std::rethrow_exception(std::exchange(m_failed, {}));
    }

    void take_one(std::function<void(std::size_t)> const& task, std::size_t i) {
        try {
            task(i);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failed) m_failed = std::current_exception();
        }
    }

    void take_tasks(std::function<void(std::size_t)> const& task, std::size_t count) {
        for (std::size_t i = m_next.fetch_add(1); i < count; i = m_next.fetch_add(1)) take_one(task, i);
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
            if (m_stop) return;
            seen = m_round;
            auto const* task = m_task;
            std::size_t const count = m_count;
            bool const each = m_each;
            bool const last = m_last;
            lock.unlock();
            if (each) {
                take_one(*task, t_participant);
            } else {
                take_tasks(*task, count);
            }
            lock.lock();
            if (--m_busy == 0) m_done.notify_one();
            if (last) return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void(std::size_t)> const* m_task = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::uint64_t m_round = 0;
    bool m_stop = false;
    bool m_each = false;
    bool m_last = false;
    std::exception_ptr m_failed;
    std::vector<std::jthread> m_threads;
    static inline thread_local TaskPool const* t_pool = nullptr;
    static inline thread_local std::size_t t_participant = 0;
};

// The threads a check of `tasks` stages takes: no more than the machine's cores, the
// cores this process may run on, the stages, eight, or `limit` when it is set.
std::size_t check_threads(std::size_t tasks, unsigned limit) {
    // One task or a limit of one needs no count of the cores, which reads a system file.
    if (tasks <= 1 || limit == 1) return 1;
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        threads = std::min<std::size_t>(threads, std::max(1, CPU_COUNT(&allowed)));
    }
    threads = std::min({threads, tasks, std::size_t{8}});
    if (limit != 0) threads = std::min<std::size_t>(threads, limit);
    return std::max<std::size_t>(threads, 1);
}

// A round's tasks in the order they are handed out, each run once what it reads has
// been made by the tasks it names: its parses, preludes and validations, then its
// stages. A task waits only for tasks before it, which are running or ended by then,
// so no task waits for ever, and the threads need not wait between the phases: a
// stage starts as soon as its own head is validated, while the other heads still are.
struct PreludeCache::Task {
    std::function<void()> run;
    std::vector<Task const*> after;
    std::atomic<bool> ended{false};
    // What frees the entry the task fills, kept by the thread that ran it (release).
    std::function<void()> free;
};

class Round {
public:
    // `owned`, one list a thread of the pool, takes what frees each entry filled.
    explicit Round(std::vector<std::vector<std::function<void()>>>& owned) : m_owned(owned) {}

    PreludeCache::Task& add(std::function<void()> run) {
        auto& task = m_tasks.emplace_back();
        task.run = std::move(run);
        return task;
    }
    std::size_t size() const { return m_tasks.size(); }

    void run(TaskPool& pool) {
        pool.run(m_tasks.size(), [&](std::size_t i) {
            auto& task = m_tasks[i];
            // Ended also when it throws, so that no task waits for ever; the pool rethrows.
            struct Ended {
                PreludeCache::Task& task;
                ~Ended() {
                    task.ended.store(true, std::memory_order_release);
                    task.ended.notify_all();
                }
            } ended{task};
            for (auto const* before : task.after) before->ended.wait(false, std::memory_order_acquire);
            task.run();
            if (task.free) m_owned[pool.participant()].push_back(std::move(task.free));
        });
    }

private:
    std::vector<std::vector<std::function<void()>>>& m_owned;
    std::deque<PreludeCache::Task> m_tasks;
};

// A round of composed stages readied for their parses and validations: every prelude,
// piece and part they hold parsed once, and every head and part that two of them or
// more hold validated once, under real ray queries or not. The entries are made here,
// on this thread, and the tasks that fill them, each its own, put in `round`, which
// the stages' own tasks then join (stage_task). What the validations read comes
// first, so that they start early: the parts validated, what the heads are made of,
// the part validations, the heads' preludes and the heads; then the other parses and
// preludes. A head or part is validated when `at_least` of the stages hold it. A round
// may be prepared for more than one list of stages, each list's tasks after those of
// the lists before; its pending entries start afresh with its first task.
void prepare_round(PreludeCache& cache, std::vector<ComposedStage const*> const& stages,
                   std::vector<std::string> const& shared, bool ray_query, Round& round, int at_least = 2) {
    if (round.size() == 0) {
        cache.pending_firsts.clear();
        cache.pending_parses.clear();
        cache.pending_preludes.clear();
        for (bool queries : {false, true}) {
            cache.pending_heads[queries].clear();
            cache.pending_parts[queries].clear();
        }
    }
    using Pending = std::map<std::string_view, PreludeCache::Task const*>;
    auto after = [](Pending const& pending, std::string_view text, std::vector<PreludeCache::Task const*>& out) {
        if (auto task = pending.find(text); task != pending.end()) out.push_back(task->second);
    };
    // The engine's entry points of the round's stages, which parsed_entries keeps.
    std::set<std::string_view> entries;
    for (auto const* stage : stages) {
        if (!stage->parts.empty() && stage->parts.back().name == "<entries>") entries.insert(part_text(*stage, stage->parts.size() - 1));
    }
    auto parse_once = [&](auto& map, Pending& pending, std::string_view text, bool first) {
        if (map.find(text) != map.end()) return;
        bool const engine = !first && entries.count(text) != 0;
        if (engine) {
            if (auto kept = parsed_entries().find(text)) {
                map.emplace(std::string(text), std::move(*kept));
                return;
            }
        }
        auto& [key, slot] = *map.emplace(std::string(text), nullptr).first;
        auto& task = round.add([&key = key, &slot = slot, first, engine] {
            auto parsed = first ? wgsl::parse_module(key) : wgsl::parse_module_after(wgsl::Module{}, key, 0);
            if (parsed) slot = std::make_shared<wgsl::Module const>(std::move(*parsed));
            if (engine) parsed_entries().keep(key, slot);
        });
        task.free = [&slot = slot] { slot.reset(); };
        pending.emplace(key, &task);
    };
    struct Prelude {
        std::string_view text;
        std::shared_ptr<wgsl::Module const>* slot;
    };
    std::vector<Prelude> preludes;
    // The stage's prelude, when no stage before had it, and its pieces parsed.
    auto add_prelude = [&](ComposedStage const& stage) {
        std::string_view const prelude(stage.source.data(), stage.parts.front().end);
        if (cache.preludes.find(prelude) != cache.preludes.end()) return;
        if (auto parsed = parsed_preludes().find(prelude)) {
            cache.preludes.emplace(std::string(prelude), std::move(*parsed));
            return;
        }
        auto& entry = *cache.preludes.emplace(std::string(prelude), nullptr).first;
        preludes.push_back(Prelude{entry.first, &entry.second});
        auto cuts = prelude_cuts(prelude);
        if (cuts.empty()) return;
        parse_once(cache.firsts, cache.pending_firsts, prelude.substr(0, cuts.front()), true);
        cuts.push_back(prelude.size());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            parse_once(cache.parts, cache.pending_parses, prelude.substr(cuts[i], cuts[i + 1] - cuts[i]), false);
        }
    };
    auto prelude_task = [&](Prelude const& prelude) {
        auto& task = round.add([&cache, prelude] {
            auto module = prelude_from_pieces(prelude.text, cache);
            if (!module) {
                if (auto parsed = wgsl::parse_module(prelude.text)) module = std::move(*parsed);
            }
            if (!module) return;
            auto parsed = std::make_shared<wgsl::Module const>(std::move(*module));
            parsed_preludes().keep(prelude.text, parsed);
            *prelude.slot = std::move(parsed);
        });
        task.free = [slot = prelude.slot] { slot->reset(); };
        auto cuts = prelude_cuts(prelude.text);
        if (!cuts.empty()) {
            after(cache.pending_firsts, prelude.text.substr(0, cuts.front()), task.after);
            cuts.push_back(prelude.text.size());
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                after(cache.pending_parses, prelude.text.substr(cuts[i], cuts[i + 1] - cuts[i]), task.after);
            }
        }
        cache.pending_preludes.emplace(prelude.text, &task);
    };

    std::map<std::string_view, std::pair<int, ComposedStage const*>> head_uses;
    std::map<std::string_view, int> part_uses;
    for (auto const* stage : stages) {
        for (std::size_t i = 1; i < stage->parts.size(); ++i) ++part_uses[part_text(*stage, i)];
        auto& head = head_uses[head_text(*stage, shared)];
        ++head.first;
        head.second = stage;
    }
    std::vector<std::pair<std::string_view, ComposedStage const*>> heads;
    for (auto const& [text, uses] : head_uses) {
        if (cache.heads[ray_query].count(text)) continue;
        // A prelude alone is validated once in the process, however few stages hold it.
        bool const prelude_alone = head_end(*uses.second, shared) == 1;
        if (prelude_alone) {
            if (auto kept = validated_preludes(ray_query).find(text)) {
                cache.heads[ray_query].emplace(std::string(text), std::move(*kept));
                continue;
            }
        }
        if (uses.first >= at_least || prelude_alone) heads.emplace_back(text, uses.second);
    }
    std::vector<std::string_view> parts;
    for (auto const& [text, uses] : part_uses) {
        if (uses >= at_least && !cache.validated_parts[ray_query].count(text)) parts.push_back(text);
    }

    for (auto text : parts) parse_once(cache.parts, cache.pending_parses, text, false);
    for (auto const& [text, stage] : heads) {
        add_prelude(*stage);
        for (std::size_t i = 1; i < head_end(*stage, shared); ++i) {
            parse_once(cache.parts, cache.pending_parses, part_text(*stage, i), false);
        }
    }
    for (auto text : parts) {
        auto& [key, slot] = *cache.validated_parts[ray_query].emplace(std::string(text), nullptr).first;
        auto& task = round.add([&cache, &key = key, &slot = slot, ray_query] {
            // Nothing when the part does not parse alone.
            if (auto const* parsed = known_in(cache.parts, key)) {
                slot = wgsl::validate_part(*parsed, stage_capabilities(ray_query));
            }
        });
        task.free = [&slot = slot] { slot.reset(); };
        after(cache.pending_parses, key, task.after);
        cache.pending_parts[ray_query].emplace(key, &task);
    }
    std::size_t const head_preludes = preludes.size();
    for (std::size_t i = 0; i < head_preludes; ++i) prelude_task(preludes[i]);
    for (auto const& [text, stage] : heads) {
        auto& [key, slot] = *cache.heads[ray_query].emplace(std::string(text), nullptr).first;
        auto& task = round.add([&cache, &shared, &slot = slot, stage = stage, ray_query] {
            slot = validate_stage_head(*stage, shared, cache, ray_query);
            if (head_end(*stage, shared) == 1) validated_preludes(ray_query).keep(head_text(*stage, shared), slot);
        });
        task.free = [&slot = slot] { slot.reset(); };
        after(cache.pending_preludes, std::string_view(stage->source.data(), stage->parts.front().end), task.after);
        for (std::size_t i = 1; i < head_end(*stage, shared); ++i) after(cache.pending_parses, part_text(*stage, i), task.after);
        cache.pending_heads[ray_query].emplace(key, &task);
    }
    for (auto const* stage : stages) {
        add_prelude(*stage);
        for (std::size_t i = 1; i < stage->parts.size(); ++i) {
            parse_once(cache.parts, cache.pending_parses, part_text(*stage, i), false);
        }
    }
    for (std::size_t i = head_preludes; i < preludes.size(); ++i) prelude_task(preludes[i]);
}

// Whether the stage reads a head that a task of the round is still to validate.
bool waits_for_head(PreludeCache const& cache, ComposedStage const& stage, std::vector<std::string> const& shared,
                    bool ray_query) {
    auto const& pending = cache.pending_heads[ray_query];
    return pending.find(head_text(stage, shared)) != pending.end();
}

// A stage's task in the round, after every task that fills what it reads: its prelude,
// its parts' parses and their validations, and its head, validated with real ray
// queries or not as `ray_query` says.
void stage_task(Round& round, PreludeCache const& cache, ComposedStage const& stage,
                std::vector<std::string> const& shared, bool ray_query, std::function<void()> run) {
    auto& task = round.add(std::move(run));
    auto after = [&](std::map<std::string_view, PreludeCache::Task const*> const& pending, std::string_view text) {
        if (auto before = pending.find(text); before != pending.end()) task.after.push_back(before->second);
    };
    after(cache.pending_preludes, std::string_view(stage.source.data(), stage.parts.front().end));
    after(cache.pending_heads[ray_query], head_text(stage, shared));
    for (std::size_t i = 1; i < stage.parts.size(); ++i) {
        after(cache.pending_parses, part_text(stage, i));
        after(cache.pending_parts[ray_query], part_text(stage, i));
    }
}

// What the cache holds freed on the pool's threads, the pool's last round: its modules
// hold tens of thousands of nodes, which one thread alone frees far more slowly than
// the check made them, and each thread frees what it made.
void release(PreludeCache& cache, TaskPool& pool) {
    pool.each([&](std::size_t thread) {
        for (auto& free : cache.owned[thread]) free();
    }, true);
}

// Parsing as the stage check means it: the syntax and the names.
Result<wgsl::Module, wgsl::Error> parse_stage_text(std::string const& source, bool ray_query = false) {
    auto module = wgsl::parse_module(source);
    if (!module) return module;
    auto resolved = wgsl::resolve_names(*module, stage_capabilities(ray_query));
    if (!resolved) return tl::unexpected(std::move(resolved.error()));
    return module;
}

// The module cut before the entries parsed and resolved as parse_stage_text does it,
// after the prelude's module when the cache holds it (parse_composed's way): the cut is
// parsed when the whole fails, which is most often, and its prelude is most of it. The
// stage's `head`, when it applies, is taken as resolved.
Result<wgsl::Module, wgsl::Error> parse_cut(ComposedStage const& cut, PreludeCache const& cache,
                                            wgsl::ValidatedHead const* head) {
    std::size_t const end = cut.parts.front().end;
    auto known = cache.preludes.find(std::string_view(cut.source.data(), end));
    if (known == cache.preludes.end() || !known->second) return parse_stage_text(cut.source);
    auto module = parse_after(*known->second, cut.source, end);
    if (!module) return module;
    auto resolved = wgsl::resolve_names(*module, stage_capabilities(), head);
    if (!resolved) return tl::unexpected(std::move(resolved.error()));
    return module;
}

// The cut (check_stubbed) made from its whole module, for a whole that parsed but does
// not resolve, which is then wanted no more: the whole's nodes before the engine's
// entry points, which come last in it, are what the cut's text parses to there, as no
// declaration runs across the cut, and the cut's own last part is put after them as
// parse_from_parts puts a part. Resolved as parse_cut resolves it. Nothing when the
// whole is not laid out so; the cut's text is parsed then.
std::optional<Result<wgsl::Module, wgsl::Error>> cut_from_whole(wgsl::Module& whole, ComposedStage const& full,
                                                               ComposedStage const& cut, PreludeCache const& cache,
                                                               wgsl::ValidatedHead const* head) {
    if (!cache.preludes.contains(std::string_view(cut.source.data(), cut.parts.front().end))) return std::nullopt;
    auto const* entries = known_in(cache.parts, part_text(full, full.parts.size() - 1));
    if (entries == nullptr || !entries->directives.empty() || entries->decls.size() > whole.decls.size() ||
        entries->exprs.size() > whole.exprs.size() || entries->stmts.size() > whole.stmts.size()) {
        return std::nullopt;
    }
    std::size_t const cut_at = full.parts.back().start;
    std::size_t const kept = whole.decls.size() - entries->decls.size();
    for (std::size_t i = 0; i < whole.decls.size(); ++i) {
        auto const& span = whole.decls[i].span;
        if (i < kept ? span.end > cut_at : span.start < cut_at) return std::nullopt;
    }
    auto const last = part_text(cut, cut.parts.size() - 1);
    if (kept > 0 && whole.decls[kept - 1].kind == wgsl::DeclKind::Struct && !starts_clear_of_semicolon(last)) {
        return std::nullopt;
    }
    auto tail = wgsl::parse_module_after(wgsl::Module{}, last, 0);
    if (!tail || !tail->directives.empty()) return std::nullopt;
    whole.decls.erase(whole.decls.begin() + static_cast<std::ptrdiff_t>(kept), whole.decls.end());
    whole.exprs.erase(whole.exprs.end() - static_cast<std::ptrdiff_t>(entries->exprs.size()), whole.exprs.end());
    whole.stmts.erase(whole.stmts.end() - static_cast<std::ptrdiff_t>(entries->stmts.size()), whole.stmts.end());
    wgsl::append_module(whole, *tail, static_cast<std::uint32_t>(cut.parts.back().start));
    if (auto resolved = wgsl::resolve_names(whole, stage_capabilities(), head); !resolved) {
        return Result<wgsl::Module, wgsl::Error>(tl::unexpected(std::move(resolved.error())));
    }
    return Result<wgsl::Module, wgsl::Error>(std::move(whole));
}

// The names declared before `end`.
std::set<std::string> declared_names(wgsl::Module const& module, std::size_t end) {
    std::set<std::string> names;
    for (auto const& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::ConstAssert && decl.name_span.start < end) names.insert(decl.name);
    }
    return names;
}

// Whether the module's declarations before `cut` are what the text cut there parses
// to, resolved alike: none runs across the cut, and nothing before it names a
// declaration after it.
bool cut_is_prefix(wgsl::Module const& module, std::size_t cut) {
    // The declarations after the cut are the engine's few entry points: a list read
    // through beats a tree for every name before the cut.
    std::vector<std::string_view> after;
    for (auto const& decl : module.decls) {
        if (decl.span.start < cut && decl.span.end > cut) return false;
        if (decl.span.start >= cut) after.push_back(decl.name);
    }
    if (after.empty()) return true;
    return std::none_of(module.exprs.begin(), module.exprs.end(), [&](wgsl::Expr const& expr) {
        return expr.kind == wgsl::ExprKind::Ident && expr.span.start < cut &&
               std::find(after.begin(), after.end(), std::string_view(expr.text)) != after.end();
    });
}

std::string against_stage(std::string const& file) {
    return file;
}

constexpr std::string_view k_protected[] = {"Frame",         "DisplacementInput", "ComputeInput", "SurfaceData",
                                            "RayHit",        "RayLight",          "RayCandidate", "MotionData",
                                            "SkyInput",      "VertexInput",       "MaterialInput", "WeatherInput",
                                            "PostInput",     "TonemapInput",      "EntityInput"};


// The construction rule: protected structs declared by the prelude are read, not built.
void construction_failures(ComposedStage const& stage, wgsl::Module const& module, std::size_t entries_start,
                           std::vector<CheckFailure>& out) {
    std::size_t prelude_end = stage.parts.front().end;
    std::set<std::string> prelude_structs;
    for (auto const& decl : module.decls) {
        if (decl.kind == wgsl::DeclKind::Struct && decl.name_span.start < prelude_end) prelude_structs.insert(decl.name);
    }
    for (auto const& expr : module.exprs) {
        if (expr.kind != wgsl::ExprKind::Call) continue;
        if (expr.span.start < prelude_end || expr.span.start >= entries_start) continue;
        auto const& callee = module.expr(expr.callee);
        bool is_protected = std::find(std::begin(k_protected), std::end(k_protected), callee.text) != std::end(k_protected);
        if (is_protected && prelude_structs.count(callee.text) && !expr.operands.empty()) {
            out.push_back(failure_at(stage, true, expr.span.start,
                                     fmt::format("constructs `{}`: it is Varneth's and may gain fields; read it, don't "
                                                 "construct it",
                                                 callee.text)));
        }
    }
}

}  // namespace

namespace detail {

wgsl::Decl const* find_function(wgsl::Module const& module, std::string_view name) {
    for (auto const& decl : module.decls) {
        if (decl.kind == wgsl::DeclKind::Function && decl.name == name) return &decl;
    }
    return nullptr;
}

std::string parameter_types(wgsl::Module const& module, wgsl::Decl const& function) {
    std::string text;
    for (auto const& parameter : function.parameters) {
        if (!text.empty()) text += ", ";
        text += wgsl::wgsl_type_name(module, parameter.type);
    }
    return text;
}

}  // namespace detail

namespace {

// One stage of a pack's check, and where it is in its two rounds.
struct StageJob {
    StageKind kind;
    std::string file;
    bool by_index;
    std::size_t index;
};

// A stage past its stubbed module's phases: what the rest of its check reads, and its
// module with real ray queries composed when that differs.
struct StubbedStage {
    ComposedStage full;
    wgsl::Module whole;
    wgsl::ModuleInfo info;
    std::string stage_file;
    std::string last_file;
    std::optional<ComposedStage> queried;
};

// The stage's phases 1 and 2 on its stubbed composition, the cache prepared for it.
Result<StubbedStage, std::vector<CheckFailure>> check_stubbed(ShaderPack const& pack, PackWords const& words,
                                                              PreludeCache const& preludes, StageJob const& job,
                                                              ComposedStage full) {
    auto const& m = pack.manifest;
    auto const kind = job.kind;
    auto const& file = job.file;
    auto fail_with = [](std::vector<CheckFailure> failures) { return tl::unexpected(std::move(failures)); };
    // Every composition closes with the engine's entry points; the cut below leans on it.
    if (full.parts.empty() || full.parts.back().name != "<entries>") {
        std::fprintf(stderr, "entries are the last part\n");
        std::abort();
    }
    // Phase 1: the stage's own code, without the engine's entry points.
    if (m.ray_tracing) {
        auto machinery = ray_machinery_failures(full);
        if (!machinery.empty()) return fail_with(std::move(machinery));
    }
    // The phase checks the module cut before the entries (the material's block-sampling
    // stubs kept). When the whole module parses and resolves and nothing before the cut
    // leans on what follows it, the cut's declarations are the whole's up to the cut:
    // the whole module stands for it and is parsed once.
    std::size_t const stub_start = full.parts.back().start;
    std::size_t const stub_end = stub_start + (kind == StageKind::Material ? block_sampling_stubs().size() : 0);
    std::vector<wgsl::PlacedPart> whole_parts;
    auto whole = parse_composed(full, preludes, false, whole_parts);
    // Validation resolves names first: a module that validates resolves, and one that
    // fails is resolved on its own, for the wording of its failure, only when the
    // validation could not tell how its names resolve.
    std::optional<Result<wgsl::ModuleInfo, wgsl::Error>> validated;
    Result<void, wgsl::Error> whole_resolved;
    auto const* head = stage_head(full, m.shared, preludes, false);
    if (whole) {
        std::optional<Result<void, wgsl::Error>> names;
        validated = wgsl::validate_module(*whole, stage_capabilities(), head, whole_parts, names);
        if (!*validated) {
            whole_resolved = names ? std::move(*names) : wgsl::resolve_names(*whole, stage_capabilities(), head);
        }
    }
    bool whole_stands_for_cut = whole && whole_resolved && cut_is_prefix(*whole, stub_end);
    ComposedStage cut;
    Result<wgsl::Module, wgsl::Error> parsed = tl::unexpected(wgsl::Error{});
    if (!whole_stands_for_cut) {
        cut = full;
        cut.source.resize(stub_start);
        cut.parts.pop_back();
        push_part(cut, "<entries>", kind == StageKind::Material ? block_sampling_stubs() : "");
        // A whole that parses but does not resolve, most often met, fails phase 2 on
        // its names, whatever phase 1 finds: phase 1 may take its nodes.
        std::optional<Result<wgsl::Module, wgsl::Error>> from_whole;
        if (whole && !whole_resolved) from_whole = cut_from_whole(*whole, full, cut, preludes, head);
        parsed = from_whole ? std::move(*from_whole) : parse_cut(cut, preludes, head);
    }
    ComposedStage const& phase_one = whole_stands_for_cut ? full : cut;
    if (!whole_stands_for_cut && !parsed) {
        auto failure = parse_failure(phase_one, parsed.error());
        kept_resource_hint(failure, parsed.error().message, m.resources, kind);
        if (kind == StageKind::Post && !m.motion) {
            for (auto text : {"`scene_motion`", "`motion_at`", "`MotionData`", "`MOTION_"}) {
                if (failure.message.find(text) != std::string::npos) {
                    failure.message += motion_hint;
                    break;
                }
            }
        }
        return fail_with({std::move(failure)});
    }
    wgsl::Module const& module = whole_stands_for_cut ? *whole : *parsed;
    std::vector<CheckFailure> failures;
    std::string stage_file = against_stage(file);
    std::string last_file = full.parts.size() >= 2 ? full.parts[full.parts.size() - 2].name : file;
    // Entry function.
    std::string expected = entry_signature(kind);
    if (auto const* entry = find_function(module, entry_name(kind))) {
        std::string parameters = parameter_types(module, *entry);
        std::string result = entry->type == wgsl::k_none ? "" : " -> " + wgsl::wgsl_type_name(module, entry->type);
        bool fits = entry->parameters.size() == 1 && parameters == input_struct_name(kind) &&
                    result == entry_result(kind);
        if (!fits) {
            failures.push_back(CheckFailure{stage_file, fmt::format("`fn {}({}){}` should be `{}`", entry_name(kind),
                                                                    parameters, result, expected)});
        }
    } else {
        failures.push_back(CheckFailure{stage_file, fmt::format("defines no `{}`", expected)});
    }
    if (kind == StageKind::Material && m.displacement) {
        if (auto const* displacement = find_function(module, "displacement")) {
            std::string parameters = parameter_types(module, *displacement);
            std::string result = displacement->type == wgsl::k_none ? "" : wgsl::wgsl_type_name(module, displacement->type);
            if (displacement->parameters.size() != 1 || parameters != "DisplacementInput" || result != "f32") {
                failures.push_back(CheckFailure{
                    stage_file, fmt::format("`fn displacement({}) -> {}` should be `fn displacement(input: "
                                            "DisplacementInput) -> f32`",
                                            parameters, result)});
            }
        } else {
            failures.push_back(CheckFailure{stage_file, "defines no `fn displacement(input: DisplacementInput) -> f32`"});
        }
    }
    // The prelude's own names: its declarations and the material's stubs, and, beside
    // a `trace_step`, the pack's `RayState` and `ray_step` it calls.
    std::size_t const prelude_end = full.parts.front().end;
    bool trace_step = prelude_has_trace_step(full);
    std::set<std::string> prelude_names;
    for (auto const& decl : module.decls) {
        bool engine = decl.name_span.start < prelude_end ||
                      (decl.name_span.start >= stub_start && decl.name_span.start < stub_end);
        if (engine && decl.kind != wgsl::DeclKind::ConstAssert) prelude_names.insert(decl.name);
    }
    if (trace_step) prelude_names.insert({"RayState", "ray_step"});
    for (auto const& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::Function || decl.name_span.start >= stub_start) continue;
        for (char const* stage_attribute : {"vertex", "fragment", "compute"}) {
            bool declared = std::any_of(decl.attributes.begin(), decl.attributes.end(),
                                        [&](auto const& a) { return a.name == stage_attribute; });
            if (declared) {
                failures.push_back(CheckFailure{last_file, fmt::format("declares the entry point `{}`: a stage is a "
                                                                       "function, Varneth adds the entry points",
                                                                       decl.name)});
                break;
            }
        }
    }
    for (auto const& decl : module.decls) {
        bool bound = std::any_of(decl.attributes.begin(), decl.attributes.end(),
                                 [](auto const& a) { return a.name == "binding"; });
        if (decl.kind == wgsl::DeclKind::Var && bound && !prelude_names.count(decl.name)) {
            failures.push_back(CheckFailure{last_file, fmt::format("declares the binding `{}`: a stage reads only the "
                                                                   "resources of its prelude",
                                                                   decl.name)});
        }
    }
    for (auto const& name : declared_names(module, stub_end)) {
        if (name.starts_with("varneth_") && !prelude_names.count(name)) {
            failures.push_back(CheckFailure{last_file, fmt::format("`{}`: names starting with varneth_ are Varneth's", name)});
        }
    }
    construction_failures(phase_one, module, stub_start, failures);
    ray_candidate_failures(phase_one, module, stub_start, failures);
    if (trace_step) ray_step_failures(phase_one, module, stage_file, failures);
    for (auto const& decl : module.decls) {
        if (decl.kind != wgsl::DeclKind::Override) continue;
        std::string name = decl.name.empty() ? "?" : decl.name;
        std::string type = decl.type == wgsl::k_none ? "?" : wgsl::wgsl_type_name(module, decl.type);
        auto option = std::find_if(m.options.begin(), m.options.end(), [&](auto const& o) { return o.id == name; });
        if (option != m.options.end()) {
            static constexpr char const* words[] = {"bool", "float", "int", "choice"};
            static constexpr char const* types[] = {"bool", "f32", "i32", "u32"};
            auto kind_index = option->kind.index();
            if (type != types[kind_index]) {
                failures.push_back(CheckFailure{stage_file, fmt::format("`override {}: {}`: option {} is a {}, so its "
                                                                        "override is `{}`",
                                                                        name, type, base::quoted_text(name),
                                                                        words[kind_index], types[kind_index])});
            }
        } else if (decl.value == wgsl::k_none) {
            failures.push_back(
                CheckFailure{stage_file, fmt::format("`override {}` has no default and no [[options]] entry", name)});
        }
    }
    if (!failures.empty()) return fail_with(std::move(failures));

    // Phase 2: the whole module.
    if (!whole) return fail_with({parse_failure(full, whole.error())});
    if (!whole_resolved) return fail_with({parse_failure(full, whole_resolved.error())});
    auto& info = *validated;
    if (!info) return fail_with({validation_failure(full, info.error())});
    kept_texture_failures(full, *info, m.resources, failures);
    if (kind == StageKind::Material) {
        vertex_reach_failures(
            full, *whole, *info, m, last_file,
            [&](std::string const& global) { return is_kept_resource_name(m.resources, global); },
            "a kept resource: it runs in a vertex shader, which reads none, and casts the shadow, which gets none",
            failures);
    }
    if (!failures.empty()) return fail_with(std::move(failures));

    StubbedStage stubbed{.full = std::move(full), .whole = std::move(*whole), .info = std::move(*info),
                         .stage_file = std::move(stage_file), .last_file = std::move(last_file), .queried = {}};
    if (m.ray_tracing) {
        auto composed = compose(pack, words, kind, file, job.by_index, job.index, true, &stubbed.info);
        if (composed.source != stubbed.full.source) stubbed.queried = std::move(composed);
    }
    return stubbed;
}

// The rest of the stage's check: phase 3 on its module with real ray queries, the
// cache prepared for that round, then coverage, size and the trials.
Result<CheckedStage, std::vector<CheckFailure>> check_rest(ShaderPack const& pack, PreludeCache const& preludes,
                                                           StageJob const& job, bool trials, StubbedStage stubbed) {
    auto const& m = pack.manifest;
    auto const kind = job.kind;
    auto fail_with = [](std::vector<CheckFailure> failures) { return tl::unexpected(std::move(failures)); };
    auto& full = stubbed.full;
    auto& whole = stubbed.whole;
    auto& info = stubbed.info;
    auto const& stage_file = stubbed.stage_file;
    auto const& last_file = stubbed.last_file;
    std::vector<CheckFailure> failures;

    // Phase 3: real ray queries, when they change the module.
    std::optional<ComposedStage> queried;
    std::optional<wgsl::Module> queried_module;
    std::optional<wgsl::ModuleInfo> queried_info;
    if (stubbed.queried) {
        auto& composed = *stubbed.queried;
        std::vector<wgsl::PlacedPart> query_parts;
        auto parsed_queries = parse_composed(composed, preludes, true, query_parts);
        if (!parsed_queries) return fail_with({parse_failure(composed, parsed_queries.error())});
        auto const* head = stage_head(composed, m.shared, preludes, true);
        std::optional<Result<void, wgsl::Error>> names;
        auto valid = wgsl::validate_module(*parsed_queries, stage_capabilities(true), head, query_parts, names);
        if (!valid) {
            auto resolved = names ? std::move(*names)
                                  : wgsl::resolve_names(*parsed_queries, stage_capabilities(true), head);
            if (!resolved) return fail_with({parse_failure(composed, resolved.error())});
        }
        if ((kind == StageKind::Material || kind == StageKind::Entity) && declares_light_sources(*parsed_queries)) {
            auto named = builtin_name_failures(composed, kind == StageKind::Material ? "a `[material]`"
                                                                                     : "an `[entity]`");
            if (!named.empty()) return fail_with(std::move(named));
        }
        if (!valid) return fail_with({validation_failure(composed, valid.error())});
        if (kind == StageKind::Material) {
            auto bound_in = [&](std::uint32_t low, std::uint32_t high) {
                return [&, low, high](std::string const& global) {
                    auto at = global_binding(*parsed_queries, global);
                    return at && at->first == 3 && at->second >= low && at->second <= high;
                };
            };
            vertex_reach_failures(composed, *parsed_queries, *valid, m, last_file, bound_in(48, 63),
                                  "a trace function: it runs in a vertex shader, and only `material` traces rays",
                                  failures);
            vertex_reach_failures(composed, *parsed_queries, *valid, m, last_file, bound_in(80, 80),
                                  "the light sources: it runs in a vertex shader, and only `material` reads them",
                                  failures);
            if (!failures.empty()) return fail_with(std::move(failures));
        }
        queried = std::move(composed);
        queried_module = std::move(*parsed_queries);
        queried_info = std::move(*valid);
    }
    ComposedStage const& stage_source = queried ? *queried : full;
    wgsl::ModuleInfo const& stage_info = queried_info ? *queried_info : info;

    // Coverage, size and the trials.
    auto coverage_rule = [&](char const* entry, bool by_pack, char const* what) {
        if (by_pack) return;
        auto const* function = stage_info.function(entry);
        if (function && function->reaches_discard) {
            failures.push_back(failure_at(stage_source, !function->discard_span.empty(), function->discard_span.start,
                                          fmt::format("`discard` reachable from `{0}`: under `[{0}] coverage = "
                                                      "\"engine\"` (the default) Varneth's alpha test on {1} decides "
                                                      "what is drawn; a pack that cuts its own holes sets `coverage = "
                                                      "\"pack\"`",
                                                      entry, what)));
        }
    };
    if (kind == StageKind::Material) coverage_rule("material", m.material_coverage_by_pack, "the texture");
    if (kind == StageKind::Entity) {
        coverage_rule("entity", m.entity_coverage_by_pack, "the texture and the layer's opacity");
    }
    std::size_t expressions = 0;
    std::size_t reads = 0;
    for (auto const& function : stage_info.functions) {
        expressions += function.expressions;
        reads += function.texture_reads;
    }
    if (expressions > 20000) {
        failures.push_back(CheckFailure{stage_file, fmt::format("{} expressions; a stage may hold 20000", expressions)});
    }
    if (reads > 64) failures.push_back(CheckFailure{stage_file, fmt::format("{} texture reads; a stage may write 64", reads)});
    // The trials: the stubbed module first, the one with real ray queries only when
    // the stage has no failure at all so far.
    bool check_override = kind == StageKind::Material || kind == StageKind::Vertex || kind == StageKind::Entity;
    if (failures.empty() && trials) {
        failures = check_overrides_and_targets(whole, info, check_override, m.options, stage_file, 2);
    }
    if (failures.empty() && trials && queried_module) {
        failures = check_overrides_and_targets(*queried_module, *queried_info, check_override, m.options, stage_file, 4);
    }
    if (!failures.empty()) return fail_with(std::move(failures));

    CheckedStage checked;
    checked.label = job.file;
    checked.composed = queried ? std::move(*queried) : std::move(full);
    checked.module = queried_module ? std::move(*queried_module) : std::move(whole);
    checked.info = queried_info ? std::move(*queried_info) : std::move(info);
    for (auto const& decl : checked.module.decls) {
        if (decl.kind == wgsl::DeclKind::Override) checked.overrides.push_back(decl.name);
    }
    checked.expressions = expressions;
    checked.texture_reads = reads;
    return checked;
}

// The stages checked, each one's result in the order of `jobs`, whatever the threads
// they ran on: every stubbed composition first, then the cache prepared for them, the
// stages' stubbed phases, the cache prepared for their modules with real ray queries,
// and the rest of each stage's check. Between rounds the cache is written on this
// thread alone; during one, every task writes only its own slot.
std::vector<Result<CheckedStage, std::vector<CheckFailure>>> check_stages(ShaderPack const& pack,
                                                                          std::vector<StageJob> const& jobs,
                                                                          bool trials, unsigned thread_limit) {
    auto const& m = pack.manifest;
    TaskPool pool(check_threads(jobs.size(), thread_limit));
    // Read alone from here on: every file scanned now.
    auto const words = PackWords::every_file(
        pack.files, [&](std::size_t count, std::function<void(std::size_t)> const& scan) { pool.run(count, scan); });
    PreludeCache cache;
    cache.owned.resize(pool.size());
    std::vector<ComposedStage> stubbed(jobs.size());
    pool.run(jobs.size(), [&](std::size_t i) {
        auto const& job = jobs[i];
        stubbed[i] = compose(pack, words, job.kind, job.file, job.by_index, job.index, false, nullptr);
    });
    std::vector<ComposedStage const*> composed;
    for (auto const& stage : stubbed) composed.push_back(&stage);
    // The stages that wait for no head first, while the heads are validated; among
    // those that do and those that do not, the longest first, so that no long one
    // starts last while the other threads wait for it.
    auto stage_order = [&](auto const& waits, auto const& size) {
        std::vector<std::size_t> order(jobs.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::vector<char> waiting(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) waiting[i] = waits(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return waiting[a] != waiting[b] ? waiting[b] : size(a) > size(b);
        });
        return order;
    };
    // The heads of the modules with real ray queries guessed and validated first in
    // the stubbed round, so that the round with real ray queries need not wait for
    // them: stages that share a stubbed head are likely to share one with real ray
    // queries too, their first stage's with the hit's look read or not (known only
    // once a stubbed module is validated), so both, but for files that name none of
    // the look's parts. A guess that no stage holds costs only its time.
    std::vector<ComposedStage> guesses;
    if (m.ray_tracing) {
        std::map<std::string_view, std::pair<int, std::size_t>> stubbed_heads;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            auto& uses = stubbed_heads.try_emplace(head_text(stubbed[i], m.shared), 0, i).first->second;
            ++uses.first;
        }
        for (auto const& [text, uses] : stubbed_heads) {
            if (uses.first < 2) continue;
            auto const& job = jobs[uses.second];
            std::vector<std::string> files;
            for (std::size_t i = 1; i + 1 < stubbed[uses.second].parts.size(); ++i) {
                files.push_back(stubbed[uses.second].parts[i].name);
            }
            bool const may_look = words.any_of(files, {"tint", "shade", "ao", "candidate_tint"});
            for (bool look : {false, true}) {
                if (look && !may_look) continue;
                auto guess = compose(pack, words, job.kind, job.file, job.by_index, job.index, true, nullptr, look);
                bool known = guess.source == stubbed[uses.second].source ||
                             std::any_of(guesses.begin(), guesses.end(),
                                         [&](auto const& other) { return other.source == guess.source; });
                if (!known) guesses.push_back(std::move(guess));
            }
        }
    }
    std::vector<std::optional<Result<StubbedStage, std::vector<CheckFailure>>>> halves(jobs.size());
    {
        Round round(cache.owned);
        std::vector<ComposedStage const*> guessed;
        for (auto const& guess : guesses) guessed.push_back(&guess);
        prepare_round(cache, guessed, m.shared, true, round, 1);
        prepare_round(cache, composed, m.shared, false, round);
        auto waits = [&](std::size_t i) { return waits_for_head(cache, stubbed[i], m.shared, false); };
        auto order = stage_order(waits, [&](std::size_t i) { return stubbed[i].source.size(); });
        auto check = [&](std::size_t i) {
            stage_task(round, cache, stubbed[i], m.shared, false, [&, i] {
                halves[i] = check_stubbed(pack, words, cache, jobs[i], std::move(stubbed[i]));
            });
        };
        std::for_each(order.begin(), order.end(), check);
        round.run(pool);
    }
    auto const queried = [&](std::size_t i) -> ComposedStage const* {
        auto const& half = *halves[i];
        return half && half->queried ? &*half->queried : nullptr;
    };
    composed.clear();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (queried(i)) composed.push_back(queried(i));
    }
    std::vector<std::optional<Result<CheckedStage, std::vector<CheckFailure>>>> results(jobs.size());
    {
        Round round(cache.owned);
        prepare_round(cache, composed, m.shared, true, round);
        auto order = stage_order(
            [&](std::size_t i) { return queried(i) && waits_for_head(cache, *queried(i), m.shared, true); },
            [&](std::size_t i) { return queried(i) ? queried(i)->source.size() : 0; });
        for (std::size_t i : order) {
            auto run = [&, i] {
                auto& half = *halves[i];
                if (!half) {
                    results[i] = tl::unexpected(std::move(half.error()));
                } else {
                    results[i] = check_rest(pack, cache, jobs[i], trials, std::move(*half));
                }
            };
            if (queried(i)) {
                stage_task(round, cache, *queried(i), m.shared, true, std::move(run));
            } else {
                round.add(std::move(run));
            }
        }
        round.run(pool);
    }
    release(cache, pool);
    std::vector<Result<CheckedStage, std::vector<CheckFailure>>> out;
    out.reserve(jobs.size());
    for (auto& result : results) out.push_back(std::move(*result));
    return out;
}

}  // namespace

Result<CheckedStage, std::vector<CheckFailure>> check_stage(ShaderPack const& pack, StageKind kind,
                                                            std::string const& file, bool by_index, std::size_t index) {
    return std::move(check_stages(pack, {StageJob{kind, file, by_index, index}}, true, 1).front());
}

Result<CheckedPack, std::vector<CheckFailure>> check_shader_pack(ShaderPack const& pack, PackCheckSettings settings) {
    auto const& m = pack.manifest;
    PackWords const words(pack.files);
    std::vector<CheckFailure> failures;
    CheckedPack checked;
    std::vector<StageJob> jobs;
    std::vector<Stage const*> records;
    auto run = [&](StageKind kind, Stage const& stage, bool by_index, std::size_t index) {
        jobs.push_back(StageJob{kind, stage.file, by_index, index});
        records.push_back(&stage);
    };
    if (m.sky) run(StageKind::Sky, *m.sky, false, 0);
    if (m.vertex) run(StageKind::Vertex, *m.vertex, false, 0);
    if (m.material) run(StageKind::Material, *m.material, false, 0);
    if (m.weather) run(StageKind::Weather, *m.weather, false, 0);
    for (std::size_t i = 0; i < m.before_world.size(); ++i) run(StageKind::BeforeWorld, m.before_world[i], true, i);
    bool any_compute = std::any_of(m.post.begin(), m.post.end(), [](auto const& s) { return s.compute; });
    bool lights = m.ray_tracing && m.ray_tracing->lights;
    for (std::size_t i = 0; i < m.post.size(); ++i) {
        auto const& stage = m.post[i];
        if (stage.compute) {
            run(StageKind::Compute, stage, true, i);
        } else {
            bool by_index = !m.resources.empty() || !m.before_world.empty() || any_compute || lights;
            for (std::size_t j = 0; !by_index && j < m.post.size(); ++j) {
                if (m.post[j].compute || m.post[j].file != stage.file) continue;
                auto composed = compose(pack, words, StageKind::Post, stage.file, true, j, false, nullptr);
                if (prelude_has_trace_step(composed)) by_index = true;
                break;
            }
            run(StageKind::Post, stage, by_index, i);
        }
    }
    if (m.tonemap) run(StageKind::Tonemap, *m.tonemap, false, 0);
    if (m.entity) run(StageKind::Entity, *m.entity, false, 0);
    auto results = check_stages(pack, jobs, settings.trials, settings.threads);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto& result = results[i];
        if (!result) {
            for (auto& failure : result.error()) failures.push_back(std::move(failure));
            continue;
        }
        result->label = records[i]->name ? *records[i]->name : records[i]->file;
        checked.stages.push_back(std::move(*result));
    }

    if (failures.empty()) {
        std::set<std::string> exempt_options;
        if (m.shadow && m.shadow->resolution_option) exempt_options.insert(*m.shadow->resolution_option);
        if (m.shadow && m.shadow->distance_option) exempt_options.insert(*m.shadow->distance_option);
        for (auto const& option : m.options) {
            if (exempt_options.count(option.id)) continue;
            bool declared = std::any_of(checked.stages.begin(), checked.stages.end(), [&](auto const& stage) {
                return std::find(stage.overrides.begin(), stage.overrides.end(), option.id) != stage.overrides.end();
            });
            if (!declared) {
                static constexpr char const* types[] = {"bool", "f32", "i32", "u32"};
                failures.push_back(CheckFailure{"varneth-shaders.toml",
                                                fmt::format("option {}: no stage declares `override {}: {}`",
                                                            base::quoted_text(option.id), option.id,
                                                            types[option.kind.index()])});
            }
        }
    }
    for (auto const& texture : m.textures) {
        auto file = pack.files.find(texture.file);
        auto image = decode_texture(file == pack.files.end() ? std::string_view() : std::string_view(file->second));
        if (!image) {
            failures.push_back(CheckFailure{texture.file, image.error()});
        } else {
            checked.textures.push_back(DecodedTexture{texture.id, texture.file, texture.linear, texture.repeat,
                                                      std::move(*image)});
        }
    }
    if (!failures.empty()) return tl::unexpected(std::move(failures));
    checked.manifest = m;
    return checked;
}

bool reads_hit_look(std::string const& source, bool step_names) {
    auto module = wgsl::parse_module(source);
    if (!module) return false;
    auto info = wgsl::validate_module(*module, stage_capabilities());
    return info && hit_look_read(*info, step_names);
}

std::string check_failure_text(std::vector<CheckFailure> const& failures) {
    std::string text = "the shader pack fails its check:\n";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i > 0) text += '\n';
        text += failures[i].text();
    }
    return text;
}

}  // namespace varneth::shader_api
