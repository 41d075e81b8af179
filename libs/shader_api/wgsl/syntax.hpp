// The syntax tree of a WGSL module, with the byte span of every node, and the parser
// that builds it. Types are written as expressions, as the WGSL grammar has them: an
// identifier with an optional template list (`vec4<f32>`, `array<u32, 4>`,
// `ptr<function, RayState>`); resolution (resolve.hpp) tells types, values and
// predeclared words apart.
//
// The parser refuses, with a labelled error, every text that is not WGSL syntax, and
// also statement nesting past 127 levels and expression nesting past 255, so that a
// hostile module cannot exhaust the stack.
// Thread rule: pure functions; a Module is a plain value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shader_api/wgsl/error.hpp"

namespace varneth::shader_api::wgsl {

using ExprId = std::uint32_t;
using StmtId = std::uint32_t;
inline constexpr std::uint32_t k_none = 0xffffffff;

// The operands or template arguments of an expression: a list of ids, like a vector,
// that holds up to four in place. Nearly every expression has no more, so a module's
// expressions, copied into every stage that holds them, need no allocation each.
class IdList {
public:
    using value_type = std::uint32_t;
    using size_type = std::size_t;
    using iterator = std::uint32_t*;
    using const_iterator = std::uint32_t const*;

    IdList() = default;
    IdList(std::initializer_list<std::uint32_t> ids) { assign(ids.begin(), ids.end()); }
    IdList(std::vector<std::uint32_t> const& ids) { assign(ids.data(), ids.data() + ids.size()); }
    IdList(IdList const& other) { assign(other.begin(), other.end()); }
    IdList(IdList&& other) noexcept { take(other); }
    IdList& operator=(IdList const& other) {
        if (this != &other) {
            clear();
            assign(other.begin(), other.end());
        }
        return *this;
    }
    IdList& operator=(IdList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~IdList() { release(); }

    std::uint32_t* data() { return on_heap() ? m_heap : m_inline; }
    std::uint32_t const* data() const { return on_heap() ? m_heap : m_inline; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::uint32_t& operator[](std::size_t i) { return data()[i]; }
    std::uint32_t operator[](std::size_t i) const { return data()[i]; }
    std::uint32_t at(std::size_t i) const {
        if (i >= m_size) throw std::out_of_range("IdList::at");
        return data()[i];
    }
    std::uint32_t& front() { return data()[0]; }
    std::uint32_t front() const { return data()[0]; }
    std::uint32_t& back() { return data()[m_size - 1]; }
    std::uint32_t back() const { return data()[m_size - 1]; }

    void clear() { m_size = 0; }
    void reserve(std::size_t capacity) {
        if (capacity > m_capacity) grow(capacity);
    }
    void push_back(std::uint32_t id) {
        if (m_size == m_capacity) grow(m_capacity * 2);
        data()[m_size++] = id;
    }
    std::uint32_t& emplace_back(std::uint32_t id) {
        push_back(id);
        return back();
    }
    void pop_back() { --m_size; }
    iterator insert(const_iterator at, std::uint32_t id) { return insert(at, &id, &id + 1); }
    iterator insert(const_iterator at, std::initializer_list<std::uint32_t> ids) {
        return insert(at, ids.begin(), ids.end());
    }
    template <typename Iterator>
    iterator insert(const_iterator at, Iterator first, Iterator last) {
        auto const index = static_cast<std::size_t>(at - begin());
        std::vector<std::uint32_t> const added(first, last);
        reserve(m_size + added.size());
        auto* place = data() + index;
        std::copy_backward(place, data() + m_size, data() + m_size + added.size());
        std::copy(added.begin(), added.end(), place);
        m_size += static_cast<std::uint32_t>(added.size());
        return place;
    }
    iterator erase(const_iterator first, const_iterator last) {
        auto* place = begin() + (first - begin());
        auto* tail = std::copy(begin() + (last - begin()), end(), place);
        m_size = static_cast<std::uint32_t>(tail - begin());
        return place;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }

    friend bool operator==(IdList const& a, IdList const& b) {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr std::uint32_t k_inline = 4;
    bool on_heap() const { return m_capacity > k_inline; }
    void assign(std::uint32_t const* first, std::uint32_t const* last) {
        reserve(static_cast<std::size_t>(last - first));
        std::copy(first, last, data());
        m_size = static_cast<std::uint32_t>(last - first);
    }
    void grow(std::size_t capacity) {
        auto* heap = new std::uint32_t[capacity];
        std::copy(begin(), end(), heap);
        release();
        m_heap = heap;
        m_capacity = static_cast<std::uint32_t>(capacity);
    }
    void release() {
        if (on_heap()) delete[] m_heap;
        m_capacity = k_inline;
    }
    void take(IdList& other) {
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        if (other.on_heap()) {
            m_heap = other.m_heap;
        } else {
            std::copy(other.m_inline, other.m_inline + other.m_size, m_inline);
        }
        other.m_size = 0;
        other.m_capacity = k_inline;
    }

    union {
        std::uint32_t m_inline[k_inline];
        std::uint32_t* m_heap;
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = k_inline;
};

enum class ExprKind {
    IntLiteral,    // text: digits as written, suffix: 'i', 'u' or 0
    FloatLiteral,  // text: as written, suffix: 'f', 'h' or 0
    BoolLiteral,   // text: "true" or "false"
    Ident,         // text: the name; templates: the template list, if any
    Call,          // callee: an Ident expression; operands: the arguments
    Index,         // operands: base, index
    Member,        // operands: base; text: the member or swizzle
    Unary,         // op: one of - ! ~ * &; operands: the operand
    Binary,        // op: the operator text; operands: left, right
};

struct Expr {
    Expr(ExprKind kind_, Span span_) : kind(kind_), span(span_) {}
    ExprKind kind;
    Span span;
    std::string text;
    std::string op;
    char suffix = 0;
    ExprId callee = k_none;
    IdList operands;
    IdList templates;
    bool has_template_list = false;
    // The height of the expression's tree: 1 for a leaf.
    std::uint16_t depth = 1;

    bool operator==(Expr const&) const = default;
};

struct Attribute {
    std::string name;
    std::vector<ExprId> arguments;
    Span span;

    bool operator==(Attribute const&) const = default;
};

enum class StmtKind {
    Block,        // body
    Return,       // value (optional)
    If,           // value: condition; body: the block; otherwise: else statement (If or Block)
    Switch,       // value: selector; clauses
    Loop,         // body; continuing: a Continuing statement (optional)
    Continuing,   // body; value: the `break if` condition (optional)
    For,          // init, value: condition, update, body (each optional but body)
    While,        // value: condition; body
    Break,
    BreakIf,      // value
    Continue,
    Discard,
    Assign,       // target (k_none for `_`), op ("=", "+=", ...), value
    Increment,    // target
    Decrement,    // target
    Call,         // value: the Call expression
    Var,          // declaration: var/let/const with name, type, value
    ConstAssert,  // value
};

struct SwitchClause {
    std::vector<ExprId> selectors;  // k_none stands for `default`
    StmtId body = k_none;
    Span span;

    bool operator==(SwitchClause const&) const = default;
};

struct Stmt {
    Stmt(StmtKind kind_, Span span_) : kind(kind_), span(span_) {}
    StmtKind kind;
    Span span;
    std::vector<StmtId> body;
    ExprId value = k_none;
    ExprId target = k_none;
    std::string op;
    StmtId otherwise = k_none;
    StmtId continuing = k_none;
    StmtId init = k_none;
    StmtId update = k_none;
    std::vector<SwitchClause> clauses;
    // For `Var`: the word (`var`, `let`, `const`), its name and template list.
    std::string word;
    std::string name;
    Span name_span;
    std::vector<ExprId> var_templates;
    ExprId type = k_none;
    std::vector<Attribute> attributes;

    bool operator==(Stmt const&) const = default;
};

struct Parameter {
    std::vector<Attribute> attributes;
    std::string name;
    Span name_span;
    ExprId type = k_none;

    bool operator==(Parameter const&) const = default;
};

struct Member {
    std::vector<Attribute> attributes;
    std::string name;
    Span name_span;
    ExprId type = k_none;

    bool operator==(Member const&) const = default;
};

enum class DeclKind { Var, Const, Override, Alias, Struct, Function, ConstAssert };

struct Decl {
    DeclKind kind;
    Span span;
    std::string name;
    Span name_span;
    std::vector<Attribute> attributes;
    std::vector<ExprId> var_templates;  // `var<storage, read>`
    ExprId type = k_none;               // declared type, alias target, function result
    ExprId value = k_none;              // initialiser, const_assert condition
    std::vector<Parameter> parameters;
    std::vector<Attribute> result_attributes;
    std::vector<Member> members;
    StmtId body = k_none;

    bool operator==(Decl const&) const = default;
};

// A global directive: `enable`, `requires` or `diagnostic`.
struct Directive {
    std::string word;
    std::vector<std::string> names;  // extensions, or the diagnostic's severity and rule
    Span span;

    bool operator==(Directive const&) const = default;
};

struct Module {
    std::vector<Directive> directives;
    std::vector<Decl> decls;
    std::vector<Expr> exprs;
    std::vector<Stmt> stmts;

    Expr const& expr(ExprId id) const { return exprs[id]; }
    Stmt const& stmt(StmtId id) const { return stmts[id]; }

    bool operator==(Module const&) const = default;
};

// The whole source as one module, or the first syntax error.
Result<Module, Error> parse_module(std::string_view source);

// The declarations of `source` from byte `from` on, added to `head`, the module of the
// source's first `from` bytes: the module `parse_module(source)` gives when those bytes
// end between declarations and have no error, without parsing them again.
Result<Module, Error> parse_module_after(Module head, std::string_view source, std::size_t from);

// `part` added at the end of `module`: `part` is what `parse_module_after(Module{}, text,
// 0)` gave for a text that stands at byte `offset` of the module's source. Its node ids
// move past the module's own and its spans (but empty ones) by `offset`, so that a text
// parsed once can stand in several modules. The caller makes sure the text parses there
// as it does alone (it starts a declaration and ends after one).
void append_module(Module& module, Module const& part, std::uint32_t offset);

}  // namespace varneth::shader_api::wgsl
