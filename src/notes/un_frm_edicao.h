#pragma once
// The correction window: the note entry window with insertion switched off, opened from the
// note listing to correct the notes of the open month that have not been sent.
#include "un_frm_notas.h"

namespace orve {

class Tfrm_notas_edicao : public Tfrm_notas_inclusao {
    Q_OBJECT
public:
    // Like the entry window; when `dono` is given the window is destroyed with it (without
    // its close handling).
    Tfrm_notas_edicao(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao, QObject* dono = nullptr);
    ~Tfrm_notas_edicao() override;

    // "&Gravar N.F.", "&Cancelar" and "&Alterar N.F." only: "&Inserir N.F." stays disabled.
    void ds_movimentoStateChange() override;
};

extern QPointer<Tfrm_notas_edicao> frm_notas_edicao;

} // namespace orve
