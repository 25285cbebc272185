#include "digitos.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace orve {

ErroConversao::ErroConversao(std::string caractere)
    : caractere_(std::move(caractere)),
      mensagem_("'" + caractere_ + "' is not a valid integer value")
{
}

namespace {

bool eh_digito(char c)
{
    return c >= '0' && c <= '9';
}

// A weighed CNPJ character: a digit, or a capital letter of the alphanumeric CNPJs. Its
// value is its code minus that of "0" (so "A" = 17 ... "Z" = 42).
bool eh_base_cnpj(char c)
{
    return eh_digito(c) || (c >= 'A' && c <= 'Z');
}

// The character that starts at byte `p`: one byte, or a whole UTF-8 sequence when the bytes
// there form a well-shaped one.
std::string caractere_em(std::string_view texto, std::size_t p)
{
    const auto primeiro = static_cast<unsigned char>(texto[p]);
    std::size_t tamanho = 1;
    if (primeiro >= 0xC2 && primeiro <= 0xDF)
        tamanho = 2;
    else if (primeiro >= 0xE0 && primeiro <= 0xEF)
        tamanho = 3;
    else if (primeiro >= 0xF0 && primeiro <= 0xF4)
        tamanho = 4;
    if (tamanho > 1 && p + tamanho <= texto.size()) {
        for (std::size_t i = 1; i < tamanho; ++i) {
            const auto seguinte = static_cast<unsigned char>(texto[p + i]);
            if ((seguinte & 0xC0) != 0x80)
                return std::string(1, texto[p]);
        }
        return std::string(texto.substr(p, tamanho));
    }
    return std::string(1, texto[p]);
}

int digito_verificador(std::int64_t soma)
{
    // % truncates toward zero, so a negative sum (weights turn negative after the 13th
    // digit) leaves a remainder <= 0, which gives the digit 0 like remainders 0 and 1.
    const std::int64_t resto = soma % 11;
    return resto < 2 ? 0 : static_cast<int>(11 - resto);
}

} // namespace

bool valida_cnpj(std::string_view texto)
{
    const std::size_t n = texto.size();
    // 64-bit sums: with weights growing linearly, they stay exact for any text that fits in
    // memory several times over (about 10^9 characters).
    std::int64_t soma1 = 0;
    std::int64_t soma2 = 0;
    std::int64_t k = 1; // ordinal of the next weighed character

    for (std::size_t p = 0; p + 2 < n; ++p) {
        const char c = texto[p];
        if (c == '/' || c == '-' || c == '.')
            continue;
        if (!eh_base_cnpj(c))
            throw ErroConversao(caractere_em(texto, p));
        const int d = c - '0';
        // The weights run 5..2, 9..2 and 6..2, 9..3 over the twelve base characters and simply
        // continue (1, 0, -1, ...) past them; they never start over.
        const std::int64_t peso1 = k < 5 ? 6 - k : 14 - k;
        const std::int64_t peso2 = k < 6 ? 7 - k : 15 - k;
        soma1 += d * peso1;
        soma2 += d * peso2;
        ++k;
    }

    const int d1 = digito_verificador(soma1);
    soma2 += 2 * d1;
    const int d2 = digito_verificador(soma2);

    const char esperado[2] = {static_cast<char>('0' + d1), static_cast<char>('0' + d2)};
    const std::string_view ultimos = n >= 2 ? texto.substr(n - 2) : texto;
    return ultimos == std::string_view(esperado, 2);
}

bool valida_inscricao(std::string_view texto) noexcept
{
    // A short text is judged as if eight zeros stood in front of it (exactly eight, so a
    // text of 6 to 13 characters is judged by its first six).
    const std::size_t prefixo = texto.size() < 14 ? 8 : 0;
    if (prefixo + texto.size() < 14)
        return false;
    const auto em = [&](std::size_t i) { return i < prefixo ? '0' : texto[i - prefixo]; };

    static constexpr std::string_view pesos = "6543298765432";
    int soma = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i) {
        const char c = em(i);
        if (!eh_digito(c))
            return false;
        soma += (c - '0') * (pesos[i] - '0');
    }
    const char verificador = em(13);
    if (!eh_digito(verificador))
        return false;

    int esperado = 11 - soma % 11;
    if (esperado >= 10)
        esperado -= 10;
    return verificador - '0' == esperado;
}

} // namespace orve
