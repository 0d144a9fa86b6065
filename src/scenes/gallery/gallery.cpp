/*
 * Shows the theme's widgets and animations as one long scrolling page, with a sample dialog that
 * opens over it. build() creates the sections from top to bottom and then an overlay for particle
 * bursts. Most section builders get a titled panel from section() and fill the body it hands back,
 * and the page's buttons come from add_button(), which feeds one shared press counter. A rebuild
 * makes new widgets, so build() resets or reassigns the pointers to them, while presses_,
 * background_index_ and the textures in pictures_ carry over from one build to the next.
 */
#include "scenes/gallery/gallery.hpp"

#include "data/skins.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/storage.hpp"
#include "ui/background_layer.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr float SIDE = 40.f;  // page margin left and right
constexpr float BODY_WIDTH = 1080.f - 2 * SIDE;

// A palette entry: the caption printed under the chip and the colour that fills it.
struct Swatch {
    const char* name;
    Color color;
};

// A list kept by hand: a new theme colour shows up in the gallery once it is added here. The
// captions repeat the constant names, except that the five card borders are shortened, as
// TACTICIAN for TACTICIAN_CARD_BORDER. The 32 entries fill eight rows of the four-column grid in
// build_palette().
constexpr Swatch PALETTE[] = {
    {"BACKGROUND", T::BACKGROUND},
    {"SURFACE", T::SURFACE},
    {"SURFACE_LIGHT", T::SURFACE_LIGHT},
    {"TILE_LIGHT", T::TILE_LIGHT},
    {"TILE_DARK", T::TILE_DARK},
    {"BOARD_FRAME", T::BOARD_FRAME},
    {"GOLD_BORDER", T::GOLD_BORDER},
    {"GOLD_BRIGHT", T::GOLD_BRIGHT},
    {"PLAYER1", T::PLAYER1},
    {"PLAYER2", T::PLAYER2},
    {"MANA", T::MANA},
    {"POSITIVE", T::POSITIVE},
    {"DISABLED", T::DISABLED},
    {"TEXT_PRIMARY", T::TEXT_PRIMARY},
    {"TEXT_MUTED", T::TEXT_MUTED},
    {"DAMAGE_TEXT", T::DAMAGE_TEXT},
    {"HEAL_TEXT", T::HEAL_TEXT},
    {"BUFF_TEXT", T::BUFF_TEXT},
    {"HP_HIGH", T::HP_HIGH},
    {"HP_MID", T::HP_MID},
    {"HP_LOW", T::HP_LOW},
    {"TACTICIAN", T::TACTICIAN_CARD_BORDER},
    {"ITEM", T::ITEM_CARD_BORDER},
    {"TOOL", T::TOOL_CARD_BORDER},
    {"FIELDER", T::FIELDER_CARD_BORDER},
    {"SUPPORTER", T::SUPPORTER_CARD_BORDER},
    {"BUTTON_GREEN", T::BUTTON_GREEN},
    {"BUTTON_GOLD", T::BUTTON_GOLD},
    {"BUTTON_BLUE", T::BUTTON_BLUE},
    {"BUTTON_PURPLE", T::BUTTON_PURPLE},
    {"BUTTON_GREY", T::BUTTON_GREY},
    {"BUTTON_TEAL", T::BUTTON_TEAL},
};

// The dialog of the gallery: a modal layer, so that the back key closes it as it closes
// every dialog.
class RewardDialog : public Screen {
public:
    // The dialog is a screen of its own, so it listens to the language signal itself; the
    // gallery's rebuild does not reach it.
    explicit RewardDialog(GameServices& services) : Screen("gallery_dialog", Layer::MODAL), s_(services) {
        rebuild_on(s_.loc.language_changed);
    }

    void build() override {
        UITheme& theme = s_.ui_theme;
        const Loc& loc = s_.loc;
        // m.root owns the dialog's widgets and m.content points to the box inside it, so the box
        // can be filled first and the root handed to the page at the end.
        UITheme::Modal m = theme.make_modal(loc.t("Recompensa", "Reward"));
        m.content->add_child(
            theme.make_rich(T::bold_numbers(loc.t("Ganhaste 120 de ouro e 3 gemas.", "You won 120 gold and 3 gems.")),
                            36, T::TEXT_PRIMARY, true));
        auto* amount = m.content->add_child(theme.make_label("+120", 72, T::MANA));
        theme.pop(*amount);
        auto* center = m.content->add<CenterContainer>();
        Button* ok = center->add_child(theme.make_button("OK", T::BUTTON_GREEN));
        ok->name = "modal_ok";
        ok->pressed.connect([this] {
            // The navigator is looked up at the moment of the press, and without one the button
            // does nothing.
            if (ScreenNavigator* nav = navigator()) nav->close(this);
        });
        page().add_child(std::move(m.root));
    }

private:
    GameServices& s_;
};

}  // namespace

Gallery::Gallery(GameServices& services) : Screen("gallery"), s_(services) {
    // The backdrop is added to the screen and not to page(), so it is made once and stays behind
    // whatever build() puts there.
    backdrop_ = add<MenuBackground>(s_.ui_theme, s_.player_profile);
    rebuild_on(s_.loc.language_changed);
}

Gallery::~Gallery() = default;

// True when any other screen lies on top of this one, not just the reward dialog. Without a
// navigator it is false.
bool Gallery::modal_open() const { return navigator() && navigator()->top() != this; }

void Gallery::build() {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    // These point at widgets of the previous build. They are cleared before new ones exist because
    // count_press() and show_background_at() test them for null and would otherwise write to stale
    // widgets.
    counter_ = count_label_ = background_name_ = nullptr;
    background_ = nullptr;

    scroll_ = page().add<ScrollArea>(true, false);
    scroll_->name = "gallery_scroll";
    scroll_->fill_parent();
    auto* margin = scroll_->add<MarginContainer>(Margins{SIDE, theme.safe_top() + 10, SIDE, 80});
    // From here on this local hides the method page(), which is why the overlay below has to write
    // Screen::page().
    auto* page = margin->add<VBox>(30.f);

    // Header: what this screen is.
    auto* title = page->add_child(theme.make_label(loc.t("GALERIA DO TEMA", "THEME GALLERY"), 64, T::GOLD_BRIGHT));
    title->set_outline(6, T::BOARD_FRAME);
    page->add_child(theme.make_label(
        loc.t("Todos os widgets e animações do Zatra", "Every widget and animation of Zatra"), 30, T::TEXT_MUTED));

    // The order of these calls is the order of the sections on the page.
    build_switches(*page);
    build_buttons(*page);
    build_texts(*page);
    build_hit_points(*page);
    build_animations(*page);
    build_dialogs(*page);
    build_card_backs(*page);
    build_backgrounds(*page);
    build_palette(*page);

    // Added after the scroll area so that bursts are drawn over the content, and placed on the
    // page itself so that they are not part of the scrolled column. It covers everything, so it
    // must ignore the mouse or the buttons beneath would get no touches.
    overlay_ = Screen::page().add<Widget>();
    overlay_->name = "gallery_overlay";
    overlay_->fill_parent();
    overlay_->set_mouse_filter(MouseFilter::IGNORE);
}

// Returns the panel for the caller to add and sets body to the box inside it. Moving the panel
// into the page does not move the widget, so body can still be filled afterwards, as the builders
// below do.
std::unique_ptr<Widget> Gallery::section(const std::string& title, VBox*& body) {
    UITheme& theme = s_.ui_theme;
    auto panel = theme.make_panel();
    body = panel->add<VBox>(20.f);
    body->add_child(theme.make_label(title, 40, T::GOLD_BRIGHT, HAlign::LEFT));
    return panel;
}

// Gives every button made here the press counter first; callers then connect their own action to
// the returned pointer. The parent owns the button. The dialog's OK button is made directly from
// the theme and so does not count.
Button* Gallery::add_button(Widget& parent, const std::string& text, Color color, Vec2 min_size, int font_size) {
    Button* b = parent.add_child(s_.ui_theme.make_button(text, color, min_size, font_size));
    b->pressed.connect([this] { count_press(); });
    return b;
}

TextureRef Gallery::picture(const std::string& relative) {
    // try_emplace() inserts an empty entry for a new path and reports it through fresh, so each
    // path is loaded once. Whatever load_texture() returns is kept, and later calls with the same
    // path do not try again.
    auto [it, fresh] = pictures_.try_emplace(relative);
    if (fresh) it->second = load_texture(resource_path(relative));
    return it->second;
}

void Gallery::count_press() {
    ++presses_;
    // The number goes up even while no label exists, and the next build shows it. The format has
    // to match the one in build_buttons(), which writes the same label.
    if (counter_) counter_->set_text(s_.loc.tf("Toques: %d", "Presses: %d", presses_));
}

// ---- sections

void Gallery::build_switches(VBox& page) {
    const Loc& loc = s_.loc;
    auto* row = page.add<HBox>(20.f);
    row->set_alignment(BoxAlign::CENTER);
    const Vec2 size{310, 100};
    // Labelled with the language it switches to. The rebuild comes from the language_changed
    // connection made in the constructor.
    Button* lang = add_button(*row, loc.t("English", "Português"), T::BUTTON_TEAL, size, 36);
    lang->name = "switch_language";
    lang->pressed.connect([this] { s_.loc.toggle(); });
    // Read once per build to choose the labels and colours of the two switches. The handlers below
    // ask the service again when pressed, and then request a rebuild themselves so that label and
    // colour follow the new state.
    const bool sfx_on = s_.sfx.sfx_enabled(), music_on = s_.sfx.music_enabled();
    Button* snd = add_button(*row, sfx_on ? loc.t("Som: sim", "Sound: on") : loc.t("Som: não", "Sound: off"),
                             sfx_on ? T::BUTTON_BLUE : T::BUTTON_GREY, size, 36);
    snd->name = "switch_sound";
    snd->pressed.connect([this] {
        s_.sfx.set_sfx_enabled(!s_.sfx.sfx_enabled());
        request_rebuild();
    });
    Button* mus = add_button(*row, music_on ? loc.t("Música: sim", "Music: on") : loc.t("Música: não", "Music: off"),
                             music_on ? T::BUTTON_BLUE : T::BUTTON_GREY, size, 36);
    mus->name = "switch_music";
    mus->pressed.connect([this] {
        s_.sfx.set_music_enabled(!s_.sfx.music_enabled());
        request_rebuild();
    });
}

void Gallery::build_buttons(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Botões", "Buttons"), body));

    auto* grid = body->add<GridContainer>(2, 24.f, 24.f);
    // A width of 0 leaves the width to the grid: with FILL | EXPAND the buttons share the two
    // columns, whatever their text.
    const Vec2 size{0, 110};
    struct B {
        const char* pt;
        const char* en;
        Color color;
    };
    const B buttons[] = {
        {"Confirmar", "Confirm", T::BUTTON_GREEN}, {"Ativar baralho", "Make active", T::BUTTON_GOLD},
        {"Detalhes", "Details", T::BUTTON_BLUE},   {"Desfazer", "Undo", T::BUTTON_PURPLE},
        {"Voltar", "Back", T::BUTTON_GREY},        {"Dois jogadores", "Two players", T::BUTTON_TEAL},
    };
    for (const B& b : buttons) {
        Button* w = add_button(*grid, loc.t(b.pt, b.en), b.color, size, 38);
        w->set_h_flags(FILL | EXPAND);
    }
    Button* off = add_button(*grid, loc.t("Indisponível", "Unavailable"), T::BUTTON_GREEN, size, 38);
    off->set_h_flags(FILL | EXPAND);
    off->set_disabled(true);
    Button* hp = add_button(*grid, loc.t("Sair", "Leave"), T::HP_LOW.darkened(0.25f), size, 38);
    hp->set_h_flags(FILL | EXPAND);

    auto* cta_row = body->add<CenterContainer>();
    Button* cta = add_button(*cta_row, loc.t("JOGAR", "PLAY"), T::BUTTON_GREEN, {560, 120}, 48);
    cta->name = "cta";
    theme.make_cta(*cta);

    // Starts from presses_ and not from zero, so the total survives the rebuild that a language,
    // sound or music switch causes.
    counter_ = body->add_child(theme.make_label(loc.tf("Toques: %d", "Presses: %d", presses_), 34, T::TEXT_PRIMARY));
    counter_->name = "press_counter";
}

void Gallery::build_texts(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Textos", "Texts"), body));
    // The size is both the font size and the number in the text, so each line states how large it
    // is.
    for (int size : {54, 40, 32, 24}) {
        body->add_child(theme.make_label(loc.tf("Texto em tamanho %d", "Text at size %d", size), size, T::TEXT_PRIMARY,
                                         HAlign::LEFT));
    }
    body->add_child(
        theme.make_rich(T::bold_numbers(loc.t("Causa 12 de dano a todos os inimigos num raio de 2 casas [área].",
                                              "Deals 12 damage to every enemy within 2 tiles [area].")),
                        32, T::TEXT_PRIMARY));
    // A sample of the markup rules: [lb] stands for an opening bracket, so [lb]brackets] is meant
    // to read as [brackets], while a tag that is not known should appear unchanged.
    body->add_child(theme.make_rich(loc.t("[b]Negrito[/b], [color=#4CD97B]cor[/color] e [lb]colchetes] literais; "
                                          "[tag] desconhecida fica como está.",
                                          "[b]Bold[/b], [color=#4CD97B]colour[/color] and literal [lb]brackets]; "
                                          "an unknown [tag] stays as written."),
                                    32, T::TEXT_MUTED));
    body->add_child(theme.make_rich(loc.t("Texto centrado e quebrado em várias linhas quando não cabe numa só.",
                                          "Centred text that wraps into several lines when one is not enough."),
                                    34, T::BUFF_TEXT, true));
    auto* feedback = body->add<HBox>(30.f);
    feedback->set_alignment(BoxAlign::CENTER);
    feedback->add_child(theme.make_label(loc.t("Baralho guardado!", "Deck saved!"), 32, T::POSITIVE));
    feedback->add_child(theme.make_label(loc.t("Moedas insuficientes", "Not enough coins"), 32, T::DAMAGE_TEXT));
    auto* numbers = body->add<HBox>(40.f);
    numbers->set_alignment(BoxAlign::CENTER);
    numbers->add_child(theme.make_label("-7", 64, T::DAMAGE_TEXT));
    numbers->add_child(theme.make_label("+3", 64, T::HEAL_TEXT));
    numbers->add_child(theme.make_label("+1 ATK", 64, T::BUFF_TEXT));
    numbers->add_child(theme.make_label("5", 64, T::MANA));
}

void Gallery::build_hit_points(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Vida, jogadores e cartas", "Hit points, players and cards"), body));
    // Three fill levels out of 10. Bar and text ask hp_color() with the same pair, such as 2 and
    // 10, so their colours agree; the 10 has to match the range set on the bar.
    for (int hp : {9, 5, 2}) {
        auto* row = body->add<HBox>(20.f);
        auto* bar = row->add<ProgressBar>(T::flat_style(T::BOARD_FRAME, T::BOARD_FRAME.lightened(0.2f), 3, 16),
                                          T::flat_style(T::hp_color(hp, 10), Color(0, 0, 0, 0), 0, 16));
        bar->set_range(0, 10);
        bar->set_value(hp);
        bar->set_custom_min_size({0, 40});
        bar->set_h_flags(FILL | EXPAND);
        bar->set_v_flags(SHRINK_CENTER);
        auto* l = row->add_child(theme.make_label(std::to_string(hp) + "/10", 34, T::hp_color(hp, 10)));
        // A minimum width for the text keeps the bars in all rows ending at the same place, since
        // the bar takes what is left.
        l->set_custom_min_size({120, 0});
    }
    // Card categories in their border colours, named as the card tags name them.
    auto* cats = body->add<FlowContainer>(12.f, 12.f);
    cats->set_alignment(BoxAlign::CENTER);
    for (auto cat : {CardBase::Category::TACTICIAN, CardBase::Category::ITEM, CardBase::Category::TOOL,
                     CardBase::Category::FIELDER, CardBase::Category::SUPPORTER}) {
        const Color c = T::category_color(cat);
        // Fill and border come from the same category colour, the border lightened further (0.55
        // against 0.3) so that it stands out from the fill.
        auto* chip = cats->add<Panel>(T::flat_style(c.lightened(0.3f), c.lightened(0.55f), 3, 12));
        chip->style()->content = Margins{16, 6, 16, 6};
        chip->add_child(theme.make_label(CardBase::category_name(cat), 28, Color(1, 1, 1, 1)));
    }
    auto* players = body->add<HBox>(24.f);
    for (int pid : {1, 2}) {
        auto* chip =
            players->add_child(theme.make_panel(T::player_color(pid).darkened(0.35f), T::player_color(pid), 5, 22));
        chip->set_h_flags(FILL | EXPAND);
        chip->add_child(theme.make_label(loc.tf("Jogador %d", "Player %d", pid), 36, T::TEXT_PRIMARY));
    }
}

void Gallery::build_animations(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Animações", "Animations"), body));
    auto* row = body->add<HBox>(24.f);
    row->set_alignment(BoxAlign::CENTER);

    // A notification badge that pulses for attention.
    auto* badge_box = row->add<CenterContainer>();
    // The box is larger than the badge, 130 against 88, which leaves 21 on each side for the badge
    // to swell into without pushing its neighbours.
    badge_box->set_custom_min_size({130, 130});
    auto* badge = badge_box->add_child(theme.make_panel(T::HP_LOW, T::TEXT_PRIMARY, 5, 44));
    badge->set_custom_min_size({88, 88});
    badge->add_child(theme.make_label("3", 44, T::TEXT_PRIMARY));
    theme.attention_pulse(*badge);

    // A ring and a radial glow, the two gradient textures.
    auto* glow = row->add<TextureRect>(T::radial_texture(T::GOLD_BRIGHT, T::GOLD_BRIGHT.with_alpha(0)), Stretch::SCALE);
    glow->set_custom_min_size({130, 130});
    auto* ring = row->add<TextureRect>(T::ring_texture(T::POSITIVE), Stretch::SCALE);
    ring->set_custom_min_size({130, 130});

    auto* count_box = row->add<CenterContainer>();
    // Reserves width for the growing number, so the row does not shift while the label runs from
    // "0" to "250".
    count_box->set_custom_min_size({200, 130});
    count_label_ = count_box->add_child(theme.make_label("0", 64, T::MANA));
    count_label_->name = "count_label";

    auto* buttons = body->add<HBox>(20.f);
    buttons->set_alignment(BoxAlign::CENTER);
    Button* count = add_button(*buttons, loc.t("Contar", "Count"), T::BUTTON_GOLD, {300, 100}, 36);
    count->pressed.connect([this] {
        // Counts from 0 on each press, whatever the label shows at that moment.
        if (count_label_) s_.ui_theme.count_to(*count_label_, 0, 250, 0.8, "%d", "coin");
    });
    Button* pop = add_button(*buttons, loc.t("Pop!", "Pop!"), T::BUTTON_BLUE, {300, 100}, 36);
    // The button is captured by its own handler, so the pointer is good whenever the handler can
    // run.
    pop->pressed.connect([this, pop] { s_.ui_theme.pop(*pop); });
    Button* burst = add_button(*buttons, loc.t("Festa!", "Burst!"), T::BUTTON_PURPLE, {300, 100}, 36);
    burst->pressed.connect([this, burst] { burst_at(*burst); });
}

// Starts a particle burst at the middle of the given widget. Until build() has made the overlay
// there is nowhere to put it, so the call does nothing.
void Gallery::burst_at(Widget& w) {
    if (!overlay_) return;
    BurstParams p;
    p.color = T::GOLD_BRIGHT;
    p.count = 28;
    // bursts_ is raised before it is passed on, so each burst of this screen gets a number of its
    // own.
    auto* b = overlay_->add<ParticleBurst>(s_.scheduler, p, ++bursts_);
    b->set_position(w.canvas_rect().center());
}

void Gallery::build_dialogs(VBox& page) {
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Janelas", "Dialogs"), body));
    body->add_child(s_.ui_theme.make_rich(loc.t("Uma janela cobre o ecrã e bloqueia os toques por baixo.",
                                                "A dialog covers the screen and blocks the touches beneath it."),
                                          30, T::TEXT_MUTED, true));
    auto* center = body->add<CenterContainer>();
    Button* open = add_button(*center, loc.t("Abrir janela", "Open dialog"), T::BUTTON_BLUE, {560, 120}, 44);
    open->name = "open_modal";
    open->pressed.connect([this] { open_modal(); });
}

void Gallery::open_modal() {
    // Does nothing without a navigator or when another screen is already on top, so repeated
    // presses cannot stack several dialogs.
    if (ScreenNavigator* nav = navigator(); nav && !modal_open()) nav->push_new<RewardDialog>(s_);
}

void Gallery::build_card_backs(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Versos de carta", "Card backs"), body));
    auto* row = body->add<HBox>(14.f);
    row->set_alignment(BoxAlign::CENTER);
    for (const SkinInfo& skin : Skins::CARDS()) {
        auto* col = row->add<VBox>(8.f);
        auto* pic = col->add<TextureRect>(picture(Skins::card_back_path(skin.id)), Stretch::KEEP_ASPECT_CENTERED);
        pic->set_custom_min_size({164, 240});
        col->add_child(theme.make_label(loc.t(skin.name_pt, skin.name_en), 26, T::TEXT_PRIMARY));
    }
}

void Gallery::build_backgrounds(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Fundos", "Backgrounds"), body));

    // A window onto a background layer, which cross-fades between the pictures.
    auto* frame = body->add_child(theme.make_panel(T::BOARD_FRAME, T::GOLD_BORDER, 4, 18));
    auto* stack = frame->add<StackLayer>();
    stack->set_custom_min_size({0, 520});
    // Pictures larger than the window, which is 520 high, are cut at its edge instead of spilling
    // over the sections around it.
    stack->set_clip_children(true);
    background_ = stack->add<BackgroundLayer>(theme);
    // Loading goes through picture(), so the layer and the thumbnails share one cache. The layer
    // is a child of this screen, so the captured pointer stays good while the layer exists.
    background_->set_loader([this](const std::string& path) { return picture(path); });
    background_name_ = stack->add_child(theme.make_label("", 40, T::TEXT_PRIMARY));
    background_name_->set_v_align(VAlign::BOTTOM);
    // Must come after the layer and its caption exist, as the method returns early without the
    // layer and skips a missing caption. After a rebuild it brings back the background chosen
    // before, at once and without a fade.
    show_background_at(background_index_, true);

    auto* thumbs = body->add<HBox>(14.f);
    thumbs->set_alignment(BoxAlign::CENTER);
    const auto& all = Skins::BACKGROUNDS();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        Button* b = add_button(*thumbs, "", T::BOARD_FRAME, {164, 292}, 20);
        b->name = "background_" + all[static_cast<std::size_t>(i)].id;
        auto* pic = b->add<TextureRect>(picture(Skins::background_path(all[static_cast<std::size_t>(i)].id, true)),
                                        Stretch::KEEP_ASPECT_COVERED);
        pic->set_preset(Preset::FULL_RECT, 8);
        pic->set_clip_children(true);
        // i is captured by value, so each thumbnail keeps its own index after the loop has moved
        // on.
        b->pressed.connect([this, i] { show_background_at(i, false); });
    }
    body->add_child(
        theme.make_label(loc.t("Toca numa miniatura para mudar de fundo", "Tap a thumbnail to change the background"),
                         28, T::TEXT_MUTED));
    auto* center = body->add<CenterContainer>();
    Button* next = add_button(*center, loc.t("Próximo fundo", "Next background"), T::BUTTON_BLUE, {560, 110}, 40);
    // The index is read when the button is pressed. After the last background it is one too large,
    // which show_background_at() wraps round to the first.
    next->pressed.connect([this] { show_background_at(background_index_ + 1, false); });
}

void Gallery::show_background_at(int index, bool instant) {
    const auto& all = Skins::BACKGROUNDS();
    // An empty list has to be caught here, because the wrap below divides by its size.
    if (all.empty() || !background_) return;
    // Wraps in both directions. With 5 backgrounds, 5 becomes 0; for -1 the first remainder is -1
    // in C++, adding 5 gives 4, and the last remainder leaves it at 4.
    background_index_ =
        ((index % static_cast<int>(all.size())) + static_cast<int>(all.size())) % static_cast<int>(all.size());
    const SkinInfo& skin = all[static_cast<std::size_t>(background_index_)];
    background_->show_background(skin.id, instant);
    if (background_name_) background_name_->set_text(s_.loc.t(skin.name_pt, skin.name_en));
}

void Gallery::build_palette(VBox& page) {
    UITheme& theme = s_.ui_theme;
    const Loc& loc = s_.loc;
    VBox* body = nullptr;
    page.add_child(section(loc.t("Paleta", "Palette"), body));
    auto* grid = body->add<GridContainer>(4, 14.f, 14.f);
    for (const Swatch& sw : PALETTE) {
        auto* cell = grid->add<VBox>(6.f);
        cell->set_h_flags(FILL | EXPAND);
        // The faint white border keeps chips visible whose colour is close to that of the panel
        // behind them.
        auto* chip = cell->add<Panel>(T::flat_style(sw.color, Color(1, 1, 1, 0.25f), 2, 14));
        chip->set_custom_min_size({0, 64});
        cell->add_child(theme.make_label(sw.name, 22, T::TEXT_MUTED));
    }
}

}  // namespace zatra
