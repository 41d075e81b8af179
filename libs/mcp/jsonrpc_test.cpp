/*
 * Tests the line protocol at two levels: `answer_line` called directly with one line at a time,
 * and `mcp_jsonrpc` run over real pipes. Answers are mostly compared byte for byte, so the order
 * of members in the JSON counts as much as their values. The tool handlers here are small fakes
 * whose calls return at once, wait for the session's end, or wait until the test lets them go. The
 * threading tests hold a call open on a stop switch instead of sleeping, then look at which lines
 * came out meanwhile. Waits on a switch or on output lines are bounded by a minute, so a broken
 * order shows as a failed check.
 */
#include "mcp/jsonrpc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/pipe_write.hpp"

namespace varneth::mcp {
namespace {

// Each of the three fields shows up in expected answers: name and version as `serverInfo`, the
// instructions in `initialize` and `server/discover`. Changing one here means changing those
// literals too.
ServerInfo const k_info{.name = "srv", .version = "9", .instructions = "Do things."};

// Answers tools/list with one tool and tools/call with a text; records every call.
class RecordingTools : public ToolsHandler {
public:
    // The outcome hangs on the method first, then on the tool's name: "bad" fails, any other name
    // succeeds. `value` with a default covers a call whose params have no name, but it throws on
    // JSON that isn't an object, so this relies on the params being an object even when the
    // request had none.
    std::optional<RpcError> handle(std::string_view method, Json const& params, Json& result,
                                   Progress const&) override {
        calls.push_back(std::string(method) + " " + params.dump());
        if (method == "tools/list") {
            result = Json::parse(R"({"tools":[{"name":"a"}]})");
        } else if (params.value("name", "") == "bad") {
            return rpc_error(-32602, "Unknown tool bad");
        } else {
            result = Json::parse(R"({"content":[{"type":"text","text":"hi"}],"isError":false})");
        }
        return std::nullopt;
    }
    std::vector<std::string> calls;
};

// A bare member without braces, so that it can be spliced into a params object alone or after
// other members, as in `{"name":"a",` + k_new + `}}`. It carries both the version and the client
// capabilities; a request naming this version without the capabilities is refused with -32602.
std::string const k_new = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";

// `depth` arrays, each inside the last.
std::string nested(std::size_t depth) {
    // Opening and closing brackets balance, so the text is valid JSON and only its depth can be at
    // fault: `nested(2)` gives `[[]]`.
    return std::string(depth, '[') + std::string(depth, ']');
}

// The table also fixes how versions are told apart. An unsupported version fails `tools/list` with
// -32022, yet `server/discover` answers it, so a client can learn which versions it may use.
// `initialize` offers "2025-06-18" even to a client asking for the later one, and `ping` exists
// only in the handshake form. A well-formed notification gets no reply, but one whose params are
// an array gets an error with id null.
TEST(McpWire, AnswersEachLineAsTheProtocolSays) {
    struct Case {
        std::string line;
        std::string answer;  // empty: no reply
    };
    std::vector<Case> const cases = {
        {"", ""},
        {"   \r", ""},
        {"\xE2\x80\x83", ""},  // an em space alone
        {"x", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"syntax error while parsing value - invalid literal; last read: 'x' at line 1 column 1"}})"},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffing\"}", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"a byte that is not UTF-8 at line 1 column 36"}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":"\ud800"}})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"a \\u escape of a lone surrogate (U+D800 to U+DFFF) at line 1 column 62"}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":"\udc00"}})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"a \\u escape of a lone surrogate (U+D800 to U+DFFF) at line 1 column 61"}})"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request's id is a string or an integer"}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request's id is a string or an integer"}})"},
        {R"({"jsonrpc":"2.0","id":true,"params":[]})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request's id is a string or an integer"}})"},
        {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})", R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{}})"},
        {R"({"jsonrpc":"2.0","id":-1,"method":"ping"})", R"({"jsonrpc":"2.0","id":-1,"result":{}})"},
        {R"({"jsonrpc":"2.0","id":"a b","method":"ping"})", R"({"jsonrpc":"2.0","id":"a b","result":{}})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping","params":[]})", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {R"({"jsonrpc":"2.0","method":"ping","params":[]})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {R"({"jsonrpc":"1.0","id":3,"method":"ping"})", R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"a"}})", ""},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{)" + k_new + "}}",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: ping"}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"_meta.io.modelcontextprotocol/clientCapabilities is required"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2024-01-01"}}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28","2025-06-18"],"requested":"2024-01-01"}}})"},
        {R"({"jsonrpc":"2.0","id":5,"method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2024-01-01"}}})",
         R"({"jsonrpc":"2.0","id":5,"result":{"resultType":"complete","supportedVersions":["2026-07-28","2025-06-18"],"capabilities":{"tools":{}},"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"srv","version":"9"}},"instructions":"Do things.","ttlMs":3600000,"cacheScope":"public"}})"},
        {R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{"protocolVersion":"2026-07-28"}})",
         R"({"jsonrpc":"2.0","id":6,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"srv","version":"9"},"instructions":"Do things."}})"},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})", R"({"jsonrpc":"2.0","id":8,"result":{"tools":[{"name":"a"}]}})"},
        {R"({"jsonrpc":"2.0","id":9,"method":"tools/list","params":{)" + k_new + "}}",
         R"({"jsonrpc":"2.0","id":9,"result":{"tools":[{"name":"a"}],"resultType":"complete","ttlMs":30000,"cacheScope":"public","_meta":{"io.modelcontextprotocol/serverInfo":{"name":"srv","version":"9"}}}})"},
        {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"a",)" + k_new + "}}",
         R"({"jsonrpc":"2.0","id":10,"result":{"content":[{"type":"text","text":"hi"}],"isError":false,"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":{"name":"srv","version":"9"}}}})"},
        {R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"bad"}})",
         R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Unknown tool bad"}})"},
        {R"({"jsonrpc":"2.0","id":12,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":12,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
        // The request itself and its params are two levels; 126 more reach the limit.
        {R"({"jsonrpc":"2.0","id":13,"method":"ping","params":{"a":)" + nested(126) + "}}",
         R"({"jsonrpc":"2.0","id":13,"result":{}})"},
        {R"({"jsonrpc":"2.0","id":14,"method":"ping","params":{"a":)" + nested(127) + "}}",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request may nest at most 128 levels deep"}})"},
        // Brackets inside a text are no nesting, nor is an escaped quote the text's end.
        {R"({"jsonrpc":"2.0","id":15,"method":"ping","params":{"a":"\")" + std::string(200, '[') + "\"}}",
         R"({"jsonrpc":"2.0","id":15,"result":{}})"},
    };
    for (auto const& c : cases) {
        // Adds the input line to a failure's message, as the rows have no names of their own.
        SCOPED_TRACE(c.line);
        RecordingTools tools;
        auto answer = answer_line(k_info, tools, c.line);
        // `value_or` folds "no reply" into the empty string, which is how the table writes it.
        EXPECT_EQ(answer.value_or(""), c.answer);
    }
}

// A complete value followed by more text is refused as a whole: the first `{}` is not answered by
// itself. Only the code, the null id and the presence of a position are checked, leaving the JSON
// reader's wording free.
TEST(McpWire, TwoValuesOnOneLineAreAParseFault) {
    RecordingTools tools;
    auto answer = answer_line(k_info, tools, R"({} {})");
    ASSERT_TRUE(answer);
    auto value = nlohmann::json::parse(*answer);
    EXPECT_EQ(value["error"]["code"], -32700);
    EXPECT_TRUE(value["id"].is_null());
    EXPECT_NE(value["error"]["message"].get<std::string>().find(" at line 1 column "), std::string::npos);
}

// The server's identity normally goes inside the result's `_meta` object. Here `_meta` is a
// string, which can't take a member, so it stays as the tool gave it and the identity is left out,
// while `resultType` is still added.
TEST(McpWire, KeepsAGameResultsOwnMetaWhenItIsNotAnObject) {
    class GameTools : public ToolsHandler {
        // Private in this local class, yet callable, because the layer reaches it through
        // `ToolsHandler`, where it is public.
        std::optional<RpcError> handle(std::string_view, Json const&, Json& result, Progress const&) override {
            result = Json::parse(R"({"content":[],"_meta":"theirs"})");
            return std::nullopt;
        }
    } tools;
    auto answer = answer_line(k_info, tools, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{)" + k_new + "}}");
    EXPECT_EQ(answer.value_or(""),
              R"({"jsonrpc":"2.0","id":1,"result":{"content":[],"_meta":"theirs","resultType":"complete"}})");
}

TEST(McpWire, MarksUntrustedOutputOnce) {
    // An empty `content` array is the smallest result that can take the note; after two calls it
    // must hold one entry, not two.
    auto result = Json::parse(R"({"content":[]})");
    mark_untrusted(result);
    mark_untrusted(result);
    ASSERT_EQ(result["content"].size(), 1u);
    EXPECT_EQ(result["content"][0]["text"], std::string(k_untrusted_note));
    // Keeps the size stated beside the constant true when the wording changes.
    EXPECT_EQ(k_untrusted_note.size(), 154u);
    // A result without a `content` array is left untouched: none is created for the note's sake.
    auto plain = Json::parse(R"({"isError":true})");
    mark_untrusted(plain);
    EXPECT_EQ(plain.dump(), R"({"isError":true})");
}

// Writes the input into a pipe (from a thread of its own, as an input may be larger
// than a pipe holds), serves it and gives what was written back.
struct Served {
    Result<void> outcome;
    std::string output;
};
// With `close_output` the reading end is closed before serving starts, so the first answer can't
// be written. Otherwise the output is read only after the loop has returned, so all the answers
// must fit in the pipe at once; more would block the loop for good.
Served serve(std::string const& input, bool close_output = false) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    // Closing the writing end after the last byte is what ends the input, and with it the loop.
    std::thread writer([&] {
        EXPECT_TRUE(base::write_to_pipe(in[1], input));
        ::close(in[1]);
    });
    if (close_output) {
        ::close(out[0]);
    }
    RecordingTools tools;
    Served served{mcp_jsonrpc(k_info, tools, in[0], out[1]), {}};
    // Joined before the reading end is closed, since closing it under a write still going on would
    // fail that write.
    writer.join();
    ::close(in[0]);
    ::close(out[1]);
    if (!close_output) {
        char buffer[4096];
        ssize_t count;
        // Reads until 0, which comes only because the last writing end was closed above.
        while ((count = ::read(out[0], buffer, sizeof buffer)) > 0) {
            served.output.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(out[0]);
    }
    return served;
}

// Covers three line endings in one input: a carriage return before the line feed is ignored, an
// empty line gets no answer, and the end of input ends the last line. The order is fixed because
// both pings are answered by the loop's own thread.
TEST(McpWire, ServesLinesInOrderAndTheLastOneWithoutItsLineFeed) {
    auto served = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}");
    ASSERT_TRUE(served.outcome);
    EXPECT_EQ(served.output, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

// A line that is not UTF-8 is answered as a parse fault, and the next line served.
TEST(McpWire, AnswersALineThatIsNotUtf8AndFailsWhenOutputIsClosed) {
    auto served = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n\xff\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
    ASSERT_TRUE(served.outcome);
    EXPECT_EQ(served.output,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"a byte that is not UTF-8 at line 1 "
              "column 1\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");

    auto closed = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n", true);
    // The failure must be the system's text for EPIPE, so it is compared with `strerror` and not
    // with a literal that would differ between systems.
    ASSERT_FALSE(closed.outcome);
    EXPECT_EQ(closed.outcome.error(), std::strerror(EPIPE));
}

// A tool call that waits for the session's end, as a command's child is watched; or
// one that ends the session from outside, as SIGTERM does.
class WaitingTools : public ToolsHandler {
public:
    explicit WaitingTools(base::StopSwitch const& end) : m_end(end) {}
    // Both branches give the same result, so `k_served_call` fits either one as the answer to id
    // 1.
    std::optional<RpcError> handle(std::string_view, Json const& params, Json& result, Progress const&) override {
        if (params.value("name", "") == "stop") {
            m_end.set();
        } else {
            // True only if the switch was set within the minute; a loop that noticed the end of
            // input only after the call returned would leave this false.
            saw_end = m_end.wait_for(std::chrono::minutes(1));
        }
        result = Json::parse(R"({"content":[],"isError":false})");
        return std::nullopt;
    }
    // Written on a thread of the loop's and read by the test after `mcp_jsonrpc` has returned,
    // when the call has been answered.
    bool saw_end = false;

private:
    base::StopSwitch const& m_end;
};

// Serves the lines through pipes with the tools above and the session's end, the
// input closed after them or left open; what was written back.
std::string serve_until_end(std::string const& lines, bool close_input, WaitingTools& tools,
                            base::StopSwitch const& end) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    // Nobody reads the pipe yet, so the lines must fit in it whole; a larger input needs a writer
    // thread, as in `serve`.
    EXPECT_EQ(::write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    if (close_input) {
        ::close(in[1]);
    }
    // `end` must be the switch the tools were built with: the loop sets it when the input ends,
    // and the waiting call watches it.
    EXPECT_TRUE(mcp_jsonrpc(k_info, tools, in[0], out[1], &end));
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(out[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(in[0]);
    ::close(out[0]);
    // Left open until now so that the end of input can't be what stopped the loop.
    if (!close_input) {
        ::close(in[1]);
    }
    return output;
}

std::string const k_served_call = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"content\":[],\"isError\":false}}\n";
// The line feed is a literal of its own because a raw string would keep `\n` as two characters.
std::string const k_ping_line = R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n";

TEST(McpWire, TheEndOfInputReachesTheCallBeingServed) {
    base::StopSwitch end;
    WaitingTools tools(end);
    auto output = serve_until_end(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait"}})" "\n" + k_ping_line, true, tools, end);
    EXPECT_TRUE(tools.saw_end);
    // What came before the end is still answered; the ping needs no turn of its own.
    auto const ping = std::string("{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
    // The call and the ping are answered on different threads, so either line may come first.
    EXPECT_TRUE(output == k_served_call + ping || output == ping + k_served_call) << output;
}

TEST(McpWire, AnEndFromOutsideLeavesTheRestUnanswered) {
    base::StopSwitch end;
    WaitingTools tools(end);
    // The input stays open: only the end set from outside ends the loop. The call after
    // the one that ends the session waits for its turn, and gets none.
    auto output = serve_until_end(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stop"}})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wait"}})" "\n",
        false, tools, end);
    // Had the second call been started, a line with id 2 would follow; the call that set the
    // switch was already running, so it is still answered.
    EXPECT_EQ(output, k_served_call);
}

// A call that waits until it is let go, telling so as its progress; "read" runs beside it.
class HeldTools : public ToolsHandler {
public:
    // Only "read" may overtake; "held" and "after" keep their written order.
    bool runs_beside(std::string_view, Json const& params) override { return params.value("name", "") == "read"; }
    std::optional<RpcError> handle(std::string_view, Json const& params, Json& result,
                                   Progress const& progress) override {
        auto name = params.value("name", "");
        if (name == "held") {
            // Without a progress token the function is empty, and calling an empty `std::function`
            // throws.
            if (progress) {
                progress("Held up");
                progress("Still held up");
            }
            EXPECT_TRUE(let_go.wait_for(std::chrono::minutes(1)));
        }
        result = Json::object();
        result["text"] = name;
        return std::nullopt;
    }
    base::StopSwitch let_go;
};

// The next line the server wrote; empty when none came within a minute.
std::string next_line(int output, std::string& pending) {
    while (pending.find('\n') == std::string::npos) {
        pollfd ready{output, POLLIN, 0};
        char buffer[4096];
        ssize_t count = 0;
        // A timeout, a failed read and the end of the output all give the empty string.
        if (::poll(&ready, 1, 60000) != 1 || (count = ::read(output, buffer, sizeof buffer)) <= 0) {
            return {};
        }
        pending.append(buffer, static_cast<std::size_t>(count));
    }
    auto end = pending.find('\n');
    auto line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
}

// While a call is held, a ping and a call that runs beside are answered, and the held
// call's progress reaches the client; the call written after it waits for its turn.
TEST(McpWire, AnswersWhileACallIsHeldAndKeepsTheOrderOfTheRest) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    HeldTools tools;
    // On a thread of its own because the loop returns only when the input ends, while the test has
    // to read answers before that.
    std::thread serving([&] { EXPECT_TRUE(mcp_jsonrpc(k_info, tools, in[0], out[1])); });
    std::string const lines =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"held","_meta":{"progressToken":"t"}}})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"after"}})" "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n"
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"read"}})" "\n";
    ASSERT_TRUE(base::write_to_pipe(in[1], lines));
    std::string pending;
    // The order of these four lines isn't fixed, as they come from different threads. A multiset,
    // unlike a set, would also show a line sent twice.
    std::multiset<std::string> answered;
    for (int line = 0; line < 4; ++line) {
        answered.insert(next_line(out[0], pending));
    }
    EXPECT_EQ(answered, (std::multiset<std::string>{
                            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":"t","progress":1,"message":"Held up"}})",
                            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":"t","progress":2,"message":"Still held up"}})",
                            R"({"jsonrpc":"2.0","id":3,"result":{}})",
                            R"({"jsonrpc":"2.0","id":4,"result":{"text":"read"}})",
                        }));
    // Set only after the four lines were read, which proves they didn't wait for the held call.
    // From here the order is certain: id 2 starts once id 1 has been answered.
    tools.let_go.set();
    EXPECT_EQ(next_line(out[0], pending), R"({"jsonrpc":"2.0","id":1,"result":{"text":"held"}})");
    EXPECT_EQ(next_line(out[0], pending), R"({"jsonrpc":"2.0","id":2,"result":{"text":"after"}})");
    ::close(in[1]);
    serving.join();
    ::close(out[1]);
    // With the writing end closed this returns at once, and empty means nothing was written beyond
    // the six lines.
    EXPECT_EQ(next_line(out[0], pending), "");
    ::close(in[0]);
    ::close(out[0]);
}

// The input is 4194305 brackets, one byte over the limit. It is also far too deep, but the answer
// names the length, so that limit is applied first. The id is null because the line is never
// parsed, and the ping after it shows that reading picks up again at the next line.
TEST(McpWire, RefusesALineOverTheCapAndServesTheNext) {
    auto served = serve(std::string(k_longest_request_line + 1, '[') + "\n" + k_ping_line);
    ASSERT_TRUE(served.outcome);
    EXPECT_EQ(served.output,
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request line may be at most 4 MiB long"}})"
              "\n{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

}  // namespace
}  // namespace varneth::mcp
