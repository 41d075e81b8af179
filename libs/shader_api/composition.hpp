// The pieces every stage check works with: the kinds of stage, the entry function each
// kind's pack writes, and a composed stage (one WGSL text made of the engine's
// prelude, the pack's files and the engine's entry points) that remembers where each
// part lies, so that a position in it is told as a file, line and column of the pack.
// Thread rule: pure functions; a ComposedStage is a plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shader_api/check_failure.hpp"

namespace varneth::shader_api {

enum class StageKind : std::uint8_t {
    Sky = 0,
    Material = 1,
    Vertex = 2,
    Weather = 3,
    Post = 4,
    Tonemap = 5,
    Entity = 6,
    Compute = 7,
    BeforeWorld = 8,
};

// "fn sky(input: SkyInput) -> vec4<f32>", … "fn compute(input: ComputeInput)".
std::string entry_signature(StageKind kind);
std::string_view entry_name(StageKind kind);
std::string_view input_struct_name(StageKind kind);
// " -> Surface", " -> vec3<f32>", " -> vec4<f32>", or nothing for the compute kinds.
std::string_view entry_result(StageKind kind);

struct StagePart {
    // "<prelude>", a pack path as the manifest writes it, or "<entries>".
    std::string name;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct ComposedStage {
    std::string source;
    std::vector<StagePart> parts;
};

// Appends `text` (and a newline when it is empty or does not end in one) as a part.
void push_part(ComposedStage& stage, std::string_view name, std::string_view text);

struct PartPosition {
    std::string name;
    std::size_t line = 0;
    std::size_t column = 0;
};

// The part holding `offset` (the last part when none does), and the 1-based line and
// byte column in it; an offset past the part is clamped to its end. A composed stage
// always has parts; none is a fault of its composer, which aborts.
PartPosition part_position(ComposedStage const& stage, std::size_t offset);

// A failure at a byte of the composed text, or, without a position, against the part
// just before the entries part (the stage's own file) with no line and column.
CheckFailure failure_at(ComposedStage const& stage, bool has_position, std::size_t offset, std::string message);

// The prelude (the first part) declares the ray-tracing step callback.
bool prelude_has_trace_step(ComposedStage const& stage);

}  // namespace varneth::shader_api
