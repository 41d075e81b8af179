#include "startup/window_roles.hpp"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/system_library.hpp"
#include "services/data_location/paths.hpp"

// The window's shared object, built into the executable (window_library.cpp, generated).
extern "C" unsigned char const varneth_window_library_begin[];
extern "C" unsigned char const varneth_window_library_end[];
// Its SHA-256 (window_library_digest.cpp, generated), which names the file it is kept in.
extern "C" char const varneth_window_library_digest[];

namespace varneth::startup {

namespace {

constexpr std::string_view k_library_name = "libvarneth-window.so";

tl::unexpected<std::string> needs(std::string_view library, std::string_view error) {
    return fail("the launcher window needs {}: {}", library, error);
}

// The loader's message is "{file}: {what}"; our own object is named rather than its
// descriptor path, which means nothing to the user.
tl::unexpected<std::string> loader_failure(std::string_view loaded_path) {
    char const* raw = ::dlerror();
    std::string_view message = raw != nullptr ? raw : "the loader gave no reason";
    std::string_view library = k_library_name;
    auto colon = message.find(": ");
    if (colon != std::string_view::npos) {
        if (message.substr(0, colon) != loaded_path) library = message.substr(0, colon);
        message.remove_prefix(colon + 2);
    }
    return needs(library, message);
}

Result<WindowRoles const*> load_once() {
    // Mapped from a file of the user's cache folder, the object's pages are the file's:
    // those start-up alone ran go back to the system once it is over.
    std::optional<base::BuiltInCache> cache;
    if (auto folder = data_location::user_cache_folder()) {
        cache = base::BuiltInCache{*folder / "varneth-launcher", varneth_window_library_digest};
    }
    auto path = base::built_in_library_path(
        k_library_name.data(), {varneth_window_library_begin, varneth_window_library_end}, cache);
    if (!path) return needs(k_library_name, path.error());
    // Every symbol is bound now: a library that lacks one fails here, with its name,
    // rather than in the middle of a frame.
    void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return loader_failure(*path);
    auto const* roles = static_cast<WindowRoles const*>(::dlsym(handle, "varneth_window_roles"));
    if (roles == nullptr) return loader_failure(*path);
    return roles;
}

}  // namespace

Result<WindowRoles const*> load_window_roles() {
    static Result<WindowRoles const*> const s_roles = load_once();
    return s_roles;
}

}  // namespace varneth::startup
