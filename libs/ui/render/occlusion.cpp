// What later opaque shapes hide: finding a list's occluders before it is drawn (opaque
// quads, and the opaque rows of opaque pictures, within their clips), and the parts of a
// shape that no later occluder hides.
// Thread rule: the thread whose GL context is current (the occluders' search walks the
// renderer's clips; the rest is plain geometry).
#include "ui/render/occlusion.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "ui/render/impl.hpp"

namespace varneth::ui::render {

void Occlusion::add(Area box, float radius, Clip const& c, int width, int height) {
    float cr = std::max({c.radii[0], c.radii[1], c.radii[2], c.radii[3]});
    Area clip_inside{c.x + cr, c.y + cr, c.x + c.width - cr, c.y + c.height - cr};
    auto push_part = [&](Area a) {
        a = {std::max({a.x0, clip_inside.x0, 0.0f}) + 0.5f, std::max({a.y0, clip_inside.y0, 0.0f}) + 0.5f,
             std::min({a.x1, clip_inside.x1, static_cast<float>(width)}) - 0.5f,
             std::min({a.y1, clip_inside.y1, static_cast<float>(height)}) - 0.5f};
        a = {std::ceil(a.x0), std::ceil(a.y0), std::floor(a.x1), std::floor(a.y1)};
        constexpr float worth = 32;  // smaller ones hide too little to be asked
        if (a.x1 - a.x0 < worth || a.y1 - a.y0 < worth) return;
        occluders.push_back({a, primitive_index, epoch});
    };
    if (radius <= 0) return push_part(box);
    push_part({box.x0, box.y0 + radius, box.x1, box.y1 - radius});
    push_part({box.x0 + radius, box.y0, box.x1 - radius, box.y1});
}

void Renderer::Impl::find_occluders(DisplayList const& list) {
    occlusion.occluders.clear();
    std::vector<bool> faded;  // per pushed layer: whether it draws apart
    int faded_depth = 0;
    auto& index = occlusion.primitive_index;
    for (index = 0, occlusion.epoch = 0; index < list.primitives.size(); ++index) {
        std::visit(
            [&](auto const& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, PushClip>) {
                    push(item);
                } else if constexpr (std::is_same_v<T, PopClip>) {
                    pop_clip();
                } else if constexpr (std::is_same_v<T, PushOpacity>) {
                    bool apart = std::clamp(item.opacity, 0.0f, 1.0f) < 0.999f;
                    faded.push_back(apart);
                    faded_depth += apart;
                } else if constexpr (std::is_same_v<T, PopOpacity>) {
                    if (!faded.empty()) {
                        faded_depth -= faded.back();
                        faded.pop_back();
                    }
                } else if constexpr (std::is_same_v<T, BackdropBlur>) {
                    ++occlusion.epoch;
                } else if constexpr (std::is_same_v<T, Quad>) {
                    if (faded_depth > 0 || !std::holds_alternative<Rgba>(item.background)) return;
                    bool bordered = item.border_widths.top > 0 || item.border_widths.right > 0 ||
                                    item.border_widths.bottom > 0 || item.border_widths.left > 0;
                    if (std::get<Rgba>(item.background).a < 1 || (bordered && item.border_color.a < 1)) return;
                    auto r = radii(item.corners);
                    occlusion.add(device_box(item.bounds, scale), *std::max_element(r.begin(), r.end()), clip(), width,
                                  height);
                } else if constexpr (std::is_same_v<T, Image>) {
                    if (faded_depth > 0 || item.opacity < 1 || !item.data || item.data->width == 0 ||
                        item.data->height == 0 ||
                        item.data->rgba.size() != std::size_t{item.data->width} * item.data->height * 4 ||
                        static_cast<int>(std::max(item.data->width, item.data->height)) > max_texture) {
                        return;
                    }
                    auto [first, last] = pictures.opaque_rows(*item.data);
                    auto rows = static_cast<float>(item.data->height);
                    // Filtering blends a texel's neighbours in: a row next to a clear one is not opaque.
                    float top = first == 0 ? 0.0f : static_cast<float>(first + 1) / rows;
                    float bottom = last == item.data->height ? 1.0f : static_cast<float>(last) / rows - 1 / rows;
                    auto const& src = item.source;
                    if (!(bottom > top) || !(src[3] > src[1])) return;
                    Area box = device_box(item.bounds, scale);
                    auto y_of = [&](float v) { return box.y0 + (v - src[1]) / (src[3] - src[1]) * (box.y1 - box.y0); };
                    bool whole = top <= src[1] && bottom >= src[3];
                    auto r = radii(item.corners);
                    if (whole) return occlusion.add(box, *std::max_element(r.begin(), r.end()), clip(), width, height);
                    // Only a band of it: asked for where the picture has square corners.
                    if (std::any_of(r.begin(), r.end(), [](float v) { return v > 0; })) return;
                    occlusion.add({box.x0, std::max(box.y0, y_of(top)), box.x1, std::min(box.y1, y_of(bottom))}, 0,
                                  clip(), width, height);
                }
            },
            list.primitives[index]);
    }
    clips.assign(1, Clip{});
    occlusion.primitive_index = 0;
    occlusion.epoch = 0;
}

std::vector<Area> Occlusion::visible_parts(Area const& rect) const {
    std::vector<Area> over;
    for (auto const& o : occluders) {
        if (o.index <= primitive_index || o.epoch != epoch || !overlaps(o.area, rect)) continue;
        if (o.area.x0 <= rect.x0 && o.area.y0 <= rect.y0 && o.area.x1 >= rect.x1 && o.area.y1 >= rect.y1) return {};
        // A page of a dozen rounded panels over a full-window picture brings two
        // dozen occluders; past the cap the rest of the picture is shaded under them.
        if (over.size() < 32) over.push_back(o.area);
    }
    return parts_clear_of(rect, over);
}

std::vector<Area> parts_clear_of(Area const& rect, std::vector<Area> const& over) {
    if (over.empty()) return {rect};
    std::vector<float> xs{rect.x0, rect.x1}, ys{rect.y0, rect.y1};
    for (auto const& o : over) {
        for (float x : {o.x0, o.x1}) if (x > rect.x0 && x < rect.x1) xs.push_back(x);
        for (float y : {o.y0, o.y1}) if (y > rect.y0 && y < rect.y1) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // A cell is hidden when an occluder holds it whole: each occluder marks the cells
    // between its edges, found by search, rather than every cell asking every one.
    std::size_t columns = xs.size() - 1;
    std::vector<char> covered(columns * (ys.size() - 1), 0);
    for (auto const& o : over) {
        auto i0 = std::size_t(std::lower_bound(xs.begin(), xs.end(), o.x0) - xs.begin());
        auto i1 = std::size_t(std::upper_bound(xs.begin(), xs.end(), o.x1) - xs.begin());
        auto j0 = std::size_t(std::lower_bound(ys.begin(), ys.end(), o.y0) - ys.begin());
        auto j1 = std::size_t(std::upper_bound(ys.begin(), ys.end(), o.y1) - ys.begin());
        for (std::size_t j = j0; j + 1 < j1; ++j) {
            for (std::size_t i = i0; i + 1 < i1; ++i) covered[j * columns + i] = 1;
        }
    }
    std::vector<Area> parts;
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        std::optional<float> run;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            Area cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
            bool hidden = covered[j * columns + i] != 0;
            if (!hidden && !run) run = cell.x0;
            if (hidden && run) {
                parts.push_back({*run, ys[j], cell.x0, ys[j + 1]});
                run.reset();
            }
        }
        if (run) parts.push_back({*run, ys[j], xs.back(), ys[j + 1]});
    }
    return parts;
}

}  // namespace varneth::ui::render
