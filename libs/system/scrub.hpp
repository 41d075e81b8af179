// The cleaner of every text that leaves the machine (bug reports, log excerpts, uploaded
// benchmark reports): private names, the user part of home-folder paths, e-mail and IP
// addresses, UUIDs and the login name are replaced by fixed marks ("<private>",
// "<user>", "<email>", "<ip>", "<uuid>"). It works on plain text and on JSON text,
// where a Windows path's backslashes are written twice.
// Guarantees: `scrub` never fails and never changes the scrubber; private names are
// held once each, longest first, so a longer name is replaced before a shorter one
// inside it.
// Thread rule: a Scrubber may be shared by threads that scrub at the same time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::system {

class Scrubber {
public:
    // Adds the name unless it is blank or already held (compared untrimmed); the list
    // stays ordered longest first, equal lengths in the order they came.
    void add_private_name(std::string name);
    void set_login_name(std::optional<std::string> name) { m_login_name = std::move(name); }

    std::vector<std::string> const& private_names() const { return m_private_names; }
    std::optional<std::string> const& login_name() const { return m_login_name; }

private:
    std::vector<std::string> m_private_names;
    std::optional<std::string> m_login_name;
};

// No private names; the login name is the first of USER, USERNAME and LOGNAME that is
// longer than two characters once trimmed (kept untrimmed).
Scrubber default_scrubber();

std::string scrub(Scrubber const& scrubber, std::string_view text);

// Whole-word occurrences of `word`, compared character by character through Unicode
// lower case, replaced by `mark`; an occurrence enclosed by "<" and ">" stays, so a
// mark already written is never replaced again.
std::string replace_word_ignoring_case(std::string_view text, std::string_view word, std::string_view mark);

}  // namespace varneth::system
