/*
 * Checks the built-in table against the same declarations written as ordinary Rust source, then
 * checks the path lookup. The source text goes through the parser and token printer, so a slip in
 * a table signature, down to a space, shows up as a difference. The two sides are matched by
 * position, which means that the declarations here must stand in table order.
 */
#include "mod_api_gen/foreign_layouts.hpp"

#include <gtest/gtest.h>

#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// The eight declarations as winit writes them, visibility and docs aside and without
// trailing commas: the printer keeps a trailing comma that the source writes.
constexpr char const* k_declarations = R"rust(#[non_exhaustive]
enum KeyCode {
    Backquote,
    Backslash,
    BracketLeft,
    BracketRight,
    Comma,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Equal,
    IntlBackslash,
    IntlRo,
    IntlYen,
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Minus,
    Period,
    Quote,
    Semicolon,
    Slash,
    AltLeft,
    AltRight,
    Backspace,
    CapsLock,
    ContextMenu,
    ControlLeft,
    ControlRight,
    Enter,
    SuperLeft,
    SuperRight,
    ShiftLeft,
    ShiftRight,
    Space,
    Tab,
    Convert,
    KanaMode,
    Lang1,
    Lang2,
    Lang3,
    Lang4,
    Lang5,
    NonConvert,
    Delete,
    End,
    Help,
    Home,
    Insert,
    PageDown,
    PageUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    NumLock,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    NumpadAdd,
    NumpadBackspace,
    NumpadClear,
    NumpadClearEntry,
    NumpadComma,
    NumpadDecimal,
    NumpadDivide,
    NumpadEnter,
    NumpadEqual,
    NumpadHash,
    NumpadMemoryAdd,
    NumpadMemoryClear,
    NumpadMemoryRecall,
    NumpadMemoryStore,
    NumpadMemorySubtract,
    NumpadMultiply,
    NumpadParenLeft,
    NumpadParenRight,
    NumpadStar,
    NumpadSubtract,
    Escape,
    Fn,
    FnLock,
    PrintScreen,
    ScrollLock,
    Pause,
    BrowserBack,
    BrowserFavorites,
    BrowserForward,
    BrowserHome,
    BrowserRefresh,
    BrowserSearch,
    BrowserStop,
    Eject,
    LaunchApp1,
    LaunchApp2,
    LaunchMail,
    MediaPlayPause,
    MediaSelect,
    MediaStop,
    MediaTrackNext,
    MediaTrackPrevious,
    Power,
    Sleep,
    AudioVolumeDown,
    AudioVolumeMute,
    AudioVolumeUp,
    WakeUp,
    Meta,
    Hyper,
    Turbo,
    Abort,
    Resume,
    Suspend,
    Again,
    Copy,
    Cut,
    Find,
    Open,
    Paste,
    Props,
    Select,
    Undo,
    Hiragana,
    Katakana,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    F25,
    F26,
    F27,
    F28,
    F29,
    F30,
    F31,
    F32,
    F33,
    F34,
    F35
}

enum PhysicalKey {
    Code(KeyCode),
    Unidentified(NativeKeyCode)
}

enum NativeKeyCode {
    Unidentified,
    Android(u32),
    MacOS(u16),
    Windows(u16),
    Xkb(u32)
}

enum KeyLocation {
    Standard,
    Left,
    Right,
    Numpad
}

struct ModifiersState(u32);

enum ElementState {
    Pressed,
    Released
}

enum MouseButton {
    Left,
    Right,
    Middle,
    Back,
    Forward,
    Other(u16)
}

enum ControlFlow {
    Poll,
    Wait,
    WaitUntil(Instant)
}
)rust";

// Compares each entry with its printed declaration, then pins a few literal values that do not
// depend on the printer run in this test.
TEST(ForeignLayouts, TableMatchesTheDeclarationsPrinted) {
    auto entries = builtin_foreign_layouts();
    // A declaration text that does not parse ends the test at `value()`, before anything is
    // compared.
    auto file = rs::parse_file("winit.rs", k_declarations).value();
    auto items = rs::items_of(file->root());
    // Both sizes are asserted, not just expected, because the loop indexes `items` by the entry
    // count and would run past its end if there were fewer declarations.
    ASSERT_EQ(entries.size(), 8u);
    ASSERT_EQ(items.size(), 8u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Puts the type's path into every failure message, since the index alone would not tell
        // which declaration differs.
        SCOPED_TRACE(entries[i].path);
        // The printed item includes its attributes, so `# [non_exhaustive]` on the first enum is
        // compared too.
        EXPECT_EQ(entries[i].signature, rs::print(items[i]));
        // Index 4 is `ModifiersState`, the only struct in the list. Moving a row in the table
        // means changing this number and the order of the declarations.
        EXPECT_EQ(entries[i].kind, i == 4 ? "struct" : "enum");
        EXPECT_TRUE(entries[i].shape_only);
        EXPECT_EQ(entries[i].hash.size(), 16u);
        // The next checks cover fields that the builder leaves at their defaults.
        EXPECT_TRUE(entries[i].cfg.empty());
        EXPECT_FALSE(entries[i].opaque_reason);
        EXPECT_TRUE(entries[i].refs.empty());
    }
    // Pins the size of the long `KeyCode` signature without repeating it. Were the same variant
    // dropped from both the table and the declarations, the comparison above would still pass and
    // this line would fail.
    EXPECT_EQ(entries[0].signature.size(), 1951u);
    EXPECT_EQ(entries[5].signature, "enum ElementState { Pressed , Released }");
    // A literal hash catches a change in the digest or in where it is cut, which the length check
    // alone would miss.
    EXPECT_EQ(entries[5].hash, "aa2cb107793c913d");
}

// Covers both kinds, then three near misses that must give no kind.
TEST(ForeignLayouts, KindByWholePath) {
    EXPECT_EQ(foreign_layout_kind("winit::keyboard::ModifiersState"), ForeignKind::Struct);
    // This path is the last in the lookup's enum array, so the search has to run to its end.
    EXPECT_EQ(foreign_layout_kind("winit::event_loop::ControlFlow"), ForeignKind::Enum);
    // The crate name is missing, and a path's tail is not enough.
    EXPECT_FALSE(foreign_layout_kind("keyboard::KeyCode"));
    // Differs from the real name only in the case of one letter.
    EXPECT_FALSE(foreign_layout_kind("winit::keyboard::Keycode"));
    // A leading `::` is not stripped before the comparison.
    EXPECT_FALSE(foreign_layout_kind("::winit::keyboard::KeyCode"));
}

}  // namespace
}  // namespace varneth::mod_api_gen
