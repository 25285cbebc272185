#include "valor.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace orve {

namespace {

bool eh_digito(char c)
{
    return c >= '0' && c <= '9';
}

bool tira_prefixo(std::string_view& texto, std::string_view prefixo)
{
    if (!texto.starts_with(prefixo))
        return false;
    texto.remove_prefix(prefixo.size());
    return true;
}

// Blanks and control characters at both ends (bytes up to and including the space).
std::string_view sem_brancos(std::string_view texto)
{
    while (!texto.empty() && static_cast<unsigned char>(texto.front()) <= ' ')
        texto.remove_prefix(1);
    while (!texto.empty() && static_cast<unsigned char>(texto.back()) <= ' ')
        texto.remove_suffix(1);
    return texto;
}

// The integer part, plain or in thousands groups; its digits go to `digitos`. False when it
// is not one of the two forms.
bool le_inteiro(std::string_view parte, std::string& digitos)
{
    if (parte.empty())
        return false;
    const std::size_t primeiro_ponto = parte.find('.');
    if (primeiro_ponto == std::string_view::npos) {
        for (const char c : parte)
            if (!eh_digito(c))
                return false;
        digitos = parte;
        return true;
    }
    // 1 to 3 digits, then groups of "." and exactly three digits.
    if (primeiro_ponto < 1 || primeiro_ponto > 3)
        return false;
    for (std::size_t i = 0; i < parte.size(); ++i) {
        const bool lugar_do_ponto = i >= primeiro_ponto && (i - primeiro_ponto) % 4 == 0;
        if (lugar_do_ponto ? parte[i] != '.' : !eh_digito(parte[i]))
            return false;
        if (!lugar_do_ponto)
            digitos += parte[i];
    }
    // Ends on a complete group.
    return (parte.size() - primeiro_ponto) % 4 == 0;
}

int significativos(std::string_view inteiro, std::string_view decimais)
{
    inteiro.remove_prefix(std::min(inteiro.find_first_not_of('0'), inteiro.size()));
    const std::size_t ultimo = decimais.find_last_not_of('0');
    decimais = ultimo == std::string_view::npos ? std::string_view() : decimais.substr(0, ultimo + 1);
    if (inteiro.empty())
        decimais.remove_prefix(std::min(decimais.find_first_not_of('0'), decimais.size()));
    return static_cast<int>(inteiro.size() + decimais.size());
}

} // namespace

std::optional<double> le_valor(std::string_view texto)
{
    texto = sem_brancos(texto);
    bool negativo = tira_prefixo(texto, "-");
    if (tira_prefixo(texto, "R$")) {
        // Plain or non-breaking spaces (the currency form of the locale uses the latter).
        while (tira_prefixo(texto, " ") || tira_prefixo(texto, "\xC2\xA0")) {
        }
        if (tira_prefixo(texto, "-")) {
            if (negativo)
                return std::nullopt;
            negativo = true;
        }
    }

    std::string_view decimais;
    const std::size_t virgula = texto.find(',');
    if (virgula != std::string_view::npos) {
        decimais = texto.substr(virgula + 1);
        texto = texto.substr(0, virgula);
        if (decimais.empty() || decimais.size() > 2 || !eh_digito(decimais[0])
            || (decimais.size() == 2 && !eh_digito(decimais[1])))
            return std::nullopt;
    }
    std::string digitos;
    if (!le_inteiro(texto, digitos))
        return std::nullopt;
    if (significativos(digitos, decimais) > digitos_significativos_valor)
        return std::nullopt;

    // The digits in the form from_chars reads, which never depends on a locale.
    std::string numero = digitos;
    if (!decimais.empty())
        numero += '.' + std::string(decimais);
    double valor = 0;
    const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    if (erro != std::errc() || fim != numero.data() + numero.size())
        return std::nullopt;
    if (valor == 0)
        return 0.0;
    return negativo ? -valor : valor;
}

} // namespace orve
