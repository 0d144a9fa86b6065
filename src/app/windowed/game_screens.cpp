/*
 * Turns a screen's name and command-line options into a function that opens it. A table pairs each
 * name with a maker. The maker wraps the services source in a factory, the factory checks the
 * options, and the opener it returns shows the screen. Bad options give an empty opener and an
 * error text, before anything is shown. The openers built here ask for the services only when they
 * run, because registration may come before the services exist. Panels, the lobby and the account
 * page are reached by showing the main menu first and opening them from it.
 */
#include "app/windowed/game_screens.hpp"

#include "engine/gfx/screen_navigator.hpp"
#include "scenes/battle_pass/battle_pass_panel.hpp"
#include "scenes/decks/collection_screen.hpp"
#include "scenes/decks/deck_builder.hpp"
#include "scenes/decks/rules_screen.hpp"
#include "scenes/gallery/card_gallery.hpp"
#include "scenes/gallery/gallery.hpp"
#include "scenes/loading/loading_screen.hpp"
#include "scenes/match/board_screen.hpp"
#include "scenes/match/match_screen.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/replay/replay_screen.hpp"
#include "scenes/shop/shop_panel.hpp"
#include "ui/game_services.hpp"

#include <charconv>

namespace zatra {

namespace {

using Factory = gfx::ScreenRegistry::Factory;

// One row of the screen table. make is a plain function pointer, which lets the table be
// constexpr; the services source is passed in only at registration.
struct Entry {
    const char* name;
    const char* usage;
    Factory (*make)(const ServicesSource& services);
};

Factory gallery(const ServicesSource& services) {
    // The source is captured by value, so the opener keeps its own copy after this call returns.
    // It must be called inside the opener and not here: run_windowed registers the screens while
    // its services pointer is still null.
    return gfx::no_options([services](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<Gallery>(services())); });
}

// --page cards|backs|detail|rewards|icons picks the first page; --dialog [revealed] opens
// the rewards dialog over it (with its cards turning face up).
Factory card_gallery(const ServicesSource& services) {
    // Two stages: this outer function only reads the options, and the inner one returned at the
    // end does the work. Returning {} gives an empty opener, which run_windowed tests for and
    // reports as a usage error with the text in error.
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        static constexpr std::pair<const char*, CardGallery::Page> PAGES[] = {
            {"cards", CardGallery::Page::CARDS},   {"backs", CardGallery::Page::BACKS},
            {"detail", CardGallery::Page::DETAIL}, {"rewards", CardGallery::Page::REWARDS},
            {"icons", CardGallery::Page::ICONS},
        };
        CardGallery::Page page = CardGallery::Page::CARDS;
        CardGallery::Dialog dialog = CardGallery::Dialog::NONE;
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] == "--dialog") {
                // The word after --dialog is optional, so it is looked at before it is consumed.
                // With "--dialog revealed --page backs" the index skips "revealed" and the loop
                // goes on at --page; with "--dialog --page backs" nothing is skipped.
                const bool revealed = i + 1 < options.size() && options[i + 1] == "revealed";
                dialog = revealed ? CardGallery::Dialog::REVEALED : CardGallery::Dialog::OPEN;
                i += revealed ? 1 : 0;
                continue;
            }
            // Two mistakes share this branch: an option that is not known, and --page as the last
            // word. The size test also makes the ++i below safe to read.
            if (options[i] != "--page" || i + 1 >= options.size()) {
                error = options[i] == "--page" ? "--page needs a value"
                                               : "unknown option '" + options[i] + "' for this screen";
                return {};
            }
            const std::string& value = options[++i];
            bool known = false;
            for (const auto& [name, p] : PAGES)
                if (value == name) {
                    page = p;
                    known = true;
                }
            // Without this check a misspelt page would quietly open the cards page, or the one
            // from an earlier --page.
            if (!known) {
                error = "--page takes cards, backs, detail, rewards or icons";
                return {};
            }
        }
        return [services, page, dialog](gfx::ScreenNavigator& nav) {
            nav.show(std::make_unique<CardGallery>(services(), page, dialog));
        };
    };
}

Factory loading(const ServicesSource& services) {
    return gfx::no_options(
        [services](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<LoadingScreen>(services())); });
}

// --page shop|cards|battle|deck|pass: the page the menu opens on (by default the page the
// player last chose in this run, battle at first).
Factory menu(const ServicesSource& services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        std::string page;  // none: the page kept for the run (back from a match)
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] != "--page") {
                error = "unknown option '" + options[i] + "' for this screen";
                return {};
            }
            // The size test comes first, so options[i + 1] is read only when it exists. A missing
            // value and a wrong one get the same message.
            if (i + 1 >= options.size() || !MainMenu::valid_page(options[i + 1])) {
                error = "--page takes shop, cards, battle, deck or pass";
                return {};
            }
            // A repeated --page is accepted and the last one wins.
            page = options[++i];
        }
        return [services, page](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<MainMenu>(services(), page)); };
    };
}

// Option checking is left to the factory the board screen supplies. This wrapper gives the table a
// function of the type Entry::make holds.
Factory board(const ServicesSource& services) { return board_screen_factory(services); }

// A panel full screen over the menu, as it opens from the menu itself.
template <class PanelType>
Factory over_menu(const ServicesSource& services) {
    // PanelType must be constructible from GameServices& alone, since nothing else is passed. The
    // menu is shown first because the panel is handed to it; if show does not give back a
    // MainMenu, no panel is made.
    return gfx::no_options([services](gfx::ScreenNavigator& nav) {
        GameServices& gs = services();
        if (auto* menu = dynamic_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(gs))))
            menu->open_panel(std::make_unique<PanelType>(gs));
    });
}

Factory match(const ServicesSource& services) { return match_screen_factory(services); }

Factory replay(const ServicesSource& services) { return replay_screen_factory(services); }

// The shop full screen over the menu; --tab offers|skins|gems picks its first tab.
Factory shop(const ServicesSource& services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        std::string tab = "offers";
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] != "--tab") {
                error = "unknown option '" + options[i] + "' for this screen";
                return {};
            }
            if (i + 1 >= options.size() || !ShopPanel::valid_tab(options[i + 1])) {
                error = "--tab takes offers, skins or gems";
                return {};
            }
            tab = options[++i];
        }
        return [services, tab](gfx::ScreenNavigator& nav) {
            auto* menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(services())));
            menu->open_panel(std::make_unique<ShopPanel>(services(), tab));
        };
    };
}

// The battle pass full screen over the menu. For tours with tiers reached, --wins N first
// records that many won matches on the profile (pass experience with their gold and
// trophies) and --gems N pays that many gems as a reward.
Factory battle_pass(const ServicesSource& services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        int wins = 0, gems = 0;
        for (std::size_t i = 0; i < options.size(); ++i) {
            const bool is_wins = options[i] == "--wins";
            if (!is_wins && options[i] != "--gems") {
                error = "unknown option '" + options[i] + "' for this screen";
                return {};
            }
            // A missing value becomes an empty string, so it fails the check below with the same
            // message as a bad number.
            const std::string value = i + 1 < options.size() ? options[++i] : std::string();
            const int limit = is_wins ? 100 : 100000;
            int n = -1;
            const char* end = value.data() + value.size();
            auto [p, ec] = std::from_chars(value.data(), end, n);
            // from_chars stops at the first character that does not fit, so "12x" parses as 12 but
            // leaves p short of end. "-3" fails on n < 0, "101" is over the limit for --wins, and
            // a number too large for int is reported through ec.
            if (value.empty() || ec != std::errc() || p != end || n < 0 || n > limit) {
                error =
                    std::string(is_wins ? "--wins" : "--gems") + " takes a number from 0 to " + std::to_string(limit);
                return {};
            }
            (is_wins ? wins : gems) = n;
        }
        // The profile is changed when the screen opens, not while options are read, so a refused
        // command line records nothing. Running the opener again would add the wins and gems
        // again.
        return [services, wins, gems](gfx::ScreenNavigator& nav) {
            GameServices& gs = services();
            // Wins and gems go in before the menu and panel are built, so both are constructed on
            // the updated profile.
            for (int i = 0; i < wins; ++i) gs.player_profile.record_match_result(true);
            // The gems are paid as one reward and saved here; zero skips both the reward and the
            // save.
            if (gems > 0) {
                gs.player_profile.grant_reward(Reward::gems(gems));
                gs.player_profile.save_profile();
            }
            auto* menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(gs)));
            menu->open_panel(std::make_unique<BattlePassPanel>(gs));
        };
    };
}

// The online lobby over the menu as the battle page opens it; --ranked starts a ranked
// search at once, as the ranked play action does for a logged-in player.
Factory lobby(const ServicesSource& services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        bool ranked = false;
        // The flag takes no value, so each word must be --ranked itself, and repeating it changes
        // nothing.
        for (const std::string& o : options) {
            if (o != "--ranked") {
                error = "unknown option '" + o + "' for this screen";
                return {};
            }
            ranked = true;
        }
        return [services, ranked](gfx::ScreenNavigator& nav) {
            if (auto* menu = dynamic_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(services()))))
                menu->open_lobby(ranked);
        };
    };
}

Factory account(const ServicesSource& services) {
    return gfx::no_options([services](gfx::ScreenNavigator& nav) {
        if (auto* menu = dynamic_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(services()))))
            menu->open_account({});
    });
}

// Later screens join here under the names the scripts use.
constexpr Entry SCREENS[] = {
    {"gallery", "", gallery},
    {"board", BOARD_SCREEN_USAGE, board},
    {"match", MATCH_SCREEN_USAGE, match},
    {"loading", "", loading},
    {"menu", "--page shop|cards|battle|deck|pass", menu},
    {"card-gallery", "--page cards|backs|detail|rewards|icons --dialog [revealed]", card_gallery},
    {"shop", "--tab offers|skins|gems", shop},
    {"battle-pass", "--wins N --gems N", battle_pass},
    {"deck-builder", "", over_menu<DeckBuilderPanel>},
    {"collection", "", over_menu<CollectionPanel>},
    {"rules", "", over_menu<RulesPanel>},
    {"lobby", "--ranked", lobby},
    {"account", "", account},
    {"replay", REPLAY_SCREEN_USAGE, replay},
};

}  // namespace

void register_game_screens(gfx::ScreenRegistry& registry, ServicesSource services) {
    // Passing services to make does not call it in the factories written out above; they only
    // store a copy.
    for (const Entry& e : SCREENS) registry.add(e.name, e.usage, e.make(services));
}

std::string game_screens_usage() {
    // A throwaway registry is filled with empty factories just to format the list, so the help
    // text comes from the same table as the real screens. It must not be used to open one.
    gfx::ScreenRegistry names;
    for (const Entry& e : SCREENS) names.add(e.name, e.usage, {});
    return names.usage();
}

}  // namespace zatra
