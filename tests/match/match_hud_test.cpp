// The match HUD's card windows, PLAY bar and draw flights, and the menu's showcase board, on
// a widget tree without a window, stepped by a manual clock.
#include "board_fixture.hpp"

#include "core/deck.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/input_script.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/ui_root.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/draw_flight.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/match_modals.hpp"
#include "scenes/match/showcase_board.hpp"
#include "ui/card_view.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zatra::test {
namespace {

using gfx::Vec2;
using gfx::Widget;

// Drives the match HUD as a player would, through taps and touches on a widget tree, and checks
// the windows, hands and flights that follow. HudTest deals the cards, puts the HUD into its
// UiRoot and moves time with frames(), which advances the scheduler and then updates the tree. A
// hand dealt before make_hud() shows at once, while cards drawn later can become flights when
// refresh() finds them. Widgets are looked up by name, leaving out those queued for freeing. The
// showcase test at the end stands apart, with services and a menu board of its own.
void collect(Widget& w, const std::string& name, std::vector<Widget*>& out) {
    if (w.name == name && !w.free_queued()) out.push_back(&w);
    for (const auto& c : w.children()) collect(*c, name, out);
}

// The pointers belong to the tree and are good just as long as their widgets, so the tests search
// again after a window closes.
std::vector<Widget*> named(Widget& root, const std::string& name) {
    std::vector<Widget*> out;
    collect(root, name, out);
    return out;
}

// The cards the views under `root` show, in tree order (face-up views only).
std::vector<std::string> shown_cards(Widget& root) {
    std::vector<std::string> ids;
    // A view counts when it is a direct child of a "modal_card" holder, which keeps the HUD's hand
    // and flights out of the list.
    for (Widget* holder : named(root, "modal_card"))
        for (const auto& c : holder->children())
            if (auto* v = dynamic_cast<CardView*>(c.get()); v && v->card && !v->face_down) ids.push_back(v->card->id);
    return ids;
}

// A HUD in a widget tree over a dealt match: player 1 holds `hand1`, player 2 `hand2`, each
// draw pile keeping the order of its list.
class HudTest : public BoardTest {
protected:
    // The tree shares the services' scheduler, so one clock drives both. gs exists here because
    // the base constructor has run.
    HudTest() : ui(gs->scheduler) { ui.set_canvas_size({1080, 1920}); }
    ~HudTest() override {
        // Runs while gs is still alive, before the base destructor. A test that frees the HUD
        // itself has to set hud to null, or this would touch a freed widget.
        if (hud) hud->queue_free();
        ui.update();
    }
    // In these tests a deck's list names the cards of its hand too: {"Mago", "Cavalo", "Arqueiro"}
    // with the hand {"Mago"} describes a deck of three, not of four.
    void deal(std::vector<std::string> deck1, std::vector<std::string> hand1, std::vector<std::string> deck2 = {},
              std::vector<std::string> hand2 = {}) {
        gs->card_manager.deal({deck1, deck2}, {hand1, hand2}, 5, false);
    }
    // The anchors stretch the HUD over the whole canvas. The tree takes ownership, and hud keeps a
    // plain pointer to it.
    void make_hud(bool watch = false) {
        auto h = std::make_unique<MatchHud>(*gs, watch);
        h->set_anchors(0, 0, 1, 1);
        hud = ui.root().add_child(std::move(h));
        ui.update();
        hud->refresh();
    }
    void frames(double seconds) {
        // The tiny margin keeps rounding in the summed time from adding a frame: 0.1 s gives 6
        // steps, not 7. The board is not stepped here, unlike in step().
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            gs->scheduler.advance(1.0 / 60);
            ui.update();
        }
    }
    void tap(Widget* w) {
        // A failed assertion leaves just this helper; the calling test goes on to its next line.
        ASSERT_NE(w, nullptr);
        // Brings the layout up to date before the centre is read. The update after the tap lets
        // its result show before the caller checks.
        ui.update();
        ui.tap(w->canvas_rect().center());
        ui.update();
    }
    Widget* text(const std::string& t) { return gfx::InputScript::find_text(ui.root(), t, true); }
    std::vector<CardView*> flying() {
        std::vector<CardView*> out;
        // The cast is unchecked, so a widget named "flying_card" has to be a CardView.
        for (Widget* w : named(ui.root(), "flying_card")) out.push_back(static_cast<CardView*>(w));
        return out;
    }

    // Goes before the base class's gs, whose scheduler it was given.
    gfx::UiRoot ui;
    // Owned by ui. Null until make_hud() and again after a test has freed the HUD.
    MatchHud* hud = nullptr;
};

TEST_F(HudTest, RevealedCardsShowInOrderOrTheEmptyDeckLine) {
    struct Case {
        const char* lang;
        std::vector<std::string> cards;
        const char* title;
        const char* empty_text;  // null: the cards are shown
    };
    const Case cases[] = {
        {"pt", {"Mago", "MuroBaixo", "Previsao"}, "PREVISÃO", nullptr},
        {"en", {"Cavalo"}, "FORESIGHT", nullptr},
        {"pt", {}, "PREVISÃO", "O baralho está vazio."},
        {"en", {}, "FORESIGHT", "The deck is empty."},
    };
    // One HUD serves every case, so the line for an empty deck has to follow the language at the
    // time the window opens, not the one the HUD was built in.
    make_hud();
    for (const Case& c : cases) {
        gs->loc.set_language(c.lang);
        std::vector<CardPtr> cards;
        std::vector<std::string> ids;
        for (const std::string& id : c.cards)
            if (CardPtr card = gs->card_manager.load_card(id)) {
                // An id that does not load is left out of both lists, which keeps them comparable.
                cards.push_back(card);
                ids.push_back(card->id);
            }
        hud->show_reveal(cards, c.title);
        ui.update();
        auto modals = named(ui.root(), "reveal_modal");
        ASSERT_EQ(modals.size(), 1u) << c.lang;
        EXPECT_NE(gfx::InputScript::find_text(*modals[0], c.title, true), nullptr);
        EXPECT_EQ(shown_cards(*modals[0]), ids);
        if (c.empty_text) {
            EXPECT_NE(gfx::InputScript::find_text(*modals[0], c.empty_text, true), nullptr);
        }
        // The window holds the screen until OK closes it.
        EXPECT_EQ(modals[0]->mouse_filter(), gfx::MouseFilter::STOP);
        // at(0) throws when the button is missing, which fails the test instead of reading past
        // the end.
        tap(named(*modals[0], "modal_ok").at(0));
        EXPECT_TRUE(named(ui.root(), "reveal_modal").empty()) << c.lang;
    }
    // Revealed while the card that reveals them is on show: the window waits for the showcase,
    // and one asked to close by itself does.
    hud->show_card_showcase(gs->card_manager.load_card("Previsao"), 1);
    hud->show_reveal({gs->card_manager.load_card("Mago")}, "PREVISÃO", 2.5);
    ui.update();
    EXPECT_TRUE(named(ui.root(), "reveal_modal").empty());
    EXPECT_TRUE(hud->reveal_pending());
    // Just past the showcase the waiting window is open. It was asked to close after 2.5 s, so the
    // further 2.6 s outlast it.
    frames(MatchHud::SHOWCASE_TIME + 0.1);
    EXPECT_EQ(named(ui.root(), "reveal_modal").size(), 1u);
    frames(2.6);
    EXPECT_TRUE(named(ui.root(), "reveal_modal").empty());
}

TEST_F(HudTest, UsedPilesOpenTheirPlayersUsedCards) {
    deal({"Mago", "Cavalo", "Previsao", "Arqueiro"}, {"Mago", "Cavalo"}, {"Assassino", "Curandeira"},
         {"Assassino", "Curandeira"});
    // Player 1 used two cards, in this order; player 2 none.
    Deck* deck = gs->card_manager.get_deck(1);
    ASSERT_NE(deck, nullptr);
    // Discarding takes the card out of the hand, so front() is the next card on the second round.
    for (int i = 0; i < 2; ++i) deck->discard(deck->hand.front());
    std::vector<std::string> used;
    // The order expected in the window is read from the pile itself and not written out a second
    // time.
    for (const CardPtr& c : gs->card_manager.get_deck(1)->discard_pile) used.push_back(c->id);
    ASSERT_EQ(used.size(), 2u);
    make_hud();
    struct Case {
        const char* lang;
        int row;  // 1: the viewer's own row ("me"), 0: the opponent's
        const char* title;
        std::vector<std::string> cards;
        const char* empty_text;
    };
    const Case cases[] = {
        {"pt", 1, "USADAS — TU", used, nullptr},
        {"en", 0, "USED — RIVAL (AI)", {}, "No cards used yet."},
        {"pt", 0, "USADAS — RIVAL (IA)", {}, "Ainda nenhuma carta usada."},
    };
    // The expected titles name the opponent as the AI, which depends on this flag.
    gs->game_manager.vs_ai = true;
    for (const Case& c : cases) {
        gs->loc.set_language(c.lang);
        tap(hud->used_pile_button(c.row));
        auto modals = named(ui.root(), "discard_modal");
        ASSERT_EQ(modals.size(), 1u) << c.title;
        EXPECT_NE(gfx::InputScript::find_text(*modals[0], c.title, true), nullptr) << c.title;
        EXPECT_EQ(shown_cards(*modals[0]), c.cards);
        // The list widget exists just when there are cards; an empty pile gets the line of text in
        // its place.
        EXPECT_EQ(named(*modals[0], "discard_list").size(), c.cards.empty() ? 0u : 1u);
        if (c.empty_text) {
            EXPECT_NE(gfx::InputScript::find_text(*modals[0], c.empty_text, true), nullptr);
        }
        tap(named(*modals[0], "modal_ok").at(0));
        EXPECT_TRUE(named(ui.root(), "discard_modal").empty());
    }
    // A player without a deck has no window.
    gs->card_manager.deal({std::vector<std::string>{}, std::vector<std::string>{}}, {}, 1, false);
    // Two decks were dealt, so there is none for player 3.
    hud->show_discard(3);
    ui.update();
    EXPECT_TRUE(named(ui.root(), "discard_modal").empty());
}

TEST_F(HudTest, PlayBarShowsForACardWithoutTargetAndReportsItsButtons) {
    deal({"Previsao", "Mago", "Grilhoes"}, {"Previsao", "Mago", "Grilhoes"});
    make_hud();
    const auto& hand = gs->card_manager.get_hand(1);
    ASSERT_EQ(hand.size(), 3u);
    int played = 0, cancelled = 0;
    hud->play_selected_pressed.connect([&] { ++played; });
    hud->cancel_selection_pressed.connect([&] { ++cancelled; });
    struct Case {
        const char* lang;
        int card;  // -1: none
        bool bar;
        const char* play_text;
    };
    const Case cases[] = {
        {"pt", 0, true, "JOGAR PREVISÃO"}, {"en", 0, true, "PLAY FORESIGHT"},
        {"pt", 1, false, nullptr},  // a Tactician wants a tile
        {"pt", 2, false, nullptr},  // an enemy's piece
        {"en", -1, false, nullptr},
    };
    // The HUD's buttons are labelled when it is built (the screen builds it anew for a language).
    const std::string end_turn_text = gs->loc.t("TERMINAR TURNO", "END TURN");
    for (const Case& c : cases) {
        gs->loc.set_language(c.lang);
        // Asked for before the card is chosen and again afterwards, so the bar has to win over END
        // TURN in either order.
        hud->set_end_turn_visible(true);
        const CardPtr card = c.card >= 0 ? hand[static_cast<std::size_t>(c.card)] : nullptr;
        hud->set_selected_card(card);
        ui.update();
        EXPECT_EQ(hud->play_bar_visible(), c.bar) << c.lang << " " << c.card;
        if (c.play_text) {
            EXPECT_EQ(hud->play_button()->text(), c.play_text);
        }
        // END TURN never stands beside the bar.
        hud->set_end_turn_visible(true);
        EXPECT_EQ(gfx::InputScript::find_text(ui.root(), end_turn_text, true) != nullptr, !c.bar);
        // The chosen card is lifted 46 over its place in the fan and tinted warm.
        if (card) {
            CardView* v = hud->hand_view(c.card);
            // Deselects to read the card's resting height, then selects it again, so the lift is
            // measured against the real fan. y grows downward, hence the minus.
            hud->set_selected_card(nullptr);
            const float rest = v->position().y;
            hud->set_selected_card(card);
            EXPECT_FLOAT_EQ(v->position().y, rest - 46);
            EXPECT_GT(v->modulate().r, 1.f);
        }
    }
    // The last case left nothing selected, so the bar has to be brought back for its buttons.
    hud->set_selected_card(hand[0]);
    ui.update();
    // Pressing PLAY just reports. The HUD leaves the selection and the bar as they are, so the
    // cancel button can be tapped right after.
    tap(hud->play_button());
    tap(hud->cancel_button());
    EXPECT_EQ(played, 1);
    EXPECT_EQ(cancelled, 1);
}

TEST(DrawFlightPath, StartsAtThePileEndsOnTheTargetAndTurnsOverHalfway) {
    const Vec2 start{900, 1400};
    // Centre, rotation in radians, scale.
    const draw_flight::Pose to{{540, 1700}, 0.2f, 0.8f};
    for (bool own : {true, false}) {
        const auto a = draw_flight::frame_at(0, start, to, own);
        EXPECT_NEAR(a.pose.center.x, start.x, 1e-3f);
        // The flight begins at the size of the pile's card, 64 / 300, about 0.21 of a full one.
        EXPECT_NEAR(a.pose.scale, 64.f / 300.f, 1e-4f);
        EXPECT_NEAR(a.glow_alpha, 0, 1e-5f);
        const auto b = draw_flight::frame_at(1, start, to, own);
        EXPECT_NEAR(b.pose.center.y, to.center.y, 1e-3f);
        EXPECT_NEAR(b.pose.scale, to.scale, 1e-4f);
        EXPECT_NEAR(b.pose.rotation, to.rotation, 1e-4f);
        const auto mid = draw_flight::frame_at(0.5, start, to, own);
        // Swollen in the middle, bent up-left for one's own card and down-right for the other's.
        EXPECT_GT(mid.pose.scale, 1.4f * (64.f / 300.f + to.scale) / 2);
        // The straight line's midpoint is {720, 1550}. One's own card passes above it, with a
        // smaller y, and the other player's below.
        const Vec2 straight = (start + to.center) * 0.5f;
        EXPECT_EQ(mid.pose.center.y < straight.y, own);
        // One's own card is edge-on at the half, with no width, which is where its back can give
        // way to its face. The opponent's card does not turn over and keeps its width.
        EXPECT_NEAR(mid.x_scale, own ? 0.f : 1.f, 1e-4f);
    }
    // The shorter way round: a target upside down is reached without a full turn.
    const auto opp = draw_flight::frame_at(1, start, {{540, 100}, 3.14159265f, 0.42f}, false);
    // Half a turn to the left and to the right end in the same position, so the sign is ignored.
    EXPECT_NEAR(std::fabs(opp.pose.rotation), 3.14159265f, 1e-3f);
}

TEST_F(HudTest, DrawnCardsFlyInOneAfterTheOtherAndLandInTheHand) {
    deal({"Mago", "Cavalo", "Previsao", "Arqueiro", "MuroBaixo"}, {"Mago"}, {"Assassino", "Curandeira", "Cavaleiro"},
         {"Assassino"});
    make_hud();
    ASSERT_EQ(hud->hand_views(), 1);
    EXPECT_TRUE(hud->hand_view(0)->visible()) << "the opening hand shows without flights";
    const CardPtr first = gs->card_manager.draw_for_player(1);
    const CardPtr second = gs->card_manager.draw_for_player(1);
    ASSERT_TRUE(first && second);
    gs->card_manager.draw_for_player(2);
    // The draws have changed the decks alone; this call compares the hands with what is shown and
    // starts the flights.
    hud->refresh();
    ASSERT_EQ(hud->hand_views(), 3);
    EXPECT_TRUE(hud->arriving(first) && hud->arriving(second));
    // One's own arriving card already has its view in the hand, hidden until the flight lands,
    // whereas the opponent's view is not there yet.
    EXPECT_FALSE(hud->hand_view(hud->hand_index(first))->visible());
    EXPECT_EQ(hud->opp_arriving(), 1);
    EXPECT_EQ(hud->opp_hand_views(), 1) << "the opponent's new card is missing until it lands";
    // Two own flights, 0.28 s apart, and the opponent's.
    frames(0.1);
    // At 0.1 s the first own card and the opponent's are in the air; the second own card starts at
    // 0.28 s and makes it three at 0.4 s.
    EXPECT_EQ(flying().size(), 2u);
    frames(0.3);
    EXPECT_EQ(flying().size(), 3u);
    // Halfway through its flight one's own card turns face up; the opponent's never does.
    for (CardView* v : flying()) {
        // A flight without a card is the opponent's: the view is not told which card it carries,
        // so it has no face to show.
        if (!v->card) {
            EXPECT_TRUE(v->face_down);
        }
    }
    frames(0.35);  // 0.75 s: the first has landed, the second is still in the air
    EXPECT_FALSE(hud->arriving(first));
    EXPECT_TRUE(hud->hand_view(hud->hand_index(first))->visible());
    EXPECT_TRUE(hud->arriving(second));
    EXPECT_EQ(hud->opp_arriving(), 0);
    EXPECT_EQ(hud->opp_hand_views(), 2);
    bool own_face_up = false;
    for (CardView* v : flying()) {
        if (v->card) own_face_up = own_face_up || !v->face_down;
        if (!v->card) {
            EXPECT_TRUE(v->face_down);
        }
    }
    // The second own card is the one still flying, about 0.47 s into its way and past the half, so
    // its face must be up.
    EXPECT_TRUE(own_face_up);
    frames(0.3);
    EXPECT_FALSE(hud->arriving(second));
    EXPECT_TRUE(hud->hand_view(hud->hand_index(second))->visible());
    EXPECT_TRUE(flying().empty());
    EXPECT_TRUE(named(ui.root(), "draw_flight").empty());
}

TEST_F(HudTest, ACardDrawnIntoAnEmptyHandOrAfterAChangeOfViewerShowsAtOnce) {
    deal({"Mago", "Cavalo", "Arqueiro"}, {}, {"Assassino", "Curandeira"}, {});
    make_hud();
    EXPECT_EQ(hud->hand_views(), 0);
    // With no card on show before it, the drawn one is treated like an opening hand and gets no
    // flight.
    gs->card_manager.draw_for_player(1);
    hud->refresh();
    EXPECT_EQ(hud->own_arriving(), 0);
    EXPECT_TRUE(hud->hand_view(0)->visible());
    // The other player takes the device: both hands show as they are.
    gs->card_manager.draw_for_player(2);
    gs->card_manager.draw_for_player(1);
    // Changed before refresh(), so one refresh meets new cards and a new viewer together. The new
    // cards must not be taken for draws to animate.
    hud->viewer = 2;
    hud->refresh();
    EXPECT_EQ(hud->own_arriving(), 0);
    EXPECT_EQ(hud->opp_arriving(), 0);
    // The opponent is now player 1, who started empty and drew twice.
    EXPECT_EQ(hud->opp_hand_views(), 2);
    frames(1.0);
    EXPECT_TRUE(flying().empty());
}

// Searches the whole tree, not just the windows, and counts hidden views too, so a hand that was
// built but made invisible is also found.
void face_up_cards(Widget& w, std::vector<std::string>& out) {
    if (auto* v = dynamic_cast<CardView*>(&w); v && v->card && !v->face_down && !w.free_queued())
        out.push_back(v->card->id);
    for (const auto& c : w.children()) face_up_cards(*c, out);
}

TEST_F(HudTest, TheHandOverCoverKeepsTheNextHandUnbuiltUntilContinue) {
    deal({"Mago", "Arqueiro"}, {"Arqueiro"}, {"Assassino", "Curandeira", "Cavaleiro"}, {"Curandeira", "Cavaleiro"});
    make_hud();
    ASSERT_EQ(hud->hand_views(), 1);
    bool continued = false;
    hud->viewer = 2;
    // The cover goes up before refresh(), so the refresh for the new viewer already finds it there
    // and holds the hand back.
    hud->show_pass_device(2, [&continued] { continued = true; });
    hud->refresh();
    ui.update();
    std::vector<std::string> shown;
    face_up_cards(ui.root(), shown);
    EXPECT_EQ(hud->hand_views(), 0);
    // The message is evaluated just when the check fails, and then the list has an entry, so
    // front() is not called on an empty one.
    EXPECT_TRUE(shown.empty()) << "a face-up card behind the cover: " << shown.front();
    tap(hud->pass_device_button());
    EXPECT_TRUE(continued);
    // No refresh() is called here: pressing the button has to build the hand itself.
    ASSERT_EQ(hud->hand_views(), 2);
    EXPECT_EQ(hud->hand_view(0)->card->id, "Curandeira");
    EXPECT_TRUE(hud->hand_view(1)->visible());
}

TEST_F(HudTest, ACarriedHandCardReportsItsStartItsWayAndItsEnd) {
    deal({"Mago", "Arqueiro"}, {"Arqueiro", "Mago"});
    make_hud();
    ASSERT_EQ(hud->hand_views(), 2);
    const CardPtr card = hud->hand_view(1)->card;
    std::vector<CardPtr> started, cancelled;
    std::vector<Vec2> moved;
    hud->hand_card_drag_started.connect([&](CardPtr c) { started.push_back(c); });
    hud->hand_card_drag_moved.connect([&](CardPtr c, Vec2 p) {
        if (c == card) moved.push_back(p);
    });
    hud->hand_card_drag_cancelled.connect([&](CardPtr c) { cancelled.push_back(c); });
    const Vec2 at = hud->hand_view(1)->canvas_rect().center();
    ui.touch_down(0, at);
    for (int i = 1; i <= 4; ++i) {
        // Four moves of 80 upward put the finger 320 above its start, the height the last report
        // must carry.
        ui.touch_move(0, at - Vec2(0, 80.f * static_cast<float>(i)));
        ui.update();
    }
    // Comparing with a list of one also catches a carry that reports its start again with each
    // move.
    ASSERT_EQ(started, std::vector<CardPtr>{card});
    ASSERT_FALSE(moved.empty());
    EXPECT_FLOAT_EQ(moved.back().y, at.y - 320.f);
    ui.cancel_touches();
    ui.update();
    EXPECT_EQ(cancelled, std::vector<CardPtr>{card}) << "a carry the system takes away ends";
}

TEST_F(HudTest, AHudLeftMidFlightTakesItsFlightsAlong) {
    deal({"Mago", "Cavalo", "Arqueiro"}, {"Mago"});
    make_hud();
    gs->card_manager.draw_for_player(1);
    hud->refresh();
    frames(0.2);
    ASSERT_EQ(flying().size(), 1u);
    hud->queue_free();
    // The fixture's destructor would otherwise queue the freed HUD a second time.
    hud = nullptr;
    // Longer than the flight had left, so whatever it still had on the scheduler comes due after
    // the HUD has gone.
    frames(1.0);
    EXPECT_TRUE(flying().empty());
}

TEST(ShowcaseBoardTest, FillsTheMenuBoardAfterItsFirstFrameAndHopsNowAndThen) {
    const auto dir = std::filesystem::temp_directory_path() / ("zatra_showcase_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block ends before the folder is removed, so the services and the board are
        // gone by then.
        GameServicesOptions o;
        o.data_dir = dir;
        o.open_audio = false;
        GameServices gs(std::move(o));
        Board3D board(gs, true);
        board.set_view_size({540, 700});
        ShowcaseBoard contents(gs, board);
        EXPECT_EQ(board.piece_count(), 0u);
        // A frame of the board comes first and after_frame() follows it; the contents are put in
        // on that first call, not in the constructor.
        board.update(1.0 / 60);
        contents.after_frame(1.0 / 60);
        ASSERT_TRUE(contents.filled());
        EXPECT_EQ(board.piece_count(), 6u);
        EXPECT_EQ(board.played_count(), 3u);
        EXPECT_TRUE(board.plaque_visible(1));
        EXPECT_FALSE(board.plaque_visible(2));
        // Units for the display only: the match knows none of them.
        EXPECT_TRUE(gs.game_manager.all_units().empty());
        // Keyed by tile, so two units on one tile would leave an entry short and fail the
        // comparison.
        std::map<Tile, int> owners;
        for (const UnitPtr& u : contents.units()) {
            owners[u->pos] = u->owner_id;
            const CharacterPiece* piece = board.get_piece(*u);
            ASSERT_NE(piece, nullptr);
            EXPECT_FALSE(piece->hp_label().visible);
            EXPECT_FALSE(piece->status_label().visible);
        }
        const std::map<Tile, int> expected{{{1, 1}, 1}, {{3, 0}, 1}, {{4, 2}, 1},
                                           {{2, 7}, 2}, {{4, 9}, 2}, {{1, 8}, 2}};
        EXPECT_EQ(owners, expected);
        // Idle motion: one piece steps forward, and back on its next turn.
        const UnitPtr first = contents.units().front();
        const float home_z = Board3D::tile_to_world(first->pos).z;
        auto z_after = [&](double seconds) {
            // Each call goes on from where the last one stopped, so the waits below add up.
            for (double t = 0; t < seconds; t += 1.0 / 60) {
                gs.scheduler.advance(1.0 / 60);
                board.update(1.0 / 60);
                contents.after_frame(1.0 / 60);
            }
            return board.get_piece(*first)->root().position.z;
        };
        // The front unit hops first, one tile towards smaller z. The extra second lets the hop
        // finish before its place is read.
        EXPECT_NEAR(z_after(ShowcaseBoard::HOP_EVERY + 1.0), home_z - 1.f, 1e-3f);
        // Six pieces take turns, so the front unit's next one is hop 7. Six more intervals reach
        // it, and that hop brings the piece home.
        EXPECT_NEAR(z_after(ShowcaseBoard::HOP_EVERY * 6), home_z, 1e-3f);
        EXPECT_GE(contents.hops(), 7);
        // Shake does nothing on the menu's board.
        board.shake(1.0f);
        EXPECT_EQ(board.shake_strength(), 0.f);
    }
    // With an error code, remove_all reports a failure instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zatra::test
