/*
 * Gives the preparation its file work: reading, replacing, listing, hashing and locking files,
 * plus the text checks that go with them. write_json_file, copy_file and write_if_changed all end
 * in write_file, which replaces a file as a whole; create_file instead empties the file in place
 * and hands out its descriptor. Failures mostly travel up as Result errors that name the path, but
 * is_readable_json and prepare_source_stamp fold them into a plain "no". Nothing is remembered
 * between calls; the set that dedup_by_name fills belongs to its caller.
 */
#include "prepare/files.hpp"

#include <fcntl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "game_files/nbt.hpp"

namespace varneth::prepare {

std::string path_error_text(fs::path const& path, std::error_code const& error) {
    return fmt::format("{}: {}", path.string(), error.message());
}

// The replacement is atomic, so a reader sees the old or the new content, not a part. Neither the
// file nor its folder is synced, which is quicker but gives no promise that the bytes survive a
// power loss.
Result<void> write_file(fs::path const& path, std::string_view bytes) {
    return base::write_file_atomic(path, bytes,
                                   {.sync_file = base::SyncFile::No, .sync_folder = base::SyncFolder::No});
}

// Holds the whole source in memory, and writes only after the read succeeded, so an unreadable
// source leaves the target as it was.
Result<void> copy_file(fs::path const& source, fs::path const& target) {
    auto bytes = TRY(base::read_whole_file(source));
    return write_file(target, bytes);
}

// For output that is written bit by bit. O_TRUNC drops the old content at once, the umask narrows
// mode 0666, and O_CLOEXEC keeps the descriptor from programs that are started while it is open.
Result<base::UniqueFd> create_file(fs::path const& path) {
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) {
        return fail(base::path_error(path, errno));
    }
    return fd;
}

// Leaves a file with equal bytes untouched, so its inode and modification time stay. An existing
// file that cannot be read is an error and is not overwritten.
Result<void> write_if_changed(fs::path const& path, std::string_view bytes) {
    std::error_code error;
    if (fs::exists(path, error)) {
        auto current = TRY(base::read_whole_file(path));
        if (current == bytes) {
            return {};
        }
    }
    if (path.has_parent_path()) {
        TRY(base::create_folders(path.parent_path()));
    }
    return write_file(path, bytes);
}

Result<fs::path> ensure_folder(fs::path const& folder) {
    // The folder has to exist before its canonical path is taken, since resolving links needs a
    // real folder.
    TRY(base::create_folders(folder));
    auto canonical = base::canonical_path(folder);
    if (!canonical) {
        return fail(base::path_error(folder, canonical.error()));
    }
    return *canonical;
}

Result<std::vector<fs::path>> sorted_dir_entries(fs::path const& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<fs::path> entries;
    // A failed open or step sets the error and ends the loop, so one check after it covers both,
    // and a partly read folder is reported rather than returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error) {
        return fail(path_error_text(folder, error));
    }
    // The system lists entries in no fixed order; sorting makes the result the same from run to
    // run.
    std::stable_sort(entries.begin(), entries.end());
    return entries;
}

// Returns nothing for valid text, including empty text, and otherwise describes the first fault.
// The length it names counts the bytes accepted before the bad one: E2 82 41 gives "invalid utf-8
// sequence of 2 bytes from index 0", while E2 82 at the end of the text is reported as incomplete.
std::optional<std::string> utf8_fault(std::string_view bytes) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto is_continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char first = at(i);
        if (first < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they
        // get width 0, as does a continuation byte without a start.
        std::size_t width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                            : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        auto invalid = [&](int length) {
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, i);
        };
        if (width == 0) {
            return invalid(1);
        }
        for (std::size_t k = 1; k < width; ++k) {
            if (i + k >= bytes.size()) {
                return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            }
            unsigned char next = at(i + k);
            bool fits = is_continuation(next);
            if (k == 1 && fits) {
                // Some lead bytes narrow the range of the second byte: E0 and F0 would otherwise
                // allow overlong forms, ED the surrogates, and F4 code points above U+10FFFF. For
                // example, ED A0 80 would be U+D800 and is refused after one byte.
                fits = !(first == 0xE0 && next < 0xA0) && !(first == 0xED && next > 0x9F) &&
                       !(first == 0xF0 && next < 0x90) && !(first == 0xF4 && next > 0x8F);
            }
            if (!fits) {
                return invalid(static_cast<int>(k));
            }
        }
        i += width;
    }
    return std::nullopt;
}

Result<pyjson::Value> read_json_file(fs::path const& path) {
    auto text = TRY(base::read_whole_file(path));
    // Checked before parsing, so that badly encoded bytes are reported as such and not as a JSON
    // error.
    if (!base::is_valid_utf8(text)) {
        return fail("{}: stream did not contain valid UTF-8", path.string());
    }
    auto value = pyjson::parse(text);
    if (!value) {
        return fail("{}: {}", path.string(), value.error());
    }
    return std::move(*value);
}

Result<void> write_json_file(fs::path const& path, pyjson::Value const& value) {
    if (path.has_parent_path()) {
        TRY(base::create_folders(path.parent_path()));
    }
    // The text is built in full before the file is touched. The final newline is added here, as
    // the JSON writer's output is used without one elsewhere.
    auto text = pyjson::to_string(value, pyjson::k_indent2_style);
    text += '\n';
    return write_file(path, text);
}

// Reads and parses the whole file; a missing file, bad UTF-8 and broken JSON all give false.
bool is_readable_json(fs::path const& path) {
    return read_json_file(path).has_value();
}

// Only the exact spelling "sha1" selects SHA-1; any other name is hashed as SHA-256.
Result<std::string> hash_file(fs::path const& path, std::string_view algorithm) {
    // Game jars run to tens of megabytes: a mebibyte at a time keeps the reads few.
    return base::file_digest_hex(algorithm == "sha1" ? base::DigestKind::Sha1 : base::DigestKind::Sha256, path,
                                 std::size_t{1} << 20);
}

std::string sha256_hex(std::string_view bytes) {
    return base::digest_hex(base::DigestKind::Sha256, bytes);
}

// Compares component by component and does not touch the disk, so links and ".." are not resolved.
// "/a/b/c/d.txt" below "/a/b/" gives "c/d.txt", while "/a/bc" is outside "/a/b" although the text
// begins alike. A path equal to the base gives an empty string.
Result<std::string> relative_slash_path(fs::path const& path, fs::path const& base) {
    auto path_it = path.begin();
    for (auto const& component : base) {
        // A trailing slash shows up as an empty last component; skipping it lets "/a/b/" and
        // "/a/b" act as the same base.
        if (component.empty()) {
            continue;
        }
        while (path_it != path.end() && path_it->empty()) {
            ++path_it;
        }
        if (path_it == path.end() || *path_it != component) {
            return fail("{} is outside {}", path.string(), base.string());
        }
        ++path_it;
    }
    std::string relative;
    for (; path_it != path.end(); ++path_it) {
        if (path_it->empty()) {
            continue;
        }
        if (!relative.empty()) {
            relative += '/';
        }
        relative += path_it->string();
    }
    return relative;
}

std::string display_text(fs::path const& path) {
    return path.string();
}

// The match is case-sensitive, and a file named just ".java" goes too, because std::filesystem
// sees no extension in it.
void keep_java_sources(std::vector<fs::path>& paths) {
    std::erase_if(paths, [](fs::path const& path) { return path.extension() != ".java"; });
}

// Splits where Python's str.splitlines does. The views point into the given text, so that text
// must outlive them. "a\r\nb\n" gives "a" and "b": a line end closes a line and does not open an
// empty one after it.
std::vector<std::string_view> python_splitlines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t end_length = 0;
        // CR followed by LF is taken as one end of two bytes; as two ends it would produce an
        // extra empty line.
        if (byte == '\r') {
            end_length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        } else if (byte == '\n' || byte == 0x0B || byte == 0x0C || (byte >= 0x1C && byte <= 0x1E)) {
            // The remaining ends are matched as UTF-8 bytes: C2 85 is U+0085, and E2 80 A8 and E2
            // 80 A9 are U+2028 and U+2029. They have to be skipped whole, or the next line would
            // begin in the middle of a character.
            end_length = 1;
        } else if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
            end_length = 2;
        } else if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
            end_length = 3;
        }
        if (end_length == 0) {
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += end_length;
        start = at;
    }
    // Keeps a last line without an end. Empty text, or text that closes with a line end, adds
    // nothing here.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string elapsed_suffix(std::chrono::steady_clock::time_point start) {
    // The steady clock does not jump when the system time is set, so the duration cannot turn
    // negative. 1.26 seconds become " in 1.3 s".
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return fmt::format(" in {:.1f} s", seconds);
}

namespace {

// UTF-16 to UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code_point = units[i];
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Joins a surrogate pair and steps over its second half. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            return std::nullopt;
        }
        base::append_utf8(out, code_point);
    }
    return out;
}

}  // namespace

// Passes over elements that are no compound, have no string "ModId" or hold text that is no valid
// UTF-16, so one odd entry does not spoil the list. Order and duplicates are kept.
std::vector<std::string> mod_ids(std::pmr::vector<core::NbtValue> const& list) {
    std::vector<std::string> ids;
    for (auto const& element : list) {
        auto const* compound = element.get_if<core::NbtCompound>();
        if (compound == nullptr) {
            continue;
        }
        auto const* value = compound->find(u"ModId");
        auto const* text = value == nullptr ? nullptr : value->get_if<core::NbtString>();
        if (text == nullptr) {
            continue;
        }
        if (auto id = utf16_to_utf8(*text)) {
            ids.push_back(std::move(*id));
        }
    }
    return ids;
}

// Looks at the name only, so a folder called "x.json" passes as well; hidden files such as
// ".x.json" do not.
bool is_plain_json_file(fs::path const& entry) {
    auto name = entry.filename().string();
    return name.size() >= 5 && name.ends_with(".json") && !name.starts_with('.') && name != ".json";
}

// The set carries over between calls, so a name met in one list also removes its namesakes from
// later lists. Elements without a name, or with an empty or non-string one, are kept and not
// recorded.
void dedup_by_name(pyjson::Array& list, std::set<std::string>& seen) {
    pyjson::erase_if(list, [&](pyjson::Value const& element) {
        auto const* name = element.get("name");
        auto const* text = name == nullptr ? nullptr : name->as_str();
        if (text == nullptr || text->empty()) {
            return false;
        }
        // insert reports false in second when the name was already there, and that is the case to
        // erase.
        return !seen.insert(std::string(*text)).second;
    });
}

// Tries without waiting first, so the message appears only when another process really holds the
// lock; then it waits silently, having said so itself. The folder comes first because the lock
// file lies in it. The caller receives the lock and has to hold it while it works.
Result<PreparationLock> lock_preparation(fs::path const& folder, LogCallback const& log) {
    TRY(base::create_folders(folder));
    auto lock = TRY(base::FileLock::open(folder / ".varneth-prepare.lock"));
    auto taken = lock.try_lock(base::LockMode::Exclusive);
    if (!taken && taken.error().kind == base::LockFailure::WouldBlock) {
        log(fmt::format("Waiting for another varneth-prepare to finish with {}", folder.string()));
        taken = lock.lock(base::LockMode::Exclusive, base::WaitNotice::Silent);
    }
    // Covers both attempts: a first failure other than "would block" skips the wait and ends here,
    // as does a failed wait.
    if (!taken) {
        return fail("{}: {}", lock.path().string(), taken.error().text);
    }
    return lock;
}

// A digest over Cargo.toml, build.rs and the .rs files directly in src; subfolders are not
// entered. If src cannot be opened, or one of these files is missing, unreadable or not UTF-8,
// there is no stamp at all rather than one over part of the sources.
std::optional<std::string> prepare_source_stamp(fs::path const& folder) {
    std::vector<std::pair<std::string, fs::path>> entries = {{"Cargo.toml", folder / "Cargo.toml"},
                                                             {"build.rs", folder / "build.rs"}};
    std::error_code error;
    fs::directory_iterator it(folder / "src", error);
    if (error) {
        return std::nullopt;
    }
    // Names are taken as text, so one that is no UTF-8 names a file that cannot be read
    // under it and the folder gets no stamp, as a version's own tools would find. Only
    // the names count here: a folder named like a source fails its read below.
    std::vector<std::string> names;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        auto name = base::utf8_lossy(it->path().filename().native());
        if (name.size() >= 3 && name.ends_with(".rs")) {
            names.push_back(std::move(name));
        }
    }
    // Directory order varies between machines and would change the digest of equal sources.
    std::sort(names.begin(), names.end());
    for (auto const& name : names) {
        entries.emplace_back("src/" + name, folder / "src" / name);
    }
    base::Hasher hasher(base::DigestKind::Sha256);
    for (auto const& [name, path] : entries) {
        auto text = base::read_whole_file(path);
        if (!text || !base::is_valid_utf8(*text)) {
            return std::nullopt;
        }
        // Carriage returns are dropped before the size is taken, so a checkout with CRLF line ends
        // gets the same stamp as one with LF.
        std::erase(*text, '\r');
        hasher.update(name);
        // Name, size and text are kept apart, as in "build.rs", NUL, "120", NUL and then 120
        // bytes, so text moved from one file to another changes the digest. The explicit length 1
        // is needed because a view of "\0" alone would be empty.
        hasher.update(std::string_view("\0", 1));
        hasher.update(std::to_string(text->size()));
        hasher.update(std::string_view("\0", 1));
        hasher.update(*text);
    }
    return hasher.finish_hex();
}

}  // namespace varneth::prepare
