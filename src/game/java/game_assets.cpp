#include "game/java/game_assets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/process.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

using nlohmann::ordered_json;

// Asset indexes are a few MiB; objects at most a few tens of MiB (sounds, music).
constexpr std::uint64_t k_index_limit = 256ull << 20;
constexpr std::uint64_t k_object_limit = 1ull << 30;

bool is_hex_digest(std::string const& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

fs::path object_path(fs::path const& game, std::string const& hash) {
    return game / "assets" / "objects" / hash.substr(0, 2) / hash;
}

bool is_regular_file_at(int folder, char const* path) {
    struct stat status {};
    return ::fstatat(folder, path, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// An object the sound download could not fetch is not in the store. The version files'
// download takes the sounds on a best-effort basis: it tells the player "The sounds could
// not all be downloaded" and lets the game start, the version is not marked complete, and
// the next start fetches them again. Such an object is left out of the layout rather than
// keeping the game from starting after all; any other trouble with it is the layout's failure.
bool never_downloaded(int error) { return error == ENOENT || error == ENOTDIR; }

// The failure of an object that is there but is no file to copy.
std::string not_a_file(fs::path const& object, mode_t mode) {
    return base::path_error(object, S_ISDIR(mode) ? EISDIR : EINVAL);
}

// Where the layout's copies go, kept open for the status checks: each object is then
// looked up by its own name below the folder rather than by the whole path from the
// root, which is most of what a launch with every copy in place spends. Before the
// folder exists (the first layout) the names are looked up whole.
class LayoutFolder {
public:
    explicit LayoutFolder(fs::path const& target)
        : m_fd(::open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd.get() < 0) {
            m_name = target.native();
            m_name.push_back('/');
        }
        m_prefix = m_name.size();
    }

    // Whether the folder was there to open.
    bool exists() const { return m_fd.get() >= 0; }

    // Whether the copy under `name` is a regular file (following links).
    bool has_copy(std::string_view name) {
        m_name.resize(m_prefix);
        m_name.append(name);
        return is_regular_file_at(m_fd.get() < 0 ? AT_FDCWD : m_fd.get(), m_name.c_str());
    }

private:
    base::UniqueFd m_fd;
    std::string m_name;  // the name looked up last, after the whole folder when not open
    std::size_t m_prefix = 0;
};

// The object of `hash` copied to `destination`, which is missing. `made` holds the
// folders this layout has made or found already, each looked at once however many
// copies it takes.
Result<void> copy_object(fs::path const& game, fs::path const& destination, std::string const& hash,
                         std::unordered_set<std::string>& made) {
    fs::path object = object_path(game, hash);
    struct stat status {};
    if (::stat(object.c_str(), &status) != 0) {
        if (never_downloaded(errno)) return {};
        return fail(base::path_error(object, errno));
    }
    if (!S_ISREG(status.st_mode)) return fail(not_a_file(object, status.st_mode));
    auto fail_object = [&](std::string const& why) { return fail("{}: {}", object.string(), why); };
    auto parent = destination.parent_path();
    if (!made.contains(parent.native())) {
        if (auto created = base::create_folders(parent, FailureText::ReasonOnly); !created) {
            return fail_object(created.error());
        }
        made.insert(parent.native());
    }
    auto bytes = base::read_whole_file(object, k_object_limit);
    if (!bytes) {
        // The reader's text already names the object file.
        return fail(bytes.error());
    }
    base::AtomicWrite options;
    options.sync_file = base::SyncFile::No;
    options.sync_folder = base::SyncFolder::No;
    options.failure_text = FailureText::ReasonOnly;
    if (auto written = base::write_file_atomic(destination, *bytes, options); !written) {
        return fail_object(written.error());
    }
    return {};
}

// A first layout is made in a staging folder beside the target, each object copied once
// into a new file there, and then takes the target's name in one rename: nothing is
// looked up in a folder that does not exist yet, no copy has a temporary name of its
// own, and the game never meets a layout half made. The staging folder's name carries
// the process number, so one a crash left is known as such and removed later.
class StagedLayout {
public:
    explicit StagedLayout(fs::path target) : m_target(std::move(target)) {}
    StagedLayout(StagedLayout const&) = delete;
    StagedLayout& operator=(StagedLayout const&) = delete;
    ~StagedLayout() {
        if (!m_folder.empty()) {
            std::error_code ignored;
            fs::remove_all(m_folder, ignored);
        }
    }

    // The object copied under `name`; an object that was never downloaded is left out,
    // as the copy in place does.
    Result<void> copy(fs::path const& object, std::string const& name) {
        base::UniqueFd in(::open(object.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!in) {
            if (never_downloaded(errno)) return {};
            return fail(base::path_error(object, errno));
        }
        struct stat status {};
        if (::fstat(in.get(), &status) != 0) return fail(base::path_error(object, errno));
        if (!S_ISREG(status.st_mode)) return fail(not_a_file(object, status.st_mode));
        if (static_cast<std::uint64_t>(status.st_size) > k_object_limit) {
            return fail("{}: larger than {} bytes", object.string(), k_object_limit);
        }
        auto fail_object = [&](std::string const& why) { return fail("{}: {}", object.string(), why); };
        if (m_folder.empty()) {
            if (auto made = start(); !made) return fail_object(made.error());
        }
        m_copied_any = true;
        fs::path destination = m_folder / name;
        auto parent = destination.parent_path();
        if (!m_made.contains(parent.native())) {
            if (auto created = base::create_folders(parent, FailureText::ReasonOnly); !created) {
                return fail_object(created.error());
            }
            m_made.insert(parent.native());
        }
        // The mode exactly, as the copy in place writes it, whatever the umask.
        base::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out) return fail_object(base::system_error_text(errno));
        auto written = write_copy(std::move(in), out.get(), object);
        // What a failure laid out so far stays, but a cut-short copy is no copy: a later
        // layout keeps any file it finds under an object's name.
        if (!written) ::unlink(destination.c_str());
        return written;
    }

    bool copied_any() const { return m_copied_any; }

    // The layout under the target's name; false when another layout took the name first
    // (and this one is dropped), or when nothing was copied.
    Result<bool> finish() {
        if (m_folder.empty()) return false;
        if (::rename(m_folder.c_str(), m_target.c_str()) != 0) {
            if (errno == EEXIST || errno == ENOTEMPTY) return false;
            return fail(base::path_error(m_target, errno));
        }
        m_folder.clear();
        return true;
    }

private:
    static Result<void> write_copy(base::UniqueFd in, int out, fs::path const& object) {
        auto fail_object = [&](std::string const& why) { return fail("{}: {}", object.string(), why); };
        if (::fchmod(out, 0644) != 0) return fail_object(base::system_error_text(errno));
        // In the kernel, and shared blocks where the file system has them.
        bool copied_any = false;
        while (true) {
            auto count = ::copy_file_range(in.get(), nullptr, out, nullptr, 1u << 30, 0);
            if (count == 0) return {};
            if (count > 0) {
                copied_any = true;
                continue;
            }
            if (errno == EINTR) continue;
            if (copied_any || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
                return fail_object(base::system_error_text(errno));
            }
            break;
        }
        // No copy between these files in the kernel: the bytes through this process.
        auto bytes = base::read_open_file(std::move(in), object, k_object_limit);
        if (!bytes) return fail(bytes.error());
        if (auto written = base::write_all(out, *bytes); !written) return fail_object(written.error());
        return {};
    }

    Result<void> start() {
        auto parent = m_target.parent_path();
        TRY(base::create_folders(parent, FailureText::ReasonOnly));
        remove_abandoned(parent);
        static std::atomic<std::uint64_t> s_sequence{0};
        fs::path folder = parent / fmt::format("{}{}.{}", prefix(), ::getpid(), s_sequence.fetch_add(1));
        if (::mkdir(folder.c_str(), 0777) != 0) return fail(base::system_error_text(errno));
        m_folder = std::move(folder);
        return {};
    }

    // ".<target>.staging.", before the process number and a sequence.
    std::string prefix() const { return "." + m_target.filename().string() + ".staging."; }

    // Staging folders of this target whose process is gone: a crash's.
    void remove_abandoned(fs::path const& parent) const {
        auto names = base::utf8_entry_names(parent);
        if (!names) return;
        auto const own = prefix();
        for (auto const& name : *names) {
            if (!name.starts_with(own)) continue;
            std::string_view rest = std::string_view(name).substr(own.size());
            pid_t pid = 0;
            auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
            if (error != std::errc{} || end == rest.data() || *end != '.' || base::process_alive(pid)) continue;
            std::error_code ignored;
            fs::remove_all(parent / name, ignored);
        }
    }

    fs::path m_target;
    fs::path m_folder;  // empty until the first copy, and once renamed
    bool m_copied_any = false;
    std::unordered_set<std::string> m_made;
};

// Calls `each` with every object of the index that belongs in the layout: its name and
// its hash; the first failure ends the walk.
Result<void> for_each_object(ordered_json const& objects,
                             std::function<Result<void>(std::string const&, std::string const&)> const& each) {
    for (auto const& [name, entry] : objects.items()) {
        auto hash = entry.is_object() ? entry.find("hash") : entry.end();
        if (!entry.is_object() || hash == entry.end() || !hash->is_string() ||
            hash->get_ref<std::string const&>().size() != 40) {
            continue;
        }
        TRY(downloads::safe_version_path(name));
        if (name.empty() || name.back() == '/') {
            continue;
        }
        // A 40-byte hash that is not hexadecimal would be joined under objects/ as a
        // path; such an entry is malformed and left out.
        auto const& digest = hash->get_ref<std::string const&>();
        if (!is_hex_digest(digest)) {
            continue;
        }
        TRY(each(name, digest));
    }
    return {};
}

}  // namespace

Result<fs::path> prepare_game_assets(ordered_json const& document, fs::path const& game, fs::path const& game_directory) {
    std::string id = "legacy";
    if (document.is_object()) {
        if (auto index = document.find("assetIndex"); index != document.end() && index->is_object()) {
            if (auto member = index->find("id"); member != index->end() && member->is_string()) {
                id = member->get<std::string>();
            }
        }
    }
    fs::path assets = game / "assets";
    TRY(downloads::safe_version_path(id + ".json"));
    fs::path index_file = assets / "indexes" / (id + ".json");
    auto bytes = base::read_whole_file(index_file, k_index_limit);
    if (!bytes) {
        return assets;
    }
    auto index = parse_document(*bytes);
    if (!index) {
        return fail("{}: {}", index_file.string(), index.error());
    }
    auto flag = [&](char const* name) {
        auto found = index->is_object() ? index->find(name) : index->end();
        return index->is_object() && found != index->end() && found->is_boolean() && found->get<bool>();
    };
    fs::path target;
    if (flag("map_to_resources")) {
        target = game_directory / "resources";
    } else if (flag("virtual")) {
        TRY(downloads::safe_version_path(id));
        target = assets / "virtual" / id;
    } else {
        return assets;
    }
    auto objects = index->find("objects");
    if (objects == index->end() || !objects->is_object()) {
        return target;
    }
    std::optional<LayoutFolder> folder(std::in_place, target);
    if (!folder->exists()) {
        StagedLayout staged(target);
        auto walked = for_each_object(*objects, [&](std::string const& name, std::string const& hash) {
            return staged.copy(object_path(game, hash), name);
        });
        // What was copied before a failure is laid out all the same, as copies made in
        // place would be.
        auto placed = staged.finish();
        TRY(walked);
        if (TRY(placed) || !staged.copied_any()) return target;
        folder.emplace(target);
    }
    // The layout is there (another one's, when it came first): only what is missing is
    // copied, each in place. A file under an object's name is kept whatever it holds:
    // in the instance's own resources folder it may be the player's.
    std::unordered_set<std::string> made;
    TRY(for_each_object(*objects, [&](std::string const& name, std::string const& digest) -> Result<void> {
        if (folder->has_copy(name)) return {};
        return copy_object(game, target / name, digest, made);
    }));
    return target;
}

}  // namespace varneth::java
