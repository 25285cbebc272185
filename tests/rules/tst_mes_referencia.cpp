// The reference month test, on the text the month mask yields from what the edit shows (as the
// month window reads it) and on texts no mask yields.
#include <QtTest>

#include <string>

#include "mascara.h"
#include "mes_referencia.h"

class TesteMesReferencia : public QObject {
    Q_OBJECT

private slots:
    void pela_mascara_data()
    {
        QTest::addColumn<QString>("exibido"); // the edit's display: "_" an untyped position
        QTest::addColumn<QString>("texto");   // what the mask yields from it
        QTest::addColumn<bool>("valido");

        QTest::newRow("janeiro de 2001") << "01/2001" << "012001" << true;
        QTest::newRow("dezembro") << "12/2026" << "122026" << true;
        QTest::newRow("primeiro ano") << "01/2000" << "012000" << true;
        QTest::newRow("ultimo ano") << "12/2099" << "122099" << true;
        QTest::newRow("mes 13") << "13/2026" << "132026" << false;
        QTest::newRow("mes 00") << "00/2026" << "002026" << false;
        QTest::newRow("mes 99") << "99/2026" << "992026" << false;
        QTest::newRow("ano antes") << "12/1999" << "121999" << false;
        QTest::newRow("ano depois") << "01/2100" << "012100" << false;
        QTest::newRow("zeros") << "00/0000" << "000000" << false;
        QTest::newRow("so o ano") << "__/2026" << "2026" << false;
        QTest::newRow("mes sem o zero") << "1_/2026" << "1 2026" << false;
        QTest::newRow("ano incompleto") << "01/202_" << "01202 " << false;
        QTest::newRow("ano com lacuna") << "01/2_26" << "012 26" << false;
        QTest::newRow("um digito") << "1_/____" << "1     " << false;
        QTest::newRow("vazio") << "__/____" << "" << false;
    }

    // The edit's display goes through the month mask, as the window reads it, then the test.
    void pela_mascara()
    {
        QFETCH(QString, exibido);
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        const orve::Mascara mascara = orve::Mascara::ler(orve::mascara_mes);
        const std::string lido = orve::texto_da_exibicao(mascara, exibido.toStdString());
        QCOMPARE(QString::fromStdString(lido), texto);
        QCOMPARE(orve::mes_referencia_valido(lido), valido);
    }

    // Texts no mask yields: no digit but ASCII's counts, nor a blank around the month.
    void textos_de_fora_data()
    {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<bool>("valido");
        QTest::newRow("sete digitos") << QByteArray("0120260") << false;
        QTest::newRow("cinco digitos") << QByteArray("12026") << false;
        QTest::newRow("com a barra") << QByteArray("1/2026") << false;
        QTest::newRow("barra no lugar") << QByteArray("01/2026") << false;
        QTest::newRow("espaco antes") << QByteArray(" 12026") << false;
        QTest::newRow("espaco depois") << QByteArray("01202 ") << false;
        QTest::newRow("sinal") << QByteArray("-12026") << false;
        QTest::newRow("letra") << QByteArray("0a2026") << false;
        QTest::newRow("digito arabe-indico") << QByteArray("01202\xd9\xa6") << false;
        QTest::newRow("nulo no meio") << QByteArray("01\0" "026", 6) << false;
        QTest::newRow("valido") << QByteArray("052026") << true;
    }

    void textos_de_fora()
    {
        QFETCH(QByteArray, texto);
        QFETCH(bool, valido);
        QCOMPARE(orve::mes_referencia_valido(std::string_view(texto.constData(), static_cast<size_t>(texto.size()))),
                 valido);
    }
};

QTEST_GUILESS_MAIN(TesteMesReferencia)
#include "tst_mes_referencia.moc"
