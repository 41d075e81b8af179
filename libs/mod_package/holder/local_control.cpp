#include "mod_package/holder/local_control.hpp"
#include "base/env.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/digest.hpp"
#include "base/random.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;
using Kind = ControlError::Kind;

namespace {

constexpr std::size_t k_socket_path_limit = 107;
constexpr auto k_poll = std::chrono::milliseconds(2);

tl::unexpected<ControlError> failure(Kind kind, std::string text) {
    return tl::unexpected(ControlError{kind, std::move(text)});
}

Kind kind_of(int error_number) {
    switch (error_number) {
    case EAGAIN:
        return Kind::WouldBlock;
    case EACCES:
    case EPERM:
        return Kind::PermissionDenied;
    case EEXIST:
        return Kind::AlreadyExists;
    case ENOENT:
        return Kind::NotFound;
    case EINVAL:
        return Kind::InvalidInput;
    case ETIMEDOUT:
        return Kind::TimedOut;
    case ENOTCONN:
        return Kind::NotConnected;
    default:
        return Kind::Other;
    }
}

tl::unexpected<ControlError> system_failure(std::string_view prefix, int error_number) {
    return tl::unexpected(system_control_error(prefix, error_number));
}

ControlResult<base::UniqueFd> open_folder(std::string const& path) {
    auto handle = open_dir_handle(path);
    if (!handle) {
        auto const& error = handle.error();
        if (error.kind == RecordError::Kind::Io) {
            return system_failure("", error.error_number);
        }
        return failure(Kind::InvalidInput, fmt::format("{} is not a plain folder path", path));
    }
    return std::move(*handle);
}

// Every ancestor of `path` above `from_level` parts, nearest first, checked leniently.
ControlResult<void> check_ancestors(fs::path path, std::string_view open_text) {
    while (path.has_parent_path() && path.parent_path() != path) {
        path = path.parent_path();
        auto folder = open_folder(path.string());
        if (!folder) {
            return failure(Kind::InvalidInput, fmt::format("{}{}: {}", open_text, path.string(), folder.error().text));
        }
        TRY(check_control_directory(folder->get(), path.string(), false));
    }
    return {};
}

std::string folder_name(std::string const& random) {
    // The 16 bytes read as one unsigned 128-bit number in this machine's (little-endian)
    // order, written most significant digit first.
    std::string reversed(random.rbegin(), random.rend());
    return "vn-" + base::hex_encode(reversed);
}

}  // namespace

ControlError system_control_error(std::string_view prefix, int error_number) {
    return {kind_of(error_number), fmt::format("{}{}", prefix, std::strerror(error_number))};
}

std::string holder_address_json(HolderAddress const& address) {
    nlohmann::json bytes = nlohmann::json::array();
    for (char c : address.directory) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return fmt::format("{{\"version\":{},\"key\":{},\"directory\":{{\"Unix\":{}}}}}", address.version,
                       nlohmann::json(address.key).dump(), bytes.dump());
}

ControlResult<void> check_control_directory(int folder, std::string_view path, bool strict) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        return system_failure("", errno);
    }
    bool own = info.st_uid == ::geteuid();
    bool others_write = (info.st_mode & 022) != 0;
    bool sticky = (info.st_mode & 01000) != 0;
    std::optional<std::string_view> reason;
    if (own || (info.st_uid == 0 && !strict)) {
        if (strict && others_write) {
            reason = "group or other users can write to it";
        } else if (strict && (info.st_mode & 0755) != 0700) {
            reason = "expected a private directory (mode 0700)";
        } else if (!strict && others_write && !sticky) {
            reason = "group or other users can write to it";
        }
    } else {
        reason = "unexpected owner";
    }
    if (reason) {
        return failure(Kind::PermissionDenied,
                       fmt::format("untrusted control socket directory {} (mode {:04o}): {}", path,
                                   info.st_mode & 07777, *reason));
    }
    return {};
}

ControlResult<HolderAddress> private_control_directory() {
    auto random = base::random_bytes(16);
    if (!random) {
        return failure(Kind::Other, random.error());
    }
    std::string name = folder_name(*random);
    std::string directory = "/tmp/" + name;
    if (auto runtime = varneth::base::env_value("XDG_RUNTIME_DIR")) {
        std::string base = *runtime;
        bool fits = (base + "/" + name + "/control").size() <= k_socket_path_limit;
        auto folder = fits ? open_folder(base) : failure(Kind::InvalidInput, "");
        if (folder && check_control_directory(folder->get(), base, true) && check_ancestors(base, "")) {
            directory = base + "/" + name;
        }
    }
    auto key = base::random_bytes(16);
    if (!key) {
        return failure(Kind::Other, key.error());
    }
    HolderAddress address;
    std::memcpy(address.key.data(), key->data(), 16);
    address.directory = std::move(directory);
    if (!address.directory.starts_with('/')) {
        return failure(Kind::InvalidInput, "the control directory must be absolute");
    }
    return address;
}

ControlResult<ControlEndpoint> bind_control_endpoint(HolderAddress const& address) {
    fs::path directory = address.directory;
    if (!directory.has_parent_path() || directory.parent_path() == directory) {
        return failure(Kind::InvalidInput, "the control directory has no parent");
    }
    fs::path parent_path = directory.parent_path();
    auto parent = open_folder(parent_path.string());
    if (!parent) {
        return failure(Kind::InvalidInput,
                       fmt::format("open control socket parent {}: {}", parent_path.string(), parent.error().text));
    }
    TRY(check_control_directory(parent->get(), parent_path.string(), false));
    TRY(check_ancestors(parent_path, "open control socket ancestor "));
    std::string name = directory.filename().string();
    if (auto created = make_private_dir_at(parent->get(), name); !created) {
        return system_failure(fmt::format("create control socket directory {}: ", address.directory), created.error());
    }
    // From here on the endpoint owns the directory and removes it on every failure.
    ControlEndpoint endpoint(address, std::move(*parent), base::UniqueFd());
    auto made = open_dir_at(endpoint.m_parent.get(), name);
    if (!made) {
        return system_failure(fmt::format("open control socket directory {}: ", address.directory), made.error());
    }
    TRY(check_control_directory(made->get(), address.directory, true));

    std::string socket_path = address.directory + "/control";
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (socket_path.size() > k_socket_path_limit) {
        return failure(Kind::InvalidInput, fmt::format("bind control socket {}: path too long", socket_path));
    }
    std::memcpy(where.sun_path, socket_path.c_str(), socket_path.size() + 1);
    base::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) {
        return system_failure(fmt::format("bind control socket {}: ", socket_path), errno);
    }
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 ||
        ::listen(listener.get(), 1) != 0) {
        return system_failure(fmt::format("bind control socket {}: ", socket_path), errno);
    }
    endpoint.m_listener = std::move(listener);
    return endpoint;
}

ControlEndpoint::~ControlEndpoint() {
    if (!m_parent) {
        return;  // moved from
    }
    m_listener.reset();
    std::string name = fs::path(m_address.directory).filename().string();
    base::UniqueFd folder(::openat(m_parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) {
        ::unlinkat(folder.get(), "control", 0);
    }
    ::unlinkat(m_parent.get(), name.c_str(), AT_REMOVEDIR);
}

ControlResult<base::UniqueFd> accept_control_peer(ControlEndpoint& endpoint, Deadline deadline) {
    base::UniqueFd listener = std::move(endpoint.m_listener);
    if (!listener) {
        return failure(Kind::NotConnected, "not connected");
    }
    base::UniqueFd peer;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return failure(Kind::TimedOut, "timed out");
        }
        int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            peer.reset(fd);
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return system_failure("", errno);
        }
        std::this_thread::sleep_for(k_poll);
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return system_failure("", errno);
    }
    if (credentials.pid == 0) {
        return failure(Kind::PermissionDenied, "the control peer has no process");
    }
    if (credentials.uid != ::geteuid()) {
        return failure(Kind::PermissionDenied, "permission denied");
    }
    std::string name = fs::path(endpoint.m_address.directory).filename().string();
    auto folder = open_dir_at(endpoint.m_parent.get(), name);
    if (!folder) {
        return system_failure("", folder.error());
    }
    if (::unlinkat(folder->get(), "control", 0) != 0) {
        return system_failure("", errno);
    }
    return peer;
}

ControlResult<void> ControlStream::read_exact(char* into, std::size_t count) {
    while (count > 0) {
        if (std::chrono::steady_clock::now() >= m_deadline) {
            return failure(Kind::TimedOut, "timed out");
        }
        ssize_t got = ::read(m_socket.get(), into, count);
        if (got == 0) {
            return failure(Kind::UnexpectedEof, "unexpected end of file");
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return system_failure("", errno);
            }
            if (std::chrono::steady_clock::now() >= m_deadline) {
                return failure(Kind::TimedOut, "timed out");
            }
            std::this_thread::sleep_for(k_poll);
            continue;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return {};
}

ControlResult<void> ControlStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        if (std::chrono::steady_clock::now() >= m_deadline) {
            return failure(Kind::TimedOut, "timed out");
        }
        ssize_t put = ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put == 0) {
            return failure(Kind::WriteZero, "write zero");
        }
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return system_failure("", errno);
            }
            std::this_thread::sleep_for(k_poll);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

ControlResult<ControlStream> control_handshake(base::UniqueFd socket, HolderAddress const& address,
                                               Deadline deadline) {
    int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return system_failure("", errno);
    }
    ControlStream stream(std::move(socket), deadline);
    char greeting[17];
    TRY(stream.read_exact(greeting, 1));
    TRY(stream.read_exact(greeting + 1, 16));
    // Every byte is compared, whichever differ, so the time taken tells nothing.
    unsigned difference = static_cast<unsigned char>(greeting[0]) ^ 1u;
    for (std::size_t i = 0; i < 16; ++i) {
        difference |= static_cast<unsigned char>(greeting[1 + i]) ^ address.key[i];
    }
    if (difference != 0) {
        return failure(Kind::PermissionDenied, "permission denied");
    }
    return stream;
}

ControlResult<void> send_frame(ControlStream& stream, std::string_view json) {
    if (json.size() > k_frame_limit) {
        return failure(Kind::InvalidData, "invalid data");
    }
    auto length = static_cast<std::uint32_t>(json.size());
    std::string frame(reinterpret_cast<char const*>(&length), 4);
    frame.append(json);
    return stream.write_all(frame);
}

ControlResult<void> send_holder_message(ControlStream& stream, HolderMessage message) {
    return send_frame(stream, message == HolderMessage::Acquired ? "\"Acquired\"" : "\"Commit\"");
}

ControlResult<HolderMessage> receive_holder_message(ControlStream& stream) {
    std::uint32_t length = 0;
    TRY(stream.read_exact(reinterpret_cast<char*>(&length), 4));
    if (length > k_frame_limit) {
        return failure(Kind::InvalidData, "invalid data");
    }
    std::string body(length, '\0');
    TRY(stream.read_exact(body.data(), length));
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return failure(Kind::InvalidData, "invalid data");
    }
    std::string word;
    if (json.is_string()) {
        word = json.get<std::string>();
    } else if (json.is_object() && json.size() == 1 && json.begin().value().is_null()) {
        word = json.begin().key();
    }
    if (word == "Acquired") {
        return HolderMessage::Acquired;
    }
    if (word == "Commit") {
        return HolderMessage::Commit;
    }
    return failure(Kind::InvalidData, "invalid data");
}

}  // namespace varneth::mod_package::holder
