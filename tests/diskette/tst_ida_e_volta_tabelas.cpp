// A unit's live tables, written by pxlib, brought in and sent at the next month close: the
// diskette tables, read back by pxlib, hold exactly the unsent notes that came in and the
// units not kept off the diskette, texts, statuses and dates as the tables had them.
#include "cenario_fechamento.h"
#include "dialogos_roteirizados.h"
#include "fechamento.h"
#include "importacao_tabelas.h"
#include "notas_movimento.h"
#include "tabelas_unidade.h"

#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

QString s(const char16_t* t) { return QString::fromUtf16(t); }

const QString continuar = QStringLiteral("Deseja Continuar com o processo de fechamento de mês?");
// The text has to match the prompt to the character, including the two carriage returns between
// its sentences.
const QString inserir_disco =
    s(u"Insira um disco formatado no drive A: e presione OK\r\rTodos os arquivos do disquete serão apagados");
const QString formatado = QStringLiteral("Disco formatado com sucesso.");
const QString sucesso = QStringLiteral("Dados Gerados com Sucesso!");
// Both the unit that comes back from the diskette and the sender of every note; the close is run
// for it.
const QString ug = QStringLiteral("40718265000144");

} // namespace

// Each data row runs one chain: write three source tables, import them, close the month with
// scripted answers, then read the diskette tables back and check what the close left in the
// database.
class TesteIdaEVoltaTabelas : public QObject {
    Q_OBJECT

private slots:
    void tabelas_importadas_vao_ao_disquete_data()
    {
        // Level and page go into the FormatoTabela of all three source tables; the expected result
        // is the same for both rows.
        QTest::addColumn<int>("nivel");
        QTest::addColumn<int>("pagina");
        QTest::newRow("nível 4, 860") << 4 << 860;
        QTest::newRow("nível 7, 1252") << 7 << 1252;
    }

    void tabelas_importadas_vao_ao_disquete()
    {
        QFETCH(int, nivel);
        QFETCH(int, pagina);
        CenarioFechamento c;
        DialogosRoteirizados d;
        PastaTemporaria tabelas;
        const FormatoTabela f{nivel, pagina, true};

        // Values follow the column order of estrutura_cadastro(), because the read-back checks
        // pick them by position: 0 is the name, 5 is João Araújo, 12 is the status.
        const auto unidade = [](const QString& cnpj, const QString& nome, const QString& status) {
            return QVariantList{nome, s(u"Praça da Sé, 1"), QStringLiteral("Centro"), QStringLiteral("49000000"),
                                QStringLiteral("SE"), s(u"João Araújo"), QStringLiteral("7932110000"), QString(),
                                QString(), QString(), QStringLiteral("2800308"), cnpj, status, 7};
        };
        // Only the unit with status "A" is expected on the diskette; the one with "C" must be left
        // out.
        grava_tabela(tabelas.arquivo(QStringLiteral("cadastro.DB")), campos_de(estrutura_cadastro()),
                     {unidade(ug, s(u"Secretaria de Educação"), QStringLiteral("A")),
                      unidade(QStringLiteral("40718265000306"), QStringLiteral("Fundo"), QStringLiteral("C"))},
                     f);
        // The dates and the value are QVariant so that a note can have none, as note 12 does.
        struct N {
            QString nf, gerado, processo, inscricao, validade;
            QVariant dt_processo, dt_nota, valor;
        };
        // Notes 10, 12 and 14 are marked "N" and must reach the diskette; 11 ("S") and 13 ("G")
        // must not. Note 12 tests missing text, dates and value, and note 14 tests distant dates
        // and a negative value with four decimals.
        const std::vector<N> notas = {
            {QStringLiteral("10"), QStringLiteral("N"), s(u"Proc. nº 1"), QStringLiteral("271234567"), QString(),
             QDate(1999, 12, 31), QDate(2005, 2, 1), 1234.56},
            {QStringLiteral("11"), QStringLiteral("S"), QStringLiteral("P2"), QStringLiteral("271234567"), QString(),
             QDate(2005, 1, 2), QDate(2005, 1, 3), 2.5},
            {QStringLiteral("12"), QStringLiteral("N"), QString(), QString(), QStringLiteral("S"), QVariant(), QVariant(),
             QVariant()},
            {QStringLiteral("13"), QStringLiteral("G"), QStringLiteral("P4"), QStringLiteral("271234567"), QString(),
             QDate(2004, 12, 1), QDate(2004, 12, 2), 3.0},
            {QStringLiteral("14"), QStringLiteral("N"), QStringLiteral("P5"), QStringLiteral("271234560"), QStringLiteral("S"),
             QDate(2099, 12, 31), QDate(1900, 1, 1), -98765.4321},
        };
        std::vector<QVariantList> linhas;
        // Every row gets 99 in its first column, which the diskette must not repeat: the rows
        // expected there are numbered from 1.
        for (const N& n : notas)
            linhas.push_back({99, ug, n.processo, n.dt_processo, n.dt_nota, n.valor, QStringLiteral("11222333000181"),
                              n.inscricao, QStringLiteral("022005"), QStringLiteral("N"), n.gerado, n.nf, n.validade});
        grava_tabela(tabelas.arquivo(QStringLiteral("MOVIMENTO.DB")), campos_de(estrutura_movimento()), linhas, f);
        grava_tabela(tabelas.arquivo(QStringLiteral("referencias.DB")), campos_de(estrutura_referencias()),
                     {{1, QString(), QStringLiteral("022005")}}, f);

        // All five notes count as new here, the already sent ones too; the choice by status comes
        // only at the close.
        const RevisaoTabelas r = ImportacaoTabelas(c.dm(), tabelas.caminho()).importa();
        QCOMPARE(r.notas_novas, qint64(notas.size()));

        // The answers are queued before fecha_mes() runs, since it asks for them while it works.
        // The second argument of responde_formatacao is the folder answered.
        d.responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d.responde_formatacao(c.disquete, c.disquete);
        d.espera_mensagem(formatado).espera_mensagem(sucesso);
        FechamentoMes(c.dm(), d, c.disquete, ug).fecha_mes();

        std::vector<QVariantList> esperadas;
        for (const N& n : notas) {
            if (n.gerado != QLatin1String("N"))
                continue;
            // A missing date stays an empty QVariant; the others become midnight of their day, to
            // compare with what the reader returns.
            const auto momento = [](const QVariant& v) { return v.isNull() ? QVariant() : QVariant(meia_noite(v.toDate())); };
            // The size is read before the row is added, so notes 10, 12 and 14 get 1, 2 and 3. The
            // sent mark is still "N", because the rows are written as they were before the close
            // marks them.
            esperadas.push_back({int(esperadas.size()) + 1, ug, ou_nulo(n.processo), momento(n.dt_processo),
                                 momento(n.dt_nota), n.valor, QStringLiteral("11222333000181"), ou_nulo(n.inscricao),
                                 QStringLiteral("022005"), QStringLiteral("N"), QStringLiteral("N"), n.nf,
                                 ou_nulo(n.validade)});
        }
        const TabelaPx mov = ler_com_pxlib(c.no_disquete(QStringLiteral("movimento.DB")));
        // Checked first so that a table that can't be opened fails with the reader's own errors
        // instead of a row mismatch.
        QVERIFY2(mov.aberta, qPrintable(mov.erros));
        // Whole rows are compared in sequence, so an extra note, a changed order or one differing
        // field fails.
        QCOMPARE(mov.linhas, esperadas);
        const TabelaPx cad = ler_com_pxlib(c.no_disquete(QStringLiteral("cadastro.DB")));
        QVERIFY2(cad.aberta, qPrintable(cad.erros));
        // Must precede the checks below: a failed QCOMPARE leaves the method, so linhas[0] is
        // never read from an empty list.
        QCOMPARE(cad.linhas.size(), size_t(1));
        QCOMPARE(cad.linhas[0].value(0).toString(), s(u"Secretaria de Educação"));
        QCOMPARE(cad.linhas[0].value(5).toString(), s(u"João Araújo"));
        QCOMPARE(cad.linhas[0].value(12).toString(), QStringLiteral("A"));
        // The month is closed and the notes sent; the duplicate test sees last year's notes.
        QCOMPARE(c.dm().resumo_mes().mes_aberto, QString());
        // In the order of the source rows: 10, 12 and 14 went from "N" to "S", 11 was "S" already,
        // and 13 keeps its "G".
        QCOMPARE(coluna(QStringLiteral("movimento"), QStringLiteral("mov_tp_gerado")),
                 (QStringList{QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("G"), QStringLiteral("S")}));
        // Note 13 never went to this diskette, yet it must be found by its number and CNPJ.
        QVERIFY(nota_existente(QStringLiteral("13"), QStringLiteral("11222333000181")));
    }
};

// No GUI application is needed, as the dialogs are scripted and no window is opened.
QTEST_GUILESS_MAIN(TesteIdaEVoltaTabelas)
#include "tst_ida_e_volta_tabelas.moc"
