/*
 * Builds the index of a game source's internals in phases that share one InternalsBuilder, which
 * holds the opened files with their pending edits, the entries, and the references still to
 * follow. The game's own modules come first, then the listed requests and the modules with marked
 * functions, then trait owners, outside shapes, opaque shapes and the deprecation allowances. Each
 * phase reads what the earlier ones recorded, so their order is fixed. Nothing is written while
 * indexing; rendering and writing are separate steps that run after every phase has succeeded.
 */
#include "mod_api_gen/internals/internals_index.hpp"

#include <fmt/core.h>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/internals/collection.hpp"
#include "mod_api_gen/internals/edits.hpp"
#include "mod_api_gen/internals/references.hpp"
#include "mod_api_gen/internals/resolution.hpp"
#include "mod_api_gen/internals/source_index.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/work_threads.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;
namespace rs = rust_syntax;

namespace {

constexpr std::string_view k_marker = "#[varneth_mod_api_macros::replaceable]";

std::string first_segment_of(std::string_view path) { return std::string(crate_segment(path)); }

// The cast to unsigned char is needed because std::isspace is undefined for negative values, which
// a plain char holding a non-ASCII byte can have. Text of whitespace alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The trait between " as " and the closing bracket of "m::<T as R>::f".
std::optional<std::string> parse_qualified_target(std::string_view target) {
    // Each search starts where the previous one matched. For "varneth_core::imp::<A as Go>::go"
    // the matches are at 17, 21 and 27, so the result is the 2 characters from 25, "Go". A failed
    // search restarts the next at 0 only to keep the offset valid; the check below then rejects
    // the target.
    auto open = target.find("::<");
    auto as = target.find(" as ", open == std::string_view::npos ? 0 : open);
    auto close = target.find('>', as == std::string_view::npos ? 0 : as);
    if (open == std::string_view::npos || as == std::string_view::npos || close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(target.substr(as + 4, close - as - 4));
}

// Phase 1: the game's `game` tree and its entry module, whole.
//
// Indexing a module's items edits only that module's file and records entries, where a
// later recording under one key replaces an earlier one. So when every module has a file
// of its own, the modules are indexed on a few threads, each into a builder of its own
// holding just its file, and the builders are folded back in module order: the same
// files, edits and entries as one pass in order.
Result<void> index_game_modules(InternalsBuilder& builder, fs::path const& root) {
    fs::path source = root / "crates" / "varneth-client" / "src";
    auto modules = TRY(game_module_file(source, mod_source::CfgGated::Keep));
    // The entry module isn't part of the `game` tree, so it is added by hand and indexed like the
    // others.
    modules.push_back({"varneth_client::entry", source / "entry.rs", {}});
    std::vector<std::size_t> positions;
    for (auto const& module : modules) {
        positions.push_back(TRY(open_source_file(builder, module.file)));
    }
    std::set<std::size_t> distinct(positions.begin(), positions.end());
    // The threaded path moves each file out of the builder, which works only if no two modules
    // share a file. Shards also start with an empty cfg stack and without widen_only, so a builder
    // that has either set takes the pass in order.
    if (distinct.size() != positions.size() || !builder.cfg_stack.empty() || builder.widen_only) {
        for (std::size_t i = 0; i < modules.size(); ++i) {
            for (auto const& item : rs::items_of(builder.files[positions[i]].parsed->root())) {
                index_item(builder, positions[i], modules[i].module, item, true);
            }
        }
        builder.cfg_stack.clear();
        return {};
    }
    std::vector<InternalsBuilder> shards(modules.size());
    // Each call touches just its own shard and its own, distinct place in builder.files, so no
    // lock is needed. The shard holds a single file, which is why index_item gets position 0 here
    // and not positions[i].
    for_each_index(modules.size(), work_threads_for(modules.size(), 16), [&](std::size_t i) {
        InternalsBuilder& shard = shards[i];
        shard.mark_deprecated = builder.mark_deprecated;
        shard.files.push_back(std::move(builder.files[positions[i]]));
        for (auto const& item : rs::items_of(shard.files.front().parsed->root())) {
            index_item(shard, 0, modules[i].module, item, true);
        }
    });
    // Files return to the places they were moved from, so positions handed out earlier stay valid.
    // Folding in module order with insert_or_assign lets the later module win a shared key,
    // whichever thread finished first.
    for (std::size_t i = 0; i < modules.size(); ++i) {
        builder.files[positions[i]] = std::move(shards[i].files.front());
        for (auto& [key, entry] : shards[i].entries) {
            builder.entries.insert_or_assign(key, std::move(entry));
        }
        for (auto& [key, references] : shards[i].references) {
            builder.references.insert_or_assign(key, std::move(references));
        }
    }
    builder.cfg_stack.clear();
    return {};
}

// Phase 4: the traits replaceable methods implement, made reachable with their modules.
Result<void> widen_trait_owners(InternalsBuilder& builder, fs::path const& root,
                                std::vector<MarkedFunction> const& marked) {
    auto index = TRY(read_workspace_crates(root));
    std::map<std::string, MarkedFunction const*> owners;
    for (auto const& record : marked) {
        if (!record.trait_text) {
            continue;
        }
        auto refuse = [&](std::string_view why) { return fail("{} on {}: {}", k_marker, record.path, why); };
        std::string crate = first_segment_of(record.module);
        // A crate that the workspace index doesn't list is looked up by name and added, so that
        // the paths below can be resolved in it.
        if (!index.crates.contains(crate)) {
            index.crates[crate] = TRY(locate_game_crate(root, crate)).library_file;
        }
        auto trait = parse_qualified_target(record.path);
        if (!trait) {
            return refuse("cannot resolve the trait owner's declaration");
        }
        VisitedPaths visited;
        auto first = TRY(resolve_path(index, record.module, *trait, visited));
        std::string const prefix = crate + "::";
        // The trait must resolve to exactly one path inside the crate of the marked method. A
        // trait from a dependency, or a name that leads nowhere, ends the run with the refusal.
        if (first.size() != 1 || !first.begin()->first.starts_with(prefix)) {
            return refuse("cannot resolve the trait owner's declaration");
        }
        VisitedPaths again;
        // The trait as written on the record may lead to further paths. Those in the same crate
        // become candidates too, the others are passed over without an error.
        auto second = TRY(resolve_path(index, record.module, *record.trait_text, again));
        std::vector<std::string> candidates{first.begin()->first};
        for (auto const& [path, imported] : second) {
            if (path.starts_with(prefix)) {
                candidates.push_back(path);
            }
        }
        for (auto const& candidate : candidates) {
            // A trait declared beside its method needs no owner: varneth_core::imp::Go cuts to
            // varneth_core::imp, which equals record.module. Keying by path widens a trait once
            // even if several methods name it; the last such record is the one an error names.
            auto cut = candidate.rfind("::");
            if (cut != std::string::npos && candidate.substr(0, cut) != record.module) {
                owners[candidate] = &record;
            }
        }
    }
    // Set for the owner walks alone and cleared before the next phase. An early return leaves it
    // set, which does no harm because the caller drops the builder with the error.
    builder.widen_only = true;
    for (auto const& [owner, record] : owners) {
        if (auto widened = resolve_internal_path(builder, root, owner, false); !widened) {
            return fail("{} on {}: cannot widen {}: {}", k_marker, record->path, owner, widened.error());
        }
        std::string path = owner;
        builder.trait_owner_paths.insert(path);
        // Adds the modules above the trait but not the crate root. For varneth_core::a::b::Go the
        // cuts give varneth_core::a::b, varneth_core::a and varneth_core; the last has no "::" and
        // is not inserted, and the next search ends the loop.
        for (auto cut = path.rfind("::"); cut != std::string::npos; cut = path.rfind("::")) {
            path.resize(cut);
            if (path.find("::") != std::string::npos) {
                builder.trait_owner_paths.insert(path);
            }
        }
    }
    builder.widen_only = false;
    return {};
}

// Whatever is not an enum, struct or trait counts as "type", the kind whose references
// collect_shapes follows even when it is already recorded.
std::string_view type_kind_text(rs::Node node) {
    if (node.is("enum_item")) return "enum";
    if (node.is("struct_item")) return "struct";
    if (node.is("trait_item")) return "trait";
    return "type";
}

// The references of a signature copy: the copy read back, or the declaration itself
// when it does not read.
ReferenceCollector copy_references(rs::Tokens const& copy, rs::Item const& original) {
    // Reading the printed copy back limits the names to those the recorded signature shows. The
    // original declaration can name more, so it is only the fallback.
    ReferenceCollector collector;
    if (auto piece = rs::parse_item(rs::print(copy))) {
        collector.walk_item(piece->node);
    } else {
        collector.walk_item(original.node);
    }
    return collector;
}

// Phase 5: the outside types the collected signatures name, followed until none is new.
Result<void> collect_shapes(InternalsBuilder& builder, fs::path const& root) {
    auto index = TRY(read_workspace_crates(root));
    std::set<InternalKey> aliases_followed;
    // The references are a work list: recording a shape can add new ones, and the loop ends once
    // none are left. Extracting the node takes it out of the map while keeping it alive, so `key`
    // and `references` stay valid through the insertions below.
    while (!builder.references.empty()) {
        auto node = builder.references.extract(builder.references.begin());
        InternalKey const& key = node.key();
        InternalReferences const& references = node.mapped();
        for (auto const& path : references.paths) {
            // Self and the item's own type parameters name no outside type. Only the first segment
            // is compared, so with a parameter T both `T` and `T::Item` are skipped.
            if (path == "Self" || references.type_params.contains(first_segment_of(path))) {
                continue;
            }
            VisitedPaths visited;
            auto found = TRY(resolve_path(index, references.module, path, visited));
            // A written path is recorded on the entry only when it has a single meaning, such as
            // "Pos" for varneth_core::Pos. An ambiguous path adds no ref, though each of its
            // targets is still considered as a shape below.
            if (found.size() == 1 && found.begin()->second) {
                if (auto entry = builder.entries.find(key); entry != builder.entries.end()) {
                    entry->second.refs[path] = found.begin()->first;
                }
            }
            for (auto const& [full, imported] : found) {
                auto types = index.types.find(full);
                if (types == index.types.end()) {
                    continue;
                }
                for (auto const& definition : types->second) {
                    std::string kind(type_kind_text(definition.item.node));
                    std::string cfg = item_cfg_text(definition.cfg, definition.item.attributes);
                    InternalKey shape{full, kind, cfg};
                    if (kind != "type") {
                        // The game's own structs, enums and traits don't become shapes here, and a
                        // type already recorded is not recorded again. Aliases skip the first
                        // test, so a game alias can still be added.
                        if (full.starts_with("varneth_client::") || builder.entries.contains(shape)) {
                            continue;
                        }
                    } else if (builder.entries.contains(shape)) {
                        // An alias that is already recorded is walked once more to reach the types
                        // behind it. aliases_followed keeps this to one time, without which two
                        // aliases naming each other would never let the loop end; references still
                        // waiting under the key are left in place.
                        if (aliases_followed.insert(shape).second && !builder.references.contains(shape)) {
                            ReferenceCollector collector;
                            collector.walk_item(definition.item.node);
                            builder.references[shape] = {definition.module, std::move(collector.paths),
                                                         std::move(collector.type_params)};
                        }
                        continue;
                    }
                    // The stack takes the cfg conditions around the definition, so that the entry
                    // is recorded under the same key as `shape`. The entries.at call below depends
                    // on that match.
                    builder.cfg_stack = definition.cfg;
                    auto copy = signature_copy(definition.item).value_or(rs::Tokens{});
                    record_internal(builder, definition.module, full, kind, definition.item.attributes, copy,
                                    copy_references(copy, definition.item));
                    builder.entries.at(shape).shape_only = true;
                    if (kind == "type") {
                        // The references of this alias went in with the entry, so a later meeting
                        // must not queue them again.
                        aliases_followed.insert(shape);
                    }
                }
            }
        }
    }
    builder.cfg_stack.clear();
    return {};
}

// Phase 6: shapes of crates the game doesn't always depend on stay opaque.
Result<void> settle_opaque_shapes(InternalsBuilder& builder, fs::path const& root) {
    std::vector<std::string> shapes;
    for (auto const& [key, entry] : builder.entries) {
        bool type = entry.kind == "enum" || entry.kind == "struct";
        // Entries that differ only in cfg share a path, so each path is listed once. Types of the
        // game itself and of mod_api are never made opaque here.
        if (type && !entry.path.starts_with("varneth_client::") && first_segment_of(entry.path) != "mod_api" &&
            std::find(shapes.begin(), shapes.end(), entry.path) == shapes.end()) {
            shapes.push_back(entry.path);
        }
    }
    if (shapes.empty()) {
        return {};
    }
    fs::path manifest = root / "crates" / "varneth-client" / "Cargo.toml";
    auto table = TRY(read_manifest(manifest, ManifestMessage::WithPath));
    auto const* listed = table.find("dependencies");
    auto dependencies = unconditional_dependency_crates(listed != nullptr ? listed->value.as_table() : nullptr);
    builder.widen_only = true;
    for (auto const& shape : shapes) {
        std::optional<std::string> reason;
        // The dependency test comes first because resolve_internal_path also records edits: a
        // crate the game may not have is not walked at all. A failed walk is no error of the run,
        // it only makes the shape opaque.
        if (!dependencies.contains(first_segment_of(shape))) {
            reason = "not an unconditional game dependency";
        } else if (!resolve_internal_path(builder, root, shape, false)) {
            reason = "shape module walk failed";
        }
        if (reason) {
            // The reason goes on every entry with this path, so all cfg variants of a type are
            // opaque together.
            for (auto& [key, entry] : builder.entries) {
                if (entry.path == shape) {
                    entry.opaque_reason = reason;
                }
            }
        }
    }
    builder.widen_only = false;
    return {};
}

// The crates whose items are published, not only shaped.
std::set<std::string> published_crate_names(std::map<InternalKey, InternalEntry> const& entries) {
    std::set<std::string> crates;
    for (auto const& [key, entry] : entries) {
        // A crate known only through shapes owns no published internal and gets no allowance.
        if (!entry.shape_only) {
            crates.insert(first_segment_of(entry.path));
        }
    }
    return crates;
}

// Phase 7: crates that own marked internals don't warn about their own uses of them.
Result<void> allow_own_deprecations(InternalsBuilder& builder, fs::path const& root) {
    std::set<std::string> crates = published_crate_names(builder.entries);
    constexpr std::string_view allow = "#![allow(deprecated)]\n";
    for (auto const& crate : crates) {
        auto located = TRY(locate_game_crate(root, crate));
        std::size_t position = TRY(open_source_file(builder, located.library_file));
        SourceFile& file = builder.files[position];
        std::size_t at = 0;
        // A shebang must stay the first line, so the attribute goes after it: "#!/usr/bin/env
        // run-me" puts the newline at 21 and `at` becomes 22. A file starting with `#![` has an
        // inner attribute there, not a shebang, and keeps 0. If the shebang line has no newline,
        // the second min brings `at` back to the end of the text.
        if (file.text.starts_with("#!") && !trimmed(std::string_view(file.text).substr(2)).starts_with("[")) {
            at = std::min(file.text.find('\n'), file.text.size()) + 1;
            at = std::min(at, file.text.size());
        }
        // A mark may already sit at this offset, and Rust wants inner attributes before the first
        // item's outer ones, so the allowance is put in front of its text. Otherwise an edit whose
        // end equals its start inserts without removing anything. This phase comes last because a
        // mark recorded later at the same offset would replace the allowance.
        if (auto edit = file.replacements.find(at); edit != file.replacements.end()) {
            edit->second.second.insert(0, allow);
        } else {
            file.replacements[at] = {at, std::string(allow)};
        }
    }
    return {};
}

}  // namespace

// Runs the phases in order on one builder and returns at the first failure, so the caller gets
// either a complete index or an error and no half-built one.
Result<InternalsBuilder> index_game_internals(fs::path const& root, std::string_view list_name,
                                              std::string_view list_text, bool mark_deprecated) {
    InternalsBuilder builder;
    builder.mark_deprecated = mark_deprecated;
    TRY(index_game_modules(builder, root));

    std::size_t number = 0;
    std::size_t at = 0;
    while (at < list_text.size()) {
        auto end = list_text.find('\n', at);
        std::string_view line = list_text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? list_text.size() : end + 1;
        ++number;
        // Everything from the first '#' is dropped, and trimming also removes the '\r' of a CRLF
        // line. Blank and comment lines are skipped after `number` has been raised, so an error
        // names the line as an editor counts it.
        std::string_view request = trimmed(line.substr(0, line.find('#')));
        if (request.empty()) {
            continue;
        }
        if (auto resolved = resolve_internal_path(builder, root, request, false); !resolved) {
            return fail("{}:{}: {}: {}", list_name, number, request, resolved.error());
        }
    }

    auto marked = TRY(collect_marked_functions(root));
    for (auto const& record : marked) {
        if (auto resolved = resolve_internal_path(builder, root, record.module, true); !resolved) {
            return fail("{} on {}: {}", k_marker, record.path, resolved.error());
        }
    }
    TRY(widen_trait_owners(builder, root, marked));
    TRY(collect_shapes(builder, root));
    TRY(settle_opaque_shapes(builder, root));
    // Without marks no use of an internal warns, so the crates need no allowance.
    if (mark_deprecated) {
        TRY(allow_own_deprecations(builder, root));
    }
    return builder;
}

// The short name "internals.txt" is what errors in a list line show; a failure to read the list
// reports the reader's own message.
Result<InternalsBuilder> index_listed_internals(fs::path const& root, bool mark_deprecated) {
    fs::path list = root / k_internals_list;
    auto text = base::read_whole_file(list);
    if (!text) {
        return fail("{}", text.error());
    }
    return index_game_internals(root, "internals.txt", *text, mark_deprecated);
}

// The edited files are gathered first so that each thread can fill a slot of its own, which keeps
// the builder's order whichever thread ends first. The pointers refer into `builder`, which must
// stay unchanged until this returns.
std::vector<EditedFile> render_internals_edits(InternalsBuilder const& builder) {
    std::vector<SourceFile const*> edited;
    for (auto const& file : builder.files) {
        if (!file.widenings.empty() || !file.replacements.empty()) {
            edited.push_back(&file);
        }
    }
    std::vector<EditedFile> rendered(edited.size());
    for_each_index(edited.size(), work_threads_for(edited.size(), 32), [&](std::size_t i) {
        rendered[i] = {edited[i]->path, render_file_edits(*edited[i])};
    });
    return rendered;
}

// Takes the builder by value and moves its entries out, so the edits must be rendered before it is
// handed over. A file with only deprecation marks counts in files_written but adds nothing to the
// widenings, which count visibility edits by label.
InternalsOutcome internals_outcome(InternalsBuilder builder) {
    InternalsOutcome outcome;
    for (auto const& file : builder.files) {
        if (file.widenings.empty() && file.replacements.empty()) {
            continue;
        }
        for (auto const& [start, edit] : file.widenings) {
            ++outcome.widenings[edit.second];
        }
        ++outcome.files_written;
    }
    for (auto& [key, entry] : builder.entries) {
        outcome.entries.push_back(std::move(entry));
    }
    outcome.trait_owner_paths = std::move(builder.trait_owner_paths);
    return outcome;
}

Result<void> write_internals_edits(fs::path const& root, std::vector<EditedFile> const& rendered) {
    std::vector<FileText> files;
    for (auto const& file : rendered) {
        // Each FileText points at a text inside `rendered`, which therefore has to outlive the
        // write call.
        files.push_back({file.path, &file.text});
    }
    return write_files_inside_root(root, files);
}

Result<InternalsOutcome> widen_game_internals(fs::path const& root, bool mark_deprecated) {
    // An indexing failure returns here, before the first write, and so leaves the source as it
    // was.
    auto builder = TRY(index_listed_internals(root, mark_deprecated));
    TRY(write_internals_edits(root, render_internals_edits(builder)));
    return internals_outcome(std::move(builder));
}

}  // namespace varneth::mod_api_gen
