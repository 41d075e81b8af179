// The two built-in icon sets, kept as SVG text: the glass look's line-drawn set and
// the pixel-drawn set of the blocks look and the window's chrome. A name may stand in
// both sets with two different drawings; the asset path decides which is served.
#include <array>

#include "window/scenery/art/art.hpp"

namespace varneth::scenery::art {

namespace {


// One row of an icon table. Both members are views and own nothing, so a row costs no allocation
// and can sit in a constexpr table. The rows here point at string literals, which live as long as
// the program; that is what lets the lookups below hand out a view without tying it to a caller's
// buffer. A row built from a temporary string would leave its view dangling.
struct Icon {
    // The bare key, without folder or extension, since `icon_asset` strips both before it searches
    // and `icon_asset_paths` adds both back. It has to be unique within its table: a second row
    // with the same name would never be found, yet its path would be listed twice.
    std::string_view name;
    // A complete SVG document rather than just path data, so it can be served as it stands. It is
    // written as a raw string with the delimiter SVG, which lets the attribute quotes stand
    // unescaped; the text ends only at a closing parenthesis followed by SVG and a quote.
    std::string_view svg;
};

// The pixel set: filled shapes that take the current colour. No fill rule is given, so SVG's
// nonzero rule applies and a hole must run against the shape around it. In archive the lower box
// runs clockwise from (4, 10); the slot starts at (9, 12) and goes down, right and up,
// counterclockwise, so it stays open. Reversing that subpath would fill it. The stated length must
// match the rows: too many do not compile, while too few leave blank rows, which would answer to
// an empty name and be listed as "icons/.svg".
constexpr std::array<Icon, 35> k_base_icons{{
    {"archive", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M3 4h18v5H3zM4 10h16v10H4zm5 2v2h6v-2z"/></svg>)SVG"},
    {"arrow-left", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M11 5l1.4 1.4L7.8 11H20v2H7.8l4.6 4.6L11 19l-7-7z"/></svg>)SVG"},
    {"book-open", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M2 5c3-1 6-1 9 1v14c-3-2-6-2-9-1zM22 5c-3-1-6-1-9 1v14c3-2 6-2 9-1z"/></svg>)SVG"},
    {"box", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2l9 5v10l-9 5-9-5V7zm0 2.3L5.5 8 12 11.7 18.5 8zM5 9.7v6.1l6 3.4v-6.1zm14 0l-6 3.4v6.1l6-3.4z"/></svg>)SVG"},
    {"bug", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M9 3l1.5 2h3L15 3l1.4 1-1.2 1.7A5 5 0 0 1 17 9v1h3v2h-3v1h3v2h-3a5 5 0 0 1-10 0H4v-2h3v-1H4v-2h3V9a5 5 0 0 1 1.8-3.3L7.6 4z"/></svg>)SVG"},
    {"check", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M9 16.2l-4.2-4.2-1.4 1.4L9 19 21 7l-1.4-1.4z"/></svg>)SVG"},
    {"chevron-down", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M7.4 8.6L12 13.2l4.6-4.6L18 10l-6 6-6-6z"/></svg>)SVG"},
    {"chevron-right", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M8.6 16.6l4.6-4.6-4.6-4.6L10 6l6 6-6 6z"/></svg>)SVG"},
    {"clock", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zm-1 3h2v4.6l3.5 2.1-1 1.7L11 12.7z"/></svg>)SVG"},
    {"close", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M6.4 5L12 10.6 17.6 5 19 6.4 13.4 12 19 17.6 17.6 19 12 13.4 6.4 19 5 17.6 10.6 12 5 6.4z"/></svg>)SVG"},
    {"download", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M11 3h2v9.2l3.6-3.6L18 10l-6 6-6-6 1.4-1.4 3.6 3.6zM4 18h16v2H4z"/></svg>)SVG"},
    {"external-link", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M14 3h7v7h-2V6.4l-8.3 8.3-1.4-1.4L17.6 5H14zM5 5h6v2H5v12h12v-6h2v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"/></svg>)SVG"},
    {"folder", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M3 5a2 2 0 0 1 2-2h5l2 2h7a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/></svg>)SVG"},
    {"gamepad", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M7 7h10a5 5 0 0 1 0 10c-1.6 0-2.4-1-3-2h-4c-.6 1-1.4 2-3 2A5 5 0 0 1 7 7zm0 3v1.5H5.5v1H7V14h1v-1.5h1.5v-1H8V10zm9 .5a1 1 0 1 0 0 2 1 1 0 0 0 0-2zm2 1.5a1 1 0 1 0 0 2 1 1 0 0 0 0-2z"/></svg>)SVG"},
    {"globe", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1.5 2.2A8 8 0 0 0 4.1 11H8c.1-2.5.9-5 2.5-6.8zm3 0C15.1 6 15.9 8.5 16 11h3.9a8 8 0 0 0-6.4-6.8zM10 11h4c-.1-2.3-.8-4.5-2-6-1.2 1.5-1.9 3.7-2 6zm-5.9 2a8 8 0 0 0 6.4 6.8C8.9 18 8.1 15.5 8 13zm5.9 0c.1 2.3.8 4.5 2 6 1.2-1.5 1.9-3.7 2-6zm6 0c-.1 2.5-.9 5-2.5 6.8a8 8 0 0 0 6.4-6.8z"/></svg>)SVG"},
    {"heart", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 21l-1.5-1.3C5 15 2 12.2 2 8.5A5 5 0 0 1 7 3.5c1.9 0 3.7.9 5 2.3a6.6 6.6 0 0 1 5-2.3 5 5 0 0 1 5 5c0 3.7-3 6.5-8.5 11.2z"/></svg>)SVG"},
    {"home", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 3l9 8h-3v9h-5v-6h-2v6H6v-9H3z"/></svg>)SVG"},
    {"image", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M4 4h16a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zm1 2v10l4-4 3 3 4-5 3 4V6zm3 1.5a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 0-3z"/></svg>)SVG"},
    {"info-box", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M4 3h16a1 1 0 0 1 1 1v16a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zm7 4v2h2V7zm0 4v6h2v-6z"/></svg>)SVG"},
    {"map", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M3 6l6-3 6 3 6-3v15l-6 3-6-3-6 3zm7 -0.3v12.6l4 2V7.7z"/></svg>)SVG"},
    {"message", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H8l-5 4V5a2 2 0 0 1 1-2zm3 5v2h10V8zm0 4v2h7v-2z"/></svg>)SVG"},
    {"monitor", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M3 4h18a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1h-8v2h4v2H7v-2h4v-2H3a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zm1 2v9h16V6z"/></svg>)SVG"},
    {"notes", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M5 2h10l5 5v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1zm2 8v2h10v-2zm0 4v2h10v-2zm0-8v2h6V6z"/></svg>)SVG"},
    {"package", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2l9 4.5v11L12 22l-9-4.5v-11zm-4.5 3.3L15 9.1l2.6-1.3L10.1 4zM5 8.3v8l6 3V11.3zm14 0l-6 3v8l6-3z"/></svg>)SVG"},
    {"play", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M7 4l13 8-13 8z"/></svg>)SVG"},
    {"plus", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M11 4h2v7h7v2h-7v7h-2v-7H4v-2h7z"/></svg>)SVG"},
    {"reload", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 4a8 8 0 0 1 7.4 5H17l3.5 4L24 9h-2.5A10 10 0 1 0 22 14h-2.1A8 8 0 1 1 12 4z"/></svg>)SVG"},
    {"search", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M10 3a7 7 0 0 1 5.6 11.2l5.6 5.6-1.4 1.4-5.6-5.6A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10z"/></svg>)SVG"},
    {"server", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M4 3h16a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zm0 10h16a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1v-6a1 1 0 0 1 1-1zm2-7v2h2V6zm0 10v2h2v-2z"/></svg>)SVG"},
    {"sliders", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor"><path d="M3 5h10V3h2v6h-2V7H3zm14 0h4v2h-4zM3 17h4v-2h2v6H7v-2H3zm8 0h10v2H11zM3 11h4v2H3zm6-2h2v6H9v-2h0zm4 2h8v2h-8z"/></svg>)SVG"},
    {"star", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2l3.1 6.3 6.9 1-5 4.9 1.2 6.8L12 17.8 5.8 21l1.2-6.8-5-4.9 6.9-1z"/></svg>)SVG"},
    {"terminal", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M3 4h18a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zm3.4 4L5 9.4 7.6 12 5 14.6 6.4 16l4-4zM12 14v2h6v-2z"/></svg>)SVG"},
    {"trash", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M9 2h6l1 2h4v2H4V4h4zM5 7h14l-1 14a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1zm4 3v9h2v-9zm4 0v9h2v-9z"/></svg>)SVG"},
    {"user", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2a5 5 0 1 1 0 10 5 5 0 0 1 0-10zm0 12c5 0 9 2.5 9 6v2H3v-2c0-3.5 4-6 9-6z"/></svg>)SVG"},
    {"zap", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor"><path d="M13 2L4 14h7l-1 8 9-12h-7z"/></svg>)SVG"},
}};

// The glass set: outlines 1.6 units wide with no fill, except discord and github, which are filled
// and carry neither stroke nor size. A stroke reaches 0.8 beyond its path on either side, so a
// path needs that margin inside the 24 unit box. Steps such as "h.01" are not leftovers: round
// caps turn so short a line into a dot, as in more-horizontal and the point of information-circle.
// The rows are not strictly sorted, since map stands before cancel-01, so a search must not rely
// on their order. The length rule of the pixel table holds here too.
constexpr std::array<Icon, 46> k_glass_icons{{
    {"ai-chat-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M4 5h16v11H9l-4 3v-3H4z"/><path d="M12 8l.8 1.7 1.7.8-1.7.8-.8 1.7-.8-1.7-1.7-.8 1.7-.8z"/></svg>)SVG"},
    {"arrow-down-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M6 9l6 6 6-6"/></svg>)SVG"},
    {"arrow-right-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M9 6l6 6-6 6"/></svg>)SVG"},
    {"book", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M5 4.5A1.5 1.5 0 0 1 6.5 3H19v15H6.5A1.5 1.5 0 0 0 5 19.5z"/><path d="M5 19.5A1.5 1.5 0 0 0 6.5 21H19v-3"/></svg>)SVG"},
    {"map", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M3 6l6-2.5 6 2.5 6-2.5v14.5l-6 2.5-6-2.5-6 2.5z"/><path d="M9 3.5v14.5M15 6v14.5"/></svg>)SVG"},
    {"cancel-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M18 6L6 18M6 6l12 12"/></svg>)SVG"},
    {"clock", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>)SVG"},
    {"color-picker", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M14.5 4.5l5 5M17 2.5l4.5 4.5-3 3-4.5-4.5z"/><path d="M15.5 8.5l-9 9-3 1 1-3 9-9"/></svg>)SVG"},
    {"computer", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/></svg>)SVG"},
    {"computer-terminal-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7 9l3 3-3 3M12 15h5"/></svg>)SVG"},
    {"copy-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/></svg>)SVG"},
    {"dashboard-square-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="3" width="8" height="10" rx="1.5"/><rect x="13" y="3" width="8" height="6" rx="1.5"/><rect x="13" y="11" width="8" height="10" rx="1.5"/><rect x="3" y="15" width="8" height="6" rx="1.5"/></svg>)SVG"},
    {"delete-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M4 6h16M9 6V4h6v2M6 6l1 14h10l1-14M10 10v6M14 10v6"/></svg>)SVG"},
    {"discord", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor"><path d="M19.3 5.3A16 16 0 0 0 15.3 4l-.5 1a15 15 0 0 0-5.6 0l-.5-1a16 16 0 0 0-4 1.3C2.2 9.1 1.5 12.8 1.9 16.4a16 16 0 0 0 4.9 2.5l1-1.6a10 10 0 0 1-1.6-.8l.4-.3a11.4 11.4 0 0 0 10.8 0l.4.3c-.5.3-1 .6-1.6.8l1 1.6a16 16 0 0 0 4.9-2.5c.5-4.2-.7-7.8-2.8-11.1zM8.7 14.2c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2zm6.6 0c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2z"/></svg>)SVG"},
    {"download-04", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 4v11M7 10l5 5 5-5M4 20h16"/></svg>)SVG"},
    {"earth", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 9c-2.5-2.5-3.5-5.5-3.5-9s1-6.5 3.5-9z"/></svg>)SVG"},
    {"favourite", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 20s-8-4.8-8-10.5A4.5 4.5 0 0 1 12 6.8a4.5 4.5 0 0 1 8 2.7C20 15.2 12 20 12 20z"/></svg>)SVG"},
    {"flash", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M13 3L5 14h6l-1 7 8-11h-6z"/></svg>)SVG"},
    {"folder-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/></svg>)SVG"},
    {"game-controller-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M7 8h10a4 4 0 0 1 4 4v1a4 4 0 0 1-7 2.6h-4A4 4 0 0 1 3 13v-1a4 4 0 0 1 4-4z"/><path d="M8 10.5v3M6.5 12h3M15.5 11h.01M17.5 13h.01"/></svg>)SVG"},
    {"github", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor"><path d="M12 2a10 10 0 0 0-3.2 19.5c.5.1.7-.2.7-.5v-1.7c-2.8.6-3.4-1.3-3.4-1.3-.5-1.2-1.1-1.5-1.1-1.5-.9-.6.1-.6.1-.6 1 .1 1.5 1 1.5 1 .9 1.5 2.3 1.1 2.9.8.1-.6.3-1.1.6-1.3-2.2-.3-4.6-1.1-4.6-5 0-1.1.4-2 1-2.7-.1-.3-.4-1.3.1-2.7 0 0 .8-.3 2.8 1a9.6 9.6 0 0 1 5 0c1.9-1.3 2.8-1 2.8-1 .5 1.4.2 2.4.1 2.7.6.7 1 1.6 1 2.7 0 3.9-2.3 4.7-4.6 5 .4.3.7.9.7 1.9V21c0 .3.2.6.7.5A10 10 0 0 0 12 2z"/></svg>)SVG"},
    {"globe-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M4 9h16M4 15h16M12 3c-2 2.5-3 5.5-3 9s1 6.5 3 9M12 3c2 2.5 3 5.5 3 9s-1 6.5-3 9"/></svg>)SVG"},
    {"hammer", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M14 6l4 4M12 4l6 6-2 2-6-6zM11 9l-7 7 4 4 7-7"/></svg>)SVG"},
    {"image-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10" r="2"/><path d="M21 16l-5-5-9 9"/></svg>)SVG"},
    {"information-circle", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/></svg>)SVG"},
    {"link-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/></svg>)SVG"},
    {"minus-sign", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12h14"/></svg>)SVG"},
    {"more-horizontal", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M6 12h.01M12 12h.01M18 12h.01"/></svg>)SVG"},
    {"more-vertical", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 6h.01M12 12h.01M12 18h.01"/></svg>)SVG"},
    {"package-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/></svg>)SVG"},
    {"pencil-edit-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M4 20l1-4L16 5l3 3L8 19z"/><path d="M14 7l3 3M4 20h16"/></svg>)SVG"},
    {"play", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M7 4.5v15l12-7.5z"/></svg>)SVG"},
    {"plus-sign", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 5v14M5 12h14"/></svg>)SVG"},
    {"puzzle", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M5 8h3a2 2 0 1 1 4 0h3v3a2 2 0 1 1 0 4v3h-3a2 2 0 1 0-4 0H5v-3a2 2 0 1 0 0-4z"/></svg>)SVG"},
    {"refresh", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M20 11a8 8 0 0 0-14.6-4.5M4 5v4h4M4 13a8 8 0 0 0 14.6 4.5M20 19v-4h-4"/></svg>)SVG"},
    {"search-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="11" cy="11" r="7"/><path d="M16 16l4.5 4.5"/></svg>)SVG"},
    {"sliders-horizontal", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M4 7h9M17 7h3M4 17h3M11 17h9"/><circle cx="15" cy="7" r="2"/><circle cx="9" cy="17" r="2"/></svg>)SVG"},
    {"sparkles", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M10 4l1.6 4.4L16 10l-4.4 1.6L10 16l-1.6-4.4L4 10l4.4-1.6z"/><path d="M18 15l.7 1.8 1.8.7-1.8.7L18 20l-.7-1.8-1.8-.7 1.8-.7z"/></svg>)SVG"},
    {"stop", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="6" y="6" width="12" height="12" rx="2"/></svg>)SVG"},
    {"tick-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7"/></svg>)SVG"},
    {"upload-04", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M12 20V9M7 14l5-5 5 5M4 4h16"/></svg>)SVG"},
    {"user", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="8" r="4"/><path d="M4 20a8 8 0 0 1 16 0"/></svg>)SVG"},
    {"user-add-01", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="10" cy="8" r="4"/><path d="M3 20a7 7 0 0 1 12.5-4.3M19 14v6M16 17h6"/></svg>)SVG"},
    {"user-multiple-02", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><circle cx="9" cy="8" r="3.5"/><path d="M2.5 20a6.5 6.5 0 0 1 13 0"/><path d="M15 4.5a3.5 3.5 0 0 1 0 7M17 13.5a6.5 6.5 0 0 1 4.5 6.5"/></svg>)SVG"},
    {"view", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/></svg>)SVG"},
    {"view-off-slash", R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="M3 3l18 18M10.6 5.1A10 10 0 0 1 12 5c6.4 0 10 7 10 7a17 17 0 0 1-3 3.8M6.6 6.6A16 16 0 0 0 2 12s3.6 7 10 7a9.7 9.7 0 0 0 5.4-1.6M9.9 9.9a3 3 0 0 0 4.2 4.2"/></svg>)SVG"},
}};

// Shared search for both tables; the length is a template parameter because arrays of 35 and 46
// rows are different types, and it is deduced at the call. The table is taken by reference, so no
// rows are copied. The returned view refers to the literal behind the row, not to `name`, so the
// caller may drop its name string right after the call.
template <std::size_t N>
std::optional<std::string_view> find_icon(std::array<Icon, N> const& icons, std::string_view name) {
    // Walks from the front and stops at the first hit, so the cost grows with the position: in the
    // pixel set archive takes one comparison, while zap, or a name that is missing, takes 35.
    // Nothing is cached between calls, which is why there is no shared state to guard.
    for (auto const& icon : icons) {
        // Compares the whole text, case included: "Play" does not find play, and "arrow" does not
        // find arrow-left. Names with a number keep it, so the glass set answers to "search-01"
        // but not to "search".
        if (icon.name == name) return icon.svg;
    }
    // A miss is an ordinary result, kept apart from an empty drawing by the optional. Callers must
    // test it before dereferencing; an empty name ends here as well, because no row has one.
    return std::nullopt;
}

}  // namespace

// Searches the glass table alone. Of its names, clock, map, play and user also stand in the pixel
// set; any other name from here gives nothing there, so switching sets means switching names too,
// for example from "plus-sign" to "plus".
std::optional<std::string_view> glass_icon_svg(std::string_view name) { return find_icon(k_glass_icons, name); }
// Searches the pixel table alone, which the code calls the base set because its paths have no
// folder of their own below "icons/".
std::optional<std::string_view> pixel_icon_svg(std::string_view name) { return find_icon(k_base_icons, name); }

// Turns an asset path into a name and a choice of table, then leaves the search to the two
// functions above. The work is done on views of `path`, so nothing is allocated.
// "icons/glass/play.svg" becomes play in the glass set and "icons/play.svg" becomes play in the
// pixel set. The match is literal: a leading slash, a backslash or other letter case gives no
// icon. The prefixes and the suffix here must stay the same as those that `icon_asset_paths`
// writes, or listed paths would stop resolving.
std::optional<std::string_view> icon_asset(std::string_view path) {
    constexpr std::string_view base = "icons/";
    // This is also the beginning of the glass prefix, so every glass path matches both; the order
    // of the tests below settles which one wins.
    constexpr std::string_view glass = "icons/glass/";
    constexpr std::string_view suffix = ".svg";
    // Has to come before the cuts below, which take four characters off the end without looking at
    // them. Without it "icons/play.png" would also be cut down to play and served. It also keeps
    // the length sums from going below zero: neither prefix contains a dot, so the suffix cannot
    // overlap a prefix, and a path that passes both tests is at least as long as the two together.
    if (!path.ends_with(suffix)) return std::nullopt;
    // Must be tested before the shorter prefix; otherwise "icons/glass/play.svg" would be searched
    // in the pixel set as "glass/play" and missed. The second argument of `substr` is a count, not
    // an end position: that path has 20 characters, less 12 for the prefix and 4 for the suffix,
    // which leaves the 4 of play. A miss is returned at once, so "icons/glass/archive.svg" gives
    // nothing although the pixel set has an archive.
    if (path.starts_with(glass)) return glass_icon_svg(path.substr(glass.size(), path.size() - glass.size() - suffix.size()));
    // Takes what is left under "icons/", further slashes included, so a path in any other
    // subfolder becomes a name with a slash in it, which no row has. "icons/glass.svg" lacks the
    // slash after glass and lands here too: 15 less 6 less 4 leaves the 5 characters of glass, not
    // a pixel icon. "icons/.svg" leaves an empty name, which also misses.
    if (path.starts_with(base)) return pixel_icon_svg(path.substr(base.size(), path.size() - base.size() - suffix.size()));
    // Reached by a path that has the right ending but lies outside "icons/", such as
    // "archive.svg".
    return std::nullopt;
}

// Builds the list from the tables themselves, so a new row shows up without a second list to keep.
// Each call makes a fresh vector of strings that the caller owns, because the full paths are not
// stored anywhere. The order is pixel set first, then glass set, each in table order: 35 + 46 = 81
// paths, from "icons/archive.svg" to "icons/glass/view-off-slash.svg". Passing any of them to
// `icon_asset` leads back to its own row.
std::vector<std::string> icon_asset_paths() {
    std::vector<std::string> paths;
    // The name is turned into a string first because a string view cannot be joined to a literal
    // with +. A pixel name must not begin with "glass/", or its path would be taken for a glass
    // one when it is looked up.
    for (auto const& icon : k_base_icons) paths.push_back("icons/" + std::string(icon.name) + ".svg");
    // The extra folder keeps the names that both sets share apart: clock gives "icons/clock.svg"
    // above and "icons/glass/clock.svg" here.
    for (auto const& icon : k_glass_icons) paths.push_back("icons/glass/" + std::string(icon.name) + ".svg");
    return paths;
}

}  // namespace varneth::scenery::art
