// The module files of a Rust crate as the generator reads them, without asking the
// compiler: child modules found through `mod` declarations (file names, `path`
// attributes, `cfg_attr` paths), item-level `include!` files, and the attribute rules
// the generator shares (test code, cfg predicates as text).
// Thread rule: plain functions; the walk reads files on the caller's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_source {

namespace fs = std::filesystem;
using rust_syntax::Attribute;

// True when an attribute named `test` or `bench`, or `cfg(test)`, marks test code.
bool is_test_only(std::vector<Attribute> const& attributes);
// True when any attribute is named `cfg` or `cfg_attr`.
bool is_cfg_attribute(std::vector<Attribute> const& attributes);
// The predicates of the `cfg` attributes as printed tokens (`not (test)`), `cfg(test)` left out.
std::vector<std::string> cfg_texts(std::vector<Attribute> const& attributes);
// The predicate text and path of a `cfg_attr(predicate, path = "...")`.
std::optional<std::pair<std::string, std::string>> cfg_attr_path(Attribute const& attribute);
std::vector<std::pair<std::string, std::string>> cfg_attr_paths(std::vector<Attribute> const& attributes);

// One module file waiting to be read.
struct PendingModule {
    std::string module;
    fs::path file;
    fs::path module_folder;
    std::vector<std::string> cfg;
    // The files of the modules above it, so that a `#[path]` back to one of them is
    // refused instead of walked forever; filled by the walk.
    std::vector<fs::path> ancestors = {};
};

enum class CfgGated { Keep, Skip };

struct ScanContext {
    std::string module;
    std::vector<rust_syntax::Item> const& items;
    fs::path attribute_folder;
    fs::path module_folder;
    fs::path include_folder;
    std::vector<std::string> cfg;
    CfgGated cfg_gated = CfgGated::Keep;
};

// Pushes an entry for each child module file and `include!` file the items declare.
void scan_module_items(ScanContext const& context, std::vector<PendingModule>& pending);

// One module file found by the walk.
struct WalkedModule {
    std::string module;
    fs::path file;
    std::vector<std::string> cfg;
    bool operator==(WalkedModule const&) const = default;
};

// Reads one module file into a tree: the text and its path in, the tree or the
// sentence out. The game's reader expands its generated module lists here.
using SourceReader = std::function<Result<rust_syntax::SharedFile>(fs::path const&, std::string)>;
// A plain parse, with failures as "{path}: {message}".
Result<rust_syntax::SharedFile> parse_source(fs::path const& path, std::string text);

// The module files below a root file, sorted by path component by component. Test
// modules are left out; with CfgGated::Skip so are cfg-gated ones. A missing file is no
// module and no error. A module file that names one of its own ancestors fails with
// "{path}: circular modules".
Result<std::vector<WalkedModule>> walk_crate_modules(std::string const& root_module, fs::path const& root_file,
                                                     fs::path const& root_folder, CfgGated cfg_gated,
                                                     SourceReader const& reader = parse_source);

}  // namespace varneth::mod_source
