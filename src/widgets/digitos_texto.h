#pragma once
// The check digits over the text of an edit. The routines count positions in single-byte
// characters: each character of the text becomes one byte (Latin-1), and one that Latin-1
// lacks becomes "?", which is no digit.
#include <QString>

namespace orve {

// A character that is not a digit raises the conversion error (ErroConversao).
bool valida_cnpj(const QString& texto);
// Never raises.
bool valida_inscricao(const QString& texto);

} // namespace orve
