#pragma once
// Changing the open reference month (the REFERENCIAS row) while it has no note.
#include <QString>
#include <QtGlobal>

namespace orve {

class Tdm_dados;

struct TrocaMes {
    enum class Resultado {
        Trocado,   // the open month is now the new one
        ComNotas,  // MOVIMENTO holds notes of the open month: nothing changed
        NaoAberto, // the month is no longer open (closed, cleaned or changed at another desk)
    };
    Resultado resultado = Resultado::Trocado;
    qint64 notas = 0; // ComNotas: how many notes the month holds
};

// Puts `novo` (MMYYYY) in place of the open month `atual` in REFERENCIAS, in one transaction of
// `dm`, when MOVIMENTO holds no note of `atual` (of any unit, sent or not). The row is changed
// first and the notes counted after, inside the same transaction: on a server a desk saving a
// note into `atual` holds its REFERENCIAS row (mes_aberto), so the change waits for that save
// to end and then counts its note; a save that comes after the change finds the month gone.
// With notes the change is undone. Bound parameters only. Throws ErroBanco when the store
// fails (nothing changed then).
TrocaMes troca_mes_aberto(Tdm_dados& dm, const QString& atual, const QString& novo);

} // namespace orve
