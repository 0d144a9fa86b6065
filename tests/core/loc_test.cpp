/*
 * Checks that Loc starts in Portuguese, picks the text for the current language, and notifies its
 * listener and save callback when the language really changes.
 */
#include "core/loc.hpp"

#include <gtest/gtest.h>

using namespace zatra;

TEST(Loc, ChoosesTheFormAndAnnouncesRealChangesOnly) {
    Loc loc;
    std::vector<std::string> saved;
    int announced = 0;
    loc.set_persist([&](const std::string& l) { saved.push_back(l); });
    ScopedConnection c = loc.language_changed.connect([&] { ++announced; });
    EXPECT_EQ(loc.t("Olá", "Hello"), "Olá");
    loc.set_language("pt");  // current: nothing
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(saved.empty());
    loc.toggle();
    EXPECT_TRUE(loc.is_en());
    EXPECT_EQ(loc.t("Olá", "Hello"), "Hello");
    EXPECT_EQ(loc.tf("%d moedas", "%d coins", 3), "3 coins");
    loc.toggle();
    EXPECT_EQ(loc.lang(), "pt");
    EXPECT_EQ(announced, 2);
    // Two toggles from "pt" give "en" then "pt"; the earlier set_language("pt") left no entry.
    EXPECT_EQ(saved, (std::vector<std::string>{"en", "pt"}));
    loc.load_language("fr");  // any other stored value is Portuguese, silently
    EXPECT_EQ(loc.lang(), "pt");
    EXPECT_EQ(announced, 2);
}
