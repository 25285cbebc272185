#pragma once
// The regeneration window of "&Gerar Novamente": the month window with its own caption and
// its own "Confirmar", which writes the notes of the typed month to the diskette again. It
// records no month and opens no note entry; it stays open for another month.
#include "un_mesref.h"

#include <QPointer>

class QComboBox;

namespace orve {

class Tfrm_mesref_nov : public Tfrm_mesref {
    Q_OBJECT
public:
    // Below the month edit, the months already closed (those holding sent notes, the latest
    // first): choosing one puts it in the edit; a month can still be typed.
    Tfrm_mesref_nov(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);

    QComboBox* cb_meses_fechados;

    // A month that is not six digits once trimmed (empty, blank, partial) is refused;
    // otherwise the diskette of that month is written again through the main window's
    // gera_disquete.
    void btb_confirmarClick() override;
};

// The window of "&Gerar Novamente" (one at a time).
extern QPointer<Tfrm_mesref_nov> frm_mesref_nov;

} // namespace orve
