/*
 * Turns an edit's text into single bytes for the std::string overloads of the check-digit
 * routines.
 */
#include "digitos_texto.h"

#include "digitos.h"

#include <QList>

#include <string>

namespace orve {

namespace {

std::string um_byte_por_caractere(const QString& texto)
{
    std::string bytes;
    // Code points, not QChars: a surrogate pair becomes one "?" and takes one position, not two.
    const QList<uint> pontos = texto.toUcs4();
    bytes.reserve(static_cast<size_t>(pontos.size()));
    for (const uint c : pontos)
        bytes.push_back(c <= 0xFF ? static_cast<char>(static_cast<unsigned char>(c)) : '?');
    return bytes;
}

} // namespace

bool valida_cnpj(const QString& texto)
{
    return valida_cnpj(um_byte_por_caractere(texto));
}

bool valida_inscricao(const QString& texto)
{
    return valida_inscricao(um_byte_por_caractere(texto));
}

} // namespace orve
