/*
 * Finds out which names a pack's WGSL files use, without parsing them: text is cut into words
 * outside comments, and each file's set of words is kept by path. Questions about ray, light and
 * step names are then lookups in those sets. Files are scanned either all at once through a
 * caller's runner or one by one when first asked for. The remaining helpers pick out a stage's
 * extra files, write texture bindings and search the globals of a parsed module.
 */
#include "shader_api/source_scans.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "base/text.hpp"

namespace varneth::shader_api {

namespace {

// ASCII only: any byte of a multi-byte UTF-8 character ends a word. Digits count anywhere, so a
// literal such as 32u is a word too.
bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Returns each word with its byte offset; "a+b1" gives (0, a) and (2, b1). The words are views
// into the text, which must outlive them.
std::vector<std::pair<std::size_t, std::string_view>> wgsl_words(std::string_view text) {
    std::vector<std::pair<std::size_t, std::string_view>> words;
    std::size_t at = 0;
    // Each byte is looked at alone first: only a `/` or a `*` may begin a comment's mark.
    while (at < text.size()) {
        char const c = text[at];
        if (c == '/' && text.substr(at, 2) == "//") {
            while (at < text.size() && text[at] != '\n') ++at;
        } else if (c == '/' && text.substr(at, 2) == "/*") {
            int depth = 0;
            while (at < text.size()) {
                char const inner = text[at];
                if (inner == '/' && text.substr(at, 2) == "/*") {
                    ++depth;
                    at += 2;
                } else if (inner == '*' && text.substr(at, 2) == "*/") {
                    at += 2;
                    if (--depth == 0) break;
                } else {
                    ++at;
                }
            }
        } else if (is_word_byte(c)) {
            std::size_t start = at;
            while (at < text.size() && is_word_byte(text[at])) ++at;
            words.emplace_back(start, text.substr(start, at - start));
        } else {
            ++at;
        }
    }
    return words;
}

PackWords PackWords::every_file(PackFiles const& files, Runner const& run) {
    PackWords words(files);
    // The entries are made here, on this thread; each scan fills its own.
    std::vector<std::pair<std::string const*, Scanned*>> slots;
    // The slots hold addresses of map entries while more entries are added, so the map must be of
    // a kind that never moves its values.
    slots.reserve(files.size());
    for (auto const& [path, text] : files) slots.emplace_back(&text, &words.m_scanned[path]);
    // The runner must finish every call before it returns, as the lambda refers to locals.
    run(slots.size(), [&](std::size_t i) { *slots[i].second = scan(*slots[i].first); });
    // From here on scanned() only looks up and adds nothing.
    words.m_every_file = true;
    return words;
}

PackWords::Scanned PackWords::scan(std::string const& text) {
    Scanned scanned;
    // A file that isn't valid UTF-8 keeps an empty word set, so it uses no names.
    if (base::is_valid_utf8(text)) {
        scanned.utf8 = true;
        for (auto const& [offset, word] : wgsl_words(text)) scanned.words.insert(word);
    }
    return scanned;
}

// Fills the cache from a const method, so threads may share the object only after every_file has
// built it.
PackWords::Scanned const& PackWords::scanned(std::string const& path) const {
    if (auto known = m_scanned.find(path); known != m_scanned.end()) return known->second;
    // With every file scanned, a path not kept is none of the pack's.
    static Scanned const none;
    if (m_every_file) return none;
    auto file = m_files.find(path);
    // An unknown path is remembered as an empty scan.
    return m_scanned.emplace(path, file == m_files.end() ? Scanned{} : scan(file->second)).first->second;
}

std::string_view PackWords::text(std::string const& path) const {
    if (!scanned(path).utf8) return {};
    // The find can't fail: only a path present in the files gets its utf8 flag set.
    return m_files.find(path)->second;
}

// Compares whole words, so "trace" isn't found in "trace_step". A file's own variable of that name
// does count.
bool PackWords::any_of(std::vector<std::string> const& files, std::initializer_list<std::string_view> names) const {
    return std::any_of(files.begin(), files.end(), [&](std::string const& path) {
        auto const& words = scanned(path).words;
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return words.contains(name); });
    });
}

bool uses_ray_names(std::vector<std::string> const& files, PackWords const& words, bool lights, bool step) {
    return words.any_of(files, {"trace", "trace_any", "trace_layers", "trace_any_layers"}) ||
           (lights && uses_light_names(files, words)) || (step && uses_step_names(files, words));
}

bool uses_light_names(std::vector<std::string> const& files, PackWords const& words) {
    return words.any_of(files, {"RayLight", "ray_light", "ray_light_at", "ray_light_count", "ray_lights_near"});
}

bool uses_step_names(std::vector<std::string> const& files, PackWords const& words) {
    return words.any_of(files, {"trace_step", "RayCandidate", "candidate_stops", "candidate_albedo", "candidate_tint",
                                "candidate_tags", "candidate_material", "candidate_fluid", "RAY_PASS", "RAY_STOP",
                                "RAY_END"});
}

// Keeps the order of the stage's files.
std::vector<std::string> extra_files(Stage const& stage, std::string_view main,
                                     std::vector<std::string> const& included) {
    std::vector<std::string> extra;
    for (auto const& path : stage.files) {
        if (path != main && std::find(included.begin(), included.end(), path) == included.end()) {
            extra.push_back(path);
        }
    }
    return extra;
}

std::string texture_bindings(std::vector<std::string> const& ids, std::size_t first) {
    std::string text;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // With first = 2, two ids get bindings 34 and 35.
        text += fmt::format("@group(3) @binding({}) var {}: texture_2d<f32>;\n", 32 + first + index, ids[index]);
    }
    return text;
}

std::optional<std::string> first_named_global(wgsl::ModuleInfo const& info,
                                              std::function<bool(std::string_view)> const& predicate) {
    for (auto const& function : info.functions) {
        for (auto const& global : function.globals) {
            // Globals without a name are skipped before the predicate sees them.
            if (!global.empty() && predicate(global)) return global;
        }
    }
    return std::nullopt;
}

}  // namespace varneth::shader_api
