#pragma once
// Opening the reference month notes are entered for, and changing the open month while it has
// no note.
#include "troca_mes.h"

#include <QString>

namespace orve {

class Tdm_dados;

enum class AberturaMes {
    Aberto,   // REFERENCIAS holds the month
    Invalido, // no month that exists: "Referencia Inválida!", nothing stored
};

// Opens `mes` as the month mask yields it (MMYYYY; blanks where nothing was typed). Only a month
// that exists is stored: it goes onto the diskette for the collecting authority. A failure of
// the store is raised, and nothing half-made stays behind in the month's dataset.
AberturaMes abre_mes(Tdm_dados& dm, const QString& mes);

// The message for a month that does not exist.
QString mensagem_referencia_invalida();

// Puts `novo` in place of the open month `atual` (troca_mes_aberto), refusing a month that does
// not exist as abre_mes does (Invalido: nothing changed). Trocado: the month's dataset shows
// the change.
struct AlteracaoMes {
    bool invalido = false;
    TrocaMes troca;
};
AlteracaoMes altera_mes(Tdm_dados& dm, const QString& atual, const QString& novo);

// The message for a change refused because `atual` is no longer open.
QString mensagem_mes_nao_aberto(const QString& atual);

} // namespace orve
