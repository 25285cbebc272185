// The unit confirmation and registration windows, offscreen, on a real database in a
// temporary program folder, with scripted dialogs and no delays.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "controles_vinculados.h"
#include "dialogos_roteirizados.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_frm_unidadesgestoras.h"
#include "un_splash.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using namespace orve;

namespace {

const QString cnpj_valido = QStringLiteral("40718265000144");
const QString cnpj_valido2 = QStringLiteral("40718265000306");
const QString cnpj_errado = QStringLiteral("40718265000145"); // check digits do not match

QString u(const char16_t* t) { return QString::fromUtf16(t); }

// The data module and the session of the main window under test.
Tdm_dados& dados() { return frm_menu->dados(); }
Sessao& sessao() { return frm_menu->sessao(); }

struct Unidade {
    QString cnpj;
    QString nome;
    QString municipio = QStringLiteral("3550308");
    QString status = QStringLiteral("N");
};

void grava_unidade(const Unidade& un)
{
    Dataset& c = *dados().tab_cadastros_nao_env;
    c.Insert();
    c.FieldByName(u"cad_cd_cnpj").setAsString(un.cnpj);
    c.FieldByName(u"cad_dc_unidade").setAsString(un.nome);
    c.FieldByName(u"cad_dc_endereco").setAsString(QStringLiteral("Rua A, 1"));
    c.FieldByName(u"cad_dc_bairro").setAsString(QStringLiteral("Centro"));
    c.FieldByName(u"cad_sg_uf").setAsString(QStringLiteral("SP"));
    c.FieldByName(u"cad_nr_fone").setAsString(QStringLiteral("1133334444"));
    c.FieldByName(u"cad_nm_responsável").setAsString(u(u"João Araújo"));
    c.FieldByName(u"cad_cd_municipio").setAsString(un.municipio);
    c.FieldByName(u"cad_status").setAsString(un.status);
    c.Post();
}

// Every CADASTRO row as "cnpj|description|status", in insertion order.
QStringList cadastro()
{
    Dataset& c = *dados().tab_cadastros_nao_env;
    c.Refresh();
    QStringList linhas;
    for (c.First(); !c.Eof(); c.Next())
        linhas << c.FieldByName(u"cad_cd_cnpj").AsString() + QLatin1Char('|')
                      + c.FieldByName(u"cad_dc_unidade").AsString() + QLatin1Char('|')
                      + c.FieldByName(u"cad_status").AsString();
    return linhas;
}

void digita(QLineEdit* edit, const QString& texto)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->home(false);
    QTest::keyClicks(edit, texto);
}

// Chooses an item of a lookup combo box as the user does.
void escolhe(ComboPesquisa* combo, const QString& texto)
{
    const int i = combo->findText(texto);
    QVERIFY(i >= 0);
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Every field of a new unit but its CNPJ, the unit being in São Paulo - SP.
void preenche_unidade(Tfrm_unidadesgestoras* cad, const QString& descricao,
                      const QString& endereco = QStringLiteral("Av. B"), const QString& fone = QStringLiteral("123"),
                      const QString& responsavel = QStringLiteral("Maria"))
{
    digita(cad->dbedt_unidadegestora, descricao);
    digita(cad->dbedt_endereco, endereco);
    digita(cad->dbedt_uf, QStringLiteral("SP"));
    digita(cad->dbedt_fone, fone);
    digita(cad->dbedt_responsavel, responsavel);
    escolhe(cad->dbedt_cadastromun, u(u"São Paulo - SP"));
}

bool comandos_da_unidade_habilitados()
{
    return frm_menu->btb_abremes->isEnabled() && frm_menu->btb_fechames->isEnabled()
        && frm_menu->mn_dadosunidade->isEnabled() && frm_menu->mn_notasfiscais->isEnabled();
}

bool comandos_da_unidade_desabilitados()
{
    return !frm_menu->btb_abremes->isEnabled() && !frm_menu->btb_fechames->isEnabled()
        && !frm_menu->mn_dadosunidade->isEnabled() && !frm_menu->mn_notasfiscais->isEnabled();
}

// What a real message box showed before the test answered it.
struct CaixaVista {
    QString texto;
    QPointer<QWidget> pai;
    bool no_topo = false;
};

// Answers the real message boxes one after the other, as a user would: waits for each to be up
// and active, notes what it shows in `vistas` and presses its button of `botoes`; a box beyond
// those is noted too and closed. Runs until the test deletes what it returns.
QTimer* responde_caixas_reais(QList<CaixaVista>& vistas, QList<QMessageBox::StandardButton> botoes)
{
    auto* espera = new QTimer(qApp);
    espera->setInterval(5);
    auto anterior = std::make_shared<QPointer<QMessageBox>>();
    QObject::connect(espera, &QTimer::timeout, [&vistas, botoes, anterior] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa || !caixa->isActiveWindow() || caixa == anterior->data())
            return;
        *anterior = caixa;
        vistas.append({caixa->text(), caixa->parentWidget(), caixa->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
        if (vistas.size() <= botoes.size())
            caixa->button(botoes.at(vistas.size() - 1))->click();
        else
            caixa->reject();
    });
    espera->start();
    return espera;
}

} // namespace

class TesteUnidades : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;
    int excecoes_antes_ = 0;

    AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    // The main window over the test's database, its windows showing their dialogs in `d`.
    void cria_menu(Dialogos& d)
    {
        new Tfrm_menu(d, banco_->pasta.caminho(), Tempos::sem_espera(),
                      [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
        delete frm_splash.data(); // the tests open the windows themselves
        if (banco_->dm)
            frm_menu->define_dados(*banco_->dm);
        frm_menu->show();
    }

    // The registration window opened from the menu, with the session's unit `cnpj`.
    Tfrm_unidadesgestoras* abre_cadastro(const QString& cnpj)
    {
        sessao().cnpj_unidade = cnpj;
        frm_menu->habilita_menu();
        frm_menu->mn_dadosunidade->trigger();
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        cad->FormActivate();
        return cad;
    }

    // Clicks a button through the event system, as a user would: a failure reaches the
    // top-level handler.
    static void clica(QPushButton* botao) { QTest::mouseClick(botao, Qt::LeftButton); }

    // Leaves the registration window through "Sair" or else through its close box (the
    // window's close, as the window system asks for it), and lets a window that went be freed.
    static void sai(Tfrm_unidadesgestoras* cad, bool pelo_sair)
    {
        if (pelo_sair)
            clica(cad->btb_sair);
        else
            cad->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Tfrm_login* abre_login()
    {
        frm_menu->abre_login();
        Tfrm_login* login = frm_login;
        login->activateWindow();
        return login;
    }

    // A confirmation window showing the unit `cnpj` found by "Confirmar".
    Tfrm_login* confirma(const QString& cnpj)
    {
        Tfrm_login* login = abre_login();
        digita(login->mskedt_cnpj, cnpj);
        clica(login->btb_confirmar);
        return login;
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        app().define_dialogos(dialogos_.get());
        excecoes_antes_ = app().excecoes_na_rede();
        cria_menu(*dialogos_);
        banco_->abre();
        frm_menu->define_dados(*banco_->dm);
        sessao().cnpj_unidade.clear();
        sessao().nome_unidade.clear();
        grava_unidade({cnpj_valido, QStringLiteral("Secretaria da Saúde")});
        grava_unidade({cnpj_errado, QStringLiteral("Unidade com CNPJ errado"), QStringLiteral("9999999")});
    }

    void cleanup()
    {
        const int escaparam = app().excecoes_na_rede() - excecoes_antes_;
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
        // Every failure was stopped by the guard of the handler it came from.
        QCOMPARE(escaparam, 0);
    }

    void confirmar_unidade_encontrada()
    {
        Tfrm_login* login = confirma(cnpj_valido);
        QCOMPARE(login->dbedt_unidadegestora->texto(), u"Secretaria da Saúde");
        QCOMPARE(login->dbedt_municipio->texto(), u"São Paulo - SP");
        QCOMPARE(login->dbedt_cadastromun->texto(), QStringLiteral("3550308"));
        QCOMPARE(login->dbedt_responsavel->texto(), u"João Araújo");
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido);
        QCOMPARE(sessao().nome_unidade, u"Secretaria da Saúde");
        QCOMPARE(frm_menu->titulo(), u"ORVE - Orvenal (Unidade: Secretaria da Saúde).");
        QCOMPARE(frm_menu->painel(2), u"UNIDADE GESTORA:      Secretaria da Saúde");
        QVERIFY(login->btb_iniciarsistema->isEnabled());
        QCOMPARE(login->focusWidget(), login->btb_iniciarsistema);
        QVERIFY(dialogos_->mostrados().isEmpty());
    }

    // Not found: the message, empty fields; an earlier unit stays in the session and caption.
    void confirmar_unidade_nao_encontrada()
    {
        Tfrm_login* login = confirma(cnpj_valido);
        dialogos_->espera_mensagem(u"Não foi possivel encontrar a Unidade Gestora.\rVerifique o CGC/CNPJ e tente novamente.");
        digita(login->mskedt_cnpj, QStringLiteral("11222333000181"));
        clica(login->btb_confirmar);
        QCOMPARE(login->dbedt_unidadegestora->texto(), QString());
        QCOMPARE(login->dbedt_municipio->texto(), QString());
        QCOMPARE(login->mskedt_cnpj->texto_mascara(), QStringLiteral("11222333000181"));
        QCOMPARE(dialogos_->mostrados().last().dono.data(), login);
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido);
        QCOMPARE(frm_menu->titulo(), u"ORVE - Orvenal (Unidade: Secretaria da Saúde).");
        QVERIFY(login->btb_iniciarsistema->isEnabled());
    }

    // Enter in the entry confirms; after a found unit the focus is on "Iniciar".
    void enter_confirma()
    {
        Tfrm_login* login = abre_login();
        digita(login->mskedt_cnpj, cnpj_valido);
        QTest::keyClick(login->mskedt_cnpj, Qt::Key_Return);
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido);
        QCOMPARE(login->focusWidget(), login->btb_iniciarsistema);
    }

    void iniciar_sim_libera_o_sistema()
    {
        Tfrm_login* login = confirma(cnpj_valido);
        QVERIFY(comandos_da_unidade_desabilitados());
        dialogos_->responde_aviso(u"Unidade Gestora: Secretaria da Saúde\rMunicipio: São Paulo - SP\r"
                                  u"Responsável: João Araújo\r\rDeseja continuar?",
                                  true);
        QPointer<Tfrm_login> vivo(login);
        clica(login->btb_iniciarsistema);
        QVERIFY(comandos_da_unidade_habilitados());
        QVERIFY(!frm_menu->form_aberto(vivo));
        QVERIFY(dados().qry_login->sqlVazio());
        QVERIFY(!dados().qry_login_municipios->Active());
    }

    void iniciar_nao_volta_ao_inicio()
    {
        Tfrm_login* login = confirma(cnpj_valido);
        dialogos_->espera(TipoDialogo::AvisoSimNao, std::nullopt, false);
        clica(login->btb_iniciarsistema);
        QCOMPARE(frm_menu->titulo(), QStringLiteral("ORVE - Orvenal"));
        QCOMPARE(frm_menu->painel(2), QString());
        QCOMPARE(login->mskedt_cnpj->texto_mascara(), QString());
        QVERIFY(login->btb_iniciarsistema->isEnabled());
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido);
        QCOMPARE(login->dbedt_unidadegestora->texto(), QString());
        QVERIFY(comandos_da_unidade_desabilitados());
        QVERIFY(frm_menu->form_aberto(login));
    }

    // A stored CNPJ that fails its check opens that unit's record, in edit mode, for correction.
    void iniciar_com_cnpj_invalido_abre_o_cadastro()
    {
        Tfrm_login* login = confirma(cnpj_errado);
        dialogos_->espera(TipoDialogo::AvisoSimNao, std::nullopt, true);
        clica(login->btb_iniciarsistema);
        QVERIFY(frm_menu->form_aberto(frm_unidadesgestoras));
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        QCOMPARE(cad->parentWidget(), login);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Edicao);
        QCOMPARE(cad->dbedt_unidadegestora->texto(), QStringLiteral("Unidade com CNPJ errado"));
        QCOMPARE(cad->dbedt_cnpj->texto_mascara(), cnpj_errado);
        QCOMPARE(cad->focusWidget(), cad->dbedt_cnpj);
        QVERIFY(frm_menu->form_aberto(login));
        QCOMPARE(login->dbedt_unidadegestora->texto(), QString());
        QVERIFY(comandos_da_unidade_desabilitados());

        // Its municipality code matches no municipality: the list shows nothing and the
        // record is refused until one is chosen.
        QCOMPARE(cad->dbedt_cadastromun->texto(), QString());
        digita(cad->dbedt_cnpj, cnpj_valido2);
        dialogos_->espera_mensagem(u(u"Campo Cadastro Municipal é obrigatório!"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(cad->focusWidget(), cad->dbedt_cadastromun);

        // Correcting the CNPJ to a valid, unregistered one saves it as the session's unit.
        escolhe(cad->dbedt_cadastromun, u(u"São Paulo - SP"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(cadastro().at(1), cnpj_valido2 + QStringLiteral("|Unidade com CNPJ errado|N"));
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido2);
    }

    // A gap in the CNPJ raises the conversion error in the error box; "Iniciar" stops there.
    void iniciar_com_lacuna_mostra_o_erro()
    {
        Tfrm_login* login = confirma(cnpj_valido);
        login->mskedt_cnpj->define_texto_mascara(QStringLiteral("40718265 00144"));
        dialogos_->espera(TipoDialogo::AvisoSimNao, std::nullopt, true);
        dialogos_->espera_erro(QStringLiteral("' ' is not a valid integer value."));
        clica(login->btb_iniciarsistema);
        QCOMPARE(dialogos_->mostrados().last().dono.data(), login); // the error box stands over it
        QVERIFY(comandos_da_unidade_desabilitados());
        QVERIFY(frm_menu->form_aberto(login));
        QVERIFY(dados().qry_login->Active()); // the action stopped before closing the queries
    }

    // The session takes the CNPJ text exactly as the entry yields it: with a unit stored under
    // twelve digits, the two untyped positions at the end stay in it as blanks.
    void sessao_guarda_o_cnpj_como_digitado()
    {
        grava_unidade({QStringLiteral("407182650001"), QStringLiteral("Unidade de doze")});
        confirma(QStringLiteral("407182650001"));
        QCOMPARE(sessao().cnpj_unidade, QStringLiteral("407182650001  "));
        QCOMPARE(sessao().nome_unidade, QStringLiteral("Unidade de doze"));
    }

    // The buttons that carry a picture show one (the theme's or our own).
    void botoes_com_figura()
    {
        Tfrm_login* login = abre_login();
        Tfrm_unidadesgestoras* cad = abre_cadastro(cnpj_valido);
        for (QPushButton* b : {login->btb_confirmar, login->btb_iniciarsistema, login->BitBtn1, cad->btb_novaunidade,
                               cad->btb_alterarunidade, cad->btb_gravarunidade, cad->btb_sair})
            QVERIFY2(!b->icon().isNull() && !b->icon().pixmap(16, 16).isNull(), qPrintable(b->text()));
    }

    // Opened from the confirmation window, the registration window is centred on the main
    // window, not on the window that opened it.
    void cadastro_centrado_na_janela_principal()
    {
        frm_menu->setGeometry(0, 0, 1000, 700);
        Tfrm_login* login = abre_login();
        login->move(600, 450);
        clica(login->BitBtn1);
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        QVERIFY(cad);
        const QPoint diferenca = cad->geometry().center() - frm_menu->geometry().center();
        QVERIFY2(qAbs(diferenca.x()) <= 3 && qAbs(diferenca.y()) <= 3,
                 qPrintable(QStringLiteral("%1,%2").arg(diferenca.x()).arg(diferenca.y())));
    }

    void cadastrar_nova_marca_nova()
    {
        Tfrm_login* login = confirma(cnpj_errado);
        clica(login->BitBtn1);
        QPointer<Tfrm_unidadesgestoras> primeira = frm_unidadesgestoras;
        QVERIFY(primeira);
        QCOMPARE(sessao().cnpj_unidade, marca_nova);
        // Created before the marker was set: it shows the unit confirmed before.
        QCOMPARE(primeira->dbedt_unidadegestora->texto(), QStringLiteral("Unidade com CNPJ errado"));
        clica(login->BitBtn1);
        QCOMPARE(frm_unidadesgestoras.data(), primeira.data());
        QCOMPARE(sessao().cnpj_unidade, marca_nova);

        // Closing the confirmation window takes its registration window with it, without the
        // registration window's close test (which would refuse: its CNPJ fails the check).
        login->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!primeira);
    }

    // Registering a new unit from the confirmation window: status "N", the session takes it.
    void registra_unidade_nova()
    {
        Tfrm_login* login = abre_login();
        clica(login->BitBtn1);
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        QCOMPARE(cad->dbedt_unidadegestora->texto(), QString()); // empty session: no unit shown
        QVERIFY(!cad->btb_gravarunidade->isEnabled());
        clica(cad->btb_novaunidade);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        QVERIFY(cad->btb_gravarunidade->isEnabled());
        QVERIFY(!cad->btb_novaunidade->isEnabled());
        digita(cad->dbedt_cnpj, cnpj_valido2);
        preenche_unidade(cad, QStringLiteral("Escola D'Ávila'; drop table cadastro; --"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Navegacao);
        QCOMPARE(cadastro().last(), cnpj_valido2 + QStringLiteral("|Escola D'Ávila'; drop table cadastro; --|N"));
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido2);
        QCOMPARE(dados().qry_cadastro->FieldByName(u"cad_cd_municipio").AsString(), QStringLiteral("3550308"));
        QVERIFY(dados().qry_cadastro_swap->sqlVazio());
        QVERIFY(!dados().qry_cadastro_swap->Active());
    }

    // A unit with an alphanumeric CNPJ typed in lower case: shown, stored and taken by the
    // session in capitals; typed again in lower case for another new unit, it is the CNPJ
    // already registered.
    void registra_unidade_alfanumerica()
    {
        Tfrm_login* login = abre_login();
        clica(login->BitBtn1);
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        cad->activateWindow();
        cad->FormActivate(); // puts the CNPJ mask on the field
        clica(cad->btb_novaunidade);
        digita(cad->dbedt_cnpj, QStringLiteral("12abc34501de35"));
        QCOMPARE(cad->dbedt_cnpj->texto(), QStringLiteral("12.ABC.345/01DE-35"));
        preenche_unidade(cad, QStringLiteral("Escola Nova"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Navegacao);
        QCOMPARE(cadastro().last(), QStringLiteral("12ABC34501DE35|Escola Nova|N"));
        QCOMPARE(sessao().cnpj_unidade, QStringLiteral("12ABC34501DE35"));
        QVERIFY(dialogos_->mostrados().isEmpty());

        sessao().cnpj_unidade = marca_nova;
        clica(cad->btb_novaunidade);
        digita(cad->dbedt_cnpj, QStringLiteral("12abc34501de35"));
        preenche_unidade(cad, QStringLiteral("Outra Escola"), QStringLiteral("Av. C"), QStringLiteral("456"),
                         QStringLiteral("Ana"));
        dialogos_->espera_mensagem(QStringLiteral("Unidade Gestora ja cadastrada"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        QCOMPARE(cadastro().size(), 3);
    }

    // The registered alphanumeric unit is found with its CNPJ typed in lower case, its
    // check digits pass, and the session holds the CNPJ in capitals.
    void confirma_unidade_alfanumerica()
    {
        grava_unidade({QStringLiteral("12ABC34501DE35"), QStringLiteral("Escola Nova")});
        Tfrm_login* login = confirma(QStringLiteral("12abc34501de35"));
        QCOMPARE(login->mskedt_cnpj->texto(), QStringLiteral("12.ABC.345/01DE-35"));
        QCOMPARE(login->dbedt_unidadegestora->texto(), QStringLiteral("Escola Nova"));
        QCOMPARE(sessao().cnpj_unidade, QStringLiteral("12ABC34501DE35"));
        QCOMPARE(frm_menu->titulo(), QStringLiteral("ORVE - Orvenal (Unidade: Escola Nova)."));
        dialogos_->responde_aviso(u"Unidade Gestora: Escola Nova\rMunicipio: São Paulo - SP\r"
                                  u"Responsável: João Araújo\r\rDeseja continuar?",
                                  true);
        clica(login->btb_iniciarsistema);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(comandos_da_unidade_habilitados());
    }

    // Correcting the session's own unit from the menu: status "A", saved with its CNPJ.
    void corrige_a_propria_unidade()
    {
        sessao().cnpj_unidade = cnpj_valido;
        frm_menu->habilita_menu();
        frm_menu->mn_dadosunidade->trigger();
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        QVERIFY(cad);
        cad->activateWindow();
        cad->FormActivate();
        QVERIFY(comandos_da_unidade_desabilitados());
        QCOMPARE(cad->dbedt_cnpj->texto(), QStringLiteral("40.718.265/0001-44"));
        clica(cad->btb_alterarunidade);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Edicao);
        digita(cad->dbedt_unidadegestora, QStringLiteral("Secretaria Nova"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(cadastro().first(), cnpj_valido + QStringLiteral("|Secretaria Nova|A"));
        // "Sair" in browse state gives the commands back and closes.
        QPointer<Tfrm_unidadesgestoras> vivo(cad);
        clica(cad->btb_sair);
        QVERIFY(comandos_da_unidade_habilitados());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vivo);
    }

    // "Nova Unidade" and "Alterar Dados" only in browse state, "Gravar Alterações" only in edit
    // and insert, "Sair" always; none of the three while the dataset is closed.
    void regra_dos_botoes_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QList<bool>>("habilitados"); // nova, alterar, gravar, sair
        QTest::newRow("navegação") << "" << QList<bool>{true, true, false, true};
        QTest::newRow("edição") << "alterar" << QList<bool>{false, false, true, true};
        QTest::newRow("inclusão") << "nova" << QList<bool>{false, false, true, true};
        QTest::newRow("fechado") << "fechar" << QList<bool>{false, false, false, true};
    }

    void regra_dos_botoes()
    {
        QFETCH(QString, acao);
        QFETCH(QList<bool>, habilitados);
        Tfrm_unidadesgestoras* cad = abre_cadastro(cnpj_valido);
        if (acao == QStringLiteral("alterar"))
            clica(cad->btb_alterarunidade);
        else if (acao == QStringLiteral("nova"))
            clica(cad->btb_novaunidade);
        else if (acao == QStringLiteral("fechar"))
            dados().qry_cadastro->Close();
        const QList<bool> vistos{cad->btb_novaunidade->isEnabled(), cad->btb_alterarunidade->isEnabled(),
                                 cad->btb_gravarunidade->isEnabled(), cad->btb_sair->isEnabled()};
        QCOMPARE(vistos, habilitados);
    }

    void valida_unidade_data()
    {
        // Each change is "control=value" (the municipality is cleared whatever the value); with
        // several fields empty, the first test in the window's order is the one that speaks.
        QTest::addColumn<QStringList>("mudancas");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("foco");
        const QString cnpj = QStringLiteral("dbedt_cnpj="), desc = QStringLiteral("dbedt_unidadegestora="),
                      mun = QStringLiteral("dbedt_cadastromun="), end = QStringLiteral("dbedt_endereco="),
                      uf = QStringLiteral("dbedt_uf="), fone = QStringLiteral("dbedt_fone="),
                      resp = QStringLiteral("dbedt_responsavel=");
        QTest::newRow("cnpj") << QStringList{cnpj} << u(u"Campo Cnpj é obrigatório!") << "dbedt_cnpj";
        QTest::newRow("descrição só espaços") << QStringList{desc + QStringLiteral("   ")}
                                               << u(u"Campo Descrição é obrigatório!") << "dbedt_unidadegestora";
        QTest::newRow("município") << QStringList{mun} << u(u"Campo Cadastro Municipal é obrigatório!")
                                   << "dbedt_cadastromun";
        QTest::newRow("endereço") << QStringList{end} << u(u"Campo Endereço é obrgatório!") << "dbedt_endereco";
        QTest::newRow("uf") << QStringList{uf} << u(u"Campo UF é obrigatório!") << "dbedt_uf";
        QTest::newRow("fone") << QStringList{fone} << u(u"Campo Fone é obrigatório!") << "dbedt_fone";
        QTest::newRow("responsável") << QStringList{resp} << u(u"Campo Responsável é obrigatório!")
                                     << "dbedt_responsavel";
        QTest::newRow("cnpj inválido") << QStringList{cnpj + QStringLiteral("40718265000146")} << u(u"CNPJ INVÁLIDO!")
                                       << "dbedt_cnpj";
        QTest::newRow("cnpj de outra unidade") << QStringList{cnpj + cnpj_valido}
                                               << u(u"Unidade Gestora ja cadastrada") << "dbedt_cnpj";
        // Both: the check digits are tested before the lookup (the unit registered with a wrong
        // CNPJ in init).
        QTest::newRow("cnpj inválido de outra unidade") << QStringList{cnpj + cnpj_errado} << u(u"CNPJ INVÁLIDO!")
                                                        << "dbedt_cnpj";
        QTest::newRow("bairro vazio passa") << QStringList{QStringLiteral("dbedt_bairro=")} << QString() << QString();
        // Several at once: every pair of neighbours in the order, each row dropping the first.
        QTest::newRow("todos vazios") << QStringList{cnpj, desc, mun, end, uf, fone, resp}
                                      << u(u"Campo Cnpj é obrigatório!") << "dbedt_cnpj";
        QTest::newRow("descrição antes do resto") << QStringList{desc, mun, end, uf, fone, resp}
                                                  << u(u"Campo Descrição é obrigatório!") << "dbedt_unidadegestora";
        QTest::newRow("município antes do endereço") << QStringList{mun, end, uf, fone, resp}
                                                     << u(u"Campo Cadastro Municipal é obrigatório!")
                                                     << "dbedt_cadastromun";
        QTest::newRow("endereço antes da uf") << QStringList{end, uf, fone, resp} << u(u"Campo Endereço é obrgatório!")
                                              << "dbedt_endereco";
        QTest::newRow("uf antes do fone") << QStringList{uf, fone, resp} << u(u"Campo UF é obrigatório!") << "dbedt_uf";
        QTest::newRow("fone antes do responsável") << QStringList{fone, resp} << u(u"Campo Fone é obrigatório!")
                                                   << "dbedt_fone";
        QTest::newRow("responsável antes do cnpj inválido")
            << QStringList{resp, cnpj + QStringLiteral("40718265000145")} << u(u"Campo Responsável é obrigatório!")
            << "dbedt_responsavel";
    }

    // Each test of the record, with its message and focus; nothing is written on a failure.
    void valida_unidade()
    {
        QFETCH(QStringList, mudancas);
        QFETCH(QString, mensagem);
        QFETCH(QString, foco);
        grava_unidade({cnpj_valido2, QStringLiteral("Outra"), QStringLiteral("3550308")});
        // Registering a unit not yet in the table.
        Tfrm_unidadesgestoras* cad = abre_cadastro(cnpj_valido2);
        clica(cad->btb_alterarunidade);
        for (const QString& m : mudancas) {
            const QString campo = m.section(QLatin1Char('='), 0, 0);
            if (campo != QStringLiteral("dbedt_cadastromun"))
                digita(cad->findChild<QLineEdit*>(campo), m.section(QLatin1Char('='), 1));
        }
        // Last: typing elsewhere shows the record's own municipality again.
        if (mudancas.join(QLatin1Char('|')).contains(QStringLiteral("dbedt_cadastromun=")))
            cad->dbedt_cadastromun->setCurrentIndex(-1);
        const QStringList antes = cadastro();
        if (!mensagem.isEmpty())
            dialogos_->espera_mensagem(mensagem);
        const bool ok = cad->grava_unidade_mostrada();
        QCOMPARE(ok, mensagem.isEmpty());
        if (ok) {
            QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Navegacao);
        } else {
            QCOMPARE(cadastro(), antes);
            QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Edicao);
            QCOMPARE(cad->focusWidget()->objectName(), foco);
            QCOMPARE(dialogos_->mostrados().last().dono.data(), cad);
        }
    }

    // With the new-unit marker every unit shows, and saving the first unchanged is refused.
    void nova_mostra_todas_e_recusa_cnpj_existente()
    {
        sessao().cnpj_unidade = marca_nova;
        frm_menu->habilita_menu();
        frm_menu->mn_dadosunidade->trigger();
        Tfrm_unidadesgestoras* cad = frm_unidadesgestoras;
        QCOMPARE(dados().qry_cadastro->RecordCount(), 2);
        clica(cad->btb_alterarunidade);
        dialogos_->espera_mensagem(QStringLiteral("Unidade Gestora ja cadastrada"));
        clica(cad->btb_gravarunidade);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Edicao);
    }

    // What the window selects follows the mode it is created with, whatever the session
    // holds then: a new unit shows every unit, the session's unit only the rows of its CNPJ.
    void modo_do_cadastro_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<bool>("nova");
        QTest::addColumn<int>("unidades");
        QTest::newRow("nova, sessao vazia") << QString() << true << 2;
        QTest::newRow("nova, sessao com unidade") << cnpj_valido << true << 2;
        QTest::newRow("da sessao, vazia") << QString() << false << 0;
        QTest::newRow("da sessao, com unidade") << cnpj_valido << false << 1;
        QTest::newRow("da sessao, marca") << marca_nova << false << 0;
    }
    void modo_do_cadastro()
    {
        QFETCH(QString, cnpj);
        QFETCH(bool, nova);
        QFETCH(int, unidades);
        sessao().cnpj_unidade = cnpj;
        const ModoCadastro modo = nova ? ModoCadastro::NovaUnidade : ModoCadastro::UnidadeDaSessao;
        QPointer<Tfrm_unidadesgestoras> cad = new Tfrm_unidadesgestoras(frm_menu, *frm_menu, dados(), sessao(), modo);
        QCOMPARE(dados().qry_cadastro->RecordCount(), unidades);
        delete cad.data();
    }

    // Nothing pending: every way out closes at once, with no question and whatever the CNPJ
    // field holds (empty, or a stored CNPJ that fails its check digits); only "Sair" gives the
    // main window's commands back.
    void fechar_sem_pendencia_data()
    {
        QTest::addColumn<QString>("unidade"); // the session's CNPJ when the window opens
        QTest::addColumn<bool>("pelo_sair");
        QTest::newRow("antes de qualquer unidade, Sair") << QString() << true;
        QTest::newRow("antes de qualquer unidade, caixa de fechar") << QString() << false;
        QTest::newRow("unidade com CNPJ errado, caixa de fechar") << cnpj_errado << false;
        QTest::newRow("nova unidade, Sair") << marca_nova << true;
    }

    void fechar_sem_pendencia()
    {
        QFETCH(QString, unidade);
        QFETCH(bool, pelo_sair);
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(unidade);
        QVERIFY(comandos_da_unidade_desabilitados());
        const QStringList antes = cadastro();
        sai(cad, pelo_sair);
        QVERIFY(!cad);
        QVERIFY(dialogos_->mostrados().isEmpty());
        QVERIFY(pelo_sair ? comandos_da_unidade_habilitados() : comandos_da_unidade_desabilitados());
        QCOMPARE(cadastro(), antes);
        QCOMPARE(sessao().cnpj_unidade, unidade);
    }

    // An insert or edit pending: every way out asks once; "Não" drops the record and the
    // window goes, leaving CADASTRO and the session's unit as they were (a CNPJ typed for a
    // new unit is not taken into the session), whatever the record holds.
    void nao_descarta_e_fecha_data()
    {
        QTest::addColumn<QString>("unidade"); // the session's CNPJ when the window opens
        QTest::addColumn<QString>("acao");    // the button that starts the record
        QTest::addColumn<QString>("cnpj");    // typed into the CNPJ field (empty: nothing)
        QTest::addColumn<bool>("pelo_sair");
        const QString nova = QStringLiteral("nova"), alterar = QStringLiteral("alterar");
        QTest::newRow("antes de qualquer unidade, Alterar Dados, Sair") << QString() << alterar << QString() << true;
        QTest::newRow("antes de qualquer unidade, Alterar Dados, caixa de fechar")
            << QString() << alterar << QString() << false;
        QTest::newRow("Nova Unidade sem nada digitado, Sair") << marca_nova << nova << QString() << true;
        QTest::newRow("Nova Unidade sem nada digitado, caixa de fechar") << marca_nova << nova << QString() << false;
        QTest::newRow("Nova Unidade com CNPJ não cadastrado, Sair") << marca_nova << nova << cnpj_valido2 << true;
        QTest::newRow("antes de qualquer unidade, CNPJ não cadastrado, caixa de fechar")
            << QString() << nova << cnpj_valido2 << false;
        QTest::newRow("Alterar Dados da unidade para CNPJ não cadastrado, Sair")
            << cnpj_valido << alterar << cnpj_valido2 << true;
        QTest::newRow("Alterar Dados da unidade, caixa de fechar") << cnpj_valido << alterar << QString() << false;
        QTest::newRow("Alterar Dados, CNPJ incompleto, caixa de fechar")
            << cnpj_valido << alterar << QStringLiteral("4071826") << false;
    }

    void nao_descarta_e_fecha()
    {
        QFETCH(QString, unidade);
        QFETCH(QString, acao);
        QFETCH(QString, cnpj);
        QFETCH(bool, pelo_sair);
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(unidade);
        const QStringList antes = cadastro();
        clica(acao == QStringLiteral("nova") ? cad->btb_novaunidade : cad->btb_alterarunidade);
        if (unidade.isEmpty() && acao == QStringLiteral("alterar")) {
            // On the empty selection "Alterar Dados" starts a new record carrying "A".
            QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
            QCOMPARE(dados().qry_cadastro->FieldByName(u"cad_status").AsString(), QStringLiteral("A"));
        }
        if (!cnpj.isEmpty())
            digita(cad->dbedt_cnpj, cnpj);
        digita(cad->dbedt_unidadegestora, QStringLiteral("Mudada"));

        dialogos_->responde_sim_nao(u"Deseja salvar as operações?", false);
        sai(cad, pelo_sair);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dialogos_->mostrados().size(), 1); // one question, also when "Sair" closes
        QVERIFY(!cad);
        QCOMPARE(cadastro(), antes);
        QCOMPARE(sessao().cnpj_unidade, unidade);
        const EstadoDataset estado = dados().qry_cadastro->State();
        QVERIFY(estado != EstadoDataset::Insercao && estado != EstadoDataset::Edicao);
        QVERIFY(pelo_sair ? comandos_da_unidade_habilitados() : comandos_da_unidade_desabilitados());
    }

    // "Sim" saves as "Gravar Alterações" does: a failed test shows its message and the window
    // stays with the record pending and the commands held back; a failure of the save shows in
    // the error box the same way; a record that passes is stored, its CNPJ becomes the
    // session's and the window goes.
    void sim_grava_data()
    {
        QTest::addColumn<bool>("pelo_sair");
        QTest::newRow("Sair") << true;
        QTest::newRow("caixa de fechar") << false;
    }

    void sim_grava()
    {
        QFETCH(bool, pelo_sair);
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(QString());
        const QStringList antes = cadastro();
        clica(cad->btb_novaunidade);
        digita(cad->dbedt_cnpj, cnpj_valido2);

        dialogos_->responde_sim_nao(u"Deseja salvar as operações?", true);
        dialogos_->espera_mensagem(u"Campo Descrição é obrigatório!");
        sai(cad, pelo_sair);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(cad && cad->isVisible());
        QCOMPARE(cad->focusWidget(), cad->dbedt_unidadegestora);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        QVERIFY(comandos_da_unidade_desabilitados());
        QCOMPARE(cadastro(), antes);
        QCOMPARE(sessao().cnpj_unidade, QString());

        preenche_unidade(cad, QStringLiteral("Escola Nova"));
        cad->dbedt_cnpj->define_texto_mascara(QStringLiteral("40718265 00306"));
        dialogos_->responde_sim_nao(u"Deseja salvar as operações?", true);
        dialogos_->espera_erro(QStringLiteral("' ' is not a valid integer value."));
        sai(cad, pelo_sair);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(cad && cad->isVisible());
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        QVERIFY(comandos_da_unidade_desabilitados());

        digita(cad->dbedt_cnpj, cnpj_valido2);
        dialogos_->responde_sim_nao(u"Deseja salvar as operações?", true);
        sai(cad, pelo_sair);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(!cad);
        QCOMPARE(cadastro(), antes + QStringList{cnpj_valido2 + QStringLiteral("|Escola Nova|N")});
        QCOMPARE(sessao().cnpj_unidade, cnpj_valido2);
        QVERIFY(pelo_sair ? comandos_da_unidade_habilitados() : comandos_da_unidade_desabilitados());
    }

    // With the real dialogs: "Sair" on a new unit with only its CNPJ typed asks once, over the
    // stay-on-top window; "Sim" gives the failed test's message, over the window too, and the
    // window stays with the commands held back.
    void sair_com_caixas_reais()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DialogosQt reais;
        cria_menu(reais);
        QVERIFY(QTest::qWaitForWindowActive(frm_menu));
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(QString());
        QVERIFY(QTest::qWaitForWindowActive(cad));
        QTest::qWait(20); // the activation's own events
        clica(cad->btb_novaunidade);
        digita(cad->dbedt_cnpj, cnpj_valido2);

        QList<CaixaVista> vistas;
        std::unique_ptr<QTimer> respostas(responde_caixas_reais(vistas, {QMessageBox::Yes, QMessageBox::Ok}));
        clica(cad->btb_sair);
        QTest::qWait(100);
        respostas.reset();
        QCOMPARE(vistas.size(), 2); // no box after those
        QCOMPARE(vistas[0].texto, u(u"Deseja salvar as operações?"));
        QCOMPARE(vistas[1].texto, u(u"Campo Descrição é obrigatório!"));
        for (const CaixaVista& v : vistas) {
            QCOMPARE(v.pai.data(), cad.data());
            QVERIFY(v.no_topo); // over a stay-on-top window
        }
        QVERIFY(cad && cad->isVisible());
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        QVERIFY(comandos_da_unidade_desabilitados());
        delete frm_menu.data(); // before the dialogs it holds go
    }

    // The registration window by keyboard alone: after the last field Tab reaches every
    // enabled button in turn (and leaves the last for the first field); Enter presses the
    // focused button; each button's Alt key presses it.
    void cadastro_pelo_teclado()
    {
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(cnpj_valido);
        cad->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(cad));
        auto tab_a_partir_do_municipio = [&](std::initializer_list<QWidget*> esperados) {
            cad->dbedt_cadastromun->setFocus();
            for (QWidget* w : esperados) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), w);
            }
        };
        tab_a_partir_do_municipio({cad->btb_novaunidade, cad->btb_alterarunidade, cad->btb_sair, cad->dbedt_cnpj});

        // Enter on the focused "Nova Unidade" starts a record; Alt+S asks about it.
        cad->btb_novaunidade->setFocus();
        QTest::keyClick(cad->btb_novaunidade, Qt::Key_Return);
        QCOMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        tab_a_partir_do_municipio({cad->btb_gravarunidade, cad->btb_sair});
        dialogos_->responde_sim_nao(u"Deseja salvar as operações?", false);
        // A button's Alt key presses it a moment later, as a click drawn on the screen.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!cad);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(comandos_da_unidade_habilitados());

        // Alt+A corrects the unit, Alt+G saves it, Alt+N starts a new one.
        cad = abre_cadastro(cnpj_valido);
        cad->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(cad));
        const QStringList antes = cadastro();
        QTest::keyClick(cad->dbedt_cnpj, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(dados().qry_cadastro->State(), EstadoDataset::Edicao);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(dados().qry_cadastro->State(), EstadoDataset::Navegacao);
        QCOMPARE(dialogos_->mostrados().size(), 1); // only the question above
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(dados().qry_cadastro->State(), EstadoDataset::Insercao);
        dados().qry_cadastro->Cancel();
        QCOMPARE(cadastro().size(), antes.size());
    }

    void escape_no_cadastro_data()
    {
        QTest::addColumn<QString>("acao"); // the button pressed before Escape ("" for none)
        QTest::addColumn<bool>("pergunta");
        QTest::newRow("nada pendente") << QString() << false;
        QTest::newRow("Nova Unidade pendente") << QStringLiteral("nova") << true;
        QTest::newRow("Alterar Dados pendente") << QStringLiteral("alterar") << true;
    }

    // Escape leaves as "Sair" does: at once with nothing pending, through the question with a
    // record pending ("Não" drops it), and gives the main window's commands back.
    void escape_no_cadastro()
    {
        QFETCH(QString, acao);
        QFETCH(bool, pergunta);
        QPointer<Tfrm_unidadesgestoras> cad = abre_cadastro(cnpj_valido);
        const QStringList antes = cadastro();
        if (!acao.isEmpty()) {
            clica(acao == QStringLiteral("nova") ? cad->btb_novaunidade : cad->btb_alterarunidade);
            digita(cad->dbedt_unidadegestora, QStringLiteral("Mudada"));
        }
        if (pergunta)
            dialogos_->responde_sim_nao(u"Deseja salvar as operações?", false);
        cad->dbedt_unidadegestora->setFocus();
        QTest::keyClick(cad->dbedt_unidadegestora, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dialogos_->mostrados().size(), pergunta ? 1 : 0);
        QVERIFY(!cad);
        QCOMPARE(cadastro(), antes);
        QVERIFY(comandos_da_unidade_habilitados());
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteUnidades teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_unidades.moc"
