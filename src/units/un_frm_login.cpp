/*
 * Finds a managing unit by the CNPJ typed, shows it in read-only fields and, once the user agrees,
 * opens the main window's commands for it. The lookup fills two queries of the data module, and
 * the second depends on the row found by the first. A successful lookup writes the unit into the
 * session and the main window's caption and switches on the start button. The start step builds
 * its question from the fields on show and checks the CNPJ's digits. It then either releases the
 * system or opens the unit's record for correction, and closes both queries at its end.
 */
#include "un_frm_login.h"

#include "aplicacao_orve.h"
#include "ativacao_janela.h"
#include "controles_vinculados.h"
#include "dialogos.h"
#include "digitos_texto.h"
#include "janela_principal.h"
#include "mascara.h"
#include "montagem_janela.h"
#include "recursos.h"
#include "textos_janela.h"
#include "un_dm_dados.h"
#include "sessao.h"
#include "un_frm_unidadesgestoras.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace orve {

// Becomes null by itself when the window is destroyed, which closing it brings about
// (WA_DeleteOnClose).
QPointer<Tfrm_login> frm_login;

Tfrm_login::Tfrm_login(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_login"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Confirmação de Unidade Gestora"));
    setFixedSize(472, 207);
    setAutoFillBackground(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Digite o CGC/CNPJ da Unidade Gestora: "), this);
    GroupBox1->setFont(fonte_verdana(8));
    GroupBox1->setGeometry(0, 0, 472, 57);
    label010 = new QLabel(QStringLiteral("CGC/CNPJ:"), GroupBox1);
    label010->setFont(fonte_verdana(9, true));
    label010->setGeometry(10, 24, 80, 16);
    mskedt_cnpj = new EditMascara(QString::fromLatin1(mascara_cnpj.data(), mascara_cnpj.size()), GroupBox1);
    mskedt_cnpj->setObjectName(QStringLiteral("mskedt_cnpj"));
    mskedt_cnpj->setFont(fonte_verdana(9));
    // A full CNPJ with its punctuation takes 18 characters: 14 digits, two points, a slash and a
    // hyphen.
    mskedt_cnpj->setMaxLength(18);
    mskedt_cnpj->setGeometry(92, 20, 140, 22);
    label010->setBuddy(mskedt_cnpj);
    btb_confirmar = new QPushButton(QStringLiteral("Confirmar"), GroupBox1);
    btb_confirmar->setObjectName(QStringLiteral("btb_confirmar"));
    btb_confirmar->setGeometry(240, 18, 105, 27);
    // Qt acts on the default button only inside a QDialog, and this is a plain QWidget, so Enter
    // reaches this button through keyPressEvent.
    btb_confirmar->setDefault(true);
    btb_confirmar->setIcon(icone(Icone::Confirmar));
    btb_iniciarsistema = new QPushButton(QStringLiteral("Iniciar"), GroupBox1);
    btb_iniciarsistema->setObjectName(QStringLiteral("btb_iniciarsistema"));
    btb_iniciarsistema->setFont(fonte_verdana(8, true));
    btb_iniciarsistema->setGeometry(352, 18, 105, 27);
    // Off until a lookup has found a unit; btb_confirmarClick switches it on.
    btb_iniciarsistema->setEnabled(false);
    btb_iniciarsistema->setIcon(icone(Icone::Iniciar));

    GroupBox2 = new QGroupBox(QStringLiteral("Dados da Unidade Gestora"), this);
    GroupBox2->setFont(fonte_verdana(8));
    GroupBox2->setGeometry(0, 57, 472, 150);

    Dataset* login = dm_.ds_qry_login.DataSet;
    Dataset* municipios = dm_.ds_qry_login_municipios.DataSet;
    // Builds a label with its bound field right below and returns the field. A row takes 32
    // pixels, 13 for the label and 19 for the field: a row at y = 15 has its field at 28 and ends
    // at 47, where the next row starts.
    auto campo = [this](const QString& rotulo, Dataset* ds, const QString& nome, int x, int y, int largura) {
        auto* e = coloca(new EditSomenteLeitura(ds, nome, GroupBox2), nullptr, QRect(x, y + 13, largura, 19));
        rotulo_em(GroupBox2, rotulo, QRect(x, y, largura, 13), nullptr, e); // names the field
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        p.setColor(QPalette::Text, QColor(0, 0, 128));
        e->setPalette(p);
        // Keeps the display fields out of the Tab chain, which runs through the entry and the
        // buttons, while a click can still focus them.
        e->setFocusPolicy(Qt::ClickFocus);
        return e;
    };
    // Rows: description; municipality name and code; address, district; responsible person.
    dbedt_unidadegestora = campo(QStringLiteral("Unidade Gestora:"), login, QStringLiteral("CAD_DC_UNIDADE"), 8, 15, 456);
    dbedt_municipio = campo(QStringLiteral("Municipio:"), municipios, QStringLiteral("AR_DESCR"), 8, 47, 300);
    dbedt_cadastromun = campo(QStringLiteral("Cadastro Mun."), login, QStringLiteral("CAD_CD_MUNICIPIO"), 316, 47, 148);
    dbedt_endereco = campo(QStringLiteral("Endereço:"), login, QStringLiteral("cad_dc_endereco"), 8, 79, 300);
    dbedt_bairro = campo(QStringLiteral("Bairro:"), login, QStringLiteral("CAD_DC_BAIRRO"), 316, 79, 148);
    dbedt_responsavel = campo(QStringLiteral("Responsável:"), login, QString::fromUtf8("cad_nm_responsável"), 8, 111, 250);
    BitBtn1 = new QPushButton(QStringLiteral("Cadastrar Nova U. Gestora"), GroupBox2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(fonte_verdana(8, true));
    BitBtn1->setGeometry(266, 118, 198, 26);
    BitBtn1->setIcon(icone(Icone::Nova));

    setTabOrder(mskedt_cnpj, btb_confirmar);
    setTabOrder(btb_confirmar, btb_iniciarsistema);
    setTabOrder(btb_iniciarsistema, BitBtn1);

    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btb_confirmar, &QPushButton::clicked, this, dialogos, &Tfrm_login::btb_confirmarClick);
    conecta_tratando(btb_iniciarsistema, &QPushButton::clicked, this, dialogos, &Tfrm_login::btb_iniciarsistemaClick);
    conecta_tratando(BitBtn1, &QPushButton::clicked, this, dialogos, &Tfrm_login::BitBtn1Click);
    // Every activation, also the return from a message box of this window, puts the focus in
    // the CNPJ entry.
    liga_ativacao(this, dialogos, [this] { FormActivate(); });

    // Centres the window in the screen area left free by taskbars. In a free area of 1920 x 1040
    // at the origin the centres are (959, 519) and (235, 103), so the window goes to (724, 416).
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
}

Tfrm_login::~Tfrm_login() = default;

// Enter presses the focused button, or "Confirmar" from anywhere else in the window.
void Tfrm_login::keyPressEvent(QKeyEvent* evento)
{
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        // A focused button that is disabled is passed over, and Enter then falls to "Confirmar".
        if (auto* botao = qobject_cast<QPushButton*>(focusWidget()); botao && botao->isEnabled())
            botao->click();
        else
            btb_confirmar->click();
        // The key ends here; passing it on to the base class would offer it to the parent as
        // unhandled.
        return;
    }
    QWidget::keyPressEvent(evento);
}

void Tfrm_login::FormActivate()
{
    mskedt_cnpj->setFocus();
}

void Tfrm_login::btb_confirmarClick()
{
    Dataset& login = *dm_.qry_login;
    Dataset& municipios = *dm_.qry_login_municipios;
    // Two forms of the entry are kept: the trimmed one is searched and compared, the untrimmed one
    // goes to the session, whose value the registration window uses as its filter.
    const QString bruto = mskedt_cnpj->texto_mascara();
    const QString cnpj = apara(bruto);

    login.limparSql();
    municipios.limparSql();
    login.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("CAD_CD_CNPJ"), cnpj));
    login.Open();
    // The municipality code comes from the unit's row, so the first query must be open before the
    // second is built.
    const QString municipio = login.FieldByName(u"CAD_CD_MUNICIPIO").AsString();
    municipios.setSql(QStringLiteral("MUNICIPIOS"), Filtro::igual(QStringLiteral("AR_CODNOVO"), municipio));
    municipios.Open();

    // Having a row is not enough: its stored CNPJ must equal the trimmed entry character for
    // character, so a looser match by the query counts as not found.
    const bool achou = !login.IsEmpty() && login.FieldByName(u"CAD_CD_CNPJ").AsString() == cnpj;
    if (!achou) {
        login.limparSql();
        municipios.limparSql();
        principal_.dialogos().mensagem(QStringLiteral("Não foi possivel encontrar a Unidade Gestora.\r"
                                                      "Verifique o CGC/CNPJ e tente novamente."),
                                       this);
        FormActivate();
        return;
    }

    sessao_.cnpj_unidade = bruto;
    // The name is read from the field on show, so this has to come while the lookup is still open.
    sessao_.nome_unidade = dbedt_unidadegestora->texto();
    principal_.define_titulo(QStringLiteral("ORVE - Orvenal (Unidade: ") + sessao_.nome_unidade + QStringLiteral(")."));
    principal_.define_painel(2, QStringLiteral("UNIDADE GESTORA:      ") + sessao_.nome_unidade);
    // Enabling comes first because a disabled button can't take the focus. With the focus here,
    // the next Enter presses "Iniciar".
    btb_iniciarsistema->setEnabled(true);
    btb_iniciarsistema->setFocus();
}

void Tfrm_login::btb_iniciarsistemaClick()
{
    // The question is put together before anything is closed, since its three values come from the
    // fields bound to the lookup queries.
    const QString pergunta = QStringLiteral("Unidade Gestora: ") + dbedt_unidadegestora->texto() + QLatin1Char('\r')
                           + QStringLiteral("Municipio: ") + dbedt_municipio->texto() + QLatin1Char('\r')
                           + QStringLiteral("Responsável: ") + dbedt_responsavel->texto() + QStringLiteral("\r\r")
                           + QStringLiteral("Deseja continuar?");
    if (principal_.dialogos().aviso_sim_nao(pergunta, this)) {
        // A gap before the last two digits raises the conversion error here and stops the
        // action with the queries still open.
        if (valida_cnpj(mskedt_cnpj->texto_mascara())) {
            libera_sistema();
        } else {
            // The stored CNPJ is wrong: open the unit's record for correction.
            auto* janela = new Tfrm_unidadesgestoras(this, principal_, dm_, sessao_, modo_cadastro(sessao_));
            frm_unidadesgestoras = janela;
            traz_para_frente(janela);
            // The registration window's constructor has already selected and opened this query, so
            // the edit must start after the window is created. The state change then enables its
            // save button.
            dm_.qry_cadastro->Edit();
            janela->dbedt_cnpj->setFocus();
        }
    } else {
        principal_.define_titulo(QStringLiteral("ORVE - Orvenal"));
        principal_.define_painel(2, QString());
        FormActivate();
        mskedt_cnpj->limpa();
    }
    // Reached after a release, a correction or a "Não". After a release the window has already
    // been closed, but Qt defers the deletion to the event loop, so the members are still valid
    // here.
    fecha_consultas();
}

// Only the two lookup queries are closed; qry_cadastro stays open for a registration window that
// may be editing it.
void Tfrm_login::fecha_consultas()
{
    dm_.qry_login->Close();
    dm_.qry_login->limparSql();
    dm_.qry_login_municipios->Close();
    dm_.qry_login_municipios->limparSql();
}

void Tfrm_login::BitBtn1Click()
{
    // A window created here takes its mode from the session as it is before the request: the
    // request for a new unit governs its validation and the windows created after it.
    principal_.abre_janela(frm_unidadesgestoras, [this] {
        return new Tfrm_unidadesgestoras(this, principal_, dm_, sessao_, modo_cadastro(sessao_));
    });
    // Must follow the opening: modo_cadastro reads this state from the session, and setting it
    // earlier would make the new window select every unit instead of the session's.
    sessao_.inicia_nova_unidade();
}

// Runs only after the user's "Sim" and a valid CNPJ; the session already holds the unit, written
// by btb_confirmarClick.
void Tfrm_login::libera_sistema()
{
    principal_.habilita_menu();
    close();
}

} // namespace orve
