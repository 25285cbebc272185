#include "un_mesref_nov.h"

#include "dialogos.h"
#include "edit_mascara.h"
#include "janela_principal.h"
#include "textos_janela.h"

namespace orve {

QPointer<Tfrm_mesref_nov> frm_mesref_nov;

Tfrm_mesref_nov::Tfrm_mesref_nov(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : Tfrm_mesref(owner, principal, dm, sessao)
{
    setObjectName(QStringLiteral("frm_mesref_nov"));
    setWindowTitle(QStringLiteral("Gerar Disquete Novamente"));
}

void Tfrm_mesref_nov::btb_confirmarClick()
{
    const QString mes = apara(MaskEdit1->texto_mascara());
    if (!mes_completo(mes)) {
        principal_.dialogos().mensagem(QStringLiteral("Referencia Invalida!"), this);
        return;
    }
    principal_.gera_disquete(mes, true);
}

} // namespace orve
