/*
 * Builds the small HTML pages a browser shows during sign-in, in Portuguese or English.
 * page_language picks the language from an Accept-Language value, and sign_in_page takes that
 * result, looks up the fixed wording for the page, puts in the provider's name and joins
 * everything into one string. The provider name and the link are escaped on the way in, so callers
 * pass them raw. Nothing is kept between calls except constant text.
 */
#include "accounts/signin_pages.hpp"

#include <cctype>
#include <cstdlib>

namespace zatra::accounts {

namespace {

// The wording goes into the page without escaping, so it must be valid HTML as it stands: a
// literal & or < has to be written as an entity. The marker %P stands for the provider's name and
// is replaced once per string.
struct Texts {
    const char* title_pt;
    const char* text_pt;
    const char* title_en;
    const char* text_en;
    // Chooses the mark above the title: a tick on green when true, an exclamation mark on red when
    // false.
    bool good;
};

// The texts are static, so the returned reference stays valid after the call.
const Texts& texts(SignInPage page) {
    static const Texts OPENING{"A abrir %P…", "Se nada acontecer, segue a ligação abaixo.", "Opening %P…",
                               "If nothing happens, follow the link below.", true};
    static const Texts DONE{"Sessão iniciada", "Já podes voltar ao Zatra. Podes fechar esta página.", "Signed in",
                            "You can go back to Zatra now. You may close this page.", true};
    static const Texts REFUSED{"Início de sessão recusado",
                               "O fornecedor não autorizou o início de sessão. Volta ao jogo para tentar de novo.",
                               "Sign-in refused",
                               "The provider did not allow the sign-in. Go back to the game to try again.", false};
    static const Texts FAILED{
        "Não foi possível iniciar sessão", "O fornecedor não respondeu como esperado. Volta ao jogo e tenta de novo.",
        "Could not sign in", "The provider did not answer as expected. Go back to the game and try again.", false};
    // The three minutes are plain wording, not taken from a setting, so a change of the time limit
    // means editing both languages here.
    static const Texts EXPIRED{"O início de sessão expirou",
                               "Passaram mais de três minutos. Volta ao jogo e começa de novo.", "The sign-in expired",
                               "More than three minutes went by. Go back to the game and start again.", false};
    static const Texts USED{"Este início de sessão já terminou", "Esta ligação só serve uma vez. Volta ao jogo.",
                            "This sign-in is already finished", "This link works only once. Go back to the game.",
                            false};
    static const Texts UNKNOWN{"Início de sessão desconhecido",
                               "Esta ligação não é válida. Começa o início de sessão a partir do jogo.",
                               "Unknown sign-in", "This link is not valid. Start the sign-in from the game.", false};
    static const Texts NO_PROVIDER{
        "Fornecedor não disponível", "Este fornecedor não está disponível. Volta ao jogo e escolhe outro.",
        "Provider not available", "This provider is not available. Go back to the game and choose another.", false};
    static const Texts ALREADY_OPEN{"Este início de sessão já foi aberto",
                                    "Cada ligação do jogo abre uma vez. Volta ao jogo e começa de novo.",
                                    "This sign-in was already opened",
                                    "Each link from the game opens once. Go back to the game and start again.", false};
    static const Texts TOO_MANY{"Demasiadas tentativas", "Espera um minuto e tenta de novo a partir do jogo.",
                                "Too many attempts", "Wait a minute and try again from the game.", false};
    static const Texts BAD_REQUEST{"Pedido inválido", "Esta ligação está incompleta. Começa de novo a partir do jogo.",
                                   "Bad request", "This link is incomplete. Start again from the game.", false};
    // There is no default case, so a compiler that warns about switches can point out an
    // enumerator without a text. A value that matches no case falls through to the bad-request
    // page.
    switch (page) {
        case SignInPage::OPENING: return OPENING;
        case SignInPage::DONE: return DONE;
        case SignInPage::REFUSED: return REFUSED;
        case SignInPage::FAILED: return FAILED;
        case SignInPage::EXPIRED: return EXPIRED;
        case SignInPage::USED: return USED;
        case SignInPage::UNKNOWN: return UNKNOWN;
        case SignInPage::NO_PROVIDER: return NO_PROVIDER;
        case SignInPage::ALREADY_OPEN: return ALREADY_OPEN;
        case SignInPage::TOO_MANY: return TOO_MANY;
        case SignInPage::BAD_REQUEST: return BAD_REQUEST;
    }
    return BAD_REQUEST;
}

// Escapes both kinds of quote as well, so the result fits inside a quoted attribute and not just
// between tags. Apply it once only: a second pass would turn &amp; into &amp;amp;.
std::string escape_html(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string with_provider(const char* text, std::string_view provider) {
    std::string out = text;
    const auto at = out.find("%P");
    // The name is escaped here because sign_in_page adds the finished string to the HTML as it is.
    // Texts without the marker pass through unchanged.
    if (at != std::string::npos) out.replace(at, 2, escape_html(provider));
    return out;
}

// The game's colours: deep blue-green ground, dark blue panel, gold border and title.
constexpr const char* STYLE =
    "html{background:#1A3B3E}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:radial-gradient(circle at 50% 30%,#223B4C 0,#1A3B3E 70%);color:#F7EFD9;"
    "font-family:'League Spartan','DejaVu Sans',Arial,sans-serif}"
    "main{box-sizing:border-box;width:min(92vw,560px);margin:24px;padding:36px 32px;background:#182A38;"
    "border:4px solid #E0A93B;border-radius:22px;box-shadow:0 12px 32px rgba(0,0,0,.45);text-align:center}"
    ".brand{margin:0 0 18px;color:#F7DD8E;font-size:20px;letter-spacing:6px;font-weight:bold}"
    ".mark{width:64px;height:64px;margin:0 auto 18px;border-radius:50%;font-size:40px;line-height:64px;"
    "font-weight:bold;color:#182A38}"
    ".good{background:#4CD97B}.bad{background:#F45B69}"
    "h1{margin:0 0 14px;color:#F7DD8E;font-size:30px;line-height:1.2}"
    "p{margin:0;color:#A7BEC4;font-size:19px;line-height:1.45}"
    "a.button{display:inline-block;margin-top:24px;padding:14px 28px;border-radius:14px;background:#C98F22;"
    "color:#F7EFD9;font-weight:bold;text-decoration:none;border:3px solid #F7DD8E}";

}  // namespace

// Takes the value of an Accept-Language header. For "en-US,en;q=0.9,pt;q=0.8", en-US scores just
// under 1 and pt just under 0.8, so the answer is "en".
std::string page_language(std::string_view accept) {
    // The first of pt or en by quality, ties to the earlier one; anything else is Portuguese.
    double best_pt = -1, best_en = -1;
    std::size_t pos = 0;
    while (pos < accept.size()) {
        const auto comma = accept.find(',', pos);
        std::string_view item =
            accept.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // Moved on before the item is parsed, so the loop ends whatever the item holds. The score
        // below therefore uses the offset after the item: in "pt,en" pt loses 3e-9 and en 5e-9,
        // and pt wins. Qualities have at most three decimals, so so small a penalty does not
        // reorder different ones in a header of ordinary length.
        pos = comma == std::string_view::npos ? accept.size() : comma + 1;
        const auto semi = item.find(';');
        std::string_view tag = item.substr(0, semi);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        // An item without a q value counts as full quality.
        double q = 1.0;
        if (semi != std::string_view::npos) {
            const auto qpos = item.find("q=", semi);
            // atof needs a terminated string, which a view does not promise, hence the copy. Text
            // that is not a number gives 0, and the item is then ignored.
            if (qpos != std::string_view::npos) q = std::atof(std::string(item.substr(qpos + 2)).c_str());
        }
        std::string primary;
        // Only the part before the first hyphen counts, in lower case, so "pt-BR" and "PT" both
        // match pt. The cast to unsigned char is needed because tolower is undefined for negative
        // values other than EOF.
        for (char c : tag.substr(0, tag.find('-')))
            primary += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A small position penalty keeps the order of equal qualities.
        const double score = q - static_cast<double>(pos) * 1e-9;
        // A quality of 0 means the language is not acceptable, so it must not count as a match.
        if (primary == "pt" && q > 0 && score > best_pt) best_pt = score;
        if (primary == "en" && q > 0 && score > best_en) best_en = score;
    }
    // A language that was not accepted keeps -1 and loses to one that was. With an empty header
    // both are -1, and the strict comparison leaves Portuguese.
    return best_en > best_pt ? "en" : "pt";
}

// Matches the lower-case identifiers exactly. Any other value comes back unchanged and unescaped,
// so it still has to be escaped before it goes into HTML.
std::string provider_display_name(std::string_view provider) {
    if (provider == "google") return "Google";
    if (provider == "facebook") return "Facebook";
    if (provider == "apple") return "Apple";
    return std::string(provider);
}

// Any lang other than exactly "en" gives Portuguese. The page holds no script or refresh, so by
// itself it leads on only through the button.
std::string sign_in_page(SignInPage page, const std::string& lang, std::string_view provider_name,
                         std::string_view link) {
    const Texts& t = texts(page);
    const bool en = lang == "en";
    const std::string title = with_provider(en ? t.title_en : t.title_pt, provider_name);
    const std::string text = with_provider(en ? t.text_en : t.text_pt, provider_name);
    std::string html = "<!doctype html><html lang=\"";
    html += en ? "en" : "pt";
    // The no-referrer policy keeps the browser from sending this page's own address along when the
    // button is followed.
    html += "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<meta name=\"referrer\" content=\"no-referrer\"><title>Zatra – ";
    html += title;
    html += "</title><style>";
    html += STYLE;
    html += "</style></head><body><main><p class=\"brand\">ZATRA</p><div class=\"mark ";
    // Each literal first closes the class attribute and the tag opened just above, then adds the
    // symbol.
    html += t.good ? "good\">&#10003;" : "bad\">!";
    html += "</div><h1>";
    html += title;
    html += "</h1><p>";
    html += text;
    html += "</p>";
    // The link is used on the opening page alone; other pages ignore it, and an empty one leaves
    // the button out.
    if (page == SignInPage::OPENING && !link.empty()) {
        html += "<a class=\"button\" href=\"";
        // Escaping keeps a query intact inside the attribute: ?a=1&b=2 is written as ?a=1&amp;b=2,
        // which the browser reads back as the original.
        html += escape_html(link);
        html += "\">";
        html += en ? "Continue" : "Continuar";
        html += "</a>";
    }
    html += "</main></body></html>";
    return html;
}

}  // namespace zatra::accounts
