// Minisign keys and signatures from outside: decoding and checking never crash. The
// input is a key line, a line feed, then the signature file's text; the data checked
// is the signature text itself.
#include <cstdint>
#include <string_view>

#include "base/minisign.hpp"

using namespace varneth::base;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    auto split = bytes.find('\n');
    std::string_view key_text = bytes.substr(0, split);
    std::string_view signature_text = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
    auto key = MinisignPublicKey::decode(key_text);
    auto signature = MinisignSignature::decode(signature_text);
    if (key && signature) {
        if (auto stream = MinisignStream::start(*key, *signature)) {
            stream->update(signature_text);
            (void)stream->finish();
        }
    }
    return 0;
}
