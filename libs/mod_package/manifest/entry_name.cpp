#include "mod_package/manifest/entry_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/text.hpp"

namespace varneth::mod_package::manifest {

namespace {

bool is_lowercase_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The parts of a name split at every `/`; the empty name is one empty part.
template <class Visit>
std::optional<std::string> for_each_part(std::string_view name, Visit&& visit) {
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (auto message = visit(part)) {
            return message;
        }
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        start = slash + 1;
    }
}

}  // namespace

bool is_windows_device_name(std::string_view text) {
    if (text == "con" || text == "prn" || text == "aux" || text == "nul") {
        return true;
    }
    return text.size() == 4 && (text.starts_with("com") || text.starts_with("lpt")) && text[3] >= '1' &&
           text[3] <= '9';
}

std::optional<std::string> check_entry_part(std::string_view part) {
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    if (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
        return "no part of an entry name may end in a dot or space, which Windows drops";
    }
    if (part.find('~') != std::string_view::npos) {
        return "entry names may not hold `~`, which Windows short names use";
    }
    if (is_windows_device_name(base::ascii_lower(stem))) {
        return "no part of an entry name may be a Windows device name";
    }
    if (part.size() > 255) {
        return "no part of an entry name may be longer than 255 bytes";
    }
    return std::nullopt;
}

std::optional<std::string> check_entry_name(std::string_view name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return "entry names must be ASCII";
        }
    }
    if (name.starts_with('/') || name.find_first_of(":\\") != std::string_view::npos) {
        return "entry names are relative and separated by `/`";
    }
    return for_each_part(name, [](std::string_view part) -> std::optional<std::string> {
        if (part.empty() || part == "." || part == "..") {
            return "entry names have no empty, `.` or `..` parts";
        }
        return check_entry_part(part);
    });
}

bool is_valid_mod_id(std::string_view text) {
    if (text.empty() || text.size() > 64 || is_windows_device_name(text)) {
        return false;
    }
    for (char c : text) {
        if (!is_lowercase_alnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> check_asset_path(std::string_view name) {
    auto refused = [&] { return base::quoted_text(name) + " is not a plain assets/ or data/ path"; };
    std::size_t slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    if ((first != "assets" && first != "data") || slash == std::string_view::npos) {
        return refused();
    }
    std::size_t count = 0;
    std::optional<std::string> part_message;
    auto outcome = for_each_part(name.substr(slash + 1), [&](std::string_view part) -> std::optional<std::string> {
        ++count;
        if (part.empty() || part.back() == '.') {
            return refused();
        }
        for (char c : part) {
            if (!is_lowercase_alnum(c) && c != '_' && c != '-' && c != '.') {
                return refused();
            }
        }
        if (auto message = check_entry_part(part)) {
            return base::quoted_text(name) + ": " + *message + "; rename it";
        }
        return std::nullopt;
    });
    if (outcome) {
        return outcome;
    }
    if (count < 2) {
        return refused();
    }
    return std::nullopt;
}

bool is_native_code_entry(std::string_view name) {
    std::string_view first = name.substr(0, name.find('/'));
    return first == "rust" || first == "native" || first == "varneth-mixin.toml" || first == "varneth-native.json";
}

bool is_source_file(std::string_view name) {
    bool build_folder = for_each_part(name, [](std::string_view part) -> std::optional<std::string> {
                            if (part == ".varneth" || part == "target" || part == ".git") {
                                return std::string();
                            }
                            return std::nullopt;
                        }).has_value();
    if (build_folder) {
        return false;
    }
    if (name == "build.rs" || name == "Cargo.toml" || name == "Cargo.lock") {
        return true;
    }
    if (name.starts_with("src/") && (name.ends_with(".rs") || name.ends_with(".toml"))) {
        return true;
    }
    if (name.find('/') != std::string_view::npos) {
        return false;
    }
    for (std::string_view notice : {"README", "NOTICE", "LICENSE", "LICENCE", "COPYING"}) {
        if (name.starts_with(notice)) {
            return true;
        }
    }
    return false;
}

PackageFileKind classify_package_file(std::string_view name, std::uint32_t mode, std::string_view bytes) {
    if ((mode & 070000) != 0) {
        return PackageFileKind::UnsupportedFileType;
    }
    std::string_view file_name = name.substr(name.find_last_of("/\\") == std::string_view::npos ? 0 : name.find_last_of("/\\") + 1);
    if (std::size_t dot = file_name.rfind('.'); dot != std::string_view::npos) {
        std::string extension = base::ascii_lower(file_name.substr(dot + 1));
        for (std::string_view refused : {"wasm", "exe", "dll", "so", "dylib", "class", "jar", "com", "bat", "cmd", "ps1"}) {
            if (extension == refused) {
                return PackageFileKind::Executable;
            }
        }
    }
    if ((mode & 0111) != 0) {
        return PackageFileKind::Executable;
    }
    unsigned char b[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        b[i] = static_cast<unsigned char>(bytes[i]);
    }
    auto starts = [&](std::initializer_list<unsigned char> head) { return std::equal(head.begin(), head.end(), b); };
    if (starts({0x7f, 0x45, 0x4c, 0x46}) || starts({0x00, 0x61, 0x73, 0x6d}) || starts({0xfe, 0xed, 0xfa, 0xce}) ||
        starts({0xfe, 0xed, 0xfa, 0xcf}) || starts({0xce, 0xfa, 0xed, 0xfe}) || starts({0xcf, 0xfa, 0xed, 0xfe}) ||
        starts({0xca, 0xfe, 0xba, 0xbe}) || starts({0xbe, 0xba, 0xfe, 0xca}) || starts({0x4d, 0x5a}) ||
        (starts({0x23, 0x21}) && b[2] != 0x5b)) {
        return PackageFileKind::Executable;
    }
    return PackageFileKind::DataFile;
}

std::optional<std::string> check_executable(std::string_view name, std::uint32_t mode, std::string_view head) {
    // The file's type is judged apart by the callers; only its name, bits and bytes here.
    if (classify_package_file(name, mode & ~std::uint32_t{0170000}, head) != PackageFileKind::Executable) {
        return std::nullopt;
    }
    return std::string(name) + ": unsupported executable file in a content mod";
}

std::optional<std::string> check_content_file(std::filesystem::path const& root, std::string_view name) {
    std::string shown(name);
    auto system_error = [&](int error) { return shown + ": " + std::strerror(error); };
    std::filesystem::path path = root / std::filesystem::path(std::string(name));
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return system_error(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return shown + ": unsupported file type in a content mod";
    }
    // The name and mode first (no bytes: zeros match no signature), so a refused file
    // is not opened at all.
    if (auto message = check_executable(name, status.st_mode, "")) {
        return message;
    }
    // O_NOFOLLOW: the file is not swapped for a link between the look and the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return system_error(errno);
    }
    std::array<unsigned char, 4> head{};
    std::size_t filled = 0;
    while (filled < head.size()) {
        ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            return system_error(error);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return check_executable(name, 0, std::string_view(reinterpret_cast<char const*>(head.data()), filled));
}

}  // namespace varneth::mod_package::manifest
