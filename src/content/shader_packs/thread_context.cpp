#include "content/shader_packs/thread_context.hpp"

#include <vector>

namespace varneth::shader_packs {

namespace {

std::vector<std::filesystem::path> parts(std::filesystem::path const& path) {
    std::vector<std::filesystem::path> out;
    for (auto const& part : path) {
        if (!part.empty()) {
            out.push_back(part);
        }
    }
    return out;
}

}  // namespace

bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b) {
    return parts(a) == parts(b);
}

}  // namespace varneth::shader_packs
