// Questions the composer asks of a pack's WGSL sources without parsing them: which
// identifiers a text holds (comments skipped), whether a stage's files name the ray,
// light or step names, which extra files a stage adds, and the bindings of textures.
// Thread rule: pure functions.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shader_api/pack_files.hpp"
#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api {

// Every run of ASCII letters, digits and `_` outside comments ("//" to the line's end,
// nesting "/* */"), with its byte offset. "2u" is a word; a name in a comment is not.
std::vector<std::pair<std::size_t, std::string_view>> wgsl_words(std::string_view text);

// The words of a pack's files, each file scanned once, on first asking, and kept as
// long as this (which must not outlive the files). A stage check asks the same
// questions of the same files for every stage.
class PackWords {
public:
    explicit PackWords(PackFiles const& files) : m_files(files) {}
    // Every file of the pack scanned now: the questions then only read what is kept,
    // so that threads may ask them at once. The scans are handed out by
    // `run(count, scan)`, which calls `scan(i)` once for every i below `count`, on
    // whatever threads, and returns once all have ended.
    using Runner = std::function<void(std::size_t, std::function<void(std::size_t)> const&)>;
    static PackWords every_file(PackFiles const& files, Runner const& run);

    // The file's text: empty for a path the pack lacks or whose bytes are not UTF-8.
    std::string_view text(std::string const& path) const;
    // Some file of the list has one of the words.
    bool any_of(std::vector<std::string> const& files, std::initializer_list<std::string_view> names) const;

private:
    struct Scanned {
        bool utf8 = false;
        std::unordered_set<std::string_view> words;
    };
    Scanned const& scanned(std::string const& path) const;
    static Scanned scan(std::string const& text);

    PackFiles const& m_files;
    bool m_every_file = false;
    mutable std::map<std::string, Scanned, std::less<>> m_scanned;
};

// Some file of the list names a ray name (`trace`, `trace_any`, `trace_layers`,
// `trace_any_layers`), or a light name with `lights`, or a step name with `step`. A
// path missing from the pack, or not UTF-8, names nothing.
bool uses_ray_names(std::vector<std::string> const& files, PackWords const& words, bool lights, bool step);
bool uses_light_names(std::vector<std::string> const& files, PackWords const& words);
bool uses_step_names(std::vector<std::string> const& files, PackWords const& words);

// The stage's `files` entries, in order, that are neither `main` nor in `included`;
// repeats are kept.
std::vector<std::string> extra_files(Stage const& stage, std::string_view main,
                                     std::vector<std::string> const& included);

// "@group(3) @binding({32 + first + i}) var {id}: texture_2d<f32>;" a line per id.
std::string texture_bindings(std::vector<std::string> const& ids, std::size_t first);

// The first global, over the globals each function of the module uses (functions in
// declaration order, each one's globals in name order), for which `predicate` holds.
std::optional<std::string> first_named_global(wgsl::ModuleInfo const& info,
                                              std::function<bool(std::string_view)> const& predicate);

}  // namespace varneth::shader_api
