// The private one-shot control channel between the launcher and a runtime holder it
// starts: a Unix stream socket `control` in a directory only this user can enter
// (under XDG_RUNTIME_DIR when that is safe, else /tmp), one peer of the same user
// accepted and greeted with a 16-byte key, then framed JSON messages (a native-order
// 4-byte length, at most 64 MiB, and the body). Every wait ends at the caller's
// deadline. The directory is removed when the endpoint ends.
// Thread rule: an endpoint and its stream belong to the thread that starts the game.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::mod_package::holder {

// An I/O failure with the kind callers and tests tell apart, and its text.
struct ControlError {
    enum class Kind {
        WouldBlock,
        PermissionDenied,
        InvalidInput,
        InvalidData,
        TimedOut,
        UnexpectedEof,
        WriteZero,
        Unsupported,
        NotConnected,
        AlreadyExists,
        NotFound,
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
};

template <class T>
using ControlResult = Result<T, ControlError>;

// A system error as a control error: its kind and "{prefix}{system text}".
ControlError system_control_error(std::string_view prefix, int error_number);

using Deadline = std::chrono::steady_clock::time_point;

struct HolderAddress {
    std::uint8_t version = 1;
    std::array<std::uint8_t, 16> key{};
    std::string directory;  // absolute
};

// `VARNETH_RUNTIME_HOLDER`'s value: {"version":1,"key":[...],"directory":{"Unix":[...]}}.
std::string holder_address_json(HolderAddress const& address);

// Chooses the directory (not created here) and draws the key.
ControlResult<HolderAddress> private_control_directory();

// The owner and mode rule of a control directory or one of its ancestors, read through
// the open handle; a refusal is "untrusted control socket directory {path} (mode
// {mode}): {reason}".
ControlResult<void> check_control_directory(int folder, std::string_view path, bool strict);

class ControlEndpoint {
public:
    ControlEndpoint(ControlEndpoint&&) noexcept = default;
    ControlEndpoint& operator=(ControlEndpoint&&) = delete;
    ~ControlEndpoint();

    HolderAddress const& address() const { return m_address; }

private:
    friend ControlResult<ControlEndpoint> bind_control_endpoint(HolderAddress const& address);
    friend ControlResult<base::UniqueFd> accept_control_peer(ControlEndpoint& endpoint, Deadline deadline);
    ControlEndpoint(HolderAddress address, base::UniqueFd parent, base::UniqueFd listener)
        : m_address(std::move(address)), m_parent(std::move(parent)), m_listener(std::move(listener)) {}

    HolderAddress m_address;
    base::UniqueFd m_parent;
    base::UniqueFd m_listener;  // empty once a peer was accepted
};

// Creates the directory (mode 0700, checked) and the listening socket in it.
ControlResult<ControlEndpoint> bind_control_endpoint(HolderAddress const& address);

// Waits for one peer of this user, then unlinks `control` so no second one connects.
ControlResult<base::UniqueFd> accept_control_peer(ControlEndpoint& endpoint, Deadline deadline);

class ControlStream {
public:
    ControlStream(base::UniqueFd socket, Deadline deadline) : m_socket(std::move(socket)), m_deadline(deadline) {}

    int fd() const { return m_socket.get(); }
    ControlResult<void> read_exact(char* into, std::size_t count);
    ControlResult<void> write_all(std::string_view bytes);

private:
    base::UniqueFd m_socket;
    Deadline m_deadline;
};

// The launcher's side of the greeting: byte 1, then the address's key.
ControlResult<ControlStream> control_handshake(base::UniqueFd socket, HolderAddress const& address,
                                               Deadline deadline);

inline constexpr std::uint32_t k_frame_limit = 64u << 20;

// One frame of the compact JSON text.
ControlResult<void> send_frame(ControlStream& stream, std::string_view json);

enum class HolderMessage { Acquired, Commit };

ControlResult<void> send_holder_message(ControlStream& stream, HolderMessage message);
// The string "Acquired" or "Commit", or a one-key object of that name.
ControlResult<HolderMessage> receive_holder_message(ControlStream& stream);

}  // namespace varneth::mod_package::holder
