/*
 * Turns the text of a mod index into records that have passed their checks, and notes in `skipped`
 * why an entry was left out. load_index first settles the schema, by QuickSchema or the exact
 * HeadScan, then takes the records from the direct reader or from a JSON tree. After that it
 * filters projects, versions, requirements, projects left empty and withdrawals, in that order. A
 * document of the wrong form fails the whole load, while an entry that fails a check costs only
 * itself and the versions that require it.
 */
#include "mod_package/index/index_load.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "base/json_record.hpp"
#include "mod_package/index/index_checks.hpp"
#include "mod_package/index/index_direct.hpp"

namespace varneth::mod_package::index {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Declared ahead because detail::read_index_by_tree calls it before its definition in the second
// unnamed namespace.
Result<Index> read_index_tree(Json& value);

// ---- first pass: the schema alone -------------------------------------------------

// Scans the document and keeps only the top-level `schema`; nothing else is built.
class HeadScan : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<std::uint32_t> schema;
    // start_object can stop the scan without setting this; read_index_head then supplies a general
    // text.
    std::string error;

    // A handler that returns false stops the parser at once. Most kinds of scalar go through
    // value(), which decides by place whether one may stand there.
    bool null() override { return value("null"); }
    bool boolean(bool) override { return value("boolean"); }
    // The library calls this for integers written with a minus sign; the others go to
    // number_unsigned. A schema of -1 thus has the right type but a value outside u32, and gets
    // the `invalid value` text.
    bool number_integer(number_integer_t number) override {
        if (at_schema()) {
            error = fmt::format("invalid value: integer `{}`, expected u32", number);
            return false;
        }
        return value("");
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (at_schema()) {
            // Without this test the cast below would turn 4294967296 into 0, a schema load_index
            // accepts.
            if (number > UINT32_MAX) {
                error = fmt::format("invalid value: integer `{}`, expected u32", number);
                return false;
            }
            schema = static_cast<std::uint32_t>(number);
            m_key_is_schema = false;
        }
        return true;
    }
    bool number_float(number_float_t number, string_t const&) override {
        return value(fmt::format("floating point `{}`", number));
    }
    bool string(string_t& text) override { return value(fmt::format("string \"{}\"", text)); }
    bool binary(binary_t&) override { return value("bytes"); }
    bool start_object(std::size_t) override {
        if (m_depth == 0 && m_started) {
            return false;
        }
        m_started = true;
        if (at_schema()) {
            return refuse_schema("map");
        }
        ++m_depth;
        return true;
    }
    // Looks only at keys of the outermost object, so a `schema` inside a project is passed over.
    // Repeats of other keys go unnoticed here; the whole read refuses them.
    bool key(string_t& name) override {
        if (m_depth == 1) {
            if (name == "schema") {
                if (m_seen_schema) {
                    error = "duplicate field `schema`";
                    return false;
                }
                m_seen_schema = true;
                m_key_is_schema = true;
            } else {
                m_key_is_schema = false;
            }
        }
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_depth == 0) {
            error = "invalid type: sequence, expected struct Head";
            return false;
        }
        if (at_schema()) {
            return refuse_schema("sequence");
        }
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& exception) override {
        error = exception.what();
        // The library's texts begin with its own tag ("[json.exception.parse_error.101] ").
        if (auto tag_end = error.find("] "); error.starts_with("[json.exception") && tag_end != std::string::npos) {
            error.erase(0, tag_end + 2);
        }
        return false;
    }

private:
    bool at_schema() const { return m_depth == 1 && m_key_is_schema; }

    bool refuse_schema(std::string_view kind) {
        error = fmt::format("invalid type: {}, expected u32", kind);
        return false;
    }

    // Judges a scalar by its place: at depth 0 it is the whole document and refused, as the
    // schema's value it has the wrong type, and elsewhere it is of no interest. An empty `kind`
    // means integer.
    bool value(std::string_view kind) {
        if (m_depth == 0) {
            error = fmt::format("invalid type: {}, expected struct Head", kind.empty() ? "integer" : kind);
            return false;
        }
        if (at_schema()) {
            return refuse_schema(kind.empty() ? "integer" : kind);
        }
        return true;
    }

    // Counts arrays as well as objects, so a project inside the `projects` list is at depth 3 and
    // its keys aren't taken for the document's.
    std::size_t m_depth = 0;
    bool m_started = false;
    bool m_seen_schema = false;
    bool m_key_is_schema = false;
};

// The schema of a document in the plain form registries write, found by skipping over
// values without reading them; nothing when the start of the document is in any other
// form (an escaped key, a schema that is no plain integer), and the exact scan above
// decides instead. Well-formedness is not judged here: the whole read that follows
// judges every byte.
class QuickSchema {
public:
    explicit QuickSchema(std::string_view text) : m_text(text) {}

    // Returns as soon as the key is met and looks at nothing after its number: in `{"generated":
    // "x", "schema": 1, ...` it skips one value and gives 1. An object that closes without the key
    // gives nothing, because only ',' is accepted after a skipped value.
    std::optional<std::uint64_t> find() {
        skip_space();
        if (!take('{')) {
            return std::nullopt;
        }
        while (true) {
            skip_space();
            auto key = read_key();
            if (!key) {
                return std::nullopt;
            }
            skip_space();
            if (!take(':')) {
                return std::nullopt;
            }
            skip_space();
            if (*key == "schema") {
                return read_plain_integer();
            }
            if (!skip_value()) {
                return std::nullopt;
            }
            skip_space();
            if (!take(',')) {
                return std::nullopt;
            }
        }
    }

private:
    void skip_space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\t')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A key with a backslash gives nothing, because an escape could spell `schema` and the plain
    // comparison would miss it. The result is a view into the document's text.
    std::optional<std::string_view> read_key() {
        if (!take('"')) {
            return std::nullopt;
        }
        auto end = m_text.find_first_of("\"\\", m_at);
        if (end == std::string_view::npos || m_text[end] != '"') {
            return std::nullopt;
        }
        auto key = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return key;
    }

    // Starts on the opening quote. The character after a backslash is passed unread, so the quote
    // in `a\"b` doesn't end the string. A backslash as the last character puts the position past
    // the text, where the next search finds nothing and the result is false.
    bool skip_string() {
        ++m_at;
        while (true) {
            auto end = m_text.find_first_of("\"\\", m_at);
            if (end == std::string_view::npos) {
                return false;
            }
            m_at = end + 1;
            if (m_text[end] == '"') {
                return true;
            }
            ++m_at;
        }
    }

    // Stops on the ',' or closing bracket that ends the value and leaves it for find(). In
    // `[1,{"a":2}],` the depth goes 1, 2, 1, 0, so only the last comma ends the value. Brackets
    // are counted without matching their kinds.
    bool skip_value() {
        std::size_t depth = 0;
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == '"') {
                if (!skip_string()) {
                    return false;
                }
            } else if (c == '{' || c == '[') {
                ++depth;
                ++m_at;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    return true;
                }
                --depth;
                ++m_at;
            } else if (c == ',' && depth == 0) {
                return true;
            } else {
                ++m_at;
            }
        }
        return false;
    }

    std::optional<std::uint64_t> read_plain_integer() {
        auto start = m_at;
        std::uint64_t value = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            // A value up to the limit, 1844674407370955160, can take any further digit: times ten
            // plus 9 is 18446744073709551609, still below UINT64_MAX. Larger ones are left to the
            // exact scan.
            if (value > (UINT64_MAX - 9) / 10) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint64_t>(m_text[m_at] - '0');
            ++m_at;
        }
        auto digits = m_at - start;
        // JSON allows `0` but no leading zero, so `01` is left to the exact scan.
        if (digits == 0 || (digits > 1 && m_text[start] == '0')) {
            return std::nullopt;
        }
        skip_space();
        // `1.5` and `1e3` begin with a digit too; asking for ',' or '}' after the digits keeps
        // them from passing as 1.
        if (m_at >= m_text.size() || (m_text[m_at] != ',' && m_text[m_at] != '}')) {
            return std::nullopt;
        }
        return value;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// ---- second pass: the whole record ------------------------------------------------

// Adds the field's name in front of a failure inside it, so that the refusal leads to
// the value that failed and tells where that value stands.
template <class T>
Result<T> within(std::string_view field, Result<T> result) {
    // Nested readers build the path from the inside out: a failure in a file gets `file: ` in
    // front, then `versions[0]: ` from read_list. with_place splits the path again at each ": ",
    // so that separator has to stay the same in all of them.
    if (!result) {
        return fail("{}: {}", field, result.error());
    }
    return result;
}

// A defaulted field: absent reads as the default, null is refused like any wrong form.
template <base::JsonScalar T>
Result<T> defaulted(RecordReader const& reader, std::string_view name, T fallback = {}) {
    auto const* value = reader.raw(name);
    if (value == nullptr) {
        return fallback;
    }
    return within(name, base::read_value<T>(*value));
}

// On success the pointer is not null. A field present as JSON null passes here and is left for the
// reader of its value to judge.
Result<Json const*> required_value(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (value == nullptr) {
        return fail("missing field `{}`", name);
    }
    return value;
}

// The tree is built for one read and thrown away, so its texts are moved out instead
// of copied; `read_index` owns the tree, which is not const.
Result<std::string> take_text(Json const& value) {
    if (!value.is_string()) {
        return fail("invalid type: {}, expected a string", base::kind_of(value));
    }
    // The string in the tree is left moved from, so a text can be taken only once and a second
    // read of the same tree would find other contents.
    return std::move(const_cast<Json&>(value).get_ref<std::string&>());
}

Result<std::string> required_text(RecordReader const& reader, std::string_view name) {
    // An absent field returns from the inner TRY before within() runs, so its error has no field
    // name in front, while a wrong form gets one. with_place therefore ends on the record in the
    // first case and on the value itself in the second.
    return within(name, take_text(*TRY(required_value(reader, name))));
}

// Absent and null read as nothing.
Result<std::optional<std::string>> optional_text(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(TRY(within(name, take_text(*value))));
}

// Absent reads as empty; null is refused like any wrong form.
Result<std::string> defaulted_text(RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (value == nullptr) {
        return std::string();
    }
    return within(name, take_text(*value));
}

// Keeps three cases apart: a null pointer for an absent field, a failure for a present value that
// is no array, JSON null included, and otherwise the array, which still belongs to the tree.
Result<Json::array_t const*> array_of(Json const* value) {
    if (value == nullptr) {
        return nullptr;
    }
    if (!value->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*value));
    }
    return &value->get_ref<Json::array_t const&>();
}

// Stops at the first failing element and puts its position in the error, as in `versions[3]: ...`.
// An absent field succeeds with an empty list, so a list that must be there goes through
// required_value first.
template <class T, class Read>
Result<std::vector<T>> read_list(Json const* value, std::string_view field, Read&& read_one) {
    std::vector<T> out;
    auto listed = array_of(value);
    if (!listed) {
        return fail("{}: {}", field, listed.error());
    }
    auto const* elements = *listed;
    if (elements == nullptr) {
        return out;
    }
    out.reserve(elements->size());
    for (std::size_t i = 0; i < elements->size(); ++i) {
        auto element = read_one((*elements)[i]);
        if (!element) {
            return fail("{}[{}]: {}", field, i, element.error());
        }
        out.push_back(std::move(*element));
    }
    return out;
}

Result<std::vector<std::string>> read_strings(Json const* value, std::string_view field) {
    return read_list<std::string>(value, field, take_text);
}

Result<Side> read_side(Json const& value) {
    // read_variant_name gives a position in `names`, so the two arrays must keep the same order. A
    // new side needs a place in both, and in the direct reader's read_side.
    constexpr std::array<std::string_view, 3> names = {"client", "both", "server"};
    constexpr std::array<Side, 3> sides = {Side::Client, Side::Both, Side::Server};
    return sides[TRY(base::read_variant_name(value, names))];
}

Result<File> read_file(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"name", "url", "size", "sha256", "signature"},
                                         {.description = "struct File"}));
    File file;
    // Fields are read in the order written here and the first failure is returned, so of two bad
    // fields the error names the one read first, wherever they stand in the document.
    file.name = TRY(required_text(reader, "name"));
    file.url = TRY(required_text(reader, "url"));
    file.size = TRY(within("size", base::read_value<std::uint64_t>(*TRY(required_value(reader, "size")))));
    file.sha256 = TRY(required_text(reader, "sha256"));
    file.signature = TRY(optional_text(reader, "signature"));
    return file;
}

Result<Requirement> read_requirement(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"id", "version", "sha256"}, {.description = "struct Requirement"}));
    Requirement requirement;
    requirement.id = TRY(required_text(reader, "id"));
    requirement.version = TRY(required_text(reader, "version"));
    requirement.sha256 = TRY(required_text(reader, "sha256"));
    return requirement;
}

Result<NativeBinary> read_native_binary(Json const& value) {
    // A native binary is read strictly: a key it doesn't know may change what runs.
    if (value.is_object()) {
        // Compared before the fields are read, so an unknown key is told even when a required
        // field is missing too. Only an object has keys to compare; other forms go straight to
        // RecordReader::open.
        for (auto const& [key, ignored] : value.get_ref<Json::object_t const&>()) {
            if (key != "build" && key != "target" && key != "file") {
                return fail("unknown field `{}`, expected one of `build`, `target`, `file`", key);
            }
        }
    }
    auto reader = TRY(RecordReader::open(value, {"build", "target", "file"}, {.description = "struct NativeBinary"}));
    NativeBinary binary;
    binary.build = TRY(required_text(reader, "build"));
    binary.target = TRY(required_text(reader, "target"));
    binary.file = TRY(within("file", read_file(*TRY(required_value(reader, "file")))));
    return binary;
}

Result<VersionCapabilities> read_capabilities(Json const* value) {
    VersionCapabilities capabilities;
    // An absent field gives two empty lists. An unfamiliar word is kept as text and doesn't fail
    // the read; the direct reader must sort the words in the same way.
    for (auto& text : TRY(read_strings(value, "capabilities"))) {
        if (text == "registries") {
            capabilities.known.push_back(Capability::Registries);
        } else {
            capabilities.unknown.push_back(std::move(text));
        }
    }
    return capabilities;
}

Result<Version> read_version(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"version", "published", "changelog", "api", "side", "capabilities", "game",
                                          "requires", "native_binaries", "file"},
                                         {.description = "struct Version"}));
    Version version;
    version.version = TRY(required_text(reader, "version"));
    version.published = TRY(defaulted_text(reader, "published"));
    version.changelog = TRY(defaulted_text(reader, "changelog"));
    version.api = TRY(required_text(reader, "api"));
    if (auto const* side = reader.raw("side"); side != nullptr && !side->is_null()) {
        version.side = TRY(within("side", read_side(*side)));
    }
    version.capabilities = TRY(read_capabilities(reader.raw("capabilities")));
    version.game = TRY(required_text(reader, "game"));
    version.requirements = TRY(read_list<Requirement>(reader.raw("requires"), "requires", read_requirement));
    version.native_binaries =
        TRY(read_list<NativeBinary>(reader.raw("native_binaries"), "native_binaries", read_native_binary));
    version.file = TRY(within("file", read_file(*TRY(required_value(reader, "file")))));
    return version;
}

Result<Project> read_project(Json const& value) {
    auto reader = TRY(RecordReader::open(value,
                                         {"id", "kind", "name", "summary", "description", "authors", "owners",
                                          "license", "source", "icon", "categories", "tags", "screenshots", "key",
                                          "versions", "downloads", "stars"},
                                         {.description = "struct Project"}));
    Project project;
    project.id = TRY(required_text(reader, "id"));
    project.kind = PackageKind::from_text(TRY(required_text(reader, "kind")));
    project.name = TRY(required_text(reader, "name"));
    project.summary = TRY(required_text(reader, "summary"));
    project.description = TRY(defaulted_text(reader, "description"));
    project.authors = TRY(read_strings(reader.raw("authors"), "authors"));
    project.owners = TRY(read_strings(reader.raw("owners"), "owners"));
    project.license = TRY(required_text(reader, "license"));
    project.source = TRY(required_text(reader, "source"));
    project.icon = TRY(optional_text(reader, "icon"));
    project.categories = TRY(read_strings(reader.raw("categories"), "categories"));
    project.tags = TRY(read_strings(reader.raw("tags"), "tags"));
    project.screenshots = TRY(read_strings(reader.raw("screenshots"), "screenshots"));
    project.key = TRY(optional_text(reader, "key"));
    // The field must be present but may be an empty list; load_index drops such a project near its
    // end.
    project.versions = TRY(read_list<Version>(TRY(required_value(reader, "versions")), "versions", read_version));
    project.downloads = TRY(defaulted<std::uint64_t>(reader, "downloads"));
    project.stars = TRY(defaulted<std::uint64_t>(reader, "stars"));
    return project;
}

// Entries handled apart from each other: past this many, they are shared out in runs
// over a few threads (a run that can't get a thread is done on this one).
constexpr std::size_t k_entries_per_thread = 1000;
constexpr unsigned k_max_threads = 4;

// 500 entries divide to 0, which is raised to 1; 2500 give at most 2; from 4000 on the processors
// or the limit of four decide. A hardware_concurrency() of 0, its answer when it can't tell, also
// ends as 1.
unsigned runs_for(std::size_t count) {
    return std::max(1U, std::min({std::thread::hardware_concurrency(), k_max_threads,
                                  static_cast<unsigned>(count / k_entries_per_thread)}));
}

// Calls work(run, first, last) for each run of [0, count), in parallel, and returns
// when all are done.
template <class Work>
void in_runs(std::size_t count, unsigned runs, Work const& work) {
    // Neighbouring runs share a bound, so the ranges cover the whole without gap or overlap: 2500
    // entries in 3 runs give [0, 833), [833, 1666) and [1666, 2500).
    auto one = [&](unsigned run) { work(run, count * run / runs, count * (run + 1) / runs); };
    // The jthreads join when this vector is destroyed at the end of the function, while the
    // parameters `one` refers to still exist. No lock is taken, so the runs of `work` must write
    // to separate places.
    std::vector<std::jthread> threads;
    for (unsigned run = 1; run < runs; ++run) {
        try {
            threads.emplace_back(one, run);
        } catch (std::system_error const&) {
            one(run);
        }
    }
    one(0);
}

// The projects, read on a few threads when there are many: each run reads its
// projects in order and lets go of each one's part of the tree as it goes, which the
// caller throws away after. The failure told is that of the first project that fails,
// as when they are read one by one.
Result<std::vector<Project>> read_projects(Json const* value) {
    auto listed = array_of(value);
    // An absent or wrongly formed list goes to read_list as well, which gives the empty result or
    // words the error.
    if (!listed || *listed == nullptr || (*listed)->size() < 2 * k_entries_per_thread) {
        return read_list<Project>(value, "projects", read_project);
    }
    auto& elements = const_cast<Json::array_t&>(**listed);
    auto runs = runs_for(elements.size());
    // One slot per run, made before the threads start, so the runs can write side by side and the
    // outer vectors don't grow under them.
    std::vector<std::vector<Project>> parts(runs);
    std::vector<std::optional<std::string>> failures(runs);
    in_runs(elements.size(), runs, [&](unsigned run, std::size_t first, std::size_t last) {
        parts[run].reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            auto project = read_project(elements[i]);
            if (!project) {
                failures[run] = fmt::format("projects[{}]: {}", i, project.error());
                // Ends this run only; the others go on to their own end or failure.
                return;
            }
            parts[run].push_back(std::move(*project));
            // Frees the project's part of the tree. The array keeps its length, so the positions
            // the other runs work with still hold.
            elements[i] = nullptr;
        }
    });
    std::vector<Project> projects;
    projects.reserve(elements.size());
    // Runs cover rising ranges and each stops at its first failure, so the first run that has one
    // holds the lowest position. With 4000 projects in four runs and failures at 1500 and 3200,
    // `projects[1500]` is told.
    for (unsigned run = 0; run < runs; ++run) {
        if (failures[run]) {
            return fail(std::move(*failures[run]));
        }
        std::move(parts[run].begin(), parts[run].end(), std::back_inserter(projects));
    }
    return projects;
}

// Each version's own checks, which read nothing but it and its project, run ahead on
// a few threads for a long index; their findings are applied in order after.
std::vector<std::vector<Result<void>>> check_versions(std::vector<Project> const& projects, bool local_source) {
    // `checks[i][j]` belongs to `projects[i].versions[j]`, so neither list may change before the
    // findings are used. The outer vector gets its full size first, and each thread fills only the
    // rows of its own run.
    std::vector<std::vector<Result<void>>> checks(projects.size());
    in_runs(projects.size(), runs_for(projects.size()), [&](unsigned, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            checks[i].reserve(projects[i].versions.size());
            for (auto const& version : projects[i].versions) {
                checks[i].push_back(check_version(projects[i], version, local_source));
            }
        }
    });
    return checks;
}

Result<Revoked> read_revoked(Json const& value) {
    auto reader =
        TRY(RecordReader::open(value, {"id", "sha256", "reason", "date"}, {.description = "struct Revoked"}));
    Revoked revoked;
    revoked.id = TRY(required_text(reader, "id"));
    revoked.sha256 = TRY(optional_text(reader, "sha256"));
    revoked.reason = TRY(required_text(reader, "reason"));
    revoked.date = TRY(defaulted_text(reader, "date"));
    return revoked;
}

// The failure of reading the records with the place of the failing value: the error
// begins with its path of field names and list positions ("projects[2]: versions[0]:
// file: missing field `size`"), which is followed in the document as far as it leads.
// Only a failed read pays for the second parse that keeps the places.
std::string with_place(std::string_view document, std::string error) {
    // The tree that failed may have lost its texts to the records, so the walk needs a parse of
    // its own. If that parse fails, the error goes back without a place.
    auto parsed = base::JsonDocument::parse(document);
    if (!parsed) {
        return error;
    }
    Json const* at = &parsed->root();
    std::string_view rest = error;
    // In the example above the walk takes three segments and ends at the file, as no ": " is left.
    // A message can hold a ": " of its own: in `size: invalid type: ...` the part `invalid type`
    // isn't found below the number or string reached, and the loop stops there.
    for (auto colon = rest.find(": "); colon != std::string_view::npos; colon = rest.find(": ")) {
        std::string_view segment = rest.substr(0, colon);
        std::optional<std::size_t> position;
        if (auto open = segment.find('['); open != std::string_view::npos && segment.ends_with(']')) {
            std::size_t number = 0;
            auto digits = segment.substr(open + 1, segment.size() - open - 2);
            auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // Brackets around anything but a whole number are no list position, so the walk ends.
            // Comparing `end` catches `2x`, of which from_chars reads only the 2.
            if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size()) {
                break;
            }
            position = number;
            segment = segment.substr(0, open);
        }
        if (!at->is_object()) {
            break;
        }
        auto found = at->find(std::string(segment));
        if (found == at->end()) {
            break;
        }
        Json const* next = &*found;
        if (position) {
            if (!next->is_array() || *position >= next->size()) {
                break;
            }
            next = &(*next)[*position];
        }
        // Reached only when the whole segment was found, so a segment that leads nowhere leaves
        // `at` on the last value that did.
        at = next;
        rest = rest.substr(colon + 2);
    }
    return error + parsed->where(*at);
}

// ---- loading -------------------------------------------------------------------

// The first project of the id, among the kept ones, with a kept version of that name.
enum class Met { Yes, Missing, OtherFile };

// Goes by id, then version name, then digest. load_index has removed repeated ids and versions
// before this runs, so the first match is the only one. The right name with another digest is
// OtherFile, which gets its own wording.
Met requirement_met(std::vector<Project> const& projects, Requirement const& requirement) {
    auto project = std::find_if(projects.begin(), projects.end(),
                                [&](Project const& candidate) { return candidate.id == requirement.id; });
    if (project == projects.end()) {
        return Met::Missing;
    }
    auto version = std::find_if(project->versions.begin(), project->versions.end(),
                                [&](Version const& candidate) { return candidate.version == requirement.version; });
    if (version == project->versions.end()) {
        return Met::Missing;
    }
    return version->file.sha256 == requirement.sha256 ? Met::Yes : Met::OtherFile;
}

// Drops versions whose requirements point at nothing kept, sweep after sweep, so that
// a chain of requirements falls whole when its last link fails.
void sweep_requirements(std::vector<Project>& projects, std::vector<SkippedEntry>& skipped) {
    struct Noted {
        std::size_t project;
        std::size_t version;
        std::string reason;
    };
    // Each round returns or erases at least one version, so the loop ends. If A needs B and B
    // needs a missing C, the first round drops B, the second A, and the third finds nothing. Two
    // versions that need each other, with matching digests, both stay.
    while (true) {
        // Positions are collected first and erased after, so that a whole round is judged against
        // the same state.
        std::vector<Noted> noted;
        for (std::size_t p = 0; p < projects.size(); ++p) {
            auto const& project = projects[p];
            for (std::size_t v = 0; v < project.versions.size(); ++v) {
                auto const& version = project.versions[v];
                for (auto const& requirement : version.requirements) {
                    auto met = requirement_met(projects, requirement);
                    if (met == Met::Yes) {
                        continue;
                    }
                    auto message =
                        met == Met::Missing
                            ? fmt::format("needs {} {}, which is not in the index", requirement.id, requirement.version)
                            : fmt::format("{} {}: another file than the index's", requirement.id, requirement.version);
                    noted.push_back({p, v, version_refusal_text(project.id, version.version, message)});
                    // One unmet requirement is enough. Going on could note the version twice, and
                    // the second erase would hit whatever had moved into its position.
                    break;
                }
            }
        }
        if (noted.empty()) {
            return;
        }
        // From the back, because an erase shifts the positions after it: with versions 1 and 3 of
        // a project noted, erasing 1 first would move 3 to 2. `skipped` is filled before the
        // erase, while the version's name can still be read.
        for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
            auto& versions = projects[it->project].versions;
            skipped.push_back({projects[it->project].id, std::move(it->reason), versions[it->version].version});
            versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(it->version));
        }
    }
}

}  // namespace

// The scan goes on to the end of the text after the schema is found, so a document that is broken
// further on fails here too.
Result<IndexHead> read_index_head(std::string_view document) {
    HeadScan scan;
    bool read = nlohmann::json::sax_parse(document.begin(), document.end(), &scan);
    if (!read) {
        return fail(scan.error.empty() ? std::string("invalid type: expected struct Head") : scan.error);
    }
    if (!scan.schema) {
        return fail("missing field `schema`");
    }
    return IndexHead{*scan.schema};
}

// Gives the records as the document has them, with none of load_index's checks and with nothing
// put in `skipped`.
Result<Index> read_index(std::string_view document) {
    if (auto direct = detail::read_index_direct(document)) {
        return std::move(*direct);
    }
    return detail::read_index_by_tree(document);
}

Result<Index> detail::read_index_by_tree(std::string_view document) {
    auto value = TRY(base::parse_json(document, {.duplicate_keys = base::DuplicateKeys::Refuse}));
    auto read = read_index_tree(value);
    if (!read) {
        return fail(with_place(document, read.error()));
    }
    return read;
}

namespace {

// Reads the records out of a tree the caller owns and throws away after: texts are
// moved out of it.
Result<Index> read_index_tree(Json& value) {
    auto reader = TRY(RecordReader::open(value, {"schema", "generated", "projects", "revoked"},
                                         {.description = "struct Index"}));
    Index index;
    // Only `schema` has to be present; the other three read as empty when absent, as in the direct
    // reader.
    index.schema = TRY(reader.required<std::uint32_t>("schema"));
    index.generated = TRY(defaulted_text(reader, "generated"));
    index.projects = TRY(read_projects(reader.raw("projects")));
    index.revoked = TRY(read_list<Revoked>(reader.raw("revoked"), "revoked", read_revoked));
    return index;
}

}  // namespace

bool keep_unique_signed_project(Project const& project, std::unordered_map<std::string, std::size_t> const& id_counts,
                                std::vector<SkippedEntry>& refusals) {
    // Each listing of a repeated id is refused and none is preferred: an id listed twice leaves
    // two entries in `refusals` and no project.
    auto count = id_counts.find(project.id);
    if (count != id_counts.end() && count->second > 1) {
        refusals.push_back({project.id, refusal_text(project.id, "listed twice"), std::nullopt});
        return false;
    }
    if (auto checked = check_project(project); !checked) {
        refusals.push_back({project.id, checked.error(), std::nullopt});
        return false;
    }
    return true;
}

void drop_projects_without_versions(std::vector<Project>& projects, std::vector<SkippedEntry>& refusals) {
    std::erase_if(projects, [&](Project const& project) {
        if (!project.versions.empty()) {
            return false;
        }
        refusals.push_back({project.id, refusal_text(project.id, "has no version this Varneth can use"), std::nullopt});
        return true;
    });
}

Result<Index> load_index(std::string_view document, bool local_source) {
    // The common case, a plain document of a schema this build reads, is read whole at
    // once, which judges its form as the schema pass would; anything else takes the
    // exact schema pass first, so that a newer schema is refused without being built.
    // Such a document's records are first built straight from the text; one that this
    // quick road gives up on is read as a tree, which words any refusal.
    std::optional<Index> direct;
    // Starts as a failure and is read further down only when `direct` is empty; by then either
    // branch has put a parsed tree in it or returned.
    Result<Json> tree = fail("");
    // Schemas 0 and 1 pass. A larger number isn't refused on the spot but goes to the exact pass
    // below, since QuickSchema never looks at the rest of the document.
    if (auto quick = QuickSchema(document).find(); quick && *quick <= 1) {
        direct = detail::read_index_direct(document);
        if (!direct) {
            tree = base::parse_json(document, {.duplicate_keys = base::DuplicateKeys::Refuse});
            if (!tree) {
                // A key given twice inside a project still leaves a mod index, whose
                // schema the first pass reads; only a document that pass refuses is none.
                return fail("{}: {}", read_index_head(document) ? "mod index" : "not a mod index", tree.error());
            }
        }
    } else {
        auto head = read_index_head(document);
        if (!head) {
            return fail("not a mod index: {}", head.error());
        }
        if (head->schema > 1) {
            return fail("the mod index is schema {}; this build reads 1: update Varneth", head->schema);
        }
        // Reached by forms QuickSchema leaves alone, such as an escaped key ahead of `schema`. The
        // direct reader isn't tried for these.
        tree = base::parse_json(document, {.duplicate_keys = base::DuplicateKeys::Refuse});
        if (!tree) {
            return fail("mod index: {}", tree.error());
        }
    }
    Index index;
    if (direct) {
        index = std::move(*direct);
    } else {
        auto read = read_index_tree(*tree);
        if (!read) {
            return fail("mod index: {}", with_place(document, read.error()));
        }
        index = std::move(*read);
    }

    // The counts must be complete before projects are dropped: counted along the way, the first
    // listing of a repeated id would pass as the only one.
    std::unordered_map<std::string, std::size_t> id_counts;
    for (auto const& project : index.projects) {
        ++id_counts[project.id];
    }
    std::erase_if(index.projects,
                  [&](Project const& project) { return !keep_unique_signed_project(project, id_counts, index.skipped); });

    // Called once the projects are filtered, so that its rows match the list walked below.
    auto version_checks = check_versions(index.projects, local_source);
    for (std::size_t i = 0; i < index.projects.size(); ++i) {
        auto& project = index.projects[i];
        std::vector<std::string> seen;
        std::vector<Version> kept;
        for (std::size_t j = 0; j < project.versions.size(); ++j) {
            auto& version = project.versions[j];
            bool repeated = std::find(seen.begin(), seen.end(), version.version) != seen.end();
            // Noted even when the version is then refused, so of `1.0`, `1.1`, `1.0` the third
            // goes even if the first failed its checks.
            seen.push_back(version.version);
            if (repeated) {
                index.skipped.push_back({project.id,
                                         version_refusal_text(project.id, version.version, "empty or repeated version"),
                                         version.version});
            } else if (auto const& checked = version_checks[i][j]; !checked) {
                index.skipped.push_back({project.id, checked.error(), version.version});
            } else {
                // Leaves an emptied version behind in project.versions, which is replaced whole
                // after the loop; `seen` has its own copy of the name.
                kept.push_back(std::move(version));
            }
        }
        project.versions = std::move(kept);
    }

    // The sweep needs the versions already filtered, because only a kept version can meet a
    // requirement. It can itself empty a project, so the call that drops empty projects has to
    // follow it.
    sweep_requirements(index.projects, index.skipped);
    drop_projects_without_versions(index.projects, index.skipped);

    // Withdrawals are judged on their own and not compared with the projects, so one may name an
    // id the index doesn't list.
    std::erase_if(index.revoked, [&](Revoked const& withdrawal) {
        if (auto checked = check_withdrawal(withdrawal); !checked) {
            index.skipped.push_back({withdrawal.id, checked.error(), std::nullopt});
            return true;
        }
        return false;
    });
    return index;
}

// Points into `index`, so the result holds only while the index and its list of projects stay as
// they are; null when no project has the id.
Project const* find_project(Index const& index, std::string_view id) {
    auto found = std::find_if(index.projects.begin(), index.projects.end(),
                              [&](Project const& project) { return project.id == id; });
    return found == index.projects.end() ? nullptr : &*found;
}

}  // namespace varneth::mod_package::index
