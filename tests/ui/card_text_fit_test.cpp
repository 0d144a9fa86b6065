// Every card of the catalogue laid out in both languages with the game font's own
// measurements: which texts need the smallest size, and which still overflow their area or
// are cut at the name band's edges. Our card data must fit; the list is printed for review.
#include "../scenes/scene_fixture.hpp"
#include "data/cards/card_catalogue.hpp"
#include "ui/card_view.hpp"

#include <cstdio>

namespace zatra::test {
namespace {

using namespace gfx;

class CardTextFitTest : public SceneTest {};

// Names whose words the game's own messages fix ("Congelamento Temporal: não podes jogar
// Supporters neste turno."); a long name is set smaller to fit the band.
bool fixed_name(const std::string& where) { return where == "pt CongelamentoTemporal"; }

TEST_F(CardTextFitTest, EveryCardFitsInBothLanguages) {
    ASSERT_NE(theme().font, nullptr) << "the game font is needed for real measurements";
    std::vector<std::string> smallest, overflows;
    for (const char* lang : {"pt", "en"}) {
        gs->loc.set_language(lang);
        for (const std::string& id : CardCatalogue::ALL_CARD_NAMES) {
            auto* v = ui->root().add<CardView>(*gs);
            v->setup_id(id);
            ui->update();
            ASSERT_NE(v->card, nullptr) << id;
            const std::string where = std::string(lang) + " " + id;
            const bool tactician = v->element("attack_badge") != nullptr;
            const Vec2 area = tactician ? CardView::TACTICIAN_TEXT_AREA : CardView::TEXT_AREA;

            auto* text = dynamic_cast<RichText*>(v->element("card_text"));
            ASSERT_NE(text, nullptr) << where;
            const float height = text->layout().size.y;
            if (v->text_font_size() == CardView::TEXT_SMALLEST)
                smallest.push_back(where + " (text at 15, " + std::to_string(static_cast<int>(height)) + " of " +
                                   std::to_string(static_cast<int>(area.y)) + ")");
            if (height > area.y)
                overflows.push_back(where + ": text " + std::to_string(static_cast<int>(height)) + " > " +
                                    std::to_string(static_cast<int>(area.y)) + " at size " +
                                    std::to_string(v->text_font_size()));
            if (text->layout().size.x > area.x + 0.5f) overflows.push_back(where + ": a word wider than the text area");

            Widget* clip = v->element("name_clip");
            ASSERT_NE(clip, nullptr);
            auto* name = static_cast<Label*>(clip->child(0));
            const float name_width = name->layout().size.x;
            // Inside the band's 2-unit border.
            if (name->font_size() < CardView::NAME_SIZE)
                std::printf("name set at %d to fit the band%s: %s \"%s\"\n", static_cast<int>(name->font_size()),
                            fixed_name(where) ? " (a fixed name)" : "", where.c_str(), name->text().c_str());
            if (name_width > CardView::NAME_BAND.size.x - 4)
                overflows.push_back(where + ": name \"" + name->text() + "\" " +
                                    std::to_string(static_cast<int>(name_width)) + " wide, cut at the band");
            auto* tag = v->element("category_tag");
            auto* category = static_cast<Label*>(tag->child(0));
            if (category->layout().size.x > tag->size().x - 6)
                overflows.push_back(where + ": category tag " + category->text());
            v->queue_free();
            ui->update();
        }
    }
    for (const auto& s : smallest) std::printf("needs the smallest size: %s\n", s.c_str());
    for (const auto& s : overflows) std::printf("overflows: %s\n", s.c_str());
    // A text of ours that does not fit is shortened in data/cards_db, not accepted here.
    EXPECT_TRUE(overflows.empty()) << overflows.size() << " texts do not fit; the first: " << overflows.front();
}

}  // namespace
}  // namespace zatra::test
