/*
 * Asks for a reference month and acts on it in one of two modes, chosen by whether mes_aberto_ is
 * empty. With it empty, confirming records the typed month and opens the note entry; otherwise the
 * typed month replaces the open one, and the session and the listeners of mesAlterado learn of it.
 * abre_alteracao_mes guards the second mode: it builds the window only when a month is open and
 * holds no notes. That check can be outdated by the time the user confirms, so the change itself
 * can still be refused.
 */
#include "un_mesref.h"

#include "abertura_mes.h"
#include "aplicacao_orve.h"
#include "dialogos.h"
#include "edit_mascara.h"
#include "janela_principal.h"
#include "mascara.h"
#include "mes_referencia.h"
#include "notas_movimento.h"
#include "recursos.h"
#include "sessao.h"
#include "textos_janela.h"
#include "un_dm_dados.h"
#include "un_frm_notas.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace orve {

// Becomes null by itself when the window is destroyed, so a closed window is not taken for an open
// one.
QPointer<Tfrm_mesref> frm_mesref;

bool mes_completo(const QString& mes)
{
    if (mes.size() != 6)
        return false;
    // Only ASCII digits pass; QChar::isDigit would also let through the digits of other scripts.
    for (const QChar c : mes)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

namespace {

QString quantas_notas(qint64 n)
{
    return n == 1 ? QStringLiteral("1 nota") : QStringLiteral("%1 notas").arg(n);
}

QString msg_com_notas(const QString& mes, qint64 notas)
{
    return QStringLiteral("O mês aberto %1 já tem %2 e não pode ser alterado.").arg(mes_com_barra(mes), quantas_notas(notas));
}

} // namespace

QString mes_com_barra(const QString& mes)
{
    // "012026" gives "01/2026". The length is not tested: a text of two characters or fewer comes
    // back with just the slash after it.
    return mes.left(2) + QLatin1Char('/') + mes.mid(2);
}

Tfrm_mesref* abre_alteracao_mes(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
{
    // The factory returning null is only a filler, since this branch is taken while a month window
    // is alive. That window may be in either mode.
    if (principal.form_aberto(frm_mesref))
        return principal.abre_janela(frm_mesref, [] { return static_cast<Tfrm_mesref*>(nullptr); });
    Dataset& referencias = *dm.qry_referencias;
    // Reads REFERENCIAS again before testing it, so that a month opened or closed at another desk
    // counts. The empty test comes before FieldByName, which needs a row to read.
    referencias.Refresh();
    if (referencias.IsEmpty()) {
        principal.dialogos().mensagem(
            QStringLiteral("Não há mês de referência aberto: abra o mês em \"Incluir Notas\"."), principal.janela());
        return nullptr;
    }
    const QString mes = referencias.FieldByName(u"ref_mesreferencia").AsString();
    const qint64 notas = totais_notas(Filtro::igual(QStringLiteral("mov_dt_referencia"), mes)).quantidade;
    if (notas > 0) {
        principal.dialogos().mensagem(msg_com_notas(mes, notas), principal.janela());
        return nullptr;
    }
    return principal.abre_janela(frm_mesref,
                                 [&] { return new Tfrm_mesref(principal.janela(), principal, dm, sessao, mes); });
}

Tfrm_mesref::Tfrm_mesref(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao,
                         const QString& mes_aberto)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao), mes_aberto_(mes_aberto)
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
    Label1->setBuddy(MaskEdit1);
    btb_confirmar = new QPushButton(icone(Icone::Confirmar), QStringLiteral("Confirmar"), GroupBox1);
    btb_confirmar->setObjectName(QStringLiteral("btb_confirmar"));
    btb_confirmar->setGeometry(218, 23, 117, 25);
    btb_confirmar->setDefault(true);
    setTabOrder(MaskEdit1, btb_confirmar);

    // The regeneration window replaces the handler: the connection calls whichever it is.
    conecta_tratando(btb_confirmar, &QPushButton::clicked, this, principal_.dialogos(),
                     [this] { btb_confirmarClick(); });

    if (!mes_aberto_.isEmpty()) {
        setWindowTitle(QStringLiteral("Alterar Mês Aberto"));
        GroupBox1->setTitle(QStringLiteral("Digite o novo Mês de Referência"));
        // While the month changes, no note window may open on it.
        setWindowModality(Qt::ApplicationModal);
        MaskEdit1->define_texto_mascara(mes_aberto_);
        MaskEdit1->selectAll();
    }

    // rect().center() is half the window's size, (179, 52) for 360 by 105, so subtracting it puts
    // the window's middle on the middle of the free desktop area.
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
    MaskEdit1->setFocus();
}

Tfrm_mesref::~Tfrm_mesref() = default;

void Tfrm_mesref::keyPressEvent(QKeyEvent* evento)
{
    // A default button answers Enter by itself only inside a QDialog; this window is a plain
    // QWidget, so the key is passed on by hand. The event ends here even while the button is
    // disabled.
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
    // other untyped positions as spaces. Only a month that exists is stored: it goes onto the
    // diskette for the collecting authority (a partial one would also show as "1 /2026").
    const QString mes = MaskEdit1->texto_mascara();
    if (!mes_referencia_valido(mes.toStdString())) {
        principal_.dialogos().mensagem(mensagem_referencia_invalida(), this);
        return;
    }
    if (!mes_aberto_.isEmpty()) {
        altera_mes_aberto(mes);
        return;
    }
    // abre_mes repeats the test made above, so its result needs no look. A failure of the store
    // leaves by exception, and then neither the note entry opens nor this window closes.
    abre_mes(dm_, mes);
    abre_inclusao_notas(principal_, dm_, sessao_);
    close();
}

void Tfrm_mesref::altera_mes_aberto(const QString& novo)
{
    // An unchanged month counts as done: nothing is written and mesAlterado is not emitted.
    if (novo == mes_aberto_) {
        close();
        return;
    }
    const TrocaMes r = altera_mes(dm_, mes_aberto_, novo).troca;
    switch (r.resultado) {
    case TrocaMes::Resultado::Trocado:
        // The session takes the month before the signal goes out, so a slot that reads the session
        // finds the new one.
        sessao_.mes_referencia = novo;
        emit mesAlterado(novo);
        break;
    case TrocaMes::Resultado::ComNotas:
        // A note was stored meanwhile (at another desk on a server).
        principal_.dialogos().mensagem(msg_com_notas(mes_aberto_, r.notas), this);
        break;
    case TrocaMes::Resultado::NaoAberto:
        principal_.dialogos().mensagem(mensagem_mes_nao_aberto(mes_aberto_), this);
        break;
    }
    close();
}

} // namespace orve
