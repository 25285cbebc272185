#pragma once
// The conversions of a field's values between the program's typed values and the values a
// statement binds and reads, shared by the dataset's reads and writes.
#include "dialeto_sql.h"
#include "estrutura_tabelas.h"

#include <QVariant>

namespace orve {

// The field of `tabela` named `campo` (case-insensitive); an unknown field throws ErroBanco.
const DefinicaoCampo& campo_da_tabela(const EstruturaTabela& tabela, const QString& campo);

// The value a field of this definition takes for `valor` (a typed value, or text converted
// as Campo::setAsString converts it). Throws the conversion errors.
QVariant valor_para_campo(const DefinicaoCampo& def, const QVariant& valor);

// A value as a statement read it, as the field's typed value.
QVariant de_sql(const DefinicaoCampo& def, const QVariant& v);
// Fields read by a walk as the bytes the store holds (CAST AS BLOB): texts and dates.
bool texto_em_bytes(const DefinicaoCampo& def);
// de_sql for a value read as bytes (texto_em_bytes): the same value the text gives.
QVariant de_bytes(const DefinicaoCampo& def, const QVariant& v);
// A field's value as it is bound in a statement on that engine.
QVariant para_sql(Motor motor, const DefinicaoCampo& def, const QVariant& v);

} // namespace orve
