/*
 * Shows the account screen in one of two forms, chosen by whether a session is open: provider
 * buttons with a name and password form, or the account's details with log out, delete and
 * password change. An account change rebuilds the body, while the status text and the busy flag
 * live in the panel and so survive it. Each request follows the same path: refuse if busy, lock
 * the buttons, start a coroutine, check on return that the panel still exists, and end in
 * finish_request(). Leaving cancels the requests tied to the panel and a pending provider login,
 * while logout and deletion run on.
 */
#include "scenes/online/account_screen.hpp"

#include "data/ranks.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/menu/menu_look.hpp"
#include "scenes/menu/profile_view.hpp"
#include "ui/game_services.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

constexpr Color DELETE_RED = Color::hex(0x8E2B33);

// How one provider's button looks. The id is also the key looked up in the account's provider
// table and the name passed on when the button is pressed.
struct ProviderLook {
    const char* id;
    const char* pt;
    const char* en;
    Color fill;
    Color text;
};
constexpr ProviderLook PROVIDERS[] = {
    {"google", "CONTINUAR COM GOOGLE", "CONTINUE WITH GOOGLE", Color::hex(0xFFFFFF), Color::hex(0x1F1F1F)},
    {"facebook", "CONTINUAR COM FACEBOOK", "CONTINUE WITH FACEBOOK", Color::hex(0x1877F2), Color::hex(0xFFFFFF)},
    {"apple", "CONTINUAR COM APPLE", "CONTINUE WITH APPLE", Color::hex(0x000000), Color::hex(0xFFFFFF)},
};

// An id not listed here is returned as it is, so an account with another login method still shows
// something readable.
std::string method_name(const std::string& id) {
    if (id == "zatra") return "Zatra";
    if (id == "google") return "Google";
    if (id == "facebook") return "Facebook";
    if (id == "apple") return "Apple";
    return id;
}

// A max_len of 0 sets no limit, which is how the password fields are made. The minimum width is 0
// because the field expands to the width of its parent.
TextField* add_field(UITheme& theme, VBox& parent, const std::string& name, const std::string& placeholder, bool secret,
                     int max_len) {
    auto* f = parent.add<TextField>(theme.font, 34);
    f->name = name;
    f->set_placeholder(placeholder);
    f->set_secret(secret);
    if (max_len > 0) f->set_max_length(max_len);
    f->set_custom_min_size({0, 84});
    f->set_h_flags(FILL | EXPAND);
    f->set_styles(T::flat_style(T::SURFACE, T::GOLD_BORDER, 2, 12),
                  T::flat_style(T::SURFACE_LIGHT, T::GOLD_BRIGHT, 3, 12));
    return f;
}

}  // namespace

AccountPanel::AccountPanel(GameServices& services, std::string reason)
    : MenuPanel(services), reason_(std::move(reason)), status_color_(T::TEXT_MUTED) {
    name = "account_panel";
}

// The flag goes false first, so a request that comes back from then on, even through the
// cancelling below, returns without touching the panel.
AccountPanel::~AccountPanel() {
    *alive_ = false;
    // Gone without its back button (the menu built anew around it): the same as leaving.
    if (provider_waiting_) services_.account.cancel_login();
}

std::string AccountPanel::get_title() const { return services_.loc.t("CONTA", "ACCOUNT"); }

void AccountPanel::build_content() {
    // A login, logout or other account change redraws the page from here, so the request handlers
    // don't switch between the two forms themselves.
    changed_ = services_.account.changed.connect([this] { rebuild(); });
    // The panel listens to its own closed signal, so its requests are cancelled as soon as it
    // closes and not only when it is freed.
    closed.connect([this] { leave(); });
    if (!services_.account.is_logged_in()) {
        const std::shared_ptr<bool> alive = alive_;
        // The page is built at once with the providers known so far and again when the list has
        // loaded. The captureless lambda keeps its arguments in the coroutine's frame. Besides the
        // alive flag it tests free_queued(), because a closed panel lives on for a moment and
        // needs no new body.
        static_cast<void>([](AccountPanel* self, std::shared_ptr<bool> alive) -> Task<> {
            co_await self->services_.account.load_providers(&self->request_owner_);
            if (*alive && !self->free_queued()) self->rebuild();
        }(this, alive));
    }
    auto* scroll = content->add<ScrollArea>(true, false);
    scroll->name = "account_scroll";
    scroll->set_v_flags(FILL | EXPAND);
    holder_ = scroll->add<VBox>(0.f);
    holder_->set_h_flags(FILL | EXPAND);
    rebuild();
}

void AccountPanel::rebuild() {
    // Before build_content() has made the holder there is nowhere to put a body.
    if (!holder_) return;
    // The old body may hold the button whose press got us here: it goes at the end of the
    // frame, hidden and out of reach meanwhile.
    if (Widget* old = body_.get()) {
        old->set_visible(false);
        old->queue_free();
    }
    UITheme& theme = services_.ui_theme;
    const bool logged_in = services_.account.is_logged_in();
    auto* body = holder_->add<VBox>(22.f);
    body->name = "account_body";
    body->set_h_flags(FILL | EXPAND);
    body_ = body->ref();
    // These pointers lead into the old body, which is about to be freed. Only the form built below
    // sets its own again, and the press handlers test them, so a missing form makes them return.
    // Typed text isn't carried over.
    user_ = password_ = current_ = new_password_ = nullptr;
    // The list must be emptied with the old body, or set_busy() would go on to use buttons that
    // have been freed.
    request_buttons_.clear();
    // The reason for being sent here matters only until the player has logged in.
    if (!logged_in && !reason_.empty()) {
        Label* why = body->add_child(theme.make_label(reason_, 32, T::GOLD_BRIGHT));
        why->name = "account_reason";
        why->set_autowrap(true);
    }
    if (logged_in)
        build_logged_in(*body);
    else
        build_logged_out(*body);
    // The new label takes the remembered text and colour, so a message such as "Connecting…"
    // outlasts a rebuild in the middle of a request.
    status_ = body->add_child(theme.make_label(status_text_, 30, status_color_));
    status_->name = "account_status";
    status_->set_autowrap(true);
    status_->set_custom_min_size({0, 40});
    body->add<Widget>()->set_custom_min_size({0, 30});
    set_busy(busy_);
}

void AccountPanel::build_logged_out(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    Label* intro = body.add_child(
        theme.make_label(loc.t("Inicia sessão para jogar ranked online e guardar o teu progresso na nuvem.",
                               "Log in to play ranked online and save your progress in the cloud."),
                         30, T::TEXT_PRIMARY));
    intro->set_autowrap(true);
    for (const ProviderLook& p : PROVIDERS) {
        auto it = services_.account.providers.find(p.id);
        // A provider missing from the table counts as not offered, the same as one stored as
        // false. Until the list has loaded, the missing ones therefore read "(SOON)".
        const bool offered = it != services_.account.providers.end() && it->second;
        std::string text = loc.t(p.pt, p.en);
        if (!offered) text += loc.t("  (BREVEMENTE)", "  (SOON)");
        Button* b = body.add_child(theme.make_button(text, p.fill, {0, 104}, 32));
        b->name = std::string("provider_") + p.id;
        b->set_h_flags(FILL | EXPAND);
        for (Button::State st : {Button::State::NORMAL, Button::State::HOVER, Button::State::PRESSED})
            b->set_text_color(st, p.text);
        // The white button's dark text would vanish under the theme's dark outline.
        b->set_outline(p.text.r < 0.5f ? 0.f : b->outline_width(), Color(0, 0, 0, 0.6f));
        // The offered flag is stored with the button, so the end of a request doesn't enable a
        // provider that isn't available.
        add_request_button(b, offered);
        b->pressed.connect([this, id = std::string(p.id)] { press_provider(id); });
    }
    body.add_child(theme.make_label(loc.t("— ou conta Zatra —", "— or a Zatra account —"), 30, T::TEXT_MUTED));
    user_ = add_field(theme, body, "account_user", loc.t("Nome de utilizador", "Username"), false, 16);
    password_ =
        add_field(theme, body, "account_password", loc.t("Palavra-passe (mín. 6)", "Password (min. 6)"), true, 0);
    auto* row = body.add<HBox>(20.f);
    Button* login = row->add_child(theme.make_button(loc.t("ENTRAR", "LOG IN"), T::BUTTON_GREEN, {0, 110}, 38));
    login->name = "account_login";
    login->set_h_flags(FILL | EXPAND);
    add_request_button(login);
    login->pressed.connect([this] { press_password(false); });
    Button* signup = row->add_child(theme.make_button(loc.t("CRIAR CONTA", "SIGN UP"), T::BUTTON_BLUE, {0, 110}, 38));
    signup->name = "account_signup";
    signup->set_h_flags(FILL | EXPAND);
    add_request_button(signup);
    signup->pressed.connect([this] { press_password(true); });
}

void AccountPanel::build_logged_in(VBox& body) {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    const PlayerProfile& profile = services_.player_profile;
    const int league = Ranks::rank_for(profile.rank_points());
    auto* center = body.add<CenterContainer>();
    center->add_child(menu::rank_badge(services_, league, 150));
    Label* name = body.add_child(theme.make_label(profile.account_name(), 56, T::GOLD_BRIGHT));
    name->name = "account_name";
    // The table's alpha is replaced by 1 so that the league's name is drawn opaque.
    const Color league_color =
        menu::color_of(Ranks::LIST()[static_cast<std::size_t>(league)].color).with_alpha(1).lightened(0.2f);
    body.add_child(
        theme.make_label("RANKED · " + menu::caps(Ranks::full_name(profile.rank_points(), loc)), 34, league_color));
    std::string methods;
    bool password_account = false;
    for (const std::string& m : profile.account_providers()) {
        // The comma goes before each name but the first: "zatra" and "google" give "Zatra,
        // Google".
        methods += (methods.empty() ? "" : ", ") + method_name(m);
        password_account = password_account || m == "zatra";
    }
    Label* line = body.add_child(theme.make_label(
        loc.tf("Conta: %s · progresso guardado na nuvem", "Account: %s · progress saved in the cloud", methods.c_str()),
        28, T::TEXT_MUTED));
    line->set_autowrap(true);
    Button* logout =
        body.add_child(theme.make_button(loc.t("TERMINAR SESSÃO", "LOG OUT"), T::BUTTON_GREY, {0, 110}, 38));
    logout->name = "account_logout";
    logout->set_h_flags(FILL | EXPAND);
    add_request_button(logout);
    logout->pressed.connect([this] { press_logout(); });
    Button* del = body.add_child(theme.make_button(loc.t("APAGAR CONTA", "DELETE ACCOUNT"), DELETE_RED, {0, 110}, 38));
    del->name = "account_delete";
    del->set_h_flags(FILL | EXPAND);
    add_request_button(del);
    del->pressed.connect([this] { confirm_delete(); });
    // Only an account with the "zatra" method has a password to change here. For the others
    // current_ and new_password_ stay null, which press_change_password() takes as no form.
    if (!password_account) return;
    body.add<Widget>()->set_custom_min_size({0, 24});
    body.add_child(theme.make_label(loc.t("MUDAR PALAVRA-PASSE", "CHANGE PASSWORD"), 40, T::GOLD_BRIGHT));
    current_ =
        add_field(theme, body, "account_current_password", loc.t("Palavra-passe atual", "Current password"), true, 0);
    new_password_ = add_field(theme, body, "account_new_password",
                              loc.t("Nova palavra-passe (mín. 6)", "New password (min. 6)"), true, 0);
    Button* change = body.add_child(theme.make_button(loc.t("MUDAR", "CHANGE"), T::BUTTON_BLUE, {0, 110}, 38));
    change->name = "account_change_password";
    change->set_h_flags(FILL | EXPAND);
    add_request_button(change);
    change->pressed.connect([this] { press_change_password(); });
}

// The common end of the requests: it unlocks the buttons, then shows the error or clears the
// status. An empty error means success, and the result tells the caller whether to go on. Success
// wipes the status line, so a caller with a message of its own has to set it afterwards.
bool AccountPanel::finish_request(const std::string& error, bool reward_sound) {
    set_busy(false);
    if (!error.empty()) {
        services_.sfx.play("error");
        set_status(error, T::DAMAGE_TEXT);
        return false;
    }
    if (reward_sound) services_.sfx.play("reward");
    set_status("", T::TEXT_MUTED);
    return true;
}

// The text is kept in the panel as well as shown, because the label goes with each rebuild and the
// next one is made from these members.
void AccountPanel::set_status(const std::string& text, Color color) {
    status_text_ = text;
    status_color_ = color;
    if (status_) {
        status_->set_text(text);
        status_->set_color(color);
    }
}

// A button works only when no request is running and it was enabled to begin with: an unavailable
// provider stays disabled after busy turns false.
void AccountPanel::set_busy(bool busy) {
    busy_ = busy;
    for (const RequestButton& r : request_buttons_) r.button->set_disabled(busy_ || !r.enabled);
}

void AccountPanel::add_request_button(Button* b, bool enabled) {
    request_buttons_.push_back({b, enabled});
    // A button made by a rebuild during a request starts out disabled like the rest.
    b->set_disabled(busy_ || !enabled);
}

// The provider login is started without request_owner_, so cancel_all() doesn't cover it and it
// needs its own call.
void AccountPanel::leave() {
    if (provider_waiting_) services_.account.cancel_login();
    request_owner_.cancel_all();
}

void AccountPanel::press_password(bool sign_up) {
    // The fields are null while the logged-in form is showing, so the press has nothing to send.
    if (busy_ || !user_ || !password_) return;
    set_busy(true);
    ++requests_;
    set_status(services_.loc.t("A ligar…", "Connecting…"), T::GOLD_BRIGHT);
    // The name and password are read now and passed by value, since a rebuild may remove the
    // fields while the service is answering.
    static_cast<void>([](AccountPanel* self, std::shared_ptr<bool> alive, bool sign_up, std::string user,
                         std::string password) -> Task<> {
        Account& account = self->services_.account;
        // Ties the request to the panel, so that leave() can cancel it.
        Lifetime* owner = &self->request_owner_;
        // Not one ?: over two co_awaits: GCC runs both operands' awaits there (a press
        // on LOG IN went out as a registration and a login).
        std::string error;
        if (sign_up)
            error = co_await account.register_account(user, password, owner);
        else
            error = co_await account.login(user, password, owner);
        // Tested before self is used again: the panel may have been freed during the wait.
        if (!*alive) co_return;
        self->finish_request(error);
    }(this, alive_, sign_up, user_->text(), password_->text()));
}

void AccountPanel::press_logout() {
    if (busy_) return;
    set_busy(true);
    ++requests_;
    set_status(services_.loc.t("A ligar…", "Connecting…"), T::GOLD_BRIGHT);
    // Runs on when the player leaves: the session ends here whatever the service answers.
    static_cast<void>([](AccountPanel* self, std::shared_ptr<bool> alive) -> Task<> {
        // No owner is passed, so cancel_all() in leave() doesn't stop it.
        co_await self->services_.account.logout();
        if (!*alive) co_return;
        // Logging out counts as done in every case, so the error is empty, and it plays no reward
        // sound.
        self->finish_request("", false);
    }(this, alive_));
}

void AccountPanel::press_provider(const std::string& provider) {
    if (busy_) return;
    set_busy(true);
    // Raised before the request starts, so that leaving or the destructor knows there is a login
    // to cancel. The answer lowers it again, but only if the panel still exists.
    provider_waiting_ = true;
    ++requests_;
    set_status(services_.loc.t("Termina o login no browser e volta ao jogo…",
                               "Finish logging in in the browser and come back…"),
               T::GOLD_BRIGHT);
    // The provider id is copied into the task, because the string passed in belongs to a button
    // that a rebuild may free.
    static_cast<void>([](AccountPanel* self, std::shared_ptr<bool> alive, std::string provider) -> Task<> {
        const std::string error = co_await self->services_.account.login_with(provider);
        if (!*alive) co_return;
        self->provider_waiting_ = false;
        self->finish_request(error);
    }(this, alive_, provider));
}

void AccountPanel::press_change_password() {
    if (busy_ || !current_ || !new_password_) return;
    set_busy(true);
    ++requests_;
    set_status(services_.loc.t("A ligar…", "Connecting…"), T::GOLD_BRIGHT);
    static_cast<void>(
        [](AccountPanel* self, std::shared_ptr<bool> alive, std::string current, std::string fresh) -> Task<> {
            const std::string error =
                co_await self->services_.account.change_password(current, fresh, &self->request_owner_);
            // The order matters: finish_request() is called only when the panel is alive, and a
            // failure stops here with its error on show and the typed passwords left in place.
            if (!*alive || !self->finish_request(error)) co_return;
            self->set_status(self->services_.loc.t("Palavra-passe mudada.", "Password changed."), T::POSITIVE);
            // Tested again because a rebuild during the wait may have replaced the fields or
            // removed them; the ones cleared are those on screen now.
            if (self->current_) self->current_->set_text("");
            if (self->new_password_) self->new_password_->set_text("");
        }(this, alive_, current_->text(), new_password_->text()));
}

void AccountPanel::confirm_delete() {
    // One dialog at a time, and none while a request is running.
    if (busy_ || dialog_) return;
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    UITheme::Modal m = theme.make_modal(loc.t("APAGAR CONTA?", "DELETE ACCOUNT?"), 900);
    Label* text = m.content->add_child(theme.make_label(
        loc.t("A conta, os pontos do ranked e o progresso na nuvem são apagados para sempre. O progresso "
              "deste telemóvel fica.",
              "Your account, ranked points and cloud progress are deleted forever. This phone's "
              "progress stays."),
        30, T::TEXT_PRIMARY));
    text->set_autowrap(true);
    auto* row = m.content->add<HBox>(20.f);
    Button* yes = row->add_child(theme.make_button(loc.t("APAGAR", "DELETE"), DELETE_RED, {0, 110}, 38));
    yes->name = "delete_confirm";
    yes->set_h_flags(FILL | EXPAND);
    Button* no = row->add_child(theme.make_button(loc.t("CANCELAR", "CANCEL"), T::BUTTON_GREY, {0, 110}, 38));
    no->name = "delete_cancel";
    no->set_h_flags(FILL | EXPAND);
    Widget* root = add_child(std::move(m.root));
    root->fill_parent();
    // A handle and not a plain pointer, so the guard above and close_dialog() can tell when the
    // dialog is gone.
    dialog_ = root->ref();
    no->pressed.connect([this] { close_dialog(); });
    yes->pressed.connect([this] {
        close_dialog();
        // Tested again because a request may have started between opening the dialog and this
        // press.
        if (busy_) return;
        set_busy(true);
        ++requests_;
        set_status(services_.loc.t("A ligar…", "Connecting…"), T::GOLD_BRIGHT);
        // Runs on when the player leaves: a deletion the service made must end the session here.
        static_cast<void>([](AccountPanel* self, std::shared_ptr<bool> alive) -> Task<> {
            const std::string error = co_await self->services_.account.delete_account();
            if (!*alive) co_return;
            // A deletion that succeeds clears the status without the reward sound; one that fails
            // shows its error like the other requests.
            self->finish_request(error, false);
        }(this, alive_));
    });
}

void AccountPanel::close_dialog() {
    // The press that leads here comes from a button inside the dialog, so the dialog is hidden now
    // and freed later, not destroyed under its own handler.
    if (Widget* d = dialog_.get()) {
        d->set_visible(false);
        d->queue_free();
    }
    // Emptied at once, so the dialog can be opened again without waiting for the old one to be
    // freed.
    dialog_ = {};
}

}  // namespace zatra
