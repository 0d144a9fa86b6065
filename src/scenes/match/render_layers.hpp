#pragma once
// The order of the board's blended layers. Blended draws are sorted back to front and
// merge only with their neighbours, so each layer that never overlaps another gets a
// priority of its own: all its quads then stay together and go in one draw.
namespace zatra::board_layer {

constexpr int BOARD_SHADOW = -20;
constexpr int DEPLOY = -18;
constexpr int HIGHLIGHT = -16;
constexpr int CARD_SHADOW = -14;
constexpr int CARD_GLOW = -12;
constexpr int CARD = -10;
constexpr int PLAQUE_TEXT = -8;
constexpr int PIECE_SHADOW = -6;
constexpr int PIECE = 0;  // pieces overlap one another: sorted among themselves
constexpr int PARTICLES = 40;
// Over everything (no depth test), in this order.
constexpr int BADGE = 50;
constexpr int LABEL = 60;
constexpr int RING = 70;
constexpr int FOCUS_GLOW = 80;
constexpr int FOCUS_CARD = 81;

}  // namespace zatra::board_layer
