#pragma once
// The online lobby: an internet search (casual, or ranked when opened for it) through the
// matchmaking server, a room of one's own on the local network, the rooms found there, and
// a host reached by its IP. Net does the work; the panel shows its status and hands over
// to the match screen when Net announces the match.
#include "engine/gfx/widget.hpp"
#include "online/rejoin_file.hpp"
#include "scenes/menu/menu_panel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zatra {

namespace gfx {
class Label;
class TextField;
class VBox;
}  // namespace gfx

class LobbyPanel : public MenuPanel {
public:
    static constexpr gfx::Color FIND_PURPLE = gfx::Color::hex(0x7B3FE4);
    static constexpr gfx::Color FIND_GLOW = gfx::Color::hex(0xB98CFF);

    explicit LobbyPanel(GameServices& services, bool start_ranked = false);
    ~LobbyPanel() override;

    std::string get_title() const override;
    void build_content() override;

    // Opens the match screen for the configuration Net holds; empty when it opened, or the
    // reason it could not (shown in the status line). Set by the opener; without it the
    // panel only reports the match as ready.
    std::function<std::string()> open_match;
    Signal<> match_started;

    // ---- what the buttons do, for tests and scripts
    void find_match(bool ranked);
    void create_room();
    void join(const std::string& ip);
    void cancel();
    // Takes back the seat of a match this device's program was in when it ended.
    void rejoin();

    // ---- state, for tests and scripts
    gfx::Label* status() const { return status_; }
    gfx::Widget* dialog() const { return dialog_.get(); }
    gfx::Label* dialog_status() const { return dialog_status_; }
    gfx::TextField* server_field() const { return server_; }
    gfx::TextField* name_field() const { return name_; }
    gfx::TextField* ip_field() const { return ip_; }
    gfx::VBox* room_list() const { return rooms_; }
    int room_builds() const { return room_builds_; }
    gfx::Widget* rejoin_offer() const { return rejoin_box_; }

private:
    void build_rooms();
    void build_rejoin_offer(gfx::VBox& col);
    void tick_rejoin_offer();
    void set_status(const std::string& text, bool refusal = false);
    void show_dialog(const std::string& title, const std::string& text);
    void close_dialog();
    void on_match_ready();
    // Leaves the room or queue unless a match runs, and stops listening for rooms (once).
    void release();

    bool start_ranked_;
    gfx::TextField *server_ = nullptr, *name_ = nullptr, *ip_ = nullptr;
    gfx::VBox* rooms_ = nullptr;
    gfx::Label* status_ = nullptr;
    gfx::Label* dialog_status_ = nullptr;
    gfx::WidgetRef dialog_;
    int room_builds_ = 0;
    std::optional<RejoinRecord> rejoin_record_;
    gfx::Widget* rejoin_box_ = nullptr;
    gfx::Label* rejoin_time_ = nullptr;
    ScopedTimer rejoin_tick_;
    bool handed_over_ = false;
    bool released_ = false;
    Connections listening_;
    ScopedTimer ranked_start_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zatra
