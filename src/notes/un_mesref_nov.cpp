/*
 * Extends the month window to write an already closed month to the diskette again. The combo box
 * is only a shortcut: a choice copies its month into the inherited edit, and confirming reads the
 * edit alone, so typed and chosen months take the same path.
 */
#include "un_mesref_nov.h"

#include "aplicacao_orve.h"
#include "dataset.h"
#include "dialogos.h"
#include "edit_mascara.h"
#include "janela_principal.h"
#include "historico_fechamentos.h"
#include "textos_janela.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace orve {

QPointer<Tfrm_mesref_nov> frm_mesref_nov;

Tfrm_mesref_nov::Tfrm_mesref_nov(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : Tfrm_mesref(owner, principal, dm, sessao)
{
    setObjectName(QStringLiteral("frm_mesref_nov"));
    setWindowTitle(QStringLiteral("Gerar Disquete Novamente"));

    setFixedSize(360, 140);
    auto* rotulo = new QLabel(QStringLiteral("Meses já fechados:"), this);
    rotulo->setGeometry(13, 112, 128, 21);
    cb_meses_fechados = new QComboBox(this);
    cb_meses_fechados->setObjectName(QStringLiteral("cb_meses_fechados"));
    cb_meses_fechados->setGeometry(144, 110, 191, 23);
    rotulo->setBuddy(cb_meses_fechados);
    // The blank first entry stands for no choice; it carries no data, so picking it leaves the
    // edit as it was.
    cb_meses_fechados->addItem(QString());
    try {
        for (const QString& mes : meses_fechados())
            cb_meses_fechados->addItem(mes.left(2) + QLatin1Char('/') + mes.mid(2), mes);
    } catch (const ErroBanco&) {
        // Without the list the month is typed, as always.
    }
    // The blank entry counts as one, so the list is enabled only when a closed month was added.
    cb_meses_fechados->setEnabled(cb_meses_fechados->count() > 1);
    setTabOrder(btb_confirmar, cb_meses_fechados);
    conecta_tratando(cb_meses_fechados, &QComboBox::activated, this, principal_.dialogos(), [this] {
        const QString mes = cb_meses_fechados->currentData().toString();
        if (!mes.isEmpty())
            MaskEdit1->define_texto_mascara(mes);
        MaskEdit1->setFocus();
    });
}

void Tfrm_mesref_nov::btb_confirmarClick()
{
    // Trimming drops blanks at the ends only: "1 2026" keeps its inner space and fails the digit
    // test, though it has six characters.
    const QString mes = apara(MaskEdit1->texto_mascara());
    if (!mes_completo(mes)) {
        principal_.dialogos().mensagem(QStringLiteral("Referencia Invalida!"), this);
        return;
    }
    principal_.gera_disquete(mes, true);
}

} // namespace orve
