#include "base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/text.hpp"

namespace varneth::base {

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

std::string path_error(fs::path const& path, int error_number, FailureText text) {
    if (text == FailureText::ReasonOnly) {
        return system_error_text(error_number);
    }
    return fmt::format("{}: {}", path.string(), system_error_text(error_number));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

namespace {

Result<std::string> read_fd(int fd, fs::path const& path, FailureText text) {
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(path_error(path, errno, text));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

Result<std::string> read_whole_file(fs::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return fail(path_error(path, errno));
    }
    return read_fd(fd.get(), path, FailureText::Whole);
}

Result<std::optional<std::string>> read_file_if_exists(fs::path const& path, FailureText text) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return fail(path_error(path, errno, text));
    }
    return std::optional<std::string>(TRY(read_fd(fd.get(), path, text)));
}

namespace {

Result<UniqueFd> create_new_file_worded(fs::path const& path, mode_t mode, FailureText text) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
        return fail(path_error(path, errno, text));
    }
    // The umask may have narrowed the mode; the caller's mode is the one it asked for.
    if (::fchmod(fd.get(), mode) != 0) {
        int error_number = errno;
        ::unlink(path.c_str());
        return fail(path_error(path, error_number, text));
    }
    return fd;
}

Result<void> write_all_and_sync_worded(int fd, std::string_view bytes, fs::path const& path, FailureText text) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(path_error(path, errno, text));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) {
        return fail(path_error(path, errno, text));
    }
    return {};
}

}  // namespace

Result<UniqueFd> create_new_file(fs::path const& path, mode_t mode) {
    return create_new_file_worded(path, mode, FailureText::Whole);
}

Result<void> write_all_and_sync(int fd, std::string_view bytes, fs::path const& path) {
    return write_all_and_sync_worded(fd, bytes, path, FailureText::Whole);
}

Result<void> sync_folder(fs::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
        return fail(path_error(path, errno));
    }
    return {};
}

Result<fs::path, int> canonical_path(fs::path const& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return tl::unexpected(errno);
    }
    fs::path result(resolved);
    std::free(resolved);
    return result;
}

Result<std::vector<std::string>, int> utf8_entry_names(fs::path const& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return tl::unexpected(errno);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent const* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return tl::unexpected(errno);
            }
            return names;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != ".." && is_valid_utf8(name)) {
            names.emplace_back(name);
        }
    }
}

Result<void> create_folders(fs::path const& path, FailureText text) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        return fail(path_error(path, error.value(), text));
    }
    return {};
}

Result<void> write_file_atomic(fs::path const& path, std::string_view bytes,
                               AtomicWrite const& options) {
    static std::atomic<unsigned> s_sequence{0};
    fs::path folder = path.parent_path();
    std::string temp_name = options.temp_name;
    if (temp_name.empty()) {
        temp_name = fmt::format("{}.{}.{}.tmp", path.filename().string(), ::getpid(),
                                s_sequence.fetch_add(1));
    }
    fs::path temp = folder / temp_name;

    FailureText text = options.failure_text;
    UniqueFd fd = TRY(create_new_file_worded(temp, options.mode, text));
    if (auto written = write_all_and_sync_worded(fd.get(), bytes, temp, text); !written) {
        fd.reset();
        ::unlink(temp.c_str());
        return written;
    }
    if (::close(fd.release()) != 0) {
        int error_number = errno;
        ::unlink(temp.c_str());
        return fail(path_error(temp, error_number, text));
    }
    if (options.before_rename) {
        options.before_rename();
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error_number = errno;
        ::unlink(temp.c_str());
        return fail(path_error(path, error_number, text));
    }
    if (options.sync_folder == SyncFolder::Yes) {
        // The file is whole under its name already; only its survival of a power cut
        // depends on this flush.
        best_effort(sync_folder(folder.empty() ? fs::path(".") : folder));
    }
    return {};
}

}  // namespace varneth::base
