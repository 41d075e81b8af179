// The recursive-descent parser of WGSL. Sections: token access and errors; template
// lists; expressions (WGSL's own precedence rules: bitwise operators never mix, shifts
// and comparisons take no chains); statements; module-scope declarations.
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "shader_api/wgsl/lexer.hpp"
#include "shader_api/wgsl/syntax.hpp"
#include "shader_api/wgsl/words.hpp"

namespace varneth::shader_api::wgsl {

namespace {

using detail::Token;
using detail::TokenKind;

// Turns a token list into a `Module`: flat arrays of expressions and statements that name their
// children by index, plus lists of directives and declarations. The three entry points at the end
// drive it. `parse_module` reads a whole source, `parse_module_after` adds declarations to a
// module that already exists, and `append_module` joins two finished modules by shifting indices
// and spans. Inside `Parser`, each grammar method consumes tokens from one shared position and
// adds its node after its children. The first error is thrown as `ParseFailure` and becomes the
// error of the returned `Result`.
constexpr int k_statement_depth_limit = 127;
// Used twice: `Depth` holds the parser's own recursion to it, and `add` holds the height of the
// finished tree to it. Neither covers the other: parentheses recurse without making a node, while
// a long `a + b + c` chain grows the tree in a loop without recursing.
constexpr int k_expression_depth_limit = 255;

// Predeclared names that take a template list.
bool takes_templates(std::string_view name) {
    // The count is part of the type: one name more than 33 does not compile, and one fewer would
    // leave an empty string in the table, so change it together with the list.
    static constexpr std::array<std::string_view, 33> names = {
        "array", "atomic", "binding_array", "bitcast", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4",
        "mat4x2", "mat4x3", "mat4x4", "ptr", "texture_1d", "texture_2d", "texture_2d_array", "texture_3d",
        "texture_cube", "texture_cube_array", "texture_multisampled_2d", "texture_storage_1d",
        "texture_storage_2d", "texture_storage_2d_array", "texture_storage_3d", "vec2", "vec3", "vec4",
        "texture_depth_multisampled_2d", "sampler", "acceleration_structure", "ray_query", "var"};
    // The answer decides how a following `<` is read. `vec2<f32>` opens a template list, while
    // `count < limit` stays a comparison because `count` is not in the table.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Thrown inside the parser only; parse_module turns it into its Result.
struct ParseFailure {
    // Moved out by the catch blocks, so the error reaches the caller without a copy.
    Error error;
};

// Good for one parse. A throw leaves the position, counters and template flag wherever they stood,
// which does no harm because both callers drop the parser on failure.
class Parser {
public:
    // The token list must not be empty and must end with the `End` token, since `peek` and the
    // loops rely on it to stop. The module is held by reference and must outlive the parser.
    Parser(std::vector<Token> tokens, Module& module) : m_tokens(std::move(tokens)), m_module(module) {}

    // Directives are accepted up to the first token that does not start one. A lone `;` also ends
    // that part, so a directive after it goes to `declaration`, which refuses it.
    void module() {
        while (true) {
            auto const& word = peek().text;
            if (peek().kind == TokenKind::Word && (word == "enable" || word == "requires")) {
                directive_names();
            } else if (peek().kind == TokenKind::Word && word == "diagnostic") {
                diagnostic_directive();
            } else {
                break;
            }
        }
        declarations();
    }

    // Public so that `parse_module_after` can start here and skip the directive part; a directive
    // met on this path is an error.
    void declarations() {
        while (peek().kind != TokenKind::End) {
            // Empty declarations are legal, so stray semicolons are skipped without making a node.
            if (eat(";")) continue;
            declaration();
        }
    }

private:
    // ---- tokens and errors ----

    Token const& peek(std::size_t ahead = 0) const {
        // Looking past the end gives the last token, `End`, so callers need no bounds check of
        // their own. With an empty list `size() - 1` would wrap around.
        return m_tokens[std::min(m_position + ahead, m_tokens.size() - 1)];
    }
    // Stays on the last token once it is reached, so `m_position` remains a valid index. The
    // returned reference outlives the step, because the token vector is not resized during a
    // parse.
    Token const& next() {
        Token const& token = m_tokens[m_position];
        if (m_position + 1 < m_tokens.size()) ++m_position;
        return token;
    }
    // Token texts are short: the first byte settles most comparisons. The expression
    // grammar asks these of every token at each of its levels, so they are inlined.
    [[gnu::always_inline]] static bool same_text(std::string_view a, std::string_view b) {
        // The test for empty must come before `a[0]`. Sizes are compared first, so `b[0]` exists
        // whenever `a[0]` does.
        return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a.substr(1) == b.substr(1)));
    }
    // Number and `End` tokens do not match, whatever their text. The whole token is compared, so
    // `at(">")` is false on `>>`; `close_template` exists for that case.
    [[gnu::always_inline]] bool at(std::string_view text) const {
        Token const& token = peek();
        return (token.kind == TokenKind::Punct || token.kind == TokenKind::Word) && same_text(token.text, text);
    }
    bool at_word(std::string_view text) const { return peek().kind == TokenKind::Word && same_text(peek().text, text); }
    // For optional tokens: a mismatch consumes nothing and the caller chooses what to do. `expect`
    // is the counterpart that throws.
    bool eat(std::string_view text) {
        if (at(text)) {
            next();
            return true;
        }
        return false;
    }

    static std::string describe(Token const& token) {
        if (token.kind == TokenKind::End) return "end of file";
        return fmt::format("`{}`", token.text);
    }

    // Leaves by exception, so callers need no return after it, and methods with a return value may
    // end in it.
    [[noreturn]] void fail_at(Span span, std::string message, std::string label) {
        throw ParseFailure{Error{std::move(message), {Label{span, std::move(label)}}, {}}};
    }
    // Reports at the token not yet consumed. For `let x;` the message is "expected `=`, found
    // `;`", and the label repeats the first half.
    [[noreturn]] void expected(std::string_view what) {
        fail_at(peek().span, fmt::format("expected {}, found {}", what, describe(peek())),
                fmt::format("expected {}", what));
    }

    Token const& expect(std::string_view text) {
        if (!at(text)) {
            expected(fmt::format("`{}`", text));
        }
        return next();
    }

    // A name: a word that is neither a keyword nor a reserved word.
    Token const& identifier() {
        // The kind is tested first so that a number or punctuation is reported as a missing
        // identifier, and the more exact messages about reserved names are kept for words.
        Token const& token = peek();
        if (token.kind != TokenKind::Word) {
            expected("identifier");
        }
        if (is_keyword(token.text) || is_reserved_word(token.text)) {
            fail_at(token.span, fmt::format("name `{}` is a reserved keyword", token.text),
                    "definition of `" + std::string(token.text) + "`");
        }
        if (token.text.starts_with("__")) {
            fail_at(token.span, fmt::format("identifier `{}` starts with a reserved prefix", token.text), "");
        }
        return next();
    }

    // A `>` that closes a template list; `>>`, `>=` and `>>=` are split.
    void close_template(Span open) {
        // Cuts one `>` off the token in place and does not advance, so the rest is left for
        // whoever reads next. In `array<vec2<f32>>` the inner list turns `>>` into `>`, and the
        // outer list then eats that. In `var a: vec2<f32>= b` the `>=` becomes the `=` of the
        // initialiser.
        Token& token = m_tokens[m_position];
        if (token.kind == TokenKind::Punct && token.text.size() > 1 && token.text.front() == '>') {
            token.text.remove_prefix(1);
            // The span moves along with the text, so that a later error points at the remaining
            // characters.
            token.span.start += 1;
            return;
        }
        if (!eat(">")) {
            fail_at(peek().span, fmt::format("expected `>`, found {}", describe(peek())), "expected `>`");
        }
        (void)open;
    }

    // Covers everything from `start` to the last consumed token, so it must be called after the
    // construct's final token is taken. If nothing was consumed, the previous token ends before
    // `start`, and the `max` gives an empty span at `start` instead of one running backwards.
    Span from(Span start) const {
        Span end = m_tokens[m_position == 0 ? 0 : m_position - 1].span;
        return Span{start.start, std::max(start.start, end.end)};
    }

    // A tree taller than the limit is refused, however it was written (a long chain
    // of operators nests as deeply as parentheses do), so that no later walk over it
    // can run out of stack.
    ExprId add(Expr expr) {
        // The height is one more than the tallest child, so a leaf has 1. In `a + b + c` the inner
        // sum has 2 and the outer 3; a flat sum of 255 names just fits and one of 256 is refused.
        // Children must already be in the module, because their stored depth is read here.
        std::uint32_t depth = 0;
        auto deepen = [&](ExprId child) {
            // `k_none` marks a child that is absent and must not be used as an index.
            if (child != k_none) depth = std::max<std::uint32_t>(depth, m_module.exprs[child].depth);
        };
        deepen(expr.callee);
        for (ExprId child : expr.operands) deepen(child);
        for (ExprId child : expr.templates) deepen(child);
        if (depth + 1 > k_expression_depth_limit) {
            fail_at(expr.span, fmt::format("expression nesting is deeper than {}", k_expression_depth_limit),
                    "nested too deeply");
        }
        // The limit check above keeps the value within 16 bits.
        expr.depth = static_cast<std::uint16_t>(depth + 1);
        m_module.exprs.push_back(std::move(expr));
        // An id is the node's index. Parents are added after their children, so a child's id is
        // lower than its parent's.
        return static_cast<ExprId>(m_module.exprs.size() - 1);
    }
    // Needs no height check of its own: the nesting of statements is bounded by the `Depth` guards
    // in the methods that recurse.
    StmtId add(Stmt stmt) {
        m_module.stmts.push_back(std::move(stmt));
        return static_cast<StmtId>(m_module.stmts.size() - 1);
    }

    // Counts one level of recursion for as long as the scope lasts. If the constructor throws, the
    // destructor does not run and the count stays raised, which is harmless because the failure
    // ends the parse.
    struct Depth {
        int& value;
        Depth(int& v, int limit, Parser& parser, Span span, char const* what) : value(v) {
            if (++value > limit) {
                parser.fail_at(span, fmt::format("{} nesting is deeper than {}", what, limit),
                               "nested too deeply");
            }
        }
        ~Depth() { --value; }
    };

    // ---- template lists ----

    std::vector<ExprId> template_list() {
        Span open = expect("<").span;
        std::vector<ExprId> arguments;
        // Saved rather than simply cleared afterwards, because lists nest: after the inner list of
        // `array<vec2<f32>, 4>` the flag must still be true for the outer one.
        bool saved = m_in_template;
        m_in_template = true;
        while (true) {
            arguments.push_back(expression());
            if (!eat(",")) break;
            Token const& token = peek();
            // Allows a trailing comma, as in `vec2<f32,>`. Testing the first character also covers
            // `>>`, `>=` and `>>=`, which `close_template` will split.
            if (token.kind == TokenKind::Punct && token.text.front() == '>') break;
        }
        m_in_template = saved;
        close_template(open);
        return arguments;
    }

    // ---- expressions ----

    ExprId expression() {
        // `expression` and `unary` share one counter, so each pair of parentheses costs two
        // levels. With 126 nested pairs the innermost operand sits at level 254; one more pair
        // would reach 256 and is refused.
        Depth depth(m_expression_depth, k_expression_depth_limit, *this, peek().span, "expression");
        Span start = peek().span;
        // The first operand is read before the kind of expression is known, then handed down to
        // `relational`, `shift` and `multiplicative`, so nothing is parsed twice. In `a + b * c <
        // d && e`, `a` comes from here, the sum from `shift`, the comparison from `relational` and
        // the `&&` from this method.
        ExprId left = unary();
        if (at("&") || at("|") || at("^")) {
            std::string op(peek().text);
            // Only the same operator continues the chain, and its operands are unary expressions.
            // `a & b & c` becomes `(a & b) & c`; in `a & b == c` the `==` is left over and the
            // caller stops at it.
            while (eat(op)) {
                ExprId right = unary();
                left = binary(op, left, right, start);
            }
            if (at("&") || at("|") || at("^") || at("&&") || at("||")) {
                fail_at(peek().span, "mixing bitwise operators needs parentheses", "add parentheses");
            }
            return left;
        }
        // From here on `left` may be a sum, a shift or one comparison, all of which bind tighter
        // than `&&` and `||`.
        left = relational(left, start);
        if (at("&&") || at("||")) {
            std::string op(peek().text);
            while (eat(op)) {
                // Taken before `unary` moves the position, since the span of the right side has to
                // begin at its first token.
                Span right_start = peek().span;
                ExprId right = relational(unary(), right_start);
                left = binary(op, left, right, start);
            }
            if (at("&&") || at("||")) {
                fail_at(peek().span, "mixing `&&` and `||` needs parentheses", "add parentheses");
            }
        }
        return left;
    }

    // Call it right after the right operand is parsed: the span ends at the last consumed token.
    ExprId binary(std::string const& op, ExprId left, ExprId right, Span start) {
        Expr expr{ExprKind::Binary, from(start)};
        expr.op = op;
        expr.operands = {left, right};
        return add(std::move(expr));
    }

    // A relational expression whose first unary operand is already parsed.
    ExprId relational(ExprId first, Span start) {
        ExprId left = shift(first, start);
        static constexpr std::array<std::string_view, 6> comparisons = {"==", "!=", "<", ">", "<=", ">="};
        for (auto op : comparisons) {
            // Inside a template list these two close the list. In `array<f32, n>` the expression
            // must end at `n`; taking `>` as a comparison would swallow the closing sign.
            if (m_in_template && (op == ">" || op == ">=")) continue;
            if (at(op)) {
                next();
                Span right_start = peek().span;
                ExprId right = shift(unary(), right_start);
                left = binary(std::string(op), left, right, start);
                // One comparison is the most an expression takes, so `a < b < c` is refused here
                // with a clear message. The template exception repeats the one above, so a closing
                // `>` after `a < b` is not mistaken for a chain.
                for (auto again : comparisons) {
                    if (at(again) && !(m_in_template && (again == ">" || again == ">="))) {
                        fail_at(peek().span, "comparisons do not chain; add parentheses", "add parentheses");
                    }
                }
                break;
            }
        }
        return left;
    }

    ExprId shift(ExprId first, Span start) {
        // A shift takes a bare unary expression on both sides. `a << b + c` leaves the `+` unread,
        // and `a + b << c` leaves the `<<`, so both need parentheses. In a template list `>>` is
        // two closing signs, not a shift.
        if ((at("<<") || (at(">>") && !m_in_template))) {
            std::string op(next().text);
            ExprId right = unary();
            return binary(op, first, right, start);
        }
        ExprId left = multiplicative(first, start);
        // Left-associative: `a - b - c` becomes `(a - b) - c`. Each right side first collects its
        // own products, so `a + b * c` adds `a` to `b * c`.
        while (at("+") || at("-")) {
            std::string op(next().text);
            Span right_start = peek().span;
            ExprId right = multiplicative(unary(), right_start);
            left = binary(op, left, right, start);
        }
        return left;
    }

    ExprId multiplicative(ExprId first, Span start) {
        ExprId left = first;
        // `a / b * c` becomes `(a / b) * c`, because each result is the left operand of the next
        // round.
        while (at("*") || at("/") || at("%")) {
            std::string op(next().text);
            ExprId right = unary();
            left = binary(op, left, right, start);
        }
        return left;
    }

    ExprId unary() {
        // Prefix operators recurse straight into `unary`, so a long run such as `!!!!x` needs this
        // guard; it does not pass through `expression`.
        Depth depth(m_expression_depth, k_expression_depth_limit, *this, peek().span, "expression");
        Span start = peek().span;
        if (at("-") || at("!") || at("~") || at("*") || at("&")) {
            std::string op(next().text);
            ExprId operand = unary();
            Expr expr{ExprKind::Unary, from(start)};
            expr.op = op;
            expr.operands = {operand};
            return add(std::move(expr));
        }
        // `--x` and `&&x` are two operators in WGSL's grammar.
        if (at("--") || at("&&")) {
            fail_at(peek().span, fmt::format("expected expression, found {}", describe(peek())),
                    "expected expression");
        }
        // Postfix parts are applied before the prefix operators of the outer calls, so `-a.b[0]`
        // negates the element and `&a[i]` takes the address of the element.
        return postfix(primary(), start);
    }

    // Each round wraps what came before: `a.b[0]` becomes an index node over a member node over
    // `a`. All of them share `start`, so every wider node's span contains the narrower one.
    ExprId postfix(ExprId base, Span start) {
        while (true) {
            if (eat("[")) {
                ExprId index = expression();
                expect("]");
                Expr expr{ExprKind::Index, from(start)};
                expr.operands = {base, index};
                base = add(std::move(expr));
            } else if (at(".")) {
                next();
                Token const& member = peek();
                if (member.kind != TokenKind::Word) expected("member name");
                next();
                Expr expr{ExprKind::Member, from(start)};
                expr.operands = {base};
                expr.text = std::string(member.text);
                base = add(std::move(expr));
            } else {
                return base;
            }
        }
    }

    ExprId primary() {
        Token const& token = peek();
        Span start = token.span;
        if (token.kind == TokenKind::Int || token.kind == TokenKind::Float) {
            next();
            Expr expr{token.kind == TokenKind::Int ? ExprKind::IntLiteral : ExprKind::FloatLiteral, token.span};
            std::string_view text = token.text;
            // In `0x1f` the last `f` is a digit and stays in the text, whereas in `1.5f` it is a
            // suffix. The letters `i`, `u` and `h` are not hex digits, so they need no such test.
            bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
            char last = text.back();
            if (last == 'i' || last == 'u' || last == 'h' || (last == 'f' && !hex)) {
                expr.suffix = last;
                // The suffix is kept apart from the digits: `10u` gives the text `10` and the
                // suffix `u`.
                text.remove_suffix(1);
            }
            expr.text = std::string(text);
            return add(std::move(expr));
        }
        if (eat("(")) {
            ExprId inner = expression();
            expect(")");
            // Parentheses make no node. The grouping survives in the shape of the tree, and the
            // returned id is that of the inner expression.
            return inner;
        }
        if (token.kind == TokenKind::Word && (token.text == "true" || token.text == "false")) {
            next();
            Expr expr{ExprKind::BoolLiteral, token.span};
            expr.text = std::string(token.text);
            return add(std::move(expr));
        }
        if (token.kind != TokenKind::Word) {
            expected("expression");
        }
        // Types and functions share this path, so `vec4<f32>(1.0)` is a call whose callee is a
        // name with a template list. A name with no `(` after it is returned as it is.
        ExprId name = templated_identifier();
        if (at("(")) {
            std::vector<ExprId> arguments = argument_list();
            Expr call{ExprKind::Call, from(start)};
            call.callee = name;
            call.operands = std::move(arguments);
            return add(std::move(call));
        }
        return name;
    }

    ExprId templated_identifier() {
        Token const& token = identifier();
        Expr expr{ExprKind::Ident, token.span};
        expr.text = std::string(token.text);
        // For names outside the table the `<` is left unread, and `relational` takes it as a
        // comparison.
        if (at("<") && takes_templates(token.text)) {
            expr.templates = template_list();
            expr.has_template_list = true;
            // Widens the span from the bare name to include the template arguments.
            expr.span = from(token.span);
        }
        return add(std::move(expr));
    }

    std::vector<ExprId> argument_list() {
        expect("(");
        std::vector<ExprId> arguments;
        bool saved = m_in_template;
        // Within call parentheses a `>` compares again, even when the call stands in a template
        // list, as in `array<f32, f(a > b)>`. The old value is put back afterwards so that the
        // outer list can still close.
        m_in_template = false;
        while (!at(")")) {
            arguments.push_back(expression());
            // After a comma the loop tests for `)` again, so a trailing comma is fine. Without a
            // comma the list has to end, and the `expect` below reports anything else.
            if (!eat(",")) break;
        }
        m_in_template = saved;
        expect(")");
        return arguments;
    }

    // ---- attributes ----

    std::vector<Attribute> attributes() {
        std::vector<Attribute> list;
        while (at("@")) {
            Span start = next().span;
            Token const& name = peek();
            if (name.kind != TokenKind::Word) expected("attribute name");
            next();
            Attribute attribute{std::string(name.text), {}, {}};
            // The parentheses are optional: `@vertex` has none, while `@workgroup_size(8, 8)`
            // reads two ordinary expressions.
            if (at("(")) {
                attribute.arguments = argument_list();
            }
            attribute.span = from(start);
            list.push_back(std::move(attribute));
        }
        return list;
    }

    // ---- statements ----

    StmtId compound() {
        // A function body is level 1. An `if` inside it takes level 2 for itself and level 3 for
        // its block, so nested `if` statements cost two levels each.
        Depth depth(m_statement_depth, k_statement_depth_limit, *this, peek().span, "statement");
        // The returned list is not stored, so these attributes are checked for form but do not
        // reach the tree. They also lie outside the block's span, which starts at `{`.
        attributes();
        Span start = expect("{").span;
        Stmt block{StmtKind::Block, start};
        while (!at("}")) {
            // Tested before `statement`, so that an unclosed block is reported as a missing `}`
            // and not as a missing expression.
            if (peek().kind == TokenKind::End) expected("`}`");
            if (eat(";")) continue;
            block.body.push_back(statement());
        }
        next();
        block.span = from(start);
        return add(std::move(block));
    }

    // Chooses by the first token. The keyword forms read their own ending, while anything else
    // goes to `simple_statement`, which leaves the `;` to this method because a `for` header ends
    // its parts differently.
    StmtId statement() {
        Token const& token = peek();
        Span start = token.span;
        if (at("{") || at("@")) {
            return compound();
        }
        if (token.kind == TokenKind::Word) {
            std::string_view word = token.text;
            if (word == "return") {
                next();
                Stmt stmt{StmtKind::Return, start};
                // A bare `return;` leaves `value` untouched.
                if (!at(";")) stmt.value = expression();
                expect(";");
                stmt.span = from(start);
                return add(std::move(stmt));
            }
            if (word == "if") return if_statement();
            if (word == "switch") return switch_statement();
            if (word == "loop") return loop_statement();
            if (word == "for") return for_statement();
            if (word == "while") {
                next();
                Stmt stmt{StmtKind::While, start};
                stmt.value = expression();
                stmt.body = {compound()};
                stmt.span = from(start);
                return add(std::move(stmt));
            }
            if (word == "break") {
                next();
                // The legal form is picked up by `continuing_statement` before it calls
                // `statement`, so a `break if` that arrives here is misplaced.
                if (at_word("if")) {
                    fail_at(peek().span, "`break if` stands only at the end of a `continuing` block", "");
                }
                expect(";");
                return add(Stmt{StmtKind::Break, from(start)});
            }
            if (word == "continue" || word == "discard") {
                next();
                expect(";");
                return add(Stmt{word == "continue" ? StmtKind::Continue : StmtKind::Discard, from(start)});
            }
            if (word == "const_assert") {
                next();
                Stmt stmt{StmtKind::ConstAssert, start};
                stmt.value = expression();
                expect(";");
                stmt.span = from(start);
                return add(std::move(stmt));
            }
        }
        StmtId simple = simple_statement();
        expect(";");
        return simple;
    }

    // The statements that may also stand in a `for` header: declarations, assignments,
    // increments and calls.
    StmtId simple_statement() {
        Token const& token = peek();
        Span start = token.span;
        if (token.kind == TokenKind::Word && (token.text == "var" || token.text == "let" || token.text == "const")) {
            return variable_statement();
        }
        // `_ = f();` evaluates and discards. `target` is not set, which tells it apart from an
        // assignment to a place.
        if (at("_")) {
            next();
            Stmt stmt{StmtKind::Assign, start};
            expect("=");
            stmt.op = "=";
            stmt.value = expression();
            stmt.span = from(start);
            return add(std::move(stmt));
        }
        // A left side is read as a unary expression, which covers `*p`, `a.b[i]` and calls without
        // swallowing the assignment operator.
        ExprId target = unary();
        // The statement form ends at `;`, and the update part of a `for` header ends at `)`, so
        // both are accepted and neither is consumed.
        if (m_module.exprs[target].kind == ExprKind::Call && (at(";") || at(")"))) {
            Stmt stmt{StmtKind::Call, from(start)};
            stmt.value = target;
            return add(std::move(stmt));
        }
        if (at("++") || at("--")) {
            bool increment = next().text == "++";
            Stmt stmt{increment ? StmtKind::Increment : StmtKind::Decrement, from(start)};
            stmt.target = target;
            return add(std::move(stmt));
        }
        static constexpr std::array<std::string_view, 11> assignments = {"=",  "+=", "-=", "*=", "/=", "%=",
                                                                         "&=", "|=", "^=", ">>=", "<<="};
        // Whole tokens are compared, so the order of the table does not matter: `=` cannot match
        // the start of another operator.
        for (auto op : assignments) {
            if (at(op)) {
                next();
                Stmt stmt{StmtKind::Assign, start};
                stmt.target = target;
                stmt.op = std::string(op);
                stmt.value = expression();
                stmt.span = from(start);
                return add(std::move(stmt));
            }
        }
        expected("assignment or increment");
    }

    StmtId variable_statement() {
        Span start = peek().span;
        Stmt stmt{StmtKind::Var, start};
        stmt.word = std::string(next().text);
        if (stmt.word == "var" && at("<")) {
            stmt.var_templates = template_list();
        }
        Token const& name = identifier();
        stmt.name = std::string(name.text);
        stmt.name_span = name.span;
        if (eat(":")) stmt.type = type_expression();
        // `let` and `const` must have a value, so `expect` fails on `let x;`. For `var` the value
        // is read only if an `=` is present.
        if (stmt.word != "var" || at("=")) {
            expect("=");
            stmt.value = expression();
        }
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    ExprId type_expression() {
        // Checked here so that the message says "expected type"; `identifier` would report a
        // missing identifier.
        if (peek().kind != TokenKind::Word) expected("type");
        return templated_identifier();
    }

    StmtId if_statement() {
        Span start = next().span;
        // Held until the `else` branch is done, so a chain of `else if` deepens with every link
        // although it looks flat. In a function body the 125th `if` has level 126 and its block
        // 127, the last one allowed.
        Depth depth(m_statement_depth, k_statement_depth_limit, *this, start, "statement");
        Stmt stmt{StmtKind::If, start};
        stmt.value = expression();
        stmt.body = {compound()};
        if (at_word("else")) {
            next();
            // An `else if` is stored as a nested `If` statement in `otherwise`, not as a list of
            // branches.
            stmt.otherwise = at_word("if") ? if_statement() : compound();
        }
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    // Takes no level itself; the block of each clause does, through `compound`.
    StmtId switch_statement() {
        Span start = next().span;
        Stmt stmt{StmtKind::Switch, start};
        stmt.value = expression();
        attributes();
        expect("{");
        while (!at("}")) {
            Span clause_start = peek().span;
            SwitchClause clause;
            if (at_word("default")) {
                next();
                // `k_none` stands for `default` among the selectors, both for a clause of its own
                // and within `case 1, default`. Anything that walks the selectors must test for it
                // before using an id.
                clause.selectors.push_back(k_none);
            } else if (at_word("case")) {
                next();
                while (true) {
                    if (at_word("default")) {
                        next();
                        clause.selectors.push_back(k_none);
                    } else {
                        clause.selectors.push_back(expression());
                    }
                    // A comma may be followed directly by `:` or `{`, so `case 1, 2, {` is
                    // accepted with two selectors.
                    if (!eat(",") || at(":") || at("{")) break;
                }
            } else {
                expected("`case` or `default`");
            }
            eat(":");
            clause.body = compound();
            clause.span = from(clause_start);
            stmt.clauses.push_back(std::move(clause));
        }
        next();
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    StmtId loop_statement() {
        Span start = next().span;
        // The body is read here and not by `compound`, so a `loop` costs one level where a `for`
        // costs two.
        Depth depth(m_statement_depth, k_statement_depth_limit, *this, start, "statement");
        attributes();
        expect("{");
        Stmt stmt{StmtKind::Loop, start};
        while (!at("}")) {
            if (peek().kind == TokenKind::End) expected("`}`");
            if (eat(";")) continue;
            if (at_word("continuing")) {
                stmt.continuing = continuing_statement();
                // `continuing` must be the last thing in the loop. The check also guarantees that
                // the `next` after the loop consumes a `}`.
                if (!at("}")) expected("`}`");
                break;
            }
            stmt.body.push_back(statement());
        }
        next();
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    StmtId continuing_statement() {
        Span start = next().span;
        Depth depth(m_statement_depth, k_statement_depth_limit, *this, start, "statement");
        attributes();
        expect("{");
        Stmt stmt{StmtKind::Continuing, start};
        while (!at("}")) {
            if (peek().kind == TokenKind::End) expected("`}`");
            if (eat(";")) continue;
            // Two tokens are needed to tell `break if` from a plain `break`, which goes on to
            // `statement`.
            if (at_word("break") && peek(1).kind == TokenKind::Word && peek(1).text == "if") {
                Span break_span = next().span;
                next();
                // The condition of `break if` is stored as the value of the `Continuing`
                // statement; no `Break` node is made for it.
                stmt.value = expression();
                expect(";");
                if (!at("}")) {
                    fail_at(break_span, "`break if` stands only at the end of a `continuing` block", "not last");
                }
                break;
            }
            stmt.body.push_back(statement());
        }
        next();
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    StmtId for_statement() {
        Span start = next().span;
        Depth depth(m_statement_depth, k_statement_depth_limit, *this, start, "statement");
        Stmt stmt{StmtKind::For, start};
        expect("(");
        // Each of the three parts may be missing, as in `for (;;) {}`, and its field is then left
        // unset. The separators are read here because `simple_statement` stops before them.
        if (!at(";")) stmt.init = simple_statement();
        expect(";");
        if (!at(";")) stmt.value = expression();
        expect(";");
        if (!at(")")) stmt.update = simple_statement();
        expect(")");
        stmt.body = {compound()};
        stmt.span = from(start);
        return add(std::move(stmt));
    }

    // ---- module scope ----

    void directive_names() {
        Span start = peek().span;
        Directive directive{std::string(next().text), {}, {}};
        while (true) {
            Token const& name = peek();
            if (name.kind != TokenKind::Word) expected("extension name");
            directive.names.emplace_back(next().text);
            // Ends at the first name without a comma after it, and allows a trailing comma before
            // the `;`.
            if (!eat(",") || at(";")) break;
        }
        expect(";");
        directive.span = from(start);
        m_module.directives.push_back(std::move(directive));
    }

    void diagnostic_directive() {
        Span start = peek().span;
        Directive directive{std::string(next().text), {}, {}};
        expect("(");
        while (!at(")")) {
            Token const& name = peek();
            if (name.kind != TokenKind::Word) expected("diagnostic severity or rule");
            std::string part(next().text);
            // A dotted rule becomes one string. `diagnostic(off, a.b);` gives the names `off` and
            // `a.b`, in source order.
            if (eat(".")) part += "." + std::string(identifier().text);
            directive.names.push_back(std::move(part));
            if (!eat(",")) break;
        }
        expect(")");
        expect(";");
        directive.span = from(start);
        m_module.directives.push_back(std::move(directive));
    }

    // Attributes are read before the keyword is known, and the span starts at the first of them.
    // Each branch takes its own keyword and ending, and the node is added at the end, so
    // declarations stay in source order.
    void declaration() {
        Span start = peek().span;
        std::vector<Attribute> attributes_before = attributes();
        Token const& word = peek();
        if (word.kind != TokenKind::Word) {
            expected("global item (`struct`, `const`, `var`, `alias`, `fn`, `override`, `const_assert`)");
        }
        Decl decl{};
        decl.attributes = std::move(attributes_before);
        // A copy of the view, so it stays usable for comparison after `next` has moved on.
        std::string_view keyword = word.text;
        if (keyword == "var") {
            next();
            decl.kind = DeclKind::Var;
            if (at("<")) decl.var_templates = template_list();
            named(decl);
            if (eat(":")) decl.type = type_expression();
            if (eat("=")) decl.value = expression();
            expect(";");
        } else if (keyword == "const" || keyword == "override") {
            next();
            decl.kind = keyword == "const" ? DeclKind::Const : DeclKind::Override;
            named(decl);
            if (eat(":")) decl.type = type_expression();
            // A `const` without a value fails in `expect`, while `override n: u32;` is complete
            // without one.
            if (decl.kind == DeclKind::Const || at("=")) {
                expect("=");
                decl.value = expression();
            }
            expect(";");
        } else if (keyword == "alias") {
            next();
            decl.kind = DeclKind::Alias;
            named(decl);
            expect("=");
            decl.type = type_expression();
            expect(";");
        } else if (keyword == "struct") {
            next();
            decl.kind = DeclKind::Struct;
            named(decl);
            expect("{");
            while (!at("}")) {
                Member member;
                member.attributes = attributes();
                Token const& name = identifier();
                member.name = std::string(name.text);
                member.name_span = name.span;
                expect(":");
                member.type = type_expression();
                decl.members.push_back(std::move(member));
                if (!eat(",")) break;
            }
            expect("}");
            // `declarations` would skip this `;` too, but taking it here makes it part of the
            // struct's span.
            eat(";");
        } else if (keyword == "fn") {
            next();
            decl.kind = DeclKind::Function;
            named(decl);
            expect("(");
            while (!at(")")) {
                Parameter parameter;
                parameter.attributes = attributes();
                Token const& name = identifier();
                parameter.name = std::string(name.text);
                parameter.name_span = name.span;
                expect(":");
                parameter.type = type_expression();
                decl.parameters.push_back(std::move(parameter));
                if (!eat(",")) break;
            }
            expect(")");
            if (eat("->")) {
                decl.result_attributes = attributes();
                decl.type = type_expression();
            }
            // A function must have a body; a `;` in its place fails in `compound`.
            decl.body = compound();
        } else if (keyword == "const_assert") {
            next();
            decl.kind = DeclKind::ConstAssert;
            decl.value = expression();
            expect(";");
        } else if (keyword == "enable" || keyword == "requires" || keyword == "diagnostic") {
            // Reached by a directive after the first declaration, or by any directive when parsing
            // starts at `declarations`.
            fail_at(word.span, fmt::format("`{}` directives come before every declaration", keyword),
                    "move this to the top of the module");
        } else {
            expected("global item (`struct`, `const`, `var`, `alias`, `fn`, `override`, `const_assert`)");
        }
        decl.span = from(start);
        m_module.decls.push_back(std::move(decl));
    }

    void named(Decl& decl) {
        Token const& name = identifier();
        decl.name = std::string(name.text);
        decl.name_span = name.span;
    }

    // Owned and not resized after construction, so references from `peek` and `next` stay valid.
    // `close_template` does edit tokens in place.
    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
    Module& m_module;
    // True while the arguments of a template list are read. It stops `>`, `>=` and `>>` from being
    // taken as operators.
    bool m_in_template = false;
    int m_expression_depth = 0;
    int m_statement_depth = 0;
};

}  // namespace

std::string Error::full_message() const {
    std::string text = message;
    // Causes follow in order, each after a colon: the message `a` with causes `b` and `c` gives
    // `a: b: c`.
    for (auto const& cause : causes) {
        text += ": " + cause;
    }
    return text;
}

// New nodes are added behind those of `head`, so ids already in it stay valid and new ones can
// refer to the same arrays. On failure the half-filled `head` is dropped and the caller gets just
// the error.
Result<Module, Error> parse_module_after(Module head, std::string_view source, std::size_t from) {
    auto tokens = detail::tokenize(source, from);
    if (!tokens) {
        return tl::unexpected(std::move(tokens.error()));
    }
    try {
        Parser(std::move(*tokens), head).declarations();
    } catch (ParseFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
    return head;
}

// `part` must not be the same object as `module`, because the loops read one while growing the
// other. Any new id or span field in these structures needs its shift here, or it will point into
// the wrong place after a join.
void append_module(Module& module, Module const& part, std::uint32_t offset) {
    // Both bases are taken before anything is added. With 10 expressions already in the module, id
    // 3 of the part becomes 13.
    auto const expr_base = static_cast<std::uint32_t>(module.exprs.size());
    auto const stmt_base = static_cast<std::uint32_t>(module.stmts.size());
    auto span = [&](Span& s) {
        // With an offset of 100 the span 5 to 8 becomes 105 to 108. Empty spans are left as they
        // are.
        if (!s.empty()) s = Span{s.start + offset, s.end + offset};
    };
    auto expr_id = [&](ExprId& id) {
        // `k_none` must stay itself; adding the base would turn "absent" into what looks like a
        // real id.
        if (id != k_none) id += expr_base;
    };
    auto stmt_id = [&](StmtId& id) {
        if (id != k_none) id += stmt_base;
    };
    auto expr_ids = [&](auto& ids) {
        for (auto& id : ids) expr_id(id);
    };
    auto attributes = [&](std::vector<Attribute>& list) {
        for (auto& attribute : list) {
            expr_ids(attribute.arguments);
            span(attribute.span);
        }
    };
    for (auto const& directive : part.directives) {
        module.directives.push_back(directive);
        span(module.directives.back().span);
    }
    for (auto const& source : part.exprs) {
        // Copies the node, then shifts the copy, since `part` is const. The stored depth needs no
        // change because moving a tree does not alter its height.
        Expr& expr = module.exprs.emplace_back(source);
        span(expr.span);
        expr_id(expr.callee);
        expr_ids(expr.operands);
        expr_ids(expr.templates);
    }
    for (auto const& source : part.stmts) {
        Stmt& stmt = module.stmts.emplace_back(source);
        span(stmt.span);
        for (auto& id : stmt.body) stmt_id(id);
        expr_id(stmt.value);
        expr_id(stmt.target);
        stmt_id(stmt.otherwise);
        stmt_id(stmt.continuing);
        stmt_id(stmt.init);
        stmt_id(stmt.update);
        for (auto& clause : stmt.clauses) {
            // May contain `k_none` for `default`, which `expr_id` passes through unchanged.
            expr_ids(clause.selectors);
            stmt_id(clause.body);
            span(clause.span);
        }
        span(stmt.name_span);
        expr_ids(stmt.var_templates);
        expr_id(stmt.type);
        attributes(stmt.attributes);
    }
    for (auto const& source : part.decls) {
        Decl& decl = module.decls.emplace_back(source);
        span(decl.span);
        span(decl.name_span);
        attributes(decl.attributes);
        expr_ids(decl.var_templates);
        expr_id(decl.type);
        expr_id(decl.value);
        for (auto& parameter : decl.parameters) {
            attributes(parameter.attributes);
            span(parameter.name_span);
            expr_id(parameter.type);
        }
        attributes(decl.result_attributes);
        for (auto& member : decl.members) {
            attributes(member.attributes);
            span(member.name_span);
            expr_id(member.type);
        }
        stmt_id(decl.body);
    }
}

// Reports one error at most: a failure in the lexer returns before parsing starts, and the parser
// stops at its first failure. Only `ParseFailure` is caught; other exceptions, such as a failed
// allocation, pass through to the caller.
Result<Module, Error> parse_module(std::string_view source) {
    auto tokens = detail::tokenize(source);
    if (!tokens) {
        return tl::unexpected(std::move(tokens.error()));
    }
    Module module;
    try {
        Parser(std::move(*tokens), module).module();
    } catch (ParseFailure& failure) {
        return tl::unexpected(std::move(failure.error));
    }
    return module;
}

}  // namespace varneth::shader_api::wgsl
