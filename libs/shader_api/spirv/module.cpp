// Sections: ids and instruction streams; types and layouts; constants; global
// variables; the entry point's wrapper and interface; assembling the module.
#include "shader_api/spirv/writer.hpp"

#include <spirv/unified1/GLSL.std.450.h>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shader_api/spirv/detail.hpp"

namespace varneth::shader_api::spirv {

namespace detail {

// ---- ids and instruction streams ----

void refuse(std::string message) {
    // Leaves by exception, so a refusal deep inside nested types or expressions abandons the whole
    // write, and write_spirv turns it into the error text. Functions that return a value may end
    // in a call to it, as type() and storage_class() do, because control does not come back.
    throw Refusal{std::move(message)};
}

// The first word of an instruction holds its word count in the high half and the opcode in the low
// half, and the count includes that first word. OpTypeFloat (22) with the operands {id, 32} is 3
// words long, so it starts with 0x00030016.
void Words::op(spv::Op opcode, std::vector<std::uint32_t> const& operands) {
    // The count has 16 bits, so 65534 operands are the most that fit. One more would spill out of
    // the high half and make a reader split the stream in the wrong places.
    if (operands.size() + 1 > 0xffff) refuse("an instruction is longer than SPIR-V allows");
    words.push_back(static_cast<std::uint32_t>((operands.size() + 1) << 16) | static_cast<std::uint32_t>(opcode));
    words.insert(words.end(), operands.begin(), operands.end());
}

// SPIR-V strings end in a zero byte and are filled with zeros to a whole word. Dividing by 4 and
// adding 1 leaves room for that byte in each case: "abc" takes 1 word, "main" takes 2, the second
// all zero, and an empty text takes 1. The copy puts the first character in the low-order byte, as
// SPIR-V wants, on a little-endian host.
std::vector<std::uint32_t> literal(std::string_view text) {
    std::vector<std::uint32_t> out(text.size() / 4 + 1, 0);
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// type() and layout() both hold one of these on the same counter, so nesting through either adds
// up. Level 1024 still passes and level 1025 refuses, which ends the recursion with a message
// before the stack runs out.
DepthGuard::DepthGuard(Writer& writer) : m_writer(writer) {
    // The parser keeps expressions within 255 levels; chained constants and nested
    // types may add to that, but not without bound.
    if (++m_writer.m_depth > 1024) {
        refuse("its constants or types nest more than 1024 levels deep");
    }
}

// Each call makes a new object, so two i32 types need not be the same pointer. Compare types with
// same_type(), and rely on the text keys in type() to give them one id.
TypePtr scalar_type(TypeKind kind) {
    auto type = std::make_shared<wgsl::Type>();
    type->kind = kind;
    return type;
}

TypePtr vector_of(int size, TypePtr const& scalar) {
    auto type = std::make_shared<wgsl::Type>();
    type->kind = TypeKind::Vector;
    type->size = size;
    type->element = scalar;
    return type;
}

// Strips one level: vec3<f32> and mat4x4<f32> both give f32, since a matrix holds its scalar as
// the element and not a column vector. Arrays, structs and pointers come back unchanged.
TypePtr scalar_of(TypePtr const& type) {
    if (type->kind == TypeKind::Vector || type->kind == TypeKind::Matrix || type->kind == TypeKind::Atomic) {
        return type->element;
    }
    return type;
}

// Looks through vectors, matrices, arrays and struct members, so one abstract member makes a whole
// struct abstract. A missing type counts as not abstract, which lets callers ask before they have
// checked for null.
bool is_abstract(TypePtr const& type) {
    if (!type) return false;
    switch (type->kind) {
        case TypeKind::AbstractInt:
        case TypeKind::AbstractFloat: return true;
        case TypeKind::Vector:
        case TypeKind::Matrix:
        case TypeKind::Array: return is_abstract(type->element);
        case TypeKind::Struct:
            return std::any_of(type->members.begin(), type->members.end(),
                               [](auto const& member) { return is_abstract(member.type); });
        default: return false;
    }
}

bool is_integer(TypeKind kind) {
    return kind == TypeKind::AbstractInt || kind == TypeKind::I32 || kind == TypeKind::U32;
}

bool is_float(TypeKind kind) {
    return kind == TypeKind::AbstractFloat || kind == TypeKind::F32;
}

// Structural comparison, needed because equal types may be separate objects. Two missing types are
// equal, a missing and a present one are not.
bool same_type(TypePtr const& a, TypePtr const& b) {
    if (a == b) return true;
    if (!a || !b || a->kind != b->kind) return false;
    switch (a->kind) {
        case TypeKind::Vector:
        case TypeKind::Matrix:
        case TypeKind::Array:
        case TypeKind::Atomic:
            // A runtime-sized array has size 0, so it differs here from an array with a fixed
            // count. The rows tell mat4x3 from mat4x4, which have the same number of columns.
            return a->size == b->size && a->rows == b->rows && same_type(a->element, b->element);
        // Structs are compared by declaration and not by members, so two declarations with the
        // same members stay different types. Built-in structs share one declaration value,
        // k_builtin_struct, and the name tells them apart.
        case TypeKind::Struct: return a->decl == b->decl && a->name == b->name;
        case TypeKind::Pointer: return a->space == b->space && same_type(a->element, b->element);
        case TypeKind::Texture:
            return a->name == b->name && a->format == b->format && same_type(a->element, b->element);
        case TypeKind::Sampler:
        case TypeKind::Handle: return a->name == b->name;
        default: return true;
    }
}

// Gives the WGSL spelling of a type for messages, calling itself for elements: a vector of three
// f32 reads "vec3<f32>". Missing and open types read "?", so a message can be built even when
// inference gave no result.
std::string type_text(wgsl::Module const& module, TypePtr const& type) {
    if (!type) return "?";
    switch (type->kind) {
        case TypeKind::Bool: return "bool";
        case TypeKind::AbstractInt: return "abstract integer";
        case TypeKind::AbstractFloat: return "abstract float";
        case TypeKind::I32: return "i32";
        case TypeKind::U32: return "u32";
        case TypeKind::F32: return "f32";
        case TypeKind::Vector: return fmt::format("vec{}<{}>", type->size, type_text(module, type->element));
        case TypeKind::Matrix:
            return fmt::format("mat{}x{}<{}>", type->size, type->rows, type_text(module, type->element));
        case TypeKind::Array:
            return type->size > 0 ? fmt::format("array<{}, {}>", type_text(module, type->element), type->size)
                                  : fmt::format("array<{}>", type_text(module, type->element));
        case TypeKind::Struct:
            // A built-in struct has no entry in the module's declarations, so its name has to come
            // from the type. Indexing decls with k_builtin_struct would read outside the list.
            return type->decl == wgsl::k_builtin_struct ? type->name : module.decls[type->decl].name;
        case TypeKind::Atomic: return fmt::format("atomic<{}>", type_text(module, type->element));
        case TypeKind::Pointer: return fmt::format("ptr<{}, {}>", type->space, type_text(module, type->element));
        case TypeKind::Void: return "()";
        case TypeKind::Open: return "?";
        default: return type->name;
    }
}

Writer::Writer(wgsl::Module const& module, wgsl::ModuleInfo const& info) : m_module(module), m_info(info) {}

// Ids are handed out in rising order and are not given back, so m_next stays one above the largest
// id in use. write() puts it into the module header as the id bound. The value 0 must stay free,
// because m_glsl and new cache entries use it for "no id yet".
Id Writer::fresh() {
    if (m_next >= k_id_limit) {
        refuse(fmt::format("it needs more than {} SPIR-V ids", k_id_limit));
    }
    return m_next++;
}

// The id is taken at first use and the import instruction is written later, when write() finds
// m_glsl set. A module that calls no extended instruction therefore has no import, and callers
// must ask for the id before the header is built.
Id Writer::glsl() {
    if (m_glsl == 0) m_glsl = fresh();
    return m_glsl;
}

// Names are debug information and change nothing in how the module runs. They gather in a stream
// of their own, since SPIR-V wants them ahead of the decorations and types although the ids they
// name are made while the code is written.
void Writer::name(Id id, std::string_view text) {
    std::vector<std::uint32_t> operands{id};
    auto words = literal(text);
    operands.insert(operands.end(), words.begin(), words.end());
    m_names.op(spv::OpName, operands);
}

// The operands come by value so that the target and the decoration can be put in front of them. As
// decorations have their own stream, one may be added long after its target was declared and still
// land in the section where SPIR-V expects it.
void Writer::decorate(Id id, spv::Decoration decoration, std::vector<std::uint32_t> operands) {
    operands.insert(operands.begin(), {id, static_cast<std::uint32_t>(decoration)});
    m_decorations.op(spv::OpDecorate, operands);
}

// The member number counts SPIR-V members, padding included. A WGSL member's position has to go
// through StructShape::index first.
void Writer::decorate_member(Id id, std::uint32_t member, spv::Decoration decoration,
                             std::vector<std::uint32_t> operands) {
    operands.insert(operands.begin(), {id, member, static_cast<std::uint32_t>(decoration)});
    m_decorations.op(spv::OpMemberDecorate, operands);
}

// ---- types and layouts ----

namespace {

// Works for alignments that are no power of two as well. 20 rounded to 16 gives (20 + 15) / 16 *
// 16 = 32, and 16 stays 16. An alignment of 0 leaves the value as it is and avoids a division by
// zero.
std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// SPIR-V forbids declaring the same non-aggregate type twice, so m_types maps a text key to the id
// made for it. try_emplace either finds the old id or puts a 0 there that is replaced at once. The
// other type functions follow the same pattern, each with its own key prefix.
Id Writer::void_type() {
    auto [at, fresh_type] = m_types.try_emplace("void", 0);
    if (fresh_type) {
        at->second = fresh();
        m_globals.op(spv::OpTypeVoid, {at->second});
    }
    return at->second;
}

// This and the three functions after it go through type(), so they share its cache keys. Emitting
// the instruction here as well would declare a scalar twice.
Id Writer::bool_type() {
    return type(scalar_type(TypeKind::Bool));
}
Id Writer::u32_type() {
    return type(scalar_type(TypeKind::U32));
}
Id Writer::i32_type() {
    return type(scalar_type(TypeKind::I32));
}
Id Writer::f32_type() {
    return type(scalar_type(TypeKind::F32));
}

// Takes the id of a scalar that is already declared, which puts the scalar's instruction before
// the vector's in m_globals. The key joins size and id: three components of scalar 7 give "v3:7".
Id Writer::vector_type(Id scalar, int size) {
    auto [at, fresh_type] = m_types.try_emplace(fmt::format("v{}:{}", size, scalar), 0);
    if (fresh_type) {
        at->second = fresh();
        m_globals.op(spv::OpTypeVector, {at->second, scalar, static_cast<std::uint32_t>(size)});
    }
    return at->second;
}

// The storage class is part of the key because pointers to one type in two storage classes are
// different SPIR-V types. An access chain must use the class of the variable it starts from.
Id Writer::pointer_type(spv::StorageClass storage, Id pointee) {
    auto [at, fresh_type] = m_types.try_emplace(fmt::format("p{}:{}", static_cast<int>(storage), pointee), 0);
    if (fresh_type) {
        at->second = fresh();
        m_globals.op(spv::OpTypePointer, {at->second, static_cast<std::uint32_t>(storage), pointee});
    }
    return at->second;
}

// The key lists the result and then the parameters in order, so a function returning type 2 with
// parameters of types 5 and 6 has the key "fn:2,5,6". Functions with the same signature share one
// type, as SPIR-V requires.
Id Writer::function_type(Id result, std::vector<Id> const& parameters) {
    std::string key = fmt::format("fn:{}", result);
    for (Id parameter : parameters) key += fmt::format(",{}", parameter);
    auto [at, fresh_type] = m_types.try_emplace(key, 0);
    if (fresh_type) {
        at->second = fresh();
        std::vector<std::uint32_t> operands{at->second, result};
        operands.insert(operands.end(), parameters.begin(), parameters.end());
        m_globals.op(spv::OpTypeFunction, operands);
    }
    return at->second;
}

Id Writer::sampled_image_type(Id image) {
    auto [at, fresh_type] = m_types.try_emplace(fmt::format("si{}", image), 0);
    if (fresh_type) {
        at->second = fresh();
        m_globals.op(spv::OpTypeSampledImage, {at->second, image});
    }
    return at->second;
}

// Reads the shape out of the WGSL type name, and what the name does not mention keeps the defaults
// of TextureShape. "texture_cube_array" gives a cube with 3 coordinates and the arrayed flag. The
// layer is not counted in the coordinates, so code that builds a coordinate must add it.
TextureShape Writer::texture_shape(wgsl::Type const& texture) const {
    std::string_view name = texture.name;
    TextureShape shape;
    shape.storage = name.starts_with("texture_storage");
    shape.depth = name.starts_with("texture_depth");
    shape.multisampled = name.find("multisampled") != std::string_view::npos;
    shape.arrayed = name.ends_with("_array");
    if (name.find("1d") != std::string_view::npos) {
        shape.dim = spv::Dim1D;
        shape.coordinates = 1;
    } else if (name.find("3d") != std::string_view::npos) {
        shape.dim = spv::Dim3D;
        shape.coordinates = 3;
    } else if (name.find("cube") != std::string_view::npos) {
        shape.dim = spv::DimCube;
        shape.coordinates = 3;
    }
    return shape;
}

namespace {

// Returns nothing for a format without a SPIR-V counterpart and then leaves `extended` untouched,
// so the caller sets it first. The flag marks formats that need the StorageImageExtendedFormats
// capability. bgra8unorm is absent because SPIR-V has no such format, and type() handles it
// separately.
std::optional<spv::ImageFormat> image_format(std::string_view format, bool& extended) {
    struct Entry {
        std::string_view name;
        spv::ImageFormat format;
        bool extended;
    };
    static constexpr Entry formats[] = {
        {"rgba8unorm", spv::ImageFormatRgba8, false},       {"rgba8snorm", spv::ImageFormatRgba8Snorm, false},
        {"rgba8uint", spv::ImageFormatRgba8ui, false},      {"rgba8sint", spv::ImageFormatRgba8i, false},
        {"rgba16uint", spv::ImageFormatRgba16ui, false},    {"rgba16sint", spv::ImageFormatRgba16i, false},
        {"rgba16float", spv::ImageFormatRgba16f, false},    {"r32uint", spv::ImageFormatR32ui, false},
        {"r32sint", spv::ImageFormatR32i, false},           {"r32float", spv::ImageFormatR32f, false},
        {"rg32uint", spv::ImageFormatRg32ui, true},         {"rg32sint", spv::ImageFormatRg32i, true},
        {"rg32float", spv::ImageFormatRg32f, true},         {"rgba32uint", spv::ImageFormatRgba32ui, false},
        {"rgba32sint", spv::ImageFormatRgba32i, false},     {"rgba32float", spv::ImageFormatRgba32f, false},
        {"r8unorm", spv::ImageFormatR8, true},              {"r8snorm", spv::ImageFormatR8Snorm, true},
        {"r8uint", spv::ImageFormatR8ui, true},             {"r8sint", spv::ImageFormatR8i, true},
        {"r16uint", spv::ImageFormatR16ui, true},           {"r16sint", spv::ImageFormatR16i, true},
        {"r16float", spv::ImageFormatR16f, true},           {"r16unorm", spv::ImageFormatR16, true},
        {"r16snorm", spv::ImageFormatR16Snorm, true},       {"rg8unorm", spv::ImageFormatRg8, true},
        {"rg8snorm", spv::ImageFormatRg8Snorm, true},       {"rg8uint", spv::ImageFormatRg8ui, true},
        {"rg8sint", spv::ImageFormatRg8i, true},            {"rg16uint", spv::ImageFormatRg16ui, true},
        {"rg16sint", spv::ImageFormatRg16i, true},          {"rg16float", spv::ImageFormatRg16f, true},
        {"rg16unorm", spv::ImageFormatRg16, true},          {"rg16snorm", spv::ImageFormatRg16Snorm, true},
        {"rgb10a2uint", spv::ImageFormatRgb10a2ui, true},   {"rgb10a2unorm", spv::ImageFormatRgb10A2, true},
        {"rg11b10ufloat", spv::ImageFormatR11fG11fB10f, true}, {"rgba16unorm", spv::ImageFormatRgba16, true},
        {"rgba16snorm", spv::ImageFormatRgba16Snorm, true},
    };
    for (auto const& entry : formats) {
        if (entry.name == format) {
            extended = entry.extended;
            return entry.format;
        }
    }
    return std::nullopt;
}

}  // namespace

// Gives the id of a type and declares it, with whatever it is built from, on first use. Inner
// types are requested before the outer instruction is written, which keeps m_globals in dependency
// order: SPIR-V does not let these types refer to ids declared further on.
Id Writer::type(TypePtr const& type_pointer) {
    DepthGuard guard(*this);
    if (!type_pointer) refuse("an expression has no type");
    wgsl::Type const& t = *type_pointer;
    // The lookup comes before make and the insertion after it, because make may add entries to
    // m_types itself. An array's length constant, for example, can be the first use of u32.
    auto cached = [&](std::string key, auto make) {
        auto at = m_types.find(key);
        if (at != m_types.end()) return at->second;
        Id id = make();
        m_types.emplace(std::move(key), id);
        return id;
    };
    switch (t.kind) {
        case TypeKind::Bool:
            return cached("bool", [&] {
                Id id = fresh();
                m_globals.op(spv::OpTypeBool, {id});
                return id;
            });
        case TypeKind::I32:
        case TypeKind::U32:
            return cached(t.kind == TypeKind::I32 ? "i32" : "u32", [&] {
                Id id = fresh();
                m_globals.op(spv::OpTypeInt, {id, 32, t.kind == TypeKind::I32 ? 1u : 0u});
                return id;
            });
        case TypeKind::F32:
            return cached("f32", [&] {
                Id id = fresh();
                m_globals.op(spv::OpTypeFloat, {id, 32});
                return id;
            });
        case TypeKind::AbstractInt:
        // Abstract numbers have no SPIR-V type. The id is that of the concrete type they turn into
        // when nothing asks for a particular one.
        case TypeKind::AbstractFloat: return type(concrete(type_pointer, nullptr));
        case TypeKind::Vector: {
            if (t.size < 2 || t.size > 4) refuse("a vector has 2 to 4 components");
            return vector_type(type(t.element), t.size);
        }
        // `size` counts columns and `rows` the components of each column. mat4x3<f32> therefore
        // becomes 4 columns of a 3-component vector, and the key holds the column vector's id.
        case TypeKind::Matrix: {
            if (t.size < 2 || t.size > 4 || t.rows < 2 || t.rows > 4) refuse("a matrix has 2 to 4 columns and rows");
            Id column = vector_type(type(t.element), t.rows);
            return cached(fmt::format("m{}:{}", t.size, column), [&] {
                Id id = fresh();
                m_globals.op(spv::OpTypeMatrix, {id, column, static_cast<std::uint32_t>(t.size)});
                return id;
            });
        }
        case TypeKind::Array: {
            // The count has three cases: negative means it could not be worked out, 0 means a
            // runtime-sized array, and a positive number is a fixed length.
            if (t.size < 0) refuse("an array's element count is no constant");
            Id element = type(t.element);
            // Elements without a host-shareable layout, such as bool, and binding arrays get no
            // stride. For the others the stride is the element size rounded up to its alignment:
            // vec3<f32> has size 12 and alignment 16, so its elements lie 16 bytes apart.
            auto element_layout = t.name == "binding_array" ? std::nullopt : layout(t.element);
            return cached(fmt::format("a{}:{}", t.size, element), [&] {
                Id id = fresh();
                if (t.size == 0) {
                    m_globals.op(spv::OpTypeRuntimeArray, {id, element});
                } else {
                    // OpTypeArray takes its length as the id of a constant, not as a number. The
                    // constant goes into m_globals before the array instruction, which is why
                    // types and constants share that one stream.
                    Id length = constant_u32(static_cast<std::uint32_t>(t.size));
                    m_globals.op(spv::OpTypeArray, {id, element, length});
                }
                if (element_layout) {
                    decorate(id, spv::DecorationArrayStride,
                             {round_up(element_layout->size, element_layout->alignment)});
                }
                return id;
            });
        }
        case TypeKind::Struct: return struct_shape(type_pointer).id;
        // SPIR-V has no atomic types: atomicity belongs to the instructions that access the
        // memory. An atomic<u32> is declared as a plain u32 and shares its id.
        case TypeKind::Atomic: return type(t.element);
        case TypeKind::Pointer: return pointer_type(storage_class(t.space), type(t.element));
        case TypeKind::Sampler:
            return cached("sampler", [&] {
                Id id = fresh();
                m_globals.op(spv::OpTypeSampler, {id});
                return id;
            });
        case TypeKind::Texture: {
            if (t.name == "texture_external") refuse("`texture_external` has no SPIR-V form here");
            TextureShape shape = texture_shape(t);
            // Depth textures have the sampled type f32 whatever their element says. The other
            // textures take it from the element type.
            Id sampled = type(shape.depth ? scalar_type(TypeKind::F32) : t.element);
            spv::ImageFormat format = spv::ImageFormatUnknown;
            if (shape.storage) {
                bool extended = false;
                auto known = image_format(t.format, extended);
                if (known) {
                    format = *known;
                    if (extended) capability(spv::CapabilityStorageImageExtendedFormats);
                } else if (t.format == "bgra8unorm") {
                    // The image format stays Unknown here, and SPIR-V wants a capability for
                    // writing to such an image. Reading from it needs a second one, added below
                    // unless the access is "write", so a read_write texture of this format asks
                    // for both.
                    capability(spv::CapabilityStorageImageWriteWithoutFormat);
                } else {
                    refuse(fmt::format("the texel format `{}` has no SPIR-V form", t.format));
                }
                if (t.access != "write" && !known) capability(spv::CapabilityStorageImageReadWithoutFormat);
                if (shape.dim == spv::Dim1D) capability(spv::CapabilityImage1D);
            } else {
                if (shape.dim == spv::Dim1D) capability(spv::CapabilitySampled1D);
                if (shape.dim == spv::DimCube && shape.arrayed) capability(spv::CapabilitySampledCubeArray);
            }
            // The first operand is the result id, filled in only when the type is new, so the key
            // is built from the second operand on. With f32 as id 6, texture_cube_array<f32> has
            // the key "t,6,3,0,1,0,1,0". Access is not in the key: textures that differ only there
            // share a type, and global() decorates the variable instead.
            std::vector<std::uint32_t> operands{0,
                                                sampled,
                                                static_cast<std::uint32_t>(shape.dim),
                                                // "No indication" for depth textures: SPIRV-Cross then
                                                // writes a shadow sampler only where a comparison
                                                // reads it, as Metal, HLSL and GLSL need.
                                                shape.depth ? 2u : 0u,
                                                shape.arrayed ? 1u : 0u,
                                                shape.multisampled ? 1u : 0u,
                                                shape.storage ? 2u : 1u,
                                                static_cast<std::uint32_t>(format)};
            std::string key = "t";
            for (std::size_t i = 1; i < operands.size(); ++i) key += fmt::format(",{}", operands[i]);
            return cached(key, [&] {
                operands[0] = fresh();
                m_globals.op(spv::OpTypeImage, operands);
                return operands[0];
            });
        }
        case TypeKind::Handle:
            if (t.name == "acceleration_structure") {
                return cached("acceleration_structure", [&] {
                    Id id = fresh();
                    m_globals.op(spv::OpTypeAccelerationStructureKHR, {id});
                    return id;
                });
            }
            if (t.name == "ray_query") {
                return cached("ray_query", [&] {
                    Id id = fresh();
                    m_globals.op(spv::OpTypeRayQueryKHR, {id});
                    return id;
                });
            }
            // The refusal throws, so an unknown handle does not fall through into the void case
            // below.
            refuse(fmt::format("the type `{}` has no SPIR-V form here", t.name));
        case TypeKind::Void: return void_type();
        case TypeKind::Open: break;
    }
    refuse("an expression has no known type");
}

// Declares a struct once and returns its cached shape. `index` maps each WGSL member to its SPIR-V
// member, and the two differ as soon as padding is put in. Code that builds or takes apart such a
// struct must use this map or member_index().
StructShape const& Writer::struct_shape(TypePtr const& type_pointer) {
    wgsl::Type const& t = *type_pointer;
    bool builtin = t.decl == wgsl::k_builtin_struct;
    // The capital S keeps built-in structs, keyed by name, apart from declared ones, keyed by
    // declaration number.
    std::string key = builtin ? "S" + t.name : fmt::format("s{}", t.decl);
    if (auto at = m_struct_shapes.find(key); at != m_struct_shapes.end()) return at->second;
    std::vector<std::pair<std::string, TypePtr>> members;
    if (builtin) {
        for (auto const& member : t.members) members.emplace_back(member.name, member.type);
    } else {
        for (auto const& member : m_module.decls[t.decl].members) {
            if (!m_info.types[member.type]) refuse(fmt::format("the member `{}` has no type", member.name));
            members.emplace_back(member.name, m_info.types[member.type]);
        }
    }
    StructShape shape;
    // Built-in structs and structs holding something like a bool have no layout. They get no
    // offsets and no padding, and the vectors `offsets` and `matrices` stay empty, so both may be
    // indexed only when `whole` is set.
    std::optional<Layout> whole = builtin ? std::nullopt : layout(type_pointer);
    // With a host-shareable layout, the space `@size` and `@align` leave between
    // members is filled with padding members: SPIRV-Cross's HLSL packing assumes
    // members follow one another with no more space than their own alignment asks.
    std::vector<std::uint32_t> offsets;   // of every SPIR-V member
    std::vector<TypePtr> matrices;        // the matrix inside each SPIR-V member, if any
    std::vector<std::string> names;
    std::uint32_t end = 0;
    auto u32 = scalar_type(TypeKind::U32);
    // Fills the gap from `end` up to `to`, with a four-component vector where the position is a
    // multiple of 16 and 16 bytes fit, and with single words elsewhere. From 4 to 48 this gives
    // words at 4, 8 and 12 and vectors at 16 and 32. The vectors keep the member count down for
    // large gaps.
    auto pad = [&](std::uint32_t to) {
        std::uint32_t at = (end + 3) / 4 * 4;
        while (at + 4 <= to) {
            bool quad = at % 16 == 0 && at + 16 <= to;
            // Checked before each padding member, so a huge `@size` stops here with a message and
            // does not fill memory with members first.
            if (shape.members.size() > 16000) refuse("a struct's padding is larger than SPIR-V allows");
            shape.members.push_back(type(quad ? vector_of(4, u32) : u32));
            offsets.push_back(at);
            matrices.push_back(nullptr);
            names.push_back(fmt::format("pad{}", at));
            at += quad ? 16 : 4;
        }
    };
    for (std::uint32_t index = 0; index < members.size(); ++index) {
        auto const& [member_name, member_type] = members[index];
        Id member_id = type(member_type);
        if (whole) {
            // May be dereferenced without a check, because layout() returns nothing for the struct
            // as soon as one member has none, and `whole` is set here.
            auto member_layout = *layout(member_type);
            std::uint32_t alignment = member_layout.alignment, size = member_layout.size;
            // This loop reads `@align` and `@size` just as layout() does, and the two must stay in
            // step. The offsets written here come from this loop, while the strides of arrays of
            // this struct come from layout(). Values that are no positive constant are passed over
            // in both.
            for (auto const& attribute : m_module.decls[t.decl].members[index].attributes) {
                if (attribute.arguments.size() != 1) continue;
                auto value = evaluate_integer(attribute.arguments[0]);
                if (!value || *value <= 0) continue;
                if (attribute.name == "align") alignment = static_cast<std::uint32_t>(*value);
                if (attribute.name == "size") size = static_cast<std::uint32_t>(*value);
            }
            std::uint32_t offset = round_up(end, alignment);
            // Padding goes in only where the offset lies beyond what the member's own alignment
            // asks for. An f32 followed by an `@align(16)` f32 moves from 4 to 16 and gets words
            // at 4, 8 and 12. An f32 followed by a vec3<f32> also lands on 16, but by its own
            // alignment, and gets none.
            if (offset != round_up(end, member_layout.alignment)) pad(offset);
            // Matrix decorations belong on the struct member even when the matrix sits inside
            // arrays, so the arrays are peeled off to find it.
            TypePtr inner = member_type;
            while (inner->kind == TypeKind::Array) inner = inner->element;
            offsets.push_back(offset);
            matrices.push_back(inner->kind == TypeKind::Matrix ? inner : nullptr);
            // What `@size` adds past the member's own size is padding too, unless it
            // is the last member.
            std::uint32_t own_end = offset + member_layout.size;
            end = offset + size;
            shape.index.push_back(static_cast<std::uint32_t>(shape.members.size()));
            shape.members.push_back(member_id);
            names.push_back(member_name);
            // pad() starts at `end`, so `end` is set back to where the member really stops and
            // restored afterwards. An `@size(16)` f32 at offset 0 ends at 4 by itself: words go in
            // at 4, 8 and 12, and the next member starts from 16.
            if (end != own_end && index + 1 < members.size()) {
                std::uint32_t padded_end = end;
                end = own_end;
                pad(padded_end);
                end = padded_end;
            }
        } else {
            shape.index.push_back(static_cast<std::uint32_t>(shape.members.size()));
            shape.members.push_back(member_id);
            names.push_back(member_name);
        }
    }
    // By now every member type has been declared, so the struct instruction refers to earlier ids
    // only. Nested structs have been finished by the type() call in the loop above.
    shape.id = fresh();
    std::vector<std::uint32_t> operands{shape.id};
    operands.insert(operands.end(), shape.members.begin(), shape.members.end());
    m_globals.op(spv::OpTypeStruct, operands);
    name(shape.id, builtin ? t.name : m_module.decls[t.decl].name);
    for (std::uint32_t index = 0; index < shape.members.size(); ++index) {
        std::vector<std::uint32_t> member_words{shape.id, index};
        auto text = literal(names[index]);
        member_words.insert(member_words.end(), text.begin(), text.end());
        m_names.op(spv::OpMemberName, member_words);
        if (!whole) continue;
        decorate_member(shape.id, index, spv::DecorationOffset, {offsets[index]});
        if (auto const& matrix = matrices[index]) {
            // A column is aligned like a vector of that many rows. Two rows give a stride of 8,
            // while three rows take 12 bytes rounded up to 16, and four rows give 16. layout()
            // uses the same rule for the matrix size.
            std::uint32_t column_alignment = matrix->rows == 2 ? 8 : 16;
            decorate_member(shape.id, index, spv::DecorationColMajor);
            decorate_member(shape.id, index, spv::DecorationMatrixStride,
                            {round_up(static_cast<std::uint32_t>(matrix->rows) * 4, column_alignment)});
        }
    }
    return m_struct_shapes.emplace(key, std::move(shape)).first->second;
}

// Turns a WGSL member name into the SPIR-V member number, which counts the padding members before
// it. Declared structs look the name up in the module's declaration, built-in ones in the type
// itself.
std::uint32_t Writer::member_index(TypePtr const& structure, std::string_view member_name) {
    auto const& shape = struct_shape(structure);
    if (structure->decl == wgsl::k_builtin_struct) {
        for (std::uint32_t i = 0; i < structure->members.size(); ++i) {
            if (structure->members[i].name == member_name) return shape.index[i];
        }
    } else {
        auto const& members = m_module.decls[structure->decl].members;
        for (std::uint32_t i = 0; i < members.size(); ++i) {
            if (members[i].name == member_name) return shape.index[i];
        }
    }
    refuse(fmt::format("`{}` is no member of `{}`", member_name, type_text(m_module, structure)));
}

// Size and alignment as a buffer sees them, or nothing when the type may not live in one, such as
// a bool, a pointer or a texture. One such member or element makes the whole struct or array
// unshareable, and global() refuses a buffer of that type.
std::optional<Layout> Writer::layout(TypePtr const& type_pointer, int depth) {
    DepthGuard guard(*this);
    wgsl::Type const& t = *type_pointer;
    switch (t.kind) {
        case TypeKind::I32:
        case TypeKind::U32:
        case TypeKind::F32: return Layout{4, 4};
        case TypeKind::Atomic: return layout(t.element, depth + 1);
        case TypeKind::Vector:
            if (!layout(t.element, depth + 1)) return std::nullopt;
            // A vec3 has size 12 but alignment 16, so a following f32 fits at offset 12. A vec2
            // has 8 for both, a vec4 has 16 for both.
            return Layout{static_cast<std::uint32_t>(t.size) * 4, t.size == 2 ? 8u : 16u};
        case TypeKind::Matrix: {
            std::uint32_t alignment = t.rows == 2 ? 8 : 16;
            std::uint32_t stride = round_up(static_cast<std::uint32_t>(t.rows) * 4, alignment);
            // mat3x3<f32> has columns of 12 bytes spaced 16 apart, so it takes 48 bytes with
            // alignment 16. mat4x2<f32> takes 4 * 8 = 32 bytes with alignment 8.
            return Layout{static_cast<std::uint32_t>(t.size) * stride, alignment};
        }
        case TypeKind::Array: {
            if (t.name == "binding_array" || t.size < 0) return std::nullopt;
            auto element = layout(t.element, depth + 1);
            if (!element) return std::nullopt;
            std::uint32_t stride = round_up(element->size, element->alignment);
            // A runtime-sized array counts as one element here. The product is formed in 64 bits
            // so that the check below sees the true size: a stride of 16 times 268435456 elements
            // is 4294967296, which would wrap to 0 in 32 bits.
            std::uint64_t size = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(std::max(t.size, 1));
            if (size > 0xffffffffu) refuse("an array is larger than 4 GiB");
            return Layout{static_cast<std::uint32_t>(size), element->alignment};
        }
        case TypeKind::Struct: {
            if (t.decl == wgsl::k_builtin_struct) return std::nullopt;
            auto const& decl = m_module.decls[t.decl];
            std::uint32_t offset = 0, alignment = 1;
            for (auto const& member : decl.members) {
                auto member_layout = layout(m_info.types[member.type], depth + 1);
                if (!member_layout) return std::nullopt;
                std::uint32_t member_alignment = member_layout->alignment, size = member_layout->size;
                for (auto const& attribute : member.attributes) {
                    if (attribute.arguments.size() != 1) continue;
                    auto value = evaluate_integer(attribute.arguments[0]);
                    if (!value || *value <= 0) continue;
                    if (attribute.name == "align") member_alignment = static_cast<std::uint32_t>(*value);
                    if (attribute.name == "size") size = static_cast<std::uint32_t>(*value);
                }
                offset = round_up(offset, member_alignment) + size;
                alignment = std::max(alignment, member_alignment);
            }
            // The end is rounded up so that the next struct in an array is aligned too. With
            // members vec3<f32>, f32 and vec2<f32> the offsets are 0, 12 and 16, the last member
            // ends at 24, the alignment is 16, and the size becomes 32.
            return Layout{round_up(offset, alignment), alignment};
        }
        default: return std::nullopt;
    }
}

// ---- constants ----

namespace {

std::uint32_t float_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// A constant instruction of `type_id` with the operands after its result, made once.
Id Writer::constant_instruction(spv::Op op, Id type_id, std::vector<std::uint32_t> const& operands) {
    // Opcode and type lead the key, so the number 1 as i32 and as u32 does not share an id.
    // Constants go into m_globals next to the types: their type is declared before them, and an
    // array type can use one as its length.
    std::vector<std::uint32_t> key{static_cast<std::uint32_t>(op), type_id};
    key.insert(key.end(), operands.begin(), operands.end());
    auto [at, fresh_constant] = m_constants.try_emplace(std::move(key), 0);
    if (fresh_constant) {
        at->second = fresh();
        std::vector<std::uint32_t> words{type_id, at->second};
        words.insert(words.end(), operands.begin(), operands.end());
        m_globals.op(op, words);
    }
    return at->second;
}

Id Writer::constant_u32(std::uint32_t value) {
    return constant_instruction(spv::OpConstant, u32_type(), {value});
}

Id Writer::constant_i32(std::int32_t value) {
    // The cast keeps the two's complement bits: -1 is written as 0xffffffff, and the signed result
    // type tells a reader how to take them.
    return constant_instruction(spv::OpConstant, i32_type(), {static_cast<std::uint32_t>(value)});
}

Id Writer::constant_f32(float value) {
    return constant_instruction(spv::OpConstant, f32_type(), {float_bits(value)});
}

Id Writer::constant_bool(bool value) {
    return constant_instruction(value ? spv::OpConstantTrue : spv::OpConstantFalse, bool_type(), {});
}

// The null constant is zero for a scalar and zero in each part for a composite, so one instruction
// serves for vectors, arrays and structs alike.
Id Writer::null(Id type_id) {
    return constant_instruction(spv::OpConstantNull, type_id, {});
}

Id Writer::constant_composite(Id type_id, std::vector<Id> const& parts) {
    return constant_instruction(spv::OpConstantComposite, type_id, parts);
}

namespace {

// A component in a concrete scalar kind, as a conversion or an abstract number's
// materialisation gives it.
Scalar in_kind(Scalar value, TypeKind kind) {
    Scalar out;
    out.kind = kind;
    bool from_float = is_float(value.kind);
    switch (kind) {
        case TypeKind::Bool:
            out.boolean = value.kind == TypeKind::Bool ? value.boolean
                          : from_float               ? value.real != 0
                                                     : value.integer != 0;
            break;
        case TypeKind::F32:
        case TypeKind::AbstractFloat:
            out.real = value.kind == TypeKind::Bool ? (value.boolean ? 1.0 : 0.0)
                       : from_float                 ? value.real
                                                    : static_cast<double>(value.integer);
            // Passing through float rounds the value as a 32-bit variable would hold it. 0.1
            // becomes about 0.10000000149, and later folding then works with the number the shader
            // would see.
            if (kind == TypeKind::F32) out.real = static_cast<float>(out.real);
            break;
        default: {
            __int128 integer = value.kind == TypeKind::Bool ? (value.boolean ? 1 : 0) : value.integer;
            if (from_float) {
                // A conversion from a float clamps to the integer's range.
                double real = std::trunc(value.real);
                double low = kind == TypeKind::U32 ? 0.0 : -2147483648.0;
                double high = kind == TypeKind::U32 ? 4294967295.0 : 2147483647.0;
                if (kind == TypeKind::AbstractInt) low = -9.2e18, high = 9.2e18;
                // NaN is turned into 0 first, since clamping does not remove it and converting it
                // to an integer is undefined. For a u32, -3.7 is cut to -3 and clamped to 0. For
                // an i32, 5e9 ends at 2147483647.
                integer = static_cast<__int128>(std::clamp(std::isnan(real) ? 0.0 : real, low, high));
            }
            // Integers wrap where floats clamp: only the low 32 bits are kept. -1 becomes
            // 4294967295 as u32, and the next line turns 4294967295 into -1 as i32. Values clamped
            // above already fit and pass unchanged.
            if (kind == TypeKind::U32) integer &= 0xffffffff;
            if (kind == TypeKind::I32) integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(integer & 0xffffffff));
            out.integer = integer;
            break;
        }
    }
    return out;
}

}  // namespace

// Makes the SPIR-V constant for an evaluated value, converting each component to the target's
// scalar kind. The target must be concrete, as an abstract scalar kind is refused. A value size of
// 0 marks a scalar, and a scalar given for a vector is repeated in each component.
Id Writer::constant(ConstValue const& value, TypePtr const& target) {
    TypePtr scalar = scalar_of(target);
    auto component = [&](Scalar const& part) -> Id {
        Scalar s = in_kind(part, scalar->kind);
        switch (scalar->kind) {
            case TypeKind::Bool: return constant_bool(s.boolean);
            case TypeKind::I32: return constant_i32(static_cast<std::int32_t>(s.integer));
            case TypeKind::U32: return constant_u32(static_cast<std::uint32_t>(s.integer));
            case TypeKind::F32: return constant_f32(static_cast<float>(s.real));
            default: refuse("a constant has no concrete type");
        }
    };
    if (target->kind != TypeKind::Vector) {
        if (value.size != 0 || value.components.empty()) refuse("a vector constant stands where a scalar is expected");
        return component(value.components[0]);
    }
    std::vector<Id> parts;
    for (int i = 0; i < target->size; ++i) {
        // The index is held to the last component so that a vector value shorter than the target
        // is not read past its end. The size check after the loop then refuses it, before any
        // composite is made.
        parts.push_back(component(value.components[value.size == 0 ? 0 : std::min<std::size_t>(i, value.components.size() - 1)]));
    }
    if (value.size != 0 && value.size != target->size) refuse("a vector constant has the wrong size");
    return constant_composite(type(target), parts);
}

// ---- global variables ----

spv::StorageClass Writer::storage_class(std::string_view space) const {
    if (space == "function") return spv::StorageClassFunction;
    if (space == "private") return spv::StorageClassPrivate;
    if (space == "workgroup") return spv::StorageClassWorkgroup;
    if (space == "uniform") return spv::StorageClassUniform;
    if (space == "storage") return spv::StorageClassStorageBuffer;
    // "handle" is no word a shader writes here: global() uses it for variables declared without an
    // address space, such as textures and samplers.
    if (space == "handle") return spv::StorageClassUniformConstant;
    refuse(fmt::format("the address space `{}` has no SPIR-V form", space));
}

namespace {

// Returns an empty view when there is no such template argument or it is no plain identifier. The
// view points into the module's expression, so it must not outlive the module.
std::string_view template_word(wgsl::Module const& module, std::vector<ExprId> const& templates, std::size_t index) {
    if (index >= templates.size()) return {};
    auto const& expr = module.expr(templates[index]);
    return expr.kind == wgsl::ExprKind::Ident ? std::string_view(expr.text) : std::string_view();
}

}  // namespace

// Declares a module variable at its first use and returns the cached entry after that, so unused
// variables do not reach the output. It may be called in the middle of writing a function, because
// declarations, names and decorations go to streams apart from the code.
GlobalVariable const& Writer::global(std::size_t decl_index) {
    if (auto at = m_globals_by_decl.find(decl_index); at != m_globals_by_decl.end()) return at->second;
    auto const& decl = m_module.decls[decl_index];
    GlobalVariable variable;
    variable.type = m_info.declaration_types[decl_index];
    if (!variable.type) refuse(fmt::format("the variable `{}` has no type", decl.name));
    // For `var<storage, read_write>` word 0 is the address space and word 1 the access. A variable
    // with no template words at all is a handle.
    variable.space = decl.var_templates.empty() ? "handle" : std::string(template_word(m_module, decl.var_templates, 0));
    std::string_view access = template_word(m_module, decl.var_templates, 1);
    spv::StorageClass storage = storage_class(variable.space);
    Id pointee = 0;
    if (variable.space == "uniform" || variable.space == "storage") {
        if (!layout(variable.type)) {
            refuse(fmt::format("the buffer `{}` has a type without a host-shareable layout", decl.name));
        }
        if (variable.type->kind == TypeKind::Struct && variable.type->decl != wgsl::k_builtin_struct) {
            pointee = type(variable.type);
            // Two buffers may use the same struct and then share its type id. The set remembers
            // which structs carry the Block decoration, so it is not applied to one id twice.
            if (m_block_structs.insert(variable.type->decl).second) decorate(pointee, spv::DecorationBlock);
        } else {
            // A buffer of a type that is no struct sits alone in a Block struct.
            Id member = type(variable.type);
            pointee = fresh();
            m_globals.op(spv::OpTypeStruct, {pointee, member});
            decorate(pointee, spv::DecorationBlock);
            decorate_member(pointee, 0, spv::DecorationOffset, {0});
            TypePtr inner = variable.type;
            while (inner->kind == TypeKind::Array) inner = inner->element;
            if (inner->kind == TypeKind::Matrix) {
                decorate_member(pointee, 0, spv::DecorationColMajor);
                decorate_member(pointee, 0, spv::DecorationMatrixStride, {inner->rows == 2 ? 8u : 16u});
            }
            // Tells the code that accesses the variable that its value is member 0 of the added
            // struct, so an access chain needs one more index. The wrapper struct is made anew for
            // each such variable and does not pass through the type cache.
            variable.wrapped = true;
        }
    } else {
        pointee = type(variable.type);
    }
    Id pointer = pointer_type(storage, pointee);
    variable.id = fresh();
    std::vector<std::uint32_t> operands{pointer, variable.id, static_cast<std::uint32_t>(storage)};
    if (variable.space == "private") {
        // Zero, or the initialiser when it is a constant the evaluator knows; other
        // initialisers are stored by the entry point before it calls anything.
        std::optional<ConstValue> initial;
        if (decl.value != wgsl::k_none) {
            std::vector<std::map<std::string, Local, std::less<>>> saved;
            // The initialiser belongs to module scope, while this call may come from inside a
            // function whose locals have the same names as module constants. The scopes are taken
            // away during the evaluation so that a local cannot answer for a module name, and put
            // back afterwards.
            if (m_function) saved = std::exchange(m_function->scopes, {});
            initial = evaluate(decl.value);
            if (m_function) m_function->scopes = std::move(saved);
        }
        TypePtr kind = variable.type;
        bool scalar_or_vector = kind->kind == TypeKind::Vector || kind->kind == TypeKind::Bool ||
                                kind->kind == TypeKind::I32 || kind->kind == TypeKind::U32 ||
                                kind->kind == TypeKind::F32;
        if (decl.value == wgsl::k_none) {
            operands.push_back(null(pointee));
        } else if (initial && scalar_or_vector) {
            operands.push_back(constant(*initial, variable.type));
        }
    }
    m_globals.op(spv::OpVariable, operands);
    name(variable.id, decl.name);
    for (auto const& attribute : decl.attributes) {
        // `@group(1) @binding(3)` becomes DescriptorSet 1 and Binding 3. The number may be any
        // constant expression that fits 32 unsigned bits.
        if ((attribute.name == "group" || attribute.name == "binding") && attribute.arguments.size() == 1) {
            auto value = evaluate_integer(attribute.arguments[0]);
            if (!value || *value < 0 || *value > 0xffffffffll) refuse("a binding number is no constant");
            decorate(variable.id, attribute.name == "group" ? spv::DecorationDescriptorSet : spv::DecorationBinding,
                     {static_cast<std::uint32_t>(*value)});
        }
    }
    // A storage buffer with no access word is read-only in WGSL, so an absent word is treated like
    // "read".
    if (variable.space == "storage" && access != "read_write") decorate(variable.id, spv::DecorationNonWritable);
    if (variable.type->kind == TypeKind::Texture && !variable.type->access.empty()) {
        if (variable.type->access == "write") decorate(variable.id, spv::DecorationNonReadable);
        if (variable.type->access == "read") decorate(variable.id, spv::DecorationNonWritable);
    }
    // From SPIR-V 1.4 on, the entry point lists every module variable it uses. Version 1.3 lists
    // Input and Output variables only. write() picks 1.4 just when ray queries are enabled, so
    // this condition and the version word there belong together.
    if (m_ray_query) m_interface.push_back(variable.id);
    return m_globals_by_decl.emplace(decl_index, variable).first->second;
}

// ---- the entry point's wrapper and interface ----

namespace {

// Returns the first attribute of that name, or null. The pointer goes into the given list and is
// valid as long as the list is unchanged.
wgsl::Attribute const* find_attribute(std::vector<wgsl::Attribute> const& attributes, std::string_view name) {
    for (auto const& attribute : attributes) {
        if (attribute.name == name) return &attribute;
    }
    return nullptr;
}

std::string_view attribute_word(wgsl::Module const& module, wgsl::Attribute const& attribute, std::size_t index) {
    if (index >= attribute.arguments.size()) return {};
    auto const& expr = module.expr(attribute.arguments[index]);
    return expr.kind == wgsl::ExprKind::Ident ? std::string_view(expr.text) : std::string_view();
}

// One WGSL builtin may map to different SPIR-V builtins by direction: "position" is FragCoord when
// read and Position when written. BuiltInMax marks a direction that does not exist, and
// entry_wrapper() refuses on it.
struct BuiltinValue {
    std::string_view name;
    spv::BuiltIn input;
    spv::BuiltIn output;
};

constexpr BuiltinValue k_builtin_values[] = {
    {"position", spv::BuiltInFragCoord, spv::BuiltInPosition},
    {"vertex_index", spv::BuiltInVertexIndex, spv::BuiltInMax},
    {"instance_index", spv::BuiltInInstanceIndex, spv::BuiltInMax},
    {"front_facing", spv::BuiltInFrontFacing, spv::BuiltInMax},
    {"frag_depth", spv::BuiltInMax, spv::BuiltInFragDepth},
    {"sample_index", spv::BuiltInSampleId, spv::BuiltInMax},
    {"sample_mask", spv::BuiltInSampleMask, spv::BuiltInSampleMask},
    {"local_invocation_id", spv::BuiltInLocalInvocationId, spv::BuiltInMax},
    {"local_invocation_index", spv::BuiltInLocalInvocationIndex, spv::BuiltInMax},
    {"global_invocation_id", spv::BuiltInGlobalInvocationId, spv::BuiltInMax},
    {"workgroup_id", spv::BuiltInWorkgroupId, spv::BuiltInMax},
    {"num_workgroups", spv::BuiltInNumWorkgroups, spv::BuiltInMax},
    {"primitive_index", spv::BuiltInPrimitiveId, spv::BuiltInMax},
};

}  // namespace

// SPIR-V entry points take no parameters and return nothing, so this writes a void function around
// the user's one: it loads the Input variables, calls the function and stores the result into
// Output variables. The user's function must be queued and written beforehand, since the queue is
// not worked off again after this call.
Id Writer::entry_wrapper(std::size_t decl_index, wgsl::ShaderStage stage) {
    auto const& decl = m_module.decls[decl_index];
    Id user = function(decl_index);
    FunctionState state;
    // The helpers that emit code work on the current function, so both pointers are set to this
    // local state and must be cleared before it goes out of scope, as happens near the end.
    m_function = &state;
    m_code = &state.body;
    Id id = fresh();
    Id first = fresh();
    state.label = first;
    bool writes_depth = false;

    // One Input or Output variable per input or output, with its location or builtin.
    auto interface = [&](std::vector<wgsl::Attribute> const& attributes, TypePtr const& value_type, bool output,
                         std::string_view what) -> std::pair<Id, TypePtr> {
        TypePtr variable_type = value_type;
        auto const* builtin = find_attribute(attributes, "builtin");
        std::string_view builtin_name = builtin ? attribute_word(m_module, *builtin, 0) : "";
        // SPIR-V declares the sample mask as an array, while WGSL has a single u32. The variable
        // gets a one-element array type, and because the returned type is then another object than
        // `value_type`, the callers know to go through element 0.
        bool mask = builtin_name == "sample_mask";
        if (mask) {
            auto array = std::make_shared<wgsl::Type>();
            array->kind = TypeKind::Array;
            array->size = 1;
            array->element = value_type;
            variable_type = array;
        }
        spv::StorageClass storage = output ? spv::StorageClassOutput : spv::StorageClassInput;
        Id variable = fresh();
        m_globals.op(spv::OpVariable, {pointer_type(storage, type(variable_type)), variable,
                                       static_cast<std::uint32_t>(storage)});
        name(variable, what);
        m_interface.push_back(variable);
        if (builtin) {
            auto known = std::find_if(std::begin(k_builtin_values), std::end(k_builtin_values),
                                      [&](auto const& v) { return v.name == builtin_name; });
            spv::BuiltIn value = known == std::end(k_builtin_values) ? spv::BuiltInMax
                                 : output                            ? known->output
                                                                     : known->input;
            // "position" is the one builtin with both directions tied to a stage: it is an input
            // of fragment shaders and an output of vertex shaders. The table cannot say that, so
            // it is checked here.
            bool position_input = builtin_name == "position" && stage != wgsl::ShaderStage::Fragment && !output;
            if (value == spv::BuiltInMax || position_input ||
                (builtin_name == "position" && output && stage != wgsl::ShaderStage::Vertex)) {
                refuse(fmt::format("the builtin value `{}` is no {} of a {} shader", builtin_name,
                                   output ? "output" : "input",
                                   stage == wgsl::ShaderStage::Vertex     ? "vertex"
                                   : stage == wgsl::ShaderStage::Fragment ? "fragment"
                                                                          : "compute"));
            }
            decorate(variable, spv::DecorationBuiltIn, {static_cast<std::uint32_t>(value)});
            // Vulkan wants every integer input of a fragment shader flat, builtins too.
            if (stage == wgsl::ShaderStage::Fragment && !output && is_integer(scalar_of(value_type)->kind)) {
                decorate(variable, spv::DecorationFlat);
            }
            if (value == spv::BuiltInFragDepth) writes_depth = true;
            if (value == spv::BuiltInSampleId) capability(spv::CapabilitySampleRateShading);
            // SPIR-V allows PrimitiveId in a fragment shader only with a capability that brings it
            // in, and Geometry is one of those, even though no geometry shader is written.
            if (value == spv::BuiltInPrimitiveId) capability(spv::CapabilityGeometry);
            if (find_attribute(attributes, "invariant")) decorate(variable, spv::DecorationInvariant);
        } else if (auto const* location = find_attribute(attributes, "location")) {
            auto number = location->arguments.size() == 1 ? evaluate_integer(location->arguments[0]) : std::nullopt;
            if (!number || *number < 0 || *number > 0xffff) refuse("a location is no constant");
            decorate(variable, spv::DecorationLocation, {static_cast<std::uint32_t>(*number)});
            // Only values passed from the vertex to the fragment stage are interpolated. Vertex
            // inputs and fragment outputs skip this part, since interpolation decorations are not
            // allowed on them.
            bool varying = (stage == wgsl::ShaderStage::Fragment && !output) ||
                           (stage == wgsl::ShaderStage::Vertex && output);
            if (varying) {
                auto const* interpolate = find_attribute(attributes, "interpolate");
                std::string_view kind = interpolate ? attribute_word(m_module, *interpolate, 0) : "";
                std::string_view sampling = interpolate ? attribute_word(m_module, *interpolate, 1) : "";
                // Integers cannot be interpolated, so they are flat whether or not the shader says
                // so. Perspective-correct interpolation is SPIR-V's default and needs no
                // decoration, which is why "perspective" has no branch.
                if (kind == "flat" || is_integer(scalar_of(value_type)->kind)) {
                    decorate(variable, spv::DecorationFlat);
                } else if (kind == "linear") {
                    decorate(variable, spv::DecorationNoPerspective);
                }
                if (sampling == "centroid") decorate(variable, spv::DecorationCentroid);
                if (sampling == "sample") {
                    decorate(variable, spv::DecorationSample);
                    capability(spv::CapabilitySampleRateShading);
                }
            }
        } else {
            refuse(fmt::format("the entry point's {} has no location or builtin", what));
        }
        return {variable, variable_type};
    };

    auto read_input = [&](std::vector<wgsl::Attribute> const& attributes, TypePtr const& value_type,
                          std::string_view what) -> Id {
        auto [variable, variable_type] = interface(attributes, value_type, false, what);
        // A pointer comparison is enough: the lambda hands back the very type it was given unless
        // it wrapped it for the sample mask.
        if (variable_type != value_type) {
            Id element = fresh();
            emit(spv::OpAccessChain, {pointer_type(spv::StorageClassInput, type(value_type)), element, variable,
                                      constant_i32(0)});
            return load(element, value_type);
        }
        return load(variable, value_type);
    };

    std::vector<Id> arguments;
    for (auto const& parameter : decl.parameters) {
        TypePtr parameter_type = m_info.types[parameter.type];
        if (!parameter_type) refuse("an entry point's input has no type");
        if (find_attribute(parameter.attributes, "location") || find_attribute(parameter.attributes, "builtin")) {
            arguments.push_back(read_input(parameter.attributes, parameter_type, parameter.name));
            continue;
        }
        if (parameter_type->kind != TypeKind::Struct || parameter_type->decl == wgsl::k_builtin_struct) {
            refuse("an entry point's input has no location or builtin");
        }
        auto const& shape = struct_shape(parameter_type);
        // The first two words are the result type and the result id, so SPIR-V member n sits at
        // operand n + 2. Each slot starts as a null constant and the real members overwrite
        // theirs. If padding makes the index map {0, 4}, the inputs go to operands 2 and 6 and the
        // padding between stays zero.
        std::vector<std::uint32_t> operands{shape.id, fresh()};
        for (Id member : shape.members) operands.push_back(null(member));
        auto const& members = m_module.decls[parameter_type->decl].members;
        for (std::size_t index = 0; index < members.size(); ++index) {
            operands[2 + shape.index[index]] = read_input(members[index].attributes, m_info.types[members[index].type],
                                                          parameter.name + "." + members[index].name);
        }
        emit(spv::OpCompositeConstruct, operands);
        arguments.push_back(operands[1]);
    }

    // Private variables with initialisers the evaluator does not know are set first.
    for (auto const& [global_decl, variable] : m_globals_by_decl) {
        auto const& global_declaration = m_module.decls[global_decl];
        if (variable.space != "private" || global_declaration.value == wgsl::k_none) continue;
        auto scalar_or_vector = [](TypePtr const& t) {
            return t->kind == TypeKind::Vector || t->kind == TypeKind::Bool || t->kind == TypeKind::I32 ||
                   t->kind == TypeKind::U32 || t->kind == TypeKind::F32;
        };
        auto saved = std::exchange(state.scopes, {});
        // The same test as in global(): a scalar or vector whose value is known already has its
        // initialiser on the variable. If the two disagreed, a variable would start undefined or
        // be stored a second time.
        bool known = scalar_or_vector(variable.type) && evaluate(global_declaration.value);
        if (!known) store(variable.id, value(global_declaration.value, variable.type));
        state.scopes = std::move(saved);
    }

    TypePtr result_type = decl.type == wgsl::k_none ? scalar_type(TypeKind::Void) : m_info.types[decl.type];
    // OpFunctionCall has a result id even when the function returns nothing, so one is taken in
    // each case and simply stays unused for a void function.
    Id result = fresh();
    std::vector<std::uint32_t> call{type(result_type), result, user};
    call.insert(call.end(), arguments.begin(), arguments.end());
    emit(spv::OpFunctionCall, call);

    auto write_output = [&](std::vector<wgsl::Attribute> const& attributes, TypePtr const& value_type, Id value_id,
                            std::string_view what) {
        auto [variable, variable_type] = interface(attributes, value_type, true, what);
        Id target = variable;
        if (variable_type != value_type) {
            target = fresh();
            emit(spv::OpAccessChain, {pointer_type(spv::StorageClassOutput, type(value_type)), target, variable,
                                      constant_i32(0)});
        }
        store(target, value_id);
    };
    if (decl.type != wgsl::k_none) {
        if (find_attribute(decl.result_attributes, "location") || find_attribute(decl.result_attributes, "builtin")) {
            write_output(decl.result_attributes, result_type, result, decl.name + ".result");
        } else if (result_type->kind == TypeKind::Struct && result_type->decl != wgsl::k_builtin_struct) {
            auto const& members = m_module.decls[result_type->decl].members;
            for (std::uint32_t index = 0; index < members.size(); ++index) {
                TypePtr member_type = m_info.types[members[index].type];
                Id part = fresh();
                // member_index() skips the padding members, so the number may be larger than
                // `index`. Using `index` directly would pull padding out of a struct with `@size`
                // or `@align`.
                emit(spv::OpCompositeExtract, {type(member_type), part, result, member_index(result_type, members[index].name)});
                write_output(members[index].attributes, member_type, part, decl.name + "." + members[index].name);
            }
        } else {
            refuse("an entry point's result has no location or builtin");
        }
    }
    emit(spv::OpReturn, {});

    Words function_words;
    function_words.op(spv::OpFunction, {void_type(), id, static_cast<std::uint32_t>(spv::FunctionControlMaskNone),
                                        function_type(void_type(), {})});
    function_words.op(spv::OpLabel, {first});
    // SPIR-V wants a function's variables at the start of its first block, directly after the
    // label. They become known only while the body is written, so they gather separately and the
    // parts are joined here.
    function_words.append(state.variables);
    function_words.append(state.prologue);
    function_words.append(state.body);
    function_words.op(spv::OpFunctionEnd, {});
    m_functions.append(function_words);
    m_function = nullptr;
    m_code = nullptr;

    switch (stage) {
        case wgsl::ShaderStage::Fragment:
            // Vulkan requires the upper-left origin for fragment shaders, and it matches WGSL's
            // own fragment coordinates.
            m_modes.op(spv::OpExecutionMode, {id, static_cast<std::uint32_t>(spv::ExecutionModeOriginUpperLeft)});
            // A shader that writes FragDepth has to declare it. Without this mode the hardware may
            // go on using the depth of the primitive.
            if (writes_depth) {
                m_modes.op(spv::OpExecutionMode, {id, static_cast<std::uint32_t>(spv::ExecutionModeDepthReplacing)});
            }
            break;
        case wgsl::ShaderStage::Compute: {
            // Sizes left out count as 1, so `@workgroup_size(8, 8)` gives 8, 8, 1, and so does a
            // missing argument in any later place.
            std::array<std::uint32_t, 3> size{1, 1, 1};
            if (auto const* workgroup = find_attribute(decl.attributes, "workgroup_size")) {
                for (std::size_t i = 0; i < workgroup->arguments.size() && i < 3; ++i) {
                    auto value = evaluate_integer(workgroup->arguments[i]);
                    if (!value || *value < 1 || *value > 0xffffffffll) refuse("a workgroup size is no constant");
                    size[i] = static_cast<std::uint32_t>(*value);
                }
            }
            m_modes.op(spv::OpExecutionMode,
                       {id, static_cast<std::uint32_t>(spv::ExecutionModeLocalSize), size[0], size[1], size[2]});
            break;
        }
        default: break;
    }
    return id;
}

// ---- assembling the module ----

SpirvModule Writer::write(std::string_view entry_point) {
    for (auto const& directive : m_module.directives) {
        if (directive.word != "enable") continue;
        for (auto const& extension_name : directive.names) {
            if (extension_name == "wgpu_ray_query") m_ray_query = true;
        }
    }
    wgsl::FunctionInfo const* entry = nullptr;
    for (auto const& function_info : m_info.functions) {
        // The stage is checked as well as the name, so an ordinary function cannot be chosen as
        // the entry point.
        if (function_info.name == entry_point && function_info.stage != wgsl::ShaderStage::None) entry = &function_info;
    }
    if (!entry) refuse(fmt::format("the module has no entry point `{}`", entry_point));
    capability(spv::CapabilityShader);
    // Gathered over the functions before any of them is written, so the set is complete no matter
    // in which order the queue below is worked off.
    for (auto const& function_info : m_info.functions) {
        for (auto const& read : function_info.member_reads) {
            if (read.starts_with("RayIntersection.")) m_ray_reads.insert(read);
        }
    }
    if (m_ray_query) {
        capability(spv::CapabilityRayQueryKHR);
        extension("SPV_KHR_ray_query");
    }
    // The module's functions first, so that the wrapper knows every private variable
    // they use and can set those whose initialisers are not constants.
    (void)function(entry->decl);
    // Writing a function may queue the ones it calls, so the loop runs until nothing new turns up,
    // and functions the entry point does not reach are left out. The order of the bodies is free,
    // because a call may refer to a function defined later.
    while (!m_function_queue.empty()) {
        std::size_t decl = m_function_queue.back();
        m_function_queue.pop_back();
        write_function(decl, m_functions_by_decl.at(decl));
    }
    Id wrapper = entry_wrapper(entry->decl, entry->stage);

    // SPIR-V fixes the order of this part: capabilities, extensions, extended instruction imports,
    // the memory model, entry points, execution modes.
    Words header;
    for (auto capability_value : m_capabilities) {
        header.op(spv::OpCapability, {static_cast<std::uint32_t>(capability_value)});
    }
    for (auto const& extension_name : m_extensions) header.op(spv::OpExtension, literal(extension_name));
    if (m_glsl != 0) {
        std::vector<std::uint32_t> operands{m_glsl};
        auto text = literal("GLSL.std.450");
        operands.insert(operands.end(), text.begin(), text.end());
        header.op(spv::OpExtInstImport, operands);
    }
    header.op(spv::OpMemoryModel,
              {static_cast<std::uint32_t>(spv::AddressingModelLogical), static_cast<std::uint32_t>(spv::MemoryModelGLSL450)});
    spv::ExecutionModel model = entry->stage == wgsl::ShaderStage::Vertex     ? spv::ExecutionModelVertex
                                : entry->stage == wgsl::ShaderStage::Fragment ? spv::ExecutionModelFragment
                                                                              : spv::ExecutionModelGLCompute;
    std::vector<std::uint32_t> entry_operands{static_cast<std::uint32_t>(model), wrapper};
    auto text = literal(entry_point);
    entry_operands.insert(entry_operands.end(), text.begin(), text.end());
    entry_operands.insert(entry_operands.end(), m_interface.begin(), m_interface.end());
    header.op(spv::OpEntryPoint, entry_operands);
    header.append(m_modes);

    SpirvModule out;
    out.ray_query = m_ray_query;
    // The five header words are the magic number, the version (1.4 or 1.3), the generator, the id
    // bound and a reserved zero. The bound must lie above every id in use, so m_next is read after
    // the last fresh() call.
    out.words = {spv::MagicNumber, m_ray_query ? 0x00010400u : 0x00010300u, 0, m_next, 0};
    out.words.insert(out.words.end(), header.words.begin(), header.words.end());
    // Names, decorations, declarations and function bodies must follow in this order. Keeping them
    // in separate streams until now is what lets the code above add to any of them at any time.
    for (Words const* section : {&m_names, &m_decorations, &m_globals, &m_functions}) {
        out.words.insert(out.words.end(), section->words.begin(), section->words.end());
    }
    return out;
}

}  // namespace detail

Result<SpirvModule, std::string> write_spirv(wgsl::Module const& module, wgsl::ModuleInfo const& info,
                                             std::string_view entry_point) {
    // The writer indexes these lists with positions from the module, so each must be as long as
    // its counterpart. Information computed for another module would otherwise be read out of
    // range or give types to the wrong expressions.
    if (info.expression_types.size() != module.exprs.size() || info.local_types.size() != module.stmts.size() ||
        info.declaration_types.size() != module.decls.size()) {
        return tl::unexpected(std::string("the module information is not this module's"));
    }
    try {
        // Each call gets a new writer, so ids, caches and streams start empty and nothing carries
        // over to the next entry point. After a refusal the half-written module is dropped with
        // it.
        detail::Writer writer(module, info);
        return writer.write(entry_point);
    } catch (detail::Refusal& refusal) {
        return tl::unexpected(std::move(refusal.message));
    }
}

}  // namespace varneth::shader_api::spirv
