#include "startup/window_roles.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/core.h>

// The window's shared object, built into the executable (window_library.cpp, generated).
extern "C" unsigned char const varneth_window_library_begin[];
extern "C" unsigned char const varneth_window_library_end[];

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
    // The object goes to the loader from memory: the executable stays one file, so a
    // copied or updated launcher never meets a window object of another build. The
    // descriptor stays open for the life of the process, so tools that read the
    // object again by its path (sanitizer reports, debuggers) still find it.
    int fd = ::memfd_create(k_library_name.data(), MFD_CLOEXEC);
    if (fd < 0) return needs(k_library_name, std::strerror(errno));
    unsigned char const* next = varneth_window_library_begin;
    while (next < varneth_window_library_end) {
        auto written = ::write(fd, next, static_cast<std::size_t>(varneth_window_library_end - next));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int const error = errno;
            ::close(fd);
            return needs(k_library_name, std::strerror(error));
        }
        next += written;
    }
    auto path = fmt::format("/proc/self/fd/{}", fd);
    // Every symbol is bound now: a library that lacks one fails here, with its name,
    // rather than in the middle of a frame.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        auto failure = loader_failure(path);
        ::close(fd);
        return failure;
    }
    auto const* roles = static_cast<WindowRoles const*>(::dlsym(handle, "varneth_window_roles"));
    if (roles == nullptr) return loader_failure(path);
    return roles;
}

}  // namespace

Result<WindowRoles const*> load_window_roles() {
    static Result<WindowRoles const*> const s_roles = load_once();
    return s_roles;
}

}  // namespace varneth::startup
