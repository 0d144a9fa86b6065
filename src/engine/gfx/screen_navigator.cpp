/*
 * Keeps a stack of layers as weak references, bottom first, while the widgets themselves belong to
 * a host widget in the UI tree. Since a widget can die or be queued for freeing without the stack
 * being told, lookups skip such entries and prune() drops them. Changes run through remove_from()
 * and push(), and restack() then settles which layers are visible and emits `changed`. The back
 * key enters through the signal connected in the constructor and ends in back().
 */
#include "engine/gfx/screen_navigator.hpp"

#include "engine/gfx/ui_root.hpp"

#include <SDL_keycode.h>

namespace zatra::gfx {

ScreenNavigator::ScreenNavigator(UiRoot& ui, const ScreenRegistry* registry) : ui_(ui), registry_(registry) {
    Widget* host = ui.root().add<Widget>();
    host->name = "screens";
    host->fill_parent();
    host->set_mouse_filter(MouseFilter::IGNORE);
    host_ = host->ref();
    keys_ = ui.unhandled_key.connect([this](int key, std::uint16_t) {
        if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) back();
    });
}

// The key handler goes first so that no back key arrives half way through. Layers are told to
// leave from the top down, and their navigator pointer is cleared because they may outlive this
// object.
ScreenNavigator::~ScreenNavigator() {
    keys_.disconnect();
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (auto* s = static_cast<Screen*>(it->get())) {
            s->leave();
            s->navigator_ = nullptr;
        }
    layers_.clear();
    if (Widget* host = host_.get(); host && host->parent()) host->parent()->remove_child(host);
}

void ScreenNavigator::prune() {
    std::erase_if(layers_, [](const WidgetRef& r) { return !r || r.get()->free_queued(); });
}

// The index counts stored entries, so a slot whose widget is gone answers null instead of moving
// on to the next living layer.
Screen* ScreenNavigator::layer_at(int index) const {
    if (index < 0 || index >= static_cast<int>(layers_.size())) return nullptr;
    Widget* w = layers_[static_cast<std::size_t>(index)].get();
    return w && !w->free_queued() ? static_cast<Screen*>(w) : nullptr;
}

int ScreenNavigator::depth() const {
    int n = 0;
    for (const auto& r : layers_) n += r && !r.get()->free_queued();
    return n;
}

Screen* ScreenNavigator::screen() const {
    for (const auto& r : layers_)
        if (r && !r.get()->free_queued()) return static_cast<Screen*>(r.get());
    return nullptr;
}

Screen* ScreenNavigator::top() const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (*it && !it->get()->free_queued()) return static_cast<Screen*>(it->get());
    return nullptr;
}

void ScreenNavigator::remove_from(std::size_t index) {
    // Top first, so that each layer leaves while the ones under it are still there.
    while (layers_.size() > index) {
        // The entry leaves the stack before leave() runs, and the reference is read again
        // afterwards because leave() may have destroyed the widget.
        WidgetRef ref = layers_.back();
        layers_.pop_back();
        if (auto* s = static_cast<Screen*>(ref.get()); s && !s->free_queued()) {
            s->leave();
            if ((s = static_cast<Screen*>(ref.get()))) {
                s->navigator_ = nullptr;
                s->set_visible(false);
                s->queue_free();
            }
        }
    }
}

void ScreenNavigator::restack() {
    prune();
    // Everything under the topmost screen or panel is covered: neither drawn nor tapped.
    std::size_t cover = 0;
    // For a screen, a panel and a modal, the search from the top stops at the panel: cover is 1,
    // so entry 0 is hidden and entries 1 and 2 show. With modals alone cover stays 0 and
    // everything shows.
    for (std::size_t i = layers_.size(); i-- > 0;)
        if (static_cast<Screen*>(layers_[i].get())->layer() != Layer::MODAL) {
            cover = i;
            break;
        }
    for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i].get()->set_visible(i >= cover);
    changed.emit();
}

Screen* ScreenNavigator::show(std::unique_ptr<Screen> screen) {
    remove_from(0);
    return push(std::move(screen));
}

Screen* ScreenNavigator::push(std::unique_ptr<Screen> layer) {
    if (!layer) return nullptr;
    prune();
    Widget* host = host_.get();
    if (!host) return nullptr;
    Screen* s = host->add_child(std::move(layer));
    s->navigator_ = this;
    layers_.push_back(s->ref());
    restack();
    // Built last, when the navigator pointer and the stack entry are in place, so build() can
    // itself open or close layers.
    s->build_now();
    // A build may have closed or replaced the layer already.
    return s->ref() == layers_.back() ? s : top();
}

void ScreenNavigator::close(Screen* layer) {
    prune();
    // Starts at 1 so that the bottom screen cannot be closed here; an unknown layer changes
    // nothing and emits nothing.
    for (std::size_t i = 1; i < layers_.size(); ++i)
        if (layers_[i].get() == layer) {
            remove_from(i);
            restack();
            return;
        }
}

void ScreenNavigator::close_top() {
    if (depth() > 1) close(top());
}

bool ScreenNavigator::open(const std::string& name, const ScreenRegistry::Options& options, std::string& error) {
    if (!registry_) {
        error = "no screens are registered";
        return false;
    }
    const ScreenRegistry::Opener opener = registry_->prepare(name, options, error);
    if (!opener) return false;
    opener(*this);
    return true;
}

bool ScreenNavigator::back() {
    Screen* t = top();
    if (!t) return false;
    switch (t->on_back()) {
        case BackAction::CLOSE:
            // on_back() may have changed the stack, so the top is looked up again before closing.
            // A lone bottom screen that answers CLOSE counts as ignored.
            if (depth() > 1 && t == top()) {
                close(t);
                return true;
            }
            back_ignored.emit();
            return false;
        case BackAction::HANDLED: return true;
        case BackAction::IGNORED: back_ignored.emit(); return false;
    }
    return false;
}

void ScreenNavigator::rebuild_all() {
    prune();
    // Covered layers are asked too, or they would show old texts once uncovered.
    for (auto& r : layers_) static_cast<Screen*>(r.get())->request_rebuild();
}

}  // namespace zatra::gfx
