/*
 * Builds the screen shown when a match ends. show_result throws away the previous content and
 * stacks a title, a near-miss line, the MVP card, both players' statistics, the rewards and the
 * buttons in one scrolling column. viewer() decides whose side the texts take, with 0 standing for
 * two players sharing the screen. Blocks appear one after another through growing pop_in delays.
 * The buttons only emit signals, so whoever owns the panel must connect to them to leave or
 * restart.
 */
#include "scenes/match/game_over_panel.hpp"

#include "data/arenas.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

using gfx::Color;
using gfx::Widget;

namespace {

// The format may hold at most two %d; with only one, the spare argument is ignored. Text beyond
// 199 bytes is cut off, and the cut could fall inside a multi-byte letter.
std::string fmt(const std::string& f, int a, int b = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, f.c_str(), a, b);
    return buf;
}

// Changes ASCII letters only. The bytes of accented UTF-8 letters lie outside a..z and pass
// through intact, so "José" becomes "JOSé".
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

int json_int(const OrderedJson& j, const char* key) {
    if (!j.is_object()) return 0;
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Counts up from 0 after `delay`.
void pop_in(UITheme& theme, Widget& w, double delay) {
    // Small and fully transparent from the start, so the widget keeps its place in the column but
    // stays unseen until the delay is over. It then grows from its middle, overshooting a little
    // before settling, while the shorter fade runs beside the growth.
    w.set_pivot_centered(true);
    w.set_scale({0.3f, 0.3f});
    w.set_modulate(Color(1, 1, 1, 0));
    auto& t = w.create_tween(theme.scheduler());
    t.interval(delay);
    w.tween_scale(t, {1, 1}, 0.45).trans(Trans::BACK).ease(Ease::OUT);
    t.parallel();
    w.tween_alpha(t, 1, 0.2);
}

}  // namespace

// Hidden and empty until show_result fills it.
GameOverPanel::GameOverPanel(GameServices& services) : services_(services) {
    name = "game_over";
    set_visible(false);
}

// Returns 0 when two people play on one device, as neither is "the" viewer; callers must test for
// 0 before comparing with the winner.
int GameOverPanel::viewer() const {
    const GameManager& gm = services_.game_manager;
    return gm.vs_ai || gm.online ? gm.local_player() : 0;
}

// Online names come from the match config, an object keyed by the player number as text ("1",
// "2"), with "?" when an entry is missing or not a string. Against the AI, player 1 is the person
// at the device, shown by profile name or as "You" if that is empty.
std::string GameOverPanel::player_name(int player) const {
    const GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    if (gm.online) {
        const auto& names = gm.match_config.find("names");
        if (names != gm.match_config.end() && names->is_object()) {
            auto it = names->find(std::to_string(player));
            if (it != names->end() && it->is_string()) return it->get<std::string>();
        }
        return "?";
    }
    if (gm.vs_ai)
        return player == 1 ? (services_.player_profile.player_name().empty() ? loc.t("Tu", "You")
                                                                             : services_.player_profile.player_name())
                           : loc.t("Rival (IA)", "Rival (AI)");
    return fmt(loc.t("Jogador %d", "Player %d"), player);
}

// Adds up the HP of the winner's units and gives a line only when the total is 3 or less,
// otherwise an empty string. Units with 2 and 1 HP give 3, so the loser reads "3 HP (2
// Tactician)".
std::string GameOverPanel::near_miss_text(int winner) const {
    const GameManager& gm = services_.game_manager;
    const Loc& loc = services_.loc;
    if (winner != 1 && winner != 2) return {};
    int hp = 0, units = 0;
    for (const UnitPtr& u : gm.get_units(winner)) {
        if (!u) continue;
        // Negative HP counts as 0, so an overkilled unit cannot lower the total of the others.
        hp += std::max(0, u->current_hp);
        ++units;
    }
    if (hp > 3) return {};
    const int me = viewer();
    // Tested before the winner, since with no single viewer the comparison below would fail and
    // pick the loser's text.
    if (me == 0) return loc.t("Que duelo renhido!", "What a close duel!");
    if (winner == me)
        return fmt(loc.t("VITÓRIA À JUSTA! Ficaste só com %d HP.", "CLUTCH WIN! You had only %d HP left."), hp);
    return fmt(loc.t("POR UM TRIZ! O rival ficou só com %d HP (%d Tactician). Mais uma tentativa!",
                     "SO CLOSE! The rival was down to %d HP (%d Tactician). One more try!"),
               hp, units);
}

// The match just played, kept as a replay, can be watched again from here.
void GameOverPanel::add_watch_replay(gfx::Widget& column) {
    // Without a recorded file there is nothing to play, so no button is added.
    if (services_.match_recorder.last_file().empty()) return;
    UITheme& theme = services_.ui_theme;
    auto watch =
        theme.make_button(services_.loc.t("VER REPETIÇÃO", "WATCH REPLAY"), UITheme::BUTTON_TEAL, {440, 100}, 34);
    watch->set_h_flags(gfx::SHRINK_CENTER);
    watch->pressed.connect([this] { watch_replay_pressed.emit(); });
    column.add_child(std::move(watch));
}

void GameOverPanel::show_result(int winner, const OrderedJson& rewards) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const GameManager& gm = services_.game_manager;
    // Makes the call repeatable: a second result replaces the first instead of being stacked under
    // it.
    clear_children();
    set_visible(true);
    // Takes the mouse input itself, so clicks do not reach what lies behind the panel.
    set_mouse_filter(gfx::MouseFilter::STOP);
    add<gfx::ColorRect>(Color(0, 0, 0, 0.82f))->fill_parent();
    auto* scroll = add<gfx::ScrollArea>(true, false);
    scroll->fill_parent();
    auto* col = scroll->add<gfx::VBox>(28.f);
    col->set_custom_min_size({1000, 0});
    col->set_h_flags(gfx::SHRINK_CENTER);

    const int me = viewer();
    const bool won = me != 0 && winner == me;
    // The winner's colour stays only on a shared screen; a single viewer gets the win or loss
    // colour instead.
    Color title_color = UITheme::player_color(winner);
    if (me != 0) {
        title_ = won ? loc.t("VITÓRIA!", "VICTORY!") : loc.t("DERROTA", "DEFEAT");
        title_color = won ? UITheme::POSITIVE : UITheme::HP_LOW;
    } else {
        title_ = fmt(loc.t("JOGADOR %d VENCE!", "PLAYER %d WINS!"), winner);
    }
    col->add<Widget>()->set_custom_min_size({0, 120});
    // Very large, but never past the panel's width ("JOGADOR 1 VENCE!" is wider than 1000 at 120).
    int title_size = 120;
    // Shrinks in steps of 4 until the text plus 36, twice the outline width, fits in 960. It stops
    // at 64 even if the text is still too wide, and without a font the size stays 120.
    if (theme.font)
        while (title_size > 64 && theme.font->measure(title_, static_cast<float>(title_size)) + 36.f > 960.f)
            title_size -= 4;
    auto title = theme.make_label(title_, title_size, title_color);
    title->set_outline(18, Color(0, 0, 0, 0.9f));
    pop_in(theme, *col->add_child(std::move(title)), 0);
    // On a shared screen somebody present has won, so the victory sound plays there too.
    services_.sfx.play(won || me == 0 ? "victory" : "defeat");

    const std::string near = near_miss_text(winner);
    if (!near.empty()) {
        auto line = theme.make_label(near, 34, UITheme::GOLD_BRIGHT);
        line->set_autowrap(true);
        pop_in(theme, *col->add_child(std::move(line)), 0.35);
    }

    // The most valuable tactician.
    const UnitStats mvp = gm.mvp();
    if (!mvp.empty()) {
        auto card = theme.make_panel(UITheme::SURFACE, UITheme::GOLD_BORDER, 5, 22);
        auto* box = card->add<gfx::VBox>(8.f);
        box->add_child(theme.make_label(loc.t("MVP DA PARTIDA", "MATCH MVP"), 30, UITheme::GOLD_BRIGHT));
        // The raw id is the fallback when the card cannot be loaded.
        std::string name = mvp.id;
        if (auto def = services_.card_manager.load_card(mvp.id)) name = def->get_display_name(loc);
        box->add_child(theme.make_label(upper(name), 48, UITheme::player_color(mvp.owner)));
        box->add_child(theme.make_label(
            player_name(mvp.owner) + "  ·  " +
                (mvp.alive ? loc.t("sobreviveu", "survived") : loc.t("caiu em combate", "fell in battle")),
            26, UITheme::TEXT_MUTED));
        auto* grid = box->add<gfx::GridContainer>(4, 20.f, 6.f);
        // Eight cells in a four-column grid make two rows, in this order. The score is rounded
        // down, so 12.9 shows as 12.
        const std::pair<std::string, int> cells[] = {
            {loc.t("ABATES", "KILLS"), mvp.kills},
            {loc.t("DANO", "DAMAGE"), mvp.damage},
            {loc.t("CURA", "HEALING"), mvp.healing},
            {loc.t("PASSOS", "STEPS"), mvp.steps},
            {"COINS", mvp.coins},
            {loc.t("ATAQUES", "ATTACKS"), mvp.attacks},
            {loc.t("SOFRIDO", "TAKEN"), mvp.damage_taken},
            {loc.t("PONTOS", "SCORE"), static_cast<int>(std::floor(GameManager::mvp_score(mvp)))},
        };
        for (const auto& [caption, value] : cells) {
            auto* cell = grid->add<gfx::VBox>(0.f);
            cell->set_h_flags(gfx::FILL | gfx::EXPAND);
            cell->add_child(theme.make_label(std::to_string(value), 44, UITheme::TEXT_PRIMARY));
            cell->add_child(theme.make_label(caption, 20, UITheme::TEXT_MUTED));
        }
        pop_in(theme, *col->add_child(std::move(card)), 0.5);
    }

    // Both players' statistics; the better value of a row stands out.
    auto table = theme.make_panel(UITheme::SURFACE.with_alpha(0.9f), UITheme::GOLD_BORDER, 3, 18);
    auto* grid = table->add<gfx::GridContainer>(3, 16.f, 8.f);
    // The grid has three columns and fills in call order, so each row needs exactly three calls:
    // caption, player 1, player 2. The returned widget is the label itself, which the rows below
    // rely on for their cast.
    auto cell = [&](const std::string& text, Color color, gfx::HAlign align) {
        auto l = theme.make_label(text, 28, color, align);
        l->set_h_flags(gfx::FILL | gfx::EXPAND);
        return grid->add_child(std::move(l));
    };
    cell(loc.t("ESTATÍSTICAS", "STATS"), UITheme::GOLD_BRIGHT, gfx::HAlign::LEFT);
    cell(upper(player_name(1)), UITheme::PLAYER1, gfx::HAlign::CENTER);
    cell(upper(player_name(2)), UITheme::PLAYER2, gfx::HAlign::CENTER);
    // A pointer to member lets one loop read the same statistic from both players; a new row needs
    // only an entry in the table below.
    struct Row {
        std::string caption;
        int PlayerStats::*field;
        bool higher_better;
    };
    const Row rows[] = {
        {loc.t("Dano causado", "Damage dealt"), &PlayerStats::damage, true},
        {loc.t("Abates", "Kills"), &PlayerStats::kills, true},
        {loc.t("Cura", "Healing"), &PlayerStats::healing, true},
        {loc.t("Passos", "Steps"), &PlayerStats::steps, true},
        {loc.t("Coins gastas", "Coins spent"), &PlayerStats::coins, false},
        {loc.t("Ataques", "Attacks"), &PlayerStats::attacks, true},
        {loc.t("Cartas jogadas", "Cards played"), &PlayerStats::cards, true},
        {loc.t("Tacticians desdobrados", "Tacticians deployed"), &PlayerStats::deployed, true},
        {loc.t("Tacticians perdidos", "Tacticians lost"), &PlayerStats::lost, false},
        {loc.t("Dano de minas/bombas", "Mine/bomb damage"), &PlayerStats::hazard_damage, true},
        {loc.t("Turnos", "Turns"), &PlayerStats::turns, true},
    };
    for (const Row& r : rows) {
        cell(r.caption, UITheme::TEXT_MUTED, gfx::HAlign::LEFT);
        const int a = gm.stats().player(1).*r.field, b = gm.stats().player(2).*r.field;
        for (int p = 1; p <= 2; ++p) {
            const int mine = p == 1 ? a : b, other = p == 1 ? b : a;
            // The comparison is strict, so a tie highlights neither side. Where less is better the
            // smaller value wins: with 12 and 9 coins spent, the 9 turns gold.
            const bool better = r.higher_better ? mine > other : mine < other;
            auto* l = static_cast<gfx::Label*>(
                cell("0", better ? UITheme::GOLD_BRIGHT : UITheme::TEXT_PRIMARY, gfx::HAlign::CENTER));
            theme.count_to(*l, 0, mine, 0.6);
        }
    }
    col->add_child(std::move(table));

    // What the match paid.
    if (rewards.is_object() && !rewards.empty()) {
        auto panel = theme.make_panel(UITheme::SURFACE, UITheme::GOLD_BORDER, 4, 20);
        auto* box = panel->add<gfx::VBox>(10.f);
        box->add_child(theme.make_label(loc.t("RECOMPENSAS", "REWARDS"), 40, UITheme::GOLD_BRIGHT));
        auto* row = box->add<gfx::HBox>(40.f);
        row->set_h_flags(gfx::SHRINK_CENTER);
        // Gold must stay first, because the loop below gives the coin mark to the first counter
        // only.
        std::vector<std::pair<std::string, int>> counters = {{loc.t("OURO", "GOLD"), json_int(rewards, "gold_delta")}};
        if (rewards.value("ranked", false))
            counters.emplace_back(loc.t("PONTOS DE LIGA", "LEAGUE POINTS"),
                                  json_int(rewards, "rank_points") - json_int(rewards, "rank_before"));
        else
            counters.emplace_back(loc.t("TROFÉUS", "TROPHIES"), json_int(rewards, "trophy_delta"));
        if (rewards.contains("xp_delta")) counters.emplace_back("XP", json_int(rewards, "xp_delta"));
        bool first = true;
        for (const auto& [caption, value] : counters) {
            auto* c = row->add<gfx::VBox>(0.f);
            auto* number = static_cast<gfx::Label*>(c->add_child(theme.make_label("0", 56, UITheme::MANA)));
            c->add_child(theme.make_label(caption, 22, UITheme::TEXT_MUTED));
            auto& t = number->create_tween(services_.scheduler);
            // Plain copies for the callback, which runs long after this loop has ended; a lambda
            // could not capture the structured binding itself before C++20.
            const int v = value;
            const bool gold = first;
            // The panel starts to appear at 0.9 seconds, so the counting begins once it can be
            // seen. "%+d" writes the sign, so a loss reads as -10 and a gain as +10.
            t.interval(1.0);
            t.callback([&theme, number, v, gold] { theme.count_to(*number, 0, v, 1.0, "%+d", gold ? "coin" : ""); });
            first = false;
        }
        const int next = Arenas::next_threshold(services_.player_profile.trophies());
        // Ranked matches pay no trophies here, so the distance is left out for them, as it is when
        // no positive threshold comes back. With the next one at 400, 350 trophies give "Only 50
        // trophies to go!" and 300 give "100 trophies to go".
        if (!rewards.value("ranked", false) && next > 0) {
            const int missing = next - services_.player_profile.trophies();
            box->add_child(
                theme.make_label(missing <= 60 ? fmt(loc.t("Só faltam %d troféus!", "Only %d trophies to go!"), missing)
                                               : fmt(loc.t("Faltam %d troféus", "%d trophies to go"), missing),
                                 26, UITheme::TEXT_PRIMARY));
        }
        pop_in(theme, *col->add_child(std::move(panel)), 0.9);
    } else if (me == 0) {
        // Reached only without rewards on a shared screen; an online or AI match without rewards
        // shows nothing in this place.
        col->add_child(theme.make_label(loc.t("Partida local — sem recompensas.", "Local match — no rewards."), 30,
                                        UITheme::TEXT_MUTED));
    }

    auto* buttons = col->add<gfx::HBox>(24.f);
    buttons->set_h_flags(gfx::SHRINK_CENTER);
    // An online match offers no replaying from here, only the way back to the menu.
    if (!gm.online) {
        auto again = theme.make_button(loc.t("JOGAR NOVAMENTE", "PLAY AGAIN"), UITheme::BUTTON_GOLD, {440, 110}, 36);
        again->set_text_color(gfx::Button::State::NORMAL, UITheme::BOARD_FRAME);
        theme.make_cta(*again);
        again->pressed.connect([this] { play_again_pressed.emit(); });
        buttons->add_child(std::move(again));
    }
    auto back = theme.make_button(loc.t("VOLTAR AO MENU", "BACK TO MENU"), UITheme::BUTTON_GREY, {440, 110}, 36);
    back->pressed.connect([this] { back_to_menu_pressed.emit(); });
    buttons->add_child(std::move(back));
    add_watch_replay(*col);
    col->add<Widget>()->set_custom_min_size({0, 80});

    // The whole panel fades in from transparent each time, independently of the delays of the
    // blocks inside it.
    set_modulate(Color(1, 1, 1, 0));
    auto& t = create_tween(services_.scheduler);
    tween_alpha(t, 1, 0.3);
}

}  // namespace zatra
