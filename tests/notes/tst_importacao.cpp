// "Importar XML de Notas...": files and folders chosen through the scripted dialogs, the
// review window offscreen through its real class, on a real database in a temporary program
// folder; every invoice file is written here.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "frame_teste.h"
#include "locale_orve.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_importa_xml.h"
#include "un_frm_menu.h"
#include "un_splash.h"
#include "xml_notas.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString unidade = QStringLiteral("40718265000144");
const QString titulo = QStringLiteral("Importar XML de Notas");

QSqlDatabase banco() { return QSqlDatabase::database(QString::fromLatin1(nome_banco)); }

QVariant consulta(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(banco());
    if (!q.prepare(sql))
        qWarning() << q.lastError().text();
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.next() ? q.value(0) : QVariant();
}

int notas_guardadas() { return consulta(QStringLiteral("SELECT count(*) FROM MOVIMENTO")).toInt(); }

// The NF-e number i (nine positions), from a valid issuer.
NfeTeste nfe(int i)
{
    NfeTeste n;
    n.numero = QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
    n.codigo = QStringLiteral("%1").arg(10000000 + i);
    return n;
}

} // namespace

class TesteImportacao : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;
    std::unique_ptr<QTemporaryDir> pasta_;

    AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    void grava(const QString& nome, const QByteArray& conteudo)
    {
        QDir().mkpath(QFileInfo(pasta_->filePath(nome)).path());
        QFile f(pasta_->filePath(nome));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }

    // The command, answered with `escolhidos`; the review once every file is read.
    Tfrm_importa_xml* importa(const QStringList& escolhidos)
    {
        dialogos_->responde_arquivos(titulo, escolhidos);
        frm_menu->ImportarXML1->trigger();
        Tfrm_importa_xml* j = frm_importa_xml;
        if (!j)
            return nullptr;
        QSignalSpy lida(j, &Tfrm_importa_xml::leituraConcluida);
        if (j->lendo() && !lida.wait(20000))
            return nullptr;
        return j;
    }

    QString estado(Tfrm_importa_xml* j, const QString& arquivo)
    {
        for (const LinhaImportacao& l : j->importacao().linhas())
            if (l.nota.arquivo.endsWith(arquivo))
                return ImportacaoNotas::texto_estado(l);
        return u"(sem linha)"_s;
    }

    int linha_de(Tfrm_importa_xml* j, const QString& arquivo)
    {
        const auto& linhas = j->importacao().linhas();
        for (size_t i = 0; i < linhas.size(); ++i)
            if (linhas[i].nota.arquivo.endsWith(arquivo))
                return static_cast<int>(i);
        return -1;
    }

    static void processo_do_lote(Tfrm_importa_xml* j, const QString& numero, const QString& data)
    {
        j->edt_processo->setFocus();
        QTest::keyClicks(j->edt_processo, numero);
        QTest::keyClicks(j->edt_dtprocesso, data);
    }

private slots:
    void initTestCase() { QLocale::setDefault(locale_orve()); }

    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        pasta_ = std::make_unique<QTemporaryDir>();
        teste::abre_frame(*banco_, *dialogos_);
        frm_menu->sessao().cnpj_unidade = unidade;
        frm_menu->habilita_menu();
        consulta(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '052024')"));
    }

    void cleanup()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
        pasta_.reset();
    }

    // A folder of 200 invoices becomes 200 notes of the open month in one save; the files that
    // are not ready are listed with their reason and not stored.
    void pasta_de_duzentas_notas()
    {
        for (int i = 1; i <= 200; ++i)
            grava(QStringLiteral("lote/nfe-%1.xml").arg(i, 3, 10, QLatin1Char('0')), nfe(i).xml());
        grava(u"lote/repetida.xml"_s, nfe(7).xml());
        NfeTeste negada = nfe(300);
        negada.situacao = u"302"_s;
        grava(u"lote/negada.xml"_s, negada.xml());
        grava(u"lote/truncada.xml"_s, nfe(301).xml().left(900));
        grava(u"lote/hostil.xml"_s, "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><NFe>&x;</NFe>");
        NfeTeste ie_ruim = nfe(302);
        ie_ruim.inscricao = u"12345678901234"_s;
        grava(u"lote/ie.xml"_s, ie_ruim.xml());
        grava(u"lote/servico.xml"_s, NfseTeste().xml());
        grava(u"lote/leiame.txt"_s, "não é nota");
        NfeTeste guardada = nfe(303);
        grava(u"lote/guardada.xml"_s, guardada.xml());
        consulta(QStringLiteral("INSERT INTO MOVIMENTO (mov_nr_nf, mov_cd_cnpj, mov_tp_gerado, mov_dt_referencia) "
                                "VALUES ('303', '33009911002506', 'S', '042024')"));

        Tfrm_importa_xml* j = importa({pasta_->filePath(u"lote"_s)});
        QVERIFY(j);
        QVERIFY(!frm_menu->mn_notasfiscais->isEnabled()); // the unit commands wait
        QCOMPARE(j->modelo->rowCount(), 207);
        QCOMPARE(estado(j, u"nfe-001.xml"_s), u"Pronta"_s);
        QCOMPARE(estado(j, u"repetida.xml"_s), u"Repetida no lote: igual à linha 11"_s);
        QCOMPARE(estado(j, u"negada.xml"_s), u"Não autorizada: cStat 302"_s);
        QCOMPARE(estado(j, u"truncada.xml"_s), u"Não lida: arquivo incompleto (truncado)"_s);
        QVERIFY(estado(j, u"hostil.xml"_s).contains(u"DTD"_s));
        QCOMPARE(estado(j, u"ie.xml"_s), u"Inscrição Estadual inválida: marque para aceitar"_s);
        QCOMPARE(estado(j, u"servico.xml"_s), u"NFS-e sem Inscrição Estadual: digite-a"_s);
        QCOMPARE(estado(j, u"guardada.xml"_s), u"Já incluída: pelo número e CNPJ"_s);
        QCOMPARE(j->importacao().prontas(), 200);

        const int antes = notas_guardadas();
        processo_do_lote(j, u"PROC-2024/77"_s, u"03/06/2024"_s);
        dialogos_->espera_mensagem(u"200 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_guardadas(), antes + 200);
        QCOMPARE(consulta(QStringLiteral("SELECT count(*) FROM MOVIMENTO WHERE mov_dt_referencia = '052024' AND "
                                         "cad_cd_cnpj = ? AND mov_nr_processo = 'PROC-2024/77' AND mov_dt_processo = "
                                         "'2024-06-03' AND mov_dt_notaf = '2024-05-30' AND mov_vl_valor = 1234.56 AND "
                                         "mov_tp_gerado = 'N' AND mov_tp_retificadora = 'N' AND Mov_cd_validade = '' AND "
                                         "mov_nr_inscricao = '12345678901231'"),
                          {unidade})
                     .toInt(),
                 200);
        QCOMPARE(consulta(QStringLiteral("SELECT mov_cd_chave FROM MOVIMENTO WHERE mov_nr_nf = '7'")).toString(),
                 nfe(7).chave());
        QCOMPARE(estado(j, u"nfe-200.xml"_s), u"Gravada"_s);
        QCOMPARE(estado(j, u"repetida.xml"_s), u"Repetida no lote: igual à linha 11"_s);

        // A second save finds nothing new; reading the same folder again finds them stored.
        dialogos_->espera_mensagem(u"Nenhuma nota pronta para gravar."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        j->close();
        QVERIFY(frm_menu->mn_notasfiscais->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        j = importa({pasta_->filePath(u"lote/nfe-010.xml"_s)});
        QVERIFY(j);
        QCOMPARE(estado(j, u"nfe-010.xml"_s), u"Já incluída: pela chave de acesso"_s);
    }

    // A note of the batch stored meanwhile (another desk, the entry window) stops the save at
    // its row, and nothing of the batch is stored; an empty process date stops it as the
    // entry window's save does.
    void tudo_ou_nada()
    {
        for (int i = 1; i <= 5; ++i)
            grava(QStringLiteral("n%1.xml").arg(i), nfe(i).xml());
        Tfrm_importa_xml* j = importa({pasta_->path()});
        QVERIFY(j);
        QCOMPARE(j->importacao().prontas(), 5);
        const int antes = notas_guardadas();

        j->edt_processo->setText(u"P-1"_s);
        emit j->edt_processo->textEdited(j->edt_processo->text());
        dialogos_->espera_mensagem(u"Linha 1 ("_s + pasta_->filePath(u"n1.xml"_s) + u"): Todos os Campos Devem ser preenchidos!"_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes);

        QTest::keyClicks(j->edt_dtprocesso, u"31/02/2024"_s);
        dialogos_->espera_mensagem(u"Linha 1 ("_s + pasta_->filePath(u"n1.xml"_s) + u"): '31/02/2024' is not a valid date"_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes);

        j->edt_dtprocesso->clear();
        QTest::keyClicks(j->edt_dtprocesso, u"01/06/2024"_s);
        // The store refuses the third row: the two before it are taken back.
        QCOMPARE(teste::falha_no_banco(QStringLiteral("MOVIMENTO"), QStringLiteral("INSERT"), QStringLiteral("NEW.mov_nr_nf = '3'")),
                 QString());
        dialogos_->espera(TipoDialogo::Erro);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(dialogos_->textos().constLast().contains(u"disco cheio"_s));
        QCOMPARE(notas_guardadas(), antes);
        QCOMPARE(estado(j, u"n1.xml"_s), u"Pronta"_s);
        teste::tira_falha_no_banco(QStringLiteral("MOVIMENTO"));

        // A note of the batch stored meanwhile is found at the save and left out.
        consulta(QStringLiteral("INSERT INTO MOVIMENTO (mov_nr_nf, mov_cd_cnpj, mov_tp_gerado) VALUES ('4', "
                                "'33009911002506', 'N')"));
        dialogos_->espera_mensagem(u"4 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes + 5);
        QCOMPARE(estado(j, u"n4.xml"_s), u"Já incluída: pelo número e CNPJ"_s);
    }

    // The clerk types the registration of a service invoice; a registration that fails its
    // check is stored only when accepted, with the flag the entry window sets.
    void correcao_da_inscricao()
    {
        grava(u"servico.xml"_s, NfseTeste().xml());
        Tfrm_importa_xml* j = importa({pasta_->filePath(u"servico.xml"_s)});
        QVERIFY(j);
        const int linha = linha_de(j, u"servico.xml"_s);
        QVERIFY(j->modelo->setData(j->modelo->index(linha, ModeloImportacao::Inscricao), u"ISENTO"_s));
        QCOMPARE(estado(j, u"servico.xml"_s), u"Inscrição Estadual inválida: marque para aceitar"_s);
        QCOMPARE(j->importacao().prontas(), 0);
        QVERIFY(j->modelo->setData(j->modelo->index(linha, ModeloImportacao::AceitaInscricao), Qt::Checked,
                                   Qt::CheckStateRole));
        QCOMPARE(j->importacao().prontas(), 1);
        processo_do_lote(j, u"P-9"_s, u"11/05/2024"_s);
        dialogos_->espera_mensagem(u"1 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(consulta(QStringLiteral("SELECT mov_nr_inscricao || '|' || Mov_cd_validade || '|' || mov_nr_nf || '|' || "
                                         "mov_vl_valor || '|' || mov_dt_notaf FROM MOVIMENTO"))
                     .toString(),
                 // The file keeps the value as a binary number, the server as its decimal.
                 teste::no_servidor() ? u"ISENTO|S|1234|850|2024-05-10"_s : u"ISENTO|S|1234|850.0|2024-05-10"_s);
    }

    // Without an open month the command says so and asks for no file; giving up the file
    // choice opens nothing.
    void sem_mes_ou_sem_arquivos()
    {
        dialogos_->responde_arquivos(titulo, {});
        frm_menu->ImportarXML1->trigger();
        QVERIFY(!frm_importa_xml);
        consulta(QStringLiteral("DELETE FROM REFERENCIAS"));
        dialogos_->espera_mensagem(
            u"Não há mês de referência aberto: abra o mês em \"Incluir Notas\" antes de importar as notas."_s);
        frm_menu->ImportarXML1->trigger();
        QVERIFY(!frm_importa_xml);
        QCOMPARE(dialogos_->pendentes(), 0);
    }

    // A large batch is read behind the progress bar; stopping it keeps the rows read and
    // leaves the rest out.
    void parar_a_leitura()
    {
        for (int i = 1; i <= 3000; ++i)
            grava(QStringLiteral("g/%1.xml").arg(i, 4, 10, QLatin1Char('0')), nfe(i).xml());
        dialogos_->responde_arquivos(titulo, {pasta_->filePath(u"g"_s)});
        frm_menu->ImportarXML1->trigger();
        Tfrm_importa_xml* j = frm_importa_xml;
        QVERIFY(j && j->lendo());
        QTRY_VERIFY(j->importacao().lidos() > 0);
        QTest::mouseClick(j->btb_cancelar_leitura, Qt::LeftButton);
        QVERIFY(!j->lendo());
        const int lidos = j->importacao().lidos();
        QVERIFY2(lidos < 3000, qPrintable(QString::number(lidos)));
        QCOMPARE(j->importacao().total(), lidos);
        QCOMPARE(j->modelo->rowCount(), lidos);
        QCOMPARE(j->barra_progresso->value(), lidos);
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteImportacao teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_importacao.moc"
