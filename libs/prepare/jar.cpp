#include "prepare/jar.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "archives/zip_archive.hpp"
#include "archives/zip_library.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "prepare/files.hpp"

namespace varneth::prepare {

namespace detail {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct JarEntry {
    std::uint64_t index;
    std::uint64_t size;
    std::uint32_t crc;
};

struct JarState {
    fs::path path;
    std::vector<std::string> names;  // filled once, before `entries`, which views them
    std::vector<std::uint64_t> sizes;
    // The first entry of each name. The keys view `names` rather than copying them: a
    // game jar has tens of thousands of entries, and a second string each made opening
    // and freeing the index slower by as much again.
    std::unordered_map<std::string_view, JarEntry> entries;
    std::mutex mutex;
    std::vector<ZipHandle> idle;  // guarded by mutex: archives no thread is reading
};

}  // namespace detail

namespace {

std::string zip_code_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

Result<detail::ZipHandle> open_archive(fs::path const& path) {
    TRY(archives::load_zip_library());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT) {
            int error_number = errno;
            return fail(base::path_error(path, error_number ? error_number : ENOENT));
        }
        return fail("{}: {}", path.string(), zip_code_text(code));
    }
    return detail::ZipHandle(archive);
}

// An archive for this thread's read, returned to the pool afterwards.
class Borrowed {
public:
    static Result<Borrowed> take(detail::JarState& state) {
        {
            std::lock_guard lock(state.mutex);
            if (!state.idle.empty()) {
                auto handle = std::move(state.idle.back());
                state.idle.pop_back();
                return Borrowed(state, std::move(handle));
            }
        }
        return Borrowed(state, TRY(open_archive(state.path)));
    }
    Borrowed(Borrowed&&) = default;
    ~Borrowed() {
        if (m_handle) {
            std::lock_guard lock(m_state->mutex);
            m_state->idle.push_back(std::move(m_handle));
        }
    }
    zip_t* get() const { return m_handle.get(); }

private:
    Borrowed(detail::JarState& state, detail::ZipHandle handle) : m_state(&state), m_handle(std::move(handle)) {}
    detail::JarState* m_state;
    detail::ZipHandle m_handle;
};

}  // namespace

std::vector<std::string> const& jar_entry_names(Jar const& jar) {
    return jar.m_state->names;
}

Result<Jar> open_jar(fs::path const& path) {
    auto handle = TRY(open_archive(path));
    auto state = std::make_shared<detail::JarState>();
    state->path = path;
    zip_int64_t count = zip_get_num_entries(handle.get(), 0);
    std::vector<detail::JarEntry> found;
    auto reserved = static_cast<std::size_t>(std::max<zip_int64_t>(count, 0));
    state->names.reserve(reserved);
    state->sizes.reserve(reserved);
    found.reserve(reserved);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0) {
            return fail("{}: {}", path.string(), zip_strerror(handle.get()));
        }
        state->names.push_back(archives::zip_name_text(stat.name == nullptr ? "" : stat.name));
        state->sizes.push_back(stat.size);
        found.push_back({static_cast<std::uint64_t>(i), stat.size, stat.crc});
    }
    state->entries.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        state->entries.try_emplace(state->names[i], found[i]);
    }
    state->idle.push_back(std::move(handle));
    return Jar(std::move(state));
}

std::uint64_t Jar::entry_size(std::size_t index) const {
    return m_state->sizes.at(index);
}

namespace {

Result<std::string> read_index(detail::JarState& state, std::uint64_t index, std::uint64_t size,
                               std::string_view name) {
    auto archive = TRY(Borrowed::take(state));
    zip_file_t* file = zip_fopen_index(archive.get(), index, 0);
    if (file == nullptr) {
        return fail("{}: {}", name, zip_strerror(archive.get()));
    }
    std::string bytes;
    bytes.resize(size);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            bytes.resize(bytes.size() + 65536);
        }
        zip_int64_t got = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            std::string why = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            return fail("{}: {}", name, why);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    zip_fclose(file);
    bytes.resize(filled);
    return bytes;
}

}  // namespace

Result<std::string> read_jar_entry(Jar const& jar, std::string_view name) {
    auto& state = *jar.m_state;
    auto found = state.entries.find(name);
    if (found == state.entries.end()) {
        return fail("{}: No such file", name);
    }
    return read_index(state, found->second.index, found->second.size, name);
}

Result<std::string> read_jar_entry_at(Jar const& jar, std::size_t index) {
    auto& state = *jar.m_state;
    return read_index(state, index, state.sizes.at(index), state.names.at(index));
}

Result<std::string> read_jar_text(Jar const& jar, std::string_view name) {
    auto bytes = TRY(read_jar_entry(jar, name));
    if (!base::is_valid_utf8(bytes)) {
        return fail("{}: stream did not contain valid UTF-8", name);
    }
    return bytes;
}

Result<pyjson::Value> jar_json_resources(Jar const& jar, std::string_view prefix) {
    std::vector<std::string> names;
    for (auto const& name : jar_entry_names(jar)) {
        if (name.size() >= prefix.size() + 5 && name.starts_with(prefix) && name.ends_with(".json")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    pyjson::Object members;
    for (auto const& name : names) {
        auto text = TRY(read_jar_text(jar, name));
        auto key = "minecraft:" + name.substr(prefix.size(), name.size() - prefix.size() - 5);
        members.emplace_back(std::move(key), pyjson::Value::string(std::move(text)));
    }
    return pyjson::Value::object(std::move(members));
}

namespace {

// Whether the file already holds `size` bytes with this CRC-32.
Result<bool> file_matches(fs::path const& path, std::uint64_t size, std::uint32_t crc) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            return false;
        }
        return fail(path_error_text(path, error));
    }
    if (!fs::is_regular_file(status)) {
        return false;
    }
    auto length = fs::file_size(path, error);
    if (error) {
        return fail(path_error_text(path, error));
    }
    if (length != size) {
        return false;
    }
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return fail(base::path_error(path, errno));
    }
    uLong sum = crc32(0, nullptr, 0);
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(base::path_error(path, errno));
        }
        if (got == 0) {
            break;
        }
        sum = crc32(sum, reinterpret_cast<Bytef const*>(buffer), static_cast<uInt>(got));
    }
    return static_cast<std::uint32_t>(sum) == crc;
}

}  // namespace

Result<void> extract_jar_entry(Jar const& jar, std::string_view name, fs::path const& destination) {
    auto found = jar.m_state->entries.find(name);
    if (found == jar.m_state->entries.end()) {
        return fail("{}: No such file", name);
    }
    if (TRY(file_matches(destination, found->second.size, found->second.crc))) {
        return {};
    }
    if (destination.has_parent_path()) {
        TRY(base::create_folders(destination.parent_path()));
    }
    auto bytes = TRY(read_jar_entry(jar, name));
    return write_file(destination, bytes);
}

}  // namespace varneth::prepare
