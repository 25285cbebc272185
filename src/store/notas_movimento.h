#pragma once
// Lookups over the notes of MOVIMENTO that the note windows make.
#include <QString>
#include <optional>

#include "dataset.h"

namespace orve {

// Whether MOVIMENTO holds a note whose number and issuer CNPJ are exactly these texts (exact,
// case- and blank-sensitive comparison of the stored texts), in any month, unit and sent state,
// leaving out the row whose mov_cd_controle is `exceto` when one is given.
// One bound query answered from the index on (mov_nr_nf, mov_cd_cnpj), so the cost does not
// grow with the table. Throws ErroBanco when the store fails.
bool nota_existente(const QString& numero, const QString& cnpj_emitente, std::optional<qint64> exceto = std::nullopt);

// The state registration of the issuer's most recently stored note that has one (the issuer
// CNPJ compared exactly, as stored), or nothing when the issuer has no stored note. Throws
// ErroBanco when the store fails.
std::optional<QString> ultima_inscricao(const QString& cnpj_emitente);

// How many notes a selection of MOVIMENTO holds and the sum of their values in cents (each
// value rounded to the cent before it is added, so the sum is exact).
struct TotaisNotas {
    qint64 quantidade = 0;
    qint64 centavos = 0;
};

// The count and total of the notes that pass `filtro` (all notes without one). One bound
// query. Throws ErroBanco when the store fails.
TotaisNotas totais_notas(const std::optional<Filtro>& filtro);

} // namespace orve
