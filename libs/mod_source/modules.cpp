/*
 * Walks a Rust crate's modules from the root file and returns each file found with its module name
 * and the cfg predicates gathered on the way down. `walk_crate_modules` pops a pending file from a
 * stack, reads and parses it, and hands its items to `scan_module_items`, which pushes the child
 * files onto that same stack. The attribute helpers decide what is skipped, which predicates are
 * recorded and which paths are taken. Predicates are kept as text and not evaluated, so
 * alternatives for different platforms can all appear in one result.
 */
#include "mod_source/modules.hpp"

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_source {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// The single meta item inside a list-form attribute's parentheses, parsed on its own.
std::optional<rs::Piece> list_argument(Attribute const& attribute) {
    Node arguments = attribute.arguments();
    if (!arguments || !arguments.text().starts_with('(')) {
        return std::nullopt;
    }
    // Cuts the outer parentheses, so `(test)` is parsed as `test`.
    std::string_view inner = arguments.text().substr(1, arguments.text().size() - 2);
    auto piece = rs::parse_meta(inner);
    if (!piece) {
        return std::nullopt;
    }
    return std::move(*piece);
}

bool names_test_predicate(Attribute const& attribute) {
    if (attribute.single_identifier() != "cfg") {
        return false;
    }
    auto argument = list_argument(attribute);
    if (!argument) {
        return false;
    }
    Attribute meta{Node(), argument->node, false};
    // Only a bare `test` matches. `cfg(not(test))` and `cfg(all(test, x))` hold lists, so they
    // don't mark test code and `cfg_texts` reports them.
    return meta.form() == rs::AttributeForm::Bare && meta.single_identifier() == "test";
}

}  // namespace

bool is_test_only(std::vector<Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        std::string_view name = attribute.single_identifier();
        if (name == "test" || name == "bench" || names_test_predicate(attribute)) {
            return true;
        }
    }
    return false;
}

bool is_cfg_attribute(std::vector<Attribute> const& attributes) {
    return std::any_of(attributes.begin(), attributes.end(), [](Attribute const& attribute) {
        return attribute.single_identifier() == "cfg" || attribute.single_identifier() == "cfg_attr";
    });
}

std::vector<std::string> cfg_texts(std::vector<Attribute> const& attributes) {
    std::vector<std::string> out;
    for (auto const& attribute : attributes) {
        if (attribute.single_identifier() != "cfg" || names_test_predicate(attribute)) {
            continue;
        }
        if (auto argument = list_argument(attribute)) {
            out.push_back(rs::print(argument->node));
        }
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> cfg_attr_path(Attribute const& attribute) {
    Node arguments = attribute.arguments();
    if (!arguments || !arguments.text().starts_with('(')) {
        return std::nullopt;
    }
    auto list = rs::parse_meta_list(arguments.text().substr(1, arguments.text().size() - 2));
    if (!list || list->second.empty()) {
        return std::nullopt;
    }
    std::string predicate = rs::print(list->second.front());
    // Element 0 is the predicate, so the search starts at 1. The first `path` with a string value
    // wins and `path = 3` is passed over; `cfg_attr(unix, path = "u.rs")` gives `unix` and `u.rs`.
    for (std::size_t i = 1; i < list->second.size(); ++i) {
        Attribute item{Node(), list->second[i], false};
        if (item.single_identifier() != "path" || !item.value()) {
            continue;
        }
        if (auto value = rs::string_value(item.value())) {
            return std::pair{predicate, *value};
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> cfg_attr_paths(std::vector<Attribute> const& attributes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& attribute : attributes) {
        if (attribute.single_identifier() == "cfg_attr") {
            if (auto pair = cfg_attr_path(attribute)) {
                out.push_back(std::move(*pair));
            }
        }
    }
    return out;
}

namespace {

std::optional<std::string> path_attribute(std::vector<Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        if (attribute.single_identifier() == "path" && attribute.value()) {
            if (auto value = rs::string_value(attribute.value())) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// The one string literal of `include!("...")`, or nothing.
std::optional<std::string> include_file(Node macro) {
    Node name = macro.field("macro");
    if (!name || !name.is("identifier") || name.text() != "include") {
        return std::nullopt;
    }
    for (Node child : macro.named_children()) {
        if (child.is("token_tree")) {
            auto inside = child.named_children();
            // Needs exactly one child, a literal: `include!(concat!("a", "b"))` gives nothing and
            // the scan ignores it.
            if (inside.size() == 1 && (inside[0].is("string_literal") || inside[0].is("raw_string_literal"))) {
                return rs::string_value(inside[0]);
            }
        }
    }
    return std::nullopt;
}

// The `error_code` overload gives false for a missing or unreadable path instead of throwing.
bool exists_as_file(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

void scan_module_items(ScanContext const& context, std::vector<PendingModule>& pending) {
    for (auto const& item : context.items) {
        bool is_module = item.node.is("mod_item");
        bool is_macro = item.node.is("macro_invocation");
        if (!is_module && !is_macro) {
            continue;
        }
        if (is_test_only(item.attributes)) {
            continue;
        }
        // Skipping the declaration also drops everything beneath it, since its files are never
        // pushed and its inline body never scanned.
        if (context.cfg_gated == CfgGated::Skip && is_cfg_attribute(item.attributes)) {
            continue;
        }
        if (is_macro) {
            if (auto file = include_file(item.node)) {
                // An included file adds items to the module that includes it, so it keeps that
                // module's name and folder; only the file differs.
                pending.push_back({context.module, context.include_folder / *file, context.module_folder, context.cfg});
            }
            continue;
        }
        std::string name(item.node.field("name").text());
        std::string child = context.module + "::" + name;
        std::vector<std::string> child_cfg = context.cfg;
        for (auto& text : cfg_texts(item.attributes)) {
            child_cfg.push_back(std::move(text));
        }
        auto path_value = path_attribute(item.attributes);
        // An inline body has no file of its own, so it is scanned at once and yields no record.
        // Its name still adds a folder level: `mod deep;` inside `mod inner` of `src/lib.rs` is
        // looked for at `src/inner/deep.rs`. The include folder stays that of the enclosing file,
        // because `include!` paths are relative to the file they stand in.
        if (Node body = item.node.field("body")) {
            fs::path folder = context.module_folder / (path_value ? *path_value : name);
            std::vector<rs::Item> items = rs::items_of(body);
            // The context refers to `items` without copying, so the vector must outlive the
            // recursive call.
            ScanContext nested{child, items, folder, folder, context.include_folder, child_cfg, context.cfg_gated};
            scan_module_items(nested, pending);
            continue;
        }
        if (path_value) {
            // A file named by `path` looks for its children beside itself: with `impl/x.rs`, `mod
            // c;` leads to `impl/c.rs`, not `impl/x/c.rs`.
            fs::path file = context.attribute_folder / *path_value;
            pending.push_back({child, file, file.parent_path(), child_cfg});
            continue;
        }
        auto chosen = cfg_attr_paths(item.attributes);
        if (!chosen.empty()) {
            // Each alternative becomes its own entry under the same module name, with its
            // predicate added, so `sys` can yield `u.rs` for `unix` and `w.rs` for `windows`.
            for (auto const& [predicate, path] : chosen) {
                fs::path file = context.attribute_folder / path;
                auto cfg = child_cfg;
                cfg.push_back(predicate);
                pending.push_back({child, file, file.parent_path(), std::move(cfg)});
            }
            continue;
        }
        fs::path flat = context.module_folder / (name + ".rs");
        // `name.rs` wins over `name/mod.rs`. When neither exists the second is pushed anyway and
        // the walk drops it. Children live under `name/` in both layouts.
        fs::path file = exists_as_file(flat) ? flat : context.module_folder / name / "mod.rs";
        pending.push_back({child, file, context.module_folder / name, child_cfg});
    }
}

Result<rs::SharedFile> parse_source(fs::path const& path, std::string text) {
    return rs::parse_file(path.string(), std::move(text));
}

namespace {

// Compares whole components, so `a/b/mod.rs` sorts before `a.rs` because `a` is less than `a.rs`.
// Comparing full strings would reverse them, as `.` sorts before `/`.
bool path_before(fs::path const& a, fs::path const& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](fs::path const& x, fs::path const& y) { return x.native() < y.native(); });
}

}  // namespace

Result<std::vector<WalkedModule>> walk_crate_modules(std::string const& root_module, fs::path const& root_file,
                                                     fs::path const& root_folder, CfgGated cfg_gated,
                                                     SourceReader const& reader) {
    std::vector<PendingModule> stack{{root_module, root_file, root_folder, {}}};
    std::vector<WalkedModule> records;
    while (!stack.empty()) {
        PendingModule entry = std::move(stack.back());
        stack.pop_back();
        // Applies to the root too: a missing root file gives an empty list. A file that exists but
        // can't be read or parsed ends the walk with an error.
        if (!exists_as_file(entry.file)) {
            continue;
        }
        auto text = TRY(base::read_whole_file(entry.file));
        auto file = TRY(reader(entry.file, std::move(text)));
        // A file can gate itself with `#![cfg(...)]`, which its declaration doesn't show, so the
        // skip rules run again on the inner attributes.
        auto inner = rs::inner_attributes(file->root());
        if (is_test_only(inner) || (cfg_gated == CfgGated::Skip && is_cfg_attribute(inner))) {
            continue;
        }
        std::vector<std::string> cfg = entry.cfg;
        // Predicates run from the outside in: those of the declaration come first, then the file's
        // own, and the children inherit both.
        for (auto& text_of : cfg_texts(inner)) {
            cfg.push_back(std::move(text_of));
        }
        fs::path folder = entry.file.parent_path();
        std::vector<rs::Item> items = rs::items_of(file->root());
        ScanContext context{entry.module, items, folder, entry.module_folder, folder, cfg, cfg_gated};
        // The scan only appends, so the entries from this index on are exactly the children of
        // this file.
        std::size_t before = stack.size();
        scan_module_items(context, stack);
        std::vector<fs::path> ancestors = entry.ancestors;
        ancestors.push_back(entry.file.lexically_normal());
        for (std::size_t i = before; i < stack.size(); ++i) {
            fs::path child = stack[i].file.lexically_normal();
            // Only the chain above a file is checked, so two separate modules may share one file.
            // Paths are normalized as text first, so `src/x/../lib.rs` matches `src/lib.rs`.
            if (std::find(ancestors.begin(), ancestors.end(), child) != ancestors.end()) {
                return fail("{}: circular modules", stack[i].file.string());
            }
            stack[i].ancestors = ancestors;
        }
        records.push_back({entry.module, entry.file, std::move(cfg)});
    }
    // The stack yields files in an order that depends on how they were pushed; sorting makes the
    // result independent of it for distinct files.
    std::stable_sort(records.begin(), records.end(),
                     [](WalkedModule const& a, WalkedModule const& b) { return path_before(a.file, b.file); });
    return records;
}

}  // namespace varneth::mod_source
