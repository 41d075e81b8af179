/*
 * Holds two separate kinds of check. Parsing and the folder-name test look at the text alone and
 * never touch the disk, while resolves_inside compares resolved paths and so takes links into
 * account. A caller that must not follow links out of a folder needs the second as well.
 */
#include "base/relative_path.hpp"

#include <algorithm>

#include "base/files.hpp"

namespace varneth::base {

bool resolves_inside(std::filesystem::path const& path, std::filesystem::path const& root) {
    auto target = canonical_path(path);
    auto top = canonical_path(root);
    if (!target || !top) {
        return false;
    }
    // Compares whole components, not characters, so /a/bc does not count as inside /a/b.
    auto [stop, rest] = std::mismatch(top->begin(), top->end(), target->begin(), target->end());
    return stop == top->end();
}

Result<RelativePath> RelativePath::parse(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return fail("Unsafe path {}: it contains a NUL byte", std::string(text.substr(0, text.find('\0'))));
    }
    if (text.find('\\') != std::string_view::npos) {
        return fail("Unsafe path {}: it contains a backslash", text);
    }
    if (text.starts_with('/')) {
        return fail("Unsafe path {}: it is absolute", text);
    }
    std::string normal;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view part = text.substr(start, end - start);
        // Refused wherever it stands, even in "a/.." which would stay inside.
        if (part == "..") {
            return fail("Unsafe path {}: it climbs out of its folder with '..'", text);
        }
        if (!part.empty() && part != ".") {
            if (!normal.empty()) {
                normal.push_back('/');
            }
            normal.append(part);
        }
        // For the last part end is text.size(), so start passes it and the loop ends.
        start = end + 1;
    }
    if (normal.empty()) {
        return fail("Unsafe path {}: it names no file", text);
    }
    return RelativePath(std::move(normal));
}

std::filesystem::path RelativePath::under(std::filesystem::path const& root) const {
    return root / m_text;
}

bool is_single_folder_name(std::string_view name) {
    // The explicit length 3 keeps the NUL in the set, since a plain literal would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace varneth::base
