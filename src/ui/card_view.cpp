/*
 * Draws a card as a tree of named child widgets on a BASE_SIZE canvas and turns touches on it into
 * signals. setup() stores the card, side and skin, then _build() drops the old children and makes
 * the back or the face. The face takes live numbers from `unit` when one is bound, so `unit` has
 * to be set before setup(). Touches go from on_input() to press(), motion(), release() or
 * drop_press(), which share the press flags and the press serial. build_detail() puts scaled-up
 * views of this same class above a block of text.
 */
#include "ui/card_view.hpp"

#include "data/cards/character_card.hpp"
#include "data/skins.hpp"
#include "engine/gfx/viewport.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/game_services.hpp"
#include "ui/ui_colors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// Upper case for the letters a card name can hold (ASCII and Latin-1: "POÇÃO").
std::string upper(const std::string& text) {
    std::u32string cps = utf8_decode(text);
    for (char32_t& c : cps) {
        if (c >= U'a' && c <= U'z') c -= 32;
        // Latin-1 small letters lie 32 above their capitals: ç (E7) becomes Ç (C7). F7 is the
        // division sign, and FF (ÿ) has its capital outside Latin-1, so both stay as they are.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
    }
    return utf8_encode(cps);
}

// Counts code points, not bytes, so an accented letter in UTF-8 counts once.
std::size_t char_count(std::string_view text) { return utf8_decode(text).size(); }

// A rounded box of its own, for the elements that are only a box.
std::unique_ptr<Panel> box(Color fill, Color border = Color(0, 0, 0, 0), int border_width = 0, int radius = 0) {
    auto p = std::make_unique<Panel>(T::flat_style(fill, border, border_width, radius));
    p->set_mouse_filter(MouseFilter::IGNORE);
    return p;
}

}  // namespace

// The card has no children until setup() builds them, and it ignores touches until
// set_interactive() turns them on.
CardView::CardView(GameServices& services) : services_(services) {
    set_size(BASE_SIZE);
    set_custom_min_size(BASE_SIZE);
    set_pivot_centered(true);
    set_mouse_filter(MouseFilter::IGNORE);
}

CardView::~CardView() = default;

CardView& CardView::setup(CardPtr new_card, bool down, const std::string& skin_id) {
    card = std::move(new_card);
    face_down = down;
    // An empty skin id means the card skin the player has equipped, read now: equipping another
    // one later changes this card only at its next setup.
    skin = skin_id.empty() ? services_.player_profile.equipped(Skins::TYPE_CARD) : skin_id;
    // An unknown skin is reported but still kept in `skin`, and the Skins lookups below receive it
    // as it is. The "skin:", "card:" and "art:" prefixes keep the three kinds of report from
    // sharing a key.
    if (!Skins::exists(Skins::TYPE_CARD, skin) && services_.ui_theme.pictures.first_time("skin:" + skin)) {
        std::fprintf(stderr, "zatra: card skin '%s' is not in the catalogue; drawing the common back and frame\n",
                     skin.c_str());
    }
    _build();
    return *this;
}

CardView& CardView::setup_id(const std::string& card_id, bool down, const std::string& skin_id) {
    CardPtr def = services_.card_manager.load_card(card_id);
    if (!def && services_.ui_theme.pictures.first_time("card:" + card_id))
        std::fprintf(stderr, "zatra: no card definition for '%s'; drawing the card back\n", card_id.c_str());
    // A missing definition is passed on as null, and _build() then draws the back even when `down`
    // is false.
    return setup(std::move(def), down, skin_id);
}

// Searches the direct children only and returns the first match. The "name" label, for one, sits
// inside "name_clip" and is not found from here.
Widget* CardView::element(const std::string& element_name) const {
    for (const auto& c : children())
        if (c->name == element_name) return c.get();
    return nullptr;
}

// The card owns the widget; the pointer returned is good only until the next _build() clears the
// children.
Widget* CardView::place(std::unique_ptr<Widget> w, const Rect& r, const std::string& element_name) {
    w->name = element_name;
    Widget* raw = add_child(std::move(w));
    raw->set_rect(r);
    return raw;
}

void CardView::_build() {
    clear_children();
    // The pivot stays where the holder put it (the centre unless moved to a corner), so a
    // flip or a new setup never shifts a card that is scaled about its top-left.
    set_size(BASE_SIZE);
    // Only build_face() sets this again, so it stays 0 while the back shows.
    text_size_ = 0;
    ++builds_;
    if (face_down || !card)
        build_back();
    else
        build_face();
}

void CardView::build_back() {
    UITheme& theme = services_.ui_theme;
    const std::string path = Skins::card_back_path(skin);
    if (TextureRef tex = theme.pictures.get(path)) {
        place(std::make_unique<TextureRect>(tex, Stretch::SCALE), local_rect(), "back");
        return;
    }
    // No picture at all: a plain back in the frame colours, never an empty box.
    const Color frame = to_color(Skins::card_frame(skin)), light = to_color(Skins::card_frame_light(skin));
    place(box(T::SURFACE, frame, 7, 20), local_rect(), "back");
    place(box(T::SURFACE_LIGHT, light, 3, 14), {{34, 50}, {232, 320}}, "back_inner");
    auto mark = theme.make_label("Z", 120, light);
    place(std::move(mark), {{34, 50}, {232, 320}}, "back_mark");
}

void CardView::build_face() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const CardBase::Category category = card->get_category();
    const Color accent = T::category_color(category);
    const Color frame = to_color(Skins::card_frame(skin)), light = to_color(Skins::card_frame_light(skin));
    // The card's type, not its category, makes it a character card: that decides the tint of the
    // picture, the text area and whether the stats are added.
    const auto* cc = dynamic_cast<const CharacterCard*>(card.get());
    const bool tactician = cc != nullptr;

    // The calls to place() run from the bottom layer to the top one. This box fills the whole
    // card, so it has to come first or it would cover the rest.
    place(box(accent, frame, 7, 20), local_rect(), "frame");
    place(box(T::SURFACE, frame.darkened(0.2f), 2, 10), NAME_BAND, "name_band");

    // The name is centred in the band and cut at its edges when it is wider.
    auto* clip = place(std::make_unique<Widget>(), NAME_BAND, "name_clip");
    clip->set_mouse_filter(MouseFilter::IGNORE);
    clip->set_clip_children(true);
    auto name = theme.make_label(upper(card->get_display_name(loc)), NAME_SIZE, light);
    name->name = "name";
    Label* name_label = clip->add_child(std::move(name));
    // A name wider than the band is set smaller (down to NAME_SMALLEST) before it is cut,
    // so that a long name reads whole.
    const float room = NAME_BAND.size.x - 8;
    // The label starts at NAME_SIZE, so each turn sets the next smaller size and measures again.
    // The loop ends at NAME_SMALLEST even if the name is still too wide.
    for (int size = NAME_SIZE; size > NAME_SMALLEST && name_label->min_size().x > room; --size)
        name_label->set_font_size(static_cast<float>(size - 1));
    // A name still wider than the band keeps its full width and starts left of the band, so both
    // ends are cut equally. With a band of 200 and a name of 240, x is -20.
    const float width = std::max(NAME_BAND.size.x, name_label->min_size().x);
    name_label->set_rect({{(NAME_BAND.size.x - width) * 0.5f, 0}, {width, NAME_BAND.size.y}});

    place(box(T::TILE_LIGHT.darkened(0.08f), frame, 3, 10), {{20, 72}, {260, 168}}, "art_box");
    const Rect art_rect{{30, 80}, {240, 152}};
    // An empty path and a picture that can't be had both lead to the placeholder, but only the
    // empty path is reported here.
    TextureRef art = card->art_path.empty() ? nullptr : theme.pictures.get(card->art_path);
    if (art) {
        auto pic = std::make_unique<TextureRect>(art, Stretch::KEEP_ASPECT_CENTERED);
        if (tactician) pic->tint = T::PLAYER1.lightened(0.35f);
        place(std::move(pic), art_rect, "art");
    } else {
        if (card->art_path.empty() && theme.pictures.first_time("art:" + card->id))
            std::fprintf(stderr, "zatra: card '%s' names no picture; drawing a placeholder\n", card->id.c_str());
        // The category's initial on the art box, in the card's accent.
        std::string initial = upper(card->get_display_name(loc)).substr(0, 1);
        if (initial.empty()) initial = "?";
        place(theme.make_label(initial, 110, accent.lightened(0.2f)), art_rect, "art_placeholder");
    }

    // The tag hangs over the lower edge of the art box: it runs from y 214 to 254 and the box ends
    // at 240. It is therefore placed after the box and the picture.
    auto* tag = place(std::make_unique<Panel>(), {{150, 214}, {138, 40}}, "category_tag");
    {
        StyleBox s;
        s.bg = accent.lightened(0.3f);
        s.border = light;
        s.border_width = 3;
        s.radius = 12;
        s.shadow = Color(0, 0, 0, 0.5f);
        s.shadow_size = 5;
        s.shadow_offset = {0, 3};
        s.content = Margins::all(3);
        // place() returns a plain Widget pointer; the cast holds because the widget was made as a
        // Panel just above.
        static_cast<Panel*>(tag)->set_style(make_style(s));
        tag->set_mouse_filter(MouseFilter::IGNORE);
        auto label = theme.make_label(CardBase::category_name(category), 22, Color(1, 1, 1, 1));
        label->set_outline(6, Color(0, 0, 0, 0.6f));
        label->name = "category";
        tag->add_child(std::move(label));
    }

    const Vec2 area = tactician ? TACTICIAN_TEXT_AREA : TEXT_AREA;
    // The panel starts 6 above the text and is 12 taller, which leaves a margin of 6 above and
    // below whichever area was chosen.
    place(box(T::SURFACE.with_alpha(0.92f), Color(0, 0, 0, 0), 0, 10), {{14, 252}, {272, area.y + 12}}, "text_panel");
    const std::string text = card->get_card_text(loc);
    // The fit counts characters, so it is given the plain text before bold_numbers() has worked on
    // it.
    text_size_ = _fit_font_size(text, area, TEXT_LARGEST, TEXT_SMALLEST);
    auto rich = theme.make_rich(T::bold_numbers(text), text_size_, T::TEXT_PRIMARY, true);
    place(std::move(rich), {{24, 258}, area}, "card_text");

    if (cc) add_stats(*cc);
}

void CardView::add_stats(const CharacterCard& cc) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const CharacterData& data = cc.character;
    // These start as the printed values of the card and are replaced by the unit's current ones
    // when a unit is bound. Without a unit the comparisons below find no difference and the normal
    // colours stay.
    int attack = data.damage, movement = data.movement, cost = data.attack_cost;
    std::string hp_text = std::to_string(data.hp);
    Color hp_color = T::POSITIVE.darkened(0.3f);
    bool raised = false, shackled = false;
    if (unit) {
        const CombatManager& combat = services_.combat_manager;
        attack = combat.attack_power(*unit);
        // Only an attack above the printed one is marked; a lowered one shows its number in the
        // usual colours.
        raised = attack > data.damage;
        // Health below zero is shown as 0, so a unit at -3 of 20 reads "0/20".
        const int current = std::max(0, unit->current_hp), max_hp = unit->effective_max_hp();
        hp_text = format_text("%d/%d", current, max_hp);
        hp_color = T::hp_color(current, max_hp).darkened(0.3f);
        movement = unit->effective_movement();
        cost = combat.get_attack_cost(*unit);
        shackled = unit->movement_blocked_turns > 0;
    }
    const bool healer = data.is_healer();
    const Color attack_fill = healer ? T::POSITIVE.darkened(0.25f) : T::DAMAGE_TEXT.darkened(0.25f);
    _add_badge({16, 362}, std::to_string(attack), healer ? loc.t("CURA", "HEAL") : "ATK", attack_fill,
               raised ? T::BUFF_TEXT : T::GOLD_BRIGHT, raised ? 5.f : 3.f);
    // The badge has to be renamed before the next one is added. element() returns the first match,
    // so the second search would otherwise find the attack badge again and leave the HP badge
    // unnamed.
    if (Widget* b = element("badge")) b->name = "attack_badge";
    _add_badge({226, 362}, hp_text, "HP", hp_color, T::GOLD_BRIGHT, 3.f);
    if (Widget* b = element("badge")) b->name = "hp_badge";

    const std::string line =
        shackled ? format_text("%s · %s %d", loc.t("PRESO", "SHACKLED").c_str(), loc.t("CUSTO", "COST").c_str(), cost)
                 : format_text("%s %d · %s %d", "MOV", movement, loc.t("CUSTO", "COST").c_str(), cost);
    // Here a change in either direction is coloured, unlike the attack badge, which marks only a
    // raise.
    const bool differs = movement != data.movement || cost != data.attack_cost;
    auto rich = theme.make_rich(T::bold_numbers(line), 18, differs ? T::BUFF_TEXT : T::MANA, true);
    place(std::move(rich), {{76, 372}, {148, 34}}, "cost_line");

    // Comes last so that the chip and the tool badge lie over the art.
    if (unit) _add_unit_status();
}

// Needs a bound unit; add_stats() checks that before the call. An effect gets a tag only while its
// value is above zero, so a unit with no effects gets no chip.
void CardView::_add_unit_status() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    std::vector<std::string> tags;
    if (unit->bonus_damage_next_attack > 0)
        tags.push_back(format_text("+%d %s", unit->bonus_damage_next_attack, loc.t("ATQ", "ATK").c_str()));
    if (unit->shield > 0) tags.push_back(format_text("%s %d", loc.t("ESCUDO", "SHIELD").c_str(), unit->shield));
    if (unit->total_armor() > 0)
        tags.push_back(format_text("%s %d", loc.t("ARMAD.", "ARMOR").c_str(), unit->total_armor()));
    if (unit->limited_reduction_charges > 0)
        tags.push_back(format_text("%s %d", loc.t("ELMO", "HELM").c_str(), unit->limited_reduction_charges));
    if (!tags.empty()) {
        std::string joined;
        for (const auto& t : tags) joined += (joined.empty() ? "" : " · ") + t;
        // The chip is 180 wide; a longer list widens it over the art box (clear of a tool
        // badge) and then wraps.
        auto label = theme.make_label(joined, 17, Color(1, 1, 1, 1));
        label->set_outline(2, Color(0, 0, 0, 0.6f));
        const float room = unit->has_tool() ? 172.f : 252.f;
        const float width = std::clamp(label->min_size().x + 16.f, 180.f, room);
        if (label->min_size().x + 16.f > room) label->set_autowrap(true);
        // The text is measured at the width left inside the chip: 12 off for the two side margins,
        // then 6 added for the top and bottom ones. These match the content margins set below, so
        // a change to one needs the other.
        const float height = std::max(30.f, label->min_size(width - 12.f).y + 6.f);
        auto* chip =
            place(box(Color(0, 0, 0, 0.62f), Color(0, 0, 0, 0), 0, 8), {{24, 76}, {width, height}}, "status_chip");
        static_cast<Panel*>(chip)->style()->content = Margins{6, 3, 6, 3};
        chip->add_child(std::move(label));
    }
    if (unit->has_tool()) {
        // Not every tool has a badge picture; one without shows none, which is no fault.
        const std::string path = "art/tool_badges/" + unit->tool_id + ".png";
        if (TextureRef badge = theme.pictures.readable(path) ? theme.pictures.get(path) : nullptr)
            place(std::make_unique<TextureRect>(badge, Stretch::KEEP_ASPECT_CENTERED), {{200, 62}, {90, 90}},
                  "tool_badge");
    }
}

int CardView::badge_value_size(const std::string& value) {
    // Longer values get smaller type to stay within the 58 wide badge: "12" is set at 30, "8/9" at
    // 21 and "10/12", with five characters, at 18.
    const std::size_t n = char_count(value);
    return n <= 2 ? 30 : n <= 4 ? 21 : 18;
}

// Adds a holder named "badge" with the box, the value and the caption as its children. The name is
// the same for each badge, so the caller renames it.
void CardView::_add_badge(Vec2 at, const std::string& value, const std::string& caption, Color fill, Color border,
                          float border_width) {
    UITheme& theme = services_.ui_theme;
    // A plain holder: the value and caption strips reach beyond the box, where the card puts them.
    auto* holder = place(std::make_unique<Widget>(), {at, {58, 48}}, "badge");
    holder->set_mouse_filter(MouseFilter::IGNORE);
    Widget* panel = holder->add_child(box(fill, border, static_cast<int>(border_width), 24));
    panel->name = "box";
    panel->set_rect({{0, 0}, {58, 48}});
    auto v = std::make_unique<Label>(theme.font_bold, value, static_cast<float>(badge_value_size(value)));
    v->set_color(Color(1, 1, 1, 1));
    v->set_h_align(HAlign::CENTER);
    v->set_v_align(VAlign::CENTER);
    v->set_outline(2, Color(0, 0, 0, 0.5f));
    v->set_mouse_filter(MouseFilter::IGNORE);
    v->name = "value";
    // The strip runs from -2 to 36, so the number is centred at 17 and not at the box's middle,
    // 24. That leaves the lower part to the caption, which runs from 30 to 46.
    holder->add_child(std::move(v))->set_rect({{0, -2}, {58, 38}});
    auto c = theme.make_label(caption, 11, T::TEXT_PRIMARY);
    c->set_outline(2, Color(0, 0, 0, 0.6f));
    c->name = "caption";
    holder->add_child(std::move(c))->set_rect({{0, 30}, {58, 16}});
}

// Estimates the size without measuring glyphs: a character is taken as half the font size wide and
// a line as 1.22 times the size high. For 100 characters in 240 by 90, size 19 gives 4 lines and
// 92.7, too high; size 18 gives 4 lines and 87.8, so 18 is returned.
int CardView::_fit_font_size(const std::string& text, Vec2 area, int largest, int smallest) {
    std::vector<std::size_t> paragraphs;
    std::size_t run = 0;
    for (char32_t c : utf8_decode(text)) {
        if (c == U'\n') {
            paragraphs.push_back(run);
            run = 0;
        } else {
            ++run;
        }
    }
    // The last paragraph has no line break after it and is added here. Empty text gives one
    // paragraph of length 0.
    paragraphs.push_back(run);
    for (int s = largest; s >= smallest; --s) {
        const double per_line = std::max(1.0, area.x / (s * 0.5));
        double lines = 0;
        // An empty paragraph still takes a line: "a", a blank line and "b" count as three.
        for (std::size_t n : paragraphs) lines += std::max(1.0, std::ceil(static_cast<double>(n) / per_line));
        if (lines * s * 1.22 <= area.y) return s;
    }
    // Nothing fitted, so the text may run beyond the area at this size.
    return smallest;
}

// ---- flip

void CardView::flip_to_face_up() {
    if (!face_down) return;
    // Set at once, not at the end, so a second call during the flip does nothing. The children
    // still show the back until the callback rebuilds them.
    face_down = false;
    Tween& t = create_tween(services_.scheduler);
    tween_scale(t, {0.f, scale().y}, 0.14).trans(Trans::SINE);
    t.callback([this] {
        // The width is 0 at this moment, so the change of children isn't seen.
        _build();
        // Back to the vertical scale the card has now, so a card at any uniform scale keeps it.
        Tween& back = create_tween(services_.scheduler);
        tween_scale(back, {scale().y, scale().y}, 0.16).trans(Trans::SINE);
    });
}

// ---- press handling

void CardView::set_interactive(bool value, bool can_drag) {
    interactive_ = value;
    drag_enabled_ = can_drag;
    // With drag the card keeps the touch for itself; without it PASS leaves the touch to the list
    // around it as well, in line with what on_input() returns.
    set_mouse_filter(!value ? MouseFilter::IGNORE : can_drag ? MouseFilter::STOP : MouseFilter::PASS);
    // Comes last, because ending a press emits signals whose handlers may free the view.
    if (!value) drop_press();
}

bool CardView::on_input(InputEvent& e) {
    if (!interactive_) return false;
    // One touch at a time: a second finger while the first holds the card is not for it.
    if (_pressing && e.touch != press_touch_) return e.type == EventType::PRESS && drag_enabled_;
    switch (e.type) {
        case EventType::PRESS:
            press_touch_ = e.touch;
            press(e.pos);
            // Without drag the view still takes the press so that it hears the release; the
            // list around it takes the touch over when it scrolls.
            return true;
        case EventType::MOTION: {
            // A motion or release with no press on this card, or after drop_press() ended it, is
            // left to others.
            if (!_pressing) return false;
            // What the handlers hear may free this view (a played card leaves the hand), so
            // nothing of it is read after them.
            const bool took = drag_enabled_;
            motion(e.pos);
            return took;
        }
        case EventType::RELEASE: {
            if (!_pressing) return false;
            const bool took = drag_enabled_;
            release(e.pos);
            return took;
        }
        case EventType::CANCEL: drop_press(); return false;
        default: return false;
    }
}

void CardView::press(Vec2 pos) {
    _pressing = true;
    _dragging = false;
    _long_fired = false;
    _press_pos = pos;
    // A release doesn't stop the timer, so an older one can run out during a later press. It
    // carries its own number: after a tap (1) and a new press (2), the timer of 1 finds 2 here and
    // does nothing.
    const int serial = ++_press_serial;
    // Clears out timers that have finished, so the list doesn't grow with the number of presses.
    std::erase_if(timers_, [](const ScopedTimer& t) { return !t.active(); });
    timers_.emplace_back(services_.scheduler, LONG_PRESS_TIME, [this, serial] { _on_long_press_timer(serial); });
    press_changed.emit(*this, true);
}

void CardView::_on_long_press_timer(int serial) {
    if (!_pressing || _dragging || serial != _press_serial) return;
    // Set before the emit, so that if a handler ends the press at once, drop_press() knows that
    // long_press_ended is due.
    _long_fired = true;
    long_press_started.emit(*this);
}

// Every handler below may free this view (a played card leaves the hand, a page is built
// anew), so after each emit the view checks it still stands before reading itself.
void CardView::motion(Vec2 pos) {
    // A reference that turns false once the view is gone; it is a local, so it can still be read
    // then.
    const WidgetRef me = ref();
    // Passed once per press: smaller movements leave it a tap. Beyond the threshold the release is
    // no longer a tap, even on a card without drag.
    if (!_dragging && glm::length(pos - _press_pos) > DRAG_THRESHOLD) {
        _dragging = true;
        const bool drag = drag_enabled_;
        if (_long_fired) {
            // Moving away ends the long press here; release() and drop_press() see _dragging and
            // don't send the end again.
            long_press_ended.emit(*this);
            if (!me) return;
        }
        if (drag) {
            drag_started.emit(*this);
            if (!me) return;
        }
    }
    // The motion that starts the drag also sends the first position. The flags are read anew, so
    // if a drag_started handler turned the card non-interactive, no move follows.
    if (_dragging && drag_enabled_) drag_moved.emit(*this, pos);
}

void CardView::release(Vec2 pos) {
    _pressing = false;
    // The flags are copied and cleared before the first emit, so handlers find the card at rest.
    // After press_changed at most one signal follows: drag_released, long_press_ended or tapped. A
    // move past the threshold without drag sends none.
    const bool dragging = _dragging, long_fired = _long_fired, drag = drag_enabled_;
    _dragging = false;
    const WidgetRef me = ref();
    press_changed.emit(*this, false);
    if (!me) return;
    if (dragging) {
        if (drag) drag_released.emit(*this, pos);
    } else if (long_fired) {
        long_press_ended.emit(*this);
    } else {
        tapped.emit(*this);
    }
}

// A press taken away (a list scrolled, the view left the tree) ends without a tap.
void CardView::drop_press() {
    if (!_pressing) return;
    _pressing = false;
    // Read before _dragging is cleared. A drag cut short gets no drag_released, only press_changed
    // with false, so whoever follows a drag has to clean up on that too.
    const bool ended_long = _long_fired && !_dragging;
    _dragging = false;
    const WidgetRef me = ref();
    press_changed.emit(*this, false);
    if (ended_long && me) long_press_ended.emit(*this);
}

// ---- detail view

std::unique_ptr<Widget> CardView::build_detail(GameServices& services, const CardPtr& card, float card_scale,
                                               const std::shared_ptr<const Unit>& unit,
                                               const std::vector<CardPtr>& extras) {
    // Builds a column with a row of cards on top and the text below, and hands it to the caller to
    // own.
    UITheme& theme = services.ui_theme;
    const Loc& loc = services.loc;
    auto stack = std::make_unique<VBox>(18.f);
    stack->name = "card_detail";
    stack->set_alignment(BoxAlign::CENTER);
    stack->set_mouse_filter(MouseFilter::IGNORE);

    auto* row = stack->add<HBox>(30.f);
    row->set_alignment(BoxAlign::CENTER);
    row->set_h_flags(SHRINK_CENTER);
    row->set_mouse_filter(MouseFilter::IGNORE);
    // With tool cards beside it the main card is held to 1.4 at most; a smaller scale asked for is
    // kept.
    if (!extras.empty()) card_scale = std::min(card_scale, 1.4f);
    auto add_column = [&](const CardPtr& c, float scale, const std::shared_ptr<const Unit>& bound,
                          const std::string& caption) {
        auto* column = row->add<VBox>(8.f);
        column->set_alignment(BoxAlign::END);
        column->set_v_flags(SHRINK_END);
        column->set_mouse_filter(MouseFilter::IGNORE);
        if (!caption.empty()) column->add_child(theme.make_label(caption, 26, T::GOLD_BRIGHT));
        auto* holder = column->add<Widget>();
        holder->name = "card_holder";
        holder->set_mouse_filter(MouseFilter::IGNORE);
        // The row has to reserve the scaled size, which the view's own BASE_SIZE doesn't give it,
        // so a plain holder of that size stands around the view.
        holder->set_custom_min_size(BASE_SIZE * scale);
        holder->set_h_flags(SHRINK_CENTER);
        auto* view = holder->add<CardView>(services);
        // Bound before setup(), which builds the face at once and would otherwise show the printed
        // values.
        view->unit = bound;
        view->setup(c);
        // Scaled about its centre, as the constructor sets it, the card would reach beyond the
        // holder's left and top edges. From the top-left corner it fills the holder exactly.
        view->set_pivot_centered(false);
        view->set_pivot({0, 0});
        view->set_scale({scale, scale});
    };
    add_column(card, card_scale, unit, "");
    // The extra cards have no unit bound and stay at scale 1.
    for (const CardPtr& extra : extras) add_column(extra, 1.0f, nullptr, loc.t("TOOL EQUIPADA", "EQUIPPED TOOL"));

    std::string text;
    // For other kinds of card the text stays empty, and the block below is added without words.
    if (const auto* cc = dynamic_cast<const CharacterCard*>(card.get())) {
        const CharacterData& d = cc->character;
        text = card->get_description(loc) + "\n\n" +
               format_text("%s: %d   %s: %d   %s: %d (%s)   %s: %d   %s: %d", "HP", d.hp,
                           loc.t("Dano", "Damage").c_str(), d.damage, loc.t("Movimento", "Movement").c_str(),
                           d.movement, CharacterData::movement_type_name(d.movement_type, loc).c_str(),
                           loc.t("Alcance", "Range").c_str(), d.attack_range, loc.t("Custo Atq.", "Atk Cost").c_str(),
                           d.attack_cost) +
               "\n\n" + d.get_ability(loc);
        if (unit) {
            const CombatManager& combat = services.combat_manager;
            // Takes its numbers from the same calls as add_stats(), so the text and the face of
            // the card agree.
            text += "\n\n" + loc.tf("Agora: HP %d/%d · próximo ataque %d · movimento %d · custo de ataque %d",
                                    "Now: HP %d/%d · next attack %d · movement %d · attack cost %d",
                                    std::max(0, unit->current_hp), unit->effective_max_hp(), combat.attack_power(*unit),
                                    unit->effective_movement(), combat.get_attack_cost(*unit));
        }
    }
    auto block = theme.make_label(text, 30, T::TEXT_PRIMARY, HAlign::LEFT);
    block->name = "detail_text";
    block->set_autowrap(true);
    block->set_v_align(VAlign::TOP);
    // Filling the stack's width: a wrapped text is measured at the width it is given.
    block->set_custom_min_size({820, 0});
    stack->add_child(std::move(block));
    return stack;
}

// ---- drawing into a texture

void CardView::render_to(Renderer& renderer, RenderTarget& target) {
    // The card is drawn at its own size whatever its scale on screen, and the scale is put back
    // afterwards. The layout is run first because a card just built may not have been laid out
    // yet.
    const Vec2 keep_scale = scale();
    set_scale({1, 1});
    layout_now();
    render_widget_to_target(renderer, *this, target);
    set_scale(keep_scale);
}

}  // namespace zatra
