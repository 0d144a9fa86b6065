/*
 * Tests a single card widget: where its parts stand, which picture or colours it takes, what it
 * shows of a bound unit, and which signals a sequence of touches gives. Cards are made under
 * ui->root() through view, from an id, or bound, from a unit, and the parts are then looked up by
 * name and compared with tables of expected values. Whatever a card shows is built by setup, so
 * tests that change a unit or the language do so before a setup. Time passes only where a test
 * calls frame, which lets the press and flip tests place their checks at chosen moments.
 */
#include "../scenes/scene_fixture.hpp"
#include "data/cards/character_card.hpp"
#include "data/skins.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/ui_colors.hpp"

namespace zatra::test {
namespace {

using namespace gfx;
using T = UITheme;

class CardViewTest : public SceneTest {
protected:
    // The card belongs to the ui tree and stays there until the test ends or frees it, so several
    // cards of one test lie on top of each other. That does no harm where only their parts are
    // read; tests that send touches free a card before they add the next.
    CardView& view(const std::string& id, bool down = false, const std::string& skin = "") {
        auto* v = ui->root().add<CardView>(*gs);
        v->setup_id(id, down, skin);
        ui->update();
        return *v;
    }
    // The id must name a character card, as the unit is made from its character. The unit keeps
    // the card, which bound later hands to setup.
    std::shared_ptr<Unit> unit_for(const std::string& id) {
        auto cc = std::dynamic_pointer_cast<CharacterCard>(gs->card_manager.load_card(id));
        EXPECT_NE(cc, nullptr);
        auto u = std::make_shared<Unit>(cc->shared_character(), 1, Tile{2, 1});
        u->card = cc;
        return u;
    }
    // The unit is attached before setup, so that the face built there can show its values. Tests
    // therefore change the unit first and call this afterwards.
    CardView& bound(const std::shared_ptr<Unit>& u) {
        auto* v = ui->root().add<CardView>(*gs);
        v->unit = u;
        v->setup(u->card);
        ui->update();
        return *v;
    }
    // A null pointer or another kind of widget gives an empty string, so a part that is missing
    // shows up as a text that differs and not as a crash.
    static std::string text_of(const Widget* w) {
        if (auto* l = dynamic_cast<const Label*>(w)) return l->text();
        if (auto* r = dynamic_cast<const RichText*>(w)) return r->plain_text();
        return {};
    }
    // Searches depth first and returns the first match; the widget passed in is not itself
    // compared. Null gives null, so the result of element() can be passed on without a test of its
    // own.
    static const Widget* child_named(const Widget* w, const std::string& name) {
        if (!w) return nullptr;
        for (const auto& c : w->children()) {
            if (c->name == name) return c.get();
            if (const Widget* found = child_named(c.get(), name)) return found;
        }
        return nullptr;
    }
    // For widgets that are Panels with a style set, such as the frame, the boxes of the badges and
    // the plain back; the style is read through both pointers.
    static const StyleBox& style_of(const Widget* w) {
        auto* p = dynamic_cast<const Panel*>(w);
        EXPECT_NE(p, nullptr);
        return *p->style();
    }
};

TEST_F(CardViewTest, EveryElementOfAFaceStandsAtItsRectangle) {
    struct Case {
        const char* element;
        Rect tactician, other;
    };
    // An empty rectangle means that the element must not exist on that kind of card. The text
    // panel of a Tactician is 48 shorter, 106 against 154, so it ends at 358 and leaves room for
    // the badges that start at 362.
    const Case cases[] = {
        {"frame", {{0, 0}, {300, 420}}, {{0, 0}, {300, 420}}},
        {"name_band", {{14, 14}, {272, 50}}, {{14, 14}, {272, 50}}},
        {"art_box", {{20, 72}, {260, 168}}, {{20, 72}, {260, 168}}},
        {"art", {{30, 80}, {240, 152}}, {{30, 80}, {240, 152}}},
        {"category_tag", {{150, 214}, {138, 40}}, {{150, 214}, {138, 40}}},
        {"text_panel", {{14, 252}, {272, 106}}, {{14, 252}, {272, 154}}},
        {"card_text", {{24, 258}, {252, 94}}, {{24, 258}, {252, 142}}},
        {"attack_badge", {{16, 362}, {58, 48}}, {}},
        {"hp_badge", {{226, 362}, {58, 48}}, {}},
        {"cost_line", {{76, 372}, {148, 34}}, {}},
    };
    CardView& knight = view("Cavaleiro");
    CardView& mine = view("Mina");
    for (const Case& c : cases) {
        for (auto [v, want] : {std::pair{&knight, c.tactician}, std::pair{&mine, c.other}}) {
            Widget* w = v->element(c.element);
            // A width of 0 marks the empty rectangle from the table; nothing is left to measure
            // once the element is known to be absent.
            if (want.size.x == 0) {
                EXPECT_EQ(w, nullptr) << c.element << " only on a Tactician";
                continue;
            }
            ASSERT_NE(w, nullptr) << c.element;
            EXPECT_EQ(w->rect().pos, want.pos) << c.element;
            // Text may grow past its area (the card allows it); boxes keep their size.
            if (std::string(c.element) != "card_text") {
                EXPECT_EQ(w->rect().size, want.size) << c.element;
            }
        }
    }
    EXPECT_EQ(text_of(child_named(&knight, "name")), "CAVALEIRO");
    EXPECT_EQ(text_of(child_named(&mine, "category")), "FIELDER");
    // A Tactician's picture is tinted, any other card's is not.
    EXPECT_EQ(static_cast<TextureRect*>(knight.element("art"))->tint, T::PLAYER1.lightened(0.35f));
    // A default Color is the tint of a picture that is left as it is.
    EXPECT_EQ(static_cast<TextureRect*>(mine.element("art"))->tint, Color());
    const StyleBox& frame = style_of(knight.element("frame"));
    EXPECT_EQ(frame.bg, T::TACTICIAN_CARD_BORDER);
    EXPECT_EQ(frame.border, to_color(Skins::card_frame("classic")));
    EXPECT_EQ(frame.border_width, 7);
    EXPECT_EQ(frame.radius, 20);
}

TEST_F(CardViewTest, BacksFaceDownCardsAndBadInput) {
    PictureCache& pics = theme().pictures;
    struct Case {
        const char* what;
        std::string card_id;
        bool down;
        std::string skin;
        std::string back;  // the picture expected, "" for a face
    };
    // A back is expected in each row, though only three of them ask for a card that is face down:
    // no card and an unknown id lead there too. The skin picks the picture, an empty skin means
    // the equipped one, which is classic here, and a skin outside the catalogue gets the general
    // back.
    const Case cases[] = {
        {"no card", "", false, "ruby", "art/card_backs/back_ruby.png"},
        {"face down", "Mago", true, "emerald", "art/card_backs/back_emerald.png"},
        {"no definition", "NoSuchCard", false, "classic", "art/card_backs/back_classic.png"},
        {"skin outside the catalogue", "Mago", true, "no_such_skin", "art/ui/card_back.png"},
        {"equipped skin", "Mago", true, "", "art/card_backs/back_classic.png"},
    };
    for (const Case& c : cases) {
        // An empty id stands for no card at all, which view cannot express since it always sets an
        // id up; setup is then called directly with null, and without a ui update.
        CardView& v = c.card_id.empty() ? ui->root().add<CardView>(*gs)->setup(nullptr, c.down, c.skin)
                                        : view(c.card_id, c.down, c.skin);
        auto* back = dynamic_cast<TextureRect*>(v.element("back"));
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_EQ(back->texture(), pics.get(c.back)) << c.what;
        // The comparison above would also hold if both pictures were null, so the texture is
        // checked by itself.
        EXPECT_NE(back->texture(), nullptr) << c.what;
        EXPECT_EQ(back->rect(), (Rect{{0, 0}, {300, 420}})) << c.what;
        // The back is the only child: no part of a face lies under it.
        EXPECT_EQ(v.child_count(), 1) << c.what;
    }
    // A face in a skin outside the catalogue keeps the default frame colours.
    CardView& odd = view("Mina", false, "no_such_skin");
    EXPECT_EQ(style_of(odd.element("frame")).border, to_color(Skins::FALLBACK_FRAME));
    // A card whose picture is missing shows a placeholder letter on its art box.
    auto lost = gs->card_manager.load_card("Mealheiro")->clone();
    // The path is changed on a clone, so the card that load_card gave out keeps its own picture.
    lost->art_path = "art/cards/NoSuchPicture.png";
    auto* v = ui->root().add<CardView>(*gs);
    v->setup(lost);
    EXPECT_EQ(v->element("art"), nullptr);
    ASSERT_NE(v->element("art_placeholder"), nullptr);
    EXPECT_FALSE(text_of(v->element("art_placeholder")).empty());
    EXPECT_NE(v->element("art_box"), nullptr);

    // Without any back picture at all: a plain back in the frame colours, never a white box.
    pics.put(Skins::card_back_path("classic"), nullptr);
    // The null picture put into the cache stays there, which is why this part comes after the rows
    // that expect the classic back.
    CardView& plain = view("Mago", true, "classic");
    ASSERT_NE(plain.element("back"), nullptr);
    EXPECT_EQ(dynamic_cast<TextureRect*>(plain.element("back")), nullptr);
    EXPECT_EQ(style_of(plain.element("back")).border, to_color(Skins::card_frame("classic")));
    EXPECT_EQ(text_of(plain.element("back_mark")), "Z");
}

TEST_F(CardViewTest, TacticianStatsWithAndWithoutABoundUnit) {
    struct Case {
        const char* what;
        // Null means that the card is shown without a unit; otherwise it is applied to a new unit
        // before the card is built.
        std::function<void(Unit&)> change;
        std::string attack, hp;
        Color hp_color;
        Color attack_border;
        float attack_border_width;
        std::string cost_line;
        Color cost_color;
    };
    // Cavaleiro: 5 HP, 2 damage, movement 1, attack cost 1 (its stored definition).
    auto knight = gs->card_manager.load_card("Cavaleiro");
    // Refers into the card, which knight keeps alive after the pointer made by the cast is gone.
    const auto& d = std::dynamic_pointer_cast<CharacterCard>(knight)->character;
    // The HP texts in the table are written out with 5, while damage, movement and cost are taken
    // from the definition; a changed HP has to stop the test here.
    ASSERT_EQ(d.hp, 5);
    const std::string base_line = "MOV " + std::to_string(d.movement) + " · CUSTO " + std::to_string(d.attack_cost);
    // Without a unit the badge shows the plain HP, with one it shows current and maximum. A
    // current HP of -3 is shown as 0, and a bonus of 7 turns the maximum of 5 into 12 while the
    // current value stays 5. A raised attack changes the border of its badge, more movement the
    // colour of the cost line.
    const Case cases[] = {
        {"unbound", nullptr, std::to_string(d.damage), "5", T::POSITIVE.darkened(0.3f), T::GOLD_BRIGHT, 3, base_line,
         T::MANA},
        {"damaged", [](Unit& u) { u.current_hp = 1; }, std::to_string(d.damage), "1/5",
         T::hp_color(1, 5).darkened(0.3f), T::GOLD_BRIGHT, 3, base_line, T::MANA},
        {"dead", [](Unit& u) { u.current_hp = -3; }, std::to_string(d.damage), "0/5", T::hp_color(0, 5).darkened(0.3f),
         T::GOLD_BRIGHT, 3, base_line, T::MANA},
        {"raised attack", [](Unit& u) { u.bonus_damage_next_attack = 3; }, std::to_string(d.damage + 3), "5/5",
         T::hp_color(5, 5).darkened(0.3f), T::BUFF_TEXT, 5, base_line, T::MANA},
        {"faster", [](Unit& u) { u.permanent_extra_movement = 1; }, std::to_string(d.damage), "5/5",
         T::hp_color(5, 5).darkened(0.3f), T::GOLD_BRIGHT, 3,
         "MOV " + std::to_string(d.movement + 1) + " · CUSTO " + std::to_string(d.attack_cost), T::BUFF_TEXT},
        {"shackled", [](Unit& u) { u.movement_blocked_turns = 2; }, std::to_string(d.damage), "5/5",
         T::hp_color(5, 5).darkened(0.3f), T::GOLD_BRIGHT, 3, "PRESO · CUSTO " + std::to_string(d.attack_cost),
         T::MANA},
        {"more max hp", [](Unit& u) { u.max_hp_bonus = 7; }, std::to_string(d.damage), "5/12",
         T::hp_color(5, 12).darkened(0.3f), T::GOLD_BRIGHT, 3, base_line, T::MANA},
    };
    for (const Case& c : cases) {
        CardView* v;
        if (c.change) {
            auto u = unit_for("Cavaleiro");
            c.change(*u);
            v = &bound(u);
        } else {
            v = &view("Cavaleiro");
        }
        const Widget* attack = v->element("attack_badge");
        const Widget* hp = v->element("hp_badge");
        ASSERT_TRUE(attack && hp) << c.what;
        EXPECT_EQ(text_of(child_named(attack, "value")), c.attack) << c.what;
        EXPECT_EQ(text_of(child_named(attack, "caption")), "ATK") << c.what;
        EXPECT_EQ(style_of(child_named(attack, "box")).border, c.attack_border) << c.what;
        EXPECT_EQ(style_of(child_named(attack, "box")).border_width, c.attack_border_width) << c.what;
        EXPECT_EQ(text_of(child_named(hp, "value")), c.hp) << c.what;
        EXPECT_EQ(style_of(child_named(hp, "box")).bg, c.hp_color) << c.what;
        auto* line = static_cast<const RichText*>(v->element("cost_line"));
        EXPECT_EQ(line->plain_text(), c.cost_line) << c.what;
        EXPECT_EQ(line->default_color(), c.cost_color) << c.what;
        // The raised attack is the one change in the table that puts up a chip; the row is
        // recognised by its text, so renaming it means changing this line too.
        EXPECT_EQ(v->element("status_chip") != nullptr, std::string(c.what) == "raised attack") << c.what;
    }
    // A Healer's badge says what it does.
    CardView& healer = view("Curandeira");
    EXPECT_EQ(text_of(child_named(healer.element("attack_badge"), "caption")), "CURA");
    EXPECT_EQ(style_of(child_named(healer.element("attack_badge"), "box")).bg, T::POSITIVE.darkened(0.25f));
}

TEST_F(CardViewTest, UnitStatusChipAndToolBadge) {
    auto u = unit_for("Mago");
    u->bonus_damage_next_attack = 2;
    u->shield = 1;
    u->armor_buffs.push_back({3, -1});
    u->limited_reduction_charges = 2;
    u->tool_id = "ElmoDeCouro";
    CardView& v = bound(u);
    const Widget* chip = v.element("status_chip");
    ASSERT_NE(chip, nullptr);
    // The parts come in a fixed order, attack, shield, armour, helm, whatever the order in which
    // the unit got them.
    EXPECT_EQ(text_of(chip->child(0)), "+2 ATQ · ESCUDO 1 · ARMAD. 3 · ELMO 2");
    // Wrapped beside the tool badge rather than under it.
    EXPECT_LE(chip->rect().right(), 200.f);
    // A chip of one line is 30 high, as the small one below shows, so a greater height means that
    // the text was wrapped.
    EXPECT_GT(chip->rect().size.y, 30.f);
    auto plain = unit_for("Mago");
    plain->shield = 2;
    const Widget* small = bound(plain).element("status_chip");
    ASSERT_NE(small, nullptr);
    // Without a tool the chip may reach x = 204, past the 200 where a tool badge would begin.
    EXPECT_EQ(small->rect(), (Rect{{24, 76}, {180, 30}}));
    EXPECT_EQ(text_of(small->child(0)), "ESCUDO 2");
    ASSERT_NE(v.element("tool_badge"), nullptr);
    EXPECT_EQ(v.element("tool_badge")->rect(), (Rect{{200, 62}, {90, 90}}));
    // A tool without a badge picture shows none.
    u->tool_id = "PocaoDaFuria";
    CardView& other = bound(u);
    EXPECT_EQ(other.element("tool_badge"), nullptr);
    gs->loc.set_language("en");
    // A second setup on the same card keeps its unit, so the chip comes back with the same numbers
    // in the new language.
    other.setup(u->card);
    EXPECT_EQ(text_of(other.element("status_chip")->child(0)), "+2 ATK · SHIELD 1 · ARMOR 3 · HELM 2");
}

TEST_F(CardViewTest, BadgeValueSizesAndTextFitting) {
    // The size goes down with the length of the text: one or two characters stay at 30, four take
    // 21 and five take 18.
    EXPECT_EQ(CardView::badge_value_size("5"), 30);
    EXPECT_EQ(CardView::badge_value_size("12"), 30);
    EXPECT_EQ(CardView::badge_value_size("9/12"), 21);
    EXPECT_EQ(CardView::badge_value_size("12/12"), 18);
    struct Case {
        std::string text;
        Vec2 area;
        int want;
    };
    // The sizes agree with an estimate of half the font size for a letter's width and 1.22 times
    // the size for a line. For 127 letters at 20, a line holds 25.2, so 6 lines need 146.4 and 142
    // is too little; at 19 a line holds 26.5, and 5 lines take 115.9. At 126 letters the division
    // comes out at exactly 5, so 20 still fits.
    const Case cases[] = {
        {std::string(120, 'a'), {252, 142}, 20},   // 5 lines of 25.2 at 20: 122 <= 142
        {std::string(126, 'a'), {252, 142}, 20},   // just 5 lines still
        {std::string(127, 'a'), {252, 142}, 19},   // a sixth line at 20 does not fit
        {std::string(2000, 'a'), {252, 142}, 15},  // fits nowhere: the smallest
        {"a\nb\nc\nd\ne\nf", {252, 142}, 19},      // six paragraphs of one line: 6 x 19 x 1.22 = 139
        {"", {252, 94}, 20},
        {std::string(100, 'a'), {252, 94}, 19},  // 4 lines at 19 (26.5 a line): 92.7; at 20 they need 97.6
        {std::string(200, 'a'), {252, 94}, 15},  // 6 lines even at 15: 109.8, the smallest
    };
    // The last two arguments are the largest and the smallest size. The smallest is also the
    // answer when the text fits at no size, so a result of 15 does not prove that it fits; an
    // empty text gets the largest.
    for (const Case& c : cases)
        EXPECT_EQ(CardView::_fit_font_size(c.text, c.area, 20, 15), c.want) << c.text.substr(0, 20);
}

// Pointer sequences and the events they give, with drag on and off.
TEST_F(CardViewTest, PressHandlingTable) {
    // MARK does nothing to the card: it writes a bar into the log, which shows between which waits
    // an event came. CANCEL_TOUCH takes the press away without a release.
    enum Op { DOWN, MOVE, UP, WAIT, CANCEL_TOUCH, MARK };
    struct Step {
        Op op;
        float x = 0, y = 0;  // canvas point (the card spans 100..400 x 100..520)
        // Read by WAIT alone; the touch number below tells the fingers apart, 0 for the first and
        // 1 for the second.
        double seconds = 0;
        int touch = 0;
    };
    struct Case {
        const char* what;
        bool drag;
        std::vector<Step> steps;
        std::string want;
    };
    // The order of events matters as much as their presence. A plain release gives press- before
    // long-, while motion after a long press ends that first, so long- comes ahead of drag or
    // press-. Motion by 10, or by 15 and 10, starts no drag and is not reported, but motion by 30
    // does, and the move that starts a drag is reported as a move as well. Moves and releases
    // carry their x only.
    const std::vector<Case> cases = {
        {"tap", true, {{DOWN, 200, 200}, {WAIT, 0, 0, 0.2}, {UP, 200, 200}}, "press+ press- tap"},
        {"long press", true, {{DOWN, 200, 200}, {WAIT, 0, 0, 0.5}, {UP, 200, 200}}, "press+ long press- long-"},
        {"long press, then drag",
         true,
         {{DOWN, 200, 200}, {WAIT, 0, 0, 0.5}, {MOVE, 210, 200}, {MOVE, 240, 200}, {MOVE, 260, 210}, {UP, 260, 210}},
         "press+ long long- drag move(240) move(260) press- released(260)"},
        {"drag before 0.45 s",
         true,
         {{DOWN, 200, 200}, {MOVE, 200, 230}, {WAIT, 0, 0, 0.6}, {MOVE, 200, 250}, {UP, 200, 250}},
         "press+ drag move(200) move(200) press- released(200)"},
        {"small motion stays a tap", true, {{DOWN, 200, 200}, {MOVE, 215, 210}, {UP, 215, 210}}, "press+ press- tap"},
        {"release outside after a drag",
         true,
         {{DOWN, 200, 200}, {MOVE, 700, 900}, {UP, 900, 1500}},
         "press+ drag move(700) press- released(900)"},
        {"drag disabled: motion cancels the tap",
         false,
         {{DOWN, 200, 200}, {MOVE, 260, 200}, {UP, 260, 200}},
         "press+ press-"},
        {"drag disabled: long press then motion",
         false,
         {{DOWN, 200, 200}, {WAIT, 0, 0, 0.5}, {MOVE, 260, 200}, {UP, 260, 200}},
         "press+ long long- press-"},
        {"drag disabled: tap", false, {{DOWN, 200, 200}, {UP, 200, 200}}, "press+ press- tap"},
        {"a press taken away", true, {{DOWN, 200, 200}, {CANCEL_TOUCH}}, "press+ press-"},
        // A second finger on the card while the first holds it changes nothing; the first
        // finger's release is still a tap.
        {"a second press while the first is held",
         true,
         {{DOWN, 200, 200}, {DOWN, 300, 300, 0, 1}, {MOVE, 380, 450, 0, 1}, {UP, 380, 450, 0, 1}, {UP, 200, 200}},
         "press+ press- tap"},
        {"a second finger holds on past the long-press time",
         false,
         {{DOWN, 200, 200}, {DOWN, 300, 300, 0, 1}, {WAIT, 0, 0, 0.5}, {UP, 300, 300, 0, 1}, {UP, 200, 200}},
         "press+ long press- long-"},
        // Released at 0.3 s and pressed again at once: the first timer expires 0.15 s into
        // the second press and does nothing; the second fires 0.45 s after it began.
        {"second press while the first timer runs",
         true,
         {{DOWN, 200, 200},
          {WAIT, 0, 0, 0.3},
          {UP, 200, 200},
          {DOWN, 200, 200},
          {WAIT, 0, 0, 0.2},
          {MARK},
          {WAIT, 0, 0, 0.2},
          {MARK},
          {WAIT, 0, 0, 0.06},
          {MARK},
          {UP, 200, 200}},
         "press+ press- tap press+ | | long | press- long-"},
    };
    for (const Case& c : cases) {
        // Each row gets a card of its own, placed so that it covers the points named in Step.
        auto* v = ui->root().add<CardView>(*gs);
        v->setup_id("Mago");
        v->set_position({100, 100});
        v->set_interactive(true, c.drag);
        ui->update();
        std::string log;
        auto add = [&log](const std::string& s) { log += (log.empty() ? "" : " ") + s; };
        // The handlers only append to one string, so a single comparison checks which signals
        // came, how often and in what order.
        v->tapped.connect([&](CardView&) { add("tap"); });
        v->long_press_started.connect([&](CardView&) { add("long"); });
        v->long_press_ended.connect([&](CardView&) { add("long-"); });
        v->drag_started.connect([&](CardView&) { add("drag"); });
        v->drag_moved.connect([&](CardView&, Vec2 p) { add("move(" + std::to_string(static_cast<int>(p.x)) + ")"); });
        v->drag_released.connect(
            [&](CardView&, Vec2 p) { add("released(" + std::to_string(static_cast<int>(p.x)) + ")"); });
        v->press_changed.connect([&](CardView&, bool on) { add(on ? "press+" : "press-"); });
        for (const Step& s : c.steps) {
            switch (s.op) {
                case DOWN: ui->touch_down(s.touch, {s.x, s.y}); break;
                case MOVE: ui->touch_move(s.touch, {s.x, s.y}); break;
                case UP: ui->touch_up(s.touch, {s.x, s.y}); break;
                // The whole wait is passed in one call of frame, so a timer that runs out within
                // it fires during that call.
                case WAIT: frame(s.seconds); break;
                case MARK: add("|"); break;
                case CANCEL_TOUCH: {
                    InputEvent e;
                    e.type = EventType::CANCEL;
                    // Handed straight to the card rather than through the ui, so the event needs
                    // nothing but its type.
                    v->on_input(e);
                    break;
                }
            }
        }
        EXPECT_EQ(log, c.want) << c.what;
        // However a sequence ends, by release, drag or cancel, no press may be left over.
        EXPECT_FALSE(v->pressing()) << c.what;
        // The handlers refer to log and add, which live for one round, and the next card takes the
        // same place; so this one is removed before the round ends.
        v->queue_free();
        ui->update();
    }
}

TEST_F(CardViewTest, AStaleTimerSerialNeverFires) {
    auto* v = ui->root().add<CardView>(*gs);
    v->setup_id("Mago");
    v->set_interactive(true);
    ui->update();
    int longs = 0;
    v->long_press_started.connect([&](CardView&) { ++longs; });
    ui->touch_down(0, {100, 100});
    // Read after the touch went down, because the number belongs to the press that is now held.
    const int serial = v->press_serial();
    // The timer's handler is called directly, so no time has to pass. One less than the current
    // serial stands for a timer left over from an earlier press, which must not count for this
    // one.
    v->_on_long_press_timer(serial - 1);
    EXPECT_EQ(longs, 0);
    EXPECT_FALSE(v->long_fired());
    v->_on_long_press_timer(serial);
    EXPECT_EQ(longs, 1);
    ui->touch_up(0, {100, 100});
    // After the release even the right serial does nothing.
    v->_on_long_press_timer(serial);
    // The serial still matches here, so it is the ended press that keeps the handler from firing
    // again.
    EXPECT_EQ(longs, 1);
}

TEST_F(CardViewTest, InteractiveModesAndAScrollingList) {
    auto* v = ui->root().add<CardView>(*gs);
    v->setup_id("Mago");
    // A card takes no pointer input until it is made interactive. With drag it stops the events
    // for itself; without drag it passes them on, which is what lets the list below scroll under a
    // finger that went down on a card.
    EXPECT_EQ(v->mouse_filter(), MouseFilter::IGNORE);
    v->set_interactive(true);
    EXPECT_EQ(v->mouse_filter(), MouseFilter::STOP);
    v->set_interactive(true, false);
    EXPECT_EQ(v->mouse_filter(), MouseFilter::PASS);
    v->set_interactive(false);
    EXPECT_EQ(v->mouse_filter(), MouseFilter::IGNORE);
    v->queue_free();

    // A list of cards taller than its window: dragging over a card scrolls the list and the
    // card gives no tap; a tap on a card is still a tap.
    auto* scroll = ui->root().add<ScrollArea>(true, false);
    scroll->set_rect({{0, 0}, {1080, 800}});
    auto* column = scroll->add<VBox>(20.f);
    std::vector<CardView*> views;
    int taps = 0;
    for (int i = 0; i < 6; ++i) {
        auto* holder = column->add<Widget>();
        // The holder gives the column the card's size to lay out. Six cards of 420 with gaps of 20
        // make 2620, far more than the 800 of the window, so there is room to scroll.
        holder->set_custom_min_size(CardView::BASE_SIZE);
        auto* card = holder->add<CardView>(*gs);
        card->setup_id("Mina");
        card->set_interactive(true, false);
        card->tapped.connect([&](CardView&) { ++taps; });
        views.push_back(card);
    }
    ui->update();
    ui->touch_down(0, {150, 300});
    // The finger goes up by 200 in steps of 10 with a frame after each, as a real drag would. The
    // check asks for more than 150 of scroll, so it does not depend on the exact motion at which
    // scrolling begins.
    for (int y = 290; y >= 100; y -= 10) {
        ui->touch_move(0, {150, static_cast<float>(y)});
        frame();
    }
    ui->touch_up(0, {150, 100});
    frame();
    EXPECT_GT(scroll->scroll().y, 150.f);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(views[0]->pressing());
    // The rectangle is asked for after the scroll, so the tap lands where the second card is now
    // and not where it was laid out.
    ui->tap(views[1]->canvas_rect().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(CardViewTest, FlipKeepsTheScaleAndBuildsTheFaceHalfWay) {
    CardView& v = view("Mago", true);
    v.set_scale({0.6f, 0.6f});
    ASSERT_NE(v.element("back"), nullptr);
    v.flip_to_face_up();
    // Changes at once, although the back stays up for the first half of the animation; it tells
    // where the flip is going and not what is drawn.
    EXPECT_FALSE(v.face_down);
    // Counted once the flip has begun, so the checks below see only what the animation itself
    // builds.
    const int builds = v.builds();
    v.flip_to_face_up();  // a second call during the animation does nothing
    // At 0.1 s the card is still closing: it gets narrower in x alone and the back has not been
    // replaced.
    frame(0.1);
    EXPECT_LT(v.scale().x, 0.6f);
    EXPECT_NEAR(v.scale().y, 0.6f, 1e-6);
    EXPECT_EQ(v.builds(), builds);
    // This brings the time to 0.15 s, by when the face has been built, exactly once.
    frame(0.05);
    EXPECT_EQ(v.builds(), builds + 1);
    EXPECT_NE(v.element("frame"), nullptr);
    // Lets the opening half run to its end. The width has to come back to the 0.6 set before the
    // flip, not to 1, and with no further build, so the ignored second call left no animation
    // behind.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(v.pivot(), CardView::BASE_SIZE * 0.5f);
    EXPECT_NEAR(v.scale().x, 0.6f, 1e-5);
    EXPECT_NEAR(v.scale().y, 0.6f, 1e-5);
    EXPECT_EQ(v.builds(), builds + 1);
}

TEST_F(CardViewTest, DetailViewScalesAndTexts) {
    auto u = unit_for("Cavaleiro");
    // Below zero on purpose: the text must show 0/5, as the HP badge does.
    u->current_hp = -1;
    const auto helm = gs->card_manager.load_card("ElmoDeCouro");
    struct Case {
        const char* what;
        bool with_unit, with_extra;
        float scale_asked, scale_shown;
    };
    // With extra cards beside it the main card is held to 1.4, so 1.7 comes down while 1.2 is left
    // alone; without extras 1.7 stands.
    const Case cases[] = {
        {"extras cap the scale", true, true, 1.7f, 1.4f},
        {"without extras", true, false, 1.7f, 1.7f},
        {"a small scale stays", false, true, 1.2f, 1.2f},
    };
    for (const Case& c : cases) {
        // The detail view is never added to the ui, so it is checked as it was built, before any
        // layout or frame.
        auto detail = CardView::build_detail(*gs, u->card, c.scale_asked, c.with_unit ? u : nullptr,
                                             c.with_extra ? std::vector<CardPtr>{helm} : std::vector<CardPtr>{});
        EXPECT_EQ(detail->mouse_filter(), MouseFilter::IGNORE);
        std::vector<const CardView*> views;
        // Visits a parent before its children and siblings in order, which makes views[0] the main
        // card and views[1] the extra one.
        std::function<void(const Widget&)> walk = [&](const Widget& w) {
            if (auto* v = dynamic_cast<const CardView*>(&w)) views.push_back(v);
            for (const auto& ch : w.children()) walk(*ch);
        };
        walk(*detail);
        ASSERT_EQ(views.size(), c.with_extra ? 2u : 1u) << c.what;
        EXPECT_FLOAT_EQ(views[0]->scale().x, c.scale_shown) << c.what;
        EXPECT_EQ(views[0]->unit != nullptr, c.with_unit) << c.what;
        if (c.with_extra) {
            EXPECT_FLOAT_EQ(views[1]->scale().x, 1.0f) << c.what;
            EXPECT_EQ(views[1]->unit, nullptr);
            bool captioned = false;
            std::function<void(const Widget&)> look = [&](const Widget& w) {
                captioned = captioned || text_of(&w) == "TOOL EQUIPADA";
                for (const auto& ch : w.children()) look(*ch);
            };
            look(*detail);
            EXPECT_TRUE(captioned) << c.what;
        }
        const std::string text = text_of(child_named(detail.get(), "detail_text"));
        EXPECT_NE(text.find("HP: 5   Dano: "), std::string::npos) << text;
        EXPECT_NE(text.find("Custo Atq.: "), std::string::npos) << text;
        // The position is turned into a yes or no and compared with with_unit, so the line about
        // the current state must be there with a unit and missing without. The line checked above
        // keeps the card's own 5 HP in both cases.
        EXPECT_EQ(text.find("Agora: HP 0/5") != std::string::npos, c.with_unit) << text;
    }
    // A holder's corner pivot survives a new setup.
    auto* corner = ui->root().add<CardView>(*gs);
    // With centring left on, the pivot stands at the middle of the card, as the flip test finds
    // it. Two setups follow, so that one of them replaces a face that is already there.
    corner->set_pivot_centered(false);
    corner->set_pivot({0, 0});
    corner->setup_id("Mina");
    corner->setup_id("Mago");
    EXPECT_EQ(corner->pivot(), Vec2(0, 0));
    // Any other card: the face carries the text, the block is empty.
    auto other = CardView::build_detail(*gs, helm);
    EXPECT_EQ(text_of(child_named(other.get(), "detail_text")), "");
}

TEST_F(CardViewTest, ALanguageChangeNeedsOnlyANewSetup) {
    CardView& v = view("Mago");
    EXPECT_EQ(text_of(child_named(&v, "name")), "MAGO");
    gs->loc.set_language("en");
    // Setting the language does not redo the text here; the same card is set up again to get its
    // new name.
    v.setup(v.card);
    EXPECT_EQ(text_of(child_named(&v, "name")), "WIZARD");
    // Taken after the card has been set up, when its pictures are in the cache, so one more setup
    // may add no file read.
    const int reads = theme().pictures.file_reads();
    v.setup(v.card);
    EXPECT_EQ(theme().pictures.file_reads(), reads) << "pictures are read once";
}

}  // namespace
}  // namespace zatra::test
