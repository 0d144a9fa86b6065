/*
 * Shows the game's rules as one long scrolling text. The whole text exists twice, in Portuguese
 * and in English, as constant strings with colour and size tags that the macros below weave in
 * while compiling. Building the content picks one of the two by the current language and puts it
 * in a rich text label inside a scroll area. The choice is made only then, so after a change of
 * language the content has to be built again before the other text appears.
 */
#include "scenes/decks/rules_screen.hpp"

#include "core/loc.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/widgets.hpp"
#include "ui/game_services.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

// Headings at 44 in the theme's bright gold; categories and tactician kinds in the colours
// the rules use for them.
#define H(text) "[font_size=44][color=#F7DD8E]" text "[/color][/font_size]\n"
// Works by joining neighbouring string literals, so the argument must itself be a literal; a
// variable would not compile. TAC("Mago") becomes "[color=#7EC8FF]Mago[/color]". Unlike H it adds
// no line break, so it can stand in the middle of a sentence.
#define TAC(text) "[color=#7EC8FF]" text "[/color]"
// Being a macro with an argument, it is replaced only where a parenthesis follows, so a plain
// ITEM, as in the card categories, is left alone. The same goes for TOOL.
#define ITEM(text) "[color=#B98AE0]" text "[/color]"
// Each of these macros closes the colour it opens, so the words after it return to the label's own
// colour. A missing closing tag would let the colour run on into the text that follows.
#define TOOL(text) "[color=#7E9CE0]" text "[/color]"
// Plural endings belong inside the argument, as in FIELD("Fielders"); a letter added after the
// parenthesis would be left in the body colour.
#define FIELD(text) "[color=#6BC48A]" text "[/color]"
// Macros ignore namespaces and last to the end of the file, so a new one here also needs its own
// #undef after the texts.
#define SUPP(text) "[color=#D8C46A]" text "[/color]"

// clang-format off
const char* const RulesPanel::RULES_PT =
    H("OBJETIVO")
    "Um duelo de um contra um no tabuleiro de 6 × 10. Ganha quem deixar o adversário sem nenhum " TAC("Tactician") " no tabuleiro, depois de ele ter colocado pelo menos um.\n"
    "\n" H("PREPARAÇÃO")
    "• Cada baralho tem exatamente 18 cartas e cada jogador começa com 2 coins.\n"
    "• A mão inicial de 5 cartas tem sempre pelo menos um " TAC("Tactician") ".\n"
    "• O jogador 1 começa.\n"
    "\n" H("COINS")
    "• Jogar cartas é grátis; só mover e atacar custam coins.\n"
    "• No início de cada turno teu ganhas coins pela sequência de rondas 1, 2, 3, 2, 1, 2, repetida. Uma ronda é um turno de cada jogador.\n"
    "\n" H("O TURNO")
    "• Joga uma carta arrastando-a para o tabuleiro, ou tocando na carta e depois no alvo.\n"
    "• Em cada turno há um movimento e um ataque, com qualquer " TAC("Tactician") "; a carta Ataque Duplo dá um ataque a mais.\n"
    "• Mover custa 1 coin por casa e é obrigatório quando possível e pago (exceto para o jogador 1 na ronda 1). Se o tempo acabar, o movimento mais barato é feito sozinho.\n"
    "• Cada " TAC("Tactician") " ataca no máximo uma vez por turno.\n"
    "• Os ataques ficam em fila e resolvem-se todos juntos no fim do turno.\n"
    "• O turno acaba na placa de fim de turno, no tabuleiro.\n"
    "• Cada turno tem 40 segundos, mais uma reserva de 15 segundos para a partida toda, que nunca se recarrega.\n"
    "• No início de cada ronda explodem as bombas e as minas, e cada jogador tira uma carta quando o seu turno começa.\n"
    "\n" H("TABULEIRO")
    "• O jogador 1 coloca nas duas filas de baixo e o jogador 2 nas duas filas de cima.\n"
    "• Os " FIELD("Fielders") " vão para qualquer casa livre. O Pedregulho (4 HP, perde 1 por ronda) bloqueia o movimento em linha reta e pode ser atacado e partido.\n"
    "\n" H("CARTAS")
    "• " TAC("Tacticians") ": as tuas peças; entram nas tuas duas filas de trás.\n"
    "• " ITEM("Items") ": efeitos de uma só vez sobre uma peça.\n"
    "• " TOOL("Tools") ": ficam equipadas; no máximo uma por " TAC("Tactician") ".\n"
    "• " FIELD("Fielders") ": deixam Pedregulhos, minas e bombas-relógio no tabuleiro.\n"
    "• " SUPP("Supporters") ": efeitos sobre o jogo; só um por turno, dois com a carta que o permite.\n"
    "\n" H("COMBATE")
    "• Só contam alvos ao alcance; o alcance mede-se como o rei do xadrez (casas em qualquer direção, diagonais incluídas).\n"
    "• O dano vai primeiro à armadura, depois ao elmo, depois ao escudo, e só então aos HP.\n"
    "\n" H("TACTICIANS")
    TAC("Assassino") ": 1 HP, 2 de dano, move-se na diagonal até 3, alcance 1, ataque custa 2. Ignora armadura e faz o dobro pelas costas.\n"
    TAC("Cavaleiro") ": 5 HP, 1 de dano, move-se em linha reta até 2, alcance 1, ataque custa 1. Os Assassinos fazem-lhe 2 de dano a menos.\n"
    TAC("Arqueiro") ": 1 HP, 2 de dano, move-se em linha reta 1, alcance 3, ataque custa 2. Se se moveu no turno anterior, o ataque custa 1 a menos.\n"
    TAC("Mago") ": 2 HP, 2 de dano, move-se na diagonal até 2, alcance 2, ataque custa 2. Ataque em área: atinge também os inimigos à volta do alvo.\n"
    TAC("Curandeira") ": 1 HP, cura 2 HP (3 com uma " TOOL("Tool") "), move-se na diagonal 1, alcance 1, custa 1. Não ataca e não se cura a si própria.\n"
    TAC("Cavalo") ": 3 HP, 1 de dano, salta em L por cima de tudo, alcance 1, ataque custa 1. Depois de se mover, faz +1 de dano.\n"
    "\n" H("PROGRESSO")
    "• Uma vitória dá 100 de ouro e 30 troféus; uma derrota dá 40 de ouro e tira 15 troféus.\n"
    "• O pacote de 100 de ouro da loja dá 3 cartas ao acaso.\n"
    "• Na página do baralho montas o teu próprio baralho de 18 cartas, com pelo menos um " TAC("Tactician") ".";

// Keeps the same sections in the same order as the Portuguese text, so an edit to one belongs in
// the other at the same place. The numbers are typed in by hand and not read from the game's data:
// the deck size of 18, for example, stands under both setup and progression, so changing it means
// four edits over the two languages. Each item ends with its own line break, and a further one
// before a heading makes the blank line; the last item has none, so no empty line trails the text.
const char* const RulesPanel::RULES_EN =
    H("GOAL")
    "A one-against-one duel on the 6 × 10 board. You win when your opponent has no " TAC("Tactician") " left on the board after having deployed at least one.\n"
    "\n" H("SETUP")
    "• Each deck has exactly 18 cards and each player starts with 2 coins.\n"
    "• The opening hand of 5 cards always holds at least one " TAC("Tactician") ".\n"
    "• Player 1 begins.\n"
    "\n" H("COINS")
    "• Playing cards is free; only moving and attacking cost coins.\n"
    "• At the start of each of your turns you gain coins by the round sequence 1, 2, 3, 2, 1, 2, repeated. A round is one turn of each player.\n"
    "\n" H("THE TURN")
    "• Play a card by dragging it onto the board, or by tapping the card and then its target.\n"
    "• Each turn has one move and one attack, with any " TAC("Tacticians") "; the Double Attack card grants one extra attack.\n"
    "• Moving costs 1 coin per tile and is compulsory when possible and affordable (except for player 1 in round 1). When time runs out, the cheapest move is made for you.\n"
    "• Each " TAC("Tactician") " attacks at most once per turn.\n"
    "• Attacks are queued and resolve together at the end of the turn.\n"
    "• The turn ends on the end-turn plaque on the board.\n"
    "• Each turn has 40 seconds, plus a 15-second overtime bank for the whole match that never refills.\n"
    "• At the start of each round bombs and mines go off, and each player draws one card as their turn starts.\n"
    "\n" H("BOARD")
    "• Player 1 deploys on the two bottom rows, player 2 on the two top rows.\n"
    "• " FIELD("Fielders") " go on any free tile. The Boulder (4 HP, losing 1 per round) blocks straight-line movement and can be attacked and broken.\n"
    "\n" H("CARDS")
    "• " TAC("Tacticians") ": your pieces; they enter on your two back rows.\n"
    "• " ITEM("Items") ": one-off effects on a piece.\n"
    "• " TOOL("Tools") ": stay equipped; at most one per " TAC("Tactician") ".\n"
    "• " FIELD("Fielders") ": leave Boulders, mines and time bombs on the board.\n"
    "• " SUPP("Supporters") ": effects on the game; only one per turn, two with the card that allows it.\n"
    "\n" H("COMBAT")
    "• Only targets within range count; range is measured as the chess king moves (tiles in any direction, diagonals included).\n"
    "• Damage is taken by armour first, then the helm, then the shield, and only then by HP.\n"
    "\n" H("TACTICIANS")
    TAC("Assassin") ": 1 HP, 2 damage, moves diagonally up to 3, range 1, attack costs 2. Ignores armour and deals double from behind.\n"
    TAC("Warrior") ": 5 HP, 1 damage, moves in straight lines up to 2, range 1, attack costs 1. Assassins deal 2 less damage to it.\n"
    TAC("Archer") ": 1 HP, 2 damage, moves in straight lines 1, range 3, attack costs 2. If it moved in the previous turn, its attack costs 1 less.\n"
    TAC("Wizard") ": 2 HP, 2 damage, moves diagonally up to 2, range 2, attack costs 2. Area attack: also hits the enemies around the target.\n"
    TAC("Healer") ": 1 HP, heals 2 HP (3 with a " TOOL("Tool") "), moves diagonally 1, range 1, costs 1. Never attacks; cannot heal itself.\n"
    TAC("Cavalry") ": 3 HP, 1 damage, jumps in an L over anything, range 1, attack costs 1. After moving, it deals +1 damage.\n"
    "\n" H("PROGRESSION")
    "• A win gives 100 gold and 30 trophies; a loss gives 40 gold and takes 15 trophies.\n"
    "• The shop's pack of 100 gold gives 3 random cards.\n"
    "• On the deck page you build your own deck of 18 cards with at least one " TAC("Tactician") ".";
// clang-format on

#undef H
#undef TAC
#undef ITEM
#undef TOOL
#undef FIELD
#undef SUPP

// Nothing of the page is made here: scroll_ and text_ get their widgets in build_content, so code
// that uses them has to wait for that call.
RulesPanel::RulesPanel(GameServices& services) : MenuPanel(services) { name = "rules"; }

// Looked up at each call, so the title follows the language of that moment, even while the text
// below still shows the one it was built with. Portuguese comes first in t(); swapped arguments
// would compile and show the wrong language.
std::string RulesPanel::get_title() const { return services_.loc.t("REGRAS", "RULES"); }

// Nests from the outside in: a panel in the page's content, a scroll area in the panel, a margin
// in the scroll area and the text in the margin. Each step needs the widget made just before it.
// The tree holds the widgets, while scroll_ and text_ merely point into it, so they are good only
// as long as that tree stands.
void RulesPanel::build_content() {
    UITheme& theme = services_.ui_theme;
    Panel* panel = content->add_child(theme.make_panel(T::SURFACE, T::GOLD_BORDER, 4, 20));
    panel->name = "rules_panel";
    // Lets the panel take the height the page has to spare, which is the window the text scrolls
    // behind; the text itself is far taller.
    panel->set_v_flags(FILL | EXPAND);
    scroll_ = panel->add<ScrollArea>(true, false);
    scroll_->name = "rules_scroll";
    // Lies inside the scroll area and not around it, so the space moves along with the text
    // instead of framing the visible part.
    auto* margin = scroll_->add<MarginContainer>(Margins{24, 16, 24, 40});
    // Has to be a rich label, as a plain one would show the tags as text. 32 is the body size; the
    // headings override it with their own 44, and the coloured words override only the colour.
    text_ = margin->add_child(theme.make_rich(services_.loc.t(RULES_PT, RULES_EN), 32, T::TEXT_PRIMARY));
    text_->name = "rules_text";
    // The strings break lines only between items, so without wrapping a long rule would run out of
    // the panel on one line. With it the width stays that of the panel and the extra length goes
    // into height, which the scroll area takes up.
    text_->set_autowrap(true);
    text_->set_line_spacing(8);
}

}  // namespace zatra
