// Verification of minisign signatures (Ed25519, with key ids), over OpenSSL 3.
//
// A public key is the base64 line of a minisign public key file: the algorithm "Ed",
// an 8-byte key id and a 32-byte Ed25519 key. A signature is the whole text of a
// minisign signature file: an untrusted comment, the signature line (algorithm, key
// id, 64-byte signature), the trusted comment and the global signature that binds the
// trusted comment to the signature. A signature holds only when both Ed25519 checks
// pass with the key whose id it names.
//
// Two forms exist: "ED" signs the BLAKE2b-512 digest of the data, which lets a file be
// checked as a stream; the legacy "Ed" signs the data itself and so can only be
// checked over the whole data in memory. Streaming refuses the legacy form.
//
// Keys are always parameters: nothing here holds a built-in key, and nothing skips a
// check. Decoding failures are short sentences ("invalid base64 ...", "unsupported
// signature algorithm ..."); callers put their own prefix in front.
// Thread rule: keys and signatures are plain values; a MinisignStream belongs to one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};

    // The base64 text exactly as given; callers trim surrounding white space first.
    static Result<MinisignPublicKey> decode(std::string_view base64_text);
};

enum class MinisignForm {
    // "ED": the signature covers the BLAKE2b-512 digest of the data.
    Prehashed,
    // "Ed": the signature covers the data itself.
    Legacy,
};

struct MinisignSignature {
    MinisignForm form = MinisignForm::Prehashed;
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    // The text after "trusted comment: ", covered by the global signature.
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    // The four lines of a signature file; a final line break and "\r" line ends are
    // accepted.
    static Result<MinisignSignature> decode(std::string_view text);
};

// A streaming check of one prehashed signature: feed the data, then ask the verdict.
class MinisignStream {
public:
    // Refuses a signature whose key id is not the key's, and a legacy signature.
    static Result<MinisignStream> start(MinisignPublicKey const& key, MinisignSignature const& signature);

    MinisignStream(MinisignStream&&) noexcept;
    ~MinisignStream();

    void update(std::string_view bytes);

    // True when the signature and the global signature both hold. Ends the stream.
    bool finish();

private:
    struct State;
    explicit MinisignStream(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Strict standard base64 with "=" padding (the alphabet with "+" and "/") and zero
// unused bits in the last character; nothing for any other text, the empty one too. Also used for keys and signatures that are not in minisign's form.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// A plain Ed25519 check of a 64-byte signature over a message.
bool ed25519_verify(std::array<std::uint8_t, 32> const& key, std::span<std::uint8_t const> signature,
                    std::span<std::uint8_t const> message);

}  // namespace varneth::base
