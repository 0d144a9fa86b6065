#pragma once
// A whole game's services in a data folder of their own, and a widget tree without a GL
// context around them.
#include "engine/gfx/input_script.hpp"
#include "engine/gfx/ui_root.hpp"
#include "ui/game_services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace zatra::test {

inline std::filesystem::path fresh_dir(const std::string& tag) {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("zatra_scenes_" + tag + "_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

class SceneTest : public ::testing::Test {
protected:
    SceneTest() : dir_(fresh_dir("t")) { make_services(); }
    ~SceneTest() override {
        ui.reset();
        gs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the services again on the same data folder (as a new run of the game would).
    void make_services() {
        ui.reset();
        gs.reset();
        GameServicesOptions o;
        o.data_dir = dir_;
        // Screens that open the lobby listen for rooms: on loopback only, and never announce.
        o.net.announce = false;
        o.net.broadcast_address = "127.0.0.1";
        o.net.host_bind_address = "127.0.0.1";
        o.net.discovery_bind_address = "127.0.0.1";
        o.net.server_bind_address = "127.0.0.1";
        gs = std::make_unique<GameServices>(std::move(o));
        ui = std::make_unique<gfx::UiRoot>(gs->scheduler);
        ui->set_canvas_size({1080, 1920});
        ui->update();
    }

    UITheme& theme() { return gs->ui_theme; }
    Sfx& sfx() { return gs->sfx; }
    void frame(double dt = 1.0 / 60) {
        gs->scheduler.advance(dt);
        ui->update();
    }
    // The middle of the visible widget showing exactly this text (or containing it).
    gfx::Widget* find(const std::string& text) {
        ui->update();
        gfx::Widget* w = gfx::InputScript::find_text(ui->root(), text, true);
        return w ? w : gfx::InputScript::find_text(ui->root(), text);
    }
    void tap(gfx::Widget* w) {
        ASSERT_NE(w, nullptr);
        ui->tap(w->canvas_rect().center());
        ui->update();
    }
    int clicks() {
        auto it = sfx().played_counts().find("ui_click");
        return it == sfx().played_counts().end() ? 0 : it->second;
    }

    std::filesystem::path dir_;
    std::unique_ptr<GameServices> gs;
    std::unique_ptr<gfx::UiRoot> ui;
};

}  // namespace zatra::test
