/*
 * Turns a JSON table held in the program into list entries for winit types, and tells from a path
 * whether such a type is an enum or a struct. Each call for the entries parses the table again and
 * derives every hash from the signature text. The kind lookup does not read the table but keeps
 * its own paths, so a type added to one has to be added to the other as well.
 */
#include "mod_api_gen/foreign_layouts.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/digest.hpp"
#include "base/json_record.hpp"

namespace varneth::mod_api_gen {

namespace {

// The declarations, printed by the token printer from winit's own source.
constexpr char const* k_table = R"json([
{"path":"winit::keyboard::KeyCode","kind":"enum","signature":"# [non_exhaustive] enum KeyCode { Backquote , Backslash , BracketLeft , BracketRight , Comma , Digit0 , Digit1 , Digit2 , Digit3 , Digit4 , Digit5 , Digit6 , Digit7 , Digit8 , Digit9 , Equal , IntlBackslash , IntlRo , IntlYen , KeyA , KeyB , KeyC , KeyD , KeyE , KeyF , KeyG , KeyH , KeyI , KeyJ , KeyK , KeyL , KeyM , KeyN , KeyO , KeyP , KeyQ , KeyR , KeyS , KeyT , KeyU , KeyV , KeyW , KeyX , KeyY , KeyZ , Minus , Period , Quote , Semicolon , Slash , AltLeft , AltRight , Backspace , CapsLock , ContextMenu , ControlLeft , ControlRight , Enter , SuperLeft , SuperRight , ShiftLeft , ShiftRight , Space , Tab , Convert , KanaMode , Lang1 , Lang2 , Lang3 , Lang4 , Lang5 , NonConvert , Delete , End , Help , Home , Insert , PageDown , PageUp , ArrowDown , ArrowLeft , ArrowRight , ArrowUp , NumLock , Numpad0 , Numpad1 , Numpad2 , Numpad3 , Numpad4 , Numpad5 , Numpad6 , Numpad7 , Numpad8 , Numpad9 , NumpadAdd , NumpadBackspace , NumpadClear , NumpadClearEntry , NumpadComma , NumpadDecimal , NumpadDivide , NumpadEnter , NumpadEqual , NumpadHash , NumpadMemoryAdd , NumpadMemoryClear , NumpadMemoryRecall , NumpadMemoryStore , NumpadMemorySubtract , NumpadMultiply , NumpadParenLeft , NumpadParenRight , NumpadStar , NumpadSubtract , Escape , Fn , FnLock , PrintScreen , ScrollLock , Pause , BrowserBack , BrowserFavorites , BrowserForward , BrowserHome , BrowserRefresh , BrowserSearch , BrowserStop , Eject , LaunchApp1 , LaunchApp2 , LaunchMail , MediaPlayPause , MediaSelect , MediaStop , MediaTrackNext , MediaTrackPrevious , Power , Sleep , AudioVolumeDown , AudioVolumeMute , AudioVolumeUp , WakeUp , Meta , Hyper , Turbo , Abort , Resume , Suspend , Again , Copy , Cut , Find , Open , Paste , Props , Select , Undo , Hiragana , Katakana , F1 , F2 , F3 , F4 , F5 , F6 , F7 , F8 , F9 , F10 , F11 , F12 , F13 , F14 , F15 , F16 , F17 , F18 , F19 , F20 , F21 , F22 , F23 , F24 , F25 , F26 , F27 , F28 , F29 , F30 , F31 , F32 , F33 , F34 , F35 }"},
{"path":"winit::keyboard::PhysicalKey","kind":"enum","signature":"enum PhysicalKey { Code (KeyCode) , Unidentified (NativeKeyCode) }"},
{"path":"winit::keyboard::NativeKeyCode","kind":"enum","signature":"enum NativeKeyCode { Unidentified , Android (u32) , MacOS (u16) , Windows (u16) , Xkb (u32) }"},
{"path":"winit::keyboard::KeyLocation","kind":"enum","signature":"enum KeyLocation { Standard , Left , Right , Numpad }"},
{"path":"winit::keyboard::ModifiersState","kind":"struct","signature":"struct ModifiersState (u32) ;"},
{"path":"winit::event::ElementState","kind":"enum","signature":"enum ElementState { Pressed , Released }"},
{"path":"winit::event::MouseButton","kind":"enum","signature":"enum MouseButton { Left , Right , Middle , Back , Forward , Other (u16) }"},
{"path":"winit::event_loop::ControlFlow","kind":"enum","signature":"enum ControlFlow { Poll , Wait , WaitUntil (Instant) }"}
])json";

// One row of the table. The strings are owned copies, so rows stay valid after the parsed JSON
// value is gone.
struct ForeignLayout {
    std::string path;
    std::string kind;
    std::string signature;
};

// Reads rows in array order, which becomes the order of the entries. The first row that fails ends
// the read with its error, so a caller gets the whole table or nothing.
Result<std::vector<ForeignLayout>> read_table(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    // Checked before the loop, so a top-level value of another kind is reported by its kind
    // instead of being walked as if it held rows.
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(value));
    }
    std::vector<ForeignLayout> out;
    for (auto const& element : value) {
        auto record = TRY(base::RecordReader::open(
            element, {"path", "kind", "signature"},
            {.positional = base::Positional::Allowed, .description = "struct ForeignLayout"}));
        // All three fields are required: a row without one of them is an error, not an entry with
        // an empty string.
        out.push_back({TRY(record.required<std::string>("path")), TRY(record.required<std::string>("kind")),
                       TRY(record.required<std::string>("signature"))});
    }
    return out;
}

}  // namespace

std::vector<InternalEntry> builtin_foreign_layouts() {
    auto table = read_table(k_table);
    if (!table) {
        // The text is part of the program; it failing to read is a defect.
        std::fputs("foreign layouts\n", stderr);
        std::abort();
    }
    std::vector<InternalEntry> out;
    for (auto const& layout : *table) {
        // The fields not set below keep their defaults, so `cfg`, `refs` and `opaque_reason` stay
        // empty for these types.
        InternalEntry entry;
        entry.path = layout.path;
        entry.signature = layout.signature;
        // Sixteen hexadecimal digits are the first 8 of the digest's 32 bytes. Only the signature
        // is hashed, not the path or kind, and it is hashed as printed: a changed space between
        // two tokens gives another hash. `enum ElementState { Pressed , Released }` gives
        // `aa2cb107793c913d`.
        entry.hash = base::digest_hex(base::DigestKind::Sha256, layout.signature).substr(0, 16);
        // A kind other than "enum" falls to "struct" without an error, so a new kind in the table
        // would need its own case here.
        entry.kind = layout.kind == "enum" ? "enum" : "struct";
        entry.shape_only = true;
        out.push_back(std::move(entry));
    }
    return out;
}

// Compares the whole path, case included. `winit::keyboard::KeyCode` is found, while
// `keyboard::KeyCode` and `::winit::keyboard::KeyCode` are not, so callers must resolve a path to
// its full form first.
std::optional<ForeignKind> foreign_layout_kind(std::string_view path) {
    static constexpr std::string_view enums[] = {
        "winit::keyboard::KeyCode",    "winit::keyboard::PhysicalKey", "winit::keyboard::NativeKeyCode",
        "winit::keyboard::KeyLocation", "winit::event::ElementState",   "winit::event::MouseButton",
        "winit::event_loop::ControlFlow"};
    // The one struct among the built-in types is answered ahead of the loop, which leaves the
    // array to hold enums alone.
    if (path == "winit::keyboard::ModifiersState") {
        return ForeignKind::Struct;
    }
    for (auto known : enums) {
        if (path == known) {
            return ForeignKind::Enum;
        }
    }
    // An empty result means that the path is not built in; it does not say that the type is
    // missing from winit.
    return std::nullopt;
}

}  // namespace varneth::mod_api_gen
