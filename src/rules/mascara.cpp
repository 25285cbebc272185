#include "mascara.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orve {

namespace {

constexpr char posicao_digito = '9';
constexpr char posicao_alfanumerica = 'a';

bool eh_digito(char c)
{
    return c >= '0' && c <= '9';
}

bool eh_posicao(const Mascara& m, std::size_t i)
{
    return orve::eh_posicao(m.padrao[i]);
}

char maiuscula(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `c` fills the typing position `i`: a digit anywhere, an ASCII letter of either case
// in a letter-or-digit position (read and shown as its capital).
bool preenche(const Mascara& m, std::size_t i, char c)
{
    if (eh_digito(c))
        return true;
    const char maior = maiuscula(c);
    return m.padrao[i] == posicao_alfanumerica && maior >= 'A' && maior <= 'Z';
}

// Characters that a Qt input mask reads as mask characters; as literals they need a "\".
constexpr std::string_view especiais_qt = "AaNnXx90Dd#HhBb<>![]{}\\";

} // namespace

bool eh_posicao(char padrao)
{
    return padrao == posicao_digito || padrao == posicao_alfanumerica;
}

Mascara Mascara::ler(std::string_view mascara)
{
    Mascara m;
    const std::size_t fim_padrao = mascara.find(';');
    std::string_view padrao = mascara.substr(0, fim_padrao);
    if (!padrao.empty() && padrao.front() == '!') {
        m.descarta_inicio = true;
        padrao.remove_prefix(1);
    }
    m.padrao = std::string(padrao);

    if (fim_padrao == std::string_view::npos)
        return m;
    std::string_view resto = mascara.substr(fim_padrao + 1);
    const std::size_t fim_indicador = resto.find(';');
    const std::string_view indicador = resto.substr(0, fim_indicador);
    m.literais_no_texto = indicador.empty() || indicador.front() != '0';

    if (fim_indicador == std::string_view::npos)
        return m;
    const std::string_view branco = resto.substr(fim_indicador + 1);
    if (!branco.empty() && branco.front() != ';')
        m.branco = branco.front();
    return m;
}

std::string mascara_qt(const Mascara& mascara)
{
    std::string qt;
    qt.reserve(mascara.padrao.size() * 2 + 3);
    if (mascara.padrao.find(posicao_alfanumerica) != std::string::npos)
        qt += '>';
    for (const char c : mascara.padrao) {
        if (c == posicao_digito) {
            qt += '0';
        } else if (c == posicao_alfanumerica) {
            qt += 'n';
        } else {
            if (especiais_qt.find(c) != std::string_view::npos)
                qt += '\\';
            qt += c;
        }
    }
    qt += ';';
    qt += mascara.branco;
    return qt;
}

// Reading the text of a masked edit. A digit position holding a digit, or a letter-or-digit
// position holding a digit or an ASCII letter (read as its capital), is typed; anything else
// there (the blank character, or nothing when the display is short) is untyped.
//
// - Nothing typed at all: the text is empty, whatever the flag, so an untouched field
//   reads as an empty value.
// - Literals left out (flag "0"): the digit positions in order. With "!" the untyped ones
//   before the first typed digit drop out, without it those after the last typed digit do;
//   every other untyped position reads as a space. "__/2001" with "!99/9999;0;_" gives
//   "2001", "1_/____" gives "1" and five spaces.
// - Literals kept (flag "1", the dates): no position drops out; the text keeps the whole
//   layout, literals in place and a space for each untyped position ("05/03/____" gives
//   "05/03/    "). Dropping positions here would slide the rest against the literals: a
//   date with only the year typed would read "2024" or "/2024" and could be taken for a
//   shorter, different value; kept in place, it reads "  /  /2024" and is plainly
//   incomplete.
std::string texto_da_exibicao(const Mascara& mascara, std::string_view exibido)
{
    const std::size_t tamanho = mascara.padrao.size();
    const auto digitado = [&](std::size_t i) {
        return eh_posicao(mascara, i) && i < exibido.size() && preenche(mascara, i, exibido[i]);
    };

    std::size_t primeiro_digitado = tamanho;
    std::size_t ultimo_digitado = 0;
    for (std::size_t i = 0; i < tamanho; ++i) {
        if (digitado(i)) {
            primeiro_digitado = std::min(primeiro_digitado, i);
            ultimo_digitado = i;
        }
    }
    if (primeiro_digitado == tamanho)
        return {};

    std::string texto;
    texto.reserve(tamanho);
    if (mascara.literais_no_texto) {
        for (std::size_t i = 0; i < tamanho; ++i) {
            if (!eh_posicao(mascara, i))
                texto += mascara.padrao[i];
            else
                texto += digitado(i) ? maiuscula(exibido[i]) : ' ';
        }
        return texto;
    }

    const std::size_t inicio = mascara.descarta_inicio ? primeiro_digitado : 0;
    const std::size_t fim = mascara.descarta_inicio ? tamanho : ultimo_digitado + 1;
    for (std::size_t i = inicio; i < fim; ++i) {
        if (eh_posicao(mascara, i))
            texto += digitado(i) ? maiuscula(exibido[i]) : ' ';
    }
    return texto;
}

// Showing a stored value: every position starts untyped (literals in place, the blank
// character elsewhere) and the value's digits go into the digit positions; any other
// character of the value leaves its position untyped (a letter goes only into a
// letter-or-digit position, in capitals).
// - Literals kept: the value carries the whole layout, so its characters match the pattern
//   one to one from the first position (a shorter value fills the first positions).
// - Literals left out: the value's characters fill the digit positions in order. A value
//   with fewer characters than positions is laid against the end when "!" is set (its
//   leading positions were the ones dropped when it was read) and against the start
//   otherwise. A longer value fills every position and its excess is ignored.
std::string exibicao_do_valor(const Mascara& mascara, std::string_view valor)
{
    const std::size_t tamanho = mascara.padrao.size();
    std::string exibicao(mascara.padrao);
    std::vector<std::size_t> posicoes;
    for (std::size_t i = 0; i < tamanho; ++i) {
        if (eh_posicao(mascara, i)) {
            exibicao[i] = mascara.branco;
            posicoes.push_back(i);
        }
    }

    if (mascara.literais_no_texto) {
        for (std::size_t i = 0; i < std::min(tamanho, valor.size()); ++i) {
            if (eh_posicao(mascara, i) && preenche(mascara, i, valor[i]))
                exibicao[i] = maiuscula(valor[i]);
        }
        return exibicao;
    }

    const std::size_t usados = std::min(posicoes.size(), valor.size());
    const std::size_t deslocamento = mascara.descarta_inicio ? posicoes.size() - usados : 0;
    for (std::size_t j = 0; j < usados; ++j) {
        const std::size_t i = posicoes[deslocamento + j];
        if (preenche(mascara, i, valor[j]))
            exibicao[i] = maiuscula(valor[j]);
    }
    return exibicao;
}

std::string aparar(std::string_view texto)
{
    const auto em_branco = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t inicio = 0;
    std::size_t fim = texto.size();
    while (inicio < fim && em_branco(texto[inicio]))
        ++inicio;
    while (fim > inicio && em_branco(texto[fim - 1]))
        --fim;
    return std::string(texto.substr(inicio, fim - inicio));
}

} // namespace orve
