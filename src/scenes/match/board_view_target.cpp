/*
 * Keeps the board's off-screen picture at the pixel size of the widget that shows it, with small
 * helpers for the screens around it. add_view() has to come before draw(), which makes the target
 * on first use and resizes it when the view changes.
 */
#include "scenes/match/board_view_target.hpp"

#include "core/loc.hpp"
#include "data/skins.hpp"
#include "ui/background_layer.hpp"
#include "ui/ui_theme.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zatra {

CamMode next_camera_mode(CamMode mode) {
    switch (mode) {
        case CamMode::NORMAL: return CamMode::BOARD;
        case CamMode::BOARD: return CamMode::CARDS;
        case CamMode::CARDS: break;
    }
    return CamMode::NORMAL;
}

std::string camera_mode_label(CamMode mode, const Loc& loc) {
    switch (mode) {
        case CamMode::BOARD: return loc.t("XADREZ", "BOARD");
        case CamMode::CARDS: return loc.t("CARTAS", "CARDS");
        case CamMode::NORMAL: break;
    }
    return loc.t("GERAL", "ALL");
}

void add_board_background(gfx::Widget& parent, UITheme& theme) {
    auto* bg = parent.add<BackgroundLayer>(theme);
    bg->fill_parent();
    bg->set_loader([&theme](const std::string& p) { return theme.pictures.get(p); });
    bg->show_background(Skins::default_for(Skins::TYPE_BACKGROUND), true);
}

gfx::ViewportWidget* BoardViewTarget::add_view(gfx::Widget& parent, float top, float bottom_inset) {
    auto* view = parent.add<gfx::ViewportWidget>();
    view->name = "board_view";
    view->set_anchors(0, 0, 1, 1);
    view->set_offsets(0, top, 0, -bottom_inset);
    // draw() hands over the texture only when it creates the target, so a view made later must get
    // it here or stay empty.
    if (target_) view->set_picture(target_->texture());
    view_ = view;
    return view;
}

bool BoardViewTarget::draw(gfx::Renderer& r, Board3D& board) {
    if (!view_ || failed_) return false;
    const float k = r.design_to_px();
    // Rounds to the nearest pixel and never below 1: 101 units at a scale of 1.5 give 152, and a
    // view of zero size gives 1.
    const int w = std::max(1, static_cast<int>(view_->size().x * k + 0.5f));
    const int h = std::max(1, static_cast<int>(view_->size().y * k + 0.5f));
    if (!target_) {
        std::string err;
        target_ = gfx::RenderTarget::create(w, h, {.depth = true, .samples = gfx::RenderTarget::scene_samples()}, &err);
        if (!target_) {
            std::fprintf(stderr, "zatra: no target for the board: %s\n", err.c_str());
            // Keeps later frames from trying again and repeating the message.
            failed_ = true;
            return false;
        }
        view_->set_picture(target_->texture());
    } else if (target_->width() != w || target_->height() != h) {
        target_->resize(w, h);
    }
    board.draw(r, *target_);
    return true;
}

}  // namespace zatra
