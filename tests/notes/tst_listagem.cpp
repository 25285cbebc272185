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
#include "un_splash.h"

#include <QDir>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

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
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteListagem teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_listagem.moc"
