#pragma once
// The "cards" page: the whole catalogue grouped by category with the copies owned, in two
// grid sizes or a descriptive list, filtered by category. It only reads the profile.
#include "engine/scheduler.hpp"
#include "scenes/menu/menu_panel.hpp"

#include <string>

namespace zatra {

namespace gfx {
class ScrollArea;
}

class CollectionPanel : public MenuPanel {
public:
    struct View {
        const char* key;
        int columns;
        float scale;
    };
    static constexpr View VIEWS[] = {{"large", 3, 0.95f}, {"compact", 5, 0.62f}};

    // Kept for the whole run, across panel instances.
    static std::string& view_mode();

    explicit CollectionPanel(GameServices& services);
    ~CollectionPanel() override;

    std::string get_title() const override;
    void build_content() override;

    void set_view(const std::string& mode);
    void set_filter(int filter);
    void open_detail(const std::string& id);

    int filter() const { return filter_; }
    bool rebuild_pending() const { return rebuild_timer_.active(); }
    gfx::ScrollArea* scroll() const { return scroll_; }
    gfx::Widget* modal() const { return modal_.get(); }

private:
    void build_head();
    void build_chips();
    void build_groups();
    void rebuild();
    void close_modal();

    int filter_ = -1;
    gfx::ScrollArea* scroll_ = nullptr;
    gfx::WidgetRef modal_;
    ScopedTimer rebuild_timer_;
};

}  // namespace zatra
