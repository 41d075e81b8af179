// Rendering without a display: an EGL context on Mesa's surfaceless platform (its
// software rasteriser where there is no GPU) drawing a display list into pixels, for
// tests and benchmarks.
// Thread rule: one thread; the context is made current on each call.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.hpp"
#include "ui/display_list.hpp"
#include "ui/render/renderer.hpp"

namespace varneth::ui::render {

class OffscreenRenderer {
public:
    static Result<std::unique_ptr<OffscreenRenderer>> create(shaping::FontCollection& fonts);
    ~OffscreenRenderer();
    OffscreenRenderer(OffscreenRenderer const&) = delete;
    OffscreenRenderer& operator=(OffscreenRenderer const&) = delete;

    // Draws the list at viewport × scale factor device pixels and reads them back as
    // straight-alpha RGBA rows from the top.
    Result<ImageData> render(DisplayList const& list);
    // The pixels the last list left, read back as `render` reads them.
    Result<ImageData> read_back();
    // Draws without reading back, waiting until the GPU is done (for timing).
    Result<void> draw_only(DisplayList const& list);
    Renderer& renderer();

private:
    OffscreenRenderer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Writes a picture as a PNG file (whole, through a temporary sibling).
Result<void> write_png(ImageData const& picture, std::filesystem::path const& path);

}  // namespace varneth::ui::render
