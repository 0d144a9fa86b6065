#pragma once
// The one widget that draws a card: its face (optionally bound to a live unit, so the face
// shows that unit's current values) or the back of a card skin. It turns presses into taps,
// long presses and drags, and builds the enlarged detail view of tooltips and menus. Every
// element is a child widget at a fixed rectangle of the 300 x 420 card, named after what it
// shows, so holders and tests can find them; each build frees them all and makes them anew.
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/widget.hpp"
#include "engine/scheduler.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

class CharacterCard;
class GameServices;

class CardView : public gfx::Widget {
public:
    static constexpr gfx::Vec2 BASE_SIZE{300, 420};
    static constexpr double LONG_PRESS_TIME = 0.45;
    static constexpr float DRAG_THRESHOLD = 22.0f;
    // Text fitting of the card text: largest and smallest size.
    static constexpr int TEXT_LARGEST = 20, TEXT_SMALLEST = 15;
    static constexpr int NAME_SIZE = 27, NAME_SMALLEST = 20;
    // Areas of the card text (the text panel less its insets).
    static constexpr gfx::Vec2 TEXT_AREA{252, 142};
    static constexpr gfx::Vec2 TACTICIAN_TEXT_AREA{252, 94};
    static constexpr gfx::Rect NAME_BAND{{14, 14}, {272, 50}};
    // The two sizes of a face drawn into a texture for the 3D board: a card lying on the
    // table, and one held up close (showcase, focus).
    static constexpr int TEXTURE_SMALL_W = 300, TEXTURE_SMALL_H = 420;
    static constexpr int TEXTURE_LARGE_W = 600, TEXTURE_LARGE_H = 840;

    explicit CardView(GameServices& services);
    ~CardView() override;

    // ---- what is shown
    CardPtr card;
    bool face_down = false;
    std::string skin = "classic";
    // The unit on the board this card stands for; set before setup().
    std::shared_ptr<const Unit> unit;

    // Stores the card and the face-down flag and builds the drawing; an empty skin is the
    // player's equipped card skin. A skin outside the catalogue draws the common back and
    // the default frame. Returns the view so that creation and setup chain.
    CardView& setup(CardPtr card, bool face_down = false, const std::string& skin = "");
    // The same for a catalogue id: an id without a definition logs and shows the back.
    CardView& setup_id(const std::string& card_id, bool face_down = false, const std::string& skin = "");
    // Not interactive: input passes to what lies beneath. Interactive with drag: the view
    // keeps presses and motion. Without drag: the view hears the press and its release, and
    // a scrolling list that holds it still takes the touch once it moves (the view then
    // drops the press quietly).
    void set_interactive(bool value, bool can_drag = true);
    bool interactive() const { return interactive_; }
    bool drag_enabled() const { return drag_enabled_; }
    // Turns a face-down card face up with a flip; nothing when it is face up already.
    void flip_to_face_up();
    // The enlarged detail view: not a CardView, ignores input.
    static std::unique_ptr<gfx::Widget> build_detail(GameServices& services, const CardPtr& card,
                                                     float card_scale = 1.6f,
                                                     const std::shared_ptr<const Unit>& unit = nullptr,
                                                     const std::vector<CardPtr>& extras = {});
    // The largest size from `largest` down to `smallest` at which `text` fits `area`,
    // counting a letter as half the size wide; `smallest` when none fits.
    static int _fit_font_size(const std::string& text, gfx::Vec2 area, int largest, int smallest);
    // A badge value's size by its length in characters.
    static int badge_value_size(const std::string& value);

    // Draws the card (as built, at BASE_SIZE) into `target`, scaled to fill it: the face a
    // 3D quad shows. Call inside or outside a frame.
    void render_to(gfx::Renderer& renderer, gfx::RenderTarget& target);

    // ---- events (each passes the view first)
    Signal<CardView&> tapped;
    Signal<CardView&> long_press_started;
    Signal<CardView&> long_press_ended;
    Signal<CardView&> drag_started;
    Signal<CardView&, gfx::Vec2> drag_moved;
    Signal<CardView&, gfx::Vec2> drag_released;
    Signal<CardView&, bool> press_changed;

    // ---- press state, for holders and tests
    bool pressing() const { return _pressing; }
    bool dragging() const { return _dragging; }
    bool long_fired() const { return _long_fired; }
    int press_serial() const { return _press_serial; }
    // What the long-press timer does when it expires with the serial it carries.
    void _on_long_press_timer(int serial);
    // The element of that name among the drawn ones, or null.
    gfx::Widget* element(const std::string& element_name) const;
    // How many times the drawing was built.
    int builds() const { return builds_; }
    // What the face's card text measured when it was fitted (for the overflow check).
    int text_font_size() const { return text_size_; }

    bool on_input(gfx::InputEvent& e) override;

private:
    void _build();
    void build_back();
    void build_face();
    void add_stats(const CharacterCard& cc);
    void _add_unit_status();
    void _add_badge(gfx::Vec2 at, const std::string& value, const std::string& caption, gfx::Color fill,
                    gfx::Color border, float border_width);
    gfx::Widget* place(std::unique_ptr<gfx::Widget> w, const gfx::Rect& r, const std::string& element_name);
    void press(gfx::Vec2 pos);
    void motion(gfx::Vec2 pos);
    void release(gfx::Vec2 pos);
    void drop_press();

    GameServices& services_;
    bool interactive_ = false, drag_enabled_ = true;
    bool _pressing = false, _dragging = false, _long_fired = false;
    gfx::Vec2 _press_pos{0, 0};
    int _press_serial = 0;
    int press_touch_ = 0;
    int builds_ = 0, text_size_ = 0;
    // Long-press timers still pending; each carries the serial of its press. Kept so that
    // none outlives the view.
    std::vector<ScopedTimer> timers_;
};

}  // namespace zatra
