#include "un_frm_unidadesgestoras.h"

#include "aplicacao_orve.h"
#include "ativacao_janela.h"
#include "cadastro_unidade.h"
#include "controles_vinculados.h"
#include "dialogos.h"
#include "janela_principal.h"
#include "mascara.h"
#include "montagem_janela.h"
#include "recursos.h"
#include "textos_janela.h"
#include "un_dm_dados.h"
#include "sessao.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace orve {

QPointer<Tfrm_unidadesgestoras> frm_unidadesgestoras;

ModoCadastro modo_cadastro(const Sessao& sessao)
{
    return sessao.nova_unidade() ? ModoCadastro::NovaUnidade : ModoCadastro::UnidadeDaSessao;
}

Tfrm_unidadesgestoras::Tfrm_unidadesgestoras(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm,
                                             Sessao& sessao, ModoCadastro modo)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_unidadesgestoras"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Controle de Unidades Gestoras"));
    setFixedSize(673, 249);
    setFont(fonte_formulario());

    Dataset* cadastro = dm_.qry_cadastro;
    GroupBox1 = new QGroupBox(QStringLiteral("Dados Unidade Gestora"), this);
    GroupBox1->setGeometry(0, 0, 673, 249);
    GroupBox1->setFont(fonte_verdana());

    auto edit = [&](const char* nome, const QString& campo, int x, int y, int largura) {
        return coloca(new EditVinculado(cadastro, campo, GroupBox1), nome, QRect(x, y, largura, 21));
    };
    // Each label names its control (its buddy): a screen reader reads the control by it.
    auto rotulo = [this](const QString& texto, int x, int y, QWidget* campo) {
        rotulo_em(GroupBox1, texto, QPoint(x, y), nullptr, campo);
    };
    // Control and label, one line each, in tab order.
    dbedt_cnpj = edit("dbedt_cnpj", QStringLiteral("cad_cd_cnpj"), 8, 32, 145);
    rotulo(QStringLiteral("Cnpj*:"), 8, 17, dbedt_cnpj);
    dbedt_unidadegestora = edit("dbedt_unidadegestora", QStringLiteral("cad_dc_unidade"), 161, 32, 496);
    rotulo(QStringLiteral("Descrição Unidade Gestora*:"), 161, 17, dbedt_unidadegestora);
    dbedt_endereco = edit("dbedt_endereco", QStringLiteral("cad_dc_endereco"), 8, 73, 423);
    rotulo(QStringLiteral("Endereço*:"), 8, 58, dbedt_endereco);
    dbedt_bairro = edit("dbedt_bairro", QStringLiteral("cad_dc_bairro"), 440, 73, 217);
    rotulo(QStringLiteral("Bairro*:"), 442, 58, dbedt_bairro);
    dbedt_cep = edit("dbedt_cep", QStringLiteral("cad_nr_cep"), 8, 113, 73);
    rotulo(QStringLiteral("Cep*:"), 10, 98, dbedt_cep);
    dbedt_uf = edit("dbedt_uf", QStringLiteral("cad_sg_uf"), 90, 113, 25);
    rotulo(QStringLiteral("UF*:"), 90, 98, dbedt_uf);
    dbedt_fone = edit("dbedt_fone", QStringLiteral("cad_nr_fone"), 124, 113, 134);
    rotulo(QStringLiteral("Fone*:"), 126, 98, dbedt_fone);
    dbedt_fax = edit("dbedt_fax", QStringLiteral("cad_nr_fax"), 266, 113, 124);
    rotulo(QStringLiteral("Fax:"), 268, 98, dbedt_fax);
    dbedt_email = edit("dbedt_email", QStringLiteral("cad_dc_email"), 399, 113, 258);
    rotulo(QStringLiteral("E-Mail:"), 401, 98, dbedt_email);
    dbedt_responsavel = edit("dbedt_responsavel", QString::fromUtf8("cad_nm_responsável"), 8, 155, 214);
    rotulo(QStringLiteral("Responsável*:"), 8, 140, dbedt_responsavel);
    dbedt_cadastromun = new ComboPesquisa(GroupBox1);
    dbedt_cadastromun->setObjectName(QStringLiteral("dbedt_cadastromun"));
    dbedt_cadastromun->setGeometry(232, 155, 209, 21);
    dbedt_cadastromun->vincula(cadastro, QStringLiteral("cad_cd_municipio"));
    dbedt_cadastromun->define_lista(dm_.qry_municipios, QStringLiteral("AR_CODNOVO"), QStringLiteral("AR_DESCR"));
    rotulo(QStringLiteral("Município*:"), 233, 140, dbedt_cadastromun);
    rotulo_em(GroupBox1, QStringLiteral("*Campos Obrigatórios."), QPoint(508, 163));

    GroupBox2 = new QGroupBox(QStringLiteral("Controle "), GroupBox1);
    GroupBox2->setGeometry(7, 182, 658, 57);
    // Every button is a tab stop and has its key (Alt+N, Alt+A, Alt+G, Alt+S): the window is a
    // window of its own, so its keys never meet the main menu's.
    auto botao = [this](const char* nome, const QString& texto, const QIcon& figura, int x) {
        QPushButton* b = botao_em(GroupBox2, nome, texto, figura, QRect(x, 21, 152, 25));
        b->setIconSize(QSize(16, 16));
        return b;
    };
    btb_novaunidade = botao("btb_novaunidade", QStringLiteral("&Nova Unidade"), icone(Icone::Nova), 13);
    btb_alterarunidade = botao("btb_alterarunidade", QStringLiteral("&Alterar Dados"), icone(Icone::Alterar), 173);
    btb_gravarunidade = botao("btb_gravarunidade", QStringLiteral("&Gravar Alterações"), icone(Icone::Gravar), 333);
    btb_sair = botao("btb_sair", QStringLiteral("&Sair"), icone(Icone::Sair), 493);

    // The fields in their order, then the buttons left to right.
    QWidget* ordem[] = {dbedt_cnpj,        dbedt_unidadegestora, dbedt_endereco,     dbedt_bairro,
                        dbedt_cep,         dbedt_uf,             dbedt_fone,         dbedt_fax,
                        dbedt_email,       dbedt_responsavel,    dbedt_cadastromun,  btb_novaunidade,
                        btb_alterarunidade, btb_gravarunidade,   btb_sair};
    for (size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    Dialogos& dialogos = principal_.dialogos();
    using J = Tfrm_unidadesgestoras;
    conecta_tratando(btb_novaunidade, &QPushButton::clicked, this, dialogos, &J::btb_novaunidadeClick);
    conecta_tratando(btb_alterarunidade, &QPushButton::clicked, this, dialogos, &J::btb_alterarunidadeClick);
    conecta_tratando(btb_gravarunidade, &QPushButton::clicked, this, dialogos, &J::btb_gravarunidadeClick);
    conecta_tratando(btb_sair, &QPushButton::clicked, this, dialogos, &J::btb_sairClick);
    conecta_tratando(cadastro, &Dataset::estadoAlterado, this, dialogos, &J::dt_cadastroStateChange);
    // A message box of this window closing over it is no leaving of the window: it does not
    // take the commands back that "Sair" has just given.
    liga_ativacao(this, dialogos, [this] { FormActivate(); }, AposDialogoProprio::NaoConta);

    // The selection: every unit for a new one, else the session's (its CNPJ untrimmed).
    cadastro->Close();
    cadastro->limparSql();
    if (modo == ModoCadastro::NovaUnidade)
        cadastro->setSql(QStringLiteral("CADASTRO"));
    else
        cadastro->setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("CAD_CD_CNPJ"), sessao_.cnpj_unidade));
    cadastro->Open();
    dt_cadastroStateChange();

    // Centred on the main window, whoever opened it.
    if (const QWidget* principal_janela = principal_.janela())
        move(principal_janela->geometry().center() - rect().center());
}

Tfrm_unidadesgestoras::~Tfrm_unidadesgestoras() = default;

void Tfrm_unidadesgestoras::FormActivate()
{
    dm_.qry_cadastro->FieldByName(u"CAD_CD_CNPJ")
        .setEditMask(QString::fromLatin1(mascara_cnpj_unidade.data(), mascara_cnpj_unidade.size()));
    dbedt_cnpj->atualiza();
    principal_.desabilita_menu();
}

void Tfrm_unidadesgestoras::dt_cadastroStateChange()
{
    const EstadoDataset estado = dm_.qry_cadastro->State();
    const bool navegando = estado == EstadoDataset::Navegacao;
    const bool editando = estado == EstadoDataset::Edicao || estado == EstadoDataset::Insercao;
    btb_novaunidade->setEnabled(navegando);
    btb_alterarunidade->setEnabled(navegando);
    btb_gravarunidade->setEnabled(editando);
    btb_sair->setEnabled(true);
}

void Tfrm_unidadesgestoras::btb_novaunidadeClick()
{
    Dataset& cadastro = *dm_.qry_cadastro;
    cadastro.Insert();
    cadastro.FieldByName(u"cad_status").setAsString(QStringLiteral("N"));
}

void Tfrm_unidadesgestoras::btb_alterarunidadeClick()
{
    Dataset& cadastro = *dm_.qry_cadastro;
    cadastro.Edit();
    cadastro.FieldByName(u"cad_status").setAsString(QStringLiteral("A"));
}

void Tfrm_unidadesgestoras::btb_gravarunidadeClick()
{
    grava_unidade_mostrada();
}

bool Tfrm_unidadesgestoras::grava_unidade_mostrada()
{
    // The fields' tests, the CNPJ against the stored units and the save are the operation's
    // (grava_unidade); the window shows its answer at the field concerned.
    const CamposUnidade campos{dbedt_cnpj->texto_mascara(),   dbedt_unidadegestora->texto(),
                               dbedt_cadastromun->texto(),    dbedt_endereco->texto(),
                               dbedt_uf->texto(),             dbedt_fone->texto(),
                               dbedt_responsavel->texto()};
    Dataset& cadastro = *dm_.qry_cadastro;
    const ResultadoUnidade r =
        grava_unidade(dm_, cadastro, campos, sessao_.cnpj_unidade, [&] { grava_controles(cadastro); });
    QWidget* const foco_do_campo[] = {dbedt_cnpj,     dbedt_unidadegestora, dbedt_cadastromun, dbedt_endereco,
                                      dbedt_uf,       dbedt_fone,           dbedt_responsavel};
    switch (r.estado) {
    case ResultadoUnidade::Estado::Gravada:
        if (r.nova)
            sessao_.cnpj_unidade = apara(campos.cnpj);
        return true;
    case ResultadoUnidade::Estado::CampoVazio:
        principal_.dialogos().mensagem(r.mensagem, this);
        foco_do_campo[r.campo]->setFocus();
        return false;
    case ResultadoUnidade::Estado::CnpjInvalido:
    case ResultadoUnidade::Estado::DeOutraUnidade:
        principal_.dialogos().mensagem(r.mensagem, this);
        dbedt_cnpj->setFocus();
        return false;
    }
    return false;
}

void Tfrm_unidadesgestoras::btb_sairClick()
{
    // The close asks what the pending record becomes (closeEvent); "Sair" only adds the
    // commands given back once the window goes.
    saindo_ = true;
    close();
    saindo_ = false;
}

bool Tfrm_unidadesgestoras::pode_fechar()
{
    Dataset& cadastro = *dm_.qry_cadastro;
    const EstadoDataset estado = cadastro.State();
    if (estado != EstadoDataset::Edicao && estado != EstadoDataset::Insercao)
        return true;
    if (principal_.dialogos().confirmacao_sim_nao(QStringLiteral("Deseja salvar as operações?"), this))
        return grava_unidade_mostrada(); // a failed test has shown its message: the window stays
    // "Não": the new or changed record is dropped; the session keeps its unit.
    cadastro.Cancel();
    return true;
}

void Tfrm_unidadesgestoras::keyPressEvent(QKeyEvent* evento)
{
    // Escape leaves as "Sair" does: through the close, which asks about a pending record.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        btb_sair->click();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void Tfrm_unidadesgestoras::closeEvent(QCloseEvent* evento)
{
    // Every way of closing ("Sair", the close box, the system menu, Alt+F4) comes here. A
    // failure (the conversion error of a CNPJ with a gap, a refused save) shows in the error
    // box and keeps the window open.
    evento->ignore();
    executa_tratando(principal_.dialogos(), this, [&] {
        if (!pode_fechar())
            return;
        if (saindo_)
            principal_.habilita_menu();
        evento->accept();
    });
}

} // namespace orve
