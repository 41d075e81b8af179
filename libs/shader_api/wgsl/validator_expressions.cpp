// The WGSL validator's types of expressions and its walk over each function: every
// expression and local typed for ModuleInfo, operators, calls, constructors,
// assignments, conditions and returns held to WGSL's rules.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shader_api/wgsl/predeclared.hpp"
#include "shader_api/wgsl/validator_detail.hpp"

namespace varneth::shader_api::wgsl::validation {

// ---- types of expressions ----

TypePtr Validator::make(TypeKind kind) {
    // One shared Type per kind, built on the first call in each thread. The table is sized by
    // TypeKind::Open, so Open has to stay the last enumerator: a kind added after it would be read
    // past the end of the array. Since every caller on the thread gets the same object, a type
    // from here is to be copied before it is changed, as concretize does for matrices and arrays.
    static thread_local auto const kinds = [] {
        std::array<TypePtr, static_cast<std::size_t>(TypeKind::Open) + 1> all;
        for (std::size_t index = 0; index < all.size(); ++index) {
            auto type = std::make_shared<Type>();
            type->kind = static_cast<TypeKind>(index);
            all[index] = std::move(type);
        }
        return all;
    }();
    return kinds[static_cast<std::size_t>(kind)];
}

TypePtr Validator::vector_of(int size, TypePtr scalar) {
    // Vectors of the shared plain kinds are shared too: expressions ask for them by
    // the thousand, and types are compared by what they hold, never by address.
    static thread_local auto const vectors = [] {
        // One row per kind and three columns for the lengths 2, 3 and 4, so the column is the
        // length minus 2. Calling make here is fine because it fills its own table first, and its
        // pointers become the elements that the identity test below compares with.
        std::array<std::array<TypePtr, 3>, static_cast<std::size_t>(TypeKind::Open) + 1> all;
        for (std::size_t index = 0; index < all.size(); ++index) {
            for (int length = 2; length <= 4; ++length) {
                auto type = std::make_shared<Type>();
                type->kind = TypeKind::Vector;
                type->size = length;
                type->element = make(static_cast<TypeKind>(index));
                all[index][static_cast<std::size_t>(length - 2)] = std::move(type);
            }
        }
        return all;
    }();
    // The shared table serves only a length of 2 to 4 whose component is the very object make
    // hands out for its kind; vector_of(3, f32) gives row F32, column 1. A null component, another
    // length or a component built elsewhere falls through to a fresh Type, so nothing is lost but
    // the sharing.
    if (scalar && size >= 2 && size <= 4 && scalar == make(scalar->kind)) {
        return vectors[static_cast<std::size_t>(scalar->kind)][static_cast<std::size_t>(size - 2)];
    }
    auto type = std::make_shared<Type>();
    type->kind = TypeKind::Vector;
    type->size = size;
    type->element = std::move(scalar);
    return type;
}

TypePtr Validator::builtin_struct(std::string name, std::vector<BuiltinMember> members) {
    auto type = std::make_shared<Type>();
    type->kind = TypeKind::Struct;
    // k_builtin_struct marks a structure that has no entry in m_module.decls. Code that meets a
    // Struct must test for it before using decl as an index, and then take the name and members
    // from the type itself, as type_text and the Member case do.
    type->decl = k_builtin_struct;
    type->name = std::move(name);
    type->members = std::move(members);
    return type;
}

TypePtr Validator::matrix_of(int columns, int rows, TypePtr scalar) {
    auto type = std::make_shared<Type>();
    type->kind = TypeKind::Matrix;
    // For a matrix, size counts columns and rows counts the components in each, so matrix_of(4, 3,
    // f32) reads as mat4x3<f32>. Indexing it checks against size and yields a vector of rows
    // components, and arithmetic relies on the same reading.
    type->size = columns;
    type->rows = rows;
    type->element = std::move(scalar);
    return type;
}

TypePtr Validator::ray_desc_type() {
    // The order of the members matters: construct matches the arguments of a constructor call to
    // them by position, so swapping two entries would change which argument is checked against
    // which type.
    return builtin_struct("RayDesc", {{"flags", make(TypeKind::U32)},
                                      {"cull_mask", make(TypeKind::U32)},
                                      {"tmin", make(TypeKind::F32)},
                                      {"tmax", make(TypeKind::F32)},
                                      {"origin", vector_of(3, make(TypeKind::F32))},
                                      {"dir", vector_of(3, make(TypeKind::F32))}});
}

TypePtr Validator::ray_intersection_type() {
    return builtin_struct("RayIntersection", {{"kind", make(TypeKind::U32)},
                                              {"t", make(TypeKind::F32)},
                                              {"instance_custom_index", make(TypeKind::U32)},
                                              {"instance_id", make(TypeKind::U32)},
                                              {"sbt_record_offset", make(TypeKind::U32)},
                                              {"geometry_index", make(TypeKind::U32)},
                                              {"primitive_index", make(TypeKind::U32)},
                                              {"barycentrics", vector_of(2, make(TypeKind::F32))},
                                              {"front_face", make(TypeKind::Bool)},
                                              {"object_to_world", matrix_of(4, 3, make(TypeKind::F32))},
                                              {"world_to_object", matrix_of(4, 3, make(TypeKind::F32))}});
}

bool Validator::is_scalar(TypeKind kind) {
    return kind == TypeKind::Bool || kind == TypeKind::AbstractInt || kind == TypeKind::AbstractFloat ||
           kind == TypeKind::I32 || kind == TypeKind::U32 || kind == TypeKind::F32;
}

bool Validator::is_integer_kind(TypeKind kind) {
    return kind == TypeKind::AbstractInt || kind == TypeKind::I32 || kind == TypeKind::U32;
}

bool Validator::is_float_kind(TypeKind kind) {
    return kind == TypeKind::AbstractFloat || kind == TypeKind::F32;
}

TypePtr Validator::scalar_of(TypePtr const& type) {
    // Only vectors and matrices are opened. An array, atomic or pointer comes back as it is, so a
    // test such as is_integer_kind(scalar_of(type)->kind) refuses those without a separate check.
    return type->kind == TypeKind::Vector || type->kind == TypeKind::Matrix ? type->element : type;
}

std::string Validator::type_text(TypePtr const& type) const {
    switch (type->kind) {
        case TypeKind::Bool: return "bool";
        case TypeKind::AbstractInt: return "{AbstractInt}";
        case TypeKind::AbstractFloat: return "{AbstractFloat}";
        case TypeKind::I32: return "i32";
        case TypeKind::U32: return "u32";
        case TypeKind::F32: return "f32";
        case TypeKind::Vector: return fmt::format("vec{}<{}>", type->size, type_text(type->element));
        case TypeKind::Matrix: return fmt::format("mat{}x{}<{}>", type->size, type->rows, type_text(type->element));
        case TypeKind::Array:
            // Only a positive size is printed. Both a runtime-sized array, with size 0, and one
            // whose count could not be worked out, with size -1, read as `array<T>` in messages.
            return type->size > 0 ? fmt::format("array<{}, {}>", type_text(type->element), type->size)
                                  : fmt::format("array<{}>", type_text(type->element));
        // A declared structure carries just its index into m_module.decls, so its name is fetched
        // from there; its own name field is left unset by resolve_type_expression.
        case TypeKind::Struct: return type->decl == k_builtin_struct ? type->name : m_module.decls[type->decl].name;
        case TypeKind::Atomic: return fmt::format("atomic<{}>", type_text(type->element));
        case TypeKind::Pointer: return fmt::format("ptr<{}, {}>", type->space, type_text(type->element));
        case TypeKind::Texture:
            // A format is filled in only for storage textures, so it is what selects the form with
            // format and access. Depth and external textures have no component type to show and go
            // by name alone.
            if (!type->format.empty()) return fmt::format("{}<{}, {}>", type->name, type->format, type->access);
            if (type->name.starts_with("texture_depth") || type->name == "texture_external") return type->name;
            return fmt::format("{}<{}>", type->name, type_text(type->element));
        case TypeKind::Sampler:
        case TypeKind::Handle: return type->name;
        case TypeKind::Void: return "()";
        case TypeKind::Open: return "?";
    }
    return "?";
}

bool Validator::converts(TypePtr const& from, TypePtr const& to) const {
    // Open stands for a type that could not be worked out. It converts both ways, so one unknown
    // type does not set off a chain of further errors in the expressions built on it.
    if (from->kind == TypeKind::Open || to->kind == TypeKind::Open) return true;
    // Abstract numbers convert one way only: an AbstractInt goes to any integer or float, an
    // AbstractFloat only to floats, and no concrete type turns into another. Vectors and matrices
    // recurse into their elements, so vec3<AbstractInt> converts to vec3<f32>, while vec3<i32>
    // does not.
    if (from->kind == TypeKind::AbstractInt) {
        return is_integer_kind(to->kind) || is_float_kind(to->kind);
    }
    if (from->kind == TypeKind::AbstractFloat) return is_float_kind(to->kind);
    if (from->kind != to->kind) return false;
    switch (from->kind) {
        case TypeKind::Vector:
        case TypeKind::Matrix:
            return from->size == to->size && from->rows == to->rows && converts(from->element, to->element);
        case TypeKind::Array:
            // A size of 0 on either side matches any count, so a runtime-sized array is compared
            // by element alone. Two counted arrays need the same size: array<f32, 3> does not
            // convert to array<f32, 4>.
            return (from->size == to->size || to->size == 0 || from->size == 0) &&
                   converts(from->element, to->element);
        case TypeKind::Atomic: return converts(from->element, to->element);
        // Two declared structures are equal when they share a declaration index. All built-in ones
        // share k_builtin_struct as that index, so the name is needed to tell RayDesc from
        // RayIntersection.
        case TypeKind::Struct: return from->decl == to->decl && from->name == to->name;
        case TypeKind::Pointer: return from->space == to->space && converts(from->element, to->element);
        case TypeKind::Texture:
            return from->name == to->name && from->format == to->format && from->access == to->access &&
                   from->element->kind == to->element->kind;
        case TypeKind::Sampler:
        case TypeKind::Handle: return from->name == to->name;
        // What is left here are kinds without parts, such as `bool`, `i32` or Void, for which the
        // equal kinds tested above settle it.
        default: return true;
    }
}

// Finds the one type both operands can take, which is the type of whichever operand the other
// converts to. AbstractInt with f32 gives f32 in either order, AbstractInt with AbstractFloat
// gives AbstractFloat, and i32 with u32 gives no result. An Open operand yields the other one, so
// whatever is known is kept.
std::optional<TypePtr> Validator::unify(TypePtr const& a, TypePtr const& b) const {
    if (a->kind == TypeKind::Open) return b;
    if (b->kind == TypeKind::Open) return a;
    if (converts(a, b) && (a->kind == TypeKind::AbstractInt || a->kind == TypeKind::AbstractFloat ||
                           scalar_of(a)->kind == TypeKind::AbstractInt ||
                           scalar_of(a)->kind == TypeKind::AbstractFloat)) {
        return b;
    }
    if (converts(b, a)) return a;
    if (converts(a, b)) return b;
    // Abstract vectors meet concrete ones component by component.
    if (a->kind == TypeKind::Vector && b->kind == TypeKind::Vector && a->size == b->size) {
        auto scalar = unify(a->element, b->element);
        if (scalar) return vector_of(a->size, *scalar);
    }
    return std::nullopt;
}

TypePtr Validator::resolve_type(ExprId id) {
    TypePtr type = resolve_type_expression(id);
    // The result is kept per type expression, and holds_runtime_array later reads it back for the
    // members of a structure. Nested type expressions come through here as well, since
    // resolve_type_expression calls this method for element and alias types.
    if (id != k_none) m_types[id] = type;
    return type;
}

TypePtr Validator::resolve_type_expression(ExprId id) {
    // A type that was not written resolves to Void. That is how a function without a return type
    // gets its result, both for its `return` statements and for the calls to it.
    if (id == k_none) return make(TypeKind::Void);
    Expr const& expr = m_module.expr(id);
    if (expr.kind != ExprKind::Ident) return make(TypeKind::Open);
    std::string_view name = expr.text;
    // The module's own declarations are looked up before the predeclared names, so a structure or
    // alias hides a predeclared type of the same name. An alias resolves straight to its target
    // and leaves no trace: two aliases of one type compare equal.
    if (Decl const* decl = global_decl(name)) {
        if (decl->kind == DeclKind::Alias) return resolve_type(decl->type);
        if (decl->kind == DeclKind::Struct) {
            auto type = std::make_shared<Type>();
            type->kind = TypeKind::Struct;
            // The declaration is identified by its position, worked out from its address. This
            // needs global_decl to return a pointer into m_module.decls itself and not to a copy.
            type->decl = static_cast<std::size_t>(decl - m_module.decls.data());
            return type;
        }
        return make(TypeKind::Open);
    }
    if (name == "bool") return make(TypeKind::Bool);
    if (name == "i32") return make(TypeKind::I32);
    if (name == "u32") return make(TypeKind::U32);
    if (name == "f32") return make(TypeKind::F32);
    // Reads the last letter of short names: `vec3f` gives f32 and `vec3u` gives u32. Any letter
    // other than f, i or u gives Open, which later checks let pass.
    auto scalar_suffix = [&](char last) -> TypePtr {
        return last == 'f' ? make(TypeKind::F32) : last == 'i' ? make(TypeKind::I32)
                                                  : last == 'u' ? make(TypeKind::U32) : make(TypeKind::Open);
    };
    if (name.starts_with("vec") && name.size() >= 4 && name[3] >= '2' && name[3] <= '4') {
        // A name of five characters carries its component type as a suffix; otherwise it comes
        // from the template list. A bare `vec3` has neither and gets an Open component, which
        // construct replaces by looking at the arguments.
        TypePtr scalar = name.size() == 5 ? scalar_suffix(name[4])
                         : expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
        return vector_of(name[3] - '0', scalar);
    }
    if (name.starts_with("mat") && name.size() >= 6) {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Matrix;
        // In `mat4x3f`, character 3 is the column count, character 5 the row count and character 6
        // the component suffix, which explains the length of 7 tested below and the minimum of 6
        // above.
        type->size = name[3] - '0';
        type->rows = name[5] - '0';
        type->element = name.size() == 7 ? scalar_suffix(name[6])
                        : expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
        return type;
    }
    if (name == "array" || name == "binding_array") {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Array;
        type->element = expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
        // `array<f32, 4>` gets size 4. With a single template argument the size is not set here,
        // and holds_runtime_array takes 0 to mean runtime-sized. A count that is written but
        // cannot be evaluated to an integer becomes -1, which keeps it apart from the
        // runtime-sized case and, not being positive, also switches off the bounds check on
        // indices.
        if (expr.templates.size() == 2) {
            auto count = constant(expr.templates[1]);
            type->size = count && count->is_integer() ? static_cast<int>(count->integer) : -1;
        }
        // The name is what exempts a binding array from the rules for runtime-sized arrays:
        // holds_runtime_array answers false for it whatever its size.
        if (name == "binding_array") type->name = "binding_array";
        return type;
    }
    if (name == "atomic") {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Atomic;
        type->element = expr.templates.empty() ? make(TypeKind::Open) : resolve_type(expr.templates[0]);
        return type;
    }
    if (name == "ptr") {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Pointer;
        type->space = expr.templates.empty() ? "" : std::string(ident_text(expr.templates[0]));
        type->element = expr.templates.size() < 2 ? make(TypeKind::Open) : resolve_type(expr.templates[1]);
        // Storage is read-only unless the access is written out, so `ptr<storage, T>` and
        // `ptr<storage, T, read>` are not writable while `ptr<storage, T, read_write>` is.
        // Dereferencing hands this flag on to the reference, where assignments test it.
        // type_of_name applies the same rule to module variables, so the two have to change
        // together.
        type->writable = type->space != "uniform" &&
                         !(type->space == "storage" &&
                           (expr.templates.size() < 3 || ident_text(expr.templates[2]) == "read"));
        return type;
    }
    if (name == "sampler" || name == "sampler_comparison") {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Sampler;
        type->name = std::string(name);
        return type;
    }
    if (name.starts_with("texture_")) {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Texture;
        type->name = std::string(name);
        if (name.starts_with("texture_depth")) {
            type->element = make(TypeKind::F32);
        } else if (name.starts_with("texture_storage")) {
            auto format = expr.templates.empty() ? std::string_view() : ident_text(expr.templates[0]);
            // The component type of a storage texture follows from the ending of its format:
            // `rgba8uint` gives u32, `r32sint` gives i32, and others such as `rgba8unorm` give
            // f32.
            type->element = format.ends_with("uint") ? make(TypeKind::U32)
                            : format.ends_with("sint") ? make(TypeKind::I32) : make(TypeKind::F32);
            type->format = std::string(format);
            type->access = expr.templates.size() < 2 ? "" : std::string(ident_text(expr.templates[1]));
        } else {
            // Textures without a template list, such as `texture_external`, get f32. The element
            // must not stay null, because converts reads its kind when it compares two textures.
            type->element = expr.templates.empty() ? make(TypeKind::F32) : resolve_type(expr.templates[0]);
        }
        return type;
    }
    if (name == "RayIntersection") return ray_intersection_type();
    if (name == "RayDesc") return ray_desc_type();
    auto type = std::make_shared<Type>();
    // A name that matched nothing above becomes a Handle, which has no inner type and is compared
    // by name alone.
    type->kind = TypeKind::Handle;
    type->name = std::string(name);
    return type;
}

// ---- the walk over a function ----

void Validator::type_functions() {
    for (std::size_t index = m_first; index < m_module.decls.size(); ++index) {
        if (known(index)) continue;
        auto const& decl = m_module.decls[index];
        // Member reads count for the function being typed, never for what follows it.
        m_typed_function.reset();
        bool initialised = decl.kind == DeclKind::Var || decl.kind == DeclKind::Const ||
                           decl.kind == DeclKind::Override;
        // The initialiser is typed even if no type is declared, so that its expressions are
        // entered in m_expression_types and its errors are reported.
        if (initialised && decl.value != k_none) {
            auto value = load(type_of(decl.value));
            if (decl.type != k_none && !converts(value, resolve_type(decl.type))) {
                fail_at(m_module.expr(decl.value).span,
                        fmt::format("`{}` is declared `{}` but given a `{}`", decl.name,
                                    type_text(resolve_type(decl.type)), type_text(value)),
                        "wrong type");
            }
        }
        // A declared type wins. Without one, a `const` keeps the abstract type of its value and
        // the others are made concrete: `const n = 4` stays AbstractInt and can still serve as an
        // f32, whereas `var<private> n = 4` is an i32 from then on. An `override` with neither
        // type nor value ends up Open.
        if (initialised) {
            m_declaration_types[index] =
                decl.type != k_none           ? resolve_type(decl.type)
                : decl.kind == DeclKind::Const ? initialiser_type(decl)
                                               : concretize(initialiser_type(decl));
        }
        if (decl.kind == DeclKind::Struct) {
            for (std::size_t i = 0; i < decl.members.size(); ++i) {
                // The member's type has to be resolved before the tests below, since
                // holds_runtime_array finds the last member of a nested structure through the
                // types that resolve_type has stored.
                auto member = resolve_type(decl.members[i].type);
                if (holds_runtime_array(member) && i + 1 < decl.members.size()) {
                    fail_at(decl.members[i].name_span,
                            "a runtime-sized array is only the last member of a struct in the storage address space",
                            "not last");
                }
                // The test above lets a runtime-sized array through in last place. This one
                // refuses a structure holding such an array in any place, so the array can be the
                // last member of one structure but cannot be nested a level deeper.
                if (member->kind == TypeKind::Struct && holds_runtime_array(member)) {
                    fail_at(decl.members[i].name_span,
                            "a struct that ends in a runtime-sized array cannot be a member of another",
                            "nested runtime-sized array");
                }
            }
        }
        if (decl.kind == DeclKind::Var && m_declaration_types[index] &&
            holds_runtime_array(m_declaration_types[index]) && address_space(decl) != "storage") {
            fail_at(decl.name_span, "a runtime-sized array lives only in the storage address space",
                    "not in storage");
        }
        // The result is dropped on purpose: the call is made for the entry it leaves in m_types,
        // and an alias that no other code uses would otherwise have none.
        if (decl.kind == DeclKind::Alias) (void)resolve_type(decl.type);
        if (decl.kind != DeclKind::Function) continue;
        // Set only for functions, after the reset at the top of the loop. The Member case files
        // what it finds under this index, and while it is empty nothing is recorded, which keeps
        // accesses in module-level initialisers out of every function's set.
        m_typed_function = static_cast<std::size_t>(&decl - m_module.decls.data());
        m_locals.clear();
        // Parameters get a scope of their own, below the one type_block opens for the body. They
        // are entered as plain values and not as references, so assigning to a parameter is
        // refused, as is taking its address.
        m_locals.emplace_back();
        for (auto const& parameter : decl.parameters) {
            m_locals.back().set(parameter.name, Local{Typed{resolve_type(parameter.type)}, false});
        }
        // Must be set before the body is walked, because each `return` in it is compared with
        // m_result.
        m_result = resolve_type(decl.type);
        type_block(decl.body);
        m_locals.clear();
        if (m_result->kind != TypeKind::Void && !ends(m_module.stmt(decl.body).body)) {
            // Where the body ends, at its closing brace: that is where a value is missing.
            auto body = m_module.stmt(decl.body).span;
            Span closing{body.end > body.start ? body.end - 1 : body.start, body.end};
            fail_at(closing, fmt::format("the function `{}` can end without returning a value", decl.name),
                    "missing return");
        }
    }
}

Validator::Local const* Validator::find_local(std::string_view name) const {
    // Searches from the innermost scope outwards, so an inner declaration hides an outer one of
    // the same name. Null means that no local has the name and the caller goes on to the module's
    // declarations.
    for (auto scope = m_locals.rbegin(); scope != m_locals.rend(); ++scope) {
        if (Local const* local = scope->find(name)) return local;
    }
    return nullptr;
}

void Validator::type_block(StmtId id) {
    // The scope is opened before the first statement and closed after the last, so a name declared
    // in a block is gone once the block has been walked. `for` and `loop` need wider scopes and
    // push their own.
    m_locals.emplace_back();
    for (StmtId statement : m_module.stmt(id).body) type_stmt(statement);
    m_locals.pop_back();
}

void Validator::expect_bool(ExprId id, char const* what) {
    auto typed = load(type_of(id));
    // An Open condition passes, since whatever made it unknown is not evidence of a wrong type.
    if (typed->kind != TypeKind::Bool && typed->kind != TypeKind::Open) {
        fail_at(m_module.expr(id).span, fmt::format("{} must be a `bool`, not `{}`", what, type_text(typed)),
                "not a bool");
    }
}

TypePtr Validator::load(Typed const& typed) const {
    // References are marked on Typed and not in the type itself, so reading a variable gives its
    // type unchanged. Callers use this wherever they want the value of an expression, and use the
    // Typed directly where they need to know if it can be written.
    return typed.type;
}

void Validator::type_stmt(StmtId id) {
    // Absent parts arrive as k_none: an `if` without `else`, or a `for` without an initialiser or
    // an update. Accepting them here spares the callers the test.
    if (id == k_none) return;
    Stmt const& stmt = m_module.stmt(id);
    switch (stmt.kind) {
        case StmtKind::Block: type_block(id); return;
        case StmtKind::Return: {
            TypePtr value = stmt.value == k_none ? make(TypeKind::Void) : load(type_of(stmt.value));
            // A bare `return` fits only a function without a result. The second half refuses a
            // value in such a function even when the value's type is Open, which converts alone
            // would accept.
            bool fits = stmt.value == k_none ? m_result->kind == TypeKind::Void
                                             : m_result->kind != TypeKind::Void && converts(value, m_result);
            if (!fits) {
                fail_at(stmt.span, fmt::format("the function returns `{}`, not `{}`", type_text(m_result),
                                               type_text(value)),
                        "wrong return type");
            }
            return;
        }
        case StmtKind::If:
            expect_bool(stmt.value, "an `if` condition");
            type_block(stmt.body[0]);
            // The `else` part may be a block or another `if`, so it goes through type_stmt, which
            // handles an `else if` chain by recursion.
            type_stmt(stmt.otherwise);
            return;
        case StmtKind::Switch: {
            auto selector = load(type_of(stmt.value));
            if (selector->kind != TypeKind::I32 && selector->kind != TypeKind::U32 &&
                selector->kind != TypeKind::AbstractInt && selector->kind != TypeKind::Open) {
                fail_at(m_module.expr(stmt.value).span,
                        fmt::format("a `switch` selector is `i32` or `u32`, not `{}`", type_text(selector)),
                        "not an integer");
            }
            int defaults = 0;
            // Shared by all clauses of the switch, so a value repeated in a different clause is
            // caught too. `case 1, 2` followed by `case 2` fails at the second 2.
            std::set<long long> seen;
            for (auto const& clause : stmt.clauses) {
                for (ExprId case_value : clause.selectors) {
                    // The parser's mark for `default` among the selectors is k_none, which has no
                    // expression to evaluate. It is counted here, and the count must come to
                    // exactly one after all clauses, so both a missing and a doubled `default` are
                    // refused.
                    if (case_value == k_none) {
                        ++defaults;
                        continue;
                    }
                    auto value = constant(case_value);
                    auto type = load(type_of(case_value));
                    // The code after this test reads value->integer, so it depends on fail_at not
                    // returning. The same holds in the other places that use a pointer or an
                    // optional right after reporting that it is empty.
                    if (!value || !value->is_integer() || !converts(type, selector)) {
                        fail_at(m_module.expr(case_value).span,
                                fmt::format("a case selector is a constant `{}`", type_text(selector)),
                                "invalid case");
                    }
                    if (!seen.insert(static_cast<long long>(value->integer)).second) {
                        fail_at(m_module.expr(case_value).span, "this case value is given twice", "repeated");
                    }
                }
                // m_constructs records what encloses the current statement: 's' for a switch, 'l'
                // for a loop body and 'c' for a `continuing` block. `break` looks at the innermost
                // entry and `continue` skips the switches, so each push needs its pop on the way
                // out.
                m_constructs.push_back('s');
                type_block(clause.body);
                m_constructs.pop_back();
            }
            if (defaults != 1) {
                fail_at(stmt.span, "a `switch` has exactly one `default`", "default");
            }
            return;
        }
        case StmtKind::Loop: {
            m_locals.emplace_back();
            m_constructs.push_back('l');
            // The statements are walked one by one and not through type_block, because the names
            // declared in a loop's body must still be visible in its `continuing` block. The scope
            // opened above is closed only after that block.
            for (StmtId statement : stmt.body) type_stmt(statement);
            m_constructs.pop_back();
            if (stmt.continuing != k_none) {
                auto const& continuing = m_module.stmt(stmt.continuing);
                m_locals.emplace_back();
                // The 'l' of the body has already been popped, so 'c' takes its place for this
                // loop. Any `break` or `continue` directly in the block then meets 'c' and is
                // refused, while a loop nested inside it pushes its own 'l' and may use both.
                m_constructs.push_back('c');
                for (StmtId statement : continuing.body) type_stmt(statement);
                m_constructs.pop_back();
                // Typed before the scope of the `continuing` block is closed, so the condition may
                // use names declared in that block.
                if (continuing.value != k_none) expect_bool(continuing.value, "a `break if` condition");
                m_locals.pop_back();
            }
            m_locals.pop_back();
            return;
        }
        case StmtKind::For:
            // This scope holds the variable of the initialiser, which the condition, the update
            // and the body can all see. The body opens a further scope inside it, so its own names
            // do not reach the update.
            m_locals.emplace_back();
            type_stmt(stmt.init);
            if (stmt.value != k_none) expect_bool(stmt.value, "a `for` condition");
            type_stmt(stmt.update);
            m_constructs.push_back('l');
            type_block(stmt.body[0]);
            m_constructs.pop_back();
            m_locals.pop_back();
            return;
        case StmtKind::While:
            expect_bool(stmt.value, "a `while` condition");
            m_constructs.push_back('l');
            type_block(stmt.body[0]);
            m_constructs.pop_back();
            return;
        case StmtKind::Break:
            // A `break` leaves the innermost loop or `switch`; a `continuing` block
            // is left only by its `break if`.
            if (m_constructs.empty()) fail_at(stmt.span, "`break` stands outside a loop or `switch`", "no loop");
            if (m_constructs.back() == 'c') {
                fail_at(stmt.span, "`break` cannot leave a `continuing` block: use `break if`", "in continuing");
            }
            return;
        case StmtKind::Continue: {
            // A `continue` passes through any switch to the loop around it. With 'l', 's' on the
            // stack it finds 'l' and is accepted; with 'c', 's' it finds 'c' and is refused,
            // although a `break` in the same place would just leave the switch.
            auto loop = std::find_if(m_constructs.rbegin(), m_constructs.rend(), [](char c) { return c != 's'; });
            if (loop == m_constructs.rend()) fail_at(stmt.span, "`continue` stands outside a loop", "no loop");
            if (*loop == 'c') fail_at(stmt.span, "`continue` cannot stand in a `continuing` block", "in continuing");
            return;
        }
        case StmtKind::Var: {
            TypePtr declared = stmt.type == k_none ? nullptr : resolve_type(stmt.type);
            // The value is typed before the name is entered at the end of this case, so in `let x
            // = x + 1` the `x` on the right still means the outer one.
            TypePtr value = stmt.value == k_none ? nullptr : load(type_of(stmt.value));
            if (declared && value && !converts(value, declared)) {
                fail_at(m_module.expr(stmt.value).span,
                        fmt::format("`{}` is declared `{}` but given a `{}`", stmt.name, type_text(declared),
                                    type_text(value)),
                        "wrong type");
            }
            // The declared type wins over that of the value: `var x: f32 = 1` makes an f32
            // although the literal is AbstractInt. With neither there is nothing to go by and the
            // declaration is refused.
            TypePtr type = declared ? declared : value;
            if (!type) fail_at(stmt.name_span, fmt::format("`{}` needs a type or a value", stmt.name));
            if (holds_runtime_array(type)) {
                fail_at(stmt.name_span, "a runtime-sized array lives only in the storage address space",
                        "not in storage");
            }
            // A `const` keeps its abstract type; a `let` or `var` takes the default.
            if (!declared && stmt.word != "const") type = concretize(type);
            m_local_types[id] = type;
            if (stmt.word == "var") {
                if (!stmt.var_templates.empty() && ident_text(stmt.var_templates[0]) != "function") {
                    fail_at(stmt.span, "a variable in a function is in the `function` address space");
                }
                // Only a `var` becomes a writable reference, in the `function` address space. This
                // is what allows assignments, `++` and `&` on it.
                m_locals.back().set(stmt.name, Local{Typed{type, true, "function", true}, true});
            } else {
                // A `let` or `const` is entered as a plain value, which makes it read-only. The
                // `const` alone also hands over its initialiser expression; a `let` gets k_none,
                // so the two remain distinguishable after the declaration.
                m_locals.back().set(stmt.name,
                                    Local{Typed{type}, false, stmt.word == "const" ? stmt.value : k_none});
            }
            return;
        }
        case StmtKind::Assign: {
            // Without a target, as in `_ = f(x)`, there is nothing to store into, but the value is
            // still typed so that its errors and expression types are not missed.
            if (stmt.target == k_none) {
                (void)type_of(stmt.value);
                return;
            }
            auto target = type_of(stmt.target);
            Span span = m_module.expr(stmt.target).span;
            // Being a reference is tested before being writable: a `let` fails here for not being
            // a variable at all, while a `uniform` variable passes this test and fails the next
            // with its address space named.
            if (!target.reference) fail_at(span, "this expression cannot be assigned to", "not a variable");
            if (!target.writable) {
                fail_at(span, fmt::format("the `{}` address space is read-only here", target.space), "read-only");
            }
            auto value = load(type_of(stmt.value));
            TypePtr result = value;
            if (stmt.op != "=") {
                // Cutting the final `=` leaves the plain operator: `+=` becomes `+` and `<<=`
                // becomes `<<`. The result must then fit the target, so a vec3<f32> may be
                // multiplied by an f32 in place, but `scalar *= vector` yields a vector and is
                // refused below.
                result = arithmetic(stmt.op.substr(0, stmt.op.size() - 1), target.type, value, stmt.span);
            }
            if (!converts(result, target.type)) {
                fail_at(m_module.expr(stmt.value).span,
                        fmt::format("cannot store a `{}` in a `{}`", type_text(result), type_text(target.type)),
                        "wrong type");
            }
            return;
        }
        case StmtKind::Increment:
        case StmtKind::Decrement: {
            auto target = type_of(stmt.target);
            Span span = m_module.expr(stmt.target).span;
            if (!target.reference || !target.writable) {
                fail_at(span, "this expression cannot be incremented", "not a writable variable");
            }
            if (target.type->kind != TypeKind::I32 && target.type->kind != TypeKind::U32 &&
                target.type->kind != TypeKind::Open) {
                fail_at(span, fmt::format("`++` and `--` take an `i32` or `u32`, not `{}`",
                                          type_text(target.type)),
                        "not an integer");
            }
            return;
        }
        case StmtKind::Call: {
            auto result = load(type_of(stmt.value));
            // The callee is read after the call has been typed, so by now it is known to name
            // something callable. A name with no declaration in the module is treated as a
            // built-in.
            auto const& callee = m_module.expr(m_module.expr(stmt.value).callee);
            Decl const* function = global_decl(callee.text);
            // The default differs by origin. A function of the module may have its result dropped
            // unless it carries `must_use`; a built-in with a result may not, except for the
            // atomic functions, which are often called just for their effect on memory.
            bool must_use = function ? function->kind == DeclKind::Function && find_attribute(function->attributes, "must_use")
                                     : result->kind != TypeKind::Void && is_builtin_function(callee.text) &&
                                           !callee.text.starts_with("atomic");
            if (must_use) {
                fail_at(m_module.expr(stmt.value).span,
                        fmt::format("the result of `{}` is dropped: a call that is a statement cannot drop the "
                                    "value of `{}`",
                                    callee.text, callee.text),
                        "unused result");
            }
            return;
        }
        case StmtKind::ConstAssert: return;
        default: return;
    }
}

bool Validator::holds_runtime_array(TypePtr const& type) const {
    if (type->kind == TypeKind::Array) {
        // Looks through nested arrays as well. A size of -1, an unknown count, is not taken for
        // runtime-sized.
        return type->name != "binding_array" && (type->size == 0 || holds_runtime_array(type->element));
    }
    if (type->kind == TypeKind::Struct && type->decl != k_builtin_struct) {
        auto const& members = m_module.decls[type->decl].members;
        // Only the last member can hold such an array, because type_functions refuses it anywhere
        // else. If that member's type has not been resolved yet, its entry is empty and the answer
        // is false, so members have to be resolved before this is relied on.
        return !members.empty() && m_types[members.back().type] && holds_runtime_array(m_types[members.back().type]);
    }
    return false;
}

bool Validator::ends(std::vector<StmtId> const& list) const {
    return std::any_of(list.begin(), list.end(), [&](StmtId id) { return ends(id); });
}

bool Validator::ends(StmtId id) const {
    if (id == k_none) return false;
    Stmt const& stmt = m_module.stmt(id);
    switch (stmt.kind) {
        case StmtKind::Return: return true;
        case StmtKind::Block: return ends(stmt.body);
        case StmtKind::If:
            // Both branches must end; without an `else`, control can pass the `if` by. An `else
            // if` chain works by recursion and needs a closing `else`.
            return stmt.otherwise != k_none && ends(m_module.stmt(stmt.body[0]).body) && ends(stmt.otherwise);
        case StmtKind::Switch:
            return std::all_of(stmt.clauses.begin(), stmt.clauses.end(), [&](SwitchClause const& clause) {
                return ends(m_module.stmt(clause.body).body);
            });
        case StmtKind::Loop: {
            // A `break if` in the `continuing` block gives the loop a way out, so code after the
            // loop can be reached and a value may still be missing there.
            if (stmt.continuing != k_none && m_module.stmt(stmt.continuing).value != k_none) return false;
            // With no `break` of its own, a loop is left only by a `return`, so the function
            // cannot fall out of its end. The body need not contain a `return` at all: `loop {}`
            // counts as ending.
            return std::none_of(stmt.body.begin(), stmt.body.end(), [&](StmtId s) { return breaks_out(s); });
        }
        default: return false;
    }
}

bool Validator::breaks_out(StmtId id) const {
    if (id == k_none) return false;
    Stmt const& stmt = m_module.stmt(id);
    switch (stmt.kind) {
        case StmtKind::Break: return true;
        case StmtKind::Block:
            return std::any_of(stmt.body.begin(), stmt.body.end(), [&](StmtId s) { return breaks_out(s); });
        // A `break` in either branch belongs to the enclosing loop, so one is enough, and k_none
        // for a missing `else` answers false.
        case StmtKind::If: return breaks_out(stmt.body[0]) || breaks_out(stmt.otherwise);
        default: return false;  // loops and switches take their own breaks
    }
}

TypePtr Validator::concretize(TypePtr const& type) const {
    // Gives abstract types their defaults, i32 and f32, and does so inside vectors, matrices and
    // arrays: vec2<AbstractFloat> becomes vec2<f32>. Types with nothing abstract at this level are
    // returned as the same pointer.
    if (type->kind == TypeKind::AbstractInt) return make(TypeKind::I32);
    if (type->kind == TypeKind::AbstractFloat) return make(TypeKind::F32);
    if (type->kind == TypeKind::Vector) return vector_of(type->size, concretize(type->element));
    if (type->kind == TypeKind::Matrix) {
        // A copy is changed and not the type passed in, since other expressions may hold the same
        // pointer. Copying also carries over the sizes and the name.
        auto matrix = std::make_shared<Type>(*type);
        matrix->element = concretize(type->element);
        return matrix;
    }
    if (type->kind == TypeKind::Array) {
        auto array = std::make_shared<Type>(*type);
        array->element = concretize(type->element);
        return array;
    }
    return type;
}

TypePtr Validator::arithmetic(std::string const& op, TypePtr left, TypePtr right, Span span) {
    // An unknown operand makes the result unknown, so the mistake behind it is not reported again
    // at every operator above.
    if (left->kind == TypeKind::Open || right->kind == TypeKind::Open) return make(TypeKind::Open);
    auto mismatch = [&]() -> TypePtr {
        // The lambda has a return type but no return statement, which is sound only as long as
        // fail_at does not come back.
        fail_at(span, fmt::format("`{}` does not apply to `{}` and `{}`", op, type_text(left), type_text(right)),
                "invalid operands");
    };
    if (op == "<<" || op == ">>") {
        // The two sides of a shift are not unified: the result has the type of the left one. The
        // amount must be u32 or abstract, so `x << 1` and `x << 1u` pass while `x << 1i` does not.
        if (!is_integer_kind(scalar_of(left)->kind) || !is_integer_kind(scalar_of(right)->kind) ||
            scalar_of(right)->kind == TypeKind::I32) {
            return mismatch();
        }
        return left;
    }
    if (op == "&" || op == "|" || op == "^") {
        auto shared = unify(left, right);
        if (!shared) return mismatch();
        auto scalar = scalar_of(*shared)->kind;
        if (!is_integer_kind(scalar) && scalar != TypeKind::Bool) return mismatch();
        return *shared;
    }
    if (op == "*" && (left->kind == TypeKind::Matrix || right->kind == TypeKind::Matrix)) {
        if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Vector) {
            // The vector needs one component per column and the result has one per row: mat4x3
            // times vec4 gives vec3.
            if (left->size != right->size) return mismatch();
            return vector_of(left->rows, left->element);
        }
        if (left->kind == TypeKind::Vector && right->kind == TypeKind::Matrix) {
            // The mirror case: the vector is matched against the rows and the result has one
            // component per column, so vec3 times mat4x3 gives vec4.
            if (left->size != right->rows) return mismatch();
            return vector_of(right->size, right->element);
        }
        if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Matrix) {
            // The columns of the left must equal the rows of the right. The product keeps the rows
            // of the left and takes the columns of the right: mat2x3 times mat4x2 passes with 2
            // against 2 and gives mat4x3.
            if (left->size != right->rows) return mismatch();
            auto product = std::make_shared<Type>(*left);
            product->size = right->size;
            return product;
        }
        return left->kind == TypeKind::Matrix ? left : right;  // matrix times scalar
    }
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") {
        if (left->kind == TypeKind::Matrix && right->kind == TypeKind::Matrix && (op == "+" || op == "-")) {
            if (left->size != right->size || left->rows != right->rows) return mismatch();
            return left;
        }
        // Only scalars and vectors of numbers go on from here. Matrices are refused too, so the
        // matrix forms that are allowed must be handled before this point; a matrix divided by a
        // scalar, for one, ends in a mismatch.
        auto numeric = [](TypePtr const& type) {
            auto kind = scalar_of(type)->kind;
            return (type->kind == TypeKind::Vector || is_scalar(type->kind)) && kind != TypeKind::Bool;
        };
        if (!numeric(left) || !numeric(right)) return mismatch();
        if (left->kind == TypeKind::Vector && is_scalar(right->kind)) {
            // The scalar is unified with the component and the result takes the vector's length,
            // so vec3<AbstractInt> times f32 gives vec3<f32>. vec3<i32> times f32 has no common
            // type and is a mismatch.
            auto scalar = unify(left->element, right);
            if (!scalar) return mismatch();
            return vector_of(left->size, *scalar);
        }
        if (right->kind == TypeKind::Vector && is_scalar(left->kind)) {
            auto scalar = unify(left, right->element);
            if (!scalar) return mismatch();
            return vector_of(right->size, *scalar);
        }
        // Both are scalars or both are vectors here. Vectors of different lengths do not convert
        // to each other, so they find no common type.
        auto shared = unify(left, right);
        if (!shared) return mismatch();
        return *shared;
    }
    return mismatch();
}

Validator::Typed Validator::value(TypePtr type) { return Typed{std::move(type)}; }

Validator::Typed Validator::type_of(ExprId id) {
    Typed typed = type_of_expression(id);
    // Each expression's result is stored with its reference, address space and writable flag, not
    // just its type. The check on `&` reads the entry of an inner expression back, so operands
    // must be typed through this method and not through type_of_expression directly.
    m_expression_types[id] = typed;
    return typed;
}

Validator::Typed Validator::type_of_expression(ExprId id) {
    Expr const& expr = m_module.expr(id);
    switch (expr.kind) {
        case ExprKind::IntLiteral:
            // A literal without a suffix stays abstract, so `1` can still become an f32 or a u32
            // where it is used; the suffixes `i` and `u` fix the type at once.
            return value(make(expr.suffix == 'i' ? TypeKind::I32 : expr.suffix == 'u' ? TypeKind::U32
                                                                                      : TypeKind::AbstractInt));
        case ExprKind::FloatLiteral:
            if (expr.suffix == 'h') {
                fail_at(expr.span, "the type `f16` needs `enable f16;`, which shaders here may not use", "f16");
            }
            return value(make(expr.suffix == 'f' ? TypeKind::F32 : TypeKind::AbstractFloat));
        case ExprKind::BoolLiteral: return value(make(TypeKind::Bool));
        case ExprKind::Ident: return type_of_name(expr);
        case ExprKind::Call: return value(type_of_call(expr));
        case ExprKind::Index: {
            auto base = type_of(expr.operands[0]);
            auto index = load(type_of(expr.operands[1]));
            if (!is_integer_kind(index->kind) && index->kind != TypeKind::Open) {
                fail_at(m_module.expr(expr.operands[1]).span,
                        fmt::format("an index is `i32` or `u32`, not `{}`", type_text(index)), "not an integer");
            }
            // A constant index is held to the bounds it knows.
            int count = base.type->kind == TypeKind::Array && base.type->size > 0 ? base.type->size
                        : base.type->kind == TypeKind::Vector || base.type->kind == TypeKind::Matrix
                            ? base.type->size
                            : 0;
            if (count > 0) {
                auto at = constant(expr.operands[1]);
                // For array<f32, 4> the indices 0 to 3 pass, and 4 and -1 are refused. An index
                // that is not constant gives no value here and is left alone.
                if (at && at->is_integer() && (at->integer < 0 || at->integer >= count)) {
                    fail_at(m_module.expr(expr.operands[1]).span,
                            fmt::format("the index {} is out of bounds of `{}`", static_cast<long long>(at->integer),
                                        type_text(base.type)),
                            "out of bounds");
                }
            }
            TypePtr element;
            switch (base.type->kind) {
                case TypeKind::Array:
                case TypeKind::Vector: element = base.type->element; break;
                // Indexing a matrix picks a column, which has as many components as there are
                // rows: element 1 of a mat4x3<f32> is a vec3<f32>.
                case TypeKind::Matrix: element = vector_of(base.type->rows, base.type->element); break;
                case TypeKind::Open: element = make(TypeKind::Open); break;
                default:
                    fail_at(expr.span, fmt::format("a `{}` cannot be indexed", type_text(base.type)),
                            "not indexable");
            }
            // Only the type is replaced, so the element keeps the base's reference, address space
            // and writable flag. That is why `a[i] = x` works for a writable array and fails for a
            // read-only one.
            base.type = element;
            return base;
        }
        case ExprKind::Member: {
            auto base = type_of(expr.operands[0]);
            if (base.type->kind == TypeKind::Pointer) {
                // Pointers to structures and vectors reach their members directly.
                base = Typed{base.type->element, true, base.type->space, base.type->writable};
            }
            if (base.type->kind == TypeKind::Struct && base.type->decl == k_builtin_struct) {
                for (auto const& member : base.type->members) {
                    if (member.name == expr.text) {
                        if (m_typed_function) {
                            // Recorded under the structure's type name, as in `RayDesc.tmin`,
                            // whatever variable the access went through. Targets of assignments
                            // pass through here too, so a store is entered just like a read.
                            m_member_reads[*m_typed_function].insert(base.type->name + "." + expr.text);
                        }
                        base.type = member.type;
                        return base;
                    }
                }
                fail_at(expr.span, fmt::format("`{}` has no member `{}`", type_text(base.type), expr.text),
                        "unknown member");
            }
            if (base.type->kind == TypeKind::Struct) {
                for (auto const& member : m_module.decls[base.type->decl].members) {
                    if (member.name == expr.text) {
                        if (m_typed_function) {
                            m_member_reads[*m_typed_function].insert(m_module.decls[base.type->decl].name + "." +
                                                                     expr.text);
                        }
                        // As with an index, the member stays part of the variable it came from and
                        // can be assigned to if that can.
                        base.type = resolve_type(member.type);
                        return base;
                    }
                }
                fail_at(expr.span, fmt::format("`{}` has no member `{}`", type_text(base.type), expr.text),
                        "unknown member");
            }
            if (base.type->kind == TypeKind::Vector) {
                auto size = swizzle_size(expr.text, base.type->size);
                if (size == 0) {
                    fail_at(expr.span, fmt::format("`{}` is not a swizzle of `{}`", expr.text,
                                                   type_text(base.type)),
                            "invalid swizzle");
                }
                // A single component keeps the reference, so `v.x = 1` is possible. A longer
                // swizzle is returned as a plain value, and an assignment to `v.xy` is refused for
                // not being a variable.
                if (size == 1) {
                    base.type = base.type->element;
                    return base;
                }
                return value(vector_of(size, base.type->element));
            }
            if (base.type->kind == TypeKind::Open) return value(make(TypeKind::Open));
            fail_at(expr.span, fmt::format("a `{}` has no members", type_text(base.type)), "no members");
        }
        case ExprKind::Unary: {
            auto operand = type_of(expr.operands[0]);
            if (expr.op == "&") {
                if (!operand.reference) fail_at(expr.span, "`&` takes a variable", "not a variable");
                auto const& target = m_module.expr(expr.operands[0]);
                bool component = false;
                // A component can be reached as `v.x` or `v[0]`, or through a pointer to the
                // vector. Typing the operand above has already stored the type of its base, which
                // is looked up here and stripped of one pointer before the test.
                if (target.kind == ExprKind::Member || target.kind == ExprKind::Index) {
                    TypePtr base = m_expression_types[target.operands[0]].type;
                    if (base && base->kind == TypeKind::Pointer) base = base->element;
                    component = base && base->kind == TypeKind::Vector;
                }
                if (component) {
                    fail_at(expr.span, "`&` cannot take the address of a vector's component", "vector component");
                }
                auto pointer = std::make_shared<Type>();
                pointer->kind = TypeKind::Pointer;
                pointer->element = operand.type;
                // Address space and writable flag move from the reference into the pointer, and
                // `*` below moves them back, so `*&x` can be written exactly when `x` can.
                pointer->space = operand.space;
                pointer->writable = operand.writable;
                return value(pointer);
            }
            if (expr.op == "*") {
                if (operand.type->kind == TypeKind::Open) return operand;
                if (operand.type->kind != TypeKind::Pointer) {
                    fail_at(expr.span, fmt::format("`*` takes a pointer, not `{}`", type_text(operand.type)),
                            "not a pointer");
                }
                return Typed{operand.type->element, true, operand.type->space, operand.type->writable};
            }
            auto type = operand.type;
            auto scalar = scalar_of(type)->kind;
            // Vectors are judged by their component type, so `!` takes a vector of `bool` too.
            // Negation leaves out u32, and an abstract literal may be negated before it takes a
            // concrete type.
            bool fits = type->kind == TypeKind::Open ||
                        (expr.op == "!" && scalar == TypeKind::Bool) ||
                        (expr.op == "~" && is_integer_kind(scalar)) ||
                        (expr.op == "-" && (scalar == TypeKind::I32 || scalar == TypeKind::AbstractInt ||
                                            is_float_kind(scalar)));
            if (!fits) {
                fail_at(expr.span, fmt::format("`{}` does not apply to `{}`", expr.op, type_text(type)),
                        "invalid operand");
            }
            return value(type);
        }
        case ExprKind::Binary: {
            auto left = load(type_of(expr.operands[0]));
            auto right = load(type_of(expr.operands[1]));
            if (expr.op == "&&" || expr.op == "||") {
                if ((left->kind != TypeKind::Bool && left->kind != TypeKind::Open) ||
                    (right->kind != TypeKind::Bool && right->kind != TypeKind::Open)) {
                    fail_at(expr.span, fmt::format("`{}` takes two `bool` values", expr.op), "not bool");
                }
                return value(make(TypeKind::Bool));
            }
            if (expr.op == "==" || expr.op == "!=" || expr.op == "<" || expr.op == ">" || expr.op == "<=" ||
                expr.op == ">=") {
                auto shared = unify(left, right);
                if (!shared || (*shared)->kind == TypeKind::Struct || (*shared)->kind == TypeKind::Array ||
                    (*shared)->kind == TypeKind::Matrix) {
                    fail_at(expr.span, fmt::format("`{}` cannot compare `{}` and `{}`", expr.op, type_text(left),
                                                   type_text(right)),
                            "invalid operands");
                }
                // Comparing vectors works component by component: two vec3<f32> give a vec3<bool>,
                // which is not a valid `if` condition by itself. The scalar result below is Open
                // only if both sides are, since unify prefers a known type.
                if ((*shared)->kind == TypeKind::Vector) return value(vector_of((*shared)->size, make(TypeKind::Bool)));
                return value(make((*shared)->kind == TypeKind::Open ? TypeKind::Open : TypeKind::Bool));
            }
            return value(arithmetic(expr.op, left, right, expr.span));
        }
    }
    return value(make(TypeKind::Open));
}

// Returns the number of components picked, or 0 if the text is no swizzle of a vector this long.
// The letters must all come from one set and lie within the vector: on a vec2, `xx` gives 2, while
// `xyz` fails because z has position 2, and `xg` fails for mixing the sets.
int Validator::swizzle_size(std::string const& text, int size) {
    if (text.empty() || text.size() > 4) return 0;
    static constexpr std::string_view sets[] = {"xyzw", "rgba"};
    for (auto set : sets) {
        bool all = std::all_of(text.begin(), text.end(), [&](char c) {
            auto at = set.find(c);
            return at != std::string_view::npos && static_cast<int>(at) < size;
        });
        if (all) return static_cast<int>(text.size());
    }
    return 0;
}

TypePtr Validator::initialiser_type(Decl const& decl) {
    std::size_t index = static_cast<std::size_t>(&decl - m_module.decls.data());
    // The answer is cached by declaration index, so a constant used in many places has its
    // initialiser typed here once.
    if (auto known = m_initialiser_types.find(index); known != m_initialiser_types.end()) return known->second;
    // The name stays in m_typing_constants while its initialiser is being typed. If `const a = b`
    // and `const b = a` refer to each other, coming back to `a` finds the name already there and
    // returns Open, which ends the recursion. A missing value is tested first, so such a
    // declaration leaves no entry behind.
    if (decl.value == k_none || !m_typing_constants.insert(decl.name).second) return make(TypeKind::Open);
    TypePtr type;
    {
        ModuleScope scope(*this);
        type = load(type_of(decl.value));
    }
    m_typing_constants.erase(decl.name);
    m_initialiser_types.emplace(index, type);
    return type;
}

Validator::Typed Validator::type_of_name(Expr const& expr) {
    // Locals come before the module's declarations, and those before the predeclared values, so
    // each level can hide the next.
    if (Local const* local = find_local(expr.text)) return local->typed;
    if (Decl const* decl = global_decl(expr.text)) {
        switch (decl->kind) {
            case DeclKind::Var: {
                std::string space = address_space(*decl);
                // `var<storage>` and `var<storage, read>` are read-only; only another access, such
                // as `read_write`, makes storage writable.
                bool writable = space != "uniform" && space != "handle" &&
                                !(space == "storage" &&
                                  (decl->var_templates.size() < 2 || ident_text(decl->var_templates[1]) == "read"));
                TypePtr type = decl->type != k_none ? resolve_type(decl->type)
                                                    : concretize(initialiser_type(*decl));
                // Textures, samplers and other handles are passed on as plain values, so they can
                // neither be assigned to nor have their address taken.
                if (space == "handle") return value(type);
                return Typed{type, true, space, writable};
            }
            case DeclKind::Const:
            case DeclKind::Override:
                if (decl->type != k_none) return value(resolve_type(decl->type));
                return value(decl->kind == DeclKind::Override ? concretize(initialiser_type(*decl))
                                                              : initialiser_type(*decl));
            default:
                fail_at(expr.span, fmt::format("`{}` is not a value", expr.text), "not a value");
        }
    }
    // Predeclared values: the ray-query constants.
    if (expr.text.starts_with("RAY_")) return value(make(TypeKind::U32));
    fail_at(expr.span, fmt::format("`{}` is not a value", expr.text), "not a value");
}

bool Validator::names_type(Expr const& callee) const {
    // A local of the same name hides a type, so the call is then not a constructor. A module
    // declaration decides next, and only a name that neither has claimed is looked up among the
    // predeclared types.
    if (find_local(callee.text)) return false;
    if (Decl const* decl = global_decl(callee.text)) {
        return decl->kind == DeclKind::Struct || decl->kind == DeclKind::Alias;
    }
    return is_predeclared_type(callee.text) || callee.text == "RayDesc";
}

TypePtr Validator::type_of_call(Expr const& call) {
    Expr const& callee = m_module.expr(call.callee);
    std::vector<Typed> arguments;
    // All arguments are typed before it is decided what is being called, so their types are on
    // record whichever path follows, and the checks below can work from this one list.
    for (ExprId argument : call.operands) arguments.push_back(type_of(argument));
    if (names_type(callee)) {
        return construct(call, callee, arguments);
    }
    if (Decl const* decl = global_decl(callee.text); decl && decl->kind == DeclKind::Function) {
        if (arguments.size() != decl->parameters.size()) {
            fail_at(call.span, fmt::format("`{}` takes {} arguments, not {}", callee.text, decl->parameters.size(),
                                           arguments.size()),
                    "wrong argument count");
        }
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            // An argument needs to convert to the parameter's type, not equal it: the literal `1`
            // is accepted for an f32 parameter, but an i32 variable is not.
            auto expected = resolve_type(decl->parameters[index].type);
            if (!converts(load(arguments[index]), expected)) {
                fail_at(m_module.expr(call.operands[index]).span,
                        fmt::format("argument {} of `{}` takes a `{}`, not a `{}`", index + 1, callee.text,
                                    type_text(expected), type_text(load(arguments[index]))),
                        "wrong argument type");
            }
        }
        return resolve_type(decl->type);
    }
    if (Decl const* decl = global_decl(callee.text)) {
        fail_at(callee.span, fmt::format("`{}` is not a function", decl->name), "not a function");
    }
    // Reached only by names the module does not declare, since the test above stops at any
    // declaration that is neither a type nor a function.
    return builtin_result(call, callee, arguments);
}

TypePtr Validator::construct(Expr const& call, Expr const& callee, std::vector<Typed> const& arguments) {
    TypePtr type = resolve_type(call.callee);
    if (type->kind == TypeKind::Vector && (!callee.has_template_list && callee.text.size() == 4)) {
        // `vec3(...)` takes its component type from its arguments.
        TypePtr scalar = make(TypeKind::AbstractInt);
        for (auto const& argument : arguments) {
            auto unified = unify(scalar, scalar_of(load(argument)));
            scalar = unified ? *unified : scalar_of(load(argument));
        }
        type = vector_of(type->size, arguments.empty() ? make(TypeKind::AbstractInt) : scalar);
    }
    if (type->kind == TypeKind::Array && callee.templates.empty()) {
        auto array = std::make_shared<Type>();
        array->kind = TypeKind::Array;
        // Without a template list the count comes from the number of arguments and the element
        // type from the first of them, made concrete: `array(1, 2, 3)` is an array<i32, 3>.
        array->size = static_cast<int>(arguments.size());
        array->element = arguments.empty() ? make(TypeKind::Open) : concretize(load(arguments[0]));
        type = array;
    }
    if (type->kind == TypeKind::Struct && type->decl == k_builtin_struct) {
        auto const& members = type->members;
        // No arguments at all are accepted and give the zero value; otherwise there must be one
        // per member. The check also protects the loop below, which uses the argument's index on
        // members.
        if (!arguments.empty() && arguments.size() != members.size()) {
            fail_at(call.span, fmt::format("`{}` has {} members, not {}", type_text(type), members.size(),
                                           arguments.size()),
                    "wrong member count");
        }
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            if (!converts(load(arguments[index]), members[index].type)) {
                fail_at(m_module.expr(call.operands[index]).span,
                        fmt::format("the member `{}` of `{}` takes a `{}`, not a `{}`", members[index].name,
                                    type_text(type), type_text(members[index].type),
                                    type_text(load(arguments[index]))),
                        "wrong member type");
            }
        }
    } else if (type->kind == TypeKind::Struct) {
        // The same rules as for a built-in structure, but the members of a declared one hold type
        // expressions, which have to be resolved for each comparison.
        auto const& members = m_module.decls[type->decl].members;
        if (!arguments.empty() && arguments.size() != members.size()) {
            fail_at(call.span, fmt::format("`{}` has {} members, not {}", type_text(type), members.size(),
                                           arguments.size()),
                    "wrong member count");
        }
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            auto expected = resolve_type(members[index].type);
            if (!converts(load(arguments[index]), expected)) {
                fail_at(m_module.expr(call.operands[index]).span,
                        fmt::format("the member `{}` of `{}` takes a `{}`, not a `{}`", members[index].name,
                                    type_text(type), type_text(expected), type_text(load(arguments[index]))),
                        "wrong member type");
            }
        }
    }
    // `f32()` is the zero value and `f32(x)` a conversion, so only two or more arguments are too
    // many. The argument's type is not compared with converts, because a conversion such as
    // `f32(i)` is meant to change it.
    if (is_scalar(type->kind) && arguments.size() > 1) {
        fail_at(call.span, fmt::format("`{}` takes one value", type_text(type)), "too many values");
    }
    return type;
}

}  // namespace varneth::shader_api::wgsl::validation
