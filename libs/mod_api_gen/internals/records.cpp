/*
 * Gives one declaration its cfg text, its printed signature and the hash of that signature, then
 * files an entry and a reference set in two maps of the builder. Both maps are written under the
 * same key in one call, so what this code adds to one has its partner in the other.
 */
#include "mod_api_gen/internals/records.hpp"

#include "base/digest.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

std::string item_cfg_text(std::vector<std::string> const& cfg_stack,
                          std::vector<rust_syntax::Attribute> const& attributes) {
    std::vector<std::string> texts = cfg_stack;
    for (auto& text : mod_source::cfg_texts(attributes)) {
        texts.push_back(std::move(text));
    }
    if (texts.size() <= 1) {
        return texts.empty() ? std::string() : texts.front();
    }
    // With a stack of `not (miri)` and an attribute text `unix` the result is `all(not (miri),
    // unix)`, outer predicates first.
    std::string joined = "all(";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        joined += (i == 0 ? "" : ", ") + texts[i];
    }
    return joined + ")";
}

void record_internal(InternalsBuilder& builder, std::string const& module_path, std::string const& path,
                     std::string const& kind, std::vector<rust_syntax::Attribute> const& attributes,
                     rust_syntax::Tokens const& signature, ReferenceCollector references) {
    if (builder.widen_only) {
        return;
    }
    std::string cfg = item_cfg_text(builder.cfg_stack, attributes);
    std::string text = rust_syntax::print(signature);
    InternalKey key{path, kind, cfg};
    InternalEntry entry;
    entry.path = path;
    entry.cfg = cfg;
    // The hash is taken before the next line moves the text away.
    entry.hash = base::digest_hex(base::DigestKind::Sha256, text);
    entry.signature = std::move(text);
    entry.kind = kind;
    builder.entries.insert_or_assign(key, std::move(entry));
    builder.references.insert_or_assign(
        std::move(key), InternalReferences{module_path, std::move(references.paths), std::move(references.type_params)});
}

}  // namespace varneth::mod_api_gen
