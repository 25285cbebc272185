#pragma once
// The check digits over the text of an edit. The routines count positions in single-byte
// characters: each character of the text becomes one byte (Latin-1), and one that Latin-1
// lacks becomes "?", which is neither a digit nor a CNPJ letter. Nothing is changed to
// capitals here: the CNPJ edits already yield capitals, and a lower-case letter that reaches
// the check raises its conversion error.
#include <QString>

namespace orve {

// A weighed character that is neither a digit nor a capital "A"-"Z" raises the conversion
// error (ErroConversao).
bool valida_cnpj(const QString& texto);
// Never raises.
bool valida_inscricao(const QString& texto);

} // namespace orve
