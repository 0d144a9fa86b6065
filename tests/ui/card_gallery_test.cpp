/*
 * Tests the gallery scene from outside: its pages are opened, searched by widget type or by text,
 * and tapped like a player would. Each test starts with open, which puts a gallery into a new
 * navigator on the fixture's ui and runs one frame, so the widget tree is ready to search. Drawing
 * cost is counted apart from the scene, by rendering a widget through a recording backend made for
 * that one call.
 */
#include "../scenes/scene_fixture.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "scenes/gallery/card_gallery.hpp"
#include "ui/card_view.hpp"
#include "ui/rewards_dialog.hpp"

namespace zatra::test {
namespace {

using namespace gfx;

class CardGalleryTest : public SceneTest {
protected:
    // May be called again in one test: the assignment to nav drops the navigator before it, so a
    // reference from an earlier call is not to be used afterwards. The pointer in gallery owns
    // nothing.
    CardGallery& open(CardGallery::Page page) {
        nav = std::make_unique<ScreenNavigator>(*ui);
        gallery = static_cast<CardGallery*>(nav->show(std::make_unique<CardGallery>(*gs, page)));
        frame();
        return *gallery;
    }
    template <class W>
    std::vector<W*> all_of(Widget& root) {
        std::vector<W*> out;
        // A std::function, since the lambda has to call itself. The root is tested too, and a
        // parent comes before its children.
        std::function<void(Widget&)> walk = [&](Widget& w) {
            if (auto* x = dynamic_cast<W*>(&w)) out.push_back(x);
            for (const auto& c : w.children()) walk(*c);
        };
        walk(root);
        return out;
    }
    // Draw calls of one frame of what lies under `root`, on the recording backend with
    // picture atlas pages as the GL backend has them.
    int draw_calls(Widget& root) {
        auto backend = std::make_unique<RecordingBackend>();
        backend->pages = true;
        backend->keep_vertices = false;
        // Taken before the backend moves into the renderer, and read while the renderer is still
        // in scope.
        RecordingBackend& rec = *backend;
        BatchRenderer r(std::move(backend));
        r.begin_frame(1080, 1920, 1);
        root.render(r);
        r.end_frame();
        return static_cast<int>(rec.draws.size() + rec.program_draws.size());
    }
    std::unique_ptr<ScreenNavigator> nav;
    CardGallery* gallery = nullptr;
};

TEST_F(CardGalleryTest, EveryPageBuildsInBothLanguages) {
    struct Case {
        CardGallery::Page page;
        int card_views_at_least;
        const char* text_pt;
        const char* text_en;
    };
    // The counts are lower bounds; with 0 the texts alone check the page.
    const Case cases[] = {
        {CardGallery::Page::CARDS, 34, "As 34 cartas", "All 34 cards"},
        {CardGallery::Page::BACKS, 13, "Dados inválidos", "Bad data"},
        {CardGallery::Page::DETAIL, 5, "Tactician reforçado", "Buffed Tactician"},
        {CardGallery::Page::REWARDS, 2, "Abrir recompensas", "Open rewards"},
        {CardGallery::Page::ICONS, 0, "Ícones desenhados", "Drawn icons"},
    };
    for (const Case& c : cases) {
        // Set again each round, because the round before ended in English. The switch to English
        // below happens on the open page, which has to follow within one frame.
        gs->loc.set_language("pt");
        CardGallery& g = open(c.page);
        EXPECT_GE(static_cast<int>(all_of<CardView>(g).size()), c.card_views_at_least) << c.text_en;
        EXPECT_NE(gfx::InputScript::find_text(ui->root(), c.text_pt), nullptr) << c.text_pt;
        gs->loc.set_language("en");
        frame();
        EXPECT_NE(gfx::InputScript::find_text(ui->root(), c.text_en), nullptr) << c.text_en;
    }
}

TEST_F(CardGalleryTest, TheTabsSwitchPagesAndTheDialogOpens) {
    CardGallery& g = open(CardGallery::Page::CARDS);
    tap(find("Prémios"));
    frame();
    EXPECT_EQ(g.page_shown(), CardGallery::Page::REWARDS);
    tap(find("Abrir recompensas"));
    auto dialogs = all_of<RewardsDialog>(ui->root());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->cards().size(), 3u);
    EXPECT_NE(find("REVELAR TODAS"), nullptr);
    tap(find("REVELAR TODAS"));
    for (int i = 0; i < 40; ++i) frame();
    tap(find("CONTINUAR"));
    EXPECT_TRUE(all_of<RewardsDialog>(ui->root()).empty());
}

TEST_F(CardGalleryTest, AHandOfEightAndTheGridOfAllCardsDrawInFewCalls) {
    // The gallery's grid: every card of the catalogue face up, with its picture.
    CardGallery& g = open(CardGallery::Page::CARDS);
    auto views = all_of<CardView>(g);
    ASSERT_EQ(views.size(), CardCatalogue::ALL_CARD_NAMES.size());
    // Drawn whole (not only what the scroll shows): the grid itself.
    Widget* grid = views[0]->parent()->parent();
    EXPECT_LE(draw_calls(*grid), 3);

    Widget hand;
    for (int i = 0; i < 8; ++i) {
        auto* v = hand.add<CardView>(*gs);
        // Takes every second name, indexes 0 to 14, so the deck needs at least 15 entries.
        v->setup_id(CardCatalogue::DEFAULT_DECK_NAMES[static_cast<std::size_t>(i * 2)]);
        v->set_position({static_cast<float>(i) * 120.f, 0});
        v->set_rotation(0.05f * static_cast<float>(i - 4));
    }
    hand.set_size({1080, 500});
    // The hand is not under ui->root(), so its layout is run here before drawing.
    hand.layout_now();
    EXPECT_LE(draw_calls(hand), 3);
}

}  // namespace
}  // namespace zatra::test
