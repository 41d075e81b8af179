/*
 * Judges names and paths that a pack writes, from their characters or by comparing them with fixed
 * lists. The identifier and output name checks share one shape: length and first character, then
 * every character, then the engine's own prefix. The path check walks the text one segment at a
 * time. The engine name check starts with names that are taken in every pack, then adds those that
 * come with the pack's features.
 */
#include "shader_api/names.hpp"

#include <algorithm>
#include <initializer_list>

#include "shader_api/wgsl/words.hpp"

namespace varneth::shader_api {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The prefix is 8 characters long, so `varneth_` by itself already counts, while `varneth` does
// not.
bool is_engine_owned(std::string_view text) {
    return text.size() >= 8 && text.starts_with("varneth_");
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

}  // namespace

bool is_wgsl_identifier(std::string_view text) {
    // The empty test has to come before `front()`, which is undefined on an empty view.
    if (text.empty() || text.size() > 64 || !is_ascii_letter(text.front())) {
        return false;
    }
    bool rest = std::all_of(text.begin(), text.end(),
                            [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
    return rest && !is_engine_owned(text);
}

bool is_plain_path(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        auto end = text.find('/', start);
        // In `a//b` the second round starts at 2 and finds a slash at 2, so the length is 0 and
        // the empty segment is refused below.
        auto segment = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The leading dot rule also refuses `.` and `..` as whole segments.
        if (segment.empty() || segment.front() == '.') {
            return false;
        }
        for (char c : segment) {
            if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_' && c != '.') {
                return false;
            }
        }
        if (end == std::string_view::npos) {
            return true;
        }
        // After a trailing slash `start` equals the size, which `substr` still accepts: the last
        // segment of `a/` is empty and so refused.
        start = end + 1;
    }
}

bool is_output_name(std::string_view text) {
    if (text.empty() || text.size() > 32 || text.front() < 'a' || text.front() > 'z') {
        return false;
    }
    bool rest = std::all_of(text.begin(), text.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '_'; });
    return rest && !is_engine_owned(text);
}

bool is_engine_name(std::string_view text, RayTracing const* ray_tracing, bool motion) {
    if (wgsl::is_wgsl_word(text) ||
        is_one_of(text, {"frame", "previous", "history", "scene_color", "scene_depth", "scene_surface", "shadow_map",
                         "shadow_map_translucent", "shadow_color", "shadow_sampler", "linear_sampler",
                         "nearest_sampler"})) {
        return true;
    }
    // Null stands for a pack without ray tracing, where a name such as `trace` stays free.
    if (ray_tracing != nullptr) {
        if (is_one_of(text, {"trace", "trace_any", "trace_layers", "trace_any_layers", "RAY_SOLID", "RAY_TRANSLUCENT",
                             "RAY_ENTITY", "hit_normal_map", "hit_specular_map", "block_pbr_maps"})) {
            return true;
        }
        if (ray_tracing->lights &&
            is_one_of(text, {"RayLight", "ray_light", "ray_light_at", "ray_light_count", "ray_lights_near"})) {
            return true;
        }
        if (ray_tracing->step &&
            is_one_of(text, {"trace_step", "RayCandidate", "candidate_stops", "candidate_albedo", "candidate_tint",
                             "candidate_tags", "candidate_material", "candidate_fluid", "RAY_PASS", "RAY_STOP",
                             "RAY_END"})) {
            return true;
        }
    }
    return motion && is_one_of(text, {"scene_motion", "motion_at"});
}

}  // namespace varneth::shader_api
