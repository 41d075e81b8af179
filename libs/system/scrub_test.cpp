#include "system/scrub.hpp"

#include <gtest/gtest.h>

namespace varneth::system {
namespace {

struct ScrubCase {
    std::string_view text;
    std::string_view scrubbed;
};

void expect_scrubbed(Scrubber const& scrubber, std::initializer_list<ScrubCase> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scrub(scrubber, c.text), c.scrubbed);
    }
}

TEST(Scrub, HidesHomeFoldersAddressesAndIdentifiers) {
    expect_scrubbed(Scrubber{}, {
        {"/home/qox/.config", "/home/<user>/.config"},
        {"ends in /home/", "ends in /home/"},
        {"/home/first second/x", "/home/<user>/x"},
        {R"({"path": "C:\\Users\\qox\\AppData"})", R"({"path": "C:\\Users\\<user>\\AppData"})"},
        {R"(C:\Users\qox\x)", R"(C:\Users\<user>\x)"},
        {"mail a.b+c@mail.example.co.uk now", "mail <email> now"},
        {"mail a@b.c stays", "mail a@b.c stays"},
        {"10.0.0.1:8080", "<ip>"},
        {"10.0.0.1:", "<ip>:"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"256.1.1.1", "256.1.1.1"},
        {"build1.2.3.4", "build1.2.3.4"},
        {"1.2.3.4a", "1.2.3.4a"},
        {"fe80::1", "<ip>"},
        {"beef::1", "<ip>"},
        {"2001:db8::ff00:42:8329", "<ip>"},
        {"::ffff:192.168.0.1", "<ip>"},
        {"::1", "::1"},
        {"1::beef", "1::beef"},
        {"aa:bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:ff"},
        {"12:34:56", "12:34:56"},
        {"abc::def", "abc::def"},
        {"123e4567-e89b-12d3-a456-426614174000", "<uuid>"},
        {"0123456789abcdef0123456789abcdef", "<uuid>"},
        {"0123456789abcdef0123456789abcdef01234567", "0123456789abcdef0123456789abcdef01234567"},
        {"user 550e8400-e29b-41d4-a716-446655440000 at 192.168.1.20", "user <uuid> at <ip>"},
    });
}

TEST(Scrub, ReplacesPrivateNamesLongestFirstAndTheLoginName) {
    Scrubber scrubber;
    scrubber.add_private_name("Sky");
    scrubber.add_private_name("Skyland");
    scrubber.add_private_name("Lumen");
    scrubber.add_private_name("Lu");
    scrubber.add_private_name("   ");
    scrubber.add_private_name("Sky");
    EXPECT_EQ(scrubber.private_names(), (std::vector<std::string>{"Skyland", "Lumen", "Sky", "Lu"}));
    scrubber.set_login_name("qox");
    expect_scrubbed(scrubber, {
        {"Skyland and Sky", "<private> and <private>"},
        {"Lumens and lumen", "<private>s and lumen"},
        {"lu LU Lumo", "<private> <private> Lumo"},
        {"Qox wrote", "<user> wrote"},
        {"qoxen aqox <qox>", "qoxen aqox <qox>"},
    });
}

TEST(Scrub, TakesTheLoginNameOnlyWhenLongerThanTwoCharacters) {
    struct Case {
        char const* user;
        std::optional<std::string> login;
    };
    for (auto const& c : {Case{"qx", std::nullopt}, Case{" qox ", " qox "}}) {
        SCOPED_TRACE(c.user);
        ::setenv("USER", c.user, 1);
        ::unsetenv("USERNAME");
        ::unsetenv("LOGNAME");
        EXPECT_EQ(default_scrubber().login_name(), c.login);
    }
}

}  // namespace
}  // namespace varneth::system
