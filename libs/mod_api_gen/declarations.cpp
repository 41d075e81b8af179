/*
 * Lists the areas of a hook declaration folder and words the errors that such reading can give.
 * read_declaration_folder works in passes: it gathers the names of the `.rs` files, reads each
 * file for its order number, sorts the names and then checks them as Rust identifiers. The first
 * failure ends the call, so an unreadable file or a bad number is reported before a bad file name.
 * The names come back without their `.rs` ending.
 */
#include "mod_api_gen/declarations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

std::string VocabError::message() const {
    // A kind built with too few fields prints empty text in the gap instead of reading past the
    // end of the vector.
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    switch (kind) {
        case Kind::Io:
        case Kind::FileContent: return fmt::format("{}: {}", field(0), field(1));
        case Kind::HookNameMissing: return "hook name missing";
        case Kind::DuplicateHook: return fmt::format("duplicate hook {}", field(0));
        case Kind::Hook: return fmt::format("hook {}: {}", field(0), field(1));
        case Kind::DocMissing:
            return fmt::format("hook {}: doc missing: add `///` lines, the rustdoc of its trait method", field(0));
        case Kind::NotStrings:
            // The key is field 0 and the hook field 1, the other way round from Kind::Hook:
            // {"doc", "on_hit"} starts with "hook on_hit: doc must be".
            return fmt::format("hook {}: {} must be a string or list of strings", field(1), field(0));
        case Kind::InvalidContract: return fmt::format("invalid contract for {}", field(0));
        case Kind::AnsweredBy: return fmt::format("{}: answered_by needs a global replace or collect hook", field(0));
        case Kind::Owner: return fmt::format("{}: owner needs a global listener or an answered replace hook", field(0));
        case Kind::ScopeAndKey: return fmt::format("{} needs both scope and key, or neither", field(0));
        case Kind::NoNativeHooks: return "no native hooks";
        case Kind::LegacyHookFile:
            return fmt::format(
                "{}: hooks are declared in Rust now, in {}/<area>.rs; move the entry there as a `#[hook(...)]` "
                "declaration (the old keys are the attribute's arguments) and delete this file",
                field(0), "crates/varneth-mod-vocab/src/hooks");
        case Kind::InvalidFileName: return fmt::format("invalid hook declaration filename {}", field(0));
    }
    // Reached only when kind holds a value that is no enumerator, since each case returns.
    return {};
}

namespace {

tl::unexpected<VocabError> vocab_error(VocabError::Kind kind, std::vector<std::string> fields) {
    return tl::unexpected<VocabError>(VocabError{kind, std::move(fields)});
}

// The number after "// catalog-order: " on the file's first such line, nothing when
// the file has none, or the number parser's complaint.
Result<std::optional<std::uint64_t>> catalog_order(std::string_view text) {
    constexpr std::string_view prefix = "// catalog-order: ";
    // The `<=` lets an empty text through for one round, in which find gives npos and the loop
    // ends.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.starts_with(prefix)) {
            std::string_view number = line.substr(prefix.size());
            // Lines are cut at '\n' only, so a file with CRLF endings leaves a '\r' that would
            // fail the digit check.
            if (number.ends_with('\r')) {
                number.remove_suffix(1);
            }
            if (number.empty()) {
                return fail("cannot parse integer from empty string");
            }
            // One sign and nothing after it is no number either.
            if (number.starts_with('+')) {
                number.remove_prefix(1);
                if (number.empty()) {
                    return fail("invalid digit found in string");
                }
            }
            // from_chars stops at the first character it can't use, so "12x" would pass as 12
            // without this check. It also leaves overflow as the one way from_chars can fail
            // below.
            if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return fail("invalid digit found in string");
            }
            std::uint64_t value = 0;
            auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (error != std::errc()) {
                return fail("number too large to fit in target type");
            }
            return std::optional<std::uint64_t>(value);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return std::optional<std::uint64_t>();
}

}  // namespace

Result<std::vector<std::string>, VocabError> read_declaration_folder(std::filesystem::path const& folder) {
    namespace fs = std::filesystem;
    using Kind = VocabError::Kind;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return vocab_error(Kind::Io, {folder.string(), error.message()});
    }
    std::vector<std::string> names;
    // On an error increment makes the iterator equal to the end, which stops the loop; the check
    // after the loop is the one that sees it.
    for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(error)) {
        if (error) {
            return vocab_error(Kind::Io, {folder.string(), error.message()});
        }
        // A name that is not UTF-8 is taken with replacement characters: its file can't be
        // read by that name, and it is no identifier either.
        std::string file = base::utf8_lossy(entry->path().filename().native());
        if (file.ends_with(".rs") && file != "mod.rs") {
            names.push_back(file.substr(0, file.size() - 3));
        }
    }
    if (error) {
        return vocab_error(Kind::Io, {folder.string(), error.message()});
    }
    // orders feeds the sort; taken is there to find a number used twice. Which of the two files
    // gets reported depends on the order in which the system lists the folder.
    std::map<std::string, std::uint64_t, std::less<>> orders;
    std::map<std::uint64_t, std::string> taken;
    for (auto const& name : names) {
        fs::path file = folder / (name + ".rs");
        auto text = base::read_whole_file(file);
        if (!text) {
            return vocab_error(Kind::Io, {file.string(), text.error().substr(text.error().rfind(": ") + 2)});
        }
        auto order = catalog_order(*text);
        if (!order) {
            return vocab_error(Kind::FileContent, {file.string(), "invalid catalog-order: " + order.error()});
        }
        // A file without a number is no error: its name stays in names but gets no entry in
        // orders.
        if (!*order) {
            continue;
        }
        if (taken.contains(**order)) {
            return vocab_error(Kind::FileContent, {file.string(), fmt::format("duplicate catalog-order: {}", **order)});
        }
        taken[**order] = name;
        orders[name] = **order;
    }
    // Sorting has to wait until orders is filled, because the comparison reads the numbers from
    // it.
    std::stable_sort(names.begin(), names.end(), [&](std::string const& a, std::string const& b) {
        return catalog_order_less(orders, a, b);
    });
    // Checked after the sort, so that with several bad names the one reported is the first in
    // catalogue order and not the first the system listed.
    for (auto const& name : names) {
        if (!rust_syntax::parse_identifier(name)) {
            return vocab_error(Kind::InvalidFileName, {name});
        }
    }
    return names;
}

}  // namespace varneth::mod_api_gen
