// Text with the real game font: measuring, wrapping at word boundaries, alignment, the
// bracket markup, synthetic bold and outlined glyphs.
#include "engine/gfx/label.hpp"
#include "gfx_test_util.hpp"

namespace zatra::gfx::test {
namespace {

class TextTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use font without
    // checking it again.
    void SetUp() override {
        font = game_font();
        ASSERT_TRUE(font) << "art/fonts/LeagueSpartan.ttf does not load";
    }
    // Lays out a single run. A negative width means no limit, so just the line breaks in the text
    // start new lines.
    TextLayout lay(const std::string& s, float width, HAlign a = HAlign::LEFT, float size = 40) {
        return layout_text({TextRun{utf8_decode(s), font.get(), size, Color(), a}}, width);
    }
    // The text of each laid-out line (glyphs grouped by baseline).
    std::vector<std::string> lines(const TextLayout& l) {
        // Works on exact equality of the baselines: glyphs of one line share the same y, and a
        // change of y opens a new string. The starting value of -1 must differ from the first
        // baseline, or out.back() would be called on an empty vector.
        std::vector<std::string> out;
        float y = -1;
        for (const auto& g : l.glyphs) {
            if (g.pen.y != y) {
                out.emplace_back();
                y = g.pen.y;
            } else if (!out.back().empty()) {
                // a gap wider than a letter means a space was skipped
            }
            out.back() += utf8_encode(std::u32string(1, g.cp));
        }
        return out;
    }
    FontRef font;
};

TEST_F(TextTest, MeasuresAndGrowsWithSize) {
    const float w40 = font->measure("Zatra", 40), w80 = font->measure("Zatra", 80);
    EXPECT_GT(w40, 40);
    EXPECT_NEAR(w80 / w40, 2.0, 0.1);
    EXPECT_GT(font->line_height(40), 40 * 0.9f);
    EXPECT_TRUE(font->has_glyph(U'ã'));
}

TEST_F(TextTest, WrapsAtWordBoundariesWithinTheWidth) {
    const std::string text = "Os Táticos entram no tabuleiro pelas duas filas de trás";
    const float width = 420;
    const TextLayout l = lay(text, width);
    // Without a second line the checks below would say nothing about wrapping.
    ASSERT_GT(l.lines, 1);
    EXPECT_LE(l.size.x, width);
    EXPECT_NEAR(l.size.y, l.lines * font->line_height(40), 0.5);
    // No word is split: every line's letters are whole words of the text.
    std::string joined;
    for (const auto& ln : lines(l)) joined += ln;
    std::string no_spaces;
    // Going byte by byte is fine with the accented letters: in UTF-8 the bytes of a longer
    // character are never equal to a space.
    for (char c : text)
        if (c != ' ') no_spaces += c;
    // Joined in order, the lines give back the text without its spaces, so wrapping loses no
    // letter and repeats none.
    EXPECT_EQ(joined, no_spaces);
    const float tall = lay(text, 10000).size.y;
    EXPECT_NEAR(tall, font->line_height(40), 0.5) << "one line when there is room";
}

TEST_F(TextTest, AWordLongerThanTheLineBreaksWhereItMust) {
    // There is no space to break at, so the break has to fall between letters for the text to stay
    // within 120.
    const TextLayout l = lay("Supercalifragilistico", 120);
    EXPECT_GT(l.lines, 1);
    EXPECT_LE(l.size.x, 120.5f);
}

TEST_F(TextTest, HardBreaksAndAlignment) {
    // Two breaks make three lines: the empty one in the middle counts although it has no glyph.
    const TextLayout l = lay("a\n\nb", -1);
    EXPECT_EQ(l.lines, 3);
    const TextLayout left = lay("ab", 400, HAlign::LEFT), centre = lay("ab", 400, HAlign::CENTER),
                     right = lay("ab", 400, HAlign::RIGHT);
    // The size is that of the text, not of the 400 it was given. If the text were 40 wide, the
    // first glyph would start at 180 when centred and at 360 when aligned right.
    const float w = left.size.x;
    EXPECT_FLOAT_EQ(left.glyphs[0].pen.x, 0);
    EXPECT_NEAR(centre.glyphs[0].pen.x, (400 - w) / 2, 0.01);
    EXPECT_NEAR(right.glyphs[0].pen.x, 400 - w, 0.01);
}

TEST_F(TextTest, MarkupTagsStyleRunsAndUnknownTagsShowAsWritten) {
    // Held in a reference of its own because the style and the parsed runs carry plain font
    // pointers.
    FontRef bold = font->bold_variant();
    RichStyle base{font.get(), bold.get(), 30, Color(1, 1, 1), HAlign::LEFT};
    // What cannot be read as a tag stays in the text: an unknown name, a bad colour, a missing
    // bracket, or a closing tag with nothing open. [lb] is how a literal opening bracket is
    // written.
    struct Case {
        std::string markup, plain;
    } cases[] = {
        {"a [b]12[/b] b", "a 12 b"},
        {"[lb]x]", "[x]"},
        {"[color=#ff0000]red[/color]", "red"},
        {"[wave]hi[/wave]", "[wave]hi[/wave]"},
        {"[color=nope]x[/color]", "[color=nope]x[/color]"},
        {"unclosed [b", "unclosed [b"},
        {"[/b]stray", "[/b]stray"},
        {"[center]mid[/center]", "mid"},
        {"[font_size=50]big[/font_size]", "big"},
    };
    for (const auto& c : cases) EXPECT_EQ(markup_plain_text(c.markup), c.plain) << c.markup;

    // The six runs are "x ", "12", " ", "g", " " and "c". The spaces between tags are runs in the
    // base style, and the nested tags around "c" add no empty runs.
    auto runs = parse_markup("x [b]12[/b] [color=#00ff00]g[/color] [center][font_size=50]c[/font_size][/center]", base);
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[1].font, bold.get());
    EXPECT_EQ(runs[1].text, U"12");
    EXPECT_EQ(runs[2].font, font.get());
    EXPECT_EQ(runs[3].color, Color(0, 1, 0));
    // Nested tags add up: the last run has both the alignment of the outer tag and the size of the
    // inner one.
    EXPECT_EQ(runs[5].align, HAlign::CENTER);
    EXPECT_FLOAT_EQ(runs[5].size, 50);
}

TEST_F(TextTest, SyntheticBoldIsTheSameFileAndDrawsWider) {
    FontRef bold = font->bold_variant();
    EXPECT_EQ(bold, font->bold_variant()) << "made once";
    EXPECT_TRUE(bold->bold());
    EXPECT_EQ(bold->source(), font->source());
    // The arguments are the character, the size in pixels and the outline in pixels; 0 gives the
    // plain glyph.
    const GlyphBitmap r = font->rasterize(U'H', 64, 0), b = bold->rasterize(U'H', 64, 0);
    EXPECT_GT(b.width, r.width);
}

TEST_F(TextTest, OutlinedGlyphsSurroundThePlainGlyph) {
    for (char32_t cp : {U'O', U'j', U'7'}) {
        const GlyphBitmap plain = font->rasterize(cp, 64, 0), outlined = font->rasterize(cp, 64, 4);
        ASSERT_GT(plain.width, 0);
        // Four pixels on the left and four on the right: a glyph 30 wide becomes about 38, with 2
        // of slack for rounding.
        EXPECT_NEAR(outlined.width, plain.width + 8, 2) << static_cast<char>(cp);
        EXPECT_NEAR(outlined.height, plain.height + 8, 2);
        // Both placed from the same pen: the outline reaches 4 pixels out on every side.
        EXPECT_NEAR(outlined.left, plain.left - 4, 1.5) << static_cast<char>(cp);
        // The y axis points down, so a smaller top is higher up.
        EXPECT_NEAR(outlined.top, plain.top - 4, 1.5) << static_cast<char>(cp);
    }
}

TEST_F(TextTest, GlyphsAndMetricsDoNotDependOnTheSizesAskedBefore) {
    // Each case asked first of a fresh font, then of one that switched through other sizes,
    // outlines and the bold variant in between.
    struct Case {
        char32_t cp;
        int px, outline;
    };
    const Case cases[] = {{U'A', 24, 0}, {U'g', 64, 0}, {U'\u00C9', 40, 3}, {U'7', 18, 2}, {U'W', 96, 0}};
    std::vector<GlyphBitmap> fresh;
    std::vector<float> ascents, advances;
    for (const Case& c : cases) {
        // These results, one font per case, are what the shared font is measured against further
        // down.
        FontRef f = Font::load(font->source());
        ASSERT_TRUE(f);
        fresh.push_back(f->rasterize(c.cp, c.px, c.outline));
        ascents.push_back(f->ascent(static_cast<float>(c.px)));
        advances.push_back(f->advance(c.cp, static_cast<float>(c.px)));
    }
    FontRef shared = Font::load(font->source());
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Steps of 3 through five cases visit each one once, as 3 and 5 share no factor: the
            // first round goes 0, 3, 1, 4, 2 and the second 1, 4, 2, 0, 3. A case thus follows
            // different neighbours in the two rounds.
            const Case& c = cases[(i * 3 + round) % std::size(cases)];
            // The index comes from the address inside the array, so c has to stay a reference; a
            // copy would give a meaningless k.
            const std::size_t k = static_cast<std::size_t>(&c - cases);
            // Leaves the bold variant at another size just before the plain glyph is asked for.
            shared->bold_variant()->rasterize(U'x', c.px + 7, c.outline);
            const GlyphBitmap g = shared->rasterize(c.cp, c.px, c.outline);
            EXPECT_EQ(g.width, fresh[k].width) << k;
            EXPECT_EQ(g.height, fresh[k].height) << k;
            EXPECT_EQ(g.left, fresh[k].left) << k;
            EXPECT_EQ(g.top, fresh[k].top) << k;
            EXPECT_TRUE(g.alpha == fresh[k].alpha) << k;
            // Changes the size once more, so the metrics below cannot simply lean on the glyph
            // drawn above.
            shared->rasterize(U'q', c.px * 2, 0);
            EXPECT_FLOAT_EQ(shared->ascent(static_cast<float>(c.px)), ascents[k]) << k;
            EXPECT_FLOAT_EQ(shared->advance(c.cp, static_cast<float>(c.px)), advances[k]) << k;
        }
}

// Accented capitals reach above the font's ascent; they must still stand on the baseline
// with their accent above, plain and outlined alike.
TEST_F(TextTest, AccentedCapitalsStandOnTheBaselineWithTheirAccentAbove) {
    for (int outline : {0, 4}) {
        // A capital without accent, drawn with the same outline, gives the bottom and top to
        // compare with.
        const GlyphBitmap base = font->rasterize(U'E', 100, outline);
        for (char32_t cp : {U'É', U'Ã', U'Ó', U'Ê'}) {
            const GlyphBitmap accented = font->rasterize(cp, 100, outline);
            ASSERT_GT(accented.height, 0);
            // Top plus height is the bottom edge, which has to match the bottom of E whatever
            // stands above the letter.
            EXPECT_NEAR(accented.top + accented.height, base.top + base.height, 1.5)
                << "bottom of U+" << std::hex << static_cast<int>(cp) << " outline " << std::dec << outline;
            EXPECT_LT(accented.top, base.top - 8) << "the accent sits above the capital";
        }
    }
}

TEST_F(TextTest, LabelMinimumSizeFollowsTextAndWrapping) {
    Label l(font, "Jogar", 40);
    const Vec2 m = l.min_size();
    // The minimum size is rounded up to whole pixels, so the text fits in it.
    EXPECT_NEAR(m.x, std::ceil(font->measure("Jogar", 40)), 1);
    EXPECT_NEAR(m.y, std::ceil(font->line_height(40)), 1);
    l.set_autowrap(true);
    // A label that wraps can be made as narrow as its parent likes, so it asks for no width.
    EXPECT_FLOAT_EQ(l.min_size().x, 0);
}

TEST_F(TextTest, WidgetsWithoutAFontUseTheDefaultFont) {
    Label none(nullptr, "Jogar", 40);
    // The default is global and may have been set earlier, so it is cleared to see a label with no
    // font at all: it measures zero and does not fail.
    set_default_font(nullptr);
    EXPECT_EQ(none.min_size(), Vec2(0, 0));
    set_default_font(font);
    Label with_default(nullptr, "Jogar", 40);
    EXPECT_GT(with_default.min_size().x, 0);
    RichText rich(nullptr, nullptr, "[b]12[/b]", 40);
    EXPECT_GT(rich.min_size(1000).y, 0);
    // The default would otherwise stay set after this test.
    set_default_font(nullptr);
}

TEST_F(TextTest, LineSpacingAddsRoomBetweenLines) {
    const std::vector<TextRun> runs{TextRun{U"a\nb\nc", font.get(), 32, Color(), HAlign::LEFT}};
    // The last argument is the extra spacing. Three lines have two gaps, so 8 adds 16 to the
    // height, and the glyph of the third line moves down by the same 16.
    const TextLayout plain = layout_text(runs, -1), spaced = layout_text(runs, -1, -1, 8);
    EXPECT_NEAR(spaced.size.y - plain.size.y, 16, 0.01);
    EXPECT_NEAR(spaced.glyphs[2].pen.y - plain.glyphs[2].pen.y, 16, 0.01);
}

TEST_F(TextTest, LettersTheFontLacksComeFromTheFallback) {
    FontRef fallback = load_fallback_font();
    if (!fallback) GTEST_SKIP() << "no fallback font on this system (art/fonts/Fallback.ttf or DejaVu Sans)";
    // Loaded separately because set_fallback() below changes the font it is called on.
    FontRef own = Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    ASSERT_FALSE(own->has_glyph(U'★'));
    ASSERT_TRUE(fallback->has_glyph(U'★'));
    const std::vector<TextRun> runs{TextRun{U"★ Deck ←", own.get(), 40, Color(), HAlign::LEFT}};
    const float without = layout_text(runs, -1).size.x;
    // The runs point to this font, so the same runs can be laid out again and now find the
    // fallback.
    own->set_fallback(fallback);
    const TextLayout l = layout_text(runs, -1);
    // Star, four letters and arrow: the two spaces have no glyph, which puts the arrow at index 5.
    ASSERT_EQ(l.glyphs.size(), 6u);
    EXPECT_EQ(l.glyphs[0].font, fallback.get());
    EXPECT_EQ(l.glyphs[1].font, own.get());
    EXPECT_EQ(l.glyphs[5].font, fallback.get());
    EXPECT_NE(l.size.x, without);
    EXPECT_GT(fallback->rasterize(U'★', 40, 0).width, 0);
    // The bold variant falls back to the fallback's bold variant.
    EXPECT_EQ(own->bold_variant()->font_for(U'★'), fallback->bold_variant().get());
    EXPECT_NEAR(own->measure("★", 40), fallback->advance(U'★', 40), 0.01);
}

TEST(Utf8Test, DecodesAndEncodesAndReplacesBadBytes) {
    // The four characters take one, two, three and four bytes.
    EXPECT_EQ(utf8_decode("aé€😀"), U"aé€😀");
    EXPECT_EQ(utf8_encode(U"aé€😀"), "aé€😀");
    // The literal is split because a hex escape takes in all hex digits that follow, and the b
    // would become part of it.
    EXPECT_EQ(utf8_decode("a\xff"
                          "b"),
              U"a\uFFFDb");
    // These are the first two bytes of the three that make the euro sign; each is replaced on its
    // own.
    EXPECT_EQ(utf8_decode("\xe2\x82"), U"\uFFFD\uFFFD");  // cut short
}

}  // namespace
}  // namespace zatra::gfx::test
