#pragma once
// The "deck" page: chooses, names, creates, deletes and activates the player's decks, and
// edits the chosen one in a working list (a grid of card pictures with a scrolling deck
// strip, or a list with plus and minus buttons) that reaches the profile only when saved.
// Deck codes are copied from and imported into the edited deck here too.
#include "engine/gfx/text_field.hpp"
#include "engine/scheduler.hpp"
#include "scenes/menu/menu_panel.hpp"

#include <map>
#include <string>
#include <vector>

namespace zatra {

class CardView;

namespace gfx {
class Button;
class Label;
class ScrollArea;
}  // namespace gfx

// A name field that says when it loses focus, so a rename happens on leaving it too.
class DeckNameField : public gfx::TextField {
public:
    using gfx::TextField::TextField;
    void on_focus_changed(bool focused) override;
    Signal<> focus_lost;
};

class DeckBuilderPanel : public MenuPanel {
public:
    static constexpr int DECK_ROWS = 2;
    static constexpr float DECK_SCALE = 0.42f;
    static constexpr int COLL_COLS = 4;
    static constexpr float COLL_SCALE = 0.68f;

    // Kept for the whole run, across panel instances.
    static std::string& view_mode();
    static int& editing();

    explicit DeckBuilderPanel(GameServices& services);
    ~DeckBuilderPanel() override;

    std::string get_title() const override;
    void build_content() override;
    bool blocks_swipe_at(gfx::Vec2 canvas_point) const override;

    // ---- what the buttons and cards do (tests drive these as well as taps)
    // Adds one copy; the refusal message shown, or empty.
    std::string add_card(const std::string& id);
    bool remove_card(const std::string& id);
    void save();
    void reset();
    void choose_deck(int index);
    void new_deck();
    void rename(const std::string& text);
    void use_deck();
    void ask_delete();
    void set_view(const std::string& mode);
    void set_filter(int filter);
    void copy_code();
    void open_code_dialog();
    // Imports into the edited deck; empty on success, else the message shown in the dialog.
    std::string import_code(const std::string& text);

    // ---- state, for tests and scripts
    const std::vector<std::string>& working() const { return working_; }
    const std::vector<std::string>& saved() const { return saved_; }
    bool changed() const;
    bool rebuild_pending() const { return rebuild_timer_.active(); }
    gfx::Label* feedback() const { return feedback_; }
    gfx::Label* counter() const { return counter_; }
    gfx::Button* save_button() const { return save_button_; }
    DeckNameField* name_field() const { return name_field_; }
    gfx::ScrollArea* deck_strip() const { return strip_scroll_; }
    gfx::ScrollArea* collection_scroll() const { return body_scroll_; }
    gfx::Widget* modal() const { return modal_.get(); }
    gfx::Label* code_label() const { return code_label_; }
    gfx::Label* code_message() const { return code_message_; }
    gfx::TextField* code_field() const { return code_field_; }

private:
    void build_selector();
    void build_deck_row();
    void build_head();
    void build_grid_body();
    void build_list_body();
    void build_bottom();
    void fill_strip();
    void refresh();
    void rebuild();
    void show_message(const std::string& text, bool error);
    void open_detail(const std::string& id);
    void close_modal();
    gfx::Widget* add_modal(std::unique_ptr<gfx::Widget> root);
    std::vector<std::string> sorted_working() const;
    std::string breakdown_text() const;
    std::string display_name(const std::string& id) const;

    std::vector<std::string> working_, saved_;
    int filter_ = -1;
    gfx::Label *counter_ = nullptr, *breakdown_ = nullptr, *feedback_ = nullptr;
    gfx::Button* save_button_ = nullptr;
    DeckNameField* name_field_ = nullptr;
    gfx::ScrollArea *selector_scroll_ = nullptr, *strip_scroll_ = nullptr, *body_scroll_ = nullptr;
    gfx::Widget* strip_ = nullptr;
    struct Cell {
        gfx::Widget* holder = nullptr;
        CardView* view = nullptr;
        gfx::Label* badge = nullptr;
    };
    std::map<std::string, Cell> cells_;
    std::map<std::string, gfx::Label*> list_counts_;
    gfx::WidgetRef modal_;
    gfx::Label *code_label_ = nullptr, *code_message_ = nullptr;
    gfx::TextField* code_field_ = nullptr;
    ScopedTimer rebuild_timer_;
    bool rebuild_keeping_work_ = false;
    bool pending_use_message_ = false, pending_import_message_ = false;
};

}  // namespace zatra
