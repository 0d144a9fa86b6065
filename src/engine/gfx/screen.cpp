#include "engine/gfx/screen.hpp"

#include "engine/gfx/ui_root.hpp"

namespace zatra::gfx {

Screen::Screen(std::string screen_name, Layer layer) : screen_name_(std::move(screen_name)), layer_(layer) {
    name = screen_name_;
    fill_parent();
    // A screen passes touches to its widgets; panels and modals also keep every touch
    // that lands beside their widgets from reaching the layers under them.
    set_mouse_filter(layer == Layer::SCREEN ? MouseFilter::IGNORE : MouseFilter::STOP);
}

Screen::~Screen() { rebuild_triggers_.clear(); }

BackAction Screen::on_back() { return layer_ == Layer::SCREEN ? BackAction::IGNORED : BackAction::CLOSE; }

Widget& Screen::page() {
    if (!page_) {
        page_ = add<Widget>();
        page_->name = "page";
        page_->fill_parent();
        page_->set_mouse_filter(MouseFilter::IGNORE);
    }
    return *page_;
}

void Screen::request_rebuild() {
    rebuild_pending_ = true;
    UiRoot* ui = ui_root();
    if (!ui) return;  // built when shown
    rebuild_.start(ui->scheduler(), 0, [this] { build_now(); });
}

void Screen::rebuild_on(Signal<>& changed) {
    rebuild_triggers_ += changed.connect([this] { request_rebuild(); });
}

void Screen::build_now() {
    rebuild_.stop();
    rebuild_pending_ = false;
    if (page_) {
        // Hidden at once so that nothing finds or taps the old page in its last frame.
        page_->set_visible(false);
        page_->queue_free();
        page_ = nullptr;
    }
    ++builds_;
    build();
}

ScriptStep Screen::script_step(const std::string& op, const std::vector<float>&, std::string& error) {
    error = "the screen '" + screen_name_ + "' has no step '" + op + "'";
    return ScriptStep::FAILED;
}

}  // namespace zatra::gfx
