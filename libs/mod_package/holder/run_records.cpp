/*
 * Writes, reads back and sweeps the records of runs: folders with 64-digit hex names in
 * `run-records` under a run root, each holding a launch.json. prepare_run_record opens the
 * requested trees, makes the record folder, takes a shared lease on each tree and writes the
 * record last. read_launch_record parses such a text strictly. sweep_run_records, called with the
 * run gate, deletes a record folder when account_for can explain all it holds. Folders and files
 * are compared by identity, the pair of device and inode, because a path may lead somewhere else
 * by the time it is used again.
 */
#include "mod_package/holder/run_records.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <set>

#include "base/digest.hpp"
#include "base/json_record.hpp"
#include "base/random.hpp"

namespace varneth::mod_package::holder {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// ---- The JSON forms --------------------------------------------------------------

Json path_json(std::string_view path) {
    // A path is written as byte values because it need not be valid UTF-8: "/t" becomes
    // {"Unix":[47,116]}.
    Json bytes = Json::array();
    for (char c : path) {
        // Without the cast a byte such as 0xC3 would come out as -61 where char is signed, and
        // path_of takes 0 to 255.
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return Json{{"Unix", std::move(bytes)}};
}

// Gives [device,inode], the order identity_of reads them in.
Json identity_json(Identity identity) { return Json::array({identity.device, identity.inode}); }

// Thrown by the parsing helpers below and caught in read_launch_record, so a helper that refuses
// must be reached through that function.
struct ReadFailure {
    std::string text;
};

[[noreturn]] void refuse(std::string text) { throw ReadFailure{std::move(text)}; }

// The returned reference points into `object` and lives no longer than it does.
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

// The type is tested before the value is fetched, so -1, 1.0 and strings are refused along with
// numbers above `max`: with a `max` of 255, 255 passes and 256 doesn't.
std::uint64_t unsigned_number(Json const& value, std::uint64_t max) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        refuse(fmt::format("invalid value {}, expected an integer 0 to {}", value.dump(), max));
    }
    return value.get<std::uint64_t>();
}

// 0 and 2 are refused as unknown versions, while 256 already fails the range check with its own
// message.
std::uint8_t version_of(Json const& value) {
    if (unsigned_number(value, 255) != 1) {
        refuse("unknown control version");
    }
    return 1;
}

// The Windows form is looked for first so that it gets its own message instead of a missing `Unix`
// field.
std::string path_of(Json const& value) {
    if (value.is_object() && value.size() == 1 && value.contains("Windows")) {
        refuse("cannot deserialize Windows OS string on Unix");
    }
    Json const& bytes = field(value, "Unix");
    // field() has shown that `Unix` is there, so a size other than 1 means extra keys.
    if (value.size() != 1 || !bytes.is_array()) {
        refuse("expected a path as {\"Unix\": [bytes]}");
    }
    std::string path;
    for (auto const& byte : bytes) {
        path.push_back(static_cast<char>(unsigned_number(byte, 255)));
    }
    // This also refuses an empty byte array, since an empty path has no leading slash.
    if (!path.starts_with('/')) {
        refuse("control path must be absolute");
    }
    return path;
}

Identity identity_of(Json const& value) {
    if (!value.is_array() || value.size() != 2) {
        refuse("invalid length, expected an array of length 2");
    }
    // Device and inode may use the full 64 bits, so the range check here rules out no unsigned
    // number.
    return {unsigned_number(value[0], UINT64_MAX), unsigned_number(value[1], UINT64_MAX)};
}

// Reads a record given as an object (its keys in any order, each once, no other key)
// or as an array of exactly its values in field order, handing each value to `read`
// as it comes, so the first bad value decides the message. The first `required`
// fields must be present; a missing later one is left to the caller's default.
template <class Read>
void read_record(Json const& value, char const* record, std::initializer_list<char const*> names,
                 std::size_t required, Read read) {
    std::vector<char const*> fields(names);
    // The array form has no names to tell what is left out, so optional values must be present
    // too: a Tree takes three elements, with null for an absent `complete`.
    if (value.is_array()) {
        if (value.size() != fields.size()) {
            refuse(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), record,
                               fields.size()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            read(i, value[i]);
        }
        return;
    }
    if (!value.is_object()) {
        refuse(fmt::format("invalid type: {}, expected struct {}", base::kind_of(value), record));
    }
    std::vector<bool> seen(fields.size(), false);
    // Values are handled in the order they arrive, but `read` gets the field's position in
    // `names`, so the callbacks work the same for both forms.
    for (auto const& [key, item] : value.items()) {
        auto at = std::find_if(fields.begin(), fields.end(), [&key = key](char const* name) { return key == name; });
        if (at == fields.end()) {
            std::string expected;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                expected += fmt::format("{}`{}`", i ? ", " : "", fields[i]);
            }
            refuse(fmt::format("unknown field `{}`, expected one of {}", key, expected));
        }
        auto index = static_cast<std::size_t>(at - fields.begin());
        if (seen[index]) {
            refuse(fmt::format("duplicate field `{}`", key));
        }
        seen[index] = true;
        read(index, item);
    }
    // Runs after the present fields were read, so a bad value is reported ahead of a missing
    // field.
    for (std::size_t i = 0; i < required; ++i) {
        if (!seen[i]) {
            refuse(fmt::format("missing field `{}`", fields[i]));
        }
    }
}

Tree tree_of(Json const& value) {
    Tree tree;
    read_record(value, "Tree", {"path", "identity", "complete"}, 2, [&](std::size_t field, Json const& item) {
        if (field == 0) {
            tree.path = path_of(item);
        } else if (field == 1) {
            // A `complete` that is null or left out keeps the default, meaning the tree has no
            // completion marker.
            tree.identity = identity_of(item);
        } else if (!item.is_null()) {
            tree.complete = identity_of(item);
        }
    });
    return tree;
}

Entry entry_of(Json const& value) {
    Entry entry;
    read_record(value, "Entry", {"version", "data", "trees"}, 3, [&](std::size_t field, Json const& item) {
        if (field == 0) {
            entry.version = version_of(item);
        } else if (field == 1) {
            entry.data = path_of(item);
        } else {
            if (!item.is_array()) {
                refuse(fmt::format("invalid type: {}, expected a sequence", base::kind_of(item)));
            }
            // An empty list is accepted at this level; account_for is what turns down a record
            // without trees.
            for (auto const& tree : item) {
                entry.trees.push_back(tree_of(tree));
            }
        }
    });
    return entry;
}

Record record_of(Json const& value) {
    Record record;
    read_record(value, "Record", {"version", "key", "entry", "roots"}, 4, [&](std::size_t field, Json const& item) {
        if (field == 0) {
            record.version = version_of(item);
        } else if (field == 1) {
            if (!item.is_array() || item.size() != 16) {
                refuse("invalid length, expected an array of length 16");
            }
            for (std::size_t i = 0; i < 16; ++i) {
                record.key[i] = static_cast<std::uint8_t>(unsigned_number(item[i], 255));
            }
        } else if (field == 2) {
            record.entry = entry_of(item);
        } else {
            if (!item.is_array() || item.size() != 2) {
                refuse("invalid length, expected an array of length 2");
            }
            // Both roots are identities alone, without paths; account_for looks them up among the
            // entry's trees.
            record.roots = {identity_of(item[0]), identity_of(item[1])};
        }
    });
    return record;
}

// ---- Handles -----------------------------------------------------------------------

Identity identity_of_fd(int fd) {
    // Asks the open handle and not a path, so the answer stays with the folder that was opened
    // even if its name is later given to another one.
    struct stat info {};
    ::fstat(fd, &info);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

tl::unexpected<std::string> io_failure(fs::path const& path, int error_number) {
    return fail("{}: {}", path.string(), std::strerror(error_number));
}

// 64 digits is the length of a SHA-256 in hex, which is how prepare_run_record names its folders.
// Upper-case digits don't match.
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
    // Opening "." gives a handle with a read position of its own. fdopendir takes that handle over
    // and closedir closes it, so the caller's `folder` stays open and can be listed again.
    int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return tl::unexpected(errno);
    }
    DIR* dir = ::fdopendir(copy);
    // The handle passes to the stream on success alone, so on this path it must be closed here,
    // after errno has been saved.
    if (!dir) {
        int error = errno;
        ::close(copy);
        return tl::unexpected(error);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; errno, cleared beforehand, tells the
    // two apart.
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    int error = errno;
    ::closedir(dir);
    if (error != 0) {
        return tl::unexpected(error);
    }
    return names;
}

// A file as account_for saw it. While `fd` is open the system can't give the inode to a new file,
// so a later match of `identity` means the same file.
struct ListedFile {
    std::string name;
    Identity identity;
    base::UniqueFd fd;
};

// Whether one record folder is finished and fully accounted for; the open files when
// it is. A failing call other than a vanished entry is the sweep's error.
Result<std::optional<std::vector<ListedFile>>> account_for(int record, Identity record_identity, Identity root,
                                                           fs::path const& record_path) {
    // An empty optional makes the sweep leave the folder as it is. One name outside this list is
    // enough for that, before a single file is removed.
    static std::set<std::string_view> const s_allowed{"launch.json", "stdout.log", "stderr.log", "stdout.log.1",
                                                      "stderr.log.1"};
    auto names = list_folder(record);
    if (!names) {
        return io_failure(record_path, names.error());
    }
    std::vector<ListedFile> files;
    std::optional<std::string> launch_text;
    for (auto const& name : *names) {
        if (!s_allowed.contains(name)) {
            return std::nullopt;
        }
        struct stat info {};
        // Links aren't followed, so a symbolic link is judged as a link and fails the regular-file
        // test below.
        if (::fstatat(record, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // errno is copied first because joining the path allocates memory and may change it.
            int error = errno;
            return io_failure(record_path / name, error);
        }
        bool launch = name == "launch.json";
        // A second hard link means the file is also reachable from elsewhere, so the record is
        // left alone. Logs may be up to 16 MiB, and a file exactly at its limit still passes.
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1 ||
            (!launch && static_cast<std::uint64_t>(info.st_size) > (16u << 20)) ||
            (launch && static_cast<std::uint64_t>(info.st_size) > k_launch_record_limit)) {
            return std::nullopt;
        }
        auto opened = open_file_at(record, name);
        if (!opened) {
            return io_failure(record_path / name, opened.error());
        }
        base::UniqueFd fd = std::move(*opened);
        Identity listed{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        // The name could have been given to another file between the look and the open; the two
        // identities must agree.
        if (identity_of_fd(fd.get()) != listed) {
            return std::nullopt;
        }
        if (launch) {
            // Asks for one byte more than allowed, so a file that grew after its size was checked
            // shows up as too long instead of being cut off.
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
    if (!launch_text) {
        return std::nullopt;
    }
    // A record that can't be parsed is kept and doesn't stop the sweep.
    auto read = read_launch_record(*launch_text);
    if (!read) {
        return std::nullopt;
    }
    auto const& trees = read->entry.trees;
    // At least one tree must carry a completion marker, the same rule prepare_run_record applies
    // to its requests.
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
    // 16 is the 15 folders a run may ask for plus the record folder, which is listed as a tree as
    // well.
    if (trees.empty() || trees.size() > 16 || !marked || !among_trees(read->roots[0]) ||
        !among_trees(read->roots[1])) {
        return std::nullopt;
    }
    // The record names its run root by path. That path must still lead to the root being swept, or
    // the record belongs to another one.
    auto data = open_dir_handle(read->entry.data);
    if (!data || identity_of_fd(data->get()) != root) {
        return std::nullopt;
    }
    // The record must list its own folder, and the listed path must still lead there. A path that
    // can't be opened counts as no match, not as an error.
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
    return std::optional(std::move(files));
}

}  // namespace

std::string os_text_json(std::string_view text) { return path_json(text).dump(); }

// `complete` is written even when absent. A tree at /t gives
// {"path":{"Unix":[47,116]},"identity":[5,7],"complete":null}.
std::string tree_json(Tree const& tree) {
    return fmt::format("{{\"path\":{},\"identity\":{},\"complete\":{}}}", os_text_json(tree.path),
                       identity_json(tree.identity).dump(),
                       tree.complete ? identity_json(*tree.complete).dump() : "null");
}

std::string entry_json(Entry const& entry) {
    // nlohmann's plain object sorts keys; the records' order is written by hand.
    std::string out = fmt::format("{{\"version\":{},\"data\":{},\"trees\":[", entry.version, os_text_json(entry.data));
    for (std::size_t i = 0; i < entry.trees.size(); ++i) {
        out += (i ? "," : "") + tree_json(entry.trees[i]);
    }
    return out + "]}";
}

// Keys come out in the order record_of names them. The reader would take another order in an
// object, but the written text stays the same for the same record.
std::string launch_record_json(Record const& record) {
    return fmt::format("{{\"version\":{},\"key\":{},\"entry\":{},\"roots\":[{},{}]}}", record.version,
                       Json(record.key).dump(), entry_json(record.entry), identity_json(record.roots[0]).dump(),
                       identity_json(record.roots[1]).dump());
}

// Bad JSON and a well-formed text with wrong contents both come back as an error text; the
// exception doesn't get past this function.
Result<Record> read_launch_record(std::string_view text) {
    auto json = base::parse_json(text);
    if (!json) {
        return fail(json.error());
    }
    try {
        return record_of(*json);
    } catch (ReadFailure const& failure) {
        return fail(failure.text);
    }
}

// The returned gate carries the root's open handle, so the sweep reaches `run-records` through it
// without resolving the root's path again.
RecordResult<RunGate> lock_run_gate_exclusive(fs::path const& root) {
    auto root_fd = TRY(open_dir_handle(root));
    auto opened = TRY(open_run_leases(root_fd.get(), root, false, base::LockMode::Exclusive, CloseOnly::No));
    return RunGate{root, std::move(root_fd), std::move(opened.gate)};
}

// Returns how many record folders were removed. An error ends the sweep at once: folders already
// removed stay removed, and their count is not returned.
Result<std::size_t> sweep_run_records(RunGate const& gate) {
    Identity root = identity_of_fd(gate.root.get());
    fs::path records_path = gate.path / "run-records";
    auto opened = open_dir_at(gate.root.get(), "run-records");
    if (!opened) {
        // A root where no run was ever recorded has nothing to sweep.
        if (opened.error() == ENOENT) {
            return std::size_t{0};
        }
        return io_failure(records_path, opened.error());
    }
    base::UniqueFd records = std::move(*opened);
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
            // A plain file, a symbolic link or an entry that has just vanished is no record
            // folder, so it is passed over; other failures end the sweep.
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
        // The files are looked up by name once more because unlinkat below also goes by name. One
        // mismatch is enough to keep the whole folder.
        for (auto const& file : *files) {
            struct stat info {};
            unchanged = unchanged && ::fstatat(record.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)} ==
                            file.identity;
        }
        // The folder is removed by name at the end, so the name must still lead to the folder held
        // in `record`.
        base::UniqueFd again(::openat(records.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!unchanged || !again || identity_of_fd(again.get()) != record_identity) {
            continue;
        }
        // The files go first because AT_REMOVEDIR takes an empty folder only. A file that appeared
        // in the meantime makes that last call fail, and the sweep reports it.
        for (auto const& file : *files) {
            if (::unlinkat(record.get(), file.name.c_str(), 0) != 0) {
                int error = errno;
                return io_failure(record_path / file.name, error);
            }
        }
        if (::unlinkat(records.get(), name.c_str(), AT_REMOVEDIR) != 0) {
            int error = errno;
            return io_failure(record_path, error);
        }
        ++removed;
    }
    return removed;
}

// ---- Preparing a record ------------------------------------------------------------

namespace {

using ControlKind = ControlError::Kind;

tl::unexpected<ControlError> control_failure(ControlKind kind, std::string text) {
    return tl::unexpected(ControlError{kind, std::move(text)});
}

// Keeps the kind, so callers can still tell failures apart, and puts the prefix in front of the
// text.
ControlError with_prefix(std::string_view prefix, ControlError error) {
    error.text = fmt::format("{}{}", prefix, error.text);
    return error;
}

// A newly opened file gets the lowest free number, which may be 0 to 2 when a standard stream is
// closed. The handle is handed over, and the one returned replaces it.
ControlResult<base::UniqueFd> above_streams(base::UniqueFd fd) {
    auto moved = move_above_standard_streams(std::move(fd));
    if (!moved) {
        return tl::unexpected(gate_error(moved.error()));
    }
    return std::move(*moved);
}

// Opens a tree's folder and, when asked, its marker, which must be an empty regular
// file.
ControlResult<OpenTree> open_tree(std::string const& path, bool needs_marker) {
    auto folder = open_dir_handle(path);
    if (!folder) {
        return tl::unexpected(with_prefix(fmt::format("open lease directory {}: ", path), gate_error(folder.error())));
    }
    // The members are initialised in the order written, so the identity is read from the handle
    // before the handle is moved into `folder`.
    OpenTree open{.tree = {path, identity_of_fd(folder->get()), std::nullopt}, .folder = TRY(above_streams(std::move(*folder))), .marker = {}};
    if (!needs_marker) {
        return open;
    }
    std::string marker_path = (fs::path(path) / ".installed").string();
    // Opened through the folder's handle, so the marker belongs to the folder just identified; the
    // full path serves the messages.
    base::UniqueFd marker(::openat(open.folder.get(), ".installed", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!marker) {
        return tl::unexpected(system_control_error(fmt::format("open installation completion marker {}: ", marker_path), errno));
    }
    struct stat info {};
    if (::fstat(marker.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) {
        return control_failure(ControlKind::InvalidData,
                               fmt::format("open installation completion marker {}: invalid data", marker_path));
    }
    // The marker's own identity is what `complete` holds, so a marker that was deleted and made
    // anew can be noticed by check_trees_again.
    open.tree.complete = Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    open.marker = TRY(above_streams(std::move(marker)));
    return open;
}

// Removes a record folder whose preparation failed, so no half-made record stays.
struct RecordFolderCleanup {
    // Borrowed, not closed here: the handle must outlive this object.
    int records = -1;
    std::string name;
    bool armed = true;
    ~RecordFolderCleanup() {
        if (!armed) {
            return;
        }
        // Looks inside the folder for launch.json alone, the one file the preparation creates.
        // Failures are ignored, as the error that led here is the one to report.
        base::UniqueFd folder(::openat(records, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder) {
            ::unlinkat(folder.get(), "launch.json", 0);
        }
        ::unlinkat(records, name.c_str(), AT_REMOVEDIR);
    }
};

}  // namespace

// Turns a record error into what the launcher reports. Io alone leaves the switch, to be described
// by its system error number.
ControlError gate_error(RecordError const& error) {
    switch (error.kind) {
    case RecordError::Kind::Locked:
        return {ControlKind::WouldBlock,
                "The game's folders are being cleaned up by the launcher. Wait for it to finish, then start Varneth "
                "again."};
    case RecordError::Kind::UnsupportedFileSystem:
        return {ControlKind::InvalidInput, "the folder lies on a file system run records don't work on"};
    case RecordError::Kind::BadPath:
        return {ControlKind::InvalidInput, fmt::format("{} is not a plain folder path", error.path)};
    case RecordError::Kind::Io:
        break;
    }
    return system_control_error("", error.error_number);
}

// Comparing identities lets two spellings of one folder count as the same. The messages keep the
// path as the caller gave it, not the resolved one.
ControlResult<Identity> launch_directory_identity(fs::path const& path) {
    if (!path.is_absolute()) {
        return control_failure(ControlKind::InvalidInput, fmt::format("{} is not an absolute path", path.string()));
    }
    auto canonical = base::canonical_path(path);
    if (!canonical) {
        return tl::unexpected(system_control_error(fmt::format("resolve launch directory {}: ", path.string()), canonical.error()));
    }
    auto folder = open_dir_handle(*canonical);
    if (!folder) {
        return tl::unexpected(with_prefix(fmt::format("open launch directory {}: ", path.string()), gate_error(folder.error())));
    }
    return identity_of_fd(folder->get());
}

// Opens each tree anew by its path and compares it with the one held. A folder or marker replaced
// since the first opening gives InvalidData; an unmarked tree is compared by its folder alone.
ControlResult<void> check_trees_again(PreparedRun const& run) {
    for (auto const& open : run.trees) {
        auto again = TRY(open_tree(open.tree.path, open.tree.complete.has_value()));
        if (again.tree.identity != open.tree.identity || again.tree.complete != open.tree.complete) {
            return control_failure(ControlKind::InvalidData, "invalid data");
        }
    }
    return {};
}

ControlResult<PreparedRun> prepare_run_record(fs::path const& run_root, std::vector<TreeRequest> const& requests,
                                              fs::path const& working_directory,
                                              std::array<fs::path, 2> const& roots) {
    if (!run_root.is_absolute() || !working_directory.is_absolute()) {
        return control_failure(ControlKind::InvalidInput, "the run root and the game's working folder must be absolute");
    }
    auto root = open_run_root(run_root);
    if (!root) {
        return tl::unexpected(gate_error(root.error()));
    }
    // The folders are opened before their number is checked, so a folder that can't be opened is
    // reported ahead of a wrong count.
    std::vector<OpenTree> trees;
    bool marked = false;
    for (auto const& request : requests) {
        trees.push_back(TRY(open_tree(request.path, request.needs_marker)));
        marked = marked || request.needs_marker;
    }
    // At most 15, because the record folder is added below and account_for accepts 16 trees in
    // all.
    if (requests.empty() || requests.size() > 15 || !marked) {
        return control_failure(ControlKind::InvalidInput,
                               "a run needs 1 to 15 folders, one of them with a completion marker");
    }
    auto root_fd = open_dir_handle(root->path());
    if (!root_fd) {
        return tl::unexpected(gate_error(root_fd.error()));
    }
    fs::path records_path = root->path() / "run-records";
    // The folder is shared by all records of this root, so finding it already there is the usual
    // case and no error.
    if (::mkdirat(root_fd->get(), "run-records", 0777) != 0 && errno != EEXIST) {
        return tl::unexpected(system_control_error(fmt::format("{}: ", records_path.string()), errno));
    }
    auto opened = open_dir_at(root_fd->get(), "run-records");
    if (!opened) {
        return tl::unexpected(system_control_error(fmt::format("{}: ", records_path.string()), opened.error()));
    }
    base::UniqueFd records = std::move(*opened);
    // 16 random bytes hashed with SHA-256 give the 64 hex digits that is_record_name looks for.
    auto seed = base::random_bytes(16);
    if (!seed) {
        return control_failure(ControlKind::Other, seed.error());
    }
    std::string name = base::digest_hex(base::DigestKind::Sha256, *seed);
    if (auto made = make_private_dir_at(records.get(), name); !made) {
        return tl::unexpected(system_control_error(fmt::format("{}: ", (records_path / name).string()), made.error()));
    }
    // From here on an early return removes the new folder. Declared after `records`, so it is
    // destroyed while that handle is still open.
    RecordFolderCleanup cleanup{.records = records.get(), .name = name};
    auto record_tree = TRY(open_tree((records_path / name).string(), false));
    // The folder was just opened by its full path; this opens it through the parent's handle. Both
    // must reach the same folder before a file is written into it.
    base::UniqueFd record_folder(::openat(records.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!record_folder || identity_of_fd(record_folder.get()) != record_tree.tree.identity) {
        return control_failure(ControlKind::InvalidData, "invalid data");
    }
    // Copied before the move, because the returned run names the record's tree separately.
    Tree record_entry = record_tree.tree;
    // The record folder becomes the last tree, so it gets a lease like the others and is listed in
    // its own record, which the sweep insists on.
    trees.push_back(std::move(record_tree));

    Entry entry{.version = 1, .data = root->path().string(), .trees = {}};
    for (auto const& open : trees) {
        entry.trees.push_back(open.tree);
    }
    // Shared, so that several runs can hold the same folder at the same time.
    std::vector<PathRecord> leases;
    for (auto const& open : trees) {
        auto lease = open_path_record(*root, open.folder.get(), base::LockMode::Shared);
        if (!lease) {
            return tl::unexpected(gate_error(lease.error()));
        }
        leases.push_back(std::move(*lease));
    }
    PreparedRun run{.entry = std::move(entry), .record = {}, .trees = std::move(trees), .leases = std::move(leases),
                    .launch_file = {}, .root = *root};
    // Has to come after the leases: a folder could have been replaced between its opening and its
    // lease.
    TRY(check_trees_again(run));

    // The launch record.
    Record record{.version = 1, .key = {}, .entry = run.entry, .roots = {}};
    // A second draw, independent of the one that gave the folder its name.
    auto key = base::random_bytes(16);
    if (!key) {
        return control_failure(ControlKind::Other, key.error());
    }
    std::memcpy(record.key.data(), key->data(), 16);
    // Each root must be one of the listed trees by identity. The sweep makes the same demand and
    // would keep a record that failed it.
    for (std::size_t i = 0; i < 2; ++i) {
        record.roots[i] = TRY(launch_directory_identity(roots[i]));
        bool listed = false;
        for (auto const& tree : record.entry.trees) {
            listed = listed || tree.identity == record.roots[i];
        }
        if (!listed) {
            return control_failure(ControlKind::InvalidData, "invalid data");
        }
    }
    std::string text = launch_record_json(record);
    // Checked before the file exists, since the sweep leaves a record with a longer launch.json in
    // place.
    if (text.size() > k_launch_record_limit) {
        return control_failure(ControlKind::InvalidData, "invalid data");
    }
    fs::path launch_path = records_path / name / "launch.json";
    // O_EXCL insists on a new file, so text is never written into one that was already there.
    base::UniqueFd launch(
        ::openat(record_folder.get(), "launch.json", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!launch) {
        return tl::unexpected(system_control_error(fmt::format("{}: ", launch_path.string()), errno));
    }
    // write may take part of the text, so the loop goes on with the rest. A result of 0 sets no
    // errno and is reported as EIO.
    for (std::string_view rest = text; !rest.empty();) {
        ssize_t put = ::write(launch.get(), rest.data(), rest.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return tl::unexpected(system_control_error(fmt::format("{}: ", launch_path.string()), put < 0 ? errno : EIO));
        }
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    run.launch_file = TRY(above_streams(std::move(launch)));
    run.record = {.version = 1, .tree = record_entry, .key = record.key, .file = identity_of_fd(run.launch_file.get())};
    // Disarmed after the last step that can fail. A new step that may return early belongs above
    // this line, or its failure would leave the record behind.
    cleanup.armed = false;
    return run;
}

}  // namespace varneth::mod_package::holder
