// The note listing window, offscreen, on a real database in a temporary program folder, with
// scripted dialogs, opened from the main window's "&Controle Geral".
#include "apoio_listagem.h"
#include "apoio_testes.h"
#include "aplicacao_orve.h"
#include "dialogos_roteirizados.h"
#include "un_dm_dados.h"
#include "un_frm_edicao.h"
#include "un_frm_menu.h"
#include "un_frm_sele.h"
#include "un_qr_nota.h"
#include "edit_mascara.h"
#include "un_splash.h"
#include "progresso_tarefa.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace orve;
using namespace orve::teste;
using namespace Qt::StringLiterals;

namespace {

void processa_exclusoes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The note numbers of MOVIMENTO, in insertion order.
QStringList notas_gravadas()
{
    Dataset ds(QString::fromLatin1(nome_banco), QStringLiteral("conferencia"));
    ds.setTableName(QStringLiteral("movimento"));
    ds.Open();
    QStringList nfs;
    for (ds.First(); !ds.Eof(); ds.Next())
        nfs << ds.FieldByName(u"mov_nr_nf").AsString();
    return nfs;
}

} // namespace

class TesteListagem : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    bool comandos(bool habilitados) const
    {
        const QList<bool> estados = {frm_menu->btb_abremes->isEnabled(), frm_menu->btb_fechames->isEnabled(),
                                     frm_menu->mn_dadosunidade->isEnabled(),
                                     frm_menu->mn_notasfiscais->menuAction()->isEnabled()};
        return estados == QList<bool>{habilitados, habilitados, habilitados, habilitados};
    }

    Tfrm_sele_notas* abre_listagem()
    {
        frm_menu->ControleGeral1->trigger();
        return frm_sele_notas;
    }

    // The note numbers the listing's grid shows, top to bottom.
    static QStringList listadas(Tfrm_sele_notas* l)
    {
        const QAbstractItemModel* m = l->dbgrid_movimento_atual->model();
        QStringList nfs;
        for (int i = 0; i < m->rowCount(); ++i)
            nfs << m->data(m->index(i, 1)).toString();
        return nfs;
    }

    // The note numbers of a CSV export of the listing, top to bottom.
    QStringList exportadas(Tfrm_sele_notas* l)
    {
        const QString csv = banco_->pasta.arquivo(QStringLiteral("ordem.csv"));
        if (!l->exporta(csv))
            return {QStringLiteral("(não exportou)")};
        QFile f(csv);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(não abriu)")};
        QStringList nfs;
        const QList<QByteArray> linhas = f.readAll().split('\n');
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const QList<QByteArray> campos = linhas[i].split(';');
            if (campos.size() > 1)
                nfs << QString::fromUtf8(campos[1]).remove(u'"');
        }
        return nfs;
    }

    // Clicks the grid's row `linha`, as the user selects a note.
    static void seleciona(Tfrm_sele_notas* l, int linha)
    {
        QTableView* g = l->dbgrid_movimento_atual;
        const QRect r = g->visualRect(g->model()->index(linha, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        app().define_dialogos(dialogos_.get());
        new Tfrm_menu(*dialogos_, banco_->pasta.caminho(), Tempos::sem_espera(), [] { return QDateTime(); });
        delete frm_splash.data();
        banco_->abre();
        frm_menu->define_dados(*banco_->dm);
        frm_menu->show();
        frm_menu->habilita_menu(); // a unit has been confirmed

        // Unsent notes of two units and several months, sent ones ("S" and "G") among them.
        NotaTeste n;
        n.nf = QStringLiteral("N1");
        grava_nota(n);
        n.nf = QStringLiteral("S1");
        n.gerado = QStringLiteral("S");
        grava_nota(n);
        n.nf = QStringLiteral("N2");
        n.gerado = QStringLiteral("N");
        n.unidade = QStringLiteral("40718265000306");
        n.mes = QStringLiteral("042024");
        grava_nota(n);
        n.nf = QStringLiteral("G1");
        n.gerado = QStringLiteral("G");
        grava_nota(n);
        n.nf = QStringLiteral("N3");
        n.gerado = QStringLiteral("N");
        n.mes = QStringLiteral("122023");
        grava_nota(n);
        // A row stored without a sent state (a correction started on an empty month list):
        // neither unsent nor sent.
        n.nf = QStringLiteral("E1");
        n.gerado = QString();
        grava_nota(n);
    }

    void cleanup()
    {
        delete frm_menu.data();
        processa_exclusoes();
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
    }

    // Every unsent note of every unit and month; both note buttons on; the unit commands held.
    void abre_com_as_nao_enviadas()
    {
        Tfrm_sele_notas* l = abre_listagem();
        QVERIFY(l);
        QCOMPARE(l->windowTitle(), QStringLiteral("Listagem de Notas Fiscais"));
        QCOMPARE(l->GroupBox1->title(), QStringLiteral("Notas Fiscais (Não Enviadas)"));
        QVERIFY(l->RadioButton2->isChecked());
        QCOMPARE(listadas(l), (QStringList{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}));
        QVERIFY(l->BitBtn1->isEnabled());
        QVERIFY(l->BitBtn2->isEnabled());
        QVERIFY(comandos(false));

        // The columns, and each value in its display form (currency, short date).
        const QAbstractItemModel* m = l->dbgrid_movimento_atual->model();
        QStringList titulos, linha;
        for (int c = 0; c < m->columnCount(); ++c) {
            titulos << m->headerData(c, Qt::Horizontal).toString();
            linha << m->data(m->index(0, c)).toString().replace(QChar(0xA0), QLatin1Char(' '));
        }
        QCOMPARE(titulos, (QStringList{QStringLiteral("CNPJ"), QStringLiteral("Nº. Nota F."), QStringLiteral("Valor Nota F."),
                                       QStringLiteral("Data Nota F."), QStringLiteral("Retificadora?"),
                                       QStringLiteral("Insc. Estadual"), QStringLiteral("Nº. Processo")}));
        QCOMPARE(linha, (QStringList{QStringLiteral("11222333000181"), QStringLiteral("N1"), QStringLiteral("R$ 1.234,50"),
                                     QStringLiteral("15/03/2024"), QStringLiteral("N"), QStringLiteral("110042490114"),
                                     QStringLiteral("P-N1")}));
    }

    // "Enviadas" lists "S" and "G" and holds the two buttons; "Não Enviadas" brings the first
    // view back under its second caption.
    void troca_de_vista()
    {
        Tfrm_sele_notas* l = abre_listagem();
        QTest::mouseClick(l->RadioButton1, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(l->RadioButton1->isChecked());
        QCOMPARE(l->GroupBox1->title(), QStringLiteral("Notas Fiscais (Enviadas)"));
        QCOMPARE(listadas(l), (QStringList{QStringLiteral("S1"), QStringLiteral("G1")}));
        QVERIFY(!l->BitBtn1->isEnabled());
        QVERIFY(!l->BitBtn2->isEnabled());

        QTest::mouseClick(l->RadioButton2, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(l->GroupBox1->title(), QStringLiteral("Notas Fiscais (Não enviadas)"));
        QCOMPARE(listadas(l), (QStringList{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}));
        QVERIFY(l->BitBtn1->isEnabled());
        QVERIFY(l->BitBtn2->isEnabled());
    }

    // The question first; only Yes deletes, and only the selected note.
    void excluir_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QStringList>("restam");
        QTest::newRow("não") << false
                             << QStringList{QStringLiteral("N1"), QStringLiteral("S1"), QStringLiteral("N2"),
                                            QStringLiteral("G1"), QStringLiteral("N3"), QStringLiteral("E1")};
        QTest::newRow("sim") << true
                             << QStringList{QStringLiteral("N1"), QStringLiteral("S1"), QStringLiteral("G1"),
                                            QStringLiteral("N3"), QStringLiteral("E1")};
    }

    void excluir()
    {
        QFETCH(bool, sim);
        QFETCH(QStringList, restam);
        Tfrm_sele_notas* l = abre_listagem();
        seleciona(l, 1); // N2
        // "Não" is what Enter answers.
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", sim, BotaoPadrao::Nao);
        QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_gravadas(), restam);
        QCOMPARE(listadas(l), restam.filter(QRegularExpression(QStringLiteral("^N"))));
    }

    void excluir_nota_que_mudou_data()
    {
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QStringList>("restam");
        const QStringList todas{u"N1"_s, u"S1"_s, u"N2"_s, u"G1"_s, u"N3"_s, u"E1"_s};
        QTest::newRow("enviada por outro programa") << u"outra"_s << u"Esta nota já foi enviada e não pode ser excluída."_s
                                                    << todas;
        QTest::newRow("enviada pelo fechamento deste") << u"fechamento"_s
                                                       << u"Esta nota já foi enviada e não pode ser excluída."_s << todas;
        QTest::newRow("excluída por outro programa")
            << u"excluida"_s << u"Esta nota não existe mais: foi excluída em outra janela ou estação."_s
            << QStringList{u"S1"_s, u"N2"_s, u"G1"_s, u"N3"_s, u"E1"_s};
    }

    // The listing read its notes; then the note chosen was sent (a close at another desk or
    // program, or this program's own marking) or deleted elsewhere. Deleting it is refused with
    // a message; nothing else is deleted, and the listing is read again.
    void excluir_nota_que_mudou()
    {
        QFETCH(QString, mudanca);
        QFETCH(QString, mensagem);
        QFETCH(QStringList, restam);
        Tfrm_sele_notas* l = abre_listagem();
        QCOMPARE(listadas(l), (QStringList{u"N1"_s, u"N2"_s, u"N3"_s}));
        seleciona(l, 0); // N1
        if (mudanca == u"fechamento") {
            banco_->dm->qry_mov_tornagerado.ExecSQL();
        } else {
            {
                QSqlDatabase outra = abre_outra_conexao(*banco_, u"outra"_s);
                QSqlQuery q(outra);
                QVERIFY2(q.exec(mudanca == u"outra"_s ? u"UPDATE movimento SET mov_tp_gerado = 'S' WHERE mov_nr_nf = 'N1'"_s
                                                      : u"DELETE FROM movimento WHERE mov_nr_nf = 'N1'"_s),
                         qPrintable(q.lastError().text()));
            }
            QSqlDatabase::removeDatabase(u"outra"_s);
        }
        QCOMPARE(listadas(l), (QStringList{u"N1"_s, u"N2"_s, u"N3"_s})); // as read before
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true, BotaoPadrao::Nao);
        dialogos_->espera_mensagem(mensagem);
        QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_gravadas(), restam);
        QCOMPARE(listadas(l), (mudanca == u"fechamento" ? QStringList() : QStringList{u"N2"_s, u"N3"_s}));
        if (mudanca != u"excluida") {
            QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
            QVERIFY(q.exec(u"SELECT mov_tp_gerado FROM movimento WHERE mov_nr_nf = 'N1'"_s) && q.next());
            QCOMPARE(q.value(0).toString(), u"S"_s);
        }
    }

    // "&Controle Geral" brings the living listing forward; closing it gives the commands back
    // and frees it with its report; the next one is new.
    void uma_listagem_por_vez()
    {
        QPointer<Tfrm_sele_notas> l = abre_listagem();
        QCOMPARE(abre_listagem(), l.data());
        dialogos_->espera_impressao();
        l->BitBtn3->click();
        QPointer<Tqr_nota> relatorio = l->relatorio();
        QVERIFY(relatorio);
        QTest::mouseClick(l->BitBtn5, Qt::LeftButton);
        QVERIFY(comandos(true));
        processa_exclusoes();
        QVERIFY(!l);
        QVERIFY(!relatorio);
        Tfrm_sele_notas* nova = abre_listagem();
        QVERIFY(nova);
        QVERIFY(comandos(false));
    }

    // "Modificar Dados" hides the listing and shows the correction window, which the listing
    // owns; closing it gives the commands back and leaves the listing hidden and alive.
    void modificar_dados()
    {
        QPointer<Tfrm_sele_notas> l = abre_listagem();
        QTest::mouseClick(l->BitBtn1, Qt::LeftButton);
        QPointer<Tfrm_notas_edicao> edicao = frm_notas_edicao;
        QVERIFY(edicao);
        QVERIFY(!l->isVisible());
        QVERIFY(edicao->isVisible());
        QCOMPARE(edicao->windowTitle(), QStringLiteral("Correção de Notas Não Enviadas"));
        QCOMPARE(edicao->mdiArea(), frm_menu->area_mdi());
        QVERIFY(comandos(false));

        edicao->close();
        processa_exclusoes();
        QVERIFY(!edicao);
        QVERIFY(comandos(true));
        QVERIFY(l);
        QVERIFY(!l->isVisible());

        // A second correction window, closed with the listing that owns it.
        QCOMPARE(abre_listagem(), l.data());
        QTest::mouseClick(l->BitBtn1, Qt::LeftButton);
        edicao = frm_notas_edicao;
        QVERIFY(edicao);
        delete l.data();
        QVERIFY(!edicao);
    }

    // A hidden listing is alive: "&Controle Geral" shows it again in its view, without holding
    // the commands back anew, and with the notes as they are now: one sent meanwhile (a month
    // close while it was hidden) has left the unsent view and can't be deleted from it.
    void listagem_escondida_volta_como_estava()
    {
        QPointer<Tfrm_sele_notas> l = abre_listagem();
        l->hide();
        frm_menu->habilita_menu();
        processa_exclusoes();
        ComandoAtualizacao(QString::fromLatin1(nome_banco),
                           QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'S' WHERE mov_nr_nf = 'N1'"))
            .ExecSQL();
        QCOMPARE(abre_listagem(), l.data());
        QVERIFY(l->isVisible());
        QVERIFY(comandos(true));
        QCOMPARE(l->GroupBox1->title(), QStringLiteral("Notas Fiscais (Não Enviadas)"));
        QCOMPARE(listadas(l), (QStringList{QStringLiteral("N2"), QStringLiteral("N3")}));
    }

    // The preview shows the report of the view chosen: with "Enviadas", the sent notes only;
    // the report is made once and reused.
    void visualizar_mostra_a_vista_escolhida()
    {
        Tfrm_sele_notas* l = abre_listagem();
        QTest::mouseClick(l->RadioButton1, Qt::LeftButton, {}, QPoint(5, 8));
        dialogos_->espera_impressao(QStringLiteral("Relatório Sintético de Notas do Sistema"));
        QTest::mouseClick(l->BitBtn3, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QPointer<Tqr_nota> relatorio = l->relatorio();
        const QString texto = pdftotext(dialogos_->mostrados().constLast().impressao);
        QVERIFY(texto.contains(QStringLiteral("S1")));
        QVERIFY(texto.contains(QStringLiteral("G1")));
        for (const char* nf : {"N1", "N2", "N3"})
            QVERIFY2(!texto.contains(QString::fromLatin1(nf)), nf);
        QCOMPARE(dialogos_->mostrados().constLast().dono.data(), l);

        dialogos_->espera_impressao();
        QTest::mouseClick(l->BitBtn3, Qt::LeftButton);
        QCOMPARE(l->relatorio(), relatorio.data());
    }

    // An issuer with an alphanumeric CNPJ is listed and reported with its letters as stored.
    void emitente_alfanumerico_na_listagem_e_no_relatorio()
    {
        NotaTeste n;
        n.nf = QStringLiteral("A1");
        n.emitente = QStringLiteral("12ABC34501DE35");
        grava_nota(n);
        Tfrm_sele_notas* l = abre_listagem();
        const QAbstractItemModel* m = l->dbgrid_movimento_atual->model();
        const int linha = static_cast<int>(listadas(l).indexOf(QStringLiteral("A1")));
        QVERIFY(linha >= 0);
        QCOMPARE(m->data(m->index(linha, 0)).toString(), QStringLiteral("12ABC34501DE35"));

        dialogos_->espera_impressao(QStringLiteral("Relatório Sintético de Notas do Sistema"));
        QTest::mouseClick(l->BitBtn3, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        const QString texto = pdftotext(dialogos_->mostrados().constLast().impressao);
        QVERIFY2(texto.contains(QStringLiteral("12ABC34501DE35")), qPrintable(texto));
    }

    // "Imprimir" on a printer: the report of the current view, every page.
    void imprimir_na_impressora()
    {
        Tfrm_sele_notas* l = abre_listagem();
        const QString pdf = banco_->pasta.arquivo(QStringLiteral("impressora.pdf"));
        l->define_impressora([pdf] {
            auto impressora = std::make_unique<QPrinter>(QPrinter::HighResolution);
            impressora->setOutputFormat(QPrinter::PdfFormat);
            impressora->setOutputFileName(pdf);
            return impressora;
        });
        QTest::mouseClick(l->BitBtn4, Qt::LeftButton);
        const QString texto = pdftotext(pdf);
        for (const char* nf : {"N1", "N2", "N3"})
            QVERIFY2(texto.contains(QString::fromLatin1(nf)), nf);
        QVERIFY(!texto.contains(QStringLiteral("S1")));
        QVERIFY(texto.contains(QStringLiteral("Relatório Sintético de Notas do Sistema")));
    }

    // With no printer installed "Imprimir" offers a PDF file instead: No, or no file chosen,
    // writes nothing; a path that can't be written is reported and nothing is lost; a good
    // one gets the report.
    void imprimir_sem_impressora_data()
    {
        QTest::addColumn<bool>("aceita");
        QTest::addColumn<QString>("arquivo"); // relative to the test folder; empty: no choice
        QTest::addColumn<QString>("gravado");  // the file expected, empty when none
        QTest::addColumn<bool>("falha");
        QTest::newRow("não") << false << QString() << QString() << false;
        QTest::newRow("desistiu do arquivo") << true << QString() << QString() << false;
        QTest::newRow("pasta inexistente") << true << QStringLiteral("nao/existe/r.pdf") << QString() << true;
        QTest::newRow("arquivo") << true << QStringLiteral("notas.pdf") << QStringLiteral("notas.pdf") << false;
        QTest::newRow("sem extensão") << true << QStringLiteral("notas") << QStringLiteral("notas.pdf") << false;
    }

    void imprimir_sem_impressora()
    {
        QFETCH(bool, aceita);
        QFETCH(QString, arquivo);
        QFETCH(QString, gravado);
        QFETCH(bool, falha);
        Tfrm_sele_notas* l = abre_listagem();
        l->define_impressora([] { return std::unique_ptr<QPrinter>(); });
        dialogos_->responde_sim_nao(u"Não há impressora instalada.\rDeseja salvar o relatório em um arquivo PDF?", aceita);
        const QString caminho = arquivo.isEmpty() ? QString() : banco_->pasta.arquivo(arquivo);
        if (aceita)
            dialogos_->responde_arquivo(QStringLiteral("Salvar Relatório em PDF"), caminho);
        if (falha)
            dialogos_->espera(TipoDialogo::Erro);
        else if (!gravado.isEmpty())
            dialogos_->espera_mensagem(QStringLiteral("Relatório salvo em \"%1\".").arg(banco_->pasta.arquivo(gravado)));
        QTest::mouseClick(l->BitBtn4, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        if (falha)
            QVERIFY2(dialogos_->mostrados().constLast().texto.contains(caminho),
                     qPrintable(dialogos_->mostrados().constLast().texto));
        const QStringList pdfs = QDir(banco_->pasta.caminho()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(pdfs, gravado.isEmpty() ? QStringList() : QStringList{gravado});
        if (!gravado.isEmpty())
            QVERIFY(pdftotext(banco_->pasta.arquivo(gravado)).contains(QStringLiteral("N3")));
        QVERIFY(l->isVisible());
    }

    // Deleting with an empty list: the question, then the store's error in the error box; the
    // listing goes on working.
    void excluir_com_a_lista_vazia()
    {
        Tfrm_sele_notas* l = abre_listagem();
        for (int i = 0; i < 3; ++i) {
            dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true);
            QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        }
        QCOMPARE(listadas(l), QStringList());
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true);
        dialogos_->espera(TipoDialogo::Erro);
        QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas_gravadas(), (QStringList{QStringLiteral("S1"), QStringLiteral("G1"), QStringLiteral("E1")}));
        // An empty view previews as one page with the header.
        dialogos_->espera_impressao();
        QTest::mouseClick(l->BitBtn3, Qt::LeftButton);
        const QString texto = pdftotext(dialogos_->mostrados().constLast().impressao);
        QCOMPARE(texto.count(QLatin1Char('\f')), 1);
        QVERIFY(texto.contains(QStringLiteral("Relatório Sintético de Notas do Sistema")));
    }

    // Two more unsent notes with their own issuer, value and month, beside those of init().
    static void notas_para_procurar()
    {
        NotaTeste n;
        n.nf = QStringLiteral("N4");
        n.emitente = QStringLiteral("04252011000110");
        n.valor = 10;
        n.data = QDate(2024, 3, 2);
        grava_nota(n);
        n = NotaTeste();
        n.nf = QStringLiteral("N5");
        n.valor = 99.9;
        n.mes = QStringLiteral("122023");
        n.data = QDate(2023, 12, 31);
        grava_nota(n);
    }

    // What the clerk types in the search fields, then "Filtrar".
    static void procura(Tfrm_sele_notas* l, const QString& mes, const QString& cnpj, const QString& numero,
                        const QString& de, const QString& ate)
    {
        l->edt_mes->limpa();
        if (!mes.isEmpty()) {
            l->edt_mes->setFocus();
            l->edt_mes->setCursorPosition(0);
            QTest::keyClicks(l->edt_mes, mes);
        }
        const std::pair<QLineEdit*, QString> campos[] = {
            {l->edt_cnpj, cnpj}, {l->edt_numero, numero}, {l->edt_valor_de, de}, {l->edt_valor_ate, ate}};
        for (const auto& [edit, texto] : campos) {
            edit->clear();
            QTest::keyClicks(edit, texto);
        }
        QTest::mouseClick(l->btn_filtrar, Qt::LeftButton);
    }

    // Each criterion alone and together narrows the view; the status line counts the notes
    // shown and adds their values up; "Limpar" shows the whole view again.
    void procura_e_resumo_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("ate");
        QTest::addColumn<QStringList>("notas");
        QTest::addColumn<QString>("resumo");
        const QString todas = QStringLiteral("5 notas, total R$ 3.813,40");
        QTest::newRow("nada") << u""_s << u""_s << u""_s << u""_s << u""_s
                              << QStringList{u"N1"_s, u"N2"_s, u"N3"_s, u"N4"_s, u"N5"_s} << todas;
        QTest::newRow("mês") << u"032024"_s << u""_s << u""_s << u""_s << u""_s << QStringList{u"N1"_s, u"N4"_s}
                             << u"2 notas, total R$ 1.244,50"_s;
        QTest::newRow("CNPJ com máscara") << u""_s << u"04.252.011/0001-10"_s << u""_s << u""_s << u""_s << QStringList{u"N4"_s}
                                          << u"1 nota, total R$ 10,00"_s;
        QTest::newRow("CNPJ só dígitos") << u""_s << u"04252011000110"_s << u""_s << u""_s << u""_s << QStringList{u"N4"_s}
                                         << u"1 nota, total R$ 10,00"_s;
        QTest::newRow("número") << u""_s << u""_s << u"N3"_s << u""_s << u""_s << QStringList{u"N3"_s} << u"1 nota, total R$ 1.234,50"_s;
        QTest::newRow("faixa de valor") << u""_s << u""_s << u""_s << u"10"_s << u"99,90"_s << QStringList{u"N4"_s, u"N5"_s}
                                        << u"2 notas, total R$ 109,90"_s;
        QTest::newRow("valor mínimo") << u""_s << u""_s << u""_s << u"1.000,00"_s << u""_s << QStringList{u"N1"_s, u"N2"_s, u"N3"_s}
                                      << u"3 notas, total R$ 3.703,50"_s;
        QTest::newRow("mês e valor") << u"122023"_s << u""_s << u""_s << u""_s << u"100"_s << QStringList{u"N5"_s}
                                     << u"1 nota, total R$ 99,90"_s;
        QTest::newRow("nenhuma") << u""_s << u""_s << u"N9"_s << u""_s << u""_s << QStringList{} << u"0 notas, total R$ 0,00"_s;
    }

    void procura_e_resumo()
    {
        QFETCH(QString, mes);
        QFETCH(QString, cnpj);
        QFETCH(QString, numero);
        QFETCH(QString, de);
        QFETCH(QString, ate);
        QFETCH(QStringList, notas);
        QFETCH(QString, resumo);
        notas_para_procurar();
        Tfrm_sele_notas* l = abre_listagem();
        QCOMPARE(l->lbl_resumo->text().replace(QChar(0xA0), QLatin1Char(' ')), QStringLiteral("5 notas, total R$ 3.813,40"));
        procura(l, mes, cnpj, numero, de, ate);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(listadas(l), notas);
        QCOMPARE(l->lbl_resumo->text().replace(QChar(0xA0), QLatin1Char(' ')), resumo);
        QTest::mouseClick(l->btn_limpar, Qt::LeftButton);
        QCOMPARE(listadas(l), (QStringList{u"N1"_s, u"N2"_s, u"N3"_s, u"N4"_s, u"N5"_s}));
    }

    // The criteria hold in both views; a deletion updates the count and total.
    void procura_nas_duas_vistas()
    {
        notas_para_procurar();
        Tfrm_sele_notas* l = abre_listagem();
        procura(l, QStringLiteral("032024"), QString(), QString(), QString(), QString());
        QTest::mouseClick(l->RadioButton1, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(listadas(l), QStringList{u"S1"_s});
        QCOMPARE(l->lbl_resumo->text().replace(QChar(0xA0), QLatin1Char(' ')), QStringLiteral("1 nota, total R$ 1.234,50"));
        QTest::mouseClick(l->RadioButton2, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(listadas(l), (QStringList{u"N1"_s, u"N4"_s}));
        seleciona(l, 1);
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true, BotaoPadrao::Nao);
        QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        QCOMPARE(listadas(l), QStringList{u"N1"_s});
        QCOMPARE(l->lbl_resumo->text().replace(QChar(0xA0), QLatin1Char(' ')), QStringLiteral("1 nota, total R$ 1.234,50"));
    }

    // A value or month that does not read is refused with a message; the listing stays as it was.
    void procura_recusa_o_que_nao_le_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("valor com ponto decimal") << u""_s << u"10.5"_s
                                                 << QString::fromUtf8("Valor inválido: \"10.5\". Digite o valor como 1.234,50.");
        QTest::newRow("valor com letras") << u""_s << u"dez"_s
                                          << QString::fromUtf8("Valor inválido: \"dez\". Digite o valor como 1.234,50.");
        QTest::newRow("mês incompleto") << u"0320"_s << u""_s
                                        << QString::fromUtf8("Mês inválido: digite o mês e o ano (MM/AAAA).");
    }

    void procura_recusa_o_que_nao_le()
    {
        QFETCH(QString, mes);
        QFETCH(QString, de);
        QFETCH(QString, mensagem);
        Tfrm_sele_notas* l = abre_listagem();
        procura(l, QStringLiteral("032024"), QString(), QString(), QString(), QString());
        dialogos_->espera_mensagem(mensagem);
        procura(l, mes, QString(), QString(), de, QString());
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(listadas(l), QStringList{u"N1"_s});
    }

    // A click on a column's title orders the notes by it, a second click the other way round;
    // equal values keep their order. The report, the deletion and the export follow the order.
    void ordena_pelas_colunas()
    {
        notas_para_procurar();
        Tfrm_sele_notas* l = abre_listagem();
        QHeaderView* titulos = l->dbgrid_movimento_atual->horizontalHeader();
        const auto clica_titulo = [&](int coluna) {
            QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                              QPoint(titulos->sectionViewportPosition(coluna) + 5, titulos->height() / 2));
        };
        clica_titulo(2); // "Valor Nota F."
        QCOMPARE(listadas(l), (QStringList{u"N4"_s, u"N5"_s, u"N1"_s, u"N2"_s, u"N3"_s}));
        QCOMPARE(exportadas(l), listadas(l));
        clica_titulo(2);
        QCOMPARE(listadas(l), (QStringList{u"N1"_s, u"N2"_s, u"N3"_s, u"N5"_s, u"N4"_s}));
        QCOMPARE(exportadas(l), listadas(l));
        clica_titulo(3); // "Data Nota F.": 31/12/2023, 02/03/2024, then the three of 15/03/2024
        QCOMPARE(listadas(l), (QStringList{u"N5"_s, u"N4"_s, u"N1"_s, u"N2"_s, u"N3"_s}));
        QCOMPARE(exportadas(l), listadas(l));
        QCOMPARE(titulos->sortIndicatorSection(), 3);

        dialogos_->espera_impressao();
        QTest::mouseClick(l->BitBtn3, Qt::LeftButton);
        const QString texto = pdftotext(dialogos_->mostrados().constLast().impressao);
        QVERIFY2(texto.indexOf(QStringLiteral("N5")) < texto.indexOf(QStringLiteral("N4"))
                     && texto.indexOf(QStringLiteral("N4")) < texto.indexOf(QStringLiteral("N1")),
                 qPrintable(texto));

        seleciona(l, 1); // N4
        dialogos_->responde_sim_nao(u"Você está prestes a Excluir uma Nota Fiscal, Continuar?", true, BotaoPadrao::Nao);
        QTest::mouseClick(l->BitBtn2, Qt::LeftButton);
        QCOMPARE(listadas(l), (QStringList{u"N5"_s, u"N1"_s, u"N2"_s, u"N3"_s}));
        QVERIFY(!notas_gravadas().contains(QStringLiteral("N4")));
    }

    // Note numbers are ordered as numbers (a leading zero or a letter does not throw them out of
    // place among the digits), the other text columns as texts.
    void ordena_numeros_de_nota()
    {
        for (const char* nf : {"1001", "780", "0779", "A12", "99"}) {
            NotaTeste n;
            n.nf = QString::fromLatin1(nf);
            grava_nota(n);
        }
        Tfrm_sele_notas* l = abre_listagem();
        QHeaderView* titulos = l->dbgrid_movimento_atual->horizontalHeader();
        // The listing's own notes of the fixture are left out of the comparison.
        const auto estas = [&] {
            QStringList r = listadas(l);
            r.removeIf([](const QString& nf) { return !QStringList{u"1001"_s, u"780"_s, u"0779"_s, u"A12"_s, u"99"_s}.contains(nf); });
            return r;
        };
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                          QPoint(titulos->sectionViewportPosition(1) + 5, titulos->height() / 2));
        QCOMPARE(estas(), (QStringList{u"A12"_s, u"99"_s, u"0779"_s, u"780"_s, u"1001"_s}));
        QCOMPARE(exportadas(l), listadas(l));
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                          QPoint(titulos->sectionViewportPosition(1) + 5, titulos->height() / 2));
        QCOMPARE(estas(), (QStringList{u"1001"_s, u"780"_s, u"0779"_s, u"99"_s, u"A12"_s}));
        QCOMPARE(exportadas(l), listadas(l));
    }

    // The cells of a spreadsheet file as LibreOffice reads it, row by row: "type:value" with the
    // cell's office:value-type and its office:value (a number), office:date-value (a date) or
    // its text; an empty cell is ":". Empty when soffice is not installed.
    static std::optional<QList<QStringList>> celulas_pelo_libreoffice(const QString& arquivo, const QString& pasta)
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return std::nullopt;
        // A profile of its own in the test's folder: the user's home may not be writable.
        const QString saida = QDir(pasta).filePath(QStringLiteral("libreoffice"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(QDir(pasta).filePath(QStringLiteral("perfil_lo"))).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                          QStringLiteral("fods"), QStringLiteral("--outdir"), saida, arquivo});
        const QString fods = QDir(saida).filePath(QFileInfo(arquivo).completeBaseName() + QStringLiteral(".fods"));
        if (!p.waitForFinished(300000) || p.exitCode() != 0 || !QFile::exists(fods))
            return QList<QStringList>{{QStringLiteral("soffice falhou: ") + QString::fromUtf8(p.readAll())}};
        QFile f(fods);
        if (!f.open(QIODevice::ReadOnly))
            return QList<QStringList>{{QStringLiteral("sem ") + fods}};
        QList<QStringList> linhas;
        QXmlStreamReader xml(&f);
        const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.namespaceUri() == table && xml.name() == u"table-row") {
                linhas.append(QStringList());
            } else if (xml.namespaceUri() == table && xml.name() == u"table-cell" && !linhas.isEmpty()) {
                const QXmlStreamAttributes a = xml.attributes();
                const QString tipo = a.value(office, QStringLiteral("value-type")).toString();
                QString valor = tipo == u"float"  ? a.value(office, QStringLiteral("value")).toString()
                                : tipo == u"date" ? a.value(office, QStringLiteral("date-value")).toString()
                                                  : QString();
                // The flat file is indented: the paragraph's text without the blanks around it.
                const QString texto = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (tipo == u"string")
                    valor = texto;
                // Trailing runs of empty cells are left out.
                if (!tipo.isEmpty())
                    linhas.last() << tipo + QLatin1Char(':') + valor;
            }
        }
        return linhas;
    }

    // The exported .ods read by LibreOffice keeps each cell as typed: the note number and the
    // state registration as texts with their leading zeros, the value as a number, the date as
    // a date, the issuer as a text. (The same digits in a CSV are read as numbers by a
    // spreadsheet: the reason the .ods is offered first.)
    void exporta_ods_que_o_libreoffice_le()
    {
        NotaTeste n;
        n.nf = QStringLiteral("0123");
        n.inscricao = QStringLiteral("091391");
        n.emitente = QStringLiteral("01234567000189");
        n.valor = 1234.56;
        n.data = QDate(2024, 3, 5);
        n.mes = QStringLiteral("052024");
        grava_nota(n);
        n.nf = QStringLiteral("123456789012345678901234567890");
        n.inscricao = QStringLiteral("0000000000000000000000000001");
        n.valor = 0.1;
        n.retificadora = QStringLiteral("S");
        grava_nota(n);
        Tfrm_sele_notas* l = abre_listagem();
        procura(l, QStringLiteral("052024"), QString(), QString(), QString(), QString());

        const QString ods = banco_->pasta.arquivo(QStringLiteral("notas.ods"));
        dialogos_->responde_arquivo(QStringLiteral("Exportar Notas Fiscais"), ods);
        dialogos_->espera_mensagem(QStringLiteral("2 notas exportadas para \"%1\".").arg(ods));
        QTest::mouseClick(l->btn_exportar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);

        const std::optional<QList<QStringList>> celulas = celulas_pelo_libreoffice(ods, banco_->pasta.caminho());
        if (!celulas)
            QSKIP("soffice (LibreOffice) não está instalado: scripts/instala_dependencias.sh o instala");
        QCOMPARE(celulas->value(0), (QStringList{u"string:CNPJ"_s, u"string:Nº. Nota F."_s, u"string:Valor Nota F."_s,
                                                 u"string:Data Nota F."_s, u"string:Retificadora?"_s,
                                                 u"string:Insc. Estadual"_s, u"string:Nº. Processo"_s}));
        QCOMPARE(celulas->value(1), (QStringList{u"string:01.234.567/0001-89"_s, u"string:0123"_s, u"float:1234.56"_s,
                                                 u"date:2024-03-05"_s, u"string:N"_s, u"string:091391"_s,
                                                 u"string:P-0123"_s}));
        QCOMPARE(celulas->value(2), (QStringList{u"string:01.234.567/0001-89"_s, u"string:123456789012345678901234567890"_s,
                                                 u"float:0.1"_s, u"date:2024-03-05"_s, u"string:S"_s,
                                                 u"string:0000000000000000000000000001"_s,
                                                 u"string:P-1234567890123456789012"_s}));
        QCOMPARE(celulas->size(), 3);
    }

    // Runs python3 with pandas over a CSV: the columns' types and values as pandas reads them.
    static QString le_csv_com_pandas(const QString& csv)
    {
        QProcess p;
        // Debian's own python3, which the package python3-pandas serves.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, pandas\n"
                                "d = pandas.read_csv(sys.argv[1], sep=';', decimal=',', encoding='utf-8-sig', dtype={0: str, 1: str, 4: str, 5: str, 6: str})\n"
                                "print('|'.join(d.columns))\n"
                                "print('|'.join(str(t) for t in d.dtypes))\n"
                                "for r in d.itertuples(index=False): print('|'.join(repr(v) for v in r))\n"),
                 csv});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("python3 falhou: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The cells of a spreadsheet file as Gnumeric's ssconvert reads it: "row,col,type:value" with
    // type 40 for a number and 60 for a text.
    static QStringList celulas_pelo_ssconvert(const QString& arquivo, const QString& pasta)
    {
        const QString gnumeric = QDir(pasta).filePath(QStringLiteral("lido.gnumeric"));
        QFile::remove(gnumeric);
        QProcess p;
        p.start(QStringLiteral("ssconvert"), {QStringLiteral("-T"), QStringLiteral("Gnumeric_XmlIO:sax"), arquivo, gnumeric});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return {QStringLiteral("ssconvert falhou: ") + QString::fromUtf8(p.readAllStandardError())};
        QProcess z;
        z.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gnumeric});
        z.waitForFinished(60000);
        const QString xml = QString::fromUtf8(z.readAllStandardOutput());
        QStringList celulas;
        static const QRegularExpression celula(
            QStringLiteral("<gnm:Cell Row=\"(\\d+)\" Col=\"(\\d+)\" ValueType=\"(\\d+)\"[^>]*>([^<]*)</gnm:Cell>"));
        for (auto it = celula.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            celulas << QStringLiteral("%1,%2,%3:%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
        }
        return celulas;
    }

    // "Exportar..." writes the notes shown, in the grid's order and with its columns: a CSV
    // that pandas reads with the values as numbers, and an .ods that Gnumeric reads with
    // numbers, dates and texts in their cells. A text that looks like a formula stays a text.
    void exporta_o_que_a_listagem_mostra()
    {
        notas_para_procurar();
        NotaTeste formula;
        formula.nf = QStringLiteral("=1+1");
        formula.emitente = QStringLiteral("01234567000189");
        formula.valor = 0.1;
        formula.mes = QStringLiteral("122023");
        grava_nota(formula);
        Tfrm_sele_notas* l = abre_listagem();
        procura(l, QStringLiteral("122023"), QString(), QString(), QString(), QString());
        QHeaderView* titulos = l->dbgrid_movimento_atual->horizontalHeader();
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                          QPoint(titulos->sectionViewportPosition(2) + 5, titulos->height() / 2));
        QCOMPARE(listadas(l), (QStringList{u"=1+1"_s, u"N5"_s, u"N3"_s}));
        seleciona(l, 1);

        const QString csv = banco_->pasta.arquivo(QStringLiteral("notas.csv"));
        dialogos_->responde_arquivo(QStringLiteral("Exportar Notas Fiscais"), csv);
        dialogos_->espera_mensagem(QStringLiteral("3 notas exportadas para \"%1\".").arg(csv));
        QTest::mouseClick(l->btn_exportar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(l->tab_movimento->RecNo(), 1); // the grid keeps its note
        // The spreadsheet that keeps the cells' types is offered first.
        QVERIFY2(dialogos_->mostrados().first().nome_sugerido.endsWith(QStringLiteral("/notas_fiscais.ods")),
                 qPrintable(dialogos_->mostrados().first().nome_sugerido));
        QVERIFY2(dialogos_->mostrados().first().filtro.startsWith(QStringLiteral("Planilha OpenDocument (*.ods);;")),
                 qPrintable(dialogos_->mostrados().first().filtro));

        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "\"CNPJ\";\"N\xC2\xBA. Nota F.\";\"Valor Nota F.\";\"Data Nota F.\";"
                                 "\"Retificadora?\";\"Insc. Estadual\";\"N\xC2\xBA. Processo\"\r\n"));
        QVERIFY2(bytes.contains("\r\n\"01.234.567/0001-89\";\"'=1+1\";0,1;15/03/2024;\"N\";\"110042490114\";\"P-=1+1\"\r\n"),
                 bytes.constData());
        QCOMPARE(le_csv_com_pandas(csv),
                 QString::fromUtf8("CNPJ|Nº. Nota F.|Valor Nota F.|Data Nota F.|Retificadora?|Insc. Estadual|Nº. Processo\n"
                                   "object|object|float64|object|object|object|object\n"
                                   "'01.234.567/0001-89'|\"'=1+1\"|0.1|'15/03/2024'|'N'|'110042490114'|'P-=1+1'\n"
                                   "'11.222.333/0001-81'|'N5'|99.9|'31/12/2023'|'N'|'110042490114'|'P-N5'\n"
                                   "'11.222.333/0001-81'|'N3'|1234.5|'15/03/2024'|'N'|'110042490114'|'P-N3'\n"));

        // A name without an extension gets the first format's.
        const QString ods = banco_->pasta.arquivo(QStringLiteral("notas.ods"));
        dialogos_->responde_arquivo(QStringLiteral("Exportar Notas Fiscais"), banco_->pasta.arquivo(QStringLiteral("notas")));
        dialogos_->espera_mensagem(QStringLiteral("3 notas exportadas para \"%1\".").arg(ods));
        QTest::mouseClick(l->btn_exportar, Qt::LeftButton);
        QFile o(ods);
        QVERIFY(o.open(QIODevice::ReadOnly));
        // The package's media type: the first entry, stored, right after its 30-byte header.
        QCOMPARE(o.read(38 + 46).mid(30), QByteArray("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
        const QStringList celulas = celulas_pelo_ssconvert(ods, banco_->pasta.caminho());
        QVERIFY2(celulas.contains(QStringLiteral("0,2,60:Valor Nota F.")), qPrintable(celulas.join(u'\n')));
        // Numbers as numbers (Gnumeric reads them in a wider type: compared as doubles).
        const auto numero = [&](const QString& posicao) {
            for (const QString& c : celulas)
                if (c.startsWith(posicao + QStringLiteral(",40:")))
                    return c.mid(posicao.size() + 4).toDouble();
            return -1.0;
        };
        QCOMPARE(numero(QStringLiteral("1,2")), 0.1);
        QCOMPARE(numero(QStringLiteral("2,2")), 99.9);
        QCOMPARE(numero(QStringLiteral("3,2")), 1234.5);
        for (const char* esperada : {"1,0,60:01.234.567/0001-89", "1,1,60:=1+1", "3,1,60:N3", "3,6,60:P-N3"})
            QVERIFY2(celulas.contains(QString::fromLatin1(esperada)), qPrintable(QString::fromLatin1(esperada) + QLatin1Char('\n') + celulas.join(u'\n')));
        // A date is a number (days) shown as a date: 15/03/2024 is day 45366 of the 1900 system.
        QVERIFY2(celulas.contains(QStringLiteral("1,3,40:45366")), qPrintable(celulas.join(u'\n')));
    }

    void cancelar_exportacao_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::newRow("ods") << u"notas.ods"_s;
        QTest::newRow("csv") << u"notas.csv"_s;
    }

    // An export that runs long shows its progress with "Cancelar" (here at once). Cancelled,
    // it writes nothing, an older file of the same name stays as it was and no message
    // follows; run to its end, it replaces that file.
    void cancelar_exportacao()
    {
        QFETCH(QString, nome);
        for (int i = 0; i < 6; ++i)
            grava_nota(QStringLiteral("C%1").arg(i));
        Tfrm_sele_notas* l = abre_listagem();
        const QString arquivo = banco_->pasta.arquivo(nome);
        {
            QFile velho(arquivo);
            QVERIFY(velho.open(QIODevice::WriteOnly));
            velho.write("antigo");
        }
        const QString pasta = QFileInfo(arquivo).absolutePath();
        const auto nomes = [&] { return QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); };
        const QStringList antes = nomes();

        const std::chrono::milliseconds espera = ProgressoTarefa::espera;
        ProgressoTarefa::espera = std::chrono::milliseconds(0);
        const auto volta_espera = qScopeGuard([&] { ProgressoTarefa::espera = espera; });
        // Presses the progress dialog's button as soon as it shows.
        QString botao;
        int linhas_ao_cancelar = -1;
        QTimer vigia;
        vigia.setInterval(0);
        connect(&vigia, &QTimer::timeout, this, [&] {
            auto* d = l->findChild<QProgressDialog*>(u"progresso_tarefa"_s);
            if (!d || !d->isVisible())
                return;
            vigia.stop();
            linhas_ao_cancelar = d->value();
            QPushButton* b = d->findChild<QPushButton*>();
            QVERIFY(b);
            botao = b->text();
            b->click();
        });
        vigia.start();
        dialogos_->responde_arquivo(QStringLiteral("Exportar Notas Fiscais"), arquivo);
        QTest::mouseClick(l->btn_exportar, Qt::LeftButton);
        vigia.stop();
        QCOMPARE(botao, u"Cancelar"_s);
        QVERIFY2(linhas_ao_cancelar >= 0 && linhas_ao_cancelar < 9, qPrintable(QString::number(linhas_ao_cancelar)));
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dialogos_->mostrados().size(), 1); // the file's choice, and no message after it
        QCOMPARE(nomes(), antes);
        QFile depois(arquivo);
        QVERIFY(depois.open(QIODevice::ReadOnly));
        QCOMPARE(depois.readAll(), QByteArray("antigo"));
        depois.close();
        QVERIFY(!l->findChild<QProgressDialog*>(u"progresso_tarefa"_s));

        // Not cancelled: the notes replace the older file.
        dialogos_->responde_arquivo(QStringLiteral("Exportar Notas Fiscais"), arquivo);
        dialogos_->espera_mensagem(QStringLiteral("9 notas exportadas para \"%1\".").arg(arquivo));
        QTest::mouseClick(l->btn_exportar, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(nomes(), antes);
        QVERIFY(depois.open(QIODevice::ReadOnly));
        QVERIFY(depois.readAll() != QByteArray("antigo"));
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteListagem teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_listagem.moc"
