#include "content/shader_packs/shader_api_record.hpp"

namespace varneth::shader_packs {

std::vector<std::string> thread_served_shader_apis() {
    if (auto current = thread_state<CurrentShaderApi>(); current && !current->answer.api.empty()) {
        return current->answer.api;
    }
    return {std::string(k_fallback_shader_api)};
}

bool thread_shader_api_pending() {
    auto current = thread_state<CurrentShaderApi>();
    return current && current->answer.pending_key.has_value();
}

}  // namespace varneth::shader_packs
