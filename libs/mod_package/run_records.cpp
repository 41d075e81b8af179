/*
 * Converts launch records to and from their JSON form and deletes the folders of finished runs
 * under `run-records`. The sweep works on a `RunGate`, which carries the open root folder and the
 * gate lock taken on `run-leases/gate`. For each folder it checks the contents and the launch
 * record against the file system, checks again that the names still lead to the same files, and
 * only then unlinks. A folder that doesn't fit the rules is left in place, while a system call
 * that fails unexpectedly ends the sweep with an error.
 */
#include "mod_package/run_records.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <set>

namespace varneth::mod_package {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// ---- The JSON forms --------------------------------------------------------------

Json path_json(std::string_view path) {
    Json bytes = Json::array();
    for (char c : path) {
        // Without the cast, a byte such as 0xff would be written as -1 where `char` is signed, and
        // `path_of` would refuse it.
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return Json{{"Unix", std::move(bytes)}};
}

Json identity_json(Identity identity) { return Json::array({identity.device, identity.inode}); }

// Carries a refusal out of the nested readers below, so they can return plain values.
// `read_launch_record` catches it and turns it into an ordinary error; calling these readers
// outside its `try` would let the exception escape.
struct ReadFailure {
    std::string text;
};

[[noreturn]] void refuse(std::string text) { throw ReadFailure{std::move(text)}; }

// The reference points into `object`, which must outlive it. Fields nobody asks for are not
// refused here.
Json const& field(Json const& object, char const* key) {
    if (!object.is_object()) {
        refuse(fmt::format("expected an object holding `{}`", key));
    }
    auto found = object.find(key);
    if (found == object.end()) {
        refuse(fmt::format("missing field `{}`", key));
    }
    return *found;
}

// Refuses negative numbers and fractions, even 1.0, besides values above `max`. Callers pass the
// limit of their target type, so their narrowing casts lose nothing.
std::uint64_t unsigned_number(Json const& value, std::uint64_t max) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        refuse(fmt::format("invalid value {}, expected an integer 0 to {}", value.dump(), max));
    }
    return value.get<std::uint64_t>();
}

// Two refusals are possible: 2 is an unknown version, while 256 already fails the range check and
// gets that message instead.
std::uint8_t version_of(Json const& value) {
    if (unsigned_number(value, 255) != 1) {
        refuse("unknown control version");
    }
    return 1;
}

// Reverses `path_json`. The Windows form gets its own message; anything but a single `Unix` key
// holding an array is refused, and so is an empty array, since the resulting path doesn't start
// with a slash.
std::string path_of(Json const& value) {
    if (value.is_object() && value.size() == 1 && value.contains("Windows")) {
        refuse("cannot deserialize Windows OS string on Unix");
    }
    Json const& bytes = field(value, "Unix");
    if (value.size() != 1 || !bytes.is_array()) {
        refuse("expected a path as {\"Unix\": [bytes]}");
    }
    std::string path;
    for (auto const& byte : bytes) {
        path.push_back(static_cast<char>(unsigned_number(byte, 255)));
    }
    if (!path.starts_with('/')) {
        refuse("control path must be absolute");
    }
    return path;
}

Identity identity_of(Json const& value) {
    if (!value.is_array() || value.size() != 2) {
        refuse("invalid length, expected an array of length 2");
    }
    return {unsigned_number(value[0], UINT64_MAX), unsigned_number(value[1], UINT64_MAX)};
}

// `complete` is optional: absent and null both give an empty value, but any other value must be a
// valid identity pair.
Tree tree_of(Json const& value) {
    Tree tree{path_of(field(value, "path")), identity_of(field(value, "identity")), std::nullopt};
    if (auto found = value.find("complete"); found != value.end() && !found->is_null()) {
        tree.complete = identity_of(*found);
    }
    return tree;
}

// ---- Handles -----------------------------------------------------------------------

Identity identity_of_fd(int fd) {
    struct stat info {};
    ::fstat(fd, &info);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

tl::unexpected<std::string> io_failure(fs::path const& path, int error_number) {
    return fail("{}: {}", path.string(), std::strerror(error_number));
}

// Exactly 64 lowercase hex digits. Uppercase digits don't count, so a folder named that way is
// passed over by the sweep.
bool is_record_name(std::string_view name) {
    if (name.size() != 64) {
        return false;
    }
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The names of a folder handle's entries, "." and ".." left out.
Result<std::vector<std::string>, int> list_folder(int folder) {
    // Opening "." gives a separate read position and a descriptor that `closedir` may close.
    // Handing over `folder` itself would close the caller's handle, and a `dup` would share its
    // position, so a second listing could start at the end.
    int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return tl::unexpected(errno);
    }
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        int error = errno;
        ::close(copy);
        return tl::unexpected(error);
    }
    std::vector<std::string> names;
    // `readdir` returns null both at the end and on failure; only `errno` tells them apart, so it
    // has to be zero beforehand.
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    // Saved before `closedir`, which can overwrite it.
    int error = errno;
    ::closedir(dir);
    if (error != 0) {
        return tl::unexpected(error);
    }
    return names;
}

// The open handle keeps the inode in use, so its number can't pass to a new file while the sweep
// still compares identities.
struct ListedFile {
    std::string name;
    Identity identity;
    base::UniqueFd fd;
};

// Whether one record folder is finished and fully accounted for; the open files when
// it is. A failing call other than a vanished entry is the sweep's error.
Result<std::optional<std::vector<ListedFile>>> account_for(int record, Identity record_identity, Identity root,
                                                           fs::path const& record_path) {
    static std::set<std::string_view> const s_allowed{"launch.json", "stdout.log", "stderr.log", "stdout.log.1",
                                                      "stderr.log.1"};
    auto names = list_folder(record);
    if (!names) {
        return io_failure(record_path, names.error());
    }
    std::vector<ListedFile> files;
    std::optional<std::string> launch_text;
    for (auto const& name : *names) {
        // One unexpected name, a subfolder included, keeps the whole record folder from being
        // removed.
        if (!s_allowed.contains(name)) {
            return std::nullopt;
        }
        struct stat info {};
        if (::fstatat(record, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // `errno` is copied first because building the path in the next line allocates and may
            // change it.
            int error = errno;
            return io_failure(record_path / name, error);
        }
        bool launch = name == "launch.json";
        // Hard-linked files are refused too, since the same data is reachable under another name.
        // A log may be up to and including 16777216 bytes (16 MiB); `launch.json` has its own
        // limit.
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1 ||
            (!launch && static_cast<std::uint64_t>(info.st_size) > (16u << 20)) ||
            (launch && static_cast<std::uint64_t>(info.st_size) > k_launch_record_limit)) {
            return std::nullopt;
        }
        base::UniqueFd fd(::openat(record, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            int error = errno;
            return io_failure(record_path / name, error);
        }
        Identity listed{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        // The name was looked up twice, once for the checks and once to open it. A different
        // identity means the file was swapped in between, so the checks above say nothing about
        // the opened one.
        if (identity_of_fd(fd.get()) != listed) {
            return std::nullopt;
        }
        if (launch) {
            // One byte more than the limit, so a file that grew past it after the size check is
            // noticed instead of being silently cut off.
            std::string text(k_launch_record_limit + 1, '\0');
            ssize_t got = ::pread(fd.get(), text.data(), text.size(), 0);
            if (got < 0) {
                int error = errno;
                return io_failure(record_path / name, error);
            }
            if (static_cast<std::size_t>(got) > k_launch_record_limit) {
                return std::nullopt;
            }
            text.resize(static_cast<std::size_t>(got));
            launch_text = std::move(text);
        }
        files.push_back({name, listed, std::move(fd)});
    }
    // Covers an empty folder and one holding only logs: with no launch record there is nothing to
    // prove what the folder belongs to.
    if (!launch_text) {
        return std::nullopt;
    }
    auto read = read_launch_record(*launch_text);
    if (!read) {
        return std::nullopt;
    }
    auto const& trees = read->entry.trees;
    // At least one tree must carry a `complete` identity; a record where all of them are null is
    // kept.
    bool marked = false;
    for (auto const& tree : trees) {
        marked = marked || tree.complete.has_value();
    }
    auto among_trees = [&](Identity identity) {
        for (auto const& tree : trees) {
            if (tree.identity == identity) {
                return true;
            }
        }
        return false;
    };
    // Requires 1 to 16 trees, and both roots must be among them by identity. The two roots may
    // match the same tree.
    if (trees.empty() || trees.size() > 16 || !marked || !among_trees(read->roots[0]) ||
        !among_trees(read->roots[1])) {
        return std::nullopt;
    }
    // The record's data path must open to the very folder being swept, compared by identity, so a
    // differently spelled path still matches and a record from another data folder is left alone.
    auto data = open_dir_handle(read->entry.data);
    if (!data || identity_of_fd(data->get()) != root) {
        return std::nullopt;
    }
    // The record must also list its own folder: some tree needs this folder's identity and a path
    // that still opens to it. A folder that was moved or copied here fails one of the two.
    bool own_tree = false;
    for (auto const& tree : trees) {
        if (tree.identity != record_identity) {
            continue;
        }
        auto at_path = open_dir_handle(tree.path);
        own_tree = own_tree || (at_path && identity_of_fd(at_path->get()) == record_identity);
    }
    if (!own_tree) {
        return std::nullopt;
    }
    // The handles go to the caller still open, so the identities stay meaningful until the files
    // are unlinked.
    return std::optional(std::move(files));
}

}  // namespace

// Writes compact JSON in the order version, key, entry, roots. Doubled braces are fmt's escape for
// a literal one. `read_launch_record` looks fields up by name, so it doesn't depend on this order.
std::string launch_record_json(Record const& record) {
    // nlohmann's plain object sorts keys; the record's order is written by hand.
    std::string out = fmt::format("{{\"version\":{},\"key\":{},\"entry\":{{\"version\":{},\"data\":{},\"trees\":[",
                                  record.version, Json(record.key).dump(), record.entry.version,
                                  path_json(record.entry.data).dump());
    // The comma goes before every tree but the first, so an empty list gives a valid `[]`.
    for (std::size_t i = 0; i < record.entry.trees.size(); ++i) {
        auto const& tree = record.entry.trees[i];
        out += fmt::format("{}{{\"path\":{},\"identity\":{},\"complete\":{}}}", i ? "," : "",
                           path_json(tree.path).dump(), identity_json(tree.identity).dump(),
                           tree.complete ? identity_json(*tree.complete).dump() : "null");
    }
    out += fmt::format("]}},\"roots\":[{},{}]}}", identity_json(record.roots[0]).dump(),
                       identity_json(record.roots[1]).dump());
    return out;
}

Result<Record> read_launch_record(std::string_view text) {
    // The last argument turns parse exceptions off; malformed text comes back as a discarded value
    // instead.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return fail("launch.json is not JSON");
    }
    // The first refusal ends the read and its text becomes the error, so a caller never gets a
    // half-filled record.
    try {
        Record record;
        record.version = version_of(field(json, "version"));
        Json const& key = field(json, "key");
        if (!key.is_array() || key.size() != 16) {
            refuse("invalid length, expected an array of length 16");
        }
        for (std::size_t i = 0; i < 16; ++i) {
            record.key[i] = static_cast<std::uint8_t>(unsigned_number(key[i], 255));
        }
        Json const& entry = field(json, "entry");
        record.entry.version = version_of(field(entry, "version"));
        record.entry.data = path_of(field(entry, "data"));
        Json const& trees = field(entry, "trees");
        if (!trees.is_array()) {
            refuse("invalid type, expected a sequence of trees");
        }
        for (auto const& tree : trees) {
            record.entry.trees.push_back(tree_of(tree));
        }
        Json const& roots = field(json, "roots");
        if (!roots.is_array() || roots.size() != 2) {
            refuse("invalid length, expected an array of length 2");
        }
        record.roots = {identity_of(roots[0]), identity_of(roots[1])};
        return record;
    } catch (ReadFailure const& failure) {
        return fail(failure.text);
    }
}

// Opens the root first and does the rest relative to that handle, so the file system check, the
// lease folder and the lock concern the same folder even if the path is renamed meanwhile.
RecordResult<RunGate> lock_run_gate_exclusive(fs::path const& root) {
    auto root_fd = TRY(open_dir_handle(root));
    if (!TRY(on_supported_file_system(root_fd.get()))) {
        return tl::unexpected(RecordError{.kind = RecordError::Kind::UnsupportedFileSystem});
    }
    // `O_PATH` is enough because the handle only serves as a base for opening `gate`. A symbolic
    // link in place of the folder is not followed and is reported as a bad path, as is a plain
    // file.
    base::UniqueFd leases(::openat(root_fd.get(), "run-leases", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!leases) {
        if (errno == ENOTDIR || errno == ELOOP) {
            return tl::unexpected(RecordError{.kind = RecordError::Kind::BadPath, .path = (root / "run-leases").string()});
        }
        return tl::unexpected(record_error_from_io(errno));
    }
    auto gate = TRY(open_locked_file(leases.get(), "gate", base::LockMode::Exclusive, CloseOnly::No, false));
    return RunGate{root, std::move(root_fd), std::move(gate)};
}

// Returns how many record folders were removed. The caller must hold the gate for the whole sweep.
// An error drops the count, though folders removed before it stay removed.
Result<std::size_t> sweep_run_records(RunGate const& gate) {
    Identity root = identity_of_fd(gate.root.get());
    fs::path records_path = gate.path / "run-records";
    base::UniqueFd records(::openat(gate.root.get(), "run-records", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!records) {
        // No `run-records` folder means there is nothing to sweep, which counts as success with 0.
        if (errno == ENOENT) {
            return std::size_t{0};
        }
        int error = errno;
        return io_failure(records_path, error);
    }
    // All names are collected before anything is deleted, so removals can't disturb the directory
    // read.
    auto names = list_folder(records.get());
    if (!names) {
        return io_failure(records_path, names.error());
    }
    std::size_t removed = 0;
    for (auto const& name : *names) {
        if (!is_record_name(name)) {
            continue;
        }
        fs::path record_path = records_path / name;
        base::UniqueFd record(::openat(records.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!record) {
            // A plain file, a symbolic link or an entry that has vanished since the listing is
            // skipped; other failures, such as missing permission, stop the sweep.
            if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) {
                continue;
            }
            int error = errno;
            return io_failure(record_path, error);
        }
        Identity record_identity = identity_of_fd(record.get());
        auto files = TRY(account_for(record.get(), record_identity, root, record_path));
        if (!files) {
            continue;
        }
        // Nothing may have changed since the record was accounted for.
        bool unchanged = true;
        // `unlinkat` works by name, not by handle, so each name must still lead to the file that
        // was checked. A vanished or replaced file leaves the record untouched.
        for (auto const& file : *files) {
            struct stat info {};
            unchanged = unchanged && ::fstatat(record.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)} ==
                            file.identity;
        }
        // The folder's own name needs the same check, because the final removal goes by name
        // through `records`, while the files are unlinked through the handle opened earlier.
        base::UniqueFd again(::openat(records.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!unchanged || !again || identity_of_fd(again.get()) != record_identity) {
            continue;
        }
        for (auto const& file : *files) {
            if (::unlinkat(record.get(), file.name.c_str(), 0) != 0) {
                int error = errno;
                return io_failure(record_path / file.name, error);
            }
        }
        // Removes only an empty folder, so a file that appeared after the checks makes this call
        // fail and is not lost.
        if (::unlinkat(records.get(), name.c_str(), AT_REMOVEDIR) != 0) {
            int error = errno;
            return io_failure(record_path, error);
        }
        // Counted only once the folder itself is gone; skipped records don't add to the result.
        ++removed;
    }
    return removed;
}

}  // namespace varneth::mod_package
