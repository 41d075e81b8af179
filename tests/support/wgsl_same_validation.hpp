// Whether two validations of a module came out the same: the same failure (message,
// labels, causes), or module information equal in every record, types compared by what
// they hold. The tests and the WGSL fuzz target hold the validation (and the name
// resolution) that reuses a head or a part to the one that works on the whole.
#pragma once

#include <string>

#include "shader_api/wgsl/validator.hpp"

namespace varneth::shader_api::wgsl::comparing {

inline bool same_type(TypePtr const& a, TypePtr const& b) {
    if (!a || !b) return !a && !b;
    if (a->kind != b->kind || a->size != b->size || a->rows != b->rows || a->decl != b->decl || a->name != b->name ||
        a->space != b->space || a->writable != b->writable || a->format != b->format || a->access != b->access ||
        a->members.size() != b->members.size() || !same_type(a->element, b->element)) {
        return false;
    }
    for (std::size_t i = 0; i < a->members.size(); ++i) {
        if (a->members[i].name != b->members[i].name || !same_type(a->members[i].type, b->members[i].type)) return false;
    }
    return true;
}

inline bool same_types(std::vector<TypePtr> const& a, std::vector<TypePtr> const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_type(a[i], b[i])) return false;
    }
    return true;
}

inline bool same_function(FunctionInfo const& a, FunctionInfo const& b) {
    return a.name == b.name && a.decl == b.decl && a.stage == b.stage && a.globals == b.globals &&
           a.sampling_pairs == b.sampling_pairs && a.member_reads == b.member_reads && a.calls == b.calls &&
           a.reaches_discard == b.reaches_discard && a.discard_span == b.discard_span &&
           a.expressions == b.expressions && a.texture_reads == b.texture_reads;
}

inline bool same_error(Error const& a, Error const& b) {
    if (a.message != b.message || a.causes != b.causes || a.labels.size() != b.labels.size()) return false;
    for (std::size_t i = 0; i < a.labels.size(); ++i) {
        if (!(a.labels[i].span == b.labels[i].span) || a.labels[i].text != b.labels[i].text) return false;
    }
    return true;
}

// Two name resolutions: both pass, or both fail alike.
inline bool same_resolution(Result<void, Error> const& a, Result<void, Error> const& b) {
    return a.has_value() == b.has_value() && (a || same_error(a.error(), b.error()));
}

inline bool same_validation(Result<ModuleInfo, Error> const& a, Result<ModuleInfo, Error> const& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return same_error(a.error(), b.error());
    if (a->functions.size() != b->functions.size() || a->expression_types.size() != b->expression_types.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a->functions.size(); ++i) {
        if (!same_function(a->functions[i], b->functions[i])) return false;
    }
    for (std::size_t i = 0; i < a->expression_types.size(); ++i) {
        auto const& x = a->expression_types[i];
        auto const& y = b->expression_types[i];
        if (!same_type(x.type, y.type) || x.reference != y.reference || x.space != y.space ||
            x.writable != y.writable) {
            return false;
        }
    }
    return same_types(a->types, b->types) && same_types(a->local_types, b->local_types) &&
           same_types(a->declaration_types, b->declaration_types);
}

}  // namespace varneth::shader_api::wgsl::comparing
