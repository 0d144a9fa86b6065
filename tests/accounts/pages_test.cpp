// The sign-in pages' language and text, without a browser.
#include <gmock/gmock.h>

#include "accounts/signin_pages.hpp"

namespace zatra::accounts {
namespace {

TEST(PageLanguage, PortugueseUnlessTheBrowserPrefersEnglish) {
    struct Case {
        const char* accept;
        const char* lang;
    };
    // English must have the higher weight, or be named first at an equal one; a tag without q
    // counts as 1. In "fr, en;q=0.5" French is passed over and English wins at 0.5, while q=0
    // rules English out. "english" is not the tag en.
    const Case cases[] = {
        {"", "pt"},
        {"pt-PT,pt;q=0.9", "pt"},
        {"pt-BR", "pt"},
        {"en-GB,en;q=0.9", "en"},
        {"EN", "en"},
        {"en-US,en;q=0.9,pt;q=0.8", "en"},
        {"pt;q=0.8, en;q=0.9", "en"},
        {"en;q=0.5, pt;q=0.5", "en"},  // equal: the first named wins
        {"pt;q=0.5, en;q=0.5", "pt"},
        {"en;q=0, pt", "pt"},
        {"fr-FR,fr;q=0.9", "pt"},
        {"fr, en;q=0.5", "en"},
        {"*", "pt"},
        {";;;,,,q=", "pt"},
        {"english", "pt"},
    };
    for (const auto& c : cases) EXPECT_EQ(page_language(c.accept), c.lang) << c.accept;
}

TEST(SignInPage, PlainHtmlWithoutScriptsAndTheLinkEscaped) {
    // The link carries a quote and a tag on purpose: unescaped, the quote would close href early
    // and put a script element into the page.
    const std::string page =
        sign_in_page(SignInPage::OPENING, "en", "Google", "https://idp.example/a?x=1&y=\"<script>\"");
    EXPECT_THAT(page, ::testing::HasSubstr("<h1>Opening Google…</h1>"));
    EXPECT_THAT(page, ::testing::HasSubstr("href=\"https://idp.example/a?x=1&amp;y=&quot;&lt;script&gt;&quot;\""));
    EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("<script")));
    EXPECT_THAT(sign_in_page(SignInPage::DONE, "pt"), ::testing::HasSubstr("<html lang=\"pt\">"));
    // Without a link argument the page must have no href at all.
    EXPECT_THAT(sign_in_page(SignInPage::DONE, "pt"), ::testing::Not(::testing::HasSubstr("href")));
}

}  // namespace
}  // namespace zatra::accounts
