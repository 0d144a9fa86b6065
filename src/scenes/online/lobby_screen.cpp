/*
 * Builds the online panel and turns its buttons into calls on Net. Searching, hosting, joining and
 * rejoining share one pattern: ignore the press while a dialog is up or the match is handed over,
 * ask Net, then show its refusal text or open a dialog with a cancel button. What happens next
 * arrives through Net's signals, connected in build_content: new status text, a changed room list,
 * a failed connection or a ready match. A ready match sets handed_over_, which keeps release()
 * from leaving it when the panel goes away while the match screen opens.
 */
#include "scenes/online/lobby_screen.hpp"

#include "data/ranks.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/game_services.hpp"

#include <charconv>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// Adds a text field to the parent and returns a pointer for the caller to fill in. A max_len of 0
// or less leaves the field's own limit untouched.
TextField* make_field(UITheme& theme, Widget& parent, const std::string& name, int max_len) {
    auto* f = parent.add<TextField>(theme.font, 32);
    f->name = name;
    if (max_len > 0) f->set_max_length(max_len);
    f->set_custom_min_size({0, 80});
    f->set_h_flags(FILL | EXPAND);
    f->set_styles(T::flat_style(T::SURFACE, T::GOLD_BORDER, 2, 12),
                  T::flat_style(T::SURFACE_LIGHT, T::GOLD_BRIGHT, 3, 12));
    return f;
}

Label* heading(UITheme& theme, VBox& col, const std::string& text) {
    Label* l = col.add_child(theme.make_label(text, 42, T::GOLD_BRIGHT, HAlign::LEFT));
    l->set_h_flags(FILL | EXPAND);
    return l;
}

// A caption on the left of a field, in one row.
HBox* labelled_row(UITheme& theme, VBox& col, const std::string& caption) {
    auto* row = col.add<HBox>(16.f);
    Label* l = row->add_child(theme.make_label(caption, 30, T::TEXT_PRIMARY, HAlign::LEFT));
    l->set_v_align(VAlign::CENTER);
    return row;
}

// Puts the separator before an item only when something is already in the output, so "a" and "b"
// with ", " give "a, b", one item stands alone and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* sep) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : sep) + s;
    return out;
}

}  // namespace

// The flag is only stored here. The ranked search begins from a timer set at the end of
// build_content.
LobbyPanel::LobbyPanel(GameServices& services, bool start_ranked) : MenuPanel(services), start_ranked_(start_ranked) {
    name = "lobby_panel";
}

// Clears the shared flag before anything else, because on_match_ready may still be on the call
// stack when open_match destroys this panel, and it checks the flag through its own copy of the
// pointer.
LobbyPanel::~LobbyPanel() {
    *alive_ = false;
    // Gone without its back button (the menu rebuilt for a language change): a room it
    // opened or a search it started must not outlive it.
    release();
}

void LobbyPanel::release() {
    // Both the closed signal and the destructor lead here, so released_ lets only the first of
    // them act. A panel for which shown() is false leaves Net as it is.
    if (released_ || !shown()) return;
    released_ = true;
    Net& n = services_.net;
    // Once the match is handed over or running, the connection belongs to the match, and leaving
    // here would end it. Discovery stops in either case.
    if (!handed_over_ && !n.in_match) n.leave();
    n.stop_discovery();
}

std::string LobbyPanel::get_title() const { return "ONLINE"; }

void LobbyPanel::build_content() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    Net& net = services_.net;
    PlayerProfile& profile = services_.player_profile;

    auto* scroll = content->add<ScrollArea>(true, false);
    scroll->name = "lobby_scroll";
    scroll->set_v_flags(FILL | EXPAND);
    auto* col = scroll->add<VBox>(18.f);
    col->set_h_flags(FILL | EXPAND);

    build_rejoin_offer(*col);
    heading(theme, *col, "INTERNET");
    Button* find =
        col->add_child(theme.make_button(loc.t("PROCURAR ADVERSÁRIO", "FIND OPPONENT"), FIND_PURPLE, {0, 120}, 42));
    find->name = "lobby_find";
    find->set_h_flags(FILL | EXPAND);
    theme.make_cta(*find, FIND_GLOW);
    find->pressed.connect([this] { find_match(false); });
    HBox* server_row = labelled_row(theme, *col, loc.t("Servidor:", "Server:"));
    server_ = make_field(theme, *server_row, "lobby_server", 253);
    // An empty address in the profile stands for the default server. find_match stores it the same
    // way, so a player who never changed the server follows DEFAULT_SERVER wherever it points.
    server_->set_text(profile.server_address().empty() ? std::string(Net::DEFAULT_SERVER) : profile.server_address());

    heading(theme, *col, loc.t("REDE LOCAL", "LOCAL NETWORK"));
    Label* note = col->add_child(theme.make_label(
        loc.t("Os dois telemóveis têm de estar na mesma rede Wi-Fi.", "Both phones must be on the same Wi-Fi network."),
        28, T::TEXT_MUTED, HAlign::LEFT));
    note->set_autowrap(true);
    HBox* name_row = labelled_row(theme, *col, loc.t("O teu nome:", "Your name:"));
    name_ = make_field(theme, *name_row, "lobby_name", PlayerProfile::PLAYER_NAME_MAX);
    name_->set_text(profile.player_name());
    // The name is saved on each change of the text, with no confirming step. create_room reads it
    // back from the profile, not from this field.
    name_->text_changed.connect([this](const std::string& text) {
        services_.player_profile.set_player_name(text);
        services_.player_profile.save_profile();
    });
    const std::vector<std::string> ips = net.local_ips();
    Label* ip_line =
        col->add_child(theme.make_label(ips.empty() ? loc.t("sem rede local", "no local network")
                                                    : loc.tf("O teu IP: %s", "Your IP: %s", joined(ips, ", ").c_str()),
                                        28, T::TEXT_MUTED, HAlign::LEFT));
    ip_line->name = "lobby_ip";
    ip_line->set_autowrap(true);
    Button* create =
        col->add_child(theme.make_button(loc.t("CRIAR SALA", "CREATE ROOM"), T::BUTTON_GREEN, {0, 110}, 40));
    create->name = "lobby_create";
    create->set_h_flags(FILL | EXPAND);
    create->pressed.connect([this] { create_room(); });

    heading(theme, *col, loc.t("SALAS NA REDE", "ROOMS ON THE NETWORK"));
    // The list scrolls by itself: a crowded network keeps the rest of the lobby in reach.
    auto* list_scroll = col->add<ScrollArea>(true, false);
    list_scroll->name = "lobby_rooms_scroll";
    list_scroll->set_custom_min_size({0, 440});
    rooms_ = list_scroll->add<VBox>(12.f);
    rooms_->set_h_flags(FILL | EXPAND);

    Label* by_ip = col->add_child(theme.make_label(
        loc.t("Ou entra pelo IP do anfitrião:", "Or join with the host's IP:"), 30, T::TEXT_PRIMARY, HAlign::LEFT));
    by_ip->set_autowrap(true);
    auto* ip_row = col->add<HBox>(16.f);
    ip_ = make_field(theme, *ip_row, "lobby_host_ip", 15);
    ip_->set_placeholder("192.168.1.20");
    Button* connect = ip_row->add_child(theme.make_button(loc.t("LIGAR", "CONNECT"), T::BUTTON_BLUE, {230, 80}, 34));
    connect->name = "lobby_connect";
    connect->pressed.connect([this] { join(ip_ ? ip_->text() : std::string()); });

    status_ = col->add_child(theme.make_label(net.status, 30, T::TEXT_MUTED));
    status_->name = "lobby_status";
    status_->set_autowrap(true);
    status_->set_custom_min_size({0, 40});
    col->add<Widget>()->set_custom_min_size({0, 30});

    // The signals are connected before start_discovery below, so a room reported at once still
    // reaches the list.
    listening_ += net.rooms_changed.connect([this] { build_rooms(); });
    listening_ += net.status_changed.connect([this](const std::string& text) { set_status(text); });
    listening_ += net.match_ready.connect([this] { on_match_ready(); });
    // Net has already put the reason in the status line.
    listening_ += net.connection_failed.connect([this] {
        // Closing the dialog also lifts the block on new requests, so the player can try again.
        // Only the colour is set here, because the status_changed handler has painted the reason
        // in the muted colour.
        close_dialog();
        if (status_) status_->set_color(T::DAMAGE_TEXT);
    });
    closed.connect([this] { release(); });
    net.start_discovery();
    // Draws the list Net holds now, or the searching line, without waiting for the first
    // rooms_changed.
    build_rooms();
    // Goes through the scheduler, so the search and its dialog start outside build_content and not
    // in the middle of building the panel.
    if (start_ranked_) ranked_start_.start(services_.scheduler, 0.0, [this] { find_match(true); });
}

// Shows the rejoin button only when no match runs and Net has a record to offer. The pointers are
// cleared first, so each early return leaves the panel without an offer. A record already held is
// kept and Net is not asked again.
void LobbyPanel::build_rejoin_offer(VBox& col) {
    rejoin_box_ = nullptr;
    rejoin_time_ = nullptr;
    Net& net = services_.net;
    if (net.in_match) return;
    if (!rejoin_record_) rejoin_record_ = net.rejoin_offer();
    if (!rejoin_record_) return;
    UITheme& theme = services_.ui_theme;
    auto* box = col.add<VBox>(8.f);
    box->name = "lobby_rejoin_offer";
    box->set_h_flags(FILL | EXPAND);
    Button* b = box->add_child(
        theme.make_button(services_.loc.t("VOLTAR À PARTIDA", "REJOIN MATCH"), T::BUTTON_GREEN, {0, 120}, 42));
    b->name = "lobby_rejoin";
    b->set_h_flags(FILL | EXPAND);
    b->pressed.connect([this] { rejoin(); });
    rejoin_time_ = box->add_child(theme.make_label("", 28, T::TEXT_MUTED));
    rejoin_time_->name = "lobby_rejoin_time";
    rejoin_time_->set_autowrap(true);
    rejoin_box_ = box;
    // Fills the empty time label at once and starts the countdown. If the time is already up, this
    // call hides the box again.
    tick_rejoin_offer();
}

// Runs once a second by starting its own timer again at the end. The chain stops when the box or
// the record is gone, or when the time runs out.
void LobbyPanel::tick_rejoin_offer() {
    if (!rejoin_box_ || !rejoin_record_) return;
    // The time left is worked out afresh from the record on each tick and not counted down here,
    // so a late tick does not make the shown number drift.
    const int left = services_.net.rejoin_file().seconds_left(*rejoin_record_, Net::RECONNECT_WINDOW);
    if (left <= 0) {
        // Too late: the seat is no longer kept anywhere.
        rejoin_box_->set_visible(false);
        rejoin_record_.reset();
        services_.net.rejoin_file().remove();
        return;
    }
    if (rejoin_time_)
        rejoin_time_->set_text(
            services_.loc.tf("A partida ainda espera por ti: %d s", "Your match still waits for you: %d s", left));
    rejoin_tick_.start(services_.scheduler, 1.0, [this] { tick_rejoin_offer(); });
}

// Uses up the offer before Net is asked: the countdown stops and the button hides, even if Net
// then refuses. The record is copied first because the member is reset before the call.
void LobbyPanel::rejoin() {
    if (dialog_ || handed_over_ || !rejoin_record_) return;
    const RejoinRecord record = *rejoin_record_;
    rejoin_record_.reset();
    rejoin_tick_.stop();
    if (rejoin_box_) rejoin_box_->set_visible(false);
    // An empty string means the request has started and any other text is the reason it has not.
    // find_match, host, join and open_match answer the same way.
    const std::string refusal = services_.net.rejoin(record);
    if (!refusal.empty()) {
        services_.sfx.play("error");
        set_status(refusal, true);
        return;
    }
    show_dialog(services_.loc.t("A VOLTAR À PARTIDA…", "REJOINING THE MATCH…"), record.address);
}

// Throws the whole list away and builds it again from Net's rooms. It does nothing until
// build_content has made the list box.
void LobbyPanel::build_rooms() {
    if (!rooms_) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    ++room_builds_;
    // A JOIN button of the old list may be the one being pressed: it goes at the frame's end.
    for (int i = rooms_->child_count() - 1; i >= 0; --i) {
        Widget* w = rooms_->child(i);
        // Hidden at once so that old and new rows never show together. The old ones stay children
        // of the list until they are freed, so child_count can include them for a while.
        w->set_visible(false);
        w->queue_free();
    }
    const auto& rooms = services_.net.rooms;
    if (rooms.empty()) {
        Label* l =
            rooms_->add_child(theme.make_label(loc.t("A procurar salas…", "Searching for rooms…"), 30, T::TEXT_MUTED));
        l->name = "lobby_searching";
        return;
    }
    for (const auto& [ip, room] : rooms) {
        auto* row = rooms_->add_child(theme.make_panel(T::SURFACE.with_alpha(0.85f), T::GOLD_BORDER, 2, 14));
        row->name = "lobby_room";
        auto* h = row->add<HBox>(14.f);
        auto* texts = h->add<VBox>(2.f);
        texts->set_h_flags(FILL | EXPAND);
        Label* n = texts->add_child(theme.make_label(room.name, 34, T::TEXT_PRIMARY, HAlign::LEFT));
        n->set_autowrap(true);
        n->set_h_flags(FILL | EXPAND);
        Label* who = texts->add_child(theme.make_label(room.host + " · " + ip, 24, T::TEXT_MUTED, HAlign::LEFT));
        who->set_autowrap(true);
        who->set_h_flags(FILL | EXPAND);
        Button* b = h->add_child(theme.make_button(loc.t("ENTRAR", "JOIN"), T::BUTTON_GREEN, {190, 80}, 32));
        b->name = "lobby_join";
        b->set_v_flags(SHRINK_CENTER);
        // The address is copied into the handler, because ip refers to an entry of Net's room
        // list, which can change or vanish before the button is pressed.
        b->pressed.connect([this, ip = ip] { join(ip); });
    }
}

// Writes the text to the panel's status line and, while a dialog is up, to the dialog as well.
// Only the panel's line changes colour for a refusal.
void LobbyPanel::set_status(const std::string& text, bool refusal) {
    if (status_) {
        status_->set_text(text);
        status_->set_color(refusal ? T::DAMAGE_TEXT : T::TEXT_MUTED);
    }
    // dialog_status_ is a plain pointer into the dialog, so it is used only while dialog_ still
    // refers to a live one.
    if (dialog_ && dialog_status_) dialog_status_->set_text(text);
}

// Replaces any dialog that is still up, so there is at most one. Net has been asked before this
// runs, so its current status is read here and later changes come through set_status.
void LobbyPanel::show_dialog(const std::string& title, const std::string& text) {
    close_dialog();
    UITheme& theme = services_.ui_theme;
    UITheme::Modal m = theme.make_modal(title, 900);
    Label* body = m.content->add_child(theme.make_label(text, 30, T::GOLD_BRIGHT));
    body->set_autowrap(true);
    dialog_status_ = m.content->add_child(theme.make_label(services_.net.status, 28, T::TEXT_MUTED));
    dialog_status_->name = "lobby_dialog_status";
    dialog_status_->set_autowrap(true);
    auto* center = m.content->add<CenterContainer>();
    Button* cancel_button =
        center->add_child(theme.make_button(services_.loc.t("CANCELAR", "CANCEL"), T::BUTTON_GREY, {360, 100}, 38));
    cancel_button->name = "lobby_cancel";
    cancel_button->pressed.connect([this] { cancel(); });
    Widget* root = add_child(std::move(m.root));
    root->name = "lobby_dialog";
    root->fill_parent();
    dialog_ = root->ref();
}

// The cancel button inside the dialog can be what leads here, so the dialog is freed later and not
// on the spot. dialog_ is emptied at once, which lets the next request or dialog go ahead straight
// away.
void LobbyPanel::close_dialog() {
    if (Widget* d = dialog_.get()) {
        d->set_visible(false);
        d->queue_free();
    }
    dialog_ = {};
    dialog_status_ = nullptr;
}

void LobbyPanel::find_match(bool ranked) {
    // One search at a time: a second press while the dialog is up sends nothing.
    if (dialog_ || handed_over_) return;
    PlayerProfile& profile = services_.player_profile;
    const Loc& loc = services_.loc;
    std::string address = server_ ? server_->text() : std::string(Net::DEFAULT_SERVER);
    const auto first = address.find_first_not_of(" \t\r\n");
    const auto last = address.find_last_not_of(" \t\r\n");
    // Cuts the spaces off both ends: in "  host " first is 2 and last is 5, so substr(2, 4) gives
    // "host". Text made only of spaces becomes empty.
    address = first == std::string::npos ? std::string() : address.substr(first, last - first + 1);
    // Saved before the port is split off, so "host:7000" comes back whole the next time the panel
    // opens.
    profile.set_server_address(address == Net::DEFAULT_SERVER ? std::string() : address);
    profile.save_profile();
    // "ADDR:PORT" reaches a server on another port than the one set up.
    if (const auto colon = address.rfind(':'); colon != std::string::npos) {
        // The text after the last colon counts as a port only if it is a whole number from 1 to
        // 65535. "host:7000" sets port 7000 and leaves "host", while "host:70x" or "host:0" goes
        // to Net as typed.
        const std::string digits = address.substr(colon + 1);
        int n = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() && n >= 1 && n <= 65535) {
            services_.net.options().server_port = n;
            address.resize(colon);
        }
    }
    const std::string refusal = services_.net.find_match(address, ranked);
    if (!refusal.empty()) {
        services_.sfx.play("error");
        set_status(refusal, true);
        return;
    }
    const std::string league = Ranks::full_name(profile.rank_points(), loc);
    if (ranked)
        show_dialog(loc.t("RANKED · À PROCURA", "RANKED · SEARCHING"),
                    loc.tf("%s — baralho de %d cartas. Primeiro procuramos alguém da tua liga.",
                           "%s — %d-card deck. We look for someone in your league first.", league.c_str(),
                           Ranks::deck_size(profile.rank_points())));
    else
        show_dialog(loc.t("À PROCURA DE ADVERSÁRIO", "FINDING AN OPPONENT"),
                    loc.tf("%s — primeiro procuramos alguém da tua liga.",
                           "%s — we look for someone in your league first.", league.c_str()));
}

// Asks Net to host a room named after the player. Once it is open, the dialog lists this device's
// addresses one per line, or "?" when there are none.
void LobbyPanel::create_room() {
    if (dialog_ || handed_over_) return;
    const Loc& loc = services_.loc;
    const std::string player = services_.player_profile.player_name();
    const std::string refusal = services_.net.host(loc.tf("Sala de %s", "%s's room", player.c_str()));
    if (!refusal.empty()) {
        services_.sfx.play("error");
        set_status(refusal, true);
        return;
    }
    const std::vector<std::string> ips = services_.net.local_ips();
    show_dialog(loc.t("SALA CRIADA", "ROOM CREATED"),
                loc.tf("Diz ao teu adversário para entrar na sala, ou para ligar ao IP:\n%s",
                       "Ask your opponent to join the room, or to connect to IP:\n%s",
                       ips.empty() ? "?" : joined(ips, "\n").c_str()));
}

// Serves both the rows of the room list and the address field. An address left empty after
// trimming is still passed on, and Net decides whether to refuse it.
void LobbyPanel::join(const std::string& ip_in) {
    if (dialog_ || handed_over_) return;
    std::string ip = ip_in;
    const auto first = ip.find_first_not_of(" \t");
    const auto last = ip.find_last_not_of(" \t");
    ip = first == std::string::npos ? std::string() : ip.substr(first, last - first + 1);
    const std::string refusal = services_.net.join(ip);
    if (!refusal.empty()) {
        services_.sfx.play("error");
        set_status(refusal, true);
        return;
    }
    show_dialog(services_.loc.t("A ENTRAR…", "JOINING…"), ip);
}

// The status is set last, so "Cancelled." is what stays on screen even if leaving the room reports
// a text of its own. Discovery goes on, and the room list with it.
void LobbyPanel::cancel() {
    services_.net.leave();
    close_dialog();
    set_status(services_.loc.t("Cancelado.", "Cancelled."));
}

void LobbyPanel::on_match_ready() {
    if (handed_over_) return;
    // Set before open_match runs, because that call can destroy this panel, and release() would
    // then leave the very match being opened.
    handed_over_ = true;
    services_.net.stop_discovery();
    close_dialog();
    match_started.emit();
    // Without an opener the panel stays handed over, so further requests are ignored and only
    // match_started tells of the match.
    if (!open_match) return;
    // Opening the match screen replaces the menu and this panel with it.
    const std::shared_ptr<bool> alive = alive_;
    const std::string error = open_match();
    // The flag must be tested first: if it is false the panel is gone and no member may be
    // touched. If the panel is still here and opening failed, requests are allowed again and the
    // match is given up.
    if (*alive && !error.empty()) {
        handed_over_ = false;
        services_.net.leave();
        set_status(error, true);
    }
}

}  // namespace zatra
