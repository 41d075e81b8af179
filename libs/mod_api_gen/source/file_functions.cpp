/*
 * Names the functions of a parsed file by path text and records where each one lies, then later
 * checks a mixin target against such records. Collection walks the items, descending into inline
 * modules and impl blocks, and stores byte spans with digests of those bytes. Resolution looks a
 * target up in the finished index, reads the listed file again and hashes the same span. The two
 * halves agree only while both hash the raw file bytes in the same way.
 */
#include "mod_api_gen/source/file_functions.hpp"

#include <fmt/core.h>

#include "base/digest.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_source/modules.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// Used both for recording and for checking, so a change here makes indexes already written fail to
// match.
std::string sha256_hex(std::string_view bytes) { return base::digest_hex(base::DigestKind::Sha256, bytes); }

// The record of the function whose text runs from `start` to `end` (its outer attributes
// and doc comments included); `function` gives the signature that is hashed.
Function make_function_record(FileContext const& context, std::uint64_t start, std::uint64_t end, Node function,
                              RecordDigests digests) {
    Function record;
    record.module = context.module;
    record.file = context.file;
    record.start = start;
    record.end = end;
    // Without digests both hash fields keep their default values, so such a record is no use for
    // checking a source.
    if (digests == RecordDigests::Yes) {
        // The signature is hashed from its printed tokens, the whole function from its raw bytes.
        // The offsets count from the start of the file, so `context.text` must be the very text
        // the tree was parsed from.
        record.signature_hash = sha256_hex(rs::print(signature_tokens(function)));
        record.sha256 = sha256_hex(context.text.substr(start, end - start));
    }
    return record;
}

void add_function(rs::Item const& item, std::string const& path, std::string const& module, Node impl_block,
                  FileContext const& context, FoundFunctions& found, RecordDigests digests) {
    // Functions sharing a path are appended, not overwritten; the index builder relies on seeing
    // more than one to refuse the path as ambiguous. The span starts at the item's first attribute
    // or doc comment, not at `fn`.
    found[path].push_back({item.node, module, impl_block,
                           make_function_record(context, item.first.start_byte(), item.node.end_byte(), item.node,
                                                digests)});
}

}  // namespace

// Only items of the file, of inline modules and of impl blocks are reached; functions nested in
// another function's body are not.
void collect_function_candidates(std::string const& module, std::vector<rs::Item> const& items,
                                 FileContext const& context, FoundFunctions& found, RecordDigests digests) {
    for (auto const& item : items) {
        if (item.node.is("function_item")) {
            add_function(item, fmt::format("{}::{}", module, item.node.field("name").text()), module, Node(), context,
                         found, digests);
        } else if (item.node.is("mod_item")) {
            // Test modules are left out; a test function itself is a function like any other.
            if (Node body = item.node.field("body"); body && !mod_source::is_test_only(item.attributes)) {
                std::string inner = fmt::format("{}::{}", module, item.node.field("name").text());
                // The context is passed on unchanged, so a record keeps the file's module while
                // the found function carries the inline one: for `mod a` in `g`, that is `g`
                // against `g::a`.
                collect_function_candidates(inner, rs::items_of(body), context, found, digests);
            }
        } else if (item.node.is("impl_item")) {
            Node body = item.node.field("body");
            if (!body) {
                continue;
            }
            // Without generic arguments, `impl Foo<A>` and `impl Foo<B>` give the same prefix, so
            // equally named methods of both end up under one path.
            std::string type = stripped_text(rs::print(item.node.field("type")));
            Node trait = item.node.field("trait");
            // In module `m`, `impl fmt::Display for Wrapper<T>` gives `m::<Wrapper as Display>`,
            // and its method becomes `m::<Wrapper as Display>::fmt`.
            std::string prefix = trait ? fmt::format("{}::<{} as {}>", module, type, trait_last_segment(trait).name.text())
                                       : fmt::format("{}::{}", module, type);
            for (auto const& member : rs::items_of(body)) {
                if (member.node.is("function_item")) {
                    add_function(member, fmt::format("{}::{}", prefix, member.node.field("name").text()), module,
                                 item.node, context, found, digests);
                }
            }
        }
    }
}

Result<void, MixinFailure> resolve_mixin_target(FunctionList const& index, std::filesystem::path const& root,
                                                std::string_view target) {
    auto refuse = [](MixinCode code, std::string why) { return tl::unexpected(MixinFailure{code, std::move(why)}); };
    std::string key = target_path_text(target);
    // A key without `::` is taken whole as the crate name, since `substr` accepts `npos` as a
    // length.
    std::string crate = key.substr(0, key.find("::"));
    if (!index.crates.contains(crate)) {
        return refuse(MixinCode::TargetMissing, fmt::format("no crate `{}` in the game's source", crate));
    }
    // Looked up before the listed functions, so a refused path gets its recorded reason instead of
    // the general "no function" answer.
    if (auto refused = index.refused.find(key); refused != index.refused.end()) {
        return refuse(refused->second.code, refused->second.why);
    }
    auto listed = index.functions.find(key);
    if (listed == index.functions.end()) {
        if (crate != "varneth_client") {
            return refuse(MixinCode::NotReplaceable,
                          "a function below the game crate takes a replacement only when it carries "
                          "#[varneth_mod_api_macros::replaceable]; ask for it in an issue or pull request on the game");
        }
        return refuse(MixinCode::TargetMissing,
                      fmt::format("no function `{}` in this game build's function index ({})", key, k_functions_json));
    }
    Function const& function = listed->second;
    // The path comes from the index, so its form is checked before anything is opened.
    if (!is_plain_source_path(function.file)) {
        return refuse(MixinCode::Source, fmt::format("{} names `{}`, which is not a path inside the game's source",
                                                     k_functions_json, function.file));
    }
    auto bytes = read_beneath(root, function.file);
    if (!bytes) {
        return refuse(MixinCode::Source, fmt::format("{}: {}", function.file, bytes.error()));
    }
    // Must come before the hashing: a start past the end would wrap the unsigned length, and one
    // past the file's size makes `substr` throw. A span of 40..90 in a 70-byte file is refused
    // here.
    if (function.start > function.end || function.end > bytes->size()) {
        return refuse(MixinCode::Source,
                      fmt::format("{} has no bytes {}..{}: it is not the source this game build's {} describes",
                                  function.file, function.start, function.end, k_functions_json));
    }
    // Only the span is compared. An edit behind the function goes unnoticed, while one that shifts
    // it puts other bytes under the recorded offsets.
    if (sha256_hex(std::string_view(*bytes).substr(function.start, function.end - function.start)) != function.sha256) {
        return refuse(MixinCode::Source,
                      fmt::format("{} bytes {}..{} differ from this game build's {}: the source is not the build's",
                                  function.file, function.start, function.end, k_functions_json));
    }
    return {};
}

}  // namespace varneth::mod_api_gen
