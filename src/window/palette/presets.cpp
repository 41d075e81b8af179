/*
 * Holds the colour sets of the window's looks as constants private to this source and hands them
 * out read-only. The light and dark looks have an accessor each; the other ten are reached through
 * the rows of `themes()`, which `theme_by_id` searches. Everything returned refers to static
 * storage, so callers may keep references and pointers for as long as the program runs, and nobody
 * frees them. The presets use designated initialisers, which must follow the declaration order of
 * the fields; a field left out silently takes its default.
 */
#include "window/palette/palette.hpp"

#include "services/i18n/i18n.hpp"

// The look presets and the built-in themes, as the design fixes them.

namespace varneth::palette {

namespace {

// light
LookPreset const s_light{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0xFFFBEA, 0xFFEAC2, 0xFFD3A1},
    .scenery = {0xDCD3EE, 0xBAAFDD, 0xEEF0FB, 0xFBEEF3, 0xFFF1E4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xD9CBE8, 0xFFFFFF},
    .swatches = {0xC9D3F2, 0xDCD8F3, 0xEAD5EC, 0xF5D3D8, 0xF9D6BD, 0xFBE4C6},
    .base = 0xE9E6F6,
    .base_deep = 0xE1DDF1,
    .glass_base = 0xFDFCFF,
    .glass_mix = 0.86f,
    .surface_base = 0xFFFFFF,
    .surface_mix = 0.94f,
    .tint = 0x3B2F78,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0x1B1530,
    .text_secondary = 0x3B3354,
    .text_muted = 0x585071,
    .accent = 0x5B3FD6,
    .accent_text_seed = 0x5333C9,
    .on_accent = 0xFFFFFF,
    .success = 0x136336,
    .warning = 0x7A4F00,
    .danger = 0xA3301D,
    .dark = false};

// dark
LookPreset const s_dark{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0xFFE28C, 0xFFBF66, 0xFF944F},
    .scenery = {0x3A1F5E, 0x150F2E, 0x3B2869, 0x6E3A7E, 0xC96A86, 0x5A3F8A, 0x9C5A92, 0xF7A98A, 0x2A1A4C, 0xF4F2FF},
    .swatches = {0x07061A, 0x140F38, 0x2A1656, 0x5B2A78, 0xB0477D, 0xF08A5D},
    .base = 0x0E0B26,
    .base_deep = 0x0A0820,
    .glass_base = 0x15112E,
    .glass_mix = 0.84f,
    .surface_base = 0x231C4A,
    .surface_mix = 0.90f,
    .tint = 0xB9ACFF,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xF4F2FF,
    .text_secondary = 0xCFC9EA,
    .text_muted = 0xA59FC6,
    .accent = 0x7656FA,
    .accent_text_seed = 0xA08CFF,
    .on_accent = 0xFFFFFF,
    .success = 0x5FD39A,
    .warning = 0xF5B45A,
    .danger = 0xFF8A78,
    .dark = true};

// sunrise
LookPreset const s_sunrise{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0xFFE0A8, 0xFFC48F, 0xFF9A6E},
    .scenery = {0x3D1A3A, 0x1A0C1A, 0x4A1E44, 0x8A3460, 0xD96A86, 0x6A2C5A, 0xB4507A, 0xFFB08F, 0x2A1228, 0xFFF1F6},
    .swatches = {0x170C19, 0x1F0F20, 0x2C1229, 0x5A1D3A, 0x9C3A5A, 0xF08A6A},
    .base = 0x170C19,
    .base_deep = 0x130A15,
    .glass_base = 0x2A1428,
    .glass_mix = 0.88f,
    .surface_base = 0x3A1C36,
    .surface_mix = 0.92f,
    .tint = 0xFFB3CF,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xFFF1F6,
    .text_secondary = 0xF1D3DF,
    .text_muted = 0xCFA9BB,
    .accent = 0xC2366F,
    .accent_text_seed = 0xFF9EC0,
    .on_accent = 0xFFFFFF,
    .success = 0x6FDBA0,
    .warning = 0xFFC48F,
    .danger = 0xFF9A9A,
    .dark = true};

// hypr_neon
LookPreset const s_hypr_neon{
    .landscape = 1,
    .landscape_colours = {0xB04CFF, 0x3FE0FF, 0x000000},
    .effect = 5,
    .effect_colours = {0xFF4FD8, 0x3FE0FF, 0x000000},
    .highlights = {0xFF4FD8, 0xFF7AA8, 0xFFB36B},
    .scenery = {0x0B0618, 0x030209, 0x0B0618, 0x120926, 0x1A0C34, 0x2A0F46, 0x3A125C, 0x1C4A66, 0x06040D, 0xBFF6FF},
    .swatches = {0x000000, 0x010007, 0x04020F, 0x0B041C, 0x1C0630, 0x3A0A48},
    .base = 0x000000,
    .base_deep = 0x000000,
    .glass_base = 0x07060D,
    .glass_mix = 0.96f,
    .surface_base = 0x110F1C,
    .surface_mix = 0.97f,
    .tint = 0xFF4FD8,
    .tint_mix = 0.24f,
    .hairline_mix = 0.12f,
    .text = 0xE9F6FF,
    .text_secondary = 0xC6D6EA,
    .text_muted = 0x97A6C2,
    .accent = 0x3FE0FF,
    .accent_text_seed = 0x7CECFF,
    .on_accent = 0x02141C,
    .success = 0xA6E3A1,
    .warning = 0xF9E2AF,
    .danger = 0xFF8FB0,
    .dark = true};

// deep_ocean
LookPreset const s_deep_ocean{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 1,
    .effect_colours = {0x8FEEFF, 0xBFF6FF, 0xFFFFFF},
    .highlights = {0xD8FBFF, 0xA6EEF7, 0x62D4E6},
    .scenery = {0x0A4458, 0x04202B, 0x0B4A5C, 0x11677C, 0x2A8FA3, 0x13607A, 0x2288A0, 0x5CC0D0, 0x06303F, 0xDFFAFF},
    .swatches = {0x031A24, 0x052A38, 0x083C4E, 0x0B5468, 0x10708A, 0x2A9BB0},
    .base = 0x041C26,
    .base_deep = 0x03141C,
    .glass_base = 0x07242F,
    .glass_mix = 0.88f,
    .surface_base = 0x0D3342,
    .surface_mix = 0.92f,
    .tint = 0x9FE8F2,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xEAFCFF,
    .text_secondary = 0xC4E6EC,
    .text_muted = 0x93BCC6,
    .accent = 0x2CC4D6,
    .accent_text_seed = 0x7FE3EE,
    .on_accent = 0x03212B,
    .success = 0x6FE3A8,
    .warning = 0xFFD37A,
    .danger = 0xFF9A9A,
    .dark = true};

// autumn_forest
LookPreset const s_autumn_forest{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 2,
    .effect_colours = {0xD9531E, 0xF0A02A, 0x9C3A14},
    .highlights = {0xFFE3A0, 0xFFBF5C, 0xF0892A},
    .scenery = {0x3A1C0E, 0x160A05, 0x3D1D0F, 0x6E3414, 0xB8621F, 0x5A2C14, 0x9A4D1A, 0xE89A4A, 0x2A1409, 0xFFE9C8},
    .swatches = {0x140B07, 0x24120A, 0x3A1B0D, 0x5E2A10, 0x9A4A14, 0xE08A2E},
    .base = 0x160C07,
    .base_deep = 0x120907,
    .glass_base = 0x2A1509,
    .glass_mix = 0.88f,
    .surface_base = 0x3B1F10,
    .surface_mix = 0.92f,
    .tint = 0xFFC58A,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xFFF4E6,
    .text_secondary = 0xF0D8BD,
    .text_muted = 0xC8A78A,
    .accent = 0xE0782A,
    .accent_text_seed = 0xFFB26B,
    .on_accent = 0x1E0E05,
    .success = 0xB5D96B,
    .warning = 0xFFCF6B,
    .danger = 0xFF9A8A,
    .dark = true};

// cherry_blossom
LookPreset const s_cherry_blossom{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 3,
    .effect_colours = {0xFFC2D9, 0xFF8FB8, 0x000000},
    .highlights = {0xFFF0F6, 0xFFD0E2, 0xF5A0C0},
    .scenery = {0x3A2655, 0x160F28, 0x3A2A5C, 0x6A4A86, 0xB87CA8, 0x4F3A74, 0x8B64A0, 0xE8A8C8, 0x2A1D44, 0xFFF0FA},
    .swatches = {0x120D1F, 0x1F1633, 0x32214D, 0x4F3166, 0x7D4A80, 0xC98BB0},
    .base = 0x140E22,
    .base_deep = 0x0F0A1B,
    .glass_base = 0x251A3A,
    .glass_mix = 0.88f,
    .surface_base = 0x32244D,
    .surface_mix = 0.92f,
    .tint = 0xFFD0E4,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xFFF4FA,
    .text_secondary = 0xEAD8EF,
    .text_muted = 0xB9A6CC,
    .accent = 0xF59AC0,
    .accent_text_seed = 0xFFC2DA,
    .on_accent = 0x2A0F1F,
    .success = 0x8FE3B0,
    .warning = 0xFFD59A,
    .danger = 0xFF9AA8,
    .dark = true};

// midnight_aurora
LookPreset const s_midnight_aurora{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 4,
    .effect_colours = {0x3DFFA0, 0x9B6BFF, 0x35D6FF},
    .highlights = {0xEAFFF5, 0xBDF5DD, 0x7FE0B8},
    .scenery = {0x0D2236, 0x040A14, 0x0A1A2E, 0x10304A, 0x1D4A60, 0x14304A, 0x1F5068, 0x3C8A90, 0x07121F, 0xEEFAFF},
    .swatches = {0x02060F, 0x040C1C, 0x071428, 0x0B1E34, 0x10304A, 0x1A4A5C},
    .base = 0x030812,
    .base_deep = 0x02050D,
    .glass_base = 0x0A1426,
    .glass_mix = 0.88f,
    .surface_base = 0x122238,
    .surface_mix = 0.92f,
    .tint = 0xA8F0D0,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xEEFFF8,
    .text_secondary = 0xCCE8E0,
    .text_muted = 0x92B8B0,
    .accent = 0x4FE0A0,
    .accent_text_seed = 0x9AF5CC,
    .on_accent = 0x03140E,
    .success = 0x7FF0A8,
    .warning = 0xFFD98A,
    .danger = 0xFF9AA0,
    .dark = true};

// overworld
LookPreset const s_overworld{
    .landscape = 2,
    .landscape_colours = {0x1F4A1C, 0x24402C, 0x2F5A24},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0xE8ECF4, 0xD6DCEA, 0xC2CADC},
    .scenery = {0x1A2A3C, 0x2A1D14, 0x1A2448, 0x223058, 0x2C3A66, 0x2C3A66, 0x384878, 0x46568A, 0x121A36, 0xF1F6FF},
    .swatches = {0x060B1E, 0x0A1230, 0x0F1A40, 0x16244F, 0x1F3060, 0x2C4070},
    .base = 0x070C1C,
    .base_deep = 0x050916,
    .glass_base = 0x101A2E,
    .glass_mix = 0.88f,
    .surface_base = 0x18243C,
    .surface_mix = 0.92f,
    .tint = 0xB8E08A,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xF1F6EA,
    .text_secondary = 0xD3DCC8,
    .text_muted = 0xA8B4A0,
    .accent = 0x5FAE3C,
    .accent_text_seed = 0x9FDC6E,
    .on_accent = 0x0C1A06,
    .success = 0x9FDC6E,
    .warning = 0xFFD27A,
    .danger = 0xFF9A8A,
    .dark = true};

// taiga
LookPreset const s_taiga{
    .landscape = 3,
    .landscape_colours = {0x9FB0C0, 0xD6E1EA, 0x000000},
    .effect = 6,
    .effect_colours = {0xF4F8FB, 0x0C1218, 0x000000},
    .highlights = {0xE6EDF3, 0xD2DCE5, 0xBCC8D4},
    .scenery = {0x23313F, 0x0C1218, 0x1C2836, 0x243244, 0x2E3E52, 0x3A4C62, 0x46596F, 0x54687E, 0x151E29, 0xEEF4FF},
    .swatches = {0x111923, 0x17212D, 0x1E2A38, 0x273647, 0x334559, 0x46596E},
    .base = 0x101820,
    .base_deep = 0x0D141B,
    .glass_base = 0x18222D,
    .glass_mix = 0.84f,
    .surface_base = 0x223040,
    .surface_mix = 0.90f,
    .tint = 0xC4D8E8,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xEEF4F8,
    .text_secondary = 0xC6D3DE,
    .text_muted = 0x97A9B9,
    .accent = 0x2B7690,
    .accent_text_seed = 0x8CCDE2,
    .on_accent = 0xFFFFFF,
    .success = 0x6FD3A0,
    .warning = 0xF0B860,
    .danger = 0xFF8F86,
    .dark = true};

// first_light
LookPreset const s_first_light{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0xFFE28C, 0xFFBF66, 0xFF944F},
    .scenery = {0x3A1F5E, 0x150F2E, 0x3B2869, 0x6E3A7E, 0xC96A86, 0x5A3F8A, 0x9C5A92, 0xF7A98A, 0x2A1A4C, 0xF4F2FF},
    .swatches = {0x0B1030, 0x18225A, 0x232C66, 0x6F6AB4, 0xE2A0B0, 0xFFD6A0},
    .base = 0x0E0B26,
    .base_deep = 0x0A0820,
    .glass_base = 0x15112E,
    .glass_mix = 0.84f,
    .surface_base = 0x231C4A,
    .surface_mix = 0.90f,
    .tint = 0xB9ACFF,
    .tint_mix = 0.12f,
    .hairline_mix = 0.10f,
    .text = 0xF4F2FF,
    .text_secondary = 0xCFC9EA,
    .text_muted = 0xA59FC6,
    .accent = 0x7656FA,
    .accent_text_seed = 0xA08CFF,
    .on_accent = 0xFFFFFF,
    .success = 0x5FD39A,
    .warning = 0xF5B45A,
    .danger = 0xFF8A78,
    .dark = true};

// nord
LookPreset const s_nord{
    .landscape = 0,
    .landscape_colours = {0x000000, 0x000000, 0x000000},
    .effect = 0,
    .effect_colours = {0x000000, 0x000000, 0x000000},
    .highlights = {0x8FBCBB, 0x88C0D0, 0x5E81AC},
    .scenery = {0x3B4252, 0x272C36, 0x3B4252, 0x434C5E, 0x4C566A, 0x4C566A, 0x5E6A7D, 0x81A1C1, 0x272C36, 0xECEFF4},
    .swatches = {0x2E3440, 0x2E3440, 0x313845, 0x353D4B, 0x3B4252, 0x434C5E},
    .base = 0x2E3440,
    .base_deep = 0x292E39,
    .glass_base = 0x3B4252,
    .glass_mix = 0.88f,
    .surface_base = 0x434C5E,
    .surface_mix = 0.92f,
    .tint = 0xD8DEE9,
    .tint_mix = 0.10f,
    .hairline_mix = 0.10f,
    .text = 0xECEFF4,
    .text_secondary = 0xD8DEE9,
    .text_muted = 0xB6BFCA,
    .accent = 0x88C0D0,
    .accent_text_seed = 0x9FD3D3,
    .on_accent = 0x2E3440,
    .success = 0xAFC99A,
    .warning = 0xEBCB8B,
    .danger = 0xEEB3B8,
    .dark = true};

}  // namespace

// The only preset here with `dark` false: each theme row points to a dark one, so choosing a theme
// never gives a light look. Its colours run the other way round from the rest, with dark text
// (0x1B1530) on a pale base (0xE9E6F6), and its `accent_text_seed` (0x5333C9) is darker than its
// accent (0x5B3FD6), where the other presets have a lighter one. It has no row in `themes()`, so
// this accessor is the way to it.
LookPreset const& light_preset() { return s_light; }
// Apart from the swatches, this preset has the same values as `s_first_light`, written out a
// second time. A change to one does not reach the other: a new accent here would leave the theme
// "first_light" at 0x7656FA. The swatches tell them apart from the first colour on, 0x07061A here
// and 0x0B1030 there. Like the light look it has no theme row, so `theme_by_id("dark")` finds
// nothing.
LookPreset const& dark_preset() { return s_dark; }

// The span owns nothing; it is a view of one table that all callers share, in the order the rows
// are written, Sunrise first and Nord last. A new theme needs a preset constant above and a row
// here. Its id must differ from the others, because `theme_by_id` stops at the first match and a
// second row with the same id could be reached only by walking the span. The id need not resemble
// the title: "first_light" is shown as "Old School".
std::span<Theme const> themes() {
    // `static` keeps the rows alive after the return; a plain local array would leave the span
    // pointing at a dead stack frame. The table is built once, on the first call, and the language
    // makes that safe even if two threads call at the same time. Each row names its preset in the
    // id, the swatches and the pointer, and these three must agree. The leading colour repeats the
    // preset's accent, as 0xC2366F does for Sunrise, so the two change together; only
    // "first_light" has none there.
    static Theme const s_themes[] = {
        {0xC2366F, "sunrise", i18n::tr_key("Sunrise"), i18n::tr_key("A warm dawn"), s_sunrise.swatches, &s_sunrise, 0},
        {0x3FE0FF, "hypr_neon", i18n::tr_key("Hypr Neon"), i18n::tr_key("Neon on pure black"), s_hypr_neon.swatches, &s_hypr_neon, 1},
        {0x2CC4D6, "deep_ocean", i18n::tr_key("Deep Ocean"), i18n::tr_key("Light through deep water"), s_deep_ocean.swatches, &s_deep_ocean, 2},
        {0xE0782A, "autumn_forest", i18n::tr_key("Autumn Forest"), i18n::tr_key("Falling leaves at dusk"), s_autumn_forest.swatches, &s_autumn_forest, 2},
        {0xF59AC0, "cherry_blossom", i18n::tr_key("Cherry Blossom"), i18n::tr_key("Petals on a pink evening"), s_cherry_blossom.swatches, &s_cherry_blossom, 2},
        {0x4FE0A0, "midnight_aurora", i18n::tr_key("Midnight Aurora"), i18n::tr_key("Northern lights"), s_midnight_aurora.swatches, &s_midnight_aurora, 2},
        {0x5FAE3C, "overworld", i18n::tr_key("Overworld"), i18n::tr_key("Blocky hills under square clouds"), s_overworld.swatches, &s_overworld, 2},
        {0x2B7690, "taiga", i18n::tr_key("Taiga"), i18n::tr_key("Snow on the spruce woods"), s_taiga.swatches, &s_taiga, 2},
        {std::nullopt, "first_light", i18n::tr_key("Old School"), i18n::tr_key("The launcher's first sky"), s_first_light.swatches, &s_first_light, 2},
        {0x88C0D0, "nord", i18n::tr_key("Nord"), i18n::tr_key("Polar night and frost"), s_nord.swatches, &s_nord, 3},
    };
    // The array converts to a span that takes its length from the type, ten at present, so adding
    // or removing a row needs no count kept in step.
    return s_themes;
}

// Returns the row itself, not a copy, so the pointer stays valid for the whole run and the same id
// gives the same address each time. The caller must test for null before using it, since an id may
// match no row, for instance one kept from a set of themes that has since changed. The search
// walks the table from the top, which costs at most ten comparisons.
Theme const* theme_by_id(std::string_view id) {
    // The loop variable has to be a reference: its address is returned below, and a copy would be
    // gone once the function returns. The span itself is a temporary, but its rows are not, so the
    // pointer outlives the loop.
    for (auto const& theme : themes()) {
        // The match is on the whole text and respects case: "taiga" finds the eighth row, while
        // "Taiga", which is its title, finds none.
        if (theme.id == id) return &theme;
    }
    // No row matched, which is also the answer for an empty id and for "light". No default theme
    // is put in its place, so the fallback is the caller's choice.
    return nullptr;
}

}  // namespace varneth::palette
