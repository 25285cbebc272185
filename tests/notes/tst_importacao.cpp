// "Importar XML de Notas...": files and folders chosen through the scripted dialogs, the
// review window offscreen through its real class, on a real database in a temporary program
// folder; every invoice file is written here.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "edit_mascara.h"
#include "frame_teste.h"
#include "locale_orve.h"
#include "massa_dados.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_importa_xml.h"
#include "un_frm_menu.h"
#include "un_splash.h"
#include "xml_notas.h"

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A note of issuer 33009911002506 another way stored meanwhile: only its number, sent state
// and month are set, the other columns left empty.
void guarda_emitida(const QString& nf, const QString& gerado, const QString& mes = QStringLiteral(""))
{
    NotaTeste n = NotaTeste::vazia();
    n.nf = nf;
    n.emitente = u"33009911002506"_s;
    n.gerado = gerado;
    n.mes = mes;
    QCOMPARE(guarda_nota(n), QString());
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
        j->edt_dtprocesso->setFocus();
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
        guarda_emitida(u"303"_s, u"S"_s, u"042024"_s);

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
        dialogos_->espera_mensagem(u"Linha 1 ("_s + pasta_->filePath(u"n1.xml"_s) + u"): Campo Data do Processo não preenchido"_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes);

        j->edt_dtprocesso->setFocus();
        QTest::keyClicks(j->edt_dtprocesso, u"31022024"_s);
        dialogos_->espera_mensagem(u"Linha 1 ("_s + pasta_->filePath(u"n1.xml"_s)
                                   + u"): Campo Data do Processo com data inválida: \"31/02/2024\""_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes);

        j->edt_dtprocesso->limpa();
        j->edt_dtprocesso->setFocus();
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
        guarda_emitida(u"4"_s, u"N"_s);
        dialogos_->espera_mensagem(u"4 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(notas_guardadas(), antes + 5);
        QCOMPARE(estado(j, u"n4.xml"_s), u"Já incluída: pelo número e CNPJ"_s);
    }

    // Escape leaves the window as "&Sair" does; while notes read are not stored it asks
    // first, "Não" (the default) keeps the window and its notes, "Sim" drops them.
    void escape_pergunta_antes_de_perder_as_notas()
    {
        grava(u"n1.xml"_s, nfe(1).xml());
        QPointer<Tfrm_importa_xml> j = importa({pasta_->path()});
        QVERIFY(j);
        QCOMPARE(j->importacao().prontas(), 1);
        const QString pergunta = u"As notas lidas ainda não foram gravadas. Deseja sair sem gravá-las?"_s;
        frm_menu->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_menu));
        frm_menu->mdi->setActiveSubWindow(j);
        j->edt_processo->setFocus();
        dialogos_->responde_sim_nao(pergunta, false, BotaoPadrao::Nao);
        QTest::keyClick(j->edt_processo, Qt::Key_Escape);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(j && j->isVisible());
        QCOMPARE(j->importacao().prontas(), 1);
        dialogos_->responde_sim_nao(pergunta, true, BotaoPadrao::Nao);
        QTest::keyClick(j->edt_processo, Qt::Key_Escape);
        QCOMPARE(dialogos_->pendentes(), 0);
        QTRY_VERIFY(!j || !j->isVisible());
        QCOMPARE(notas_guardadas(), 0);

        // With nothing read to lose, no question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grava(u"n1.xml"_s, QByteArrayLiteral("isto nao e xml"));
        j = importa({pasta_->path()});
        QVERIFY(j);
        QCOMPARE(j->importacao().prontas(), 0);
        frm_menu->mdi->setActiveSubWindow(j);
        j->edt_processo->setFocus();
        const auto mostrados = dialogos_->mostrados().size();
        QTest::keyClick(j->edt_processo, Qt::Key_Escape);
        QTRY_VERIFY(!j || !j->isVisible());
        QCOMPARE(dialogos_->mostrados().size(), mostrados);
    }

    // The process date is typed as the entry window's dates are, through the date mask:
    // "26112026" is 26/11/2026.
    void data_do_processo_com_a_mascara()
    {
        grava(u"n.xml"_s, nfe(1).xml());
        Tfrm_importa_xml* j = importa({pasta_->filePath(u"n.xml"_s)});
        QVERIFY(j);
        QCOMPARE(j->edt_dtprocesso->mascara(), u"!99/99/9999;1;_"_s);
        processo_do_lote(j, u"P-7"_s, u"26112026"_s);
        QCOMPARE(j->edt_dtprocesso->texto(), u"26/11/2026"_s);
        dialogos_->espera_mensagem(u"1 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(consulta(QStringLiteral("SELECT mov_dt_processo FROM MOVIMENTO")).toString(), u"2026-11-26"_s);
    }

    // A file that holds two notes (and one whose protocol is of another note) is listed with
    // its reason and nothing of it is stored, however the save is asked for.
    void arquivo_com_duas_notas_nada_gravado()
    {
        const QByteArray boa = nfe(1).xml();
        NfeTeste outra = nfe(2);
        outra.valor = u"999999.99"_s;
        const QByteArray segunda = outra.xml().mid(outra.xml().indexOf("<NFe "));
        QByteArray duas = boa;
        duas.insert(duas.indexOf("</NFe>") + 6, segunda.left(segunda.indexOf("</NFe>") + 6));
        grava(u"duas.xml"_s, duas);
        QByteArray outro_protocolo = nfe(3).xml();
        outro_protocolo.replace("<chNFe>" + nfe(3).chave().toLatin1(), "<chNFe>" + nfe(4).chave().toLatin1());
        grava(u"protocolo.xml"_s, outro_protocolo);
        Tfrm_importa_xml* j = importa({pasta_->path()});
        QVERIFY(j);
        QVERIFY(estado(j, u"duas.xml"_s).startsWith(u"Não lida: mais de uma nota no arquivo"_s));
        QVERIFY(estado(j, u"protocolo.xml"_s).startsWith(u"Não lida: o protocolo de autorização é de outra nota"_s));
        processo_do_lote(j, u"P-1"_s, u"01/06/2024"_s);
        dialogos_->espera_mensagem(u"Nenhuma nota pronta para gravar."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_guardadas(), 0);
    }

    // A note date outside the month of the note's key gets the entry window's question: "Sim"
    // stops the save with nothing stored and opens the row's date to be corrected; "Não" keeps
    // the date.
    void data_fora_do_mes_da_chave()
    {
        NfeTeste junho = nfe(1);
        junho.dh_emissao = u"2024-06-02T10:00:00-03:00"_s;
        grava(u"a.xml"_s, junho.xml());
        Tfrm_importa_xml* j = importa({pasta_->filePath(u"a.xml"_s)});
        QVERIFY(j);
        QCOMPARE(estado(j, u"a.xml"_s), u"Pronta"_s);
        processo_do_lote(j, u"P-3"_s, u"03/06/2024"_s);
        const QString pergunta = u"A Data da N.F. (02/06/2024) não é do mês de emissão da Chave de Acesso (05/2024). Deseja corrigir?"_s;
        dialogos_->responde_sim_nao(pergunta, true);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_guardadas(), 0);
        QCOMPARE(j->grade_notas->currentIndex(), j->modelo->index(0, ModeloImportacao::Data));
        auto* edit = qobject_cast<EditMascara*>(QApplication::focusWidget());
        QVERIFY(edit && j->grade_notas->isAncestorOf(edit));
        QCOMPARE(edit->mascara(), u"!99/99/9999;1;_"_s);
        // A text that is no date is refused, naming the field; the row keeps its date.
        edit->selectAll();
        QTest::keyClicks(edit, u"31052024"_s);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTRY_COMPARE(j->modelo->index(0, ModeloImportacao::Data).data().toString(), u"31/05/2024"_s);
        dialogos_->espera_mensagem(u"Campo Data da N.F. com data inválida: \"31/13/2024\""_s);
        QVERIFY(!j->modelo->setData(j->modelo->index(0, ModeloImportacao::Data), u"31/13/2024"_s));
        QCOMPARE(j->modelo->index(0, ModeloImportacao::Data).data().toString(), u"31/05/2024"_s);
        // Corrected into the key's month: stored with no question.
        dialogos_->espera_mensagem(u"1 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(consulta(QStringLiteral("SELECT mov_dt_notaf FROM MOVIMENTO")).toString(), u"2024-05-31"_s);

        // "Não": stored with the date of the file.
        consulta(QStringLiteral("DELETE FROM MOVIMENTO"));
        j->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        j = importa({pasta_->filePath(u"a.xml"_s)});
        QVERIFY(j);
        processo_do_lote(j, u"P-3"_s, u"03/06/2024"_s);
        dialogos_->responde_sim_nao(pergunta, false).espera_mensagem(u"1 notas gravadas no mês 05/2024."_s);
        QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(consulta(QStringLiteral("SELECT mov_dt_notaf FROM MOVIMENTO")).toString(), u"2024-06-02"_s);
    }

    // A named pipe chosen in the file dialog: the window reads on, the row says why it was
    // not read. (A helper opens the pipe's other end over and over, so that an open that
    // waited would come back, and read nothing.)
    void pipe_escolhido_no_dialogo()
    {
        const QString fifo = pasta_->filePath(u"nota.xml"_s);
        teste::PipeCutucado pipe(fifo);
        QVERIFY(pipe.criado());
        grava(u"boa.xml"_s, nfe(1).xml());
        Tfrm_importa_xml* j = importa({fifo, pasta_->filePath(u"boa.xml"_s)});
        pipe.para();
        QVERIFY(j);
        QVERIFY(!j->lendo());
        QCOMPARE(estado(j, u"nota.xml"_s), u"Não lida: não é um arquivo comum (é um pipe, um dispositivo ou um socket): não foi lido"_s);
        QCOMPARE(estado(j, u"boa.xml"_s), u"Pronta"_s);
    }

    // Every refusal the import shows, of a file or of a save, is in Portuguese: no text of the
    // system, of Qt or of ours in English reaches the clerk.
    void recusas_em_portugues()
    {
        // Files refused for every reason the reading has.
        QByteArray boa = nfe(1).xml();
        grava(u"r/vazio.xml"_s, {});
        grava(u"r/truncado.xml"_s, boa.left(300));
        grava(u"r/malformado.xml"_s, QByteArray(boa).replace("</nNF>", "</nNf>"));
        grava(u"r/dtd.xml"_s, "<!DOCTYPE a><a/>");
        grava(u"r/html.xml"_s, "<html/>");
        grava(u"r/codificacao.xml"_s, QByteArray(boa).replace("encoding=\"UTF-8\"", "encoding=\"x-nada\""));
        grava(u"r/grande.xml"_s, QByteArray(3 * 1024 * 1024, ' '));
        grava(u"r/sem-leitura.xml"_s, boa);
        QFile(pasta_->filePath(u"r/sem-leitura.xml"_s)).setPermissions(QFileDevice::Permissions());
        QVERIFY(QFile::link(pasta_->filePath(u"r/laco.xml"_s), pasta_->filePath(u"r/laco.xml"_s)));
        QCOMPARE(::mkfifo(QFile::encodeName(pasta_->filePath(u"r/pipe.xml"_s)).constData(), 0600), 0);
        QByteArray duas = boa;
        duas.insert(duas.indexOf("</NFe>") + 6, boa.mid(boa.indexOf("<NFe "), boa.indexOf("</NFe>") + 6 - boa.indexOf("<NFe ")));
        grava(u"r/duas.xml"_s, duas);
        NfeTeste cpf = nfe(5);
        cpf.serie = u"920"_s;
        grava(u"r/cpf.xml"_s, cpf.xml());
        NfeTeste negada = nfe(6);
        negada.situacao = u"302"_s;
        grava(u"r/negada.xml"_s, negada.xml());
        NfeTeste ie = nfe(7);
        ie.inscricao = u"12345678901234"_s;
        grava(u"r/ie.xml"_s, ie.xml());
        grava(u"r/servico.xml"_s, NfseTeste().xml());
        grava(u"r/repetida.xml"_s, nfe(8).xml());
        grava(u"r/repetida2.xml"_s, nfe(8).xml());
        grava(u"r/guardada.xml"_s, nfe(9).xml());
        guarda_emitida(u"9"_s, u"N"_s);
        // A folder's walk gives its regular files; the others are chosen one by one.
        const QStringList escolhidos{pasta_->filePath(u"r"_s), pasta_->filePath(u"r/nao-existe.xml"_s),
                                     pasta_->filePath(u"r/laco.xml"_s), pasta_->filePath(u"r/pipe.xml"_s)};
        QStringList textos;
        {
            Tfrm_importa_xml* j = importa(escolhidos);
            QVERIFY(j);
            for (const LinhaImportacao& l : j->importacao().linhas())
                textos << ImportacaoNotas::texto_estado(l);
            j->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Refused saves: each field left empty or wrong, a registration not accepted, the month
        // closed meanwhile, nothing ready, a cell typed wrong.
        grava(u"s/n.xml"_s, nfe(20).xml());
        Tfrm_importa_xml* j = importa({pasta_->filePath(u"s/n.xml"_s)});
        QVERIFY(j);
        const auto salva = [&] {
            dialogos_->espera(TipoDialogo::Mensagem);
            QTest::mouseClick(j->btb_gravar, Qt::LeftButton);
        };
        salva(); // nothing typed
        j->edt_processo->setText(u"P"_s);
        emit j->edt_processo->textEdited(j->edt_processo->text());
        salva(); // no date
        j->edt_dtprocesso->setFocus();
        QTest::keyClicks(j->edt_dtprocesso, u"3102"_s);
        salva(); // half a date
        j->edt_dtprocesso->limpa();
        QTest::keyClicks(j->edt_dtprocesso, u"31022024"_s);
        salva(); // no such date
        j->edt_dtprocesso->limpa();
        QTest::keyClicks(j->edt_dtprocesso, u"01062024"_s);
        QVERIFY(j->modelo->setData(j->modelo->index(0, ModeloImportacao::Inscricao), u"12345678901234"_s));
        QVERIFY(j->modelo->setData(j->modelo->index(0, ModeloImportacao::AceitaInscricao), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(j->modelo->setData(j->modelo->index(0, ModeloImportacao::AceitaInscricao), Qt::Unchecked, Qt::CheckStateRole));
        salva(); // a registration that fails and is not accepted
        QVERIFY(j->modelo->setData(j->modelo->index(0, ModeloImportacao::Inscricao), u"12345678901231"_s));
        QVERIFY(j->modelo->setData(j->modelo->index(0, ModeloImportacao::Processo), u"P-1"_s));
        dialogos_->espera(TipoDialogo::Mensagem);
        QVERIFY(!j->modelo->setData(j->modelo->index(0, ModeloImportacao::Data), u"99/99/2024"_s));
        consulta(QStringLiteral("DELETE FROM REFERENCIAS"));
        salva(); // the month closed meanwhile
        guarda_emitida(u"20"_s, u"N"_s);
        salva(); // nothing ready (stored meanwhile)
        QCOMPARE(dialogos_->pendentes(), 0);
        for (const auto& m : dialogos_->mostrados())
            if (m.tipo == TipoDialogo::Mensagem || m.tipo == TipoDialogo::Erro)
                textos << m.texto;
        QVERIFY(textos.size() >= 25);
        // English words that Portuguese does not use: the texts of the system's and Qt's
        // errors, and the conversion errors of the program's own types.
        static const QRegularExpression ingles(
            QStringLiteral("\\b(is|not|the|of|valid|invalid|no such|file|directory|permission|denied|too|many|levels|symbolic|"
                           "links|error|failed|unable|cannot|could|date|value|empty|truncated|large|open)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList em_ingles;
        for (const QString& t : textos) {
            // File names (the import names each file) are the clerk's, not text of ours.
            QString sem_caminhos = t;
            sem_caminhos.remove(QRegularExpression(QStringLiteral("\\(/[^)]*\\)")));
            if (ingles.match(sem_caminhos).hasMatch())
                em_ingles << t;
        }
        QVERIFY2(em_ingles.isEmpty(), qPrintable(em_ingles.join(u'\n')));
    }

    // The window grows with its frame: maximised, the grid takes the room; the columns fit
    // their values.
    void janela_cresce_com_a_moldura()
    {
        for (int i = 1; i <= 3; ++i)
            grava(QStringLiteral("n%1.xml").arg(i), nfe(i).xml());
        Tfrm_importa_xml* j = importa({pasta_->path()});
        QVERIFY(j);
        QMdiArea* area = frm_menu->area_mdi();
        QVERIFY(area);
        frm_menu->resize(1366, 768);
        QTRY_VERIFY(area->width() > 1000);
        j->showNormal();
        QCoreApplication::processEvents();
        const QSize antes = j->grade_notas->size();
        j->showMaximized();
        QTRY_VERIFY(j->isMaximized());
        QTRY_VERIFY2(j->grade_notas->width() > antes.width() + 200 && j->grade_notas->height() > antes.height() + 100,
                     qPrintable(u"%1x%2 -> %3x%4"_s.arg(antes.width()).arg(antes.height()).arg(j->grade_notas->width())
                                    .arg(j->grade_notas->height())));
        QTRY_VERIFY(j->grade_notas->width() > area->width() - 100);
        const QFontMetrics medida(j->grade_notas->font());
        for (int c = ModeloImportacao::Arquivo; c < ModeloImportacao::Colunas; ++c)
            for (int r = 0; r < j->modelo->rowCount(); ++r) {
                const QString texto = j->modelo->index(r, c).data().toString();
                QVERIFY2(medida.horizontalAdvance(texto) + 6 <= j->grade_notas->columnWidth(c),
                         qPrintable(u"%1: %2 em %3"_s.arg(c).arg(texto).arg(j->grade_notas->columnWidth(c))));
            }
    }

    // Qt's own file dialog, as the program opens it, speaks Portuguese: its labels, its
    // columns, the type of a folder ("Pasta", not "Folder"), and a file's date as the program
    // writes dates (not in the system's locale: the tests run in C, with English months).
    void dialogo_de_arquivos_em_portugues()
    {
        QDir(pasta_->path()).mkdir(u"subpasta"_s);
        grava(u"nota.xml"_s, nfe(1).xml());
        QStringList textos;
        QStringList titulos;
        QMap<QString, QStringList> linhas; // name -> the row's texts as the view shows them
        QTimer::singleShot(0, [&] {
            auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialogo)
                return;
            dialogo->setDirectory(pasta_->path());
            auto* vista = dialogo->findChild<QTreeView*>();
            if (vista) {
                // The folder is read in the background: its rows come a little later.
                const auto le = [&] {
                    linhas.clear();
                    const QAbstractItemModel* m = vista->model();
                    const QModelIndex raiz = vista->rootIndex();
                    for (int r = 0; r < m->rowCount(raiz); ++r) {
                        QStringList celulas;
                        for (int c = 0; c < m->columnCount(raiz); ++c)
                            celulas << m->index(r, c, raiz).data().toString();
                        linhas.insert(celulas.value(0), celulas);
                    }
                };
                for (int i = 0; i < 500 && (linhas.value(u"subpasta"_s).value(2).isEmpty()
                                            || linhas.value(u"nota.xml"_s).value(3).isEmpty());
                     ++i) {
                    QTest::qWait(10);
                    le();
                }
                for (int c = 0; c < vista->model()->columnCount(); ++c)
                    titulos << vista->model()->headerData(c, Qt::Horizontal).toString();
            }
            for (const QLabel* l : dialogo->findChildren<QLabel*>())
                textos << l->text();
            dialogo->reject();
        });
        DialogosQt reais;
        QVERIFY(reais.arquivos_ou_pasta(titulo, u"Notas fiscais eletrônicas (*.xml *.XML);;Todos os arquivos (*)"_s).isEmpty());
        QCOMPARE(linhas.value(u"subpasta"_s).value(2), u"Pasta"_s);
        QCOMPARE(linhas.value(u"nota.xml"_s).value(3),
                 locale_orve().toString(QFileInfo(pasta_->filePath(u"nota.xml"_s)).lastModified(), QLocale::ShortFormat));
        QCOMPARE(linhas.value(u"nota.xml"_s).value(1),
                 locale_orve().formattedDataSize(QFileInfo(pasta_->filePath(u"nota.xml"_s)).size()));
        QCOMPARE(titulos, (QStringList{u"Nome"_s, u"Tamanho"_s, u"Tipo"_s, u"Data de modificação"_s}));
        QVERIFY2(textos.contains(u"Arquivos do tipo:"_s), qPrintable(textos.join(u'|')));
        QVERIFY2(textos.contains(u"Procurar em:"_s), qPrintable(textos.join(u'|')));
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
        // Stopped as soon as the first rows show up.
        QObject::connect(j->modelo, &QAbstractItemModel::rowsInserted, j,
                         [j] { QTest::mouseClick(j->btb_cancelar_leitura, Qt::LeftButton); });
        QTRY_VERIFY(!j->lendo());
        QVERIFY(j->importacao().lidos() > 0);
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
