// The grid model and a real QTableView over a Dataset on a SQLite file, offscreen.
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "locale_orve.h"
#include "massa_dados.h"
#include "modelo_grade.h"
#include "un_dm_dados.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>
#include <memory>

using namespace orve;

namespace {

// Writes notes into a temporary SQLite file, shows them through a ModeloGrade in a real
// QTableView, and checks that the grid and the Dataset keep step in both directions. Each test
// starts with monta, which fills the table, refreshes the dataset, builds the model over it and
// binds the view. From there the tests either drive the dataset and read the grid, or click and
// type in the grid and read the dataset. Rows and RecNo count from zero while note numbers count
// from one, so row 54 holds note 55.
QString s(const char16_t* t) { return QString::fromUtf16(t); }

// Notes 1..n of month 012001, straight into the table: issuer 11222333000181, value 1.5 x the
// number, note date 5 March 2024.
void notas(int n)
{
    // The callback's index starts at zero, so index 0 gives note 1 worth 1.5 and index 1 gives
    // note 2 worth 3.0; the tests derive their expected texts from this.
    const QString erro = teste::guarda_notas(n, [](int i) {
        teste::NotaTeste nota = teste::NotaTeste::vazia();
        nota.nf = QString::number(i + 1);
        nota.emitente = QStringLiteral("11222333000181");
        nota.mes = QStringLiteral("012001");
        nota.valor = (i + 1) * 1.5;
        nota.dt_nf = QDate(2024, 3, 5);
        nota.retificadora = QStringLiteral("N");
        return nota;
    });
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
}

// The columns of the note entry grid.
std::vector<ColunaGrade> colunas_das_notas()
{
    const Qt::Alignment centro = Qt::AlignHCenter;
    // In each entry the first alignment is for the cells and the second for the title: Insc.
    // Estadual has centred cells under a left-aligned title. A width of -1 leaves the model to
    // work it out from the field, while the others are in pixels.
    return {
        {QStringLiteral("mov_cd_cnpj"), QStringLiteral("CNPJ"), -1, Qt::AlignLeft, Qt::AlignLeft, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_nr_nf"), s(u"Nº. Nota F."), 80, centro, centro, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_dt_notaf"), QStringLiteral("Data Nota F."), 80, centro, centro, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_vl_valor"), QStringLiteral("Valor Nota F."), 80, centro, centro, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_tp_retificadora"), QStringLiteral("Retificadora?"), 80, centro, centro, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_nr_inscricao"), QStringLiteral("Insc. Estadual"), 95, centro, Qt::AlignLeft, FormaExibicao::Campo, {}},
        {QStringLiteral("mov_nr_processo"), s(u"Nº. Processo"), 95, centro, Qt::AlignLeft, FormaExibicao::Campo, {}},
    };
}

} // namespace

class TesteModeloGrade : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;
    std::unique_ptr<QTableView> grade_;
    // Set by monta with the view as its parent, and not cleared by cleanup, so a test must call
    // monta before using it.
    ModeloGrade* modelo_ = nullptr;

    Dataset& notas_ds() { return *banco_->dm->tab_movimento_atual; }

    // The notas helper writes behind the dataset's back, so the Refresh has to come before the
    // model is built. The window must be exposed before a test clicks, because clicks are aimed at
    // the cells' laid-out positions.
    void monta(int linhas)
    {
        notas(linhas);
        notas_ds().Refresh();
        grade_ = std::make_unique<QTableView>();
        grade_->resize(640, 250);
        modelo_ = new ModeloGrade(&notas_ds(), colunas_das_notas(), grade_.get());
        vincula_grade(grade_.get(), modelo_, *dialogos_);
        grade_->show();
        QVERIFY(QTest::qWaitForWindowExposed(grade_.get()));
    }

    // The row must already be scrolled into view: visualRect also gives a rectangle for a cell
    // outside the visible area, and a click there would miss. The click goes to the viewport,
    // which is the widget that receives an item view's mouse events.
    void clica_linha(int linha)
    {
        const QRect r = grade_->visualRect(modelo_->index(linha, 1));
        QVERIFY(r.isValid());
        QTest::mouseClick(grade_->viewport(), Qt::LeftButton, {}, r.center());
    }

    int linha_da_grade() const { return grade_->currentIndex().row(); }

private slots:
    // A new database for each test, so notes written or deleted by one don't reach the next.
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
        dialogos_ = std::make_unique<DialogosRoteirizados>();
    }

    // The view goes first because its model reads the dataset and its binding uses the dialogs;
    // the database that owns the dataset goes last.
    void cleanup()
    {
        grade_.reset();
        dialogos_.reset();
        banco_.reset();
    }

    // Titles, widths, alignments, and each display form: currency, short date, the field's
    // edit mask once a window sets it, an explicit mask, plain text.
    void colunas_e_formas_de_exibicao()
    {
        monta(3);
        QCOMPARE(modelo_->rowCount(), 3);
        QCOMPARE(modelo_->columnCount(), 7);
        QCOMPARE(modelo_->headerData(1, Qt::Horizontal).toString(), s(u"Nº. Nota F."));
        // The mask drops any vertical flag, so only the horizontal part is compared.
        QCOMPARE(modelo_->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
        QCOMPARE(modelo_->data(modelo_->index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QCOMPARE(grade_->columnWidth(1), 80);
        QCOMPARE(grade_->columnWidth(6), 95);
        // This column was given -1: its width comes out as 28 zeros in the grid's font plus 4
        // pixels.
        QCOMPARE(grade_->columnWidth(0), 28 * grade_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4);

        QCOMPARE(modelo_->texto(1, 1), QStringLiteral("2"));
        // Row 1 is note 2, hence 2 x 1.5 = 3.0.
        QCOMPARE(modelo_->texto(1, 3), texto_moeda(3.0));
        QCOMPARE(modelo_->texto(1, 2), texto_data(QDate(2024, 3, 5)));
        QCOMPARE(modelo_->texto(1, 5), QString());
        QCOMPARE(modelo_->texto(1, 0), QStringLiteral("11222333000181"));
        // The mask is set after the model was built, so the model has to look it up when it reads
        // a cell, not keep a copy from its construction.
        notas_ds().FieldByName(u"mov_cd_cnpj").setEditMask(QStringLiteral("!99.999.999/9999-99;0;_"));
        QCOMPARE(modelo_->data(modelo_->index(2, 0)).toString(), QStringLiteral("11.222.333/0001-81"));
        QCOMPARE(modelo_->texto(3, 1), QString()); // past the last row

        // A second model on the same dataset, with no view. The upper-case name still finds its
        // field, and the Texto form ignores the edit mask set just above. With the explicit mask,
        // note "1" fills the first position and the rest shows as blanks, giving "1_-_". An
        // unknown field gives an empty text.
        ModeloGrade outro(&notas_ds(), {{QStringLiteral("MOV_CD_CNPJ"), {}, -1, {}, {}, FormaExibicao::Texto, {}},
                                        {QStringLiteral("mov_nr_nf"), {}, -1, {}, {}, FormaExibicao::Mascara,
                                         QStringLiteral("99-9;1;_")},
                                        {QStringLiteral("nao_existe"), {}, -1, {}, {}, FormaExibicao::Campo, {}}});
        QCOMPARE(outro.texto(0, 0), QStringLiteral("11222333000181"));
        QCOMPARE(outro.texto(0, 1), QStringLiteral("1_-_"));
        QCOMPARE(outro.texto(0, 2), QString());
    }

    // The grid's current row follows the cursor; a click and the arrow keys move the cursor.
    void linha_atual_nos_dois_sentidos()
    {
        monta(60);
        QCOMPARE(linha_da_grade(), 0);
        QVERIFY(notas_ds().Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("55")));
        QCOMPARE(linha_da_grade(), 54);
        // Sixty rows don't fit in a 250-pixel grid, so row 54 is visible only if the view scrolled
        // after the Locate.
        QVERIFY(grade_->viewport()->rect().contains(grade_->visualRect(modelo_->index(54, 1)).center()));
        QCOMPARE(modelo_->headerData(54, Qt::Vertical).toString(), QString(QChar(0x25B6)));
        QCOMPARE(modelo_->headerData(53, Qt::Vertical).toString(), QString());

        // Also scrolls back to the top, where row 3 can be clicked.
        notas_ds().First();
        QCOMPARE(linha_da_grade(), 0);
        clica_linha(3);
        QCOMPARE(notas_ds().RecNo(), 3);
        QCOMPARE(notas_ds().FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("4"));
        QTest::keyClick(grade_->viewport(), Qt::Key_Down);
        QCOMPARE(notas_ds().FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("5"));

        // A filter or a close reads the rows again.
        notas_ds().setFilter(Filtro::igual(QStringLiteral("mov_nr_nf"), QStringLiteral("7")));
        QCOMPARE(modelo_->rowCount(), 1);
        QCOMPARE(linha_da_grade(), 0);
        notas_ds().Close();
        QCOMPARE(modelo_->rowCount(), 0);
        QCOMPARE(modelo_->linhaAtual(), -1);
    }

    // Many rows: the grid counts them all at once and shows the last ones when scrolled there.
    void rola_ate_o_fim()
    {
        monta(5000);
        QCOMPARE(modelo_->rowCount(), 5000);
        grade_->scrollToBottom();
        // Lets pending events run, so the scroll has settled before the bottom row is looked up by
        // its position.
        QTest::qWait(1);
        const QModelIndex ultima = grade_->indexAt(QPoint(5, grade_->viewport()->height() - 3));
        QCOMPARE(ultima.row(), 4999);
        QCOMPARE(modelo_->data(modelo_->index(ultima.row(), 1)).toString(), QStringLiteral("5000"));
        clica_linha(4998);
        QCOMPARE(notas_ds().FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("4999"));
    }

    // The row being edited shows what is typed; a new row shows after the last one until it is
    // posted or dropped; the indicator tells the states apart.
    void edicao_e_insercao()
    {
        monta(3);
        // Created after monta, so the signals of building the grid aren't counted.
        QSignalSpy mudou(modelo_, &QAbstractItemModel::dataChanged);
        clica_linha(1);
        notas_ds().Edit();
        QCOMPARE(modelo_->headerData(1, Qt::Vertical).toString(), QStringLiteral("I"));
        notas_ds().FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("20"));
        QVERIFY(!mudou.isEmpty());
        // The first argument of dataChanged is the top left index of the changed area, here the
        // edited row.
        QCOMPARE(mudou.last().first().toModelIndex().row(), 1);
        QCOMPARE(modelo_->texto(1, 1), QStringLiteral("20"));
        notas_ds().Post();

        notas_ds().Insert();
        QCOMPARE(modelo_->rowCount(), 4);
        QCOMPARE(linha_da_grade(), 3);
        QCOMPARE(modelo_->headerData(3, Qt::Vertical).toString(), QStringLiteral("*"));
        notas_ds().FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("30"));
        notas_ds().FieldByName(u"mov_dt_referencia").setAsString(QStringLiteral("012001"));
        QCOMPARE(modelo_->texto(3, 1), QStringLiteral("30"));
        notas_ds().Cancel();
        QCOMPARE(modelo_->rowCount(), 3);
        // Cancel returns the cursor to row 1, where it stood before the Insert.
        QCOMPARE(linha_da_grade(), 1);

        notas_ds().Insert();
        notas_ds().FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("40"));
        notas_ds().Post();
        QCOMPARE(modelo_->rowCount(), 4);
        QCOMPARE(linha_da_grade(), 3);
        QCOMPARE(modelo_->texto(1, 1), QStringLiteral("20"));
        QCOMPARE(modelo_->texto(3, 1), QStringLiteral("40"));
    }

    // A click that can't move the cursor (the pending edit can't be posted) shows the error and
    // leaves the grid on the row still being edited.
    void clique_que_falha()
    {
        monta(3);
        notas_ds().Edit();
        notas_ds().FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("9"));
        // Deletes note 1 directly in the table while the dataset is still editing it, so the Post
        // set off by the click finds no row to update.
        QSqlQuery(QSqlDatabase::database(QString::fromLatin1(nome_banco)))
            .exec(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = '1'"));
        // The expected dialog is scripted before the click, because the error is shown while the
        // click is being handled.
        dialogos_->espera(TipoDialogo::Erro);
        clica_linha(2);
        QCOMPARE(dialogos_->mostrados().size(), 1);
        QVERIFY2(dialogos_->textos().first().contains(s(u"excluído")), qPrintable(dialogos_->textos().first()));
        QCOMPARE(notas_ds().State(), EstadoDataset::Edicao);
        QCOMPARE(notas_ds().RecNo(), 0);
        // Waits for the row, since the grid may only come back to it once the click's own events
        // are done.
        QTRY_COMPARE(linha_da_grade(), 0);
        QCOMPARE(modelo_->texto(0, 1), QStringLiteral("9"));
        notas_ds().Cancel();
    }
};

QTEST_MAIN(TesteModeloGrade)
#include "tst_modelo_grade.moc"
