// How `Renderer::Impl` draws opacity layers: holding a layer's shapes apart, folding its
// opacity into them where no two share a pixel, sharing one target among layers whose
// pixels lie apart, or giving it a target of its own, cleared only where it was used
// and composited only where it was touched; and giving the targets back when the last
// frames did without them.
// Thread rule: the thread whose GL context is current.
#include "ui/render/layers.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/render/impl.hpp"

namespace varneth::ui::render {

namespace {

// Multiplies the layer's opacity into an instance's premultiplied colours.
void fade(Instance& instance, float opacity) {
    auto times = [opacity](float (&c)[4]) {
        for (float& v : c) v *= opacity;
    };
    auto kind = static_cast<int>(instance.params[0]);
    if (kind == PictureKind) {
        instance.params[1] *= opacity;
        return;
    }
    times(instance.color0);
    if (kind == GradientQuad) times(instance.color1);  // a shadow keeps its caster's radii there
    if (kind == SolidQuad || kind == GradientQuad) times(instance.border_color);
}

}  // namespace

void Renderer::Impl::push(PushOpacity const& push_opacity) {
    Layer layer;
    layer.opacity = std::clamp(push_opacity.opacity, 0.0f, 1.0f);
    layer.active = layer.opacity < 0.999f;
    layers.push_back(layer);
}

// Before anything is drawn: the layers pushed since the last drawing take their
// targets, outermost first. What waits in the batches belongs below them.
void Renderer::Impl::open_layers() {
    Layer* inner = drawing_layer();
    if (!inner || inner->opened) return;
    flush();
    for (Layer& layer : layers) {
        if (!layer.active || layer.opened) continue;
        // What the layer opened just before held goes into its target before the
        // next one is bound; the frame set was flushed above, so the first has none.
        passes.draw(frame_set, width, height);
        if (!spare_layers.empty()) {
            layer.target = spare_layers.back();
            spare_layers.pop_back();
        }
        Target& target = layer.target.target;
        if (target.texture.width != width || target.texture.height != height) {
            delete_target(target);
            target = make_target(width, height);
            layer.target.dirty = {0, 0, static_cast<float>(width), static_cast<float>(height)};
        }
        damage.bind(target.framebuffer);
        Area const& dirty = layer.target.dirty;
        if (dirty.x1 > dirty.x0 && dirty.y1 > dirty.y0) {
            clear_areas({dirty}, {0, 0, 0, 0});
            ++stats.clears;
            stats.cleared_pixels += double(dirty.x1 - dirty.x0) * (dirty.y1 - dirty.y0);
        }
        layer.target.dirty = {};
        layer.opened = true;
        // What it held so far is drawn into it first; the frame set was just flushed.
        std::swap(frame_set, layer.held);
        layer.held.count = 0;
    }
    into = &frame_set;
}

// A target of the frame's size costs its whole size in memory when it is made, and the
// layers' spare targets and the shared one stay for a few frames after their last use:
// the frames of a start, when the page fades in and then rests, would otherwise hold
// three of them at once where two serve. Between the flushes that draw and composite
// it, the shared target holds nothing a later draw reads.
Target Renderer::Impl::frame_target() {
    auto fits = [&](Target const& target) {
        return target.framebuffer && target.texture.width == width && target.texture.height == height;
    };
    for (auto it = spare_layers.begin(); it != spare_layers.end(); ++it) {
        if (fits(it->target)) {
            Target target = it->target;
            spare_layers.erase(it);
            return target;
        }
    }
    if (fits(shared.target) && shared.areas.empty() && shared.set.count == 0) {
        Target target = shared.target;
        shared.target = {};
        shared.dirty.clear();
        return target;
    }
    return make_target(width, height);
}

// Whether no pixel is changed by two of the set's instances.
bool Renderer::Impl::apart(BatchSet const& set) const {
    std::vector<std::pair<Area, Instance const*>> areas;
    for (std::size_t b = 0; b < set.count; ++b) {
        for (auto const& instance : set.batches[b].instances) {
            Area a = area_of(instance);
            if (a.x1 > a.x0 && a.y1 > a.y0) areas.emplace_back(a, &instance);
        }
    }
    std::sort(areas.begin(), areas.end(), [](auto const& a, auto const& b) { return a.first.x0 < b.first.x0; });
    for (std::size_t i = 0; i < areas.size(); ++i) {
        for (std::size_t j = i + 1; j < areas.size() && areas[j].first.x0 < areas[i].first.x1; ++j) {
            if (overlaps(areas[i].first, areas[j].first) && !atlas.glyphs_apart(*areas[i].second, *areas[j].second)) {
                return false;
            }
        }
    }
    return true;
}

void Renderer::Impl::draw_shared() {
    GLuint framebuffer = current_framebuffer();
    damage.bind(shared.target.framebuffer);
    if (shared.dirty.size() > 16) {
        Area all = shared.dirty.front();
        for (auto const& a : shared.dirty) all = united(all, a);
        shared.dirty.assign(1, all);
    }
    clear_areas(shared.dirty, {0, 0, 0, 0});
    for (auto const& d : shared.dirty) {
        ++stats.clears;
        stats.cleared_pixels += double(d.x1 - d.x0) * (d.y1 - d.y0);
    }
    passes.draw(shared.set, width, height);
    shared.dirty = std::move(shared.areas);
    shared.areas.clear();
    damage.bind(framebuffer);
}

// Moves a popped layer's held shapes into the shared target and composites its
// touched pixels from there.
void Renderer::Impl::share(Layer& layer) {
    Area const& t = *layer.touched;
    if (std::any_of(shared.areas.begin(), shared.areas.end(), [&](Area const& a) { return overlaps(a, t); })) {
        flush();  // the target is drawn and composited; it starts over
    }
    if (shared.target.texture.width != width || shared.target.texture.height != height) {
        delete_target(shared.target);
        shared.target = frame_target();
        shared.dirty.assign(1, Area{0, 0, static_cast<float>(width), static_cast<float>(height)});
    }
    for (std::size_t b = 0; b < layer.held.count; ++b) {
        Batch& from = layer.held.batches[b];
        for (Instance& instance : from.instances) {
            Batch& batch = batch_for(shared.set, from.program, from.texture, from.nearest, area_of(instance));
            batch.instances.push_back(instance);
            if (batch.program != from.program) clip_far(batch.instances.back());
        }
    }
    shared.areas.push_back(t);
    ++stats.shared_layers;
    composite(shared.target.texture.id, t, layer.opacity);
}

// The layer's touched pixels from `texture`, a frame-size target, at `opacity`. The
// box stays the frame's, so every pixel drawn is shaded as a full-frame composite
// shades it.
void Renderer::Impl::composite(GLuint texture, Area const& t, float opacity) {
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    clips.push_back(Clip{});
    Instance& instance = add(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0, PictureKind, PictureVariant, texture);
    set4(instance.box, 0, 0, w, h);
    set4(instance.uv, t.x0 / w, 1 - t.y0 / h, t.x1 / w, 1 - t.y1 / h);
    instance.params[1] = opacity;
    clips.pop_back();
}

// After a frame: gives back the targets of layers and blurs that the last frames did
// without (see `k_frames_before_release`).
void Renderer::Impl::release_unused_targets() {
    auto unused = [](int& frames, bool used) {
        frames = used ? 0 : frames + 1;
        return frames >= k_frames_before_release;
    };
    if (unused(frames_without_layers, stats.layers > 0)) {
        for (auto& layer : spare_layers) delete_target(layer.target);
        spare_layers.clear();
    }
    if (unused(frames_without_shared, stats.shared_layers > 0) && shared.target.framebuffer) {
        delete_target(shared.target);
        shared.dirty.clear();
    }
    if (unused(frames_without_blur, stats.blurs > 0)) {
        passes.release_blur_targets();
    }
}

void Renderer::Impl::pop_opacity() {
    if (layers.empty()) return;
    if (!layers.back().opened) {
        Layer& top = layers.back();
        if (top.held.instances() == 0 || top.opacity <= 0 || !top.touched) {
            // Nothing was drawn in it, or nothing of it shows: nothing to composite.
            layers.pop_back();
            return;
        }
        if (apart(top.held)) {
            Layer layer = std::move(top);
            layers.pop_back();
            ++stats.folded_layers;
            Layer* outer = drawing_layer();
            if (outer && layer.touched) outer->touched = outer->touched ? united(*outer->touched, *layer.touched) : layer.touched;
            BatchSet& to = outer && !outer->opened ? outer->held : frame_set;
            for (std::size_t b = 0; b < layer.held.count; ++b) {
                Batch& from = layer.held.batches[b];
                for (Instance& instance : from.instances) {
                    fade(instance, layer.opacity);
                    Batch& batch = batch_for(to, from.program, from.texture, from.nearest, area_of(instance));
                    batch.instances.push_back(instance);
                    if (batch.program != from.program) clip_far(batch.instances.back());
                }
            }
            return;
        }
        Layer* outer = layers.size() > 1 ? &layers[layers.size() - 2] : nullptr;
        while (outer && !outer->active) outer = outer == &layers.front() ? nullptr : outer - 1;
        // Not inside a layer still holding its shapes: those might be shared too, and
        // a shared target must not draw its own composites.
        if (!outer || outer->opened) {
            Layer layer = std::move(top);
            layers.pop_back();
            share(layer);
            return;
        }
        open_layers();
    }
    Layer layer = std::move(layers.back());
    flush();
    layers.pop_back();
    ++stats.layers;
    // The composite is drawn at once into the layer below, which must be drawing.
    open_layers();
    damage.bind(current_framebuffer());
    if (layer.touched) {
        // Only the touched pixels: the rest of the layer is clear, and compositing
        // clear pixels leaves what is below as it is.
        Area const& t = *layer.touched;
        composite(layer.target.target.texture.id, t, layer.opacity);
        flush();
        layer.target.dirty = t;
    }
    spare_layers.push_back(layer.target);
}

}  // namespace varneth::ui::render
