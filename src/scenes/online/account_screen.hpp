#pragma once
// The account panel: logged out, sign-in by provider or by name and password and account
// creation; logged in, the account with its league, a password change for password
// accounts, logout and deletion. It rebuilds itself whenever the account changes.
#include "engine/gfx/widget.hpp"
#include "engine/task.hpp"
#include "scenes/menu/menu_panel.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

namespace gfx {
class Button;
class Label;
class TextField;
class VBox;
}  // namespace gfx

class AccountPanel : public MenuPanel {
public:
    AccountPanel(GameServices& services, std::string reason = {});
    ~AccountPanel() override;

    std::string get_title() const override;
    void build_content() override;

    // ---- state, for tests and scripts
    bool busy() const { return busy_; }
    gfx::Label* status() const { return status_; }
    gfx::TextField* user_field() const { return user_; }
    gfx::TextField* password_field() const { return password_; }
    gfx::TextField* current_password_field() const { return current_; }
    gfx::TextField* new_password_field() const { return new_password_; }
    gfx::Widget* delete_dialog() const { return dialog_.get(); }
    // Requests started by this panel (a press ignored while busy starts none).
    int requests() const { return requests_; }

private:
    void rebuild();
    void build_logged_out(gfx::VBox& body);
    void build_logged_in(gfx::VBox& body);
    void set_status(const std::string& text, gfx::Color color);
    // While a request is out its buttons look disabled; the status line says why.
    void set_busy(bool busy);
    // A request's answer: the buttons back, and its error (with the error sound) or a clear
    // line (with the reward sound unless `reward_sound` is off); true when it succeeded.
    bool finish_request(const std::string& error, bool reward_sound = true);
    void add_request_button(gfx::Button* b, bool enabled = true);
    // The player left: a provider sign-in ends at its next step, and a login, sign-up or
    // password change still waiting for the service is dropped with its transfer.
    void leave();
    void press_password(bool sign_up);
    void press_logout();
    void press_provider(const std::string& provider);
    void press_change_password();
    void confirm_delete();
    void close_dialog();

    std::string reason_;
    bool busy_ = false;
    bool provider_waiting_ = false;
    int requests_ = 0;
    std::string status_text_;
    gfx::Color status_color_;
    gfx::WidgetRef body_, dialog_;
    gfx::VBox* holder_ = nullptr;
    gfx::Label* status_ = nullptr;
    gfx::TextField *user_ = nullptr, *password_ = nullptr;
    gfx::TextField *current_ = nullptr, *new_password_ = nullptr;
    struct RequestButton {
        gfx::Button* button;
        bool enabled;  // when nothing is out
    };
    std::vector<RequestButton> request_buttons_;
    ScopedConnection changed_;
    // Requests that come back after the panel went away look here first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Owns the requests that leaving drops; last, so it goes first.
    Lifetime request_owner_;
};

}  // namespace zatra
