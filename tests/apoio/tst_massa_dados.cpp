// The rows the tests and benchmarks put straight into the live tables: read back column by
// column on the engine the program runs on (database file, or the test server with
// ORVE_TESTE_MOTOR=postgresql), in order across the statements they are split into, and all or
// nothing.
#include "apoio_testes.h"
#include "digitos.h"
#include "massa_dados.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

// Every MOVIMENTO row, its columns as text ("<nulo>" for NULL) joined by '|', in row order.
QStringList notas_gravadas()
{
    QSqlQuery q(conexao_dados());
    q.exec(QStringLiteral("SELECT cad_cd_cnpj, mov_nr_nf, mov_dt_referencia, mov_tp_gerado, mov_cd_cnpj, "
                          "mov_nr_inscricao, mov_nr_processo, mov_dt_processo, mov_dt_notaf, mov_vl_valor, "
                          "mov_tp_retificadora, Mov_cd_validade FROM MOVIMENTO ORDER BY rowid"));
    QStringList linhas;
    while (q.next()) {
        QStringList c;
        for (int i = 0; i < 12; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                c << QStringLiteral("<nulo>");
            else if (i == 7 || i == 8)
                c << v.toDate().toString(Qt::ISODate); // a date column, whatever the engine's type
            else if (i == 9)
                c << QString::number(v.toDouble());
            else
                c << v.toString();
        }
        linhas << c.join(QLatin1Char('|'));
    }
    return linhas;
}

QVariant valor(const QString& sql)
{
    QSqlQuery q(conexao_dados());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<erro: %1>").arg(q.lastError().text());
    return q.value(0);
}

} // namespace

class TesteMassaDados : public QObject {
    Q_OBJECT

private slots:
    // One database for the program (a new one on the server takes seconds), emptied before
    // each test.
    void initTestCase() { banco_ = std::make_unique<BancoTemporario>(); }
    void cleanupTestCase() { banco_.reset(); }
    void init()
    {
        QSqlQuery q(conexao_dados());
        for (const char* tabela : {"MOVIMENTO", "CADASTRO", "REFERENCIAS"})
            QVERIFY2(q.exec(QStringLiteral("DELETE FROM ") + QLatin1String(tabela)), qPrintable(q.lastError().text()));
    }

    // Around the size of one statement's rows: none, one, a full one, one over, several.
    void notas_em_ordem_data()
    {
        QTest::addColumn<int>("n");
        for (int n : {0, 1, 99, 100, 101, 250})
            QTest::addRow("%d", n) << n;
    }
    void notas_em_ordem()
    {
        QFETCH(int, n);
        const auto nota = [](int i) {
            NotaTeste t;
            t.nf = QStringLiteral("NF-%1").arg(i);
            t.valor = i * 1.5;
            t.dt_nf = QDate(2024, 3, 1).addDays(i);
            t.gerado = i % 7 == 0 ? QStringLiteral("S") : QStringLiteral("N");
            t.processo = QStringLiteral("Proc. nº %1 São João").arg(i);
            return t;
        };
        QCOMPARE(guarda_notas(n, nota), QString());
        QStringList esperadas;
        for (int i = 0; i < n; ++i)
            esperadas << QStringLiteral("40718265000144|NF-%1|012001|%2|11222333000181|12345678901231|"
                                        "Proc. nº %1 São João|2001-01-10|%3|%4|N|")
                             .arg(i)
                             .arg(i % 7 == 0 ? QStringLiteral("S") : QStringLiteral("N"))
                             .arg(QDate(2024, 3, 1).addDays(i).toString(Qt::ISODate))
                             .arg(QString::number(i * 1.5));
        QCOMPARE(notas_gravadas(), esperadas);
    }

    // A note with only some columns: the others as a row that left them out holds them (the
    // very row the engine stores for an INSERT naming the same columns only).
    void colunas_vazias()
    {
        NotaTeste t = NotaTeste::vazia();
        t.nf = QStringLiteral("7");
        QCOMPARE(guarda_nota(t), QString());
        QSqlQuery q(conexao_dados());
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO MOVIMENTO (mov_nr_nf) VALUES ('8')")), qPrintable(q.lastError().text()));
        const auto vazia = [](const char* nf) {
            return QStringList{QString(), QString::fromLatin1(nf), QString(), QString(), QString(), QString(), QString(),
                               QStringLiteral("<nulo>"), QStringLiteral("<nulo>"), QStringLiteral("<nulo>"), QString(),
                               QString()}
                .join(QLatin1Char('|'));
        };
        QCOMPARE(notas_gravadas(), (QStringList{vazia("7"), vazia("8")}));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM MOVIMENTO")));
        QCOMPARE(guarda_notas(std::vector<NotaTeste>{NotaTeste{}, t}), QString());
        QCOMPARE(notas_gravadas().size(), 2);
        QCOMPARE(notas_gravadas().at(0),
                 QStringLiteral("40718265000144|1|012001|N|11222333000181|12345678901231|P-1|2001-01-10|2001-01-05|10.5|N|"));
    }

    // A row the engine refuses, in the third statement: none of the rows stays, the engine's
    // text comes back; inside a transaction of the caller's, the caller decides.
    void tudo_ou_nada()
    {
        QCOMPARE(falha_no_banco(QStringLiteral("MOVIMENTO"), QStringLiteral("INSERT"), QStringLiteral("NEW.mov_nr_nf = '230'")),
                 QString());
        const auto numerada = [](int i) {
            NotaTeste t;
            t.nf = QString::number(i);
            return t;
        };
        QVERIFY(guarda_notas(300, numerada).contains(QStringLiteral("disco cheio")));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO")).toInt(), 0);
        QCOMPARE(guarda_notas(200, numerada), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO")).toInt(), 200);
        tira_falha_no_banco(QStringLiteral("MOVIMENTO"));

        QSqlDatabase db = conexao_dados();
        QVERIFY(db.transaction());
        QCOMPARE(guarda_notas(150, [&](int i) { return numerada(1000 + i); }), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO")).toInt(), 350);
        QVERIFY(db.rollback());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO")).toInt(), 200);
    }

    // A month of work: its units with valid and distinct CNPJs, the month opened, the notes
    // spread over the units, the first ones sent.
    void mes_de_trabalho()
    {
        MesTeste mes;
        mes.unidades = 3;
        mes.notas = 250;
        mes.enviadas = 40;
        mes.mes = QStringLiteral("032024");
        QCOMPARE(guarda_mes(mes), QString());
        QCOMPARE(cnpj_unidade_teste(0), QStringLiteral("40718265000144"));
        QSet<QString> cnpjs;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(valida_cnpj(cnpj_unidade_teste(i).toStdString()), qPrintable(cnpj_unidade_teste(i)));
            cnpjs.insert(cnpj_unidade_teste(i));
        }
        QCOMPARE(cnpjs.size(), 3);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM CADASTRO")).toInt(), 3);
        QCOMPARE(valor(QStringLiteral("SELECT cad_dc_unidade FROM CADASTRO WHERE cad_cd_cnpj = '40718265000144'")).toString(),
                 QStringLiteral("Secretaria de Educação"));
        QCOMPARE(valor(QStringLiteral("SELECT ref_mesreferencia FROM REFERENCIAS")).toString(), QStringLiteral("032024"));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO WHERE mov_dt_referencia = '032024'")).toInt(), 250);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM MOVIMENTO WHERE mov_tp_gerado = 'S'")).toInt(), 40);
        QCOMPARE(valor(QStringLiteral("SELECT count(DISTINCT cad_cd_cnpj) FROM MOVIMENTO")).toInt(), 3);
        QCOMPARE(valor(QStringLiteral("SELECT count(DISTINCT mov_nr_nf) FROM MOVIMENTO")).toInt(), 250);
    }

private:
    std::unique_ptr<BancoTemporario> banco_;
};

QTEST_GUILESS_MAIN(TesteMassaDados)
#include "tst_massa_dados.moc"
