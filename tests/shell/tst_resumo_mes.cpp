// The main window's summary of the working month (the open month and the notes waiting to be
// sent), offscreen, through the real windows that change it, on a real database.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "configuracao_motor.h"
#include "controles_vinculados.h"
#include "dialogos_roteirizados.h"
#include "frame_teste.h"
#include "edit_mascara.h"
#include "locale_orve.h"
#include "massa_dados.h"
#include "paradox.h"
#include "estrutura_tabelas.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_frm_sele.h"
#include "un_mesref.h"
#include "un_splash.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace orve;

namespace {

const QString unidade = QStringLiteral("40718265000144");
const QString emitente = QStringLiteral("40718265000306");

const QString sem_mes = QStringLiteral("Nenhum mês aberto      Notas aguardando envio: %1");
const QString com_mes = QStringLiteral("Mês aberto: %1      Notas aguardando envio: %2");

void executa(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    for (const QVariant& v : valores)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// A stored note of month `mes` with sent state `gerado`.
void guarda_nota(const QString& numero, const QString& mes, const QString& gerado)
{
    teste::NotaTeste n;
    n.unidade = unidade;
    n.emitente = emitente;
    n.mes = mes;
    n.gerado = gerado;
    n.nf = numero;
    n.dt_processo = QDate(2024, 3, 10);
    n.dt_nf = QDate(2024, 3, 5);
    QCOMPARE(teste::guarda_nota(n), QString());
}

void digita(QLineEdit* edit, const QString& texto)
{
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->home(false);
    QTest::keyClicks(edit, texto);
}

// Gives a top-level window the keyboard, as the user's click on it does.
void ativa(QWidget* janela)
{
    // Activations still queued from the clicks that opened it come first.
    QTest::qWait(50);
    janela->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(janela));
}

void clica(QPushButton* botao) { QTest::mouseClick(botao, Qt::LeftButton); }

void processa_exclusoes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

class TesteResumoMes : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    static AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }
    static QLabel* resumo() { return frm_menu->lbl_resumo; }

    // The unit confirmed and started through the confirmation window, as the user does.
    void inicia_unidade()
    {
        frm_menu->abre_login();
        Tfrm_login* login = frm_login;
        ativa(login);
        digita(login->mskedt_cnpj, unidade);
        clica(login->btb_confirmar);
        QVERIFY(!frm_menu->painel(2).isEmpty());
        QVERIFY2(resumo()->isHidden(), "confirmed but not started yet");
        dialogos_->espera(TipoDialogo::AvisoSimNao);
        clica(login->btb_iniciarsistema);
        QVERIFY(frm_menu->btb_abremes->isEnabled());
        processa_exclusoes();
        ativa(frm_menu);
    }

private slots:
    void initTestCase() { QLocale::setDefault(locale_orve()); }

    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        teste::abre_frame(*banco_, *dialogos_);
        executa(QStringLiteral("INSERT INTO CADASTRO (cad_cd_cnpj, cad_dc_unidade, cad_dc_endereco, cad_dc_bairro, "
                               "cad_sg_uf, cad_nr_fone, cad_nm_responsável, cad_cd_municipio, cad_status) "
                               "VALUES (?, 'Secretaria', 'Rua A', 'Centro', 'SP', '1133334444', 'Maria', '3550308', 'N')"),
                {unidade});
    }

    void cleanup()
    {
        delete frm_menu.data();
        processa_exclusoes();
        banco_.reset();
        app().define_dialogos(nullptr);
        QCOMPARE(dialogos_->pendentes(), 0);
        dialogos_.reset();
    }

    // Hidden until a unit is started; then the open month and the unsent notes of every unit
    // and month (sent ones left out); hidden again by "Efetuar Login".
    void aparece_com_a_unidade_iniciada()
    {
        guarda_nota(QStringLiteral("1"), QStringLiteral("022024"), QStringLiteral("N"));
        guarda_nota(QStringLiteral("2"), QStringLiteral("012024"), QStringLiteral("N"));
        guarda_nota(QStringLiteral("3"), QStringLiteral("012024"), QStringLiteral("S"));
        QVERIFY(resumo()->isHidden());
        // The registration window's "Sair" gives the commands back with no unit confirmed.
        frm_menu->habilita_menu();
        QVERIFY(resumo()->isHidden());

        inicia_unidade();
        QVERIFY(resumo()->isVisible());
        QCOMPARE(resumo()->text(), sem_mes.arg(2));

        frm_menu->mn_login->trigger();
        QVERIFY(resumo()->isHidden());
    }

    // The summary follows the month through the real windows: a month opened, a note saved, a
    // note deleted in the listing, the month closed onto the diskette folder.
    void acompanha_o_mes()
    {
        guarda_nota(QStringLiteral("1"), QStringLiteral("022024"), QStringLiteral("N"));
        inicia_unidade();
        QCOMPARE(resumo()->text(), sem_mes.arg(1));

        // "Incluir Notas": the month window, month 03/2024.
        clica(frm_menu->btb_abremes);
        Tfrm_mesref* mes = frm_mesref;
        QVERIFY(mes);
        ativa(mes);
        digita(mes->MaskEdit1, QStringLiteral("032024"));
        clica(mes->btb_confirmar);
        QTRY_COMPARE(resumo()->text(), com_mes.arg(QStringLiteral("03/2024")).arg(1));

        // One note typed and saved in the entry window, which stays open.
        Tfrm_notas_inclusao* j = frm_notas_inclusao;
        QVERIFY(j);
        processa_exclusoes();
        ativa(frm_menu);
        clica(j->btb_inserirnf);
        const std::pair<QLineEdit*, QString> campos[] = {
            {j->dbedt_cgcemitente, emitente}, {j->dbedt_insces, QStringLiteral("12345678901231")},
            {j->dbedt_nrproc, QStringLiteral("P-9")}, {j->dbedt_nrnf, QStringLiteral("77")},
            {j->dbedt_vlnf, QStringLiteral("10,00")}, {j->dbedt_dtnf, QStringLiteral("05032024")},
            {j->dbedt_dtproc, QStringLiteral("10032024")}};
        for (const auto& [edit, texto] : campos)
            digita(edit, texto);
        j->DBCheckBox1->setFocus();
        clica(j->BitBtn1);
        QTRY_COMPARE(resumo()->text(), com_mes.arg(QStringLiteral("03/2024")).arg(2));
        j->close();
        processa_exclusoes();

        // One note deleted from the listing of unsent notes.
        frm_menu->ControleGeral1->trigger();
        Tfrm_sele_notas* listagem = frm_sele_notas;
        QVERIFY(listagem);
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true);
        clica(listagem->BitBtn2);
        QTRY_COMPARE(resumo()->text(), com_mes.arg(QStringLiteral("03/2024")).arg(1));
        listagem->close();
        processa_exclusoes();

        // "Finalizar Mês" onto a folder of the test: no month open, nothing waiting.
        QTemporaryDir disquete;
        guarda_pasta_disquete(disquete.path());
        const QString saida = banco_->pasta.arquivo(QStringLiteral("saida"));
        QVERIFY(QDir().mkpath(saida));
        TabelaParadox::criar(saida + QStringLiteral("/cadastro.DB"), estrutura_saida_cadastro());
        TabelaParadox::criar(saida + QStringLiteral("/movimento.DB"), estrutura_saida_movimento());
        dialogos_->responde_sim_nao(u"Deseja Continuar com o processo de fechamento de mês?", true)
            .responde_ok_cancelar(u"Insira um disco formatado no drive A: e presione OK\r\r"
                                  u"Todos os arquivos do disquete serão apagados",
                                  true)
            .responde_formatacao(QDir::cleanPath(disquete.path()), disquete.path())
            .espera_mensagem(QStringLiteral("Disco formatado com sucesso."))
            .espera_mensagem(QStringLiteral("Dados Gerados com Sucesso!"));
        clica(frm_menu->btb_fechames);
        QCOMPARE(resumo()->text(), sem_mes.arg(0));
    }

    // A write by another program (a second connection) shows at the next tick of the clock.
    void segue_gravacao_de_outro_programa()
    {
        inicia_unidade();
        QCOMPARE(resumo()->text(), sem_mes.arg(0));
        {
            QSqlDatabase outro = teste::abre_outra_conexao(*banco_, QStringLiteral("outro"));
            QVERIFY(outro.isOpen());
            QSqlQuery q(outro);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '112023')")));
            outro.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outro"));
        QTRY_COMPARE(resumo()->text(), com_mes.arg(QStringLiteral("11/2023")).arg(0));
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteResumoMes teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_resumo_mes.moc"
