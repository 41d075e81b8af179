// Message digests over OpenSSL: SHA-1, SHA-256 and SHA-512, in one call or streamed,
// printed as lower-case hexadecimal (40, 64 and 128 digits).
// Thread rule: a Hasher belongs to one thread; the free functions are safe anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {

enum class DigestKind { Sha1, Sha256, Sha512 };

// Lower-case hexadecimal of the bytes.
std::string hex_encode(std::span<std::uint8_t const> bytes);
std::string hex_encode(std::string_view bytes);

class Hasher {
public:
    explicit Hasher(DigestKind kind);
    Hasher(Hasher&&) noexcept;
    ~Hasher();

    void update(std::string_view bytes);
    void update(std::span<std::uint8_t const> bytes);
    // Ends the digest; the hasher starts over afterwards.
    std::vector<std::uint8_t> finish();
    std::string finish_hex() {
        auto bytes = finish();
        return hex_encode(bytes);
    }

private:
    struct State;
    std::unique_ptr<State> m_state;
};

std::string digest_hex(DigestKind kind, std::string_view bytes);

// Streams the file through the digest in pieces of `piece_bytes`, holding one at a
// time; "{path}: {error}" when it cannot be read.
Result<std::string> file_digest_hex(DigestKind kind, std::filesystem::path const& path,
                                    std::size_t piece_bytes = std::size_t{1} << 17);

}  // namespace varneth::base
