#include "app/windowed/game_screens.hpp"

#include "engine/gfx/screen_navigator.hpp"
#include "scenes/decks/collection_screen.hpp"
#include "scenes/decks/deck_builder.hpp"
#include "scenes/decks/rules_screen.hpp"
#include "scenes/gallery/card_gallery.hpp"
#include "scenes/gallery/gallery.hpp"
#include "scenes/loading/loading_screen.hpp"
#include "scenes/match/board_screen.hpp"
#include "scenes/match/match_screen.hpp"
#include "scenes/menu/main_menu.hpp"
#include "ui/game_services.hpp"

namespace zatra {

namespace {

using Factory = gfx::ScreenRegistry::Factory;

struct Entry {
    const char* name;
    const char* usage;
    Factory (*make)(const ServicesSource& services);
};

Factory gallery(const ServicesSource& services) {
    return gfx::no_options([services](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<Gallery>(services())); });
}

// --page cards|backs|detail|rewards|icons picks the first page; --dialog [revealed] opens
// the rewards dialog over it (with its cards turning face up).
Factory card_gallery(const ServicesSource& services) {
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
                const bool revealed = i + 1 < options.size() && options[i + 1] == "revealed";
                dialog = revealed ? CardGallery::Dialog::REVEALED : CardGallery::Dialog::OPEN;
                i += revealed ? 1 : 0;
                continue;
            }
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

// --page shop|cards|battle|deck|pass: the page the menu opens on (battle by default).
Factory menu(const ServicesSource& services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        std::string page = "battle";
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] != "--page") {
                error = "unknown option '" + options[i] + "' for this screen";
                return {};
            }
            if (i + 1 >= options.size() || !MainMenu::valid_page(options[i + 1])) {
                error = "--page takes shop, cards, battle, deck or pass";
                return {};
            }
            page = options[++i];
        }
        return [services, page](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<MainMenu>(services(), page)); };
    };
}

Factory board(const ServicesSource& services) { return board_screen_factory(services); }

// A panel full screen over the menu, as it opens from the menu itself.
template <class PanelType>
Factory over_menu(const ServicesSource& services) {
    return gfx::no_options([services](gfx::ScreenNavigator& nav) {
        GameServices& gs = services();
        if (auto* menu = dynamic_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(gs))))
            menu->open_panel(std::make_unique<PanelType>(gs));
    });
}

Factory match(const ServicesSource& services) { return match_screen_factory(services); }

// Later screens join here under the names the scripts use.
constexpr Entry SCREENS[] = {
    {"gallery", "", gallery},
    {"board", BOARD_SCREEN_USAGE, board},
    {"match", MATCH_SCREEN_USAGE, match},
    {"loading", "", loading},
    {"menu", "--page shop|cards|battle|deck|pass", menu},
    {"card-gallery", "--page cards|backs|detail|rewards|icons --dialog [revealed]", card_gallery},
    {"deck-builder", "", over_menu<DeckBuilderPanel>},
    {"collection", "", over_menu<CollectionPanel>},
    {"rules", "", over_menu<RulesPanel>},
};

}  // namespace

void register_game_screens(gfx::ScreenRegistry& registry, ServicesSource services) {
    for (const Entry& e : SCREENS) registry.add(e.name, e.usage, e.make(services));
}

std::string game_screens_usage() {
    gfx::ScreenRegistry names;
    for (const Entry& e : SCREENS) names.add(e.name, e.usage, {});
    return names.usage();
}

}  // namespace zatra
