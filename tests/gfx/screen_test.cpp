// Screens and the navigator: building and rebuilding, the stack of panels and modals, what
// the back key does, and screens by name.
#include "engine/gfx/button.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "gfx_test_util.hpp"

#include <SDL_keycode.h>

namespace zatra::gfx::test {
namespace {

// A layer with one button; what it does with the back key is set per test.
struct TestScreen : Screen {
    // The log is borrowed, not owned, and null by default, in which case build() and leave()
    // record nothing. When given, it has to outlive the screen.
    TestScreen(std::string name, Layer layer, BackAction back = BackAction::CLOSE, std::vector<std::string>* log = {})
        : Screen(std::move(name), layer), back_(back), log_(log) {}
    void build() override {
        // A rebuild runs build() again on a new page, so the button pointer is set afresh here and
        // a copy kept from before a rebuild must not be used.
        button = page().add<Button>(game_font(), screen_name());
        button->set_rect({{100, 100}, {400, 120}});
        // The handler looks at on_press when the press comes, so a test can set it after the
        // screen is built, and it survives a rebuild because it lives in the screen and not in the
        // button. Calling an empty std::function would throw, hence the check.
        button->pressed.connect([this] {
            if (on_press) on_press();
        });
        if (log_) log_->push_back("build " + screen_name());
    }
    void leave() override {
        if (log_) log_->push_back("leave " + screen_name());
    }
    // A full screen takes the answer of the base class, so back_ counts just for panels and
    // modals.
    BackAction on_back() override { return layer() == Layer::SCREEN ? Screen::on_back() : back_; }
    Button* button = nullptr;
    std::function<void()> on_press;
    BackAction back_;
    std::vector<std::string>* log_;
};

// The log is declared before nav. Members are destroyed in reverse order, so it outlives the
// navigator and the screens in it, which hold a pointer to it.
struct Nav : Tree {
    std::vector<std::string> log;
    ScreenNavigator nav{ui};
    // The cast relies on the navigator handing back the very screen it was given. The navigator
    // owns it from here on, so the pointer is good until the screen is replaced.
    TestScreen* show(const std::string& name) {
        return static_cast<TestScreen*>(
            nav.show(std::make_unique<TestScreen>(name, Layer::SCREEN, BackAction::CLOSE, &log)));
    }
    TestScreen* push(const std::string& name, Layer layer, BackAction back = BackAction::CLOSE) {
        return static_cast<TestScreen*>(nav.push(std::make_unique<TestScreen>(name, layer, back, &log)));
    }
};

TEST(ScreenNavigatorTest, StacksPanelsAndModalsAndTheBackKeyClosesTheTopOne) {
    Nav t;
    TestScreen* menu = t.show("menu");
    TestScreen* panel = t.push("shop", Layer::PANEL);
    TestScreen* modal = t.push("confirm", Layer::MODAL);
    t.frame();
    EXPECT_EQ(t.nav.depth(), 3);
    EXPECT_EQ(t.nav.screen(), menu);
    EXPECT_EQ(t.nav.top(), modal);
    // A full-screen panel covers the screen; a modal lets the panel show.
    EXPECT_FALSE(menu->visible());
    EXPECT_TRUE(panel->visible());
    EXPECT_TRUE(modal->visible());

    // Escape on a desktop and the phone's back button are the same key.
    t.ui.key(SDLK_ESCAPE, 0);
    EXPECT_EQ(t.nav.top(), panel);
    t.ui.key(SDLK_AC_BACK, 0);
    EXPECT_EQ(t.nav.top(), menu);
    // The stack was read straight after each key, while visibility is read after a frame.
    t.frame();
    EXPECT_TRUE(menu->visible());
    // The menu has a single build entry: being covered and uncovered again does not rebuild it.
    // The upper layers leave in the order they were closed, top first.
    EXPECT_EQ(t.log,
              (std::vector<std::string>{"build menu", "build shop", "build confirm", "leave confirm", "leave shop"}));

    // The screen at the bottom ignores the key by default, and stays.
    int ignored = 0;
    // Connected after the two keys above, so the count of 1 comes from this back() alone.
    t.nav.back_ignored.connect([&] { ++ignored; });
    EXPECT_FALSE(t.nav.back());
    EXPECT_EQ(t.nav.top(), menu);
    EXPECT_EQ(ignored, 1);
}

TEST(ScreenNavigatorTest, TheTopLayerDecidesWhatTheBackKeyDoes) {
    // The stack starts at depth 2, menu and notice. CLOSE takes it to 1; HANDLED leaves it at 2
    // yet still reports true, which sets it apart from IGNORED.
    struct Case {
        BackAction action;
        bool reacted;
        int depth_after;
    } cases[] = {{BackAction::CLOSE, true, 1}, {BackAction::HANDLED, true, 2}, {BackAction::IGNORED, false, 2}};
    for (const auto& c : cases) {
        Nav t;
        t.show("menu");
        t.push("notice", Layer::MODAL, c.action);
        EXPECT_EQ(t.nav.back(), c.reacted);
        EXPECT_EQ(t.nav.depth(), c.depth_after);
    }
}

TEST(ScreenNavigatorTest, AModalKeepsTapsFromTheScreenUnderIt) {
    Nav t;
    TestScreen* menu = t.show("menu");
    int presses = 0;
    menu->on_press = [&] { ++presses; };
    t.frame();
    // The button starts at (100, 100) and is 400 by 120, so this point is its centre.
    t.ui.tap({300, 160});
    EXPECT_EQ(presses, 1);
    TestScreen* modal = t.push("confirm", Layer::MODAL);
    // Both buttons are built at the same place. Moved down to y 1000, the modal's own button
    // cannot be what takes the tap below.
    modal->button->set_rect({{100, 1000}, {400, 120}});
    t.frame();
    t.ui.tap({300, 160});  // on the menu's button, beside the modal's own
    EXPECT_EQ(presses, 1);
}

TEST(ScreenNavigatorTest, RebuildsOnTheNextFrameEvenFromItsOwnButton) {
    Nav t;
    TestScreen* menu = t.show("menu");
    // The rebuild is asked for while the button's own signal is still running, and that button
    // belongs to the page to be replaced. It therefore has to wait for the next frame.
    menu->on_press = [&] { t.nav.rebuild_all(); };
    TestScreen* modal = t.push("confirm", Layer::MODAL);
    // With the modal closed again, the tap below reaches the menu's button.
    t.nav.close(modal);
    t.frame();
    // A reference can be asked later whether its widget still exists, which a plain pointer
    // cannot.
    const WidgetRef old_button = menu->button->ref();
    t.ui.tap({300, 160});
    EXPECT_TRUE(menu->rebuild_pending());
    EXPECT_EQ(menu->builds(), 1);
    t.frame();
    EXPECT_EQ(menu->builds(), 2);
    EXPECT_FALSE(old_button);  // the old page is gone
    EXPECT_NE(menu->button, nullptr);
    t.ui.tap({300, 160});  // the new page works
    t.frame();
    EXPECT_EQ(menu->builds(), 3);

    // What a language change does to every screen.
    Signal<> language_changed;
    menu->rebuild_on(language_changed);
    // Two emits before one frame make one rebuild, so the count goes from 3 to 4 and not to 5.
    language_changed.emit();
    language_changed.emit();
    t.frame();
    EXPECT_EQ(menu->builds(), 4);
}

TEST(ScreenNavigatorTest, AScreenReplacesItselfFromItsOwnButton) {
    Nav t;
    TestScreen* menu = t.show("menu");
    const WidgetRef menu_ref = menu->ref();
    // The menu is replaced while its own button is still calling. The new screen is current as
    // soon as the tap returns, and a frame later the old one must be gone.
    menu->on_press = [&] { t.show("match"); };
    t.frame();
    t.ui.tap({300, 160});
    EXPECT_EQ(t.nav.screen()->screen_name(), "match");
    EXPECT_EQ(t.nav.depth(), 1);
    t.frame();
    EXPECT_FALSE(menu_ref);
    EXPECT_EQ(t.log, (std::vector<std::string>{"build menu", "leave menu", "build match"}));
}

TEST(ScreenRegistryTest, OpensScreensByNameWithTheirOwnOptions) {
    ScreenRegistry reg;
    std::string page;
    reg.add("menu", "--page shop|cards",
            [&](const ScreenRegistry::Options& o, std::string& error) -> ScreenRegistry::Opener {
                // The size is checked first, so o[0] and o[1] are not read when they do not exist.
                if (o.size() != 2 || o[0] != "--page" || (o[1] != "shop" && o[1] != "cards")) {
                    error = "--page takes shop or cards";
                    // An empty opener means refusal, with the reason left in error.
                    return {};
                }
                // The chosen option is copied into the opener, which runs after this call has
                // returned and cannot count on the options still being there.
                return [&page, p = o[1]](ScreenNavigator& nav) {
                    page = p;
                    nav.show(std::make_unique<TestScreen>("menu", Layer::SCREEN));
                };
            });
    reg.add("gallery", "",
            no_options([](ScreenNavigator& nav) { nav.show(std::make_unique<TestScreen>("gallery", Layer::SCREEN)); }));
    // Names come back sorted, although menu was added first.
    EXPECT_EQ(reg.names(), (std::vector<std::string>{"gallery", "menu"}));
    EXPECT_EQ(reg.usage(), "  gallery\n  menu  --page shop|cards\n");

    struct Case {
        const char* name;
        ScreenRegistry::Options options;
        const char* error_part;
    } refused[] = {
        {"lobby", {}, "unknown screen 'lobby'; the screens are: gallery menu"},
        {"menu", {"--page", "moon"}, "--page takes shop or cards"},
        {"gallery", {"--demo"}, "unknown option '--demo'"},
    };
    // prepare() is given no navigator, so these options are judged without opening a screen.
    for (const auto& c : refused) {
        std::string error;
        EXPECT_FALSE(reg.prepare(c.name, c.options, error)) << c.name;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }

    Tree t;
    ScreenNavigator nav(t.ui, &reg);
    std::string error;
    ASSERT_TRUE(nav.open("menu", {"--page", "cards"}, error)) << error;
    EXPECT_EQ(page, "cards");
    EXPECT_EQ(nav.screen()->screen_name(), "menu");
    // A name that cannot be opened leaves the current screen in place.
    EXPECT_FALSE(nav.open("nowhere", {}, error));
    EXPECT_EQ(nav.screen()->screen_name(), "menu");
}

}  // namespace
}  // namespace zatra::gfx::test
