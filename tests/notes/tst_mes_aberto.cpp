// Changing the open month while it has no note: the store's change (troca_mes_aberto) on a
// real database, with another desk saving a note at the same moment on the server, and the
// main window's "Alterar Mês Aberto..." with the month window, offscreen, with scripted
// dialogs.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "edit_mascara.h"
#include "frame_teste.h"
#include "massa_dados.h"
#include "sessao.h"
#include "troca_mes.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_mesref.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString unidade = u"40718265000144"_s;
const QString emitente = u"40718265000306"_s;

Tdm_dados& dados() { return frm_menu->dados(); }
Sessao& sessao() { return frm_menu->sessao(); }

void executa(const QString& sql, const QVariantList& valores = {}, const QSqlDatabase& db = {})
{
    QSqlQuery q(db.isValid() ? db : QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    for (const QVariant& v : valores)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// A note of the unit from the issuer, of month `mes` with sent state `gerado`.
teste::NotaTeste nota(const QString& mes, const QString& gerado, int numero)
{
    teste::NotaTeste n;
    n.unidade = unidade;
    n.emitente = emitente;
    n.mes = mes;
    n.gerado = gerado;
    n.nf = QString::number(numero);
    n.dt_processo = QDate(2026, 2, 10);
    n.dt_nf = QDate(2026, 2, 5);
    return n;
}

// A stored note "month|sent state" (number `numero`).
void guarda_nota(const QString& descricao, int numero)
{
    QCOMPARE(teste::guarda_nota(nota(descricao.section(u'|', 0, 0), descricao.section(u'|', 1, 1), numero)), QString());
}

void abre_mes(const QString& mes)
{
    executa(u"INSERT INTO referencias (cad_cd_cnpj, ref_mesreferencia) VALUES ('', ?)"_s, {mes});
}

// Every REFERENCIAS row as "month|unit|control", in the order entered.
QStringList referencias()
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    q.exec(u"SELECT ref_mesreferencia, cad_cd_cnpj, ref_controle FROM referencias ORDER BY ref_controle"_s);
    QStringList linhas;
    while (q.next())
        linhas << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    return linhas;
}

QStringList meses_abertos()
{
    QStringList meses;
    for (const QString& r : referencias())
        meses << r.section(u'|', 0, 0);
    return meses;
}

void clica(QPushButton* botao) { QTest::mouseClick(botao, Qt::LeftButton); }

void processa_exclusoes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Another desk (or program) does `sql` on the same database and ends.
void em_outra_estacao(const QString& sql, const QVariantList& valores, const teste::BancoTemporario& banco)
{
    {
        QSqlDatabase outra = teste::abre_outra_conexao(banco, u"outra_estacao"_s);
        QVERIFY(outra.isOpen());
        executa(sql, valores, outra);
    }
    QSqlDatabase::removeDatabase(u"outra_estacao"_s);
}

// Another desk stores `n` and ends.
void em_outra_estacao(const teste::NotaTeste& n, const teste::BancoTemporario& banco)
{
    {
        QSqlDatabase outra = teste::abre_outra_conexao(banco, u"outra_estacao"_s);
        QVERIFY(outra.isOpen());
        QCOMPARE(teste::guarda_nota(n, outra), QString());
    }
    QSqlDatabase::removeDatabase(u"outra_estacao"_s);
}

} // namespace

class TesteMesAberto : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    // "&Notas Fiscais" > "Alterar Mês Aberto...".
    Tfrm_mesref* altera_mes()
    {
        frm_menu->mn_alterames->trigger();
        return frm_mesref;
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        teste::abre_frame(*banco_, *dialogos_);
        // A unit started: the commands enabled and the summary shown.
        sessao().cnpj_unidade = unidade;
        frm_menu->define_painel_unidade(u"UNIDADE GESTORA:      Secretaria"_s);
        frm_menu->habilita_menu();
    }

    void cleanup()
    {
        delete frm_menu.data();
        processa_exclusoes();
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
    }

    void troca_data()
    {
        QTest::addColumn<QStringList>("abertos");  // REFERENCIAS before
        QTest::addColumn<QStringList>("notas");    // "month|sent state"
        QTest::addColumn<QString>("atual");
        QTest::addColumn<int>("resultado");        // TrocaMes::Resultado
        QTest::addColumn<qint64>("quantas");
        QTest::addColumn<QStringList>("depois");   // REFERENCIAS months after

        const int trocado = int(TrocaMes::Resultado::Trocado), com_notas = int(TrocaMes::Resultado::ComNotas),
                  nao_aberto = int(TrocaMes::Resultado::NaoAberto);
        const QStringList fev{u"022026"_s}, mar{u"032026"_s};
        QTest::newRow("sem notas") << fev << QStringList{} << u"022026"_s << trocado << qint64(0) << mar;
        QTest::newRow("notas de outros meses não contam")
            << fev << QStringList{u"012026|N"_s, u"012026|S"_s, u"032026|N"_s} << u"022026"_s << trocado << qint64(0)
            << mar;
        QTest::newRow("uma nota não enviada") << fev << QStringList{u"022026|N"_s} << u"022026"_s << com_notas
                                              << qint64(1) << fev;
        QTest::newRow("notas enviadas também") << fev << QStringList{u"022026|S"_s, u"022026|N"_s, u"022026|G"_s}
                                               << u"022026"_s << com_notas << qint64(3) << fev;
        QTest::newRow("nenhum mês aberto") << QStringList{} << QStringList{} << u"022026"_s << nao_aberto << qint64(0)
                                           << QStringList{};
        QTest::newRow("outro mês aberto") << QStringList{u"042026"_s} << QStringList{} << u"022026"_s << nao_aberto
                                          << qint64(0) << QStringList{u"042026"_s};
        QTest::newRow("texto com aspas") << QStringList{u"02'026"_s} << QStringList{} << u"02'026"_s << trocado
                                         << qint64(0) << mar;
    }

    // The open month changes only while it has no note, of any unit and sent state; the row
    // stays the same row (its control number and unit as they were).
    void troca()
    {
        QFETCH(QStringList, abertos);
        QFETCH(QStringList, notas);
        QFETCH(QString, atual);
        QFETCH(int, resultado);
        QFETCH(qint64, quantas);
        QFETCH(QStringList, depois);
        for (const QString& m : abertos)
            abre_mes(m);
        int numero = 1;
        for (const QString& n : notas)
            guarda_nota(n, numero++);
        const QStringList antes = referencias();

        const TrocaMes r = troca_mes_aberto(dados(), atual, u"032026"_s);
        QCOMPARE(int(r.resultado), resultado);
        QCOMPARE(r.notas, quantas);
        QCOMPARE(meses_abertos(), depois);
        if (r.resultado == TrocaMes::Resultado::Trocado)
            QCOMPARE(referencias().first().section(u'|', 1), antes.first().section(u'|', 1));
        else
            QCOMPARE(referencias(), antes);
    }

    // Two desks on one server: while the change runs, another desk is saving a note into the
    // month (its transaction holds the month's row, as the entry window's save does, and its
    // note is in but not committed). The change waits for that save to end, then finds the
    // note and changes nothing; the note stays in the month it was saved for.
    void nota_gravada_em_outra_estacao_durante_a_troca()
    {
        if (!banco_->servidor)
            QSKIP("o arquivo de banco de dados é de uma só estação");
        abre_mes(u"022026"_s);
        std::atomic<int> fase{0};
        QString erro;
        std::thread outra([&] {
            {
                QSqlDatabase db = teste::abre_outra_conexao(*banco_, u"outra_estacao"_s);
                QSqlQuery q(db);
                const bool ok = db.transaction()
                             && q.exec(u"SELECT 1 FROM referencias WHERE ref_mesreferencia = '022026' FOR SHARE"_s);
                if (!ok)
                    erro = q.lastError().text() + db.lastError().text();
                else
                    erro = teste::guarda_nota(nota(u"022026"_s, u"N"_s, 77), db);
                fase = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                fase = 2;
                if (erro.isEmpty() && !db.commit())
                    erro = db.lastError().text();
            }
            QSqlDatabase::removeDatabase(u"outra_estacao"_s);
        });
        while (fase == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TrocaMes r;
        const QString falha = teste::erro_de<ErroBanco>([&] { r = troca_mes_aberto(dados(), u"022026"_s, u"032026"_s); });
        const int fase_ao_fim = fase;
        outra.join();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        QCOMPARE(falha, QString());
        QCOMPARE(fase_ao_fim, 2); // it waited for the other desk
        QCOMPARE(int(r.resultado), int(TrocaMes::Resultado::ComNotas));
        QCOMPARE(r.notas, qint64(1));
        QCOMPARE(meses_abertos(), QStringList{u"022026"_s});
    }

    // "Alterar Mês Aberto..." on a month without notes: the month window, captioned for the
    // change and showing the open month, modal; a month typed in its place becomes the open
    // month (the same row), the session's and the summary's.
    void altera_o_mes_aberto()
    {
        abre_mes(u"022026"_s);
        const QStringList antes = referencias();
        QPointer<Tfrm_mesref> j = altera_mes();
        QVERIFY(j && j->isVisible());
        QCOMPARE(j->windowTitle(), u"Alterar Mês Aberto"_s);
        QCOMPARE(j->MaskEdit1->texto(), u"02/2026"_s);
        QCOMPARE(j->windowModality(), Qt::ApplicationModal);
        QVERIFY(dialogos_->mostrados().isEmpty());

        // The same command again only brings it forward.
        QCOMPARE(altera_mes(), j.data());
        QCOMPARE(frm_menu->findChildren<Tfrm_mesref*>().size(), 1);

        j->MaskEdit1->setFocus();
        j->MaskEdit1->selectAll();
        QTest::keyClicks(j->MaskEdit1, u"032026"_s);
        QTest::keyClick(j->MaskEdit1, Qt::Key_Return);
        processa_exclusoes();
        QVERIFY(!j);
        QVERIFY(dialogos_->mostrados().isEmpty());
        QCOMPARE(meses_abertos(), QStringList{u"032026"_s});
        QCOMPARE(referencias().first().section(u'|', 1), antes.first().section(u'|', 1));
        QCOMPARE(sessao().mes_referencia, u"032026"_s);
        QCOMPARE(frm_menu->lbl_resumo->text(), u"Mês aberto: 03/2026      Notas aguardando envio: 0"_s);
        QVERIFY(!frm_notas_inclusao); // no note entry opens

        // "Incluir Notas" works on the new month.
        clica(frm_menu->btb_abremes);
        QVERIFY(frm_notas_inclusao);
        QCOMPARE(frm_notas_inclusao->GroupBox2->title(), u"Notas Incluídas (03/2026)"_s);
    }

    void confirmar_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("enquanto_aberta"); // what another desk does meanwhile
        QTest::addColumn<QString>("mensagem");        // empty: none
        QTest::addColumn<bool>("fica_aberta");
        QTest::addColumn<QStringList>("depois");

        const QStringList fev{u"022026"_s};
        QTest::newRow("mês 13") << u"132026"_s << QString() << u"Referencia Inválida!"_s << true << fev;
        QTest::newRow("ano 2100") << u"012100"_s << QString() << u"Referencia Inválida!"_s << true << fev;
        QTest::newRow("só o mês") << u"03"_s << QString() << u"Referencia Inválida!"_s << true << fev;
        QTest::newRow("o mesmo mês") << u"022026"_s << QString() << QString() << false << fev;
        QTest::newRow("nota gravada em outra estação")
            << u"032026"_s << u"nota"_s << u"O mês aberto 02/2026 já tem 1 nota e não pode ser alterado."_s << false
            << fev;
        QTest::newRow("mês fechado em outra estação")
            << u"032026"_s << u"fecha"_s
            << u"O mês 02/2026 não está mais aberto: ele foi fechado ou alterado em outra estação. Nada foi alterado."_s
            << false << QStringList{};
    }

    // What "Confirmar" does in the change: a month that does not exist is refused and the
    // window stays; the change tests the notes again when it writes (a note stored since the
    // window opened, at another desk, stops it), and a month taken away meanwhile is said so.
    void confirmar()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, enquanto_aberta);
        QFETCH(QString, mensagem);
        QFETCH(bool, fica_aberta);
        QFETCH(QStringList, depois);
        abre_mes(u"022026"_s);
        sessao().mes_referencia = u"022026"_s;
        QPointer<Tfrm_mesref> j = altera_mes();
        QVERIFY(j);
        if (enquanto_aberta == u"nota")
            em_outra_estacao(nota(u"022026"_s, u"N"_s, 5), *banco_);
        else if (enquanto_aberta == u"fecha")
            em_outra_estacao(u"DELETE FROM referencias"_s, {}, *banco_);

        j->MaskEdit1->define_texto_mascara(digitado);
        if (!mensagem.isEmpty())
            dialogos_->espera_mensagem(mensagem);
        clica(j->btb_confirmar);
        processa_exclusoes();
        QCOMPARE(dialogos_->pendentes(), 0);
        if (!mensagem.isEmpty())
            QCOMPARE(dialogos_->mostrados().last().dono.data(), j.data());
        QCOMPARE(bool(j), fica_aberta);
        QCOMPARE(meses_abertos(), depois);
        QCOMPARE(sessao().mes_referencia, u"022026"_s);
    }

    void sem_janela_data()
    {
        QTest::addColumn<QStringList>("notas");
        QTest::addColumn<bool>("mes_aberto");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("nenhum mês aberto")
            << QStringList{} << false << u"Não há mês de referência aberto: abra o mês em \"Incluir Notas\"."_s;
        QTest::newRow("uma nota") << QStringList{u"022026|N"_s} << true
                                  << u"O mês aberto 02/2026 já tem 1 nota e não pode ser alterado."_s;
        QTest::newRow("notas enviadas e não enviadas")
            << QStringList{u"022026|S"_s, u"022026|N"_s, u"012026|N"_s} << true
            << u"O mês aberto 02/2026 já tem 2 notas e não pode ser alterado."_s;
    }

    // With no month open, or with notes in it, the command says so over the main window and
    // opens nothing.
    void sem_janela()
    {
        QFETCH(QStringList, notas);
        QFETCH(bool, mes_aberto);
        QFETCH(QString, mensagem);
        if (mes_aberto)
            abre_mes(u"022026"_s);
        int numero = 1;
        for (const QString& n : notas)
            guarda_nota(n, numero++);
        const QStringList antes = referencias();
        dialogos_->espera_mensagem(mensagem);
        QVERIFY(!altera_mes());
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dialogos_->mostrados().last().dono.data(), frm_menu.data());
        QVERIFY(!frm_mesref);
        QCOMPARE(referencias(), antes);
    }

    // The month window of "Incluir Notas" (no month open) stays what it is: the command only
    // brings it forward, and it still opens a month.
    void janela_de_incluir_notas_aberta()
    {
        clica(frm_menu->btb_abremes);
        QPointer<Tfrm_mesref> j = frm_mesref;
        QVERIFY(j && j->mes_aberto().isEmpty());
        QCOMPARE(altera_mes(), j.data());
        QVERIFY(dialogos_->mostrados().isEmpty());
        QCOMPARE(j->windowTitle(), u"Digite o Mês de Referência"_s);
        j->MaskEdit1->define_texto_mascara(u"052026"_s);
        clica(j->btb_confirmar);
        QCOMPARE(meses_abertos(), QStringList{u"052026"_s});
        QVERIFY(frm_notas_inclusao);
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteMesAberto teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_mes_aberto.moc"
