// Internal to the renderer (only its own files include this): opacity layers. Each a
// target the size of the frame, drawn into until its pop. A layer takes its target
// only when something is first drawn in it, and gives back only the pixels it touched:
// a software rasteriser pays for every pixel cleared and composited, and most layers (a
// fading label, a row scrolled out of sight) hold a small shape or nothing at all. The
// renderer deletes their targets (`delete_target`) when the last frames did without
// them and when it goes.
// Thread rule: the thread whose GL context is current.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/render/batch.hpp"
#include "ui/render/textures.hpp"

namespace varneth::ui::render {

struct LayerTarget {
    Target target;
    Area dirty;  // what may not be clear in it: the last use's touched pixels
};

// A layer's shapes are held apart until its pop, and where no two of them share a
// pixel its opacity is folded into each one instead: the same picture without a
// target of its own. Binding another framebuffer makes a software rasteriser finish
// everything drawn so far on all its threads, which costs more than most frames'
// pixels. Shapes that overlap, a blur, or too many shapes give the layer its target.
struct Layer {
    LayerTarget target;
    float opacity = 1;
    bool active = false;  // false: opacity 1, nothing to composite
    bool opened = false;  // its target is bound and cleared: something is drawn in it
    std::optional<Area> touched;
    BatchSet held;  // what was drawn in it while not opened
};
constexpr std::size_t k_held_at_most = 512;

// Layers whose shapes overlap share one target when their pixels lie apart: their
// shapes are drawn into it together just before the frame set that composites them,
// one framebuffer change for all of them instead of two each.
struct SharedLayers {
    Target target;
    BatchSet set;
    std::vector<Area> areas;  // the touched pixels of each layer in it now
    std::vector<Area> dirty;  // what may not be clear in it: the last drawing's areas
};

// Frames in a row drawn without an opacity layer's own target, without a shared
// layer, without a blur: past a few, the targets kept for them go back (each as large
// as the frame), so a page resting after its fade-ins holds none of them. A few frames
// and not one, so a hover fading on and off does not make them anew every frame.
constexpr int k_frames_before_release = 8;

}  // namespace varneth::ui::render
