/*
 * Turns minisign keys and signatures from text into plain structs and checks data against them
 * with OpenSSL. Text goes through the strict base64 decoder, then length and algorithm checks, and
 * only then are its bytes copied from fixed offsets. A stream begins by comparing key ids and
 * opening a BLAKE2b-512 hash, which each update feeds. Finishing closes the hash and runs two
 * Ed25519 checks, one over the digest and one over the signature with its trusted comment. The
 * order is start, updates, then a single finish, since the hash can't be fed once it is finalized.
 */
#include "base/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace varneth::base {

namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment: ";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

// Gives the 6-bit value of a character: 'A' is 0, 'a' is 26, '0' is 52. '=' gives -1 like any
// foreign character, so padding in the wrong place is refused.
int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Strict standard base64 with padding: minisign writes nothing else, and a lenient
// decoder would let two different texts stand for one key.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    // At most two '=' count as padding. In "A===" the second character is therefore read as a
    // digit and refused.
    std::size_t padding = 0;
    if (text.ends_with("==")) {
        padding = 2;
    } else if (text.ends_with('=')) {
        padding = 1;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            char c = text[at + i];
            // Padding counts as zero bits, so a group is 24 bits wide in every case and the shifts
            // below need no special case.
            int digit = 0;
            if (last && i >= 4 - padding) {
                if (c != '=') return std::nullopt;
            } else {
                digit = base64_digit(c);
                if (digit < 0) return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(digit);
        }
        // The bits the padding leaves unused must be zero, so each byte string has
        // exactly one text.
        if (last && ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0))) {
            // "TQ==" gives the group 0x4D0000 and passes. "TR==" gives 0x4D1000, which would yield
            // the same byte 0x4D, so it is refused.
            return std::nullopt;
        }
        // The last group yields three bytes less the padding; the casts keep the low 8 bits of
        // each shift.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (!last || padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (!last || padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// A failed setup and a signature that doesn't match both come back as false, so callers can't tell
// them apart.
bool ed25519_verify(std::array<std::uint8_t, 32> const& key, std::span<std::uint8_t const> signature,
                    std::span<std::uint8_t const> message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL accepts no
    // separate digest for it.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // OpenSSL may return a negative number on errors, which would convert to true; only 1 means
    // the signature holds.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

namespace {

// Rebuilds the signed message: the 64 signature bytes, then the comment without its prefix. A
// 12-character comment makes 76 bytes.
bool global_signature_holds(MinisignPublicKey const& key, MinisignSignature const& signature) {
    std::vector<std::uint8_t> message(signature.signature.begin(), signature.signature.end());
    message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    return ed25519_verify(key.key, signature.global_signature, message);
}

// Has to run before decoding, since '\r' is no base64 digit, and it keeps the '\r' out of the
// trusted comment that gets checked.
std::string_view without_carriage_return(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::decode(std::string_view base64_text) {
    auto bytes = base64_decode(base64_text);
    if (!bytes) {
        return fail("invalid base64 in the public key");
    }
    // 2 algorithm bytes, 8 of key id and 32 of key. The indexing and copies below rely on this
    // size.
    if (bytes->size() != 42) {
        return fail("a public key holds 42 bytes, this one {}", bytes->size());
    }
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return fail("unsupported public key algorithm");
    }
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

// The lines are views into the caller's text, while the result owns copies of all it keeps. The
// untrusted comment is only checked for its prefix and then dropped.
Result<MinisignSignature> MinisignSignature::decode(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(without_carriage_return(text.substr(0, end)));
        // A final line break leaves the text empty and adds no line: "a\n" is one line, "a\n\n" is
        // two.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (lines.size() != 4) {
        return fail("a signature has 4 lines, this one {}", lines.size());
    }
    if (!lines[0].starts_with(k_untrusted_prefix)) {
        return fail("the first line is not an untrusted comment");
    }
    if (!lines[2].starts_with(k_trusted_prefix)) {
        return fail("the third line is not a trusted comment");
    }
    auto signature_bytes = base64_decode(lines[1]);
    if (!signature_bytes) {
        return fail("invalid base64 in the signature line");
    }
    // 2 algorithm bytes, 8 of key id and 64 of signature.
    if (signature_bytes->size() != 74) {
        return fail("a signature line holds 74 bytes, this one {}", signature_bytes->size());
    }
    auto global_bytes = base64_decode(lines[3]);
    if (!global_bytes) {
        return fail("invalid base64 in the global signature");
    }
    if (global_bytes->size() != 64) {
        return fail("a global signature holds 64 bytes, this one {}", global_bytes->size());
    }
    MinisignSignature signature;
    auto algorithm = std::string_view(reinterpret_cast<char const*>(signature_bytes->data()), 2);
    if (algorithm == "ED") {
        signature.form = MinisignForm::Prehashed;
    } else if (algorithm == "Ed") {
        signature.form = MinisignForm::Legacy;
    } else {
        return fail("unsupported signature algorithm");
    }
    std::copy_n(signature_bytes->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(signature_bytes->begin() + 10, 64, signature.signature.begin());
    signature.trusted_comment = std::string(lines[2].substr(k_trusted_prefix.size()));
    std::copy_n(global_bytes->begin(), 64, signature.global_signature.begin());
    return signature;
}

// The context pointer may be null after construction; start checks it before handing out a stream.
struct MinisignStream::State {
    MinisignPublicKey key;
    MinisignSignature signature;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

MinisignStream::MinisignStream(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr needs its full type to delete it. A
// moved-from stream has no state, so update and finish must not be called on it.
MinisignStream::MinisignStream(MinisignStream&&) noexcept = default;
MinisignStream::~MinisignStream() = default;

Result<MinisignStream> MinisignStream::start(MinisignPublicKey const& key, MinisignSignature const& signature) {
    // Tested before any data is hashed, so a wrong key gets its own sentence rather than a bare
    // false from finish.
    if (signature.key_id != key.key_id) {
        return fail("the signature was made with another key (key ids differ)");
    }
    if (signature.form == MinisignForm::Legacy) {
        return fail("legacy signatures can't be checked as a stream");
    }
    auto state = std::make_unique<State>();
    state->key = key;
    state->signature = signature;
    if (!state->hash || EVP_DigestInit_ex(state->hash.get(), EVP_blake2b512(), nullptr) != 1) {
        return fail("BLAKE2b-512 is not available");
    }
    return MinisignStream(std::move(state));
}

// Pieces may be cut anywhere: the digest depends only on the bytes in their order.
void MinisignStream::update(std::string_view bytes) {
    EVP_DigestUpdate(m_state->hash.get(), bytes.data(), bytes.size());
}

bool MinisignStream::finish() {
    std::array<std::uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->hash.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return false;
    }
    // The first check covers the 64-byte digest, not the data. The global check runs only if the
    // first one holds.
    return ed25519_verify(m_state->key.key, m_state->signature.signature, digest) &&
           global_signature_holds(m_state->key, m_state->signature);
}

}  // namespace varneth::base
