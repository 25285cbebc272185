#pragma once
// Edit masks of the masked entries, the text a masked edit yields, and trimming.
//
// A mask has three fields separated by ";": the pattern, the literals flag and the blank
// character, e.g. "!99.999.999/9999-99;0;_". In the pattern "9" is an optional digit
// position and every other character is a fixed literal; a leading "!" is not a position, it
// makes untyped positions at the start drop out of the text (without it, untyped positions
// at the end drop out). Flag "0" leaves the literals out of the text, anything else keeps
// them. The blank character is what the edit shows in an untyped position.
//
// The edit itself is a Qt QLineEdit with the input mask from mascara_qt(). Its text is read
// from displayText() (never text(), which loses the places of untyped positions) with
// texto_da_exibicao(), and a stored value is shown with setText(exibicao_do_valor(...)).

#include <string>
#include <string_view>

namespace orve {

// The masks of the system. A CNPJ takes a capital letter or a digit in each of its twelve
// base positions (the alphanumeric CNPJs) and only digits in its two check digits.
inline constexpr std::string_view mascara_cnpj = "!aa.aaa.aaa/aaaa-99;0;_";         // typed CNPJs
inline constexpr std::string_view mascara_cnpj_unidade = "aa.aaa.aaa/aaaa-99;0;_"; // unit's stored CNPJ
inline constexpr std::string_view mascara_data = "!99/99/9999;1;_";                 // dates
inline constexpr std::string_view mascara_mes = "!99/9999;0;_";                     // reference month

struct Mascara {
    std::string padrao;             // pattern without the leading "!"
    bool descarta_inicio = false;   // "!": untyped positions at the start drop out
    bool literais_no_texto = true;  // flag field: literals belong to the text
    char branco = '_';              // shown in an untyped position

    // Parses "pattern;flag;blank". A missing or empty flag counts as "1", a missing or empty
    // blank field as "_". The pattern ends at the first ";". Never fails.
    static Mascara ler(std::string_view mascara);
};

// True for a pattern character that is a typing position ("9" or "a"), false for a literal.
bool eh_posicao(char padrao);

// The Qt input mask with the same positions: "9" becomes Qt's optional digit "0", "a" Qt's
// optional letter-or-number "n" (with a leading ">", so that letters are turned into
// capitals as they are typed or pasted), literals that Qt would read as mask characters are
// escaped, and ";" + the blank character ends it. "!99/9999;0;_" gives "00/0000;_".
// Qt's "n" (and "0") also let non-ASCII letters and numbers in; the edit has to keep them
// out itself (EditMascara does).
std::string mascara_qt(const Mascara& mascara);

// The text of the edit, from what it shows (literals in place, the blank character in
// untyped positions). See mascara.cpp for the rules; display texts shorter or longer than
// the pattern are accepted (missing positions count as untyped, extra ones are ignored).
std::string texto_da_exibicao(const Mascara& mascara, std::string_view exibido);

// The inverse of texto_da_exibicao: what the edit shows for a stored value, one character
// per pattern position. For every text t that texto_da_exibicao yields,
// texto_da_exibicao(m, exibicao_do_valor(m, t)) == t.
std::string exibicao_do_valor(const Mascara& mascara, std::string_view valor);

// Removes leading and trailing blanks and control characters (bytes up to and including
// the space); every other byte, UTF-8 sequences included, is kept.
std::string aparar(std::string_view texto);

} // namespace orve
