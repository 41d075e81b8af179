/*
 * Computes digests through OpenSSL's EVP interface and writes them as hexadecimal. A Hasher holds
 * one context that is ready for input from construction on; update feeds it, and finish takes the
 * result and starts it again. The one-call function and the file function both run on a Hasher, so
 * they give the same digest for the same bytes.
 */
#include "base/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/files.hpp"

namespace varneth::base {

std::string hex_encode(std::span<std::uint8_t const> bytes) {
    static constexpr char s_digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half of the byte comes first: 0xba gives 'b' from 0xb and then 'a' from 0xa.
        text.push_back(s_digits[byte >> 4]);
        text.push_back(s_digits[byte & 0x0f]);
    }
    return text;
}

std::string hex_encode(std::string_view bytes) {
    return hex_encode(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

struct Hasher::State {
    EVP_MD const* algorithm = nullptr;
    EVP_MD_CTX* context = nullptr;

    // Frees the context alone; the algorithm is shared by all hashers and lives as long as the
    // process.
    ~State() { EVP_MD_CTX_free(context); }
};

namespace {

// Falls back to the built-in algorithm when the fetch finds none, so the result stays usable.
EVP_MD const* fetched(char const* name, EVP_MD const* fallback) {
    EVP_MD const* algorithm = EVP_MD_fetch(nullptr, name, nullptr);
    return algorithm ? algorithm : fallback;
}

// Fetched once for the process: a digest started from OpenSSL's built-in names looks its
// implementation up again on every start, which costs more than hashing a small file.
EVP_MD const* algorithm_of(DigestKind kind) {
    static EVP_MD const* const s_sha1 = fetched("SHA1", EVP_sha1());
    static EVP_MD const* const s_sha256 = fetched("SHA2-256", EVP_sha256());
    static EVP_MD const* const s_sha512 = fetched("SHA2-512", EVP_sha512());
    switch (kind) {
        case DigestKind::Sha1:
            return s_sha1;
        case DigestKind::Sha256:
            return s_sha256;
        case DigestKind::Sha512:
            return s_sha512;
    }
    return s_sha256;
}

}  // namespace

Hasher::Hasher(DigestKind kind) : m_state(std::make_unique<State>()) {
    m_state->algorithm = algorithm_of(kind);
    m_state->context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(m_state->context, m_state->algorithm, nullptr);
}

Hasher::Hasher(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

void Hasher::update(std::string_view bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
}

void Hasher::update(std::span<std::uint8_t const> bytes) {
    EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> Hasher::finish() {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, digest.data(), &length);
    digest.resize(length);
    // The context can't take more input after a final call until it is started again. The
    // algorithm is kept in the state for this.
    EVP_DigestInit_ex(m_state->context, m_state->algorithm, nullptr);
    return digest;
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
    Hasher hasher(kind);
    hasher.update(bytes);
    return hasher.finish_hex();
}

Result<std::string> file_digest_hex(DigestKind kind, std::filesystem::path const& path, std::size_t piece_bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return fail(path_error(path, errno));
    }
    Hasher hasher(kind);
    // A piece no larger than the file, left unfilled: many files hashed are smaller
    // than a piece, and clearing a whole piece for each of them costs more than
    // hashing them.
    std::size_t piece = std::max<std::size_t>(piece_bytes, 1);
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size >= 0) {
        // The extra byte keeps the piece above zero for an empty file, where a read of zero bytes
        // would look like the end. It also leaves room to spare: a 500-byte file gets a 501-byte
        // buffer. The size is only a hint, since the loop reads until the end even if the file
        // grows.
        piece = std::min(piece, static_cast<std::size_t>(info.st_size) + 1);
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(piece);
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.get(), piece);
        if (got < 0) {
            // A signal interrupted the read before any data came, so nothing was lost and the same
            // read is tried again.
            if (errno == EINTR) {
                continue;
            }
            return fail(path_error(path, errno));
        }
        if (got == 0) {
            return hasher.finish_hex();
        }
        hasher.update(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
}

}  // namespace varneth::base
