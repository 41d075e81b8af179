/*
 * Joins named pieces of text into one stage source and maps byte offsets in it back to the piece,
 * line and column they came from. push_part records the range each piece takes up, part_position
 * searches those ranges, and failure_at turns the result into a CheckFailure. The order of the
 * parts matters: the first is read as the prelude, and the last but one names failures without a
 * position. The functions by stage kind supply the pieces of the entry signature.
 */
#include "shader_api/composition.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>

namespace varneth::shader_api {

std::string_view entry_name(StageKind kind) {
    switch (kind) {
        case StageKind::Sky: return "sky";
        case StageKind::Material: return "material";
        case StageKind::Vertex: return "vertex";
        case StageKind::Weather: return "weather";
        case StageKind::Post: return "post";
        case StageKind::Tonemap: return "tonemap";
        case StageKind::Entity: return "entity";
        case StageKind::Compute:
        case StageKind::BeforeWorld: return "compute";
    }
    return "";
}

std::string_view input_struct_name(StageKind kind) {
    switch (kind) {
        case StageKind::Sky: return "SkyInput";
        case StageKind::Material: return "MaterialInput";
        case StageKind::Vertex: return "VertexInput";
        case StageKind::Weather: return "WeatherInput";
        case StageKind::Post: return "PostInput";
        case StageKind::Tonemap: return "TonemapInput";
        case StageKind::Entity: return "EntityInput";
        case StageKind::Compute:
        case StageKind::BeforeWorld: return "ComputeInput";
    }
    return "";
}

std::string_view entry_result(StageKind kind) {
    switch (kind) {
        case StageKind::Material:
        case StageKind::Entity: return " -> Surface";
        case StageKind::Vertex:
        case StageKind::Tonemap: return " -> vec3<f32>";
        // Compute stages return nothing, so their signature ends at the parenthesis: `fn
        // compute(input: ComputeInput)`.
        case StageKind::Compute:
        case StageKind::BeforeWorld: return "";
        default: return " -> vec4<f32>";
    }
}

std::string entry_signature(StageKind kind) {
    return fmt::format("fn {}(input: {}){}", entry_name(kind), input_struct_name(kind), entry_result(kind));
}

void push_part(ComposedStage& stage, std::string_view name, std::string_view text) {
    std::size_t start = stage.source.size();
    stage.source += text;
    // The added newline starts the next part on a line of its own, which its line and column
    // counts rely on. Empty text gets one too, so no recorded range is empty.
    if (text.empty() || text.back() != '\n') {
        stage.source += '\n';
    }
    stage.parts.push_back(StagePart{std::string(name), start, stage.source.size()});
}

PartPosition part_position(ComposedStage const& stage, std::size_t offset) {
    if (stage.parts.empty()) {
        fmt::print(stderr, "a composed stage has parts\n");
        std::abort();
    }
    auto part = std::find_if(stage.parts.begin(), stage.parts.end(),
                             [&](StagePart const& p) { return p.start <= offset && offset < p.end; });
    // Ranges exclude their end, so an offset at the very end of the source matches none and falls
    // to the last part, clamped to its end.
    StagePart const& found = part == stage.parts.end() ? stage.parts.back() : *part;
    std::size_t at = std::clamp(offset, found.start, found.end);
    std::string_view before(stage.source.data() + found.start, at - found.start);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    auto last_newline = before.rfind('\n');
    std::size_t column = 1 + (last_newline == std::string_view::npos ? before.size() : before.size() - last_newline - 1);
    return PartPosition{found.name, line, column};
}

CheckFailure failure_at(ComposedStage const& stage, bool has_position, std::size_t offset, std::string message) {
    if (has_position) {
        auto position = part_position(stage, offset);
        return CheckFailure{std::move(position.name), std::move(message), position.line, position.column};
    }
    // With fewer than two parts there is no last but one to name.
    std::string file = stage.parts.size() >= 2 ? stage.parts[stage.parts.size() - 2].name : "<prelude>";
    return CheckFailure{std::move(file), std::move(message), 0, 0};
}

bool prelude_has_trace_step(ComposedStage const& stage) {
    if (stage.parts.empty()) return false;
    auto const& prelude = stage.parts.front();
    std::string_view text(stage.source.data() + prelude.start, prelude.end - prelude.start);
    // A plain text match, so the spelling and spacing must be exactly these.
    return text.find("fn trace_step(") != std::string_view::npos;
}

}  // namespace varneth::shader_api
