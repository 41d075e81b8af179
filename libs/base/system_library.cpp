#include "base/system_library.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// One mapping of /proc/self/smaps: its header line and the counts that say whether every
// resident page of it is still the file's.
struct Mapping {
    std::uintptr_t start = 0, end = 0;
    bool file_read_only = false;
    std::size_t resident_kb = 0;
    bool written = false;  // a page of it is anonymous (copied on write) or swapped out
};

// Whether a header line names a regular file mapped private and without write access.
bool file_read_only(std::string_view perms, std::string_view inode, std::string_view path) {
    auto deleted = std::string_view(" (deleted)");
    return perms.size() == 4 && perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p' && inode != "0" &&
           path.starts_with('/') && !path.starts_with("/dev/") && !path.starts_with("/memfd:") &&
           !path.starts_with("/SYSV") && !path.ends_with(deleted);
}

}  // namespace

std::size_t hand_back_file_pages() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<Mapping> chosen;
    Mapping current;
    auto finish = [&] {
        if (current.file_read_only && current.resident_kb > 0 && !current.written) chosen.push_back(current);
        current = {};
    };
    std::string line;
    while (std::getline(smaps, line)) {
        std::string_view view = line;
        auto first_space = view.find(' ');
        auto dash = view.find('-');
        // A header begins with the address range; a count begins with its name and a colon.
        if (dash != std::string_view::npos && first_space != std::string_view::npos && dash < first_space &&
            view.substr(0, first_space).find(':') == std::string_view::npos) {
            finish();
            current.start = std::stoull(std::string(view.substr(0, dash)), nullptr, 16);
            current.end = std::stoull(std::string(view.substr(dash + 1, first_space - dash - 1)), nullptr, 16);
            // start-end perms offset device inode path
            std::vector<std::string_view> fields;
            std::size_t at = 0;
            while (at < view.size() && fields.size() < 5) {
                auto next = view.find(' ', at);
                if (next == std::string_view::npos) next = view.size();
                fields.push_back(view.substr(at, next - at));
                at = view.find_first_not_of(' ', next);
                if (at == std::string_view::npos) at = view.size();
            }
            std::string_view path = at < view.size() ? view.substr(at) : std::string_view{};
            current.file_read_only = fields.size() == 5 && file_read_only(fields[1], fields[4], path);
            continue;
        }
        auto count = [&](std::string_view name) -> std::optional<std::size_t> {
            if (!view.starts_with(name)) return std::nullopt;
            auto digits = view.substr(name.size());
            auto from = digits.find_first_of("0123456789");
            if (from == std::string_view::npos) return std::nullopt;
            return std::stoull(std::string(digits.substr(from)));
        };
        if (auto kb = count("Rss:")) current.resident_kb = *kb;
        if (auto kb = count("Anonymous:"); kb && *kb > 0) current.written = true;
        if (auto kb = count("Swap:"); kb && *kb > 0) current.written = true;
    }
    finish();
    std::size_t handed = 0;
    for (auto const& mapping : chosen) {
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0) {
            handed += mapping.resident_kb * 1024;
        }
    }
    return handed;
}

}  // namespace varneth::base
