/*
 * Turns the note entry window into one that corrects notes: the base class does the work, and this
 * one changes the titles and replaces the rule that enables the buttons.
 */
#include "un_frm_edicao.h"

#include <QGroupBox>
#include <QPushButton>

namespace orve {

QPointer<Tfrm_notas_edicao> frm_notas_edicao;

Tfrm_notas_edicao::Tfrm_notas_edicao(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao, QObject* dono)
    : Tfrm_notas_inclusao(principal, dm, sessao)
{
    setObjectName(QStringLiteral("frm_notas_edicao"));
    setWindowTitle(QStringLiteral("Correção de Notas Não Enviadas"));
    GroupBox1->setTitle(QStringLiteral("Edição de Notas Fiscais"));
    btb_inserirnf->setEnabled(false);
    // While the base constructor runs, a virtual call can't reach this override, so the buttons
    // take this window's states here.
    ds_movimentoStateChange();
    if (dono)
        connect(dono, &QObject::destroyed, this, [this] { delete this; });
}

Tfrm_notas_edicao::~Tfrm_notas_edicao() = default;

void Tfrm_notas_edicao::ds_movimentoStateChange()
{
    const EstadoDataset estado = ds_movimento.DataSet->State();
    const bool navegando = estado == EstadoDataset::Navegacao;
    const bool editando_linha = estado == EstadoDataset::Edicao || estado == EstadoDataset::Insercao;
    BitBtn1->setEnabled(editando_linha);
    BitBtn2->setEnabled(editando_linha);
    BitBtn3->setEnabled(navegando);
}

} // namespace orve
