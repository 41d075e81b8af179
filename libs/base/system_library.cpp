#include "base/system_library.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/core.h>

namespace varneth::base {

namespace {

// The loader's message is "{file}: {what}"; the file leads the sentence when it is one
// the asked-for library needs rather than that library itself.
tl::unexpected<std::string> loader_failure(std::string_view soname, std::string_view user) {
    char const* raw = ::dlerror();
    std::string_view message = raw != nullptr ? raw : "the loader gave no reason";
    std::string_view library = soname;
    if (auto colon = message.find(": "); colon != std::string_view::npos) {
        library = message.substr(0, colon);
        message.remove_prefix(colon + 2);
    }
    return fail("{} needs {}: {}", user, library, message);
}

}  // namespace

Result<SystemLibrary> SystemLibrary::open(std::string_view soname, std::string_view user) {
    std::string name(soname);
    // Never closed: libraries such as GLib start threads and register types that
    // cannot be unloaded.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return loader_failure(soname, user);
    }
    return SystemLibrary(handle, std::move(name), std::string(user));
}

void* SystemLibrary::symbol(char const* name) const {
    return ::dlsym(m_handle, name);
}

tl::unexpected<std::string> SystemLibrary::failure() const {
    return loader_failure(m_soname, m_user);
}

Result<std::string> built_in_library_path(char const* name, std::span<unsigned char const> bytes) {
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return fail("{}", std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int const error = written < 0 ? errno : EIO;
            ::close(fd);
            return fail("{}", std::strerror(error));
        }
        done += static_cast<std::size_t>(written);
    }
    // The copy read every page of the built-in bytes, and they would stay resident for
    // the life of the process though nothing reads them again. They are the program's
    // own read-only data, mapped from its file: the whole pages among them are let go,
    // and a later read would bring them back from the file unchanged.
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto const start = reinterpret_cast<std::uintptr_t>(bytes.data());
    auto const first = (start + page - 1) / page * page;
    auto const last = (start + bytes.size()) / page * page;
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
    return fmt::format("/proc/self/fd/{}", fd);
}

}  // namespace varneth::base
