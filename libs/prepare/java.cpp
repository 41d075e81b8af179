#include "prepare/java.hpp"

#include <algorithm>
#include <system_error>

namespace varneth::prepare::java {

namespace {

// Links followed; a missing path or any error counts as not a regular file.
bool is_regular(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

std::vector<fs::path> sorted_children(fs::path const& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return {};
    }
    std::vector<fs::path> children;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return {};
        }
        children.push_back(it->path());
    }
    if (error) {
        return {};
    }
    std::sort(children.begin(), children.end());
    return children;
}

std::optional<fs::path> java_home_in(fs::path const& folder) {
    if (is_regular(folder / "bin" / "java")) {
        return folder;
    }
    auto bundle = folder / "jre.bundle" / "Contents" / "Home";
    if (is_regular(bundle / "bin" / "java")) {
        return bundle;
    }
    return std::nullopt;
}

std::vector<fs::path> game_java_runtimes(fs::path const& root) {
    std::vector<fs::path> homes;
    for (auto const& component : sorted_children(root)) {
        for (auto const& platform : sorted_children(component)) {
            if (auto home = java_home_in(platform / component.filename())) {
                homes.push_back(std::move(*home));
            }
        }
    }
    return homes;
}

}  // namespace varneth::prepare::java
