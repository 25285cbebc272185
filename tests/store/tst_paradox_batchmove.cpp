// The batch move from a live dataset (on a real SQLite file) to a diskette table, checked
// with pxlib.
#include "apoio_testes.h"
#include "batch_move.h"
#include "massa_dados.h"
#include "tst_paradox_pxlib.h"
#include "un_dm_dados.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QtTest>

using namespace orve;
using teste::ler_com_pxlib;
using teste::TabelaPx;

namespace {

// Built in UTC because ler_com_pxlib marks its timestamps as UTC. A local-time value would name a
// different instant wherever the machine's zone isn't UTC, and the comparison would fail.
QDateTime meia_noite(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

// Only what differs between the notes. nova_nota and nota_no_disquete each hold the other values
// as matching literals, so a change in one has to be made in the other.
struct Nota {
    QString nf;
    QString gerado;
    QDate processo;
    QVariant valor;
};

void nova_nota(Dataset& ds, const Nota& n)
{
    ds.Insert();
    ds.FieldByName(u"cad_cd_cnpj").setAsString(QStringLiteral("40718265000144"));
    ds.FieldByName(u"mov_nr_processo").setAsString(QString::fromUtf16(u"Proc. nº ") + n.nf);
    ds.FieldByName(u"mov_dt_processo").setAsVariant(n.processo);
    // Three days earlier, so that the two date columns never hold the same value and a swap would
    // show: 2005-01-10 gives 2005-01-07.
    ds.FieldByName(u"mov_dt_notaf").setAsVariant(n.processo.addDays(-3));
    ds.FieldByName(u"mov_vl_valor").setAsVariant(n.valor);
    ds.FieldByName(u"mov_cd_cnpj").setAsString(QStringLiteral("11222333000181"));
    ds.FieldByName(u"mov_nr_inscricao").setAsString(QStringLiteral("ISENTO"));
    ds.FieldByName(u"mov_dt_referencia").setAsString(QStringLiteral("012005"));
    ds.FieldByName(u"mov_tp_retificadora").setAsString(QStringLiteral("N"));
    ds.FieldByName(u"mov_tp_gerado").setAsString(n.gerado);
    ds.FieldByName(u"mov_nr_nf").setAsString(n.nf);
    ds.Post();
}

// The row a reader must find on the diskette for a note, as row `numero`.
QVariantList nota_no_disquete(const Nota& n, int numero)
{
    // Values stand in the destination's column order, since rows are compared as whole lists. The
    // note number is therefore at index 11, which the tests below read as l[11].
    return {numero,
            QStringLiteral("40718265000144"),
            QString::fromUtf16(u"Proc. nº ") + n.nf,
            meia_noite(n.processo),
            meia_noite(n.processo.addDays(-3)),
            n.valor,
            QStringLiteral("11222333000181"),
            QStringLiteral("ISENTO"),
            QStringLiteral("012005"),
            QStringLiteral("N"),
            n.gerado,
            n.nf,
            QVariant()}; // Mov_cd_validade left empty: NULL
}

// Three of the four are "N", and 102 is there to be filtered out. 103 holds 0.0 and 104 holds
// NULL, so a move that confused the two would be caught. Tests refer to entries by position and
// count, so reordering or adding one changes their expected results.
const std::vector<Nota> notas{
    {QStringLiteral("101"), QStringLiteral("N"), QDate(2005, 1, 10), -12.5},
    {QStringLiteral("102"), QStringLiteral("S"), QDate(2005, 1, 11), 10.0},
    {QStringLiteral("103"), QStringLiteral("N"), QDate(2004, 12, 31), 0.0},
    {QStringLiteral("104"), QStringLiteral("N"), QDate(2005, 1, 12), QVariant()},
};

} // namespace

// Each test gets a fresh database, a filtered source and an empty Paradox file from init. It runs
// BatchMove between them, then reads the file back through pxlib rather than through
// TabelaParadox, so a mistake shared by our own writing and reading can't hide.
class TesteBatchMove : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<TabelaParadox> destino_;
    QString arquivo_;

    Dataset& fonte() { return *banco_->dm->tab_movimento_nao_env; }

    // The number advances only for notes that pass the filter, so it has no gaps: starting at 4,
    // notes 101, 103 and 104 get 4, 5 and 6.
    std::vector<QVariantList> nao_enviadas(int primeiro_numero)
    {
        std::vector<QVariantList> v;
        for (const Nota& n : notas)
            if (n.gerado == QLatin1String("N"))
                v.push_back(nota_no_disquete(n, primeiro_numero++));
        return v;
    }

private slots:
    // Qt Test calls this before every test function and again for each data row, so no case sees
    // rows moved by another.
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
        for (const Nota& n : notas)
            nova_nota(*banco_->dm->tab_movimento_atual, n);
        // The notes were posted through another dataset, so the refresh comes after both the
        // inserts and the filter.
        fonte().setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        fonte().Refresh();
        QVERIFY(QDir().mkpath(banco_->pasta.arquivo(QStringLiteral("disquete"))));
        arquivo_ = banco_->pasta.arquivo(QStringLiteral("disquete/movimento.DB"));
        TabelaParadox::criar(arquivo_, estrutura_saida_movimento());
        destino_ = std::make_unique<TabelaParadox>(estrutura_saida_movimento());
        destino_->setTableName(arquivo_);
    }

    void cleanup()
    {
        // The table goes first because its file lies in the folder that banco_ owns.
        destino_.reset();
        banco_.reset();
    }

    // The rows the filter lets through, field by field, numbered by the table; a second move
    // appends after them.
    void move_o_que_a_fonte_mostra()
    {
        BatchMove move(&fonte(), destino_.get());
        QSignalSpy mudancas(&fonte(), &Dataset::alterado);
        QCOMPARE(move.Execute(), 3);
        // The walk holds the source's controls still: one whole-selection change at its end.
        QCOMPARE(mudancas.size(), 1);
        QCOMPARE(mudancas.first().first().value<Alteracao>(), Alteracao::Selecao);
        QCOMPARE(move.MovedCount(), 3);
        QCOMPARE(move.ProblemCount(), 0);
        QVERIFY(!destino_->Active());
        QVERIFY(fonte().Active());

        TabelaPx px = ler_com_pxlib(arquivo_);
        QVERIFY2(px.aberta, qPrintable(px.erros));
        QCOMPARE(px.linhas, nao_enviadas(1));

        // The same BatchMove runs again: the result counts this run's rows alone, while the file
        // now holds six.
        QCOMPARE(move.Execute(), 3);
        px = ler_com_pxlib(arquivo_);
        std::vector<QVariantList> esperado = nao_enviadas(1);
        for (const QVariantList& l : nao_enviadas(4))
            esperado.push_back(l);
        QCOMPARE(px.linhas, esperado);
        QCOMPARE(px.autoinc, 6);
    }

    void posta_edicao_pendente_data()
    {
        QTest::addColumn<bool>("inserir");
        QTest::newRow("edição") << false;
        QTest::newRow("inserção") << true;
    }

    void posta_edicao_pendente()
    {
        QFETCH(bool, inserir);
        Dataset& ds = fonte();
        ds.First();
        if (inserir) {
            ds.Insert();
            // Without "N" the new row would fall outside the source's filter and wouldn't be among
            // the rows to move.
            ds.FieldByName(u"mov_tp_gerado").setAsString(QStringLiteral("N"));
        } else {
            ds.Edit();
        }
        // Left unposted on purpose: Execute has to post it before it walks the source.
        ds.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("PENDENTE"));

        BatchMove move(&ds, destino_.get());
        // An insertion adds a fourth row to the three unsent notes; an edit only changes one of
        // them.
        QCOMPARE(move.Execute(), inserir ? 4 : 3);
        QCOMPARE(ds.State(), EstadoDataset::Navegacao);
        QStringList nfs;
        for (const QVariantList& l : ler_com_pxlib(arquivo_).linhas)
            nfs << l[11].toString();
        QVERIFY2(nfs.contains(QStringLiteral("PENDENTE")), qPrintable(nfs.join(QLatin1Char(','))));
    }

    // Open or closed, each side ends as it started.
    void estados_restaurados()
    {
        // The reverse of what init leaves: source closed, destination open.
        fonte().Close();
        destino_->Open();
        BatchMove move(&fonte(), destino_.get());
        QCOMPARE(move.Execute(), 3);
        QVERIFY(!fonte().Active());
        QVERIFY(destino_->Active());
        QVERIFY(!destino_->acrescentando());
        QCOMPARE(destino_->RecordCount(), 3);
        QCOMPARE(ler_com_pxlib(arquivo_).linhas, nao_enviadas(1));
    }

    // A row whose value the destination can't take is skipped and counted.
    void linha_recusada()
    {
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        // Plain SQL puts a day that doesn't exist into the store, and the refresh makes the source
        // read it.
        QVERIFY(q.exec(QStringLiteral("update movimento set mov_dt_notaf = '31/02/2005' where mov_nr_nf = '103'")));
        fonte().Refresh();
        BatchMove move(&fonte(), destino_.get());
        QCOMPARE(move.Execute(), 2);
        QCOMPARE(move.MovedCount(), 2);
        QCOMPARE(move.ProblemCount(), 1);
        // The refused note uses up no number: 104 follows 101 as row 2.
        const std::vector<QVariantList> esperado{nota_no_disquete(notas[0], 1), nota_no_disquete(notas[3], 2)};
        QCOMPARE(ler_com_pxlib(arquivo_).linhas, esperado);
    }

    void linhas_apagadas_depois_da_selecao_data()
    {
        QTest::addColumn<int>("extras"); // more unsent notes, so the walk reads past its first page
        QTest::newRow("poucas") << 0;
        QTest::newRow("muitas") << 700;
    }

    // Rows deleted by another statement after the source's selection was read are not there
    // to move: none reaches the destination as an empty row.
    void linhas_apagadas_depois_da_selecao()
    {
        QFETCH(int, extras);
        QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco));
        QSqlQuery q(db);
        const QString erro = teste::guarda_notas(extras, [](int i) {
            teste::NotaTeste nota = teste::NotaTeste::vazia();
            nota.unidade = QStringLiteral("40718265000144");
            nota.gerado = QStringLiteral("N");
            nota.nf = QStringLiteral("X%1").arg(i);
            return nota;
        }, db);
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        fonte().Refresh();
        // This must come after the refresh, or the selection would never have held these rows.
        // With no extras there is no X600 and only 103 goes.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM movimento WHERE mov_nr_nf IN ('103', 'X600')")));

        BatchMove move(&fonte(), destino_.get());
        // Of the three unsent notes 103 is gone, leaving 2. With 700 extras X600 is gone too: 2 +
        // 699 = 701. The max keeps zero extras from giving -1.
        const int esperadas = 2 + std::max(0, extras - 1);
        QCOMPARE(move.Execute(), esperadas);
        QCOMPARE(move.ProblemCount(), 0);
        QStringList nfs;
        for (const QVariantList& l : ler_com_pxlib(arquivo_).linhas)
            nfs << l[11].toString();
        QCOMPARE(nfs.size(), esperadas);
        // An empty row would read back with a NULL note number, which toString turns into an empty
        // string.
        QVERIFY(!nfs.contains(QString()));
        QVERIFY(!nfs.contains(QStringLiteral("103")) && !nfs.contains(QStringLiteral("X600")));
    }

    // The destination must exist: it is never created.
    void destino_ausente()
    {
        QFile::remove(arquivo_);
        // Closed beforehand, so the checks after the exception show that a failed move leaves
        // neither side open.
        fonte().Close();
        BatchMove move(&fonte(), destino_.get());
        QVERIFY_THROWS_EXCEPTION(ErroParadox, move.Execute());
        QVERIFY(!QFileInfo::exists(arquivo_));
        QVERIFY(!fonte().Active());
        QVERIFY(!destino_->Active());
    }
};

QTEST_GUILESS_MAIN(TesteBatchMove)
#include "tst_paradox_batchmove.moc"
