#include "shader_api/source_scans.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <initializer_list>
#include <span>

#include "base/text.hpp"

namespace varneth::shader_api {

namespace {

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::string_view k_ray_names[] = {"trace", "trace_any", "trace_layers",
                                                                 "trace_any_layers"};
constexpr std::string_view k_light_names[] = {"RayLight", "ray_light", "ray_light_at",
                                                                   "ray_light_count", "ray_lights_near"};
constexpr std::string_view k_step_names[] = {
    "trace_step",         "RayCandidate",    "candidate_stops", "candidate_albedo", "candidate_tint",
    "candidate_tags",     "candidate_material", "candidate_fluid", "RAY_PASS",       "RAY_STOP",
    "RAY_END"};

bool any_word_in(std::vector<std::string> const& files, PackFiles const& pack,
                 std::initializer_list<std::span<std::string_view const>> sets) {
    for (auto const& path : files) {
        auto file = pack.find(path);
        if (file == pack.end() || !base::is_valid_utf8(file->second)) continue;
        for (auto const& [offset, word] : wgsl_words(file->second)) {
            for (auto const& set : sets) {
                if (std::find(set.begin(), set.end(), word) != set.end()) return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<std::pair<std::size_t, std::string_view>> wgsl_words(std::string_view text) {
    std::vector<std::pair<std::size_t, std::string_view>> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, 2) == "//") {
            while (at < text.size() && text[at] != '\n') ++at;
        } else if (text.substr(at, 2) == "/*") {
            int depth = 0;
            while (at < text.size()) {
                if (text.substr(at, 2) == "/*") {
                    ++depth;
                    at += 2;
                } else if (text.substr(at, 2) == "*/") {
                    at += 2;
                    if (--depth == 0) break;
                } else {
                    ++at;
                }
            }
        } else if (is_word_byte(text[at])) {
            std::size_t start = at;
            while (at < text.size() && is_word_byte(text[at])) ++at;
            words.emplace_back(start, text.substr(start, at - start));
        } else {
            ++at;
        }
    }
    return words;
}

bool uses_ray_names(std::vector<std::string> const& files, PackFiles const& pack, bool lights, bool step) {
    if (lights && step) return any_word_in(files, pack, {k_ray_names, k_light_names, k_step_names});
    if (lights) return any_word_in(files, pack, {k_ray_names, k_light_names});
    if (step) return any_word_in(files, pack, {k_ray_names, k_step_names});
    return any_word_in(files, pack, {k_ray_names});
}

bool uses_light_names(std::vector<std::string> const& files, PackFiles const& pack) {
    return any_word_in(files, pack, {k_light_names});
}

bool uses_step_names(std::vector<std::string> const& files, PackFiles const& pack) {
    return any_word_in(files, pack, {k_step_names});
}

std::vector<std::string> extra_files(Stage const& stage, std::string_view main,
                                     std::vector<std::string> const& included) {
    std::vector<std::string> extra;
    for (auto const& path : stage.files) {
        if (path != main && std::find(included.begin(), included.end(), path) == included.end()) {
            extra.push_back(path);
        }
    }
    return extra;
}

std::string texture_bindings(std::vector<std::string> const& ids, std::size_t first) {
    std::string text;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        text += fmt::format("@group(3) @binding({}) var {}: texture_2d<f32>;\n", 32 + first + index, ids[index]);
    }
    return text;
}

std::optional<std::string> first_named_global(wgsl::ModuleInfo const& info,
                                              std::function<bool(std::string_view)> const& predicate) {
    for (auto const& function : info.functions) {
        for (auto const& global : function.globals) {
            if (!global.empty() && predicate(global)) return global;
        }
    }
    return std::nullopt;
}

}  // namespace varneth::shader_api
