// The shell's dialogs: settings, trophy road, ranked leagues and the update notice.
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/ranks.hpp"
#include "engine/gfx/platform.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/menu/profile_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// The account button's fill, kept here because the settings dialog is the only place in these
// dialogs that uses it.
constexpr Color ACCOUNT_PURPLE = Color::hex(0x7B3FE4);

// An empty ZATRA_VERSION falls back to "1.0", so the settings footer then reads "v1.0" and not a
// bare "v".
std::string app_version() {
    const std::string v = ZATRA_VERSION;
    return v.empty() ? "1.0" : v;
}

// The comma goes in only once some text exists, so one reward gives no comma and an empty list
// gives an empty string. Callers test for an empty list first: the trophy road shows "start"
// instead, and the leagues leave out the reward line.
std::string joined_rewards(const std::vector<Reward>& rewards, const Loc& loc) {
    std::string out;
    for (const Reward& r : rewards) {
        if (!out.empty()) out += ", ";
        out += BattlePass::reward_text(r, loc);
    }
    return out;
}

// Each call adds a new container to the parent, so two calls give two separate rows, in the order
// of the calls.
CenterContainer* centred(VBox& parent) {
    auto* c = parent.add<CenterContainer>();
    return c;
}

}  // namespace

// ---- settings

void MainMenu::open_settings() {
    // Settings and the trophy road exclude each other: both functions test both handles, so a
    // second press, or a press for the other dialog, does nothing while one is open.
    if (settings_ || road_) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    PlayerProfile& profile = services_.player_profile;
    UITheme::Modal m = theme.make_modal(loc.t("DEFINIÇÕES", "SETTINGS"), 860);
    m.root->name = "settings_modal";
    VBox& body = *m.content;

    body.add_child(theme.make_label(loc.t("Nome", "Name"), 30, T::TEXT_MUTED));
    auto* field = centred(body)->add<TextField>(theme.font, 34.f);
    field->name = "name_field";
    field->set_custom_min_size({600, 84});
    field->set_styles(T::flat_style(T::SURFACE_LIGHT, T::GOLD_BORDER, 3, 14),
                      T::flat_style(T::SURFACE_LIGHT, T::GOLD_BRIGHT, 3, 14));
    field->set_max_length(PlayerProfile::PLAYER_NAME_MAX);
    // The stored name goes in before text_changed is connected below, so the handler only hears of
    // later changes.
    field->set_text(menu::read_stats(profile).name);
    // While an account is logged in the name is shown but can't be typed over here.
    field->set_editable(!services_.account.is_logged_in());
    // Each change goes straight into the profile in memory and, when the menu has its name label,
    // onto the screen behind. Saving waits for close_settings(), so typing doesn't write the
    // profile at every letter.
    field->text_changed.connect([this](const std::string& text) {
        menu::set_player_name(services_.player_profile, text);
        if (name_) name_->set_text(text);
    });

    // Brackets mark the language in use: in English the button reads "PT | [EN]".
    Button* lang = centred(body)->add_child(
        theme.make_button(loc.is_en() ? "PT | [EN]" : "[PT] | EN", T::BUTTON_TEAL, {600, 96}, 36));
    lang->name = "settings_language";
    lang->pressed.connect([this] {
        // The dialog's texts were made in the old language and nothing here rewrites them, so it
        // closes before the language flips. Opening it again builds it in the new one.
        close_settings();
        services_.loc.toggle();
    });

    auto* switches = centred(body)->add<HBox>(16.f);
    // One row per switch. The music flag picks which of the two Sfx settings the row reads and
    // writes, so both share one handler.
    struct Switch {
        const char* name;
        const char* pt;
        const char* en;
        bool music;
    };
    for (const Switch& sw : {Switch{"settings_sound", "SONS: ", "SOUND: ", false},
                             Switch{"settings_music", "MÚSICA: ", "MUSIC: ", true}}) {
        const bool on = sw.music ? services_.sfx.music_enabled() : services_.sfx.sfx_enabled();
        // Two buttons of 292 and the gap of 16 make 600, the same width as the language button
        // above.
        Button* b = switches->add_child(theme.make_button(loc.t(sw.pt, sw.en) + (on ? "ON" : "OFF"),
                                                          on ? T::BUTTON_BLUE : T::BUTTON_GREY, {292, 90}, 30));
        b->name = sw.name;
        const std::string prefix = loc.t(sw.pt, sw.en);
        const bool music = sw.music;
        // The handler holds its own copies of the prefix and the flag, because sw is gone after
        // its pass of the loop, long before a press.
        b->pressed.connect([this, b, prefix, music] {
            Sfx& sfx = services_.sfx;
            // The state is read from Sfx again at each press. The value of on above dates from
            // when the dialog was built and would be stale after the first press.
            const bool now = !(music ? sfx.music_enabled() : sfx.sfx_enabled());
            if (music)
                sfx.set_music_enabled(now);
            else
                sfx.set_sfx_enabled(now);
            b->set_text(prefix + (now ? "ON" : "OFF"));
            services_.ui_theme.style_button(*b, now ? T::BUTTON_BLUE : T::BUTTON_GREY, 30);
        });
    }

    // The computer opponent's level, kept in the profile for the next match.
    auto ai_text = [this](const std::string& level) {
        // The text is looked up through services_ and not through the local loc, because the press
        // handler keeps a copy of this lambda after open_settings() has returned.
        const Loc& l = services_.loc;
        // Only "hard" is told apart; a stored level with another value reads as NORMAL.
        return l.t("NÍVEL DA IA: ", "AI LEVEL: ") + (level == "hard" ? l.t("DIFÍCIL", "HARD") : std::string("NORMAL"));
    };
    const std::string level = menu::ai_level(profile);
    Button* ai = centred(body)->add_child(
        theme.make_button(ai_text(level), level == "hard" ? T::BUTTON_GOLD : T::BUTTON_BLUE, {600, 96}, 34));
    ai->name = "settings_ai_level";
    ai->pressed.connect([this, ai, ai_text] {
        PlayerProfile& p = services_.player_profile;
        // The next level comes from the profile as it is now. A value other than "hard" counts as
        // normal, so the press turns it into "hard".
        const std::string next = menu::ai_level(p) == "hard" ? "normal" : "hard";
        menu::set_ai_level(p, next);
        // Saved at once, so the level doesn't wait for the dialog to close as the name does.
        p.save_profile();
        ai->set_text(ai_text(next));
        services_.ui_theme.style_button(*ai, next == "hard" ? T::BUTTON_GOLD : T::BUTTON_BLUE, 34);
    });

    // The login state changes only the caption; the press leads to the account screen in both
    // cases.
    const bool logged_in = services_.account.is_logged_in();
    const std::string account = logged_in ? loc.t("CONTA: ", "ACCOUNT: ") + menu::account_name(profile)
                                          : loc.t("ENTRAR / CRIAR CONTA", "LOG IN / SIGN UP");
    Button* acc = centred(body)->add_child(theme.make_button(account, ACCOUNT_PURPLE, {600, 96}, 34));
    acc->name = "settings_account";
    acc->pressed.connect([this] {
        // Closing first stores a name typed just before, so it is saved by the time the account
        // screen opens.
        close_settings();
        open_account("");
    });

    Button* rules = centred(body)->add_child(
        theme.make_button(loc.t("REGRAS DO JOGO", "GAME RULES"), T::BUTTON_GREY, {600, 96}, 36));
    rules->name = "settings_rules";
    rules->pressed.connect([this] {
        close_settings();
        open_rules();
    });

    Button* ok = centred(body)->add_child(theme.make_button("OK", T::BUTTON_GREEN, {360, 96}, 38));
    ok->name = "settings_ok";
    ok->pressed.connect([this] { close_settings(); });

    body.add_child(theme.make_label("v" + app_version(), 24, T::TEXT_MUTED));
    // The tree is handed over once it is complete. settings_ is the handle that the guards and
    // close_settings() test, so the dialog must be registered under it.
    add_modal(std::move(m.root), settings_);
}

void MainMenu::close_settings() {
    // With no dialog open there is nothing to store or close, so a stray call ends here without
    // saving the profile.
    if (!settings_) return;
    // Closing by any button stores what the dialog changed, the name included.
    services_.player_profile.save_profile();
    close_modal(settings_);
}

// ---- trophy road

void MainMenu::open_trophy_road() {
    // The same pair of handles as in open_settings(); the two guards must stay alike for the
    // dialogs to exclude each other.
    if (settings_ || road_) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const long long trophies = menu::read_stats(services_.player_profile).trophies;
    // This index decides the rest of the list: arenas up to it count as reached, and the one equal
    // to it gets the thick border, the pulse and the scroll position.
    const int current = Arenas::index_for(trophies);
    UITheme::Modal m = theme.make_modal(loc.t("CAMINHO DE TROFÉUS", "TROPHY ROAD"), 960);
    m.root->name = "road_modal";

    auto* scroll = centred(*m.content)->add<ScrollArea>(true, false);
    scroll->name = "road_list";
    // The list is as tall as the window allows, up to its full height.
    const float room = std::max(500.f, size().y - 560.f);
    // A window 1920 high leaves 1360, which is cut to 1100; one 1200 high leaves 640, used as it
    // is; one 900 high leaves 340, which is raised to 500.
    scroll->set_custom_min_size({900, std::min(1100.f, room)});
    auto* list = scroll->add<VBox>(12.f);
    Widget* current_panel = nullptr;
    for (int i = 0; i < Arenas::count(); ++i) {
        const ArenaInfo& a = Arenas::get_arena(i);
        const bool reached = i <= current;
        const Color rim = menu::color_of(a.rim);
        auto* panel =
            list->add_child(theme.make_panel(T::SURFACE, reached ? rim : T::DISABLED, i == current ? 5 : 3, 18));
        // The style is copied, changed and set as a new one, so the wider inner margin applies to
        // this panel without altering the style object it came with.
        StyleBox s = *panel->style();
        s.content = Margins::all(14);
        panel->set_style(make_style(s));
        panel->set_mouse_filter(MouseFilter::PASS);
        panel->name = "arena_" + std::to_string(i);
        auto* row = panel->add<HBox>(18.f);
        const Color frame = menu::color_of(a.frame), light = menu::color_of(a.light), dark = menu::color_of(a.dark);
        // The colours are captured by value because the drawing runs in later frames, when this
        // pass's locals no longer exist.
        auto* swatch = row->add<CustomDraw>([rim, frame, light, dark](Renderer& r, const Widget&) {
            r.draw_rect({{0, 0}, {130, 130}}, rim);
            r.draw_rect({{6, 6}, {118, 118}}, frame);
            // Four cells of 26.5 make 106, and with 12 left on both sides that fills the 130
            // square. The cell at 0,0 has an even sum and is light; its neighbour at 1,0 is dark.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    r.draw_rect({{12 + x * 26.5f, 12 + y * 26.5f}, {26.5f, 26.5f}}, (x + y) % 2 ? dark : light);
        });
        // The drawing uses fixed coordinates, so this size has to match its 130 by 130 square;
        // change both together.
        swatch->set_custom_min_size({130, 130});
        swatch->set_v_flags(SHRINK_CENTER);
        auto* col = row->add<VBox>(4.f);
        col->set_h_flags(FILL | EXPAND);
        col->set_alignment(BoxAlign::CENTER);
        // Arenas are indexed from 0 but shown from 1, so index 0 reads "ARENA 1".
        col->add_child(theme.make_label(loc.tf("ARENA %d", "ARENA %d", i + 1), 22, T::TEXT_MUTED, HAlign::LEFT));
        col->add_child(theme.make_label(Arenas::display_name(i, loc), 36, reached ? rim : T::TEXT_MUTED, HAlign::LEFT));
        // An arena without rewards would leave the line ending in a bare separator, so it says
        // "start" instead.
        const std::string rewards = a.rewards.empty() ? loc.t("início", "start") : joined_rewards(a.rewards, loc);
        auto* line = col->add_child(theme.make_label(
            loc.tf("%d %s  ·  %s", "%d %s  ·  %s", a.trophies, loc.t("troféus", "trophies").c_str(), rewards.c_str()),
            24, T::TEXT_PRIMARY, HAlign::LEFT));
        line->set_autowrap(true);
        row->add_child(menu::icon(services_, reached ? "check" : "lock", 64, reached ? T::POSITIVE : T::TEXT_MUTED));
        if (i == current) {
            theme.attention_pulse(*panel, 0.02f, 1.2);
            current_panel = panel;
        }
    }
    Button* ok = centred(*m.content)->add_child(theme.make_button("OK", T::BUTTON_GREEN, {320, 96}, 38));
    ok->name = "road_ok";
    ok->pressed.connect([this] { close_modal(road_); });
    add_modal(std::move(m.root), road_);
    // The scroll needs the row's real position, which exists only after the modal is in the tree
    // and laid out. Hence the order: add, lay out, then scroll. If no arena matched the index, the
    // list stays where it starts.
    if (current_panel) {
        layout_now();
        scroll->ensure_visible(*current_panel, 20);
    }
}

// ---- leagues

void MainMenu::open_leagues() {
    // Only this dialog's own handle is tested, so the guard stops a second copy of the leagues and
    // nothing else.
    if (leagues_) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const long long points = menu::read_stats(services_.player_profile).rank_points;
    const int mine = Ranks::rank_for(points);
    // A reference into the profile, not a copy. It is read only while the rows are built, and no
    // handler below captures it.
    const std::vector<int>& claimed = menu::ranks_claimed(services_.player_profile);
    UITheme::Modal m = theme.make_modal(loc.t("LIGAS DO RANKED", "RANKED LEAGUES"), 960);
    m.root->name = "leagues_modal";
    auto* note = m.content->add_child(theme.make_label(
        loc.tf("Vitória +%d · derrota -%d (na Madeira não se perde). Nunca desces de liga.",
               "Win +%d · loss -%d (no loss in Wood). You never drop a league.", Ranks::WIN_POINTS, Ranks::LOSS_POINTS),
        24, T::TEXT_MUTED));
    note->set_autowrap(true);
    note->set_custom_min_size({900, 0});

    auto* scroll = centred(*m.content)->add<ScrollArea>(true, false);
    scroll->name = "leagues_list";
    const float room = std::max(500.f, size().y - 640.f);
    scroll->set_custom_min_size({900, std::min(1000.f, room)});
    auto* list = scroll->add<VBox>(10.f);
    Widget* mine_panel = nullptr;
    // Counts down so that the highest league stands at the top. The index must be signed: an
    // unsigned one would wrap at 0 and the loop would not end.
    for (int league = Ranks::LEGENDARY; league >= 0; --league) {
        const RankInfo& info = Ranks::LIST()[static_cast<std::size_t>(league)];
        // The alpha from the table is replaced by 1, so the row's own tint of 0.22, the border and
        // the title start from an opaque colour.
        const Color c = menu::color_of(info.color).with_alpha(1);
        const bool here = league == mine;
        // The player's league gets a tint and a border in its own colour; the others get a plain
        // panel with a border of width 0.
        auto* panel = list->add_child(here ? theme.make_panel(c.with_alpha(0.22f), c, 3, 16)
                                           : theme.make_panel(T::SURFACE.with_alpha(0.7f), Color(0, 0, 0, 0), 0, 16));
        StyleBox s = *panel->style();
        s.content = Margins::all(14);
        panel->set_style(make_style(s));
        panel->set_mouse_filter(MouseFilter::PASS);
        panel->name = "league_" + std::to_string(league);
        auto* row = panel->add<HBox>(16.f);
        row->add_child(menu::rank_badge(services_, league, 88));
        auto* col = row->add<VBox>(4.f);
        col->set_h_flags(FILL | EXPAND);
        col->set_alignment(BoxAlign::CENTER);
        std::string title = menu::caps(Ranks::display_name(league, loc));
        if (here) title += loc.t("  ← ESTÁS AQUI", "  ← YOU ARE HERE");
        col->add_child(theme.make_label(title, 30, c.lightened(0.25f), HAlign::LEFT));
        std::string line = loc.tf("Baralho de %d cartas", "%d-card deck", info.deck) + "  ·  " +
                           loc.tf("a partir de %d pontos", "from %d points", Ranks::rank_start(league));
        // A league without rewards gets no second line, and so no claimed mark either.
        if (!info.rewards.empty()) {
            line += "\n" + loc.t("Recompensa: ", "Reward: ") + joined_rewards(info.rewards, loc);
            // League 0 is left out of the claimed mark, even if the stored list holds it.
            if (league > 0 && std::find(claimed.begin(), claimed.end(), league) != claimed.end())
                line += loc.t(" (recebida)", " (claimed)");
        }
        auto* text = col->add_child(theme.make_label(line, 22, T::TEXT_PRIMARY, HAlign::LEFT));
        text->set_autowrap(true);
        if (here) mine_panel = panel;
    }
    Button* ok = centred(*m.content)->add_child(theme.make_button("OK", T::BUTTON_GREY, {300, 90}, 38));
    ok->name = "leagues_ok";
    ok->pressed.connect([this] { close_modal(leagues_); });
    add_modal(std::move(m.root), leagues_);
    // As on the trophy road, the layout has to run after the modal is added and before scrolling,
    // or the row's position isn't known yet.
    if (mine_panel) {
        layout_now();
        scroll->ensure_visible(*mine_panel, 20);
    }
}

// ---- update notice

void MainMenu::check_update() {
    // Counts the checks started, not the answers received.
    ++update_checks_;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would live in run, which is gone when
    // check_update() returns with the answer still pending.
    auto run = [](Account& account, std::weak_ptr<bool> alive, MainMenu* menu) -> Task<> {
        const VersionInfo info = co_await account.check_version();
        // The raw menu pointer may be used only after this test. The lock fails once the flag
        // itself has been freed, and a flag that is still held can say false.
        const std::shared_ptr<bool> still = alive.lock();
        // The menu may have gone while the service answered.
        if (!still || !*still) co_return;
        menu->show_update(info);
    };
    // Nobody waits for the task, so its result is dropped on purpose; the answer arrives through
    // show_update().
    static_cast<void>(run(services_.account, alive_, this));
}

void MainMenu::show_update(const VersionInfo& info) {
    // An answer that arrives while a notice is already up is dropped, so two checks don't stack
    // two dialogs.
    if (update_modal_) return;
    const bool required = info.status == "required";
    // "required" is shown even after an earlier dismissal, "optional" only until it is dismissed,
    // and a status with another value shows nothing.
    if (!required && (info.status != "optional" || update_dismissed())) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    UITheme::Modal m = theme.make_modal(required ? loc.t("ATUALIZAÇÃO OBRIGATÓRIA", "UPDATE REQUIRED")
                                                 : loc.t("NOVA VERSÃO DISPONÍVEL", "NEW VERSION AVAILABLE"),
                                        900);
    m.root->name = "update_modal";
    if (required) m.root->set_meta("required");
    std::string text = loc.tf("A tua versão: %s  ·  nova: %s", "Your version: %s  ·  new: %s", info.current.c_str(),
                              info.latest.c_str());
    if (required)
        text += "\n" + loc.t("Esta versão já não é suportada. Atualiza para continuar a jogar.",
                             "This version is no longer supported. Update to keep playing.");
    if (!info.message.empty()) text += "\n\n" + info.message;
    auto* label = m.content->add_child(theme.make_label(text, 30, T::TEXT_PRIMARY));
    label->set_autowrap(true);
    label->set_custom_min_size({840, 0});

    Button* update = centred(*m.content)
                         ->add_child(theme.make_button(loc.t("ATUALIZAR", "UPDATE"), T::BUTTON_GREEN, {600, 110}, 42));
    update->name = "update_now";
    theme.make_cta(*update);
    const std::string url = info.url;
    // Without an address the button stays visible but disabled, and the label further down says
    // why.
    update->set_disabled(url.empty());
    // The address is captured as a copy because info belongs to the caller and may be gone by the
    // time of the press. The dialog stays open afterwards; a failure to open the page goes to
    // stderr.
    update->pressed.connect([url] {
        std::string error;
        if (!open_url(url, error)) std::fprintf(stderr, "zatra: cannot open the download page: %s\n", error.c_str());
    });
    if (url.empty())
        m.content->add_child(theme.make_label(
            loc.t("O link de download ainda não está disponível.", "The download link isn't available yet."), 24,
            T::TEXT_MUTED));
    // Only an optional notice gets a LATER button. A required one is built with no button that
    // closes it.
    if (!required) {
        Button* later = centred(*m.content)
                            ->add_child(theme.make_button(loc.t("MAIS TARDE", "LATER"), T::BUTTON_GREY, {400, 90}, 36));
        later->name = "update_later";
        later->pressed.connect([this] {
            // The flag is set through the reference the call returns. From then on show_update()
            // ignores optional notices, but a required one still gets through.
            update_dismissed() = true;
            close_modal(update_modal_);
        });
    }
    add_modal(std::move(m.root), update_modal_);
    services_.sfx.play(required ? "error" : "reward");
}

}  // namespace zatra
