// Views and their handles. An Entity holds one piece of UI state; its strong handles
// keep it alive, its weak handles do not. `update` lends the state to one update at a
// time (a nested update of the same state is a fault and aborts); an update through a
// weak handle whose state is gone fails with "entity released", which callers in
// event handlers and UI tasks drop on purpose. Only a mutable strong handle updates: a
// view handed an entity, or a root holding entities, as `const&` can `read()` and make
// the weak handles its clicks write through later, and cannot write the state itself.
// Thread rule: the UI thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "ui/element.hpp"

namespace varneth::ui {

namespace detail {
template <class T>
struct EntityCell {
    template <class... Args>
    explicit EntityCell(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
    bool lent = false;
};

template <class T, class F>
decltype(auto) lend(EntityCell<T>& cell, F&& f) {
    if (cell.lent) {
        std::fputs("an entity was updated while already lent to an update\n", stderr);
        std::abort();
    }
    cell.lent = true;
    struct Return {
        EntityCell<T>& cell;
        ~Return() { cell.lent = false; }
    } give_back{cell};
    return std::forward<F>(f)(cell.value);
}
}  // namespace detail

template <class T>
class WeakEntity;

template <class T>
class Entity {
public:
    template <class... Args>
    static Entity make(Args&&... args) {
        return Entity(std::make_shared<detail::EntityCell<T>>(std::forward<Args>(args)...));
    }
    template <class F>
    decltype(auto) update(F&& f) {
        return detail::lend(*m_cell, std::forward<F>(f));
    }
    T const& read() const { return m_cell->value; }
    WeakEntity<T> downgrade() const { return WeakEntity<T>(m_cell); }

private:
    friend class WeakEntity<T>;
    explicit Entity(std::shared_ptr<detail::EntityCell<T>> cell) : m_cell(std::move(cell)) {}
    std::shared_ptr<detail::EntityCell<T>> m_cell;
};

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    std::optional<Entity<T>> upgrade() const {
        if (auto cell = m_cell.lock()) return Entity<T>(std::move(cell));
        return std::nullopt;
    }
    // The body's value, or "entity released" once the state is gone.
    template <class F>
    auto update(F&& f) const -> Result<std::invoke_result_t<F&&, T&>> {
        auto cell = m_cell.lock();
        if (!cell) return fail("entity released");
        if constexpr (std::is_void_v<std::invoke_result_t<F&&, T&>>) {
            detail::lend(*cell, std::forward<F>(f));
            return {};
        } else {
            return detail::lend(*cell, std::forward<F>(f));
        }
    }

private:
    friend class Entity<T>;
    explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> cell) : m_cell(std::move(cell)) {}
    std::weak_ptr<detail::EntityCell<T>> m_cell;
};

// A view as a child element: its `render(Window&)` runs when the frame is laid out.
template <class T>
Element view(Entity<T> entity) {
    return deferred_child([entity = std::move(entity)](Window& window) mutable {
        return entity.update([&](T& state) { return state.render(window); });
    });
}

}  // namespace varneth::ui
