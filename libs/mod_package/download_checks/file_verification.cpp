/*
 * Reads a file from start to end in blocks and feeds them to a SHA-256 hasher or a minisign
 * verifier. Both checks share the same opening and reading helpers and differ in what they do with
 * a block. The result is taken after the last block, so a read error ends the check without a
 * verdict on the content.
 */
#include "mod_package/download_checks/file_verification.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/minisign.hpp"

namespace varneth::mod_package::download_checks {

namespace {

constexpr std::size_t k_block = 65536;

Result<base::UniqueFd> open_for_reading(std::filesystem::path const& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return fail(base::path_error(path, errno));
    }
    return fd;
}

// Calls `take` with each block of the file until its end.
template <class Take>
Result<void> stream_file(base::UniqueFd const& fd, Take&& take) {
    std::vector<char> buffer(k_block);
    for (;;) {
        auto got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the read before it delivered data, so it is simply tried again.
            if (errno == EINTR) continue;
            return fail(base::system_error_text(errno));
        }
        if (got == 0) {
            return {};
        }
        // A read may return fewer bytes than asked for, so the view covers `got` bytes and not the
        // whole buffer.
        take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace

Result<std::string> file_sha256(std::filesystem::path const& path) {
    base::Hasher hasher(base::DigestKind::Sha256);
    auto fd = TRY(open_for_reading(path));
    TRY(stream_file(fd, [&](std::string_view block) { hasher.update(block); }));
    return hasher.finish_hex();
}

Result<void> verify_file_signature(std::string_view key_text, std::string_view signature_text,
                                   std::filesystem::path const& path) {
    // Key and signature are decoded before the file is opened, so bad text is reported first even
    // when the file is missing too.
    auto key = base::MinisignPublicKey::decode(base::trim_white_space(key_text));
    if (!key) {
        return fail("key: {}", key.error());
    }
    auto signature = base::MinisignSignature::decode(signature_text);
    if (!signature) {
        return fail("signature: {}", signature.error());
    }
    auto fd = TRY(open_for_reading(path));
    auto stream = base::MinisignStream::start(*key, *signature);
    if (!stream) {
        return fail("signature: {}", stream.error());
    }
    TRY(stream_file(fd, [&](std::string_view block) { stream->update(block); }));
    // The verdict exists only now: the signature covers the whole file, so the blocks had to go in
    // first.
    if (!stream->finish()) {
        return fail("the signature doesn't match the project's key");
    }
    return {};
}

}  // namespace varneth::mod_package::download_checks
