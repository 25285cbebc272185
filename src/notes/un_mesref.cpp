#include "un_mesref.h"

#include "aplicacao_orve.h"
#include "dialogos.h"
#include "edit_mascara.h"
#include "janela_principal.h"
#include "mascara.h"
#include "recursos.h"
#include "textos_janela.h"
#include "un_dm_dados.h"
#include "un_frm_notas.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace orve {

QPointer<Tfrm_mesref> frm_mesref;

bool mes_completo(const QString& mes)
{
    if (mes.size() != 6)
        return false;
    for (const QChar c : mes)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

Tfrm_mesref::Tfrm_mesref(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_mesref"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Digite o Mês de Referência"));
    setFixedSize(360, 105);
    setFont(fonte_formulario());

    GroupBox1 = new QGroupBox(QStringLiteral("Digite o Mês de Referência"), this);
    GroupBox1->setFont(fonte_verdana());
    GroupBox1->setGeometry(0, 0, 360, 105);
    Label1 = new QLabel(QStringLiteral("Mes de Referência:"), GroupBox1);
    Label1->setFont(fonte_verdana(8, true));
    Label1->move(13, 28);
    Label1->adjustSize();
    Label2 = new QLabel(QStringLiteral("*Exemplo: \"Janeiro\" = 01/2001"), GroupBox1);
    Label2->setFont(fonte_verdana(8));
    Label2->move(13, 52);
    Label2->adjustSize();
    MaskEdit1 = new EditMascara(QString::fromLatin1(mascara_mes.data(), mascara_mes.size()), GroupBox1);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setMaxLength(7);
    MaskEdit1->setGeometry(144, 24, 57, 21);
    btb_confirmar = new QPushButton(icone(Icone::Confirmar), QStringLiteral("Confirmar"), GroupBox1);
    btb_confirmar->setObjectName(QStringLiteral("btb_confirmar"));
    btb_confirmar->setGeometry(218, 23, 117, 25);
    btb_confirmar->setDefault(true);
    setTabOrder(MaskEdit1, btb_confirmar);

    // The regeneration window replaces the handler: the connection calls whichever it is.
    conecta_tratando(btb_confirmar, &QPushButton::clicked, this, principal_.dialogos(),
                     [this] { btb_confirmarClick(); });

    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
    MaskEdit1->setFocus();
}

Tfrm_mesref::~Tfrm_mesref() = default;

void Tfrm_mesref::keyPressEvent(QKeyEvent* evento)
{
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        if (btb_confirmar->isEnabled())
            btb_confirmar->click();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void Tfrm_mesref::btb_confirmarClick()
{
    // The month as the mask yields it: digits without the slash, blanks at the start dropped,
    // other untyped positions as spaces. Only a complete month is stored (a partial one would
    // show as "1 /2026" in every caption), but with no range test: 13/2001 is stored as 132001.
    const QString mes = MaskEdit1->texto_mascara();
    if (!mes_completo(mes)) {
        principal_.dialogos().mensagem(QStringLiteral("Referencia Inválida!"), this);
        return;
    }
    Dataset& referencias = *dm_.qry_referencias;
    referencias.Insert();
    try {
        referencias.FieldByName(u"ref_mesreferencia").setAsString(mes);
        referencias.Post();
    } catch (...) {
        // Nothing half-made stays behind: the next try starts a fresh row.
        referencias.Cancel();
        throw;
    }
    abre_inclusao_notas(principal_, dm_, sessao_);
    close();
}

} // namespace orve
