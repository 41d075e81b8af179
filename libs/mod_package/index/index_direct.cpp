/*
 * Reads a mod index out of JSON text in one forward walk, writing each field into its record as it
 * is met. One position moves through the text: object() matches keys against a list of names and
 * hands each value to the record's own lambda, list() does the same for array elements, and small
 * readers take the strings and numbers. Failure is a plain false passed up to document(), which
 * then gives nothing, so a half-filled index never leaves. A long list of projects is instead cut
 * between projects and read by several readers over the same text.
 */
#include "mod_package/index/index_direct.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/json_quick.hpp"
#include "base/json_record.hpp"

namespace varneth::mod_package::index::detail {

namespace {

// The document's own object is the first of the 128 levels the tree reader allows.
constexpr std::size_t k_max_depth = 128;

// A list of projects this long is read on up to four threads, in stretches of at
// least k_stretch_bytes; a shorter one doesn't repay the threads' start.
constexpr std::size_t k_parallel_bytes = std::size_t{1} << 20;
// Divides the list's length to cap the number of stretches: 700 KiB of projects in a longer
// document give at most 2.
constexpr std::size_t k_stretch_bytes = std::size_t{256} << 10;
// Counts the calling thread, which reads the first stretch itself, so at most three threads are
// started.
constexpr std::size_t k_max_threads = 4;

// Each reader starts at its value (white space before it allowed) and leaves the
// position just past it; false gives the whole document up. `level` is the number of
// containers around the value.
class DirectReader {
public:
    explicit DirectReader(std::string_view text) : m_text(text) {}

    // Gives the records only if the walk succeeds and `schema`, whose bit is the lowest, was among
    // the keys. The other three keys may be absent and leave their fields as they were made.
    std::optional<Index> document() {
        Index index;
        static constexpr std::array<std::string_view, 4> names = {"schema", "generated", "projects", "revoked"};
        std::uint32_t seen = 0;
        bool read = object(names, 0, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                // The 1 here and the 2 below count containers: `schema` stands inside the
                // document's object alone, a withdrawal inside that object and its list.
                return number(index.schema, 1);
            case 1:
                return text(index.generated);
            case 2:
                return read_projects(index.projects);
            default:
                return list(index.revoked, [&](Revoked& revoked) { return read_revoked(revoked, 2); });
            }
        });
        if (!read || (seen & 1U) == 0) {
            return std::nullopt;
        }
        skip_space();
        if (m_at != m_text.size()) {
            return std::nullopt;
        }
        return index;
    }

private:
    enum class Unknown { Skip, Refuse };

    void skip_space() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }

    // Moves past `c` only when it is the very next character. On false the position is unchanged,
    // so a caller can try one character after another, as list() does with ']' and ','.
    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Compares four characters and looks no further: `nullx` succeeds here, and the enclosing
    // object then gives up because 'x' is neither '}' nor ','. A miss has passed only white space,
    // so a string can still be read.
    bool take_null() {
        skip_space();
        if (m_text.substr(m_at, 4) != "null") {
            return false;
        }
        m_at += 4;
        return true;
    }

    // A string, and nothing else (null included).
    bool text(std::string& out) { return base::detail::quick_read_string(m_text, m_at, out); }

    // Null or absent reads as nothing.
    bool optional_text(std::optional<std::string>& out) {
        if (take_null()) {
            out.reset();
            return true;
        }
        std::string value;
        if (!text(value)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

    // Any value, read as the tree reader reads it and let go.
    std::optional<nlohmann::ordered_json> value(std::size_t level) {
        // Also keeps the unsigned subtraction below from wrapping round. The `size` of a version's
        // file sits at level 6, which leaves 122 levels to the value read there.
        if (level >= k_max_depth) {
            return std::nullopt;
        }
        return base::detail::quick_parse_json_value(
            m_text, m_at, {.max_depth = k_max_depth - level, .duplicate_keys = base::DuplicateKeys::Refuse});
    }

    // Goes through a small JSON value and base::read_value instead of reading digits here, so form
    // and range are judged by the function the tree road uses for sizes and counts.
    template <class T>
    bool number(T& out, std::size_t level) {
        auto read = value(level);
        if (!read) {
            return false;
        }
        auto number = base::read_value<T>(*read);
        if (!number) {
            return false;
        }
        out = *number;
        return true;
    }

    // Appends an empty element and lets `one` fill it in place; after a failure that element stays
    // in `out`, which goes with the rest. Another element must follow a ',', so `["a",]` gives up
    // when `one` meets the ']'.
    template <class T, class One>
    bool list(std::vector<T>& out, One&& one) {
        skip_space();
        if (!take('[')) {
            return false;
        }
        skip_space();
        if (take(']')) {
            return true;
        }
        while (true) {
            out.emplace_back();
            if (!one(out.back())) {
                return false;
            }
            skip_space();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    bool strings(std::vector<std::string>& out) {
        return list(out, [&](std::string& one) { return text(one); });
    }

    // An object's members: `field(i)` reads the value of the i-th of `names`; the value
    // of any other key is read and let go, or gives up with Unknown::Refuse. Bit i of
    // `seen` tells that the i-th name was met; a key given twice gives up.
    template <class Field>
    bool object(std::span<std::string_view const> names, std::size_t level, std::uint32_t& seen, Unknown unknown,
                Field&& field) {
        skip_space();
        if (!take('{')) {
            return false;
        }
        skip_space();
        // An empty object succeeds with no bit set; has_all() in the caller refuses it where
        // fields are required.
        if (take('}')) {
            return true;
        }
        std::vector<std::string> others;
        std::string key;
        while (true) {
            key.clear();
            if (!text(key)) {
                return false;
            }
            skip_space();
            if (!take(':')) {
                return false;
            }
            auto found = std::ranges::find(names, std::string_view(key));
            if (found != names.end()) {
                // The bit follows the name's position: `size` is at 2 in read_file and gets 4. The
                // order of `names`, the caller's switch and its mask of required fields therefore
                // belong together, and a name added in the middle shifts all three. `seen` has
                // room for 32 names.
                auto bit = 1U << static_cast<unsigned>(found - names.begin());
                if ((seen & bit) != 0) {
                    return false;
                }
                seen |= bit;
                if (!field(static_cast<std::size_t>(found - names.begin()))) {
                    return false;
                }
            } else {
                if (unknown == Unknown::Refuse || std::ranges::find(others, key) != others.end()) {
                    return false;
                }
                others.push_back(key);
                // A skipped value is still parsed whole, so bad JSON or too deep nesting under an
                // unknown key gives the document up as well.
                if (!value(level + 1)) {
                    return false;
                }
            }
            skip_space();
            if (take('}')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    static bool has_all(std::uint32_t seen, std::uint32_t required) { return (seen & required) == required; }

    bool read_file(File& file, std::size_t level) {
        static constexpr std::array<std::string_view, 5> names = {"name", "url", "size", "sha256", "signature"};
        std::uint32_t seen = 0;
        bool read = object(names, level, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(file.name);
            case 1:
                return text(file.url);
            case 2:
                return number(file.size, level + 1);
            case 3:
                return text(file.sha256);
            default:
                return optional_text(file.signature);
            }
        });
        // The mask covers the first four names; `signature` has the fifth bit and may be absent or
        // null.
        return read && has_all(seen, 0b1111);
    }

    bool read_requirement(Requirement& requirement, std::size_t level) {
        static constexpr std::array<std::string_view, 3> names = {"id", "version", "sha256"};
        std::uint32_t seen = 0;
        bool read = object(names, level, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(requirement.id);
            case 1:
                return text(requirement.version);
            default:
                return text(requirement.sha256);
            }
        });
        return read && has_all(seen, 0b111);
    }

    // Read strictly, as the tree reader does: a key it doesn't know may change what runs.
    bool read_native_binary(NativeBinary& binary, std::size_t level) {
        static constexpr std::array<std::string_view, 3> names = {"build", "target", "file"};
        std::uint32_t seen = 0;
        bool read = object(names, level, seen, Unknown::Refuse, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(binary.build);
            case 1:
                return text(binary.target);
            default:
                return read_file(binary.file, level + 1);
            }
        });
        return read && has_all(seen, 0b111);
    }

    // Null leaves `side` unset, just as an absent key does. A word outside the three gives up, and
    // the tree road words the refusal.
    bool read_side(std::optional<Side>& side) {
        if (take_null()) {
            return true;
        }
        std::string name;
        if (!text(name)) {
            return false;
        }
        if (name == "client") {
            side = Side::Client;
        } else if (name == "both") {
            side = Side::Both;
        } else if (name == "server") {
            side = Side::Server;
        } else {
            return false;
        }
        return true;
    }

    bool read_capabilities(VersionCapabilities& capabilities) {
        std::vector<std::string> words;
        if (!strings(words)) {
            return false;
        }
        for (auto& word : words) {
            if (word == "registries") {
                capabilities.known.push_back(Capability::Registries);
            } else {
                capabilities.unknown.push_back(std::move(word));
            }
        }
        return true;
    }

    bool read_version(Version& version, std::size_t level) {
        static constexpr std::array<std::string_view, 10> names = {
            "version", "published", "changelog", "api",      "side", "capabilities",
            "game",    "requires",  "native_binaries", "file"};
        std::uint32_t seen = 0;
        bool read = object(names, level, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(version.version);
            case 1:
                return text(version.published);
            case 2:
                return text(version.changelog);
            case 3:
                return text(version.api);
            case 4:
                return read_side(version.side);
            case 5:
                return read_capabilities(version.capabilities);
            case 6:
                return text(version.game);
            case 7:
                // Two more containers surround a requirement than surround its version: the
                // version's object and the `requires` list. A version at level 4 has its
                // requirements at 6, while its `file` adds only the object and is at 5.
                return list(version.requirements,
                            [&](Requirement& requirement) { return read_requirement(requirement, level + 2); });
            case 8:
                return list(version.native_binaries,
                            [&](NativeBinary& binary) { return read_native_binary(binary, level + 2); });
            default:
                return read_file(version.file, level + 1);
            }
        });
        // version, api, game and file are required.
        return read && has_all(seen, (1U << 0) | (1U << 3) | (1U << 6) | (1U << 9));
    }

    bool read_project(Project& project, std::size_t level) {
        static constexpr std::array<std::string_view, 17> names = {
            "id",     "kind", "name",       "summary", "description", "authors",  "owners",    "license", "source",
            "icon",   "categories", "tags", "screenshots", "key",     "versions", "downloads", "stars"};
        std::uint32_t seen = 0;
        std::string kind;
        bool read = object(names, level, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(project.id);
            case 1:
                return text(kind);
            case 2:
                return text(project.name);
            case 3:
                return text(project.summary);
            case 4:
                return text(project.description);
            case 5:
                return strings(project.authors);
            case 6:
                return strings(project.owners);
            case 7:
                return text(project.license);
            case 8:
                return text(project.source);
            case 9:
                return optional_text(project.icon);
            case 10:
                return strings(project.categories);
            case 11:
                return strings(project.tags);
            case 12:
                return strings(project.screenshots);
            case 13:
                return optional_text(project.key);
            case 14:
                return list(project.versions, [&](Version& version) { return read_version(version, level + 2); });
            case 15:
                return number(project.downloads, level + 1);
            default:
                return number(project.stars, level + 1);
            }
        });
        // id, kind, name, summary, license, source and versions are required.
        constexpr std::uint32_t required =
            (1U << 0) | (1U << 1) | (1U << 2) | (1U << 3) | (1U << 7) | (1U << 8) | (1U << 14);
        if (!read || !has_all(seen, required)) {
            return false;
        }
        project.kind = PackageKind::from_text(kind);
        return true;
    }

    // A long list is shared out in stretches of whole projects over a few threads, each
    // read by a reader of its own that sees only its stretch; the projects keep their
    // order. A stretch that can't get a thread is read on this one.
    bool read_projects(std::vector<Project>& projects) {
        skip_space();
        // Finding the element ends costs a scan of its own, so it is tried only when at least a
        // mebibyte of text is left.
        auto ends = m_text.size() - m_at >= k_parallel_bytes ? base::detail::quick_element_ends(m_text, m_at)
                                                             : std::nullopt;
        if (!ends || ends->size() < 2) {
            return list(projects, [&](Project& project) { return read_project(project, 2); });
        }
        // Stretch i reads from bounds[i] up to the ',' or ']' that ends its last project.
        std::size_t first = m_at + 1;
        std::size_t close = ends->back();
        // hardware_concurrency() may return 0 when it can't tell, which the outer max turns into
        // one stretch. With 8 processors and 900 KiB of projects the smallest term is 900 / 256 =
        // 3, so there are three stretches.
        auto count = std::max<std::size_t>(
            1, std::min<std::size_t>({std::thread::hardware_concurrency(), k_max_threads, (close - first) / k_stretch_bytes}));
        std::vector<std::size_t> bounds{first};
        std::size_t next = 0;
        for (std::size_t stretch = 1; stretch < count; ++stretch) {
            // Aims at even shares of the bytes, then moves on to the first project end at or past
            // the target. With `first` 100, `close` 1000100 and four stretches the targets are
            // 250100, 500100 and 750100.
            auto target = first + (close - first) * stretch / count;
            while (next + 1 < ends->size() && (*ends)[next] < target) ++next;
            // A project so long that it covers two targets would give the same bound twice and an
            // empty stretch, so the cutting stops there and the last stretch takes the rest.
            // Stopping at the final end leaves that stretch at least one project.
            if (next + 1 >= ends->size() || (*ends)[next] + 1 <= bounds.back()) break;
            bounds.push_back((*ends)[next] + 1);
        }
        // One past the ']', so that `bounds[part + 1] - 1` is the terminator of the last stretch
        // as it is of the others.
        bounds.push_back(close + 1);
        auto stretches = bounds.size() - 1;
        std::vector<std::vector<Project>> parts(stretches);
        // char and not bool: vector<bool> packs its flags together, and threads writing
        // neighbouring flags would race.
        std::vector<char> read(stretches, 0);
        auto one = [&](std::size_t part) {
            // The view still begins at the document's start, so a position means the same to each
            // reader; only the end is cut, just before the ',' or ']'.
            DirectReader reader(m_text.substr(0, bounds[part + 1] - 1));
            reader.m_at = bounds[part];
            read[part] = reader.read_stretch(parts[part]) ? 1 : 0;
        };
        {
            // A jthread joins in its destructor, so the inner block makes sure that all stretches
            // are done before `read` and `parts` are looked at.
            std::vector<std::jthread> threads;
            for (std::size_t part = 1; part < stretches; ++part) {
                try {
                    threads.emplace_back(one, part);
                } catch (std::system_error const&) {
                    one(part);
                }
            }
            one(0);
        }
        if (std::ranges::find(read, 0) != read.end()) {
            return false;
        }
        projects.reserve(ends->size());
        for (auto& part : parts) std::ranges::move(part, std::back_inserter(projects));
        // This reader hasn't walked the list itself, so its position is set past the ']' for the
        // keys that follow.
        m_at = close + 1;
        return true;
    }

    // Projects separated by ',' up to the end of the reader's text.
    bool read_stretch(std::vector<Project>& out) {
        while (true) {
            out.emplace_back();
            if (!read_project(out.back(), 2)) {
                return false;
            }
            skip_space();
            if (m_at == m_text.size()) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    bool read_revoked(Revoked& revoked, std::size_t level) {
        static constexpr std::array<std::string_view, 4> names = {"id", "sha256", "reason", "date"};
        std::uint32_t seen = 0;
        bool read = object(names, level, seen, Unknown::Skip, [&](std::size_t field) {
            switch (field) {
            case 0:
                return text(revoked.id);
            case 1:
                return optional_text(revoked.sha256);
            case 2:
                return text(revoked.reason);
            default:
                return text(revoked.date);
            }
        });
        // Only `id` and `reason` are required.
        return read && has_all(seen, 0b101);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::optional<Index> read_index_direct(std::string_view document) { return DirectReader(document).document(); }

}  // namespace varneth::mod_package::index::detail
