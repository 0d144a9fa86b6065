// The deck builder, the collection and the rules screens, headless: the widget tree is laid
// out and tapped without a GL context, on the scheduler's manual clock.
#include "../scene_fixture.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/widgets.hpp"
#include "progression/deck_code.hpp"
#include "progression/profile_setup.hpp"
#include "scenes/decks/collection_screen.hpp"
#include "scenes/decks/deck_builder.hpp"
#include "scenes/decks/rules_screen.hpp"
#include "scenes/menu/main_menu.hpp"

#include <gmock/gmock.h>

namespace zatra::test {
namespace {

using namespace gfx;
using ::testing::HasSubstr;

const std::string FULL = "O baralho já tem 18 cartas — toca numa carta do baralho para a tirar.";
const std::string NO_MORE = "Não tens mais cópias desta carta.";

// Base for the screen tests. A test opens a panel under the UI root, drives it by visible text or
// widget name, and compares the profile before and after. ref keeps hold of the panel opened last.
class DecksTest : public SceneTest {
protected:
    // These settings are static and outlive both panels and tests, so each test has to start by
    // resetting them. With -1 the panel picks the deck to edit itself.
    DecksTest() {
        DeckBuilderPanel::view_mode() = "grid";
        DeckBuilderPanel::editing() = -1;
        CollectionPanel::view_mode() = "large";
    }
    // Hands the panel to the widget tree, which owns it from then on, and runs a few frames so
    // that it is laid out before anything is tapped. The returned reference is good only until the
    // panel is freed.
    template <class P>
    P& open() {
        auto panel = std::make_unique<P>(*gs);
        P* p = ui->root().add_child(std::move(panel));
        p->show();
        run(0.1);
        ref = p->ref();
        return *p;
    }
    // The cast is unchecked: call this only while the panel opened last is a DeckBuilderPanel that
    // is still alive.
    DeckBuilderPanel& builder() { return *static_cast<DeckBuilderPanel*>(ref.get()); }
    // Steps frame by frame instead of making one long jump, so that queued frees, layout and
    // timers take their turns as in real use.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) frame();
    }
    // True only if the text can be reached by a tap, not merely if it exists in the tree. The
    // layout is refreshed first, since the search depends on positions.
    bool shows(const std::string& text) {
        std::string why;
        ui->update();
        return InputScript::find_reachable_text(*ui, text, why) != nullptr;
    }
    void tap_text(const std::string& text) {
        std::string why;
        ui->update();
        Widget* w = InputScript::find_reachable_text(*ui, text, why);
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in the same test may just follow from this one.
        ASSERT_NE(w, nullptr) << "no reachable '" << text << "': " << why;
        ui->tap(w->canvas_rect().center());
        run(0.1);
    }
    // Searches depth first and returns the first match. A widget waiting to be freed doesn't
    // match, so after a rebuild the new widget is found and not the old one of the same name.
    Widget* by_name(const std::string& name, Widget* from = nullptr) {
        Widget& root = from ? *from : ui->root();
        if (root.name == name && !root.free_queued()) return &root;
        for (const auto& c : root.children())
            if (Widget* w = by_name(name, c.get())) return w;
        return nullptr;
    }
    // Taps the widget's centre without asking whether it can be reached there, unlike tap_text.
    // For a widget that may be scrolled out of sight, use tap_card.
    void tap_named(const std::string& name) {
        ui->update();
        Widget* w = by_name(name);
        ASSERT_NE(w, nullptr) << name;
        ui->tap(w->canvas_rect().center());
        run(0.1);
    }
    // Scrolls the named widget into view inside its scrolling parent, then taps it.
    void tap_card(const std::string& name) {
        ui->update();
        Widget* w = by_name(name);
        ASSERT_NE(w, nullptr) << name;
        // Only the nearest scrolling ancestor is moved. If there is none, the widget is tapped
        // where it stands.
        for (Widget* p = w->parent(); p; p = p->parent())
            if (auto* scroll = dynamic_cast<ScrollArea*>(p)) {
                scroll->ensure_visible(*w, 10);
                break;
            }
        // Looks the widget up again after a layout update, so the tap uses its position after the
        // scroll.
        tap_named(name);
    }
    // Gives tests write access to the profile's fields, to set up a collection or a deck directly;
    // profile() is the read-only counterpart.
    ProfileData& data() { return ProfileSetup(gs->player_profile).data(); }
    const PlayerProfile& profile() { return gs->player_profile; }
    // Serialises the profile in memory and reads nothing from disk. Equal texts before and after
    // mean that the profile itself was left alone.
    std::string saved_file() { return gs->player_profile.to_dict(true).dump(); }
    std::string feedback() { return builder().feedback()->text(); }
    // The supporters, which the default deck leaves out but for one.
    void show_supporters() { tap_text("SUPPORTERS"); }

    WidgetRef ref;
};

TEST_F(DecksTest, ANineteenthCardAndACopyTooManyAreRefusedAndNothingIsSaved) {
    open<DeckBuilderPanel>();
    const std::string before = saved_file();
    EXPECT_EQ(builder().counter()->text(), "18 / 18");
    // In the deck once, owned once: the copies check comes first.
    tap_card("coll_Mago");
    EXPECT_EQ(feedback(), NO_MORE);
    show_supporters();
    tap_card("coll_Previsao");
    // A copy of this card is still free, so here it is the full deck that refuses it.
    EXPECT_EQ(feedback(), FULL);
    EXPECT_EQ(builder().working().size(), 18u);
    // One error sound for each of the two refusals.
    EXPECT_EQ(sfx().played_counts().at("error"), 2);
    // Making room lets it in; the mage still may not come twice.
    tap_card("deck_card_0");
    EXPECT_EQ(builder().working().size(), 17u);
    EXPECT_EQ(feedback(), "");
    tap_card("coll_Previsao");
    EXPECT_EQ(builder().working().size(), 18u);
    EXPECT_TRUE(builder().changed());
    EXPECT_FALSE(builder().save_button()->disabled());
    EXPECT_EQ(builder().save_button()->text(), "GUARDAR BARALHO");
    // All edits so far live in the working list; the profile doesn't change before the deck is
    // saved.
    EXPECT_EQ(saved_file(), before);
}

TEST_F(DecksTest, RemovingAndAddingBackIsNoChange) {
    open<DeckBuilderPanel>();
    tap_card("deck_card_5");  // the sixth card in catalogue order: Cavalo
    EXPECT_EQ(builder().counter()->text(), "17 / 18");
    EXPECT_TRUE(builder().save_button()->disabled());
    tap_card("coll_Cavalo");
    // What counts is whether the cards differ from the saved deck, not whether something was
    // tapped.
    EXPECT_FALSE(builder().changed());
    EXPECT_TRUE(builder().save_button()->disabled());
    EXPECT_EQ(builder().save_button()->text(), "BARALHO GUARDADO");
}

TEST_F(DecksTest, EighteenWithoutATacticianShowsTheRuleAndCannotBeSaved) {
    // Every supporter needs a spare copy, so that six more can be added to the one already in the
    // deck.
    for (const auto& id : CardCatalogue::SUPPORTER_CARD_NAMES) data().collection[id] = 2;
    open<DeckBuilderPanel>();
    // The cards move up after each removal, so tapping slot 0 six times takes out the first six,
    // which are the Tacticians. That leaves 12, and six supporters bring the deck back to 18.
    for (int i = 0; i < 6; ++i) tap_card("deck_card_0");
    show_supporters();
    for (const char* id : {"Previsao", "Grilhoes", "Espelho", "Invocacao", "Mealheiro", "Valdrim"})
        tap_card(std::string("coll_") + id);
    EXPECT_EQ(builder().counter()->text(), "18 / 18");
    EXPECT_EQ(feedback(), "O baralho precisa de pelo menos 1 Tactician.");
    // The right number of cards isn't enough: saving also needs the Tactician rule to hold.
    EXPECT_TRUE(builder().save_button()->disabled());
}

TEST_F(DecksTest, SavingWritesTheDeckAndSaysSo) {
    // The default deck already holds one Mina, so a second must be owned before it can be added.
    data().collection["Mina"] = 2;
    open<DeckBuilderPanel>();
    tap_card("deck_card_17");  // PermissaoDoRei, last in catalogue order
    tap_text("FIELDERS");
    tap_card("coll_Mina");
    tap_text("GUARDAR BARALHO");
    EXPECT_EQ(feedback(), "Baralho guardado!");
    EXPECT_EQ(PlayerProfile::count_in(profile().decks()[0].cards, "Mina"), 2);
    EXPECT_EQ(builder().save_button()->text(), "BARALHO GUARDADO");
    EXPECT_TRUE(builder().save_button()->disabled());
}

TEST_F(DecksTest, RenamingToBlanksKeepsTheName) {
    open<DeckBuilderPanel>();
    const std::string name = profile().decks()[0].name;
    const std::string before = saved_file();
    DeckNameField* field = builder().name_field();
    field->set_text("    ");
    // Emits the signal by hand, as if the player had confirmed the text.
    field->submitted.emit(field->text());
    run(0.1);
    EXPECT_EQ(profile().decks()[0].name, name);
    EXPECT_EQ(builder().name_field()->text(), name);
    EXPECT_EQ(saved_file(), before);
    // A real name is trimmed (the field holds 18 characters), also when the field loses focus.
    field = builder().name_field();
    field->grab_focus();
    field->set_text("  Um nome muito comprido demais  ");
    field->release_focus();
    run(0.1);
    // The cut comes before the trim: the field keeps 18 characters, two of them leading blanks,
    // and trimming leaves these 16.
    EXPECT_EQ(profile().decks()[0].name, "Um nome muito co");
    EXPECT_EQ(builder().name_field()->text(), "Um nome muito co");
}

TEST_F(DecksTest, SwitchingDecksSavesAValidChangeAndDropsAnInvalidOne) {
    ASSERT_EQ(gs->player_profile.add_deck("Dois"), 1);
    data().collection["Mina"] = 2;
    open<DeckBuilderPanel>();
    // Valid: one more mine instead of the King's Permission.
    tap_card("deck_card_17");
    tap_text("FIELDERS");
    tap_card("coll_Mina");
    tap_named("deck_1");
    EXPECT_EQ(DeckBuilderPanel::editing(), 1);
    // The save button was never tapped: moving to another deck stored the valid change.
    EXPECT_EQ(PlayerProfile::count_in(profile().decks()[0].cards, "Mina"), 2);
    // Invalid: 17 cards are dropped on the way to the first deck.
    tap_card("deck_card_0");
    EXPECT_EQ(builder().working().size(), 17u);
    tap_named("deck_0");
    // The second deck was added with the default cards and still has them, so its 17-card edit was
    // thrown away.
    EXPECT_EQ(profile().decks()[1].cards, CardCatalogue::DEFAULT_DECK_NAMES);
    EXPECT_EQ(builder().working().size(), 18u);
    EXPECT_EQ(DeckBuilderPanel::editing(), 0);
}

TEST_F(DecksTest, LeavingThePageOrTheViewDropsUnsavedChanges) {
    open<DeckBuilderPanel>();
    const std::string before = saved_file();
    tap_card("deck_card_0");
    tap_text("LISTA");
    // Changing the view reads the deck again from the profile, which brings the removed card back.
    EXPECT_EQ(builder().working().size(), 18u);
    EXPECT_EQ(DeckBuilderPanel::view_mode(), "list");
    tap_named("minus_Mago");
    EXPECT_EQ(builder().working().size(), 17u);
    // A valid change is lost too when the page goes: only the save button saves.
    tap_card("plus_Previsao");
    EXPECT_TRUE(builder().changed());
    EXPECT_FALSE(builder().save_button()->disabled());
    // The panel is only marked here and goes during the next frames, so the run must come before
    // the check.
    builder().queue_free();
    run(0.1);
    EXPECT_EQ(saved_file(), before);
    // The view outlives the panel; the deck is read again.
    open<DeckBuilderPanel>();
    EXPECT_NE(by_name("deck_list"), nullptr);
    EXPECT_EQ(builder().working().size(), 18u);
}

TEST_F(DecksTest, NewUseAndDeleteFollowTheNumberOfDecks) {
    open<DeckBuilderPanel>();
    // With a single deck there is nothing to fall back on, so deleting isn't offered.
    EXPECT_FALSE(shows("APAGAR"));
    tap_text("+ NOVO");
    EXPECT_EQ(profile().decks().size(), 2u);
    EXPECT_EQ(profile().decks()[1].name, "Baralho 2");
    EXPECT_EQ(DeckBuilderPanel::editing(), 1);
    tap_text("USAR");
    EXPECT_EQ(profile().active_deck(), 1);
    EXPECT_EQ(feedback(), "Este baralho vai ser usado nas batalhas.");
    EXPECT_TRUE(shows("★ Baralho 2"));
    EXPECT_TRUE(shows("EM USO"));
    // Goes from two decks to five, the most allowed, after which the button for a new one
    // disappears. tap_card is used because the growing row may push the button out of sight.
    for (int i = 0; i < 3; ++i) tap_card("new_deck");
    EXPECT_EQ(profile().decks().size(), 5u);
    EXPECT_FALSE(shows("+ NOVO"));
    tap_text("APAGAR");
    EXPECT_TRUE(shows("Apagar \"Baralho 5\"?"));
    tap_text("CANCELAR");
    EXPECT_EQ(profile().decks().size(), 5u);
    tap_text("APAGAR");
    // Picked by name, so that the page's own APAGAR button can't be hit in its place.
    tap_named("confirm_delete");
    EXPECT_EQ(profile().decks().size(), 4u);
    // The deck being edited is gone, so editing moves to the one in use and not to a neighbour.
    EXPECT_EQ(DeckBuilderPanel::editing(), profile().active_deck());
}

TEST_F(DecksTest, DeckCodesCopyAndImportIntoTheEditedDeck) {
    open<DeckBuilderPanel>();
    tap_text("CÓDIGO");
    ASSERT_NE(builder().code_label(), nullptr);
    const std::string code = builder().code_label()->text();
    EXPECT_EQ(code.size(), DeckCode::LENGTH);
    tap_text("COPIAR CÓDIGO");
    EXPECT_EQ(ui->text_host().clipboard(), code);
    EXPECT_EQ(builder().code_message()->text(), "Código copiado.");
    // Bad pastes: the reason is shown and the deck stays.
    const std::string before = saved_file();
    std::vector<std::string> doubles;
    // Two copies of each of the first nine cards make 18, so the code itself is well formed and
    // the import can fail only because copies are missing.
    for (int i = 0; i < 9; ++i) doubles.insert(doubles.end(), 2, CardCatalogue::ALL_CARD_NAMES[i]);
    std::string error;
    const std::string needs_copies = DeckCode::encode(doubles, gs->loc, error);
    struct Case {
        std::string text, message;
    } cases[] = {
        {"", "O código está vazio."},
        {std::string(5000, 'x'), "O texto é longo demais"},
        {"\x01\xff\x80garbage", "Isto não é um código de baralho"},
        {code.substr(0, 26), "falta ou sobra algum"},
        {needs_copies, "Faltam-te cartas para este baralho: 1× Assassino, 1× Cavaleiro"},
    };
    for (const auto& c : cases) {
        builder().code_field()->set_text(c.text);
        tap_text("IMPORTAR CÓDIGO");
        // The dialog stays open after a bad code, so every case runs in the same one. Comparing a
        // part of the message is enough to tell the reasons apart.
        EXPECT_THAT(builder().code_message()->text(), HasSubstr(c.message)) << c.text.substr(0, 30);
    }
    EXPECT_EQ(saved_file(), before);
    // A good one lands in the edited deck.
    data().collection["Mago"] = 3;
    auto deck = CardCatalogue::DEFAULT_DECK_NAMES;
    deck[17] = "Mago";
    // Blanks around a pasted code must be ignored.
    builder().code_field()->set_text("  " + DeckCode::encode(deck, gs->loc, error) + " ");
    tap_text("IMPORTAR CÓDIGO");
    // A good import closes the dialog, so its message appears on the page instead.
    EXPECT_EQ(builder().modal(), nullptr);
    EXPECT_EQ(PlayerProfile::count_in(profile().decks()[0].cards, "Mago"), 2);
    EXPECT_EQ(feedback(), "Baralho importado!");
}

TEST_F(DecksTest, ADeckWithUnknownIdsIsShownAndRefusedClearly) {
    data().decks[0].cards[3] = "NoSuchCard";
    const std::string before = saved_file();
    open<DeckBuilderPanel>();
    EXPECT_EQ(builder().counter()->text(), "18 / 18");
    // An unknown id counts as a card the player has no copies of, and the message names it. The
    // slot stays filled, so the counter still says 18.
    EXPECT_EQ(feedback(), "Não tens cópias suficientes de NoSuchCard.");
    EXPECT_TRUE(builder().save_button()->disabled());
    tap_text("CÓDIGO");
    ASSERT_NE(builder().code_label(), nullptr);
    // No code can be made for such a deck, so the reason stands where the code would be.
    EXPECT_EQ(builder().code_label()->text(), "Carta desconhecida: NoSuchCard.");
    EXPECT_EQ(saved_file(), before);
}

TEST_F(DecksTest, TheStripAndSelectorKeepSwipesAndTheGridDoesNot) {
    open<DeckBuilderPanel>();
    DeckBuilderPanel& b = builder();
    // A blocked point keeps a sideways drag for the widget beneath it; the collection moves up and
    // down only, so a swipe there is left free.
    EXPECT_TRUE(b.blocks_swipe_at(b.deck_strip()->canvas_rect().center()));
    EXPECT_TRUE(b.blocks_swipe_at(by_name("deck_selector")->canvas_rect().center()));
    EXPECT_FALSE(b.blocks_swipe_at(b.collection_scroll()->canvas_rect().center()));
    // 18 slots of 0.42 cards in 9 columns do not fit the width: the strip scrolls sideways.
    EXPECT_GT(b.deck_strip()->max_scroll().x, 0.f);
}

TEST_F(DecksTest, LongPressOpensTheDetail) {
    open<DeckBuilderPanel>();
    Widget* card = by_name("coll_Mago");
    ui->touch_down(0, card->canvas_rect().center());
    // Holds the finger down for 0.6 seconds of the manual clock, long enough to count as a long
    // press. The dialog must still be there after the release.
    run(0.6);
    ui->touch_up(0, card->canvas_rect().center());
    run(0.1);
    ASSERT_NE(builder().modal(), nullptr);
    tap_text("OK");
    EXPECT_EQ(builder().modal(), nullptr);
    EXPECT_EQ(builder().working().size(), 18u);
}

TEST_F(DecksTest, CollectionCountsFiltersAndViews) {
    auto& panel = open<CollectionPanel>();
    EXPECT_TRUE(shows("34 / 34 cartas"));
    EXPECT_EQ(static_cast<Label*>(by_name("owned_Mago"))->text(), "x1");
    tap_text("TOOLS");
    EXPECT_TRUE(shows("TOOLS (6)"));
    // Filtering takes the other groups out of the tree, so a search by name finds nothing of them.
    EXPECT_EQ(by_name("heading_TACTICIAN"), nullptr);
    EXPECT_EQ(by_name("card_Mago"), nullptr);
    tap_named("card_LaminaLeve");
    ASSERT_NE(panel.modal(), nullptr);
    tap_text("OK");
    tap_text("LISTA");
    EXPECT_NE(by_name("row_LaminaLeve"), nullptr);
    tap_named("row_LaminaLeve");
    // In the list a tap on a row opens no detail, unlike a tap on a card in the large view.
    EXPECT_EQ(panel.modal(), nullptr);
    panel.queue_free();
    run(0.1);
    auto& again = open<CollectionPanel>();
    EXPECT_EQ(CollectionPanel::view_mode(), "list");
    // The filter belongs to the panel and starts again at -1, no filter, while the static view
    // mode is still the list.
    EXPECT_EQ(again.filter(), -1);
    EXPECT_NE(by_name("heading_TACTICIAN"), nullptr);
}

TEST_F(DecksTest, CollectionOfANewPlayerCountsTheDefaultDeck) {
    // Zeroes the existing entries instead of erasing them, then grants one copy of each default
    // card. The 18 are all different, and the counter counts cards owned at least once, hence 18
    // of 34.
    for (auto& [id, n] : data().collection) n = 0;
    for (const auto& id : CardCatalogue::DEFAULT_DECK_NAMES) data().collection[id] = 1;
    open<CollectionPanel>();
    EXPECT_TRUE(shows("18 / 34 cartas"));
    auto* missing = static_cast<Label*>(by_name("owned_Previsao"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->text(), "x0");
    // A card without copies is greyed out but still listed.
    EXPECT_EQ(missing->color(), UITheme::DISABLED);
    EXPECT_EQ(static_cast<Label*>(by_name("owned_Mago"))->color(), UITheme::MANA);
}

TEST_F(DecksTest, RulesInBothLanguagesWithNineSections) {
    auto headings = [](const std::string& text) {
        std::vector<std::string> out;
        const std::string tag = "[font_size=44][color=#F7DD8E]";
        // Finds each heading by its exact size and colour tag and takes the text up to the next
        // bracket, so changing that markup in the rules empties the list.
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            out.push_back(text.substr(at + tag.size(), text.find('[', at + tag.size()) - at - tag.size()));
        return out;
    };
    EXPECT_THAT(headings(RulesPanel::RULES_PT),
                ::testing::ElementsAre("OBJETIVO", "PREPARAÇÃO", "COINS", "O TURNO", "TABULEIRO", "CARTAS", "COMBATE",
                                       "TACTICIANS", "PROGRESSO"));
    EXPECT_THAT(headings(RulesPanel::RULES_EN), ::testing::ElementsAre("GOAL", "SETUP", "COINS", "THE TURN", "BOARD",
                                                                       "CARDS", "COMBAT", "TACTICIANS", "PROGRESSION"));
    // Loaded before the panel is opened, so that it starts with the English text.
    gs->loc.load_language("en");
    auto& rules = open<RulesPanel>();
    EXPECT_EQ(rules.text()->markup(), RulesPanel::RULES_EN);
    EXPECT_GT(rules.scroll()->max_scroll().y, 0.f);
    bool closed = false;
    rules.closed.connect([&] { closed = true; });
    tap_text("BACK");
    EXPECT_TRUE(closed);
}

TEST_F(DecksTest, MenuPagesHoldThePanels) {
    // Points the account service at a port on this machine, so the menu contacts no real server.
    gs->account.set_api_base("http://127.0.0.1:9");
    ScreenNavigator nav(*ui);
    auto* menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(*gs, "deck")));
    // Half a second lets the menu and its page settle before the page is looked at.
    run(0.5);
    EXPECT_NE(dynamic_cast<DeckBuilderPanel*>(menu->page_widget()), nullptr);
    menu->navigate("cards");
    run(0.5);
    EXPECT_NE(dynamic_cast<CollectionPanel*>(menu->page_widget()), nullptr);
    menu->open_rules();
    run(0.1);
    // The rules open as a panel over the page, so they are found through panel() and not
    // page_widget().
    EXPECT_NE(dynamic_cast<RulesPanel*>(menu->panel()), nullptr);
}

}  // namespace
}  // namespace zatra::test
