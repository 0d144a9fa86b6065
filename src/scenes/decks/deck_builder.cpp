/*
 * Edits one deck of the profile at a time. build_content() copies the cards of the deck at
 * editing() into working_ and saved_; taps change only working_, through add_card() and
 * remove_card(), and refresh() then brings the counters, the cards and the save button in line
 * with it. save() checks the list through the profile and moves saved_ up to it. Actions that
 * change the deck, the view or the filter call rebuild(), which drops the widget pointers and
 * builds everything again from a timer. The dialogs for details, deletion and deck codes share a
 * single modal slot.
 */
#include "scenes/decks/deck_builder.hpp"

#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/ui_root.hpp"
#include "engine/gfx/widgets.hpp"
#include "progression/deck_code.hpp"
#include "scenes/decks/deck_widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>

namespace zatra {

using namespace gfx;
using T = UITheme;
using Category = CardBase::Category;

namespace {

// Gives the sort key used by sorted_working(): the index of the card in the catalogue, found by a
// linear search.
int catalogue_pos(const std::string& id) {
    const auto& all = CardCatalogue::ALL_CARD_NAMES;
    const auto it = std::find(all.begin(), all.end(), id);
    // Ids outside the catalogue go to the end, in a stable order.
    return it == all.end() ? static_cast<int>(all.size()) : static_cast<int>(it - all.begin());
}

// Compares the lists as bags of cards: order is ignored but the number of copies counts. {a, b, a}
// equals {a, a, b} but not {a, b}. The arguments are taken by value because both are sorted here.
bool same_deck(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

// The base class handles the change first, so listeners of focus_lost see the field already
// updated.
void DeckNameField::on_focus_changed(bool focused) {
    TextField::on_focus_changed(focused);
    if (!focused) focus_lost.emit();
}

std::string& DeckBuilderPanel::view_mode() {
    static std::string mode = "grid";
    return mode;
}

// Index into the profile's decks, shared by all instances so that the panel reopens on the same
// deck. It starts at -1, which build_content() replaces with the active deck.
int& DeckBuilderPanel::editing() {
    static int index = -1;
    return index;
}

DeckBuilderPanel::DeckBuilderPanel(GameServices& services) : MenuPanel(services) { name = "deck_builder"; }

DeckBuilderPanel::~DeckBuilderPanel() = default;

std::string DeckBuilderPanel::get_title() const { return services_.loc.t("BARALHO", "DECK"); }

// Sorts a copy for display; working_ keeps the order in which cards were added. The stable sort
// matters for ids outside the catalogue, which all share the same position and would otherwise be
// free to swap places.
std::vector<std::string> DeckBuilderPanel::sorted_working() const {
    std::vector<std::string> v = working_;
    std::stable_sort(v.begin(), v.end(),
                     [](const std::string& a, const std::string& b) { return catalogue_pos(a) < catalogue_pos(b); });
    return v;
}

// Taking a card out and putting it back leaves the deck unchanged, since order does not count.
bool DeckBuilderPanel::changed() const { return !same_deck(working_, saved_); }

std::string DeckBuilderPanel::display_name(const std::string& id) const {
    CardPtr card = services_.card_manager.load_card(id);
    return card ? card->get_display_name(services_.loc) : id;
}

// Starts from the profile each time, so working_ loses whatever was not saved unless the caller
// puts it back, as rebuild() does for a filter change. The pointers are cleared first because each
// view builds only some of the widgets, and refresh() relies on null to tell which ones are there.
void DeckBuilderPanel::build_content() {
    const PlayerProfile& profile = services_.player_profile;
    const int decks = static_cast<int>(profile.decks().size());
    // The stored index can be out of range, on the first run or when the number of decks has
    // shrunk since.
    if (editing() < 0 || editing() >= decks) editing() = profile.active_deck();
    cells_.clear();
    list_counts_.clear();
    counter_ = breakdown_ = feedback_ = nullptr;
    save_button_ = nullptr;
    strip_ = nullptr;
    strip_scroll_ = body_scroll_ = selector_scroll_ = nullptr;
    working_.clear();
    // Checked again because the active deck's index is used as it comes; outside the range, the
    // list stays empty.
    if (editing() >= 0 && editing() < decks) working_ = profile.decks()[static_cast<std::size_t>(editing())].cards;
    saved_ = working_;
    build_selector();
    build_deck_row();
    build_head();
    if (view_mode() == "list")
        build_list_body();
    else
        build_grid_body();
    build_bottom();
    // The counter, breakdown, badges and save button were created with empty texts and get their
    // contents here, so this must come after all the parts are built.
    refresh();
}

void DeckBuilderPanel::build_selector() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;
    selector_scroll_ = content->add<ScrollArea>(false, true);
    selector_scroll_->name = "deck_selector";
    selector_scroll_->set_custom_min_size({0, 84});
    auto* row = selector_scroll_->add<HBox>(12.f);
    const auto& decks = profile.decks();
    for (int i = 0; i < static_cast<int>(decks.size()); ++i) {
        const std::string label = (i == profile.active_deck() ? "★ " : "") + decks[static_cast<std::size_t>(i)].name;
        // The width follows the name, with a floor of 170: a label of length 5 gives 22 * 5 + 40 =
        // 150 and is raised to 170, while one of length 10 gives 260. The star of the active deck
        // is part of the length.
        const float width = std::max(170.f, 22.f * static_cast<float>(text_length(label)) + 40.f);
        Button* b = row->add_child(
            theme.make_button(label, i == editing() ? T::BUTTON_BLUE : T::SURFACE_LIGHT, {width, 72}, 26));
        b->name = "deck_" + std::to_string(i);
        b->set_v_flags(SHRINK_CENTER);
        // The index is captured by value. It matches the profile's list because adding or deleting
        // a deck rebuilds these buttons.
        b->pressed.connect([this, i] { choose_deck(i); });
    }
    // At the limit the button is left out altogether.
    if (static_cast<int>(decks.size()) < PlayerProfile::MAX_DECKS) {
        Button* add = row->add_child(theme.make_button(loc.t("+ NOVO", "+ NEW"), T::BUTTON_GREEN, {170, 72}, 26));
        add->name = "new_deck";
        add->set_v_flags(SHRINK_CENTER);
        add->pressed.connect([this] { new_deck(); });
    }
}

void DeckBuilderPanel::build_deck_row() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;
    auto* row = content->add<HBox>(14.f);
    name_field_ = row->add<DeckNameField>(theme.font, 30);
    name_field_->name = "deck_name";
    name_field_->set_max_length(PlayerProfile::DECK_NAME_MAX);
    name_field_->set_custom_min_size({0, 72});
    name_field_->set_h_flags(FILL | EXPAND);
    name_field_->set_styles(T::flat_style(T::SURFACE, T::GOLD_BORDER, 2, 12),
                            T::flat_style(T::SURFACE_LIGHT, T::GOLD_BRIGHT, 3, 12));
    if (editing() >= 0 && editing() < static_cast<int>(profile.decks().size()))
        name_field_->set_text(profile.decks()[static_cast<std::size_t>(editing())].name);
    // Submitting and leaving the field both end in rename(). If both happen for the same text, the
    // second call finds the name already set and returns.
    name_field_->submitted.connect([this](const std::string& text) { rename(text); });
    name_field_->focus_lost.connect([this] {
        // rebuild() clears name_field_ before it removes the widgets, so an old field that loses
        // focus on its way out renames nothing.
        if (name_field_) rename(name_field_->text());
    });
    const bool active = editing() == profile.active_deck();
    Button* use = row->add_child(theme.make_button(active ? loc.t("EM USO", "IN USE") : loc.t("USAR", "USE"),
                                                   active ? T::BUTTON_GREY : T::BUTTON_GOLD, {170, 72}, 28));
    use->name = "use_deck";
    // The button doubles as a status label: for the active deck it reads "IN USE" and cannot be
    // pressed.
    use->set_disabled(active);
    use->pressed.connect([this] { use_deck(); });
    // The last deck cannot be deleted, so the button appears only from two decks on; ask_delete()
    // checks the same rule again.
    if (profile.decks().size() > 1) {
        Button* del =
            row->add_child(theme.make_button(loc.t("APAGAR", "DELETE"), T::HP_LOW.darkened(0.3f), {170, 72}, 28));
        del->name = "delete_deck";
        del->pressed.connect([this] { ask_delete(); });
    }
}

void DeckBuilderPanel::build_head() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* row = content->add<HBox>(14.f);
    // Empty until refresh() writes the count, as is the breakdown label below.
    counter_ = row->add_child(theme.make_label("", 52, T::GOLD_BRIGHT, HAlign::LEFT));
    counter_->name = "deck_counter";
    counter_->set_h_flags(FILL | EXPAND);
    counter_->set_v_align(VAlign::CENTER);
    add_view_buttons(services_, *row, {{"grid", "GRELHA", "GRID"}, {"list", "LISTA", "LIST"}}, view_mode(), {170, 70},
                     28, [this](const std::string& key) { set_view(key); });
    Button* code = row->add_child(theme.make_button(loc.t("CÓDIGO", "CODE"), T::BUTTON_TEAL, {170, 70}, 28));
    code->name = "deck_code";
    code->pressed.connect([this] { open_code_dialog(); });
    breakdown_ = content->add_child(theme.make_label("", 24, T::TEXT_MUTED, HAlign::LEFT));
    breakdown_->name = "deck_breakdown";
}

void DeckBuilderPanel::build_grid_body() {
    UITheme& theme = services_.ui_theme;
    CardManager& cards = services_.card_manager;
    const PlayerProfile& profile = services_.player_profile;
    const Vec2 slot = CardView::BASE_SIZE * DECK_SCALE;
    // The deck strip: 9 columns of 2, filled column by column.
    auto* frame = content->add_child(theme.make_panel(T::SURFACE.with_alpha(0.95f), T::GOLD_BORDER, 4, 20));
    frame->name = "deck_strip_frame";
    strip_scroll_ = frame->add<ScrollArea>(false, true);
    strip_scroll_->name = "deck_strip";
    // Height of the card rows plus 30: with two rows, 10 of it goes to the gap between them and 20
    // is left over.
    strip_scroll_->set_custom_min_size({0, slot.y * DECK_ROWS + 30});
    strip_ = strip_scroll_->add<HBox>(10.f);
    fill_strip();

    add_filter_chips(services_, *content, filter_, [this](int f) { set_filter(f); });

    // The collection grid.
    body_scroll_ = content->add<ScrollArea>(true, false);
    body_scroll_->name = "collection_grid";
    body_scroll_->set_v_flags(FILL | EXPAND);
    // Room above the first row for the badges that stand over the cards' corners.
    auto* center = body_scroll_->add<MarginContainer>(Margins{0, 18, 0, 0});
    auto* grid = center->add<GridContainer>(COLL_COLS, 14.f, 18.f);
    grid->set_h_flags(SHRINK_CENTER);
    for (const auto& id : CardCatalogue::ALL_CARD_NAMES) {
        CardPtr card = cards.load_card(id);
        if (!card) continue;
        // The filter holds a category's numeric value, or a negative number for all. It limits
        // only this grid, never the strip above.
        if (filter_ >= 0 && static_cast<int>(card->get_category()) != filter_) continue;
        Cell cell;
        cell.view = scaled_card_view(services_, *grid, COLL_SCALE, &cell.holder);
        cell.holder->name = "coll_" + id;
        cell.view->setup(card);
        cell.view->set_interactive(true, false);
        // An empty result from add_card() means the card went in. A refusal needs nothing more
        // here, because add_card() has already shown the reason and played the error sound. The
        // cell is looked up at the time of the tap, since it is stored in the map only after this
        // handler is connected.
        cell.view->tapped.connect([this, id](CardView&) {
            if (add_card(id).empty()) {
                if (auto it = cells_.find(id); it != cells_.end()) services_.ui_theme.pop(*it->second.holder, 0.12f);
                services_.sfx.play("card_pick");
            }
        });
        cell.view->long_press_started.connect([this, id](CardView&) { open_detail(id); });
        // The text comes from refresh(), as copies in the deck over copies owned.
        cell.badge = add_count_badge(theme, *cell.holder, "");
        (void)profile;
        // The cell holds plain pointers to widgets that belong to the grid, so rebuild() has to
        // empty this map when it removes them.
        cells_[id] = cell;
    }
    body_scroll_->add_child(std::make_unique<Widget>())->set_custom_min_size({0, 20});
}

// Builds the strip again from scratch on each change, because adding or removing one card can
// shift all the sorted cards after it. In list view there is no strip and the call returns at
// once.
void DeckBuilderPanel::fill_strip() {
    if (!strip_) return;
    strip_->clear_children();
    const Vec2 slot = CardView::BASE_SIZE * DECK_SCALE;
    const std::vector<std::string> sorted = sorted_working();
    CardManager& cards = services_.card_manager;
    // Division rounded up, so a last column that is only partly filled still gets its place: 18
    // cards in 2 rows give (18 + 2 - 1) / 2 = 9 columns.
    const int columns = (CardCatalogue::DECK_SIZE + DECK_ROWS - 1) / DECK_ROWS;
    for (int c = 0; c < columns; ++c) {
        auto* column = strip_->add<VBox>(10.f);
        for (int r = 0; r < DECK_ROWS; ++r) {
            // Runs down each column before moving right: with 2 rows, column 3, row 1 is card 3 *
            // 2 + 1 = 7, counting from 0.
            const std::size_t i = static_cast<std::size_t>(c * DECK_ROWS + r);
            // Positions past the end of the list, and cards that cannot be loaded, show an empty
            // slot, so the strip keeps its full size.
            CardPtr card = i < sorted.size() ? cards.load_card(sorted[i]) : nullptr;
            if (!card) {
                column->add_child(empty_slot(slot));
                continue;
            }
            Widget* holder = nullptr;
            CardView* view = scaled_card_view(services_, *column, DECK_SCALE, &holder);
            holder->name = "deck_card_" + std::to_string(i);
            view->setup(card);
            view->set_interactive(true, false);
            // A copy for the handlers, since the sorted list is gone when they run.
            const std::string id = sorted[i];
            // Removes one copy of this card by id, not by position; with several copies in the
            // deck it makes no difference which one is tapped.
            view->tapped.connect([this, id](CardView&) {
                if (remove_card(id)) services_.sfx.play("ui_back");
            });
            view->long_press_started.connect([this, id](CardView&) { open_detail(id); });
        }
    }
}

// Lists every catalogue card that loads, whatever the filter holds, with buttons that add or
// remove one copy. No strip or grid cells exist in this view, so refresh() reaches the rows
// through list_counts_ alone.
void DeckBuilderPanel::build_list_body() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    CardManager& cards = services_.card_manager;
    const PlayerProfile& profile = services_.player_profile;
    body_scroll_ = content->add<ScrollArea>(true, false);
    body_scroll_->name = "deck_list";
    body_scroll_->set_v_flags(FILL | EXPAND);
    auto* rows = body_scroll_->add<VBox>(10.f);
    for (const auto& id : CardCatalogue::ALL_CARD_NAMES) {
        CardPtr card = cards.load_card(id);
        if (!card) continue;
        Panel* row = rows->add_child(
            theme.make_panel(T::SURFACE, T::category_color(card->get_category()).lightened(0.25f), 3, 14));
        row->name = "row_" + id;
        auto* line = row->add<HBox>(14.f);
        line->add_child(card_picture(theme, *card, {80, 80}));
        auto* texts = line->add<VBox>(2.f);
        texts->set_h_flags(FILL | EXPAND);
        texts->add_child(theme.make_label(card->get_display_name(loc), 34, T::TEXT_PRIMARY, HAlign::LEFT));
        texts->add_child(
            theme.make_label(format_text("%s  ·  %s %d", CardBase::category_name(card->get_category()).c_str(),
                                         loc.t("possuis", "owned").c_str(), profile.owned_count(id)),
                             24, T::TEXT_MUTED, HAlign::LEFT));
        Button* minus = line->add_child(theme.make_button("−", T::BUTTON_GREY, {90, 80}, 40));
        minus->name = "minus_" + id;
        minus->set_v_flags(SHRINK_CENTER);
        minus->pressed.connect([this, id] { remove_card(id); });
        Label* count = line->add_child(theme.make_label("0", 40, T::GOLD_BRIGHT));
        count->set_custom_min_size({60, 0});
        count->set_v_align(VAlign::CENTER);
        // Kept by id so that refresh() can rewrite the "0" that the label starts with.
        list_counts_[id] = count;
        Button* plus = line->add_child(theme.make_button("+", T::BUTTON_BLUE, {90, 80}, 40));
        plus->name = "plus_" + id;
        plus->set_v_flags(SHRINK_CENTER);
        // The result can be ignored: add_card() shows a refusal in the feedback label by itself.
        plus->pressed.connect([this, id] { add_card(id); });
    }
}

void DeckBuilderPanel::build_bottom() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    feedback_ = content->add_child(theme.make_label("", 28, T::TEXT_MUTED));
    feedback_->name = "deck_feedback";
    feedback_->set_autowrap(true);
    auto* row = content->add<HBox>(20.f);
    row->set_h_flags(SHRINK_CENTER);
    Button* reset_b = row->add_child(theme.make_button(loc.t("REPOR", "RESET"), T::BUTTON_GREY, {260, 100}, 34));
    reset_b->name = "deck_reset";
    reset_b->pressed.connect([this] { reset(); });
    // Created without text because refresh() sets the caption and the enabled state together.
    save_button_ = row->add_child(theme.make_button("", T::BUTTON_GREEN, {560, 100}, 38));
    save_button_->name = "deck_save";
    save_button_->pressed.connect([this] { save(); });
}

// Counts the working list by category, in the order of CARD_CATEGORIES. A card that cannot be
// loaded is left out, so the sum can be lower than the deck counter.
std::string DeckBuilderPanel::breakdown_text() const {
    CardManager& cards = services_.card_manager;
    std::map<Category, int> counts;
    for (const auto& id : working_)
        if (CardPtr c = cards.load_card(id)) ++counts[c->get_category()];
    std::string out;
    for (Category c : CARD_CATEGORIES) {
        if (!out.empty()) out += "  ·  ";
        // Indexing the map gives 0 for a category without cards, so each one is listed even when
        // empty.
        out += CardBase::category_plural(c) + " " + std::to_string(counts[c]);
    }
    return out;
}

// Brings everything on screen in line with working_. It has to follow any change to working_ or
// saved_, and the null checks and empty maps let the same code serve both views.
void DeckBuilderPanel::refresh() {
    const PlayerProfile& profile = services_.player_profile;
    const Loc& loc = services_.loc;
    const int size = static_cast<int>(working_.size());
    if (counter_) {
        counter_->set_text(format_text("%d / %d", size, PlayerProfile::REQUIRED_DECK_SIZE));
        counter_->set_color(size == PlayerProfile::REQUIRED_DECK_SIZE ? T::POSITIVE : T::GOLD_BRIGHT);
    }
    if (breakdown_) breakdown_->set_text(breakdown_text());
    for (auto& [id, label] : list_counts_) label->set_text(std::to_string(PlayerProfile::count_in(working_, id)));
    fill_strip();
    for (auto& [id, cell] : cells_) {
        const int in_deck = PlayerProfile::count_in(working_, id);
        const int owned = profile.owned_count(id);
        cell.badge->set_text(format_text("%d/%d", in_deck, owned));
        // Dims a card when no further copy can be added: 2 in the deck of 2 owned is dimmed, 1 of
        // 2 is not. A card that is not owned is dimmed too, as 0 >= 0.
        cell.view->set_modulate(in_deck >= owned ? Color(0.5f, 0.5f, 0.55f) : Color());
    }
    const bool is_changed = changed();
    // Empty when the deck may be saved, otherwise the text of the rule it breaks.
    const std::string rule = profile.validate_deck(working_);
    const bool valid = rule.empty();
    // What keeps a whole deck from being saved, in the error colour but without the sound:
    // it is a state of the list, not a refused tap.
    if (!valid && size == PlayerProfile::REQUIRED_DECK_SIZE && feedback_) {
        // Shown only at full size, because a deck still being filled is invalid at every step and
        // the counter already tells why.
        feedback_->set_text(rule);
        feedback_->set_color(T::DAMAGE_TEXT);
    }
    if (save_button_) {
        // Saving needs both a difference from saved_ and a valid list, so an unchanged deck keeps
        // the button disabled.
        save_button_->set_disabled(!(is_changed && valid));
        save_button_->set_text(is_changed ? loc.t("GUARDAR BARALHO", "SAVE DECK")
                                          : loc.t("BARALHO GUARDADO", "DECK SAVED"));
    }
}

// Only errors make a sound here; callers that report success choose their own.
void DeckBuilderPanel::show_message(const std::string& text, bool error) {
    if (!feedback_) return;
    feedback_->set_text(text);
    feedback_->set_color(error ? T::DAMAGE_TEXT : T::POSITIVE);
    if (error) services_.sfx.play("error", -6);
}

// Returns an empty string when the card was added, otherwise the reason it was refused, which is
// also shown. Owned copies are checked before deck size, so tapping a card with no copies left in
// a full deck reports the copies.
std::string DeckBuilderPanel::add_card(const std::string& id) {
    const PlayerProfile& profile = services_.player_profile;
    const Loc& loc = services_.loc;
    std::string refusal;
    if (PlayerProfile::count_in(working_, id) >= profile.owned_count(id)) {
        refusal = loc.t("Não tens mais cópias desta carta.", "You don't own more copies of this card.");
    } else if (static_cast<int>(working_.size()) >= PlayerProfile::REQUIRED_DECK_SIZE) {
        refusal = loc.t("O baralho já tem 18 cartas — toca numa carta do baralho para a tirar.",
                        "The deck already has 18 cards — tap a deck card to remove it.");
        if (counter_) services_.ui_theme.pop(*counter_, 0.2f);
    }
    if (!refusal.empty()) {
        show_message(refusal, true);
        return refusal;
    }
    working_.push_back(id);
    // Cleared before refresh(), which may write to the same label: the card that fills the deck
    // can also be the one that breaks a rule, and that text has to stay.
    if (feedback_) feedback_->set_text("");
    refresh();
    return {};
}

// Takes out the first match only, so other copies stay. Returns false, without a message, when the
// card is not in the list.
bool DeckBuilderPanel::remove_card(const std::string& id) {
    const auto it = std::find(working_.begin(), working_.end(), id);
    if (it == working_.end()) return false;
    working_.erase(it);
    if (feedback_) feedback_->set_text("");
    refresh();
    return true;
}

void DeckBuilderPanel::save() {
    PlayerProfile& profile = services_.player_profile;
    // An empty result means the profile accepted the deck; otherwise it is the reason, and
    // working_ and saved_ stay as they were.
    const std::string result = profile.save_deck(working_, editing());
    if (!result.empty()) {
        show_message(result, true);
        return;
    }
    // From here changed() is false, so the refresh() at the end disables the button and shows the
    // deck as saved.
    saved_ = working_;
    show_message(services_.loc.t("Baralho guardado!", "Deck saved!"), false);
    services_.sfx.play("reward", -4);
    refresh();
}

// Puts the default deck in the working list only; the profile keeps the old cards until save().
// The label is cleared first so that a rule broken by the default list can still be reported by
// refresh().
void DeckBuilderPanel::reset() {
    working_ = CardCatalogue::DEFAULT_DECK_NAMES;
    if (feedback_) {
        feedback_->set_text("");
        feedback_->set_color(T::TEXT_MUTED);
    }
    refresh();
}

void DeckBuilderPanel::choose_deck(int index) {
    if (index == editing()) return;
    PlayerProfile& profile = services_.player_profile;
    if (index < 0 || index >= static_cast<int>(profile.decks().size())) return;
    // Valid changes to the deck being left are saved on the way out, while an invalid list is
    // dropped when the next deck is loaded. This has to come before editing() changes, or the
    // cards would be written to the deck just chosen.
    if (changed() && profile.validate_deck(working_).empty()) profile.save_deck(working_, editing());
    editing() = index;
    rebuild();
}

void DeckBuilderPanel::new_deck() {
    PlayerProfile& profile = services_.player_profile;
    // The suggested name counts the new deck: with two decks in the profile it is "Deck 3".
    const int n = static_cast<int>(profile.decks().size()) + 1;
    const int index = profile.add_deck(services_.loc.tf("Baralho %d", "Deck %d", n));
    // A negative index means no deck was added, so the current one stays open.
    if (index < 0) return;
    editing() = index;
    services_.sfx.play("reward", -6);
    rebuild();
}

// Called on submit and on loss of focus, so it must cope with text that did not change: only a new
// name that is not blank reaches the profile and causes a rebuild.
void DeckBuilderPanel::rename(const std::string& text) {
    PlayerProfile& profile = services_.player_profile;
    if (editing() < 0 || editing() >= static_cast<int>(profile.decks().size())) return;
    const std::string& current = profile.decks()[static_cast<std::size_t>(editing())].name;
    // An empty text also counts as blank, since all_of is true for an empty range.
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (blank) {
        // The name stays; the field shows it again rather than the blanks.
        if (name_field_ && name_field_->text() != current) name_field_->set_text(current);
        return;
    }
    if (text == current) return;
    profile.rename_deck(editing(), text);
    rebuild();
}

// The feedback label of this moment is about to go, so the message is left as a flag that the
// timer callback in rebuild() reads once the new label exists.
void DeckBuilderPanel::use_deck() {
    services_.player_profile.set_active_deck(editing());
    rebuild();
    // The message belongs to the rebuilt content.
    pending_use_message_ = true;
}

void DeckBuilderPanel::ask_delete() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;
    // The same limits as the button, checked again because this can be called without it.
    if (profile.decks().size() <= 1 || editing() < 0 || editing() >= static_cast<int>(profile.decks().size())) return;
    const std::string deck_name = profile.decks()[static_cast<std::size_t>(editing())].name;
    close_modal();
    UITheme::Modal m = theme.make_modal(loc.tf("Apagar \"%s\"?", "Delete \"%s\"?", deck_name.c_str()), 820);
    auto* row = m.content->add<HBox>(20.f);
    row->set_h_flags(SHRINK_CENTER);
    Button* del = row->add_child(theme.make_button(loc.t("APAGAR", "DELETE"), T::HP_LOW.darkened(0.3f), {300, 96}, 36));
    del->name = "confirm_delete";
    del->pressed.connect([this] {
        PlayerProfile& p = services_.player_profile;
        p.delete_deck(editing());
        // Deleting changes the positions in the list, so the old index could point to another deck
        // or past the end; the profile's active deck is taken instead.
        editing() = p.active_deck();
        close_modal();
        rebuild();
    });
    Button* cancel = row->add_child(theme.make_button(loc.t("CANCELAR", "CANCEL"), T::BUTTON_GREY, {300, 96}, 36));
    cancel->name = "cancel_delete";
    cancel->pressed.connect([this] { close_modal(); });
    add_modal(std::move(m.root));
}

void DeckBuilderPanel::set_view(const std::string& mode) {
    // Unknown keys are ignored, as build_content() would treat them as the grid.
    if (mode != "grid" && mode != "list") return;
    view_mode() = mode;
    rebuild();
}

void DeckBuilderPanel::set_filter(int filter) {
    // Choosing the current filter again skips a needless rebuild.
    if (filter == filter_) return;
    filter_ = filter;
    // Only the body follows the filter: the working list is kept.
    rebuild_keeping_work_ = true;
    rebuild();
}

// A card without a dialog returns before close_modal(), so a dialog already open stays.
void DeckBuilderPanel::open_detail(const std::string& id) {
    auto dialog = card_detail_dialog(services_, id, 1.5f, [this] { close_modal(); });
    if (!dialog) return;
    close_modal();
    add_modal(std::move(dialog));
}

// Takes ownership of the dialog, stretches it over the panel and remembers it by reference. It
// does not call close_modal(), because that also clears the code dialog's pointers, which
// open_code_dialog() has already set to the new widgets by then.
Widget* DeckBuilderPanel::add_modal(std::unique_ptr<Widget> root) {
    // One dialog at a time; the caller already closed the one before.
    if (Widget* old = modal_.get()) old->queue_free();
    Widget* w = add_child(std::move(root));
    w->fill_parent();
    modal_ = w->ref();
    return w;
}

void DeckBuilderPanel::close_modal() {
    if (Widget* w = modal_.get()) w->queue_free();
    modal_ = {};
    // These widgets belong to the dialog. Clearing the pointers lets copy_code() and import_code()
    // see that there is nothing left to write to.
    code_label_ = code_message_ = nullptr;
    code_field_ = nullptr;
}

void DeckBuilderPanel::copy_code() {
    const Loc& loc = services_.loc;
    std::string error;
    // The list as shown when it is a whole deck, otherwise the deck as saved.
    std::string code = DeckCode::encode(working_, loc, error);
    // The saved deck is used only if this second call leaves the error empty; otherwise the error
    // is shown and nothing is copied.
    if (!error.empty()) code = DeckCode::encode(saved_, loc, error);
    if (!error.empty()) {
        if (code_message_) {
            code_message_->set_text(error);
            code_message_->set_color(T::DAMAGE_TEXT);
        }
        services_.sfx.play("error", -6);
        return;
    }
    if (UiRoot* root = ui_root()) root->text_host().set_clipboard(code);
    if (code_message_) {
        code_message_->set_text(loc.t("Código copiado.", "Code copied."));
        code_message_->set_color(T::POSITIVE);
    }
}

void DeckBuilderPanel::open_code_dialog() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    // Has to come before the new widgets are stored, since it clears code_label_, code_message_
    // and code_field_.
    close_modal();
    UITheme::Modal m = theme.make_modal(loc.t("CÓDIGO DO BARALHO", "DECK CODE"), 940);
    std::string error;
    // Picks the deck in the same order as copy_code(), so the code shown is the one that gets
    // copied.
    std::string code = DeckCode::encode(working_, loc, error);
    if (!error.empty()) code = DeckCode::encode(saved_, loc, error);
    // When neither list can be encoded, the label shows the reason in place of the code and the
    // copy button is disabled.
    code_label_ = m.content->add_child(theme.make_label(error.empty() ? code : error, 40, T::GOLD_BRIGHT));
    code_label_->name = "code_text";
    code_label_->set_autowrap(true);
    Button* copy =
        m.content->add_child(theme.make_button(loc.t("COPIAR CÓDIGO", "COPY CODE"), T::BUTTON_BLUE, {560, 96}, 34));
    copy->name = "copy_code";
    copy->set_h_flags(SHRINK_CENTER);
    copy->set_disabled(!error.empty());
    copy->pressed.connect([this] { copy_code(); });
    auto* field = m.content->add<TextField>(theme.font, 32);
    field->name = "code_field";
    field->set_placeholder(loc.t("Cola aqui um código", "Paste a code here"));
    // Longer than any code, so an oversized paste gets its own message.
    field->set_max_length(static_cast<int>(DeckCode::MAX_TEXT) * 4);
    field->set_custom_min_size({0, 84});
    field->set_styles(T::flat_style(T::SURFACE_LIGHT, T::GOLD_BORDER, 2, 12),
                      T::flat_style(T::SURFACE_LIGHT, T::GOLD_BRIGHT, 3, 12));
    code_field_ = field;
    auto* row = m.content->add<HBox>(20.f);
    row->set_h_flags(SHRINK_CENTER);
    Button* import =
        row->add_child(theme.make_button(loc.t("IMPORTAR CÓDIGO", "IMPORT CODE"), T::BUTTON_GREEN, {420, 96}, 32));
    import->name = "import_code";
    import->pressed.connect([this] {
        if (code_field_) import_code(code_field_->text());
});
Button* close = row->add_child(theme.make_button(loc.t("FECHAR", "CLOSE"), T::BUTTON_GREY, {300, 96}, 34));
close->name = "close_code";
close->pressed.connect([this] { close_modal(); });
code_message_ = m.content->add_child(theme.make_label("", 28, T::TEXT_MUTED));
code_message_->name = "code_message";
code_message_->set_autowrap(true);
add_modal(std::move(m.root));
}  // namespace zatra

// Returns an empty string on success, otherwise the reason. The import works on the deck in the
// profile, so on success the rebuild reads the new cards from there, and the message waits in a
// flag for the new label. On failure the dialog stays open with the text still in the field.
std::string DeckBuilderPanel::import_code(const std::string& text) {
    PlayerProfile& profile = services_.player_profile;
    const Loc& loc = services_.loc;
    const std::string result = DeckCode::import_into(profile, editing(), text, loc,
                                                     [this](const std::string& id) { return display_name(id); });
    if (!result.empty()) {
        // Null when the import is started without the dialog open.
        if (code_message_) {
            code_message_->set_text(result);
            code_message_->set_color(T::DAMAGE_TEXT);
        }
        services_.sfx.play("error", -6);
        return result;
    }
    close_modal();
    services_.sfx.play("reward", -4);
    pending_import_message_ = true;
    rebuild();
    return {};
}

// Removes the widgets in two steps: the old ones are queued for removal, as the call often comes
// from a button among them, and the timer builds the new ones afterwards. Every pointer into the
// old content is cleared now, so code that runs in between finds null or an empty map instead of a
// widget on its way out.
void DeckBuilderPanel::rebuild() {
    name_field_ = nullptr;
    for (const auto& c : content->children()) c->queue_free();
    counter_ = breakdown_ = feedback_ = nullptr;
    save_button_ = nullptr;
    strip_ = nullptr;
    strip_scroll_ = body_scroll_ = selector_scroll_ = nullptr;
    cells_.clear();
    list_counts_.clear();
    // Read and reset at once, so the request covers this rebuild only; the next one loads the deck
    // from the profile again.
    const bool keep = rebuild_keeping_work_;
    rebuild_keeping_work_ = false;
    // Copied because build_content() overwrites working_ with the saved cards.
    std::vector<std::string> kept = working_;
    rebuild_timer_.start(services_.scheduler, 0.0, [this, keep, kept] {
        build_content();
        if (keep) {
            // Only working_ is put back. saved_ still holds the profile's cards, so changed() goes
            // on reporting the unsaved edits, and refresh() redraws the new widgets to match.
            working_ = kept;
            refresh();
        }
        const Loc& loc = services_.loc;
        // Shown after the content is built, so that it lands in the new label and replaces any
        // rule text refresh() put there.
        if (pending_use_message_)
            show_message(loc.t("Este baralho vai ser usado nas batalhas.", "This deck will be used in battles."),
                         false);
        if (pending_import_message_) show_message(loc.t("Baralho importado!", "Deck imported!"), false);
        pending_use_message_ = pending_import_message_ = false;
    });
}

// Tells the menu to leave a swipe alone when it starts over the deck strip or the deck selector,
// which scroll sideways themselves. Either pointer can be null: the strip does not exist in list
// view, and both are cleared while a rebuild is waiting.
bool DeckBuilderPanel::blocks_swipe_at(Vec2 p) const {
    for (const ScrollArea* s : {strip_scroll_, selector_scroll_})
        if (s && s->visible_in_tree() && s->canvas_rect().contains(p)) return true;
    return false;
}

}  // namespace zatra
