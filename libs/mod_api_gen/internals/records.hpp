// The records of one internals run: the builder that carries the whole run (the files
// opened, the cfg predicates around the current item, the entries and references
// collected, the flags), one record per opened source file with the edits waiting for
// it, and one entry per collected internal or shape. Entries and references are keyed
// by (path, kind, cfg text), so a cfg-gated pair of one item stays two entries and a
// second recording under one key replaces the first.
// Thread rule: one builder belongs to one run on one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "mod_api_gen/internals/references.hpp"
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

struct InternalEntry {
    std::string path;
    std::string cfg;  // empty when the item is not cfg-gated
    std::string signature;
    std::string hash;
    std::string kind;
    std::optional<std::string> opaque_reason;
    std::map<std::string, std::string> refs;  // written path -> full path
    bool shape_only = false;
    bool operator==(InternalEntry const&) const = default;
};

// One source file opened by the run; its position in the builder's list names it.
struct SourceFile {
    std::filesystem::path path;
    std::string text;  // after the module-list expansion
    std::vector<std::size_t> line_starts;
    rust_syntax::SharedFile parsed;
    std::map<std::size_t, std::pair<std::size_t, std::string>> widenings;    // start -> (end, label)
    std::map<std::size_t, std::pair<std::size_t, std::string>> replacements;  // start -> (end, text)
};

using InternalKey = std::tuple<std::string, std::string, std::string>;  // path, kind, cfg

struct InternalReferences {
    std::string module;
    std::set<std::string> paths;
    std::set<std::string> type_params;
    bool operator==(InternalReferences const&) const = default;
};

struct InternalsBuilder {
    std::vector<SourceFile> files;
    std::map<std::filesystem::path, std::size_t> file_positions;  // path -> its place in `files`
    std::vector<std::string> cfg_stack;
    std::map<InternalKey, InternalEntry> entries;
    std::map<InternalKey, InternalReferences> references;
    bool widen_only = false;
    bool mark_deprecated = false;
    std::set<std::string> trait_owner_paths;
};

// The cfg stack followed by the attributes' cfg predicates: "" for none, the one text
// alone, else "all(a, b)".
std::string item_cfg_text(std::vector<std::string> const& cfg_stack,
                          std::vector<rust_syntax::Attribute> const& attributes);

// Records one internal (nothing while the builder only widens): its cfg text from the
// stack and its attributes, the signature printed from its tokens with its SHA-256, and
// the references the collector found.
void record_internal(InternalsBuilder& builder, std::string const& module_path, std::string const& path,
                     std::string const& kind, std::vector<rust_syntax::Attribute> const& attributes,
                     rust_syntax::Tokens const& signature, ReferenceCollector references);

}  // namespace varneth::mod_api_gen
