/*
 * Keeps account secrets sealed in a JSON file whose encryption key lies in a second file beside
 * it. Reads pass through read_sealed, which checks the whole frame and the key id, and then
 * through open_sealed for single entries. Changes read the current file, alter its map of still
 * sealed entries and write everything back under the same lock, so other accounts' entries are
 * carried over unopened. FileAccounts mirrors in memory which accounts the file holds, and is
 * updated after the file work has succeeded.
 */
#include "services/account/secrets_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"

namespace varneth::account {

namespace {

constexpr std::string_view k_format = "varneth-sealed-secrets";
constexpr std::size_t k_key_size = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t k_nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t k_tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;

using Key = std::array<unsigned char, k_key_size>;

// libsodium must be initialised before its other functions are used, so the public functions that
// handle secrets call this first. The local static runs sodium_init once, even when several
// threads arrive together.
void ensure_sodium() {
    static bool const s_ready = [] { return sodium_init() >= 0; }();
    (void)s_ready;
}

fs::path key_path(fs::path const& secrets_path) {
    auto path = secrets_path;
    return path.replace_extension("key");
}

std::string associated_data(std::string const& key) {
    // The zero byte is added on its own because building a string from a literal stops at the
    // first zero. Changing any of these bytes would make entries already on disk fail to open.
    std::string data("varneth-account-secret");
    data.push_back('\0');
    return data + key;
}

// Stored in the file so that a mismatched key is noticed before an entry is tried. Eight digest
// bytes become 16 hex digits; 0xa3, for instance, gives k_hex[10] and k_hex[3], "a3".
std::string key_id(Key const& key) {
    std::array<unsigned char, 8> digest{};
    crypto_generichash(digest.data(), digest.size(), key.data(), key.size(), nullptr, 0);
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += k_hex[byte >> 4];
        text += k_hex[byte & 15];
    }
    return text;
}

std::string to_base64(std::string_view bytes) {
    // The encoded length counts a closing zero byte, which strlen trims off again: three bytes
    // need room for 5 characters and leave 4.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> from_base64(std::string_view text) {
    // Base64 never decodes to more bytes than it has characters, so this is room enough. With no
    // end pointer passed, libsodium rejects text it cannot decode to its end.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string seal(Key const& key, std::string const& account, std::string const& secret) {
    // Nonce, ciphertext and tag share one buffer. A 10-byte secret takes 24 + 10 + 16 = 50 bytes,
    // or 68 base64 characters; an empty one still takes 40 bytes.
    std::string out(k_nonce_size + secret.size() + k_tag_size, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, k_nonce_size);
    auto ad = associated_data(account);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + k_nonce_size, &length,
                                               reinterpret_cast<unsigned char const*>(secret.data()), secret.size(),
                                               reinterpret_cast<unsigned char const*>(ad.data()), ad.size(), nullptr,
                                               nonce, key.data());
    return to_base64(out);
}

Result<std::string> open_sealed(Key const& key, std::string const& account, std::string const& sealed) {
    auto bytes = from_base64(sealed);
    // Without the size check a short text would make the subtraction below wrap around. Exactly 40
    // bytes pass, since that is a sealed empty secret.
    if (!bytes || bytes->size() < k_nonce_size + k_tag_size) {
        return fail(k_unreadable_saved_sign_in);
    }
    auto const* nonce = reinterpret_cast<unsigned char const*>(bytes->data());
    std::string plain(bytes->size() - k_nonce_size - k_tag_size, '\0');
    auto ad = associated_data(account);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
                                                   nonce + k_nonce_size, bytes->size() - k_nonce_size,
                                                   reinterpret_cast<unsigned char const*>(ad.data()), ad.size(), nonce,
                                                   key.data()) != 0) {
        return fail(k_unreadable_saved_sign_in);
    }
    plain.resize(length);
    return plain;
}

// The key, or nothing when its file is missing. Never follows a link.
Result<std::optional<Key>> read_key(fs::path const& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // Only a file that does not exist counts as no key. Other failures, including the ELOOP
        // that O_NOFOLLOW gives for a link, are errors, so they are not mistaken for a first run.
        if (errno == ENOENT) {
            return std::optional<Key>();
        }
        return fail(base::path_error(path, errno));
    }
    Key key{};
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    char extra = 0;
    // One more read must report end of file: a 31-byte file fails the first test, a 33-byte file
    // the second.
    if (got != key.size() || ::read(fd.get(), &extra, 1) != 0) {
        return fail("{}: not a key of {} bytes", path.string(), key.size());
    }
    return std::optional<Key>(key);
}

// Called under the exclusive lock of write_file_secret, so two processes do not both find the key
// missing. A new key is written out before anything is sealed with it.
Result<Key> ensure_key(fs::path const& path) {
    if (auto existing = TRY(read_key(path))) {
        return *existing;
    }
    Key key{};
    randombytes_buf(key.data(), key.size());
    auto fd = TRY(base::create_new_file(path, 0600));
    TRY(base::write_all_and_sync(fd.get(), std::string_view(reinterpret_cast<char const*>(key.data()), key.size()),
                                 path));
    return key;
}

// After a successful read_sealed, entries exist only if key is set, because a file without its key
// is refused. Callers rely on this when they dereference key.
struct SealedFile {
    std::optional<Key> key;
    std::map<std::string, std::string> entries;  // account key → sealed text
};

std::string unreadable(fs::path const& path) {
    return path.string() + ": unreadable sealed secrets file";
}

// Moves a file that cannot be read aside, so that a lost key never blocks sign-in.
void set_aside(fs::path const& path) {
    auto bad = path;
    bad += ".bad";
    // A failed rename is ignored, since a rewrite replaces the file anyway. An earlier .bad file
    // is overwritten, as rename does on POSIX.
    std::error_code ignored;
    fs::rename(path, bad, ignored);
}

// Tells a file with unusable content from one that could not be read at all, since both come back
// as an error.
enum class Frame { Good, Unreadable };
enum class SetAside { No, Yes };

// Reads the file under its lock; an unreadable frame is set aside and reported.
Result<SealedFile> read_sealed(fs::path const& path, Frame& frame, SetAside set_aside_bad = SetAside::Yes) {
    frame = Frame::Good;
    SealedFile file;
    auto text = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    // Read even when there is no sealed file yet, so the first write reuses a key that is already
    // there. Errors from these two reads leave frame Good and move nothing aside.
    file.key = TRY(read_key(key_path(path)));
    if (!text) {
        return file;
    }
    auto bad = [&]() -> Result<SealedFile> {
        frame = Frame::Unreadable;
        if (set_aside_bad == SetAside::Yes) {
            set_aside(path);
        }
        return fail(unreadable(path));
    };
    auto json = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::Refuse});
    if (!json || !json->is_object()) {
        return bad();
    }
    auto reader = base::RecordReader::open(*json, {"format", "version", "key_id", "entries"});
    if (!reader) {
        return bad();
    }
    auto format = reader->required<std::string>("format");
    auto version = reader->required<std::uint64_t>("version");
    auto id = reader->required<std::string>("key_id");
    auto const* entries = reader->raw("entries");
    // A missing or different key makes the whole file unreadable here, rather than letting each
    // entry fail on its own later.
    if (!format || *format != k_format || !version || *version != 1 || !id || !file.key ||
        *id != key_id(*file.key) || !entries) {
        return bad();
    }
    auto map = base::read_map(*entries);
    if (!map) {
        return bad();
    }
    for (auto const& [account, value] : *map) {
        auto sealed = base::read_value<std::string>(*value);
        if (!sealed) {
            return bad();
        }
        file.entries[account] = *sealed;
    }
    return file;
}

Result<void> write_sealed(fs::path const& path, SealedFile const& file) {
    nlohmann::ordered_json json;
    json["format"] = k_format;
    json["version"] = 1;
    json["key_id"] = key_id(*file.key);
    json["entries"] = nlohmann::ordered_json::object();
    for (auto const& [account, sealed] : file.entries) {
        json["entries"][account] = sealed;
    }
    return base::write_file_atomic(path, json.dump(), {.mode = 0600});
}

// The folder comes first because the lock file lives in it. The lock is on a separate file because
// the secrets file itself can be renamed or replaced while the lock is held.
Result<base::FileLock> lock_file(fs::path const& secrets_path) {
    TRY(base::create_folders(secrets_path.parent_path()));
    auto lock = TRY(base::FileLock::open(secrets_lock_path(secrets_path)));
    if (auto locked = lock.lock(base::LockMode::Exclusive); !locked) {
        return fail("{}: {}", secrets_path.string(), locked.error().text);
    }
    return lock;
}

// Reads for a rewrite: a file set aside starts over empty.
Result<SealedFile> read_for_rewrite(fs::path const& path) {
    Frame frame = Frame::Good;
    auto file = read_sealed(path, frame);
    // Other errors are passed on, so a file that merely could not be read is not overwritten with
    // an empty one. The empty result has no key, which sends write_file_secret to ensure_key.
    if (!file && frame == Frame::Unreadable) {
        return SealedFile{};
    }
    return file;
}

}  // namespace

bool FileAccounts::contains(std::string const& key) {
    std::lock_guard lock(mutex);
    return keys.contains(key);
}

void FileAccounts::set(std::string const& key, bool present) {
    std::lock_guard lock(mutex);
    if (present) {
        keys.insert(key);
    } else {
        keys.erase(key);
    }
}

fs::path default_secrets_path() {
    return data_location::launcher_home() / "account-secrets.json";
}

fs::path secrets_lock_path(fs::path const& secrets_path) {
    auto path = secrets_path;
    return path.replace_extension("lock");
}

Result<std::optional<std::string>> read_file_secret(fs::path const& secrets_path, std::string const& key) {
    ensure_sodium();
    if (!fs::exists(secrets_path)) {
        return std::optional<std::string>();
    }
    auto lock = TRY(lock_file(secrets_path));
    Frame frame = Frame::Good;
    auto file = TRY(read_sealed(secrets_path, frame));
    auto found = file.entries.find(key);
    if (found == file.entries.end()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(TRY(open_sealed(*file.key, key, found->second)));
}

Result<std::map<std::string, std::string>> read_all_file_secrets(fs::path const& secrets_path) {
    ensure_sodium();
    std::map<std::string, std::string> opened;
    if (!fs::exists(secrets_path)) {
        return opened;
    }
    auto lock = TRY(lock_file(secrets_path));
    Frame frame = Frame::Good;
    // Opening only looks: the first real read reports an unreadable file and sets it aside.
    auto file = TRY(read_sealed(secrets_path, frame, SetAside::No));
    for (auto const& [account, sealed] : file.entries) {
        if (auto plain = open_sealed(*file.key, account, sealed)) {
            opened[account] = std::move(*plain);
        }
    }
    return opened;
}

Result<void> write_file_secret(fs::path const& secrets_path, FileAccounts& file_accounts, std::string const& key,
                               std::string const& secret) {
    ensure_sodium();
    {
        // Held across reading, key creation and writing, so that another process cannot save in
        // between and have its entry overwritten.
        auto lock = TRY(lock_file(secrets_path));
        auto file = TRY(read_for_rewrite(secrets_path));
        if (!file.key) {
            file.key = TRY(ensure_key(key_path(secrets_path)));
        }
        file.entries[key] = seal(*file.key, key, secret);
        TRY(write_sealed(secrets_path, file));
    }
    // Reached only once the file is written, as each TRY above returns early on failure.
    file_accounts.set(key, true);
    return {};
}

Result<void> forget_file_secret(fs::path const& secrets_path, FileAccounts& file_accounts, std::string const& key,
                                std::optional<std::string> const& previous) {
    ensure_sodium();
    bool still_there = false;
    if (fs::exists(secrets_path)) {
        auto lock = TRY(lock_file(secrets_path));
        auto file = TRY(read_for_rewrite(secrets_path));
        auto found = file.entries.find(key);
        if (found != file.entries.end()) {
            auto current = file.key ? open_sealed(*file.key, key, found->second) : Result<std::string>(fail(""));
            // Opened texts are compared because the same secret sealed twice differs through its
            // nonce. If previous is "A" and another process has since saved "B", "B" stays; so
            // does an entry that cannot be opened.
            if (previous && current && *current == *previous) {
                file.entries.erase(found);
                TRY(write_sealed(secrets_path, file));
            } else {
                still_there = true;
            }
        }
    }
    // Also runs when there is no file, which clears a mark left from earlier.
    file_accounts.set(key, still_there);
    return {};
}

}  // namespace varneth::account
