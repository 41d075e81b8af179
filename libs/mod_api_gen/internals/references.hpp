// The reference collector of the internals index: the paths of the types, traits and
// called functions a declaration mentions, and the names of the type parameters it
// declares, so that the index can follow every type an internal's signature names to
// its declaration. Path texts are the segments' identifiers joined by "::", without
// generic arguments; a type path written with a leading "::" keeps it. Bounds record
// nothing by themselves (a `dyn` object's plain bounds aside); expressions outside
// bodies, inline modules, attributes and macro tokens are never looked at; inside a
// body only the callees of calls count.
// Thread rule: a plain value over trees the caller keeps alive.
#pragma once

#include <set>
#include <string>

#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

struct ReferenceCollector {
    std::set<std::string> paths;
    // The caller may seed it (a field's owner's type parameters) before a walk.
    std::set<std::string> type_params;

    // A whole item, impl block or impl member.
    void walk_item(rust_syntax::Node item);
    // A type, as the type of a field or an impl's self type.
    void walk_type(rust_syntax::Node type);
    // A generics list (`type_parameters`) or a where clause.
    void walk_generics(rust_syntax::Node generics);
};

}  // namespace varneth::mod_api_gen
