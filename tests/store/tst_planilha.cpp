// The spreadsheet writer: each kind of value as the CSV carries it, and the OpenDocument
// package's shape. The files as spreadsheets read them are checked in the listing's tests
// (pandas for the CSV, Gnumeric's ssconvert and LibreOffice for the .ods).
#include "planilha.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace orve;

class TestePlanilha : public QObject {
    Q_OBJECT

private slots:
    void celulas_csv_data()
    {
        QTest::addColumn<int>("tipo"); // TipoColuna
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QByteArray>("csv");
        const int texto = int(TipoColuna::Texto), numero = int(TipoColuna::Numero), data = int(TipoColuna::Data);
        // Every text between quotes (RFC 4180), as stored: digits keep their zeros in the file.
        QTest::newRow("texto simples") << texto << QVariant(QStringLiteral("P-12")) << QByteArray("\"P-12\"");
        QTest::newRow("inscrição com zero à esquerda") << texto << QVariant(QStringLiteral("091391")) << QByteArray("\"091391\"");
        QTest::newRow("número da nota com zero") << texto << QVariant(QStringLiteral("0123")) << QByteArray("\"0123\"");
        QTest::newRow("acentos em UTF-8") << texto << QVariant(QString::fromUtf16(u"ação")) << QByteArray("\"a\xC3\xA7\xC3\xA3o\"");
        QTest::newRow("ponto e vírgula") << texto << QVariant(QStringLiteral("a;b")) << QByteArray("\"a;b\"");
        QTest::newRow("vírgula") << texto << QVariant(QStringLiteral("a,b")) << QByteArray("\"a,b\"");
        QTest::newRow("aspas") << texto << QVariant(QStringLiteral("o \"x\"")) << QByteArray("\"o \"\"x\"\"\"");
        QTest::newRow("quebra de linha") << texto << QVariant(QStringLiteral("a\r\nb")) << QByteArray("\"a\r\nb\"");
        QTest::newRow("brancos nas pontas") << texto << QVariant(QStringLiteral(" 12 ")) << QByteArray("\" 12 \"");
        QTest::newRow("parece fórmula =") << texto << QVariant(QStringLiteral("=SOMA(A1)")) << QByteArray("\"'=SOMA(A1)\"");
        QTest::newRow("parece fórmula +") << texto << QVariant(QStringLiteral("+55")) << QByteArray("\"'+55\"");
        QTest::newRow("parece fórmula -") << texto << QVariant(QStringLiteral("-5")) << QByteArray("\"'-5\"");
        QTest::newRow("parece fórmula @") << texto << QVariant(QStringLiteral("@x")) << QByteArray("\"'@x\"");
        QTest::newRow("fórmula com aspas") << texto << QVariant(QStringLiteral("=\"a\"")) << QByteArray("\"'=\"\"a\"\"\"");
        QTest::newRow("texto vazio") << texto << QVariant(QString()) << QByteArray("\"\"");
        QTest::newRow("valor com centavos") << numero << QVariant(1234.5) << QByteArray("1234,5");
        QTest::newRow("valor negativo") << numero << QVariant(-12.5) << QByteArray("-12,5");
        QTest::newRow("valor inteiro") << numero << QVariant(10.0) << QByteArray("10");
        QTest::newRow("valor pequeno") << numero << QVariant(0.1) << QByteArray("0,1");
        QTest::newRow("valor grande sem expoente") << numero << QVariant(1e15) << QByteArray("1000000000000000");
        QTest::newRow("valor nulo") << numero << QVariant() << QByteArray("");
        QTest::newRow("valor não finito") << numero << QVariant(std::numeric_limits<double>::infinity()) << QByteArray("");
        QTest::newRow("texto em coluna de valor") << numero << QVariant(QStringLiteral("12")) << QByteArray("");
        QTest::newRow("data") << data << QVariant(QDate(2005, 1, 7)) << QByteArray("07/01/2005");
        QTest::newRow("data antiga") << data << QVariant(QDate(899, 12, 31)) << QByteArray("31/12/0899");
        QTest::newRow("data nula") << data << QVariant(QDate()) << QByteArray("");
    }

    // One cell of one row, between the header and the line end.
    void celulas_csv()
    {
        QFETCH(int, tipo);
        QFETCH(QVariant, valor);
        QFETCH(QByteArray, csv);
        EscritaPlanilha p(FormatoPlanilha::Csv, {QStringLiteral("A"), QStringLiteral("B")},
                          {static_cast<TipoColuna>(tipo), TipoColuna::Texto});
        p.linha({valor, QStringLiteral("fim")});
        QCOMPARE(p.conteudo(), QByteArray("\xEF\xBB\xBF" "\"A\";\"B\"\r\n") + csv + QByteArray(";\"fim\"\r\n"));
    }

    // The package: "mimetype" first, stored, with no extra field; then the manifest and the
    // content, listed in the central directory. Written whole, replacing an older file.
    void pacote_ods()
    {
        EscritaPlanilha p(FormatoPlanilha::Ods, {QStringLiteral("Valor")}, {TipoColuna::Numero});
        p.linha({1234.5});
        const QByteArray zip = p.conteudo();
        QCOMPARE(zip.left(4), QByteArray("PK\x03\x04"));
        QCOMPARE(zip.mid(8, 2), QByteArray("\0\0", 2)); // stored
        QCOMPARE(zip.mid(28, 2), QByteArray("\0\0", 2)); // no extra field
        QCOMPARE(zip.mid(30, 8 + 46), QByteArray("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
        QVERIFY(zip.contains("META-INF/manifest.xml"));
        QVERIFY(zip.contains("content.xml"));
        QCOMPARE(zip.right(22).left(4), QByteArray("PK\x05\x06"));
        QCOMPARE(zip.at(zip.size() - 22 + 10), char(3)); // three entries

        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("notas.ods"));
        QFile velho(arquivo);
        QVERIFY(velho.open(QIODevice::WriteOnly));
        velho.write("antigo, mais longo que nada");
        velho.close();
        p.salva(arquivo);
        QFile novo(arquivo);
        QVERIFY(novo.open(QIODevice::ReadOnly));
        QCOMPARE(novo.readAll(), zip);
        QVERIFY_THROWS_EXCEPTION(ErroComTexto, p.salva(pasta.filePath(QStringLiteral("nao/existe.ods"))));
        QCOMPARE(formato_do_arquivo(QStringLiteral("x.ODS")), FormatoPlanilha::Ods);
        QCOMPARE(formato_do_arquivo(QStringLiteral("x.csv")), FormatoPlanilha::Csv);
    }
};

QTEST_GUILESS_MAIN(TestePlanilha)
#include "tst_planilha.moc"
