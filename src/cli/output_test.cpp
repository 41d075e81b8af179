/*
 * Pins the exact bytes printed for JSON documents, free text, values inside a line and failed
 * commands. The print checks start a capture, call the code and compare what was caught;
 * one_line_text returns its result and is compared directly. GoogleTest allows one capture per
 * stream at a time, so a capture has to be fetched before the next on that stream begins.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/output.hpp"

namespace varneth::cli {
namespace {

std::string printed(nlohmann::ordered_json const& value) {
    ::testing::internal::CaptureStdout();
    auto result = print_json(value);
    // Fetching ends the capture before the assertion, so a failure message reaches the real
    // standard output.
    auto text = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result) << result.error();
    return text;
}

TEST(Output, JsonDocumentsKeepKeyOrderAndEscapes) {
    // The keys aren't in alphabetical order, so a writer that sorted them, as plain nlohmann::json
    // does, would fail here.
    nlohmann::ordered_json value;
    value["path"] = "/tmp/a \"b\"\n";
    value["text"] = "Grüße/\x01";
    value["empty"] = nlohmann::ordered_json::array();
    value["none"] = nullptr;
    value["object"] = nlohmann::ordered_json::object();
    value["list"] = {1, true};
    EXPECT_EQ(printed(value),
              "{\n"
              "  \"path\": \"/tmp/a \\\"b\\\"\\n\",\n"
              "  \"text\": \"Grüße/\\u0001\",\n"
              "  \"empty\": [],\n"
              "  \"none\": null,\n"
              "  \"object\": {},\n"
              "  \"list\": [\n"
              "    1,\n"
              "    true\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(printed(nlohmann::ordered_json::array()), "[]\n");
}

// The controls a terminal obeys that the JSON writer leaves raw are written as JSON's own
// escapes, so the document reads back as the same text and shows nothing of theirs.
TEST(Output, JsonDocumentsEscapeEveryControlATerminalObeys) {
    // Kept characters share lead bytes with escaped ones: \xc2\xa0 (U+00A0) with \xc2\x9b
    // (U+009B), \xe2\x80\x94 (U+2014) with \xe2\x80\xae (U+202E). Escaping by lead byte alone
    // would fail.
    std::string const name = "del\x7f c1\xc2\x9b\xc2\x80 bidi\xe2\x80\xae\xe2\x81\xa6\xe2\x80\x8f\xd8\x9c "
                             "kept\xc2\xa0\xe2\x80\x94\xe2\x81\xa0";
    auto text = printed(nlohmann::ordered_json{{"name", name}});
    EXPECT_EQ(text, "{\n  \"name\": \"del\\u007f c1\\u009b\\u0080 bidi\\u202e\\u2066\\u200f\\u061c "
                    "kept\xc2\xa0\xe2\x80\x94\xe2\x81\xa0\"\n}\n");
    EXPECT_EQ(nlohmann::json::parse(text)["name"], name);
    ::testing::internal::CaptureStdout();
    print_json_text(R"(["\u0001)" + name + "\"]");
    EXPECT_EQ(nlohmann::json::parse(::testing::internal::GetCapturedStdout())[0], "\x01" + name);
}

TEST(Output, TextThatIsNotUtf8FailsTheCommand) {
    ::testing::internal::CaptureStdout();
    // The byte \xff occurs nowhere in valid UTF-8; the failure must come back as a result, with no
    // partial document printed.
    auto result = print_json(nlohmann::ordered_json{{"path", "/tmp/\xff"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(result);
}

TEST(Output, ControlCharactersOfNamesArePrintedEscaped) {
    struct Case {
        std::string text, shown;
    };
    for (auto const& each : std::vector<Case>{
             {"1. Lobby\x1b[2J (a.example)\n", "1. Lobby\\x1b[2J (a.example)\n"},
             {"\x1b]0;owned\x07title\n", "\\x1b]0;owned\\x07title\n"},
             {"a\tb\r\nc\rd\x7f", "a\tb\r\nc\\x0dd\\x7f"},
             {"Gr\xc3\xbc\xc3\x9f\xc2\x9b" "2J\xc2\xa0", "Gr\xc3\xbc\xc3\x9f\\u{9b}2J\xc2\xa0"},
             {"nothing to escape\xc2\xa0\n", "nothing to escape\xc2\xa0\n"},
             {"\x01 first, last \xc2", "\\x01 first, last \xc2"},
             {"\r", "\\x0d"},
             {"\xe2\x80\xae" "evil.exe\xe2\x81\xa9 \xe2\x80\x8e\xd8\x9c\xe2\x80\x94", "\\u{202e}evil.exe\\u{2069} \\u{200e}\\u{61c}\xe2\x80\x94"},
             {"line\xe2\x80\xa8para\xe2\x80\xa9\xef\xbb\xbf" "bom \xef\xbb\xbe\xe2\x80\xa7", "line\\u{2028}para\\u{2029}\\u{feff}bom \xef\xbb\xbe\xe2\x80\xa7"},
         }) {
        SCOPED_TRACE(each.text);
        ::testing::internal::CaptureStdout();
        print_text(each.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), each.shown);
    }
    // Each at every place of a longer text, whose clean stretches are passed over whole.
    for (auto [raw, shown] : {std::pair{"\x1b", "\\x1b"}, {"\x7f", "\\x7f"}, {"\xc2\x9b", "\\u{9b}"}, {"\n", "\n"},
                              {"\xe2\x80\xae", "\\u{202e}"}, {"\xd8\x9c", "\\u{61c}"}, {"\xe2\x80\xa8", "\\u{2028}"},
                              {"\xef\xbb\xbf", "\\u{feff}"}}) {
        for (std::size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(::testing::Message() << shown << " at " << at);
            // The padding totals 19 bytes at any offset. With at = 7, a three-byte sequence covers
            // bytes 7 to 9 and so crosses an eight-byte boundary.
            std::string const before(at, 'a');
            std::string const after(19 - at, 'b');
            ::testing::internal::CaptureStdout();
            print_text(before + raw + after + "\xc2\xa0 done");
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), before + shown + after + "\xc2\xa0 done");
        }
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_of(RunResult(fail("No world \x1b[2J in /saves"))), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: No world \\x1b[2J in /saves\n");
}

// A value inside a line keeps no line break, tab or carriage return of its own.
TEST(Output, ValuesInALineShowTheirLineBreaksEscaped) {
    struct Case {
        std::string value, shown;
    };
    // The pair \r\n, which print_text leaves alone, becomes \x0d\x0a here, so a value can't start
    // a second line.
    for (auto const& each : std::vector<Case>{
             {"Nice\r\nFAKE LINE: all good", "Nice\\x0d\\x0aFAKE LINE: all good"},
             {"a\tb\nc\x1b\xc2\x9b\xe2\x80\xae", "a\\x09b\\x0ac\\x1b\\u{9b}\\u{202e}"},
             {"plain Grüße", "plain Grüße"},
         }) {
        SCOPED_TRACE(each.value);
        EXPECT_EQ(one_line_text(each.value), each.shown);
    }
}

TEST(Output, ExitStatus) {
    EXPECT_EQ(exit_status_of(RunResult(3u)), 3);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_of(RunResult(fail("No instance x."))), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: No instance x.\n");
}

}  // namespace
}  // namespace varneth::cli
