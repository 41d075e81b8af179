/*
 * Rewrites Rust crates so that chosen functions can be swapped at run time through a table of
 * atomic pointers in each crate. The whole pass gathers the game crate and the crates with marked
 * functions, parses and indexes their modules, picks candidates, numbers their slots and turns
 * each module into new text by byte-range edits. A rewritten function first asks its generated
 * reader whether the slot is filled and, if so, returns what the replacement returns. A slot
 * number is an index into the `__REPLACE` array appended to the root file of the same crate, so
 * numbering starts again at 0 for each crate. Files are written after all crates have been
 * generated and every marked function has been matched.
 */
#include "mod_api_gen/replace.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_api_gen/game_modules.hpp"
#include "mod_api_gen/trait_owners.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_api_gen/work_threads.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

// Offsets of the first byte of each line. "ab\ncd\n" gives 0, 3 and 6: a final newline opens one
// more, empty line, whose start equals the text's size. Empty text gives just 0.
std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// Lines count from 1 and columns from 0, in characters and not bytes. `starts` must come from the
// same text; a line of 0 or past the last one makes `at` throw.
std::size_t byte_offset_of(std::string_view text, std::vector<std::size_t> const& starts, std::uint32_t line,
                          std::uint32_t column) {
    std::size_t at = starts.at(line - 1);
    for (std::uint32_t characters = 0; characters < column && at < text.size();) {
        ++at;
        // UTF-8 continuation bytes have the form 10xxxxxx, so they are passed over with the byte
        // that leads them. In "é x", column 1 is byte 2, because "é" takes two bytes.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
        ++characters;
    }
    return std::min(at, text.size());
}

// Keeps just the newlines of a slice, so that text cut from a file doesn't shift the line numbers
// of what follows it.
std::string line_only_text(std::string_view slice) {
    return std::string(static_cast<std::size_t>(std::count(slice.begin(), slice.end(), '\n')), '\n');
}

// Works on the path's text alone and never asks the disk, so links are not resolved: "a/./b/../c"
// becomes "a/c".
fs::path normalize_path(fs::path const& path) {
    fs::path out;
    for (auto const& component : path) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (!out.empty()) {
                out = out.parent_path();
            }
            continue;
        }
        out /= component;
    }
    return out;
}

// The trait's name is part of the result so that methods of the same name from two traits on one
// type get different installers: `run` gives `__fnr_run`, and under trait `Draw` it gives
// `__fnr_as_Draw_run`. The raw prefix must go, since `r#` can't stand inside an identifier.
std::string installer_ident(std::optional<std::string_view> trait_name, Node function) {
    std::string name = unraw_ident_text(function.field("name").text());
    if (trait_name) {
        return fmt::format("__fnr_as_{}_{}", *trait_name, name);
    }
    return fmt::format("__fnr_{}", name);
}

// The length and the repeat count must be the same number. AtomicPtr is not Copy, so the repeated
// element has to be a const block. Doubled braces are fmt's way to print one brace.
std::string slot_table_text(std::uint64_t slots) {
    return fmt::format(
        "\n/// The replacement of each replaceable function of this crate, or null: see "
        "`varneth_mod_api_gen::replace`.\n#[doc(hidden)]\npub static __REPLACE: [::std::sync::atomic::AtomicPtr<()>; "
        "{}] = [const {{ ::std::sync::atomic::AtomicPtr::new(::std::ptr::null_mut()) }}; {}];\n",
        slots, slots);
}

namespace {

// Replaces bytes start up to, but not including, end of the original text. Equal offsets make it
// an insertion.
struct SourceEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};

// Other named children, such as comments, are left out, so positions in this list are argument
// positions with `self` counted.
std::vector<Node> parameter_list(Node function) {
    std::vector<Node> out;
    for (Node child : function.field("parameters").named_children()) {
        if (child.is("parameter") || child.is("self_parameter")) {
            out.push_back(child);
        }
    }
    return out;
}

// The function-pointer type, through `<Self as Trait>::...` for a trait impl's method.
Result<std::string> function_type_text(ReplaceCandidate const& candidate) {
    // A free function and a method of an inherent impl have no trait, and their signature is
    // printed as it stands.
    Node trait = candidate.impl_block ? candidate.impl_block.field("trait") : Node();
    if (!trait) {
        return rs::print(fn_pointer_type(candidate.function));
    }
    // The generated reader and installer go into an impl block without the trait, where a bare
    // `Self::Item` would be ambiguous. Naming the trait in such paths keeps the pointer type valid
    // there.
    auto rewrites = qualify_self_type_paths(candidate.function, rs::tokens_of(trait));
    auto copy = TRY(reparse_signature(signature_tokens(candidate.function, rewrites)));
    return rs::print(fn_pointer_type(copy.node));
}

// Lexing is a whole parse, and every replaced function repeats the same fixed items:
// the fixed text is lexed once with stand-in names where the function's own pieces
// go, and each varying piece (a function type, an impl head) once per distinct text.
Result<Tokens> lex_once(std::string const& text) {
    // Shared by all threads for the life of the process. A failed lex is not stored, so the same
    // text would be lexed again.
    static std::mutex lock;
    static std::map<std::string, Tokens, std::less<>> lexed;
    {
        std::lock_guard guard(lock);
        if (auto found = lexed.find(text); found != lexed.end()) {
            return found->second;
        }
    }
    // The lock is not held while lexing, so two threads may lex the same text at once. That costs
    // time but changes nothing: emplace keeps the first entry, and both callers get a copy of it.
    auto tokens = TRY(rs::lex(text));
    std::lock_guard guard(lock);
    return lexed.emplace(text, std::move(tokens)).first->second;
}

// The installer swaps a pointer in only while the slot is null and returns false if another is
// already there, so the first installation stays. Its Release store pairs with the reader's
// Acquire load. The transmute in the reader holds only because both items take the same
// `__fnr_piece_type` and the same slot.
constexpr std::string_view k_installer_items =
    "#[doc(hidden)] #[inline(always)] #[allow(unsafe_code, dead_code, clippy::all)] pub fn __fnr_piece_reader() -> "
    "::std::option::Option<__fnr_piece_type> { let installed = crate::__REPLACE[__fnr_piece_slot]"
    ".load(::std::sync::atomic::Ordering::Acquire); if installed.is_null() { ::std::option::Option::None } "
    "else { ::std::option::Option::Some(unsafe { ::std::mem::transmute::<*mut (), __fnr_piece_type>(installed) }) } } "
    "#[doc(hidden)] #[inline] #[allow(dead_code, non_snake_case, clippy::all)] pub fn __fnr_piece_installer(replacement: "
    "__fnr_piece_type) -> bool { crate::__REPLACE[__fnr_piece_slot].compare_exchange(::std::ptr::null_mut(), "
    "replacement as *mut (), ::std::sync::atomic::Ordering::Release, ::std::sync::atomic::Ordering::Relaxed,).is_ok() "
    "}";
// The head has no place for a trait, so the items become inherent and can be called as
// `Self::...`.
constexpr std::string_view k_impl_items = "impl __fnr_piece_head { __fnr_piece_items }";

// The fixed tokens with each stand-in name replaced by its tokens.
Tokens spliced(Tokens const& fixed, std::map<std::string_view, Tokens const*> const& pieces) {
    Tokens out;
    for (auto const& token : fixed) {
        auto piece = token.kind == rs::TokenKind::Ident ? pieces.find(token.text) : pieces.end();
        if (piece == pieces.end()) {
            out.push_back(token);
        } else {
            rs::append_tokens(out, *piece->second);
        }
    }
    return out;
}

Result<std::string> generated_items(ReplaceCandidate const& candidate, std::uint64_t slot, std::string const& reader,
                                    std::string const& installer) {
    auto const type = TRY(lex_once(TRY(function_type_text(candidate))));
    Tokens const reader_token{rs::ident(reader)};
    Tokens const installer_token{rs::ident(installer)};
    // The suffix gives the index its type: slot 7 is written as `7usize`.
    Tokens const slot_token{rs::literal(fmt::format("{}usize", slot))};
    auto items = spliced(TRY(lex_once(std::string(k_installer_items))), {{"__fnr_piece_reader", &reader_token},
                                                                         {"__fnr_piece_type", &type},
                                                                         {"__fnr_piece_installer", &installer_token},
                                                                         {"__fnr_piece_slot", &slot_token}});
    if (Node block = candidate.impl_block) {
        Node generics = block.field("type_parameters");
        // The where clause is found by its kind among the block's children; it stays null when the
        // impl has none.
        Node where = Node();
        for (Node child : block.named_children()) {
            if (child.is("where_clause")) {
                where = child;
            }
        }
        // For `impl<T> Draw for Foo<T> where T: Clone` the head is `<T> Foo<T> where T: Clone`:
        // the impl's generics and bounds stay and the trait is dropped. Without them the type
        // parameters in the signature would be undeclared.
        auto head = TRY(lex_once(fmt::format("{} {} {}", generics ? rs::print(generics) : std::string(),
                                             rs::print(block.field("type")), where ? rs::print(where) : std::string())));
        // The finished items are themselves a piece here. The new list is built in full before it
        // is assigned, so reading `items` in the same statement is sound.
        items = spliced(TRY(lex_once(std::string(k_impl_items))),
                        {{"__fnr_piece_head", &head}, {"__fnr_piece_items", &items}});
    }
    return rs::print(items);
}

// Byte ranges of comments, string and character literals, where `replaced!(` is text.
std::vector<std::pair<std::size_t, std::size_t>> quiet_ranges(Node root) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // A std::function, because the lambda has to call itself. Once a comment or literal is
    // recorded its children are not visited, since its range already covers them.
    std::function<void(Node)> visit = [&](Node node) {
        std::string_view kind = node.kind();
        if (kind == "line_comment" || kind == "block_comment" || kind == "string_literal" ||
            kind == "raw_string_literal" || kind == "char_literal") {
            out.emplace_back(node.start_byte(), node.end_byte());
            return;
        }
        for (Node child : node.children()) {
            visit(child);
        }
    };
    visit(root);
    return out;
}

// The installers of `write_replacement_installers`, over the text's own tree when the
// caller has it (parsed from this very text under the file's name), else parsed here.
Result<std::optional<std::string>> installers_text(fs::path const& file, std::string_view text,
                                                   rs::SourceFile const* tree,
                                                   std::vector<ReplaceCandidate> const& candidates,
                                                   std::uint64_t& slot_counter) {
    // No value means the file stays as it is. This comes before any other work, so a file without
    // candidates is not searched for `replaced!(` and takes no slot.
    if (candidates.empty()) {
        return std::optional<std::string>();
    }
    std::string const path = file.string();
    auto starts = line_starts(text);
    // All offsets refer to the original text. Nothing is applied until the edits are sorted, so
    // they can be collected in any order.
    std::vector<SourceEdit> edits;
    std::set<std::pair<std::string, std::string>> seen;
    std::map<std::string, std::string> free_readers;

    for (auto const& candidate : candidates) {
        // Slots follow the order of the candidates, one each. The pass relies on this when it
        // reserves a block of numbers for a module by its candidate count.
        std::uint64_t slot = slot_counter++;
        Node function = candidate.function;
        std::string name = unraw_ident_text(function.field("name").text());
        std::optional<std::string_view> trait;
        if (candidate.trait_name) {
            trait = candidate.trait_name.text();
        }
        std::string installer = installer_ident(trait, function);
        // The slot number makes the reader's name differ from every other reader in the crate.
        std::string reader = fmt::format("__fnr_read_slot_{}", slot);
        std::string display = replace_display_path(candidate.module, candidate.impl_block, function.field("name").text());
        std::string key = name;
        if (candidate.impl_block) {
            // The installer's name carries the trait, so `Foo::run` and the `run` of a trait on
            // `Foo` are different keys. Free functions are known by their name alone.
            key = fmt::format("{}::{}", erased_type_text(candidate.impl_block.field("type")), installer);
        } else {
            free_readers[name] = reader;
        }
        // Two equal keys would put two installers of one name in the same scope, which Rust
        // rejects, so the pass stops here with a message that names the function.
        if (!seen.insert({candidate.module, key}).second) {
            return fail("{}: {} is declared twice in one module: one of them can't be replaced", path, display);
        }

        std::vector<std::string> arguments;
        std::string prologue;
        std::vector<Node> parameters = parameter_list(function);
        // A replacement must receive each argument whole, so a parameter that is not a plain name
        // gets one. In `fn f(&self, (a, b): (u8, u8), _: u8)` the arguments become `self`,
        // `__fnr_p1` and `__fnr_p2`.
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            Node parameter = parameters[i];
            if (parameter.is("self_parameter")) {
                arguments.emplace_back("self");
                continue;
            }
            Node pattern = parameter.field("pattern");
            if (pattern.is("identifier")) {
                arguments.emplace_back(pattern.text());
                continue;
            }
            std::string plain = fmt::format("__fnr_p{}", i);
            arguments.push_back(plain);
            edits.push_back({pattern.start_byte(), pattern.end_byte(), plain});
            // The body still expects the names of the old pattern, so they are bound again: ` let
            // (a, b) = __fnr_p1;`. A `_` binds nothing and needs no let.
            if (!pattern.is("_")) {
                prologue += fmt::format(" let {} = {};", pattern.text(), plain);
            }
        }
        std::string call = candidate.impl_block ? fmt::format("Self::{}()", reader) : fmt::format("{}()", reader);
        // One byte past the opening brace, so the check runs before any statement of the body.
        std::size_t body_open = candidate.body.start_byte() + 1;
        // The prologue comes after the check because taking a pattern apart may move the argument,
        // which must still be whole when it is passed on. With slot 3 in an impl, the condition
        // reads `Some(__fnr) = Self::__fnr_read_slot_3()`.
        edits.push_back({body_open, body_open,
                         fmt::format(" if let ::std::option::Option::Some(__fnr) = {} {{ #[allow(unreachable_code)] "
                                     "return __fnr({}); }}{}",
                                     call, fmt::join(arguments, ", "), prologue)});

        std::string items = TRY(generated_items(candidate, slot, reader, installer));
        // The candidate gives the insertion point as line and column, which must be turned into a
        // byte offset like those of the other edits. The leading space keeps the items apart from
        // the token before them.
        std::size_t at = byte_offset_of(text, starts, candidate.line, candidate.column);
        edits.push_back({at, at, " " + items});
    }

    // Declared outside the branch because `tree` may point into it until the end of the function.
    rs::SharedFile parsed_here;
    if (tree == nullptr) {
        parsed_here = TRY(rs::parse_file(path, std::string(text)));
        tree = parsed_here.get();
    }
    // Uses of the macro become reader calls below, so its definition is taken out. A definition of
    // three lines leaves two newlines behind. Only items at the top level of the file are looked
    // at.
    for (auto const& item : rs::items_of(tree->root())) {
        if (item.node.is("macro_definition") && item.node.field("name").text() == "replaced") {
            std::size_t start = item.first.start_byte();
            std::size_t end = item.node.end_byte();
            edits.push_back({start, end, line_only_text(text.substr(start, end - start))});
        }
    }

    // `replaced!(name)` in code; comments and literals keep their text. Their ranges are
    // gathered only for a file that has the marker at all.
    // A comment or message that names the macro is no use of it, and must neither change nor fail the pass.
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> quiet_found;
    auto is_quiet = [&](std::size_t offset) {
        if (!quiet_found) {
            quiet_found = quiet_ranges(tree->root());
        }
        auto const& quiet = *quiet_found;
        return std::any_of(quiet.begin(), quiet.end(),
                           [&](auto const& range) { return offset >= range.first && offset < range.second; });
    };
    constexpr std::string_view marker = "replaced!(";
    for (std::size_t from = 0;;) {
        std::size_t at = text.find(marker, from);
        if (at == std::string_view::npos) {
            break;
        }
        // The name ends at the first closing parenthesis. If there is none, no later marker can
        // have one either, so the search ends.
        std::size_t close = text.find(')', at + marker.size());
        if (close == std::string_view::npos) {
            break;
        }
        if (is_quiet(at)) {
            // Goes on just past the marker and not past the parenthesis, which may lie beyond the
            // comment or literal, with real uses in between.
            from = at + marker.size();
            continue;
        }
        std::string_view name = text.substr(at + marker.size(), close - at - marker.size());
        // Spaces inside the parentheses don't count: `replaced!( run )` asks for `run`. The cast
        // matters because isspace is undefined for negative char values.
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) {
            name.remove_prefix(1);
        }
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
            name.remove_suffix(1);
        }
        auto reader = free_readers.find(std::string(name));
        // Only free functions that got a slot in this file are known here; methods are not
        // entered, so naming one fails.
        if (reader == free_readers.end()) {
            return fail("{}: replaced!({}): no replaceable free function of that name in this file", path, name);
        }
        // With slot 3 the whole call becomes `__fnr_read_slot_3().is_some()`, which is true once a
        // replacement is installed.
        edits.push_back({at, close + 1, fmt::format("{}().is_some()", reader->second)});
        from = close;
    }

    // The sort is stable so that insertions at one offset keep the order in which they were made,
    // and the output is the same on each run.
    std::stable_sort(edits.begin(), edits.end(), [](SourceEdit const& a, SourceEdit const& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        return (a.end > a.start) && !(b.end > b.start);
    });
    std::string out;
    std::size_t cursor = 0;
    for (auto const& edit : edits) {
        // The cursor is the end of the last replaced range. After an edit of 5..8, one starting at
        // 8 is fine, while one starting at 7 would touch bytes already dealt with and fails the
        // file.
        if (edit.start < cursor) {
            return fail("{}: overlapping staging edits", path);
        }
        out.append(text.substr(cursor, edit.start - cursor));
        out += edit.text;
        cursor = edit.end;
    }
    out.append(text.substr(cursor));
    return std::optional<std::string>(std::move(out));
}

}  // namespace

// Passes no tree, so the text is parsed when there are candidates. The counter ends past the slots
// used, ready for the next file of the same crate.
Result<std::optional<std::string>> write_replacement_installers(fs::path const& file, std::string_view text,
                                                                std::vector<ReplaceCandidate> const& candidates,
                                                                std::uint64_t& slot_counter) {
    return installers_text(file, text, nullptr, candidates, slot_counter);
}

namespace {

// A path that can't be examined counts as absent, so callers skip it rather than fail.
bool can_examine(fs::path const& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

}  // namespace

Result<std::vector<mod_source::WalkedModule>> game_module_file(fs::path const& source_folder,
                                                               mod_source::CfgGated cfg_gated) {
    // Every file is read with the game's generated module lists expanded, so modules
    // those lists declare are walked too.
    return mod_source::walk_crate_modules("varneth_client::game", source_folder / "game.rs", source_folder / "game",
                                          cfg_gated, parse_game_source_file);
}

// Walks from the crate's library file, with modules looked up beside it, and skips those gated by
// cfg.
Result<std::vector<mod_source::WalkedModule>> marked_crate_modules(fs::path const& root, std::string_view crate_name) {
    auto game = TRY(locate_game_crate(root, crate_name));
    return mod_source::walk_crate_modules(std::string(crate_name), game.library_file, game.library_file.parent_path(),
                                          mod_source::CfgGated::Skip);
}

Result<std::vector<MarkedFunction>> collect_marked_functions(fs::path const& root) {
    fs::path crates = root / "crates";
    std::error_code error;
    // A root without a `crates` folder has no marked functions; that is an empty result and no
    // failure.
    if (!fs::is_directory(crates, error)) {
        return std::vector<MarkedFunction>{};
    }
    fs::directory_iterator entries(crates, error);
    if (error) {
        return fail("{}: {}", crates.string(), error.message());
    }
    std::vector<MarkedFunction> marked;
    for (auto const& entry : entries) {
        if (!can_examine(entry.path() / "Cargo.toml")) {
            continue;
        }
        std::string name = crate_name_of(entry.path().filename().string());
        // The game crate needs no markers: the pass considers all its eligible functions.
        if (name == "varneth_client") {
            continue;
        }
        auto manifest = TRY(read_manifest(entry.path() / "Cargo.toml", ManifestMessage::ParserOnly));
        std::string const* lib_path = manifest_string(manifest, "lib", "path");
        // The manifest may name the library file; otherwise Cargo's default, `src/lib.rs`, is
        // used. A package with neither on disk has no library to change and is skipped.
        fs::path library = entry.path() / (lib_path != nullptr ? fs::path(*lib_path) : fs::path("src/lib.rs"));
        if (!can_examine(library)) {
            continue;
        }
        auto modules =
            TRY(mod_source::walk_crate_modules(name, library, library.parent_path(), mod_source::CfgGated::Skip));
        for (auto const& module : modules) {
            auto text = TRY(base::read_whole_file(module.file));
            // A plain text search spares the parse of files that can't hold the marker. A hit in a
            // comment just costs a parse.
            if (text.find("replaceable") == std::string::npos) {
                continue;
            }
            auto file = TRY(rs::parse_file(module.file.string(), std::move(text)));
            TRY(check_replaceable_markers(module.module, rs::items_of(file->root()), marked));
        }
    }
    auto order = [](MarkedFunction const& a, MarkedFunction const& b) {
        return std::tie(a.module, a.path, a.trait_text) < std::tie(b.module, b.path, b.trait_text);
    };
    // Directory order is not specified, so sorting makes the result repeatable. It also has to
    // come before unique, which drops only neighbouring duplicates.
    std::sort(marked.begin(), marked.end(), order);
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    return marked;
}

namespace {

// Whether a candidate is one of the marked functions: its path text is looked up among
// them in order, and the first with the same text has its flag set.
bool keep_expected_candidate(std::vector<MarkedFunction> const& marked, std::vector<bool>& flags,
                             ReplaceCandidate const& candidate) {
    std::string path = target_path_text(
        replace_display_path(candidate.module, candidate.impl_block, candidate.function.field("name").text()));
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i].path == path) {
            if (i < flags.size()) {
                flags[i] = true;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Filters in place and keeps the order, which later decides the slot numbers. Flags are set and
// never cleared, so one vector can collect matches over all modules and crates.
void retain_marked_candidates(std::vector<ReplaceCandidate>& candidates, std::vector<MarkedFunction> const& marked,
                              std::vector<bool>& flags) {
    std::vector<ReplaceCandidate> kept;
    for (auto& candidate : candidates) {
        if (keep_expected_candidate(marked, flags, candidate)) {
            kept.push_back(std::move(candidate));
        }
    }
    candidates = std::move(kept);
}

namespace {

// `marked` tells the two kinds of crate apart: when set, only marked functions get slots;
// otherwise every candidate does. The slot table is appended to `root_file`.
struct ReplaceCrate {
    fs::path root_file;
    std::vector<mod_source::WalkedModule> modules;
    bool marked = false;
};

// Whether the crate in `folder` reaches the game crate through path dependencies.
Result<bool> built_on_game_crate(fs::path const& folder, fs::path const& game_folder) {
    // Both sides are normalized the same way, because folders are compared as paths and not by
    // what is on disk.
    fs::path client = normalize_path(game_folder);
    std::vector<fs::path> stack{normalize_path(folder)};
    std::set<fs::path> visited;
    while (!stack.empty()) {
        fs::path at = std::move(stack.back());
        stack.pop_back();
        // Skips folders already seen, which keeps shared dependencies from being read twice and
        // ends the walk on a cycle.
        if (!visited.insert(at).second) {
            continue;
        }
        auto manifest = TRY(read_manifest(at / "Cargo.toml", ManifestMessage::WithPath));
        for (std::string_view table_name : {"dependencies", "build-dependencies"}) {
            auto const* entry = manifest.find(table_name);
            auto const* table = entry != nullptr ? entry->value.as_table() : nullptr;
            if (table == nullptr) {
                continue;
            }
            for (auto const& dependency : table->entries) {
                // A dependency given as a plain version string is no table, and one without `path`
                // lies outside the workspace's folders, so neither is followed.
                auto const* details = dependency.value.as_table();
                auto const* path_entry = details != nullptr ? details->find("path") : nullptr;
                auto const* path = path_entry != nullptr ? path_entry->value.as_string() : nullptr;
                if (path == nullptr) {
                    continue;
                }
                // Paths are relative to the manifest that names them: `../varneth-client` in
                // `/w/crates/a` gives `/w/crates/varneth-client`.
                fs::path dep = normalize_path(at / *path);
                if (dep == client) {
                    return true;
                }
                stack.push_back(dep);
            }
        }
    }
    return false;
}

// The items are nodes of the tree in `file`, so the two are kept together. `text` holds the same
// bytes, which the edits' offsets refer to.
struct ParsedModule {
    std::string text;
    mod_source::WalkedModule module;
    rs::SharedFile file;
    std::vector<rs::Item> items;
};

// What the pass makes of one module: its tally, its candidates, the crate's slot its
// first candidate takes, and its new text.
struct ModuleWork {
    ExclusionTally tally;
    std::vector<ReplaceCandidate> candidates;
    std::uint64_t first_slot = 0;
    Result<std::optional<std::string>> text = std::optional<std::string>();
};

}  // namespace

namespace {

// The file's full path once it is known to be a regular file inside the root with no
// link on the way there.
Result<fs::path> checked_target(fs::path const& root, fs::path const& file) {
    std::error_code error;
    fs::path base = normalize_path(fs::absolute(root, error));
    fs::path target = normalize_path(fs::absolute(file, error));
    // Compares whole path components, so `/w/stage2/x` is not taken to be inside `/w/stage`, as a
    // string prefix would suggest. The root itself is refused too, since nothing of the target is
    // left after it.
    auto mismatch = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (mismatch.first != base.end() || mismatch.second == target.end()) {
        return fail("{}: not a file inside the workspace {}", file.string(), root.string());
    }
    fs::path walk = base;
    // Looks at each step below the root without following it, because a linked folder halfway
    // would lead the write elsewhere. The root's own path is not checked for links.
    for (auto part = mismatch.second; part != target.end(); ++part) {
        walk /= *part;
        auto status = fs::symlink_status(walk, error);
        if (error) {
            return fail("{}: {}", walk.string(), error.message());
        }
        if (fs::is_symlink(status)) {
            return fail("{}: a link; the replace pass writes no file through a link", walk.string());
        }
    }
    // Only files that already exist are replaced; a missing one is refused as well.
    if (!fs::is_regular_file(fs::symlink_status(target, error))) {
        return fail("{}: not a regular file", file.string());
    }
    return target;
}

// Whole under its name at once; staging flushes the tree once when it ends, rather than
// paying a flush for each of hundreds of files.
Result<void> replace_whole(fs::path const& target, std::string_view text) {
    return base::write_file_atomic(target, text, {.sync_file = base::SyncFile::No, .sync_folder = base::SyncFolder::No});
}

}  // namespace

// Replaces a regular file inside the root, refusing links on the way and paths outside.
Result<void> write_inside_root(fs::path const& root, fs::path const& file, std::string const& text) {
    return replace_whole(TRY(checked_target(root, file)), text);
}

Result<void> write_files_inside_root(fs::path const& root, std::vector<FileText> const& files) {
    std::vector<fs::path> targets;
    std::optional<std::string> refused;
    // Stops at the first refused path. The files ahead of it are still written, as if the list
    // were handled one by one.
    for (auto const& file : files) {
        auto target = checked_target(root, file.path);
        if (!target) {
            refused = std::move(target.error());
            break;
        }
        targets.push_back(std::move(*target));
    }
    std::vector<Result<void>> written(targets.size());
    // `targets` holds the leading part of `files` in the same order, so one index serves both.
    // Each thread stores into its own element, and no lock is needed.
    for_each_index(targets.size(), work_threads_for(targets.size(), 16),
                   [&](std::size_t i) { written[i] = replace_whole(targets[i], *files[i].text); });
    for (auto& result : written) {
        TRY(std::move(result));
    }
    // Write failures are reported first, because they belong to files that stand before the
    // refused one.
    if (refused) {
        return fail("{}", *refused);
    }
    return {};
}

namespace {

// The crates of the marked functions, each once; views into their module paths.
std::set<std::string_view> path_crate_segments(std::vector<MarkedFunction> const& records) {
    std::set<std::string_view> crates;
    // The views point into `records`, which must outlive the set. The set's order also fixes the
    // order in which the crates are handled.
    for (auto const& record : records) {
        crates.insert(crate_segment(record.module));
    }
    return crates;
}

}  // namespace

Result<ReplacementSummary> apply_replace_pass(fs::path const& root, LineSink const& progress) {
    auto trait_names = TRY(workspace_trait_names(root));
    auto marked = TRY(collect_marked_functions(root));
    std::vector<bool> flags(marked.size(), false);
    fs::path source_folder = root / "crates" / "varneth-client" / "src";
    fs::path game_folder = root / "crates" / "varneth-client";

    std::vector<ReplaceCrate> crates;
    // The root file is `lib.rs`, though the walk starts at `game.rs`: the table must sit at the
    // crate root, where `crate::__REPLACE` finds it.
    crates.push_back({source_folder / "lib.rs", TRY(game_module_file(source_folder, mod_source::CfgGated::Skip)), false});
    for (std::string_view name : path_crate_segments(marked)) {
        auto located = TRY(locate_game_crate(root, name));
        // Checked before any module is parsed. The message gives the rule: a marked crate must sit
        // below the game crate.
        if (TRY(built_on_game_crate(located.folder, game_folder))) {
            return fail(
                "{}: it is built on varneth-client; a crate with #[varneth_mod_api_macros::replaceable] must sit below "
                "the game crate",
                name);
        }
        crates.push_back({located.library_file, TRY(marked_crate_modules(root, name)), true});
    }

    ReplacementSummary summary;
    std::map<fs::path, std::string> to_write;
    for (auto const& crate : crates) {
        CrateIndex index;
        ExclusionTally tally;
        std::vector<ParsedModule> parsed;
        for (auto const& module : crate.modules) {
            auto text = TRY(base::read_whole_file(module.file));
            auto file = TRY(rs::parse_file(module.file.string(), text));
            auto items = rs::items_of(file->root());
            // Every module has to be in the index before the first one is examined, because the
            // candidate rules are given the index of the whole crate.
            index_module(index, module.module, items);
            parsed.push_back({std::move(text), module, file, std::move(items)});
        }
        std::uint64_t slots = 0;
        std::uint64_t total = 0;
        std::uint64_t trait_methods = 0;
        std::map<fs::path, std::string> rewritten;
        TraitContext context{trait_names, index};
        // The modules are examined and rewritten on a few threads, each into its own
        // slot; the slots are taken in module order, so slot numbers, files, counts and
        // the first failure are those of one pass through the modules in order.
        std::vector<ModuleWork> work(parsed.size());
        unsigned threads = work_threads_for(parsed.size(), 8);
        for_each_index(parsed.size(), threads, [&](std::size_t i) {
            auto const& module = parsed[i];
            if (!crate.marked) {
                tally_exclusion_reasons(module.module.module, module.items, context, std::nullopt, work[i].tally);
            }
            collect_replaceable_candidates(module.module.module, module.items, context, work[i].candidates);
        });
        for (auto& module : work) {
            for (auto const& [reason, count] : module.tally) {
                tally[reason] += count;
            }
            if (crate.marked) {
                // Has to come before the counting, or functions without a marker would use up
                // slots.
                retain_marked_candidates(module.candidates, marked, flags);
            }
            for (auto const& candidate : module.candidates) {
                summary.paths.insert(target_path_text(replace_display_path(
                    candidate.module, candidate.impl_block, candidate.function.field("name").text())));
                ++total;
                trait_methods += candidate.trait_name ? 1 : 0;
            }
            // Modules with 2, 0 and 3 candidates start at slots 0, 2 and 2, and the crate has 5 in
            // all. These blocks don't overlap, so the threads below need no shared counter.
            module.first_slot = slots;
            slots += module.candidates.size();
        }
        for_each_index(parsed.size(), threads, [&](std::size_t i) {
            // Counts on a copy, so the module's own start stays as it was.
            std::uint64_t slot = work[i].first_slot;
            work[i].text = installers_text(parsed[i].module.file, parsed[i].text, parsed[i].file.get(),
                                           work[i].candidates, slot);
        });
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            auto text = TRY(std::move(work[i].text));
            if (text) {
                rewritten[parsed[i].module.file] = std::move(*text);
                ++summary.files;
            }
        }
        progress(fmt::format("replacement slots: {}: total={}, trait_methods={}", crate.root_file.string(), total,
                             trait_methods));
        if (!crate.marked) {
            progress(fmt::format("replacement exclusions (first rule, module-scope definitions): {}", tally_json(tally)));
        }
        // With no candidates no module got new text, so the crate needs neither a table nor a
        // write.
        if (total == 0) {
            continue;
        }
        std::string root_text;
        // The root file may itself be a module with candidates. Its new text must then be carried
        // on, since reading the file again would lose those edits.
        if (auto own = rewritten.find(crate.root_file); own != rewritten.end()) {
            root_text = std::move(own->second);
            rewritten.erase(own);
        } else {
            root_text = TRY(base::read_whole_file(crate.root_file));
        }
        // Rust lets no inner `allow` override `forbid`, but it does override `deny`. The generated
        // readers contain unsafe code under `#[allow(unsafe_code)]` and would not compile
        // otherwise.
        constexpr std::string_view forbid = "#![forbid(unsafe_code)]";
        if (auto at = root_text.find(forbid); at != std::string::npos) {
            root_text.replace(at, forbid.size(), "#![deny(unsafe_code)]");
        }
        root_text += slot_table_text(slots);
        rewritten[crate.root_file] = std::move(root_text);
        for (auto& [path, text] : rewritten) {
            to_write[path] = std::move(text);
        }
        summary.slots += total;
        ++summary.crates;
    }
    // A marker that matched no candidate is an error, so a function its author meant to be
    // replaceable is not passed over in silence. It fails before any file is written.
    for (std::size_t i = 0; i < marked.size() && i < flags.size(); ++i) {
        if (!flags[i]) {
            return fail("#[varneth_mod_api_macros::replaceable] on {}: {}", marked[i].path,
                        "no eligible function or method compiled by every build");
        }
    }
    // Every crate generated: only now does the staged copy change.
    std::vector<FileText> files;
    // Each entry points to the text held in the map, so `to_write` must stay unchanged until the
    // writing is done.
    for (auto const& [path, text] : to_write) {
        files.push_back({path, &text});
    }
    TRY(write_files_inside_root(root, files));
    return summary;
}

}  // namespace varneth::mod_api_gen
