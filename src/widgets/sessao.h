#pragma once
// The session: which unit works in this run and which reference month the note entry works
// on. Empty at start, kept for the whole run, never stored; each writer overwrites its
// variable and each reader takes what it finds.
#include <QString>

namespace orve {

// CNPJ of the working unit (digits without the mask's literals), or marca_nova while a new
// unit is being registered from the confirmation window.
extern QString cnpj_unidade;
// Description of the unit found by "Confirmar".
extern QString nome_unidade;
// The open reference month, MMYYYY.
extern QString mes_referencia;

// Marker held by cnpj_unidade while a new unit is being registered; never a CNPJ.
inline const QString marca_nova = QStringLiteral("NOVA");

} // namespace orve
