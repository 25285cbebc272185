#pragma once
// The session: which unit works in this run and which reference month the note entry works
// on. The frame owns the one session of a run and hands it to the windows by reference; it
// starts empty, lasts the whole run and is never stored. Each writer overwrites its value and
// each reader takes what it finds.
#include <QString>

namespace orve {

// Marker held by cnpj_unidade after the user asked, from the confirmation window, to register
// a new unit; never a CNPJ (its last two characters are no check digits). A note saved while
// it is there takes it as its unit, and the registration window refuses every registered CNPJ
// against it.
inline const QString marca_nova = QStringLiteral("NOVA");

struct Sessao {
    // CNPJ of the working unit (digits without the mask's literals), marca_nova while a new
    // unit is being registered, or the CNPJ the registration window has just accepted.
    QString cnpj_unidade;
    // Description of the unit found by "Confirmar".
    QString nome_unidade;
    // The open reference month, MMYYYY.
    QString mes_referencia;

    // "Cadastrar Nova U. Gestora": the session waits for a new unit.
    void inicia_nova_unidade() { cnpj_unidade = marca_nova; }
    bool nova_unidade() const { return cnpj_unidade == marca_nova; }
};

} // namespace orve
