// Checking a shader pack against the engine's shader interface: each stage is composed
// with the prelude and the engine's entry points, parsed, validated and held to the
// stage rules; then the pack's options must each reach a stage, and its textures must
// decode. Every failure is gathered; the caller shows them after "the shader pack fails
// its check:".
//
// A stage that traces rays in a pack with `[ray_tracing]` is checked twice: with trace
// functions that always miss, and with real ray queries. Last, each stage is tried
// with the options at their limits and translated for the graphics back ends, Vulkan,
// Metal and DirectX 12 (override_trials.hpp).
//
// A pack's stages share most of their text: each text is parsed once per pack, and a
// prelude with the shared files after it, or a shared file that stands alone, is
// validated once when more than one stage holds it (the heads with real ray queries
// guessed ahead from the stubbed ones), its result reused wherever it provably
// stands (wgsl::validate_head, wgsl::validate_part).
// Thread rule: pure functions; a pack's check runs its stages on threads of its own.
#pragma once

#include <string>
#include <vector>

#include "shader_api/check_failure.hpp"
#include "shader_api/composition.hpp"
#include "shader_api/pack_files.hpp"
#include "shader_api/texture.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api {

struct CheckedStage {
    std::string label;
    ComposedStage composed;
    wgsl::Module module;
    wgsl::ModuleInfo info;
    std::vector<std::string> overrides;
    std::size_t expressions = 0;
    std::size_t texture_reads = 0;
};

struct DecodedTexture {
    std::string id;
    std::string file;
    bool linear = true;
    bool repeat = true;
    DecodedImage image;
};

struct CheckedPack {
    PackManifest manifest;
    std::vector<CheckedStage> stages;
    std::vector<DecodedTexture> textures;
};

// The stage record a check is about: a single stage by kind, or a [[post]] entry by
// index (`by_index`) or by file.
std::optional<Stage> stage_record(PackManifest const& manifest, StageKind kind, std::string const& file,
                                  bool by_index, std::size_t index);

// The stage as one WGSL module: prelude, the pack's files, the engine's entry points.
// `queries` builds a pack's ray tracing with real ray queries; without it the trace
// functions are stubs that always miss.
ComposedStage compose_stage(ShaderPack const& pack, StageKind kind, std::string const& file, bool by_index,
                            std::size_t index, bool queries = false);

// Whether the module, parsed and validated as a stage is, reads the `tint`, `shade`
// or `ao` of a `RayHit` from an entry point (through calls too), or, with the step
// names in use, calls `candidate_tint` from one.
bool reads_hit_look(std::string const& source, bool step_names);

// One of the 121 builtin functions of WGSL.
bool is_wgsl_builtin(std::string_view word);

Result<CheckedStage, std::vector<CheckFailure>> check_stage(ShaderPack const& pack, StageKind kind,
                                                            std::string const& file, bool by_index, std::size_t index);

// `trials` off leaves out the back-end trials alone: the shader benchmark times the
// rest of the check that way beside parsers that do no more. A pack is only ever told
// it passed after a check with them.
//
// The stages are checked on a few threads, no more than the cores, the stages or
// eight (`threads`, when set, lowers that; 1 checks them on the calling thread alone),
// all ended before the check returns; the result is the same whatever the threads.
struct PackCheckSettings {
    bool trials = true;
    unsigned threads = 0;
};

Result<CheckedPack, std::vector<CheckFailure>> check_shader_pack(ShaderPack const& pack,
                                                                 PackCheckSettings settings = {});

// "the shader pack fails its check:" and a line per failure.
std::string check_failure_text(std::vector<CheckFailure> const& failures);

// What a passing pack is told.
inline constexpr std::string_view k_passed_text = "the shader pack passed its check";

}  // namespace varneth::shader_api
