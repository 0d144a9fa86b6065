#pragma once
// A game's services in a data folder of their own and a board on them, stepped frame by
// frame without a GL context.
#include "scenes/match/board3d.hpp"
#include "ui/game_services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace zatra::test {

class BoardTest : public ::testing::Test {
protected:
    BoardTest() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("zatra_board_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        GameServicesOptions o;
        o.data_dir = dir_;
        o.open_audio = false;
        gs = std::make_unique<GameServices>(std::move(o));
        Board3D::cam_mode = CamMode::NORMAL;
        board = std::make_unique<Board3D>(*gs);
        board->set_view_size({540, 720});
    }
    ~BoardTest() override {
        board.reset();
        gs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Frames of 1/60 s: tweens on the scheduler, then the board.
    void step(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            gs->scheduler.advance(1.0 / 60);
            board->update(1.0 / 60);
        }
    }
    // Lets the camera settle at its goal.
    void settle() { step(3.0); }
    gfx3d::Vec2 screen_of(gfx3d::Vec3 world) const {
        auto p = board->camera().project(world);
        return p ? p->px : gfx3d::Vec2(-1);
    }

    std::filesystem::path dir_;
    std::unique_ptr<GameServices> gs;
    std::unique_ptr<Board3D> board;
};

}  // namespace zatra::test
