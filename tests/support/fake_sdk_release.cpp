/*
 * Holds a release as a map from file name to bytes, next to the JSON index that describes it. The
 * constructor fills the index, packs three client slices and seals the result, so a new object is
 * ready to serve or write out. A test that then edits the index, a slice or a file calls `seal()`
 * again, since publishing copies the map as it stands and leaves digests and signature as last
 * computed.
 */
#include "support/fake_sdk_release.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/test_paths.hpp"

namespace varneth::testing {

namespace {

std::string base64(std::string const& bytes) {
    // Each started group of three bytes takes four characters, and one more byte holds the NUL
    // that EVP_EncodeBlock writes. A 64-byte signature needs 4 * 22 + 1 = 89, and the resize to
    // the returned 88 drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string const k_target = "x86_64-unknown-linux-gnu";

}  // namespace

std::string sign_release_sums(std::string const& name, std::string const& sums) {
    std::string pem = base::read_whole_file(fixture_folder() / "releases" / "release-test-key.pem").value();
    // The BIO reads from `pem` without copying it, so `pem` has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The release name is part of the signed text, so a signature made for one tag does not verify
    // for another, even over identical sums.
    std::string message = "varneth release " + name + "\n" + sums;
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 does its own hashing, hence the null digest and the one-shot EVP_DigestSign.
    // `length` goes in as the buffer's capacity and comes back as the bytes written.
    if (!key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<unsigned char const*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("cannot sign with the test release key");
    }
    return base64(signature.substr(0, length)) + "\n";
}

FakeSdkRelease::FakeSdkRelease(std::string commit) : m_commit(std::move(commit)) {
    // A braced list of pairs that start with a string becomes a JSON object, any other list an
    // array, so the `sdk` values are arrays of slice names.
    m_index = nlohmann::ordered_json{
        {"schema", 1},
        {"build", {{"commit", m_commit}, {"game", "1.21"}, {"date", "2026-10-15"}, {"nightly", nullptr}}},
        {"package_format", 6},
        {"toolchain", {{"rust", "1.99.1"}}},
        {"content_api", "0.2"},
        {"surface", {{"hash", "h"}}},
        {"mixins", {{"rev", "r"}, {"patch", "p"}}},
        {"assets", nlohmann::ordered_json::object()},
        {"inputs",
         {{"routes", {{"api", {{"sdk", {"runtime", "api"}}}}, {"engine", {{"sdk", {"runtime", "api", "engine"}}}}}},
          {"how", nlohmann::ordered_json::object()}}},
    };
    // The hash is the same "h" as in the index's `surface` entry; change both together.
    m_files["surface.json"] = R"({"schema": 2, "hash": "h"})";
    set_slice("runtime", {{"lib/libvarneth_runtime.so", "runtime"}});
    set_slice("api", {{"lib/libmod_api.so", "api"}, {"include/", "", TarEntry::Type::Folder, 0755}});
    set_slice("engine", {{"bin/varneth-engine", "engine", TarEntry::Type::File, 0755}});
    seal();
}

void FakeSdkRelease::set_slice(std::string const& kind, std::vector<TarEntry> const& entries, bool server) {
    // `seal()` reads kind and side back from this name, so `kind` must not contain a dash. The
    // server runtime becomes "runtime-x86_64-unknown-linux-gnu-server.tar.xz".
    m_files[kind + "-" + k_target + (server ? "-server" : "") + ".tar.xz"] = make_tar(entries, TarCompression::Xz);
}

void FakeSdkRelease::seal() {
    auto& assets = m_index["assets"];
    // Starting from an empty object drops entries for files removed since the last seal.
    assets = nlohmann::ordered_json::object();
    for (auto const& [name, bytes] : m_files) {
        // These names are in the map from an earlier seal. The index cannot contain its own
        // digest, and the sums are computed from the finished index.
        if (name == "sdk.json" || name.starts_with("SHA256SUMS")) {
            continue;
        }
        nlohmann::ordered_json asset{{"sha256", base::digest_hex(base::DigestKind::Sha256, bytes)}, {"size", bytes.size()}};
        if (name == "surface.json") {
            asset["kind"] = "surface";
            asset["codec"] = "none";
        } else {
            // Whatever is not surface.json is described as an xz slice, including a file a test
            // adds by hand.
            bool server = name.find("-server") != std::string::npos;
            asset["kind"] = name.substr(0, name.find('-'));
            asset["codec"] = "xz";
            asset["target"] = k_target;
            asset["side"] = server ? "server" : "client";
        }
        assets[name] = asset;
    }
    // The order matters: the index is dumped once its assets are complete, and the sums then cover
    // the dumped bytes.
    m_files["sdk.json"] = m_index.dump();
    std::string sums;
    for (auto const& [name, bytes] : m_files) {
        if (!name.starts_with("SHA256SUMS")) {
            sums += base::digest_hex(base::DigestKind::Sha256, bytes) + "  " + name + "\n";
        }
    }
    m_files["SHA256SUMS"] = sums;
    m_files["SHA256SUMS.sig"] = sign_release_sums(tag(), sums);
}

void FakeSdkRelease::serve(CannedServer& server) const {
    for (auto const& [name, bytes] : m_files) {
        server.reply("/" + tag() + "/" + name, bytes);
    }
}

void FakeSdkRelease::write_to(fs::path const& folder) const {
    fs::create_directories(folder / tag());
    for (auto const& [name, bytes] : m_files) {
        // The temporary stream closes at the end of the statement, which flushes the file before
        // the next one is opened.
        std::ofstream(folder / tag() / name, std::ios::binary) << bytes;
    }
}

}  // namespace varneth::testing
