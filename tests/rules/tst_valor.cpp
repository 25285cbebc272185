// The value of a note in its Brazilian form: what is read, what is refused, and that every
// value the note windows show (the plain form while editing, the currency form otherwise)
// reads back as the same number.
#include <QtTest>

#include <cmath>
#include <random>
#include <string>

#include "valor.h"

namespace {

// The UTF-8 bytes are held in a named variable because the parser receives only a view of them,
// and the buffer has to last until the call returns.
std::optional<double> le(const QString& texto)
{
    const QByteArray utf8 = texto.toUtf8();
    return orve::le_valor({utf8.constData(), static_cast<std::size_t>(utf8.size())});
}

// The locale is named explicitly so that the expected forms do not depend on the settings of the
// machine running the test.
QLocale brasil()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

} // namespace

class TesteValor : public QObject {
    Q_OBJECT

private slots:
    void aceitos_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("valor");
        QTest::newRow("inteiro") << "1234" << 1234.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("uma decimal") << "1,5" << 1.5;
        QTest::newRow("duas decimais") << "1,50" << 1.5;
        QTest::newRow("milhar") << "1.500" << 1500.0;
        QTest::newRow("milhar e centavos") << "1.500,00" << 1500.0;
        QTest::newRow("milhões") << "1.234.567,89" << 1234567.89;
        QTest::newRow("como a edição mostra") << "1500,00" << 1500.0;
        QTest::newRow("centavo") << "0,01" << 0.01;
        QTest::newRow("negativo") << "-12,5" << -12.5;
        QTest::newRow("brancos em volta") << "  12,34\t" << 12.34;
        // The limit of 15 digits counts from the first nonzero one: this text is longer than that,
        // but only "1,00" counts.
        QTest::newRow("zeros à esquerda não contam") << "0000000000000001,00" << 1.0;
        QTest::newRow("moeda") << "R$ 1.234,50" << 1234.5;
        QTest::newRow("moeda colada") << "R$1,00" << 1.0;
        QTest::newRow("moeda, espaço não separável") << QStringLiteral("R$\u00A01.234,50") << 1234.5;
        QTest::newRow("moeda negativa, sinal antes") << "-R$ 1,50" << -1.5;
        QTest::newRow("moeda negativa, sinal depois") << QStringLiteral("R$\u00A0-1.234,50") << -1234.5;
        // Decimals count towards the limit: 13 digits before the comma and 2 after it make exactly
        // 15.
        QTest::newRow("15 dígitos com centavos") << "9.999.999.999.999,99" << 9999999999999.99;
        QTest::newRow("15 dígitos inteiros") << "999999999999999" << 999999999999999.0;
        QTest::newRow("zeros do inteiro contam") << "100.000.000.000.000" << 1e14;
    }

    void aceitos()
    {
        QFETCH(QString, texto);
        QFETCH(double, valor);
        // QVERIFY2 returns from the slot on failure, so the value is dereferenced below only when
        // there is one.
        const std::optional<double> lido = le(texto);
        QVERIFY2(lido, qPrintable(texto));
        // Exactly the double nearest to the decimal number, not merely close to it.
        QVERIFY2(*lido == valor, qPrintable(QString::number(*lido, 'g', 17)));
    }

    void recusados_data()
    {
        QTest::addColumn<QString>("texto");
        // Many of these are forms that general number parsers accept, such as "nan", "1e5", "0x10"
        // and "+1". The empty text is given a row name of its own, since its own text would leave
        // the row unnamed.
        for (const char* t : {"", "   ", "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e5", "0x10", "+1", "12a",
                              "1 000", "-", "R$", "R$ ", "--1", "-R$ -1", "R$ 1,50 R$", "1,5-", "R $1"})
            QTest::newRow(*t ? t : "vazio") << QString::fromUtf8(t);
        // A point only separates thousands, so it must be followed by groups of exactly three
        // digits: "1.500" is 1500, while "1.50" is refused instead of being guessed as 1,5 or 150.
        QTest::newRow("ponto como vírgula") << "1.50";
        QTest::newRow("ponto de milhar com quatro") << "1.5000";
        QTest::newRow("grupo curto no meio") << "12.34.567";
        QTest::newRow("primeiro grupo longo") << "1234.567";
        QTest::newRow("ponto no início") << ".500";
        QTest::newRow("ponto no fim") << "1.";
        QTest::newRow("dois pontos") << "1..000";
        QTest::newRow("milhar depois da vírgula") << "1,000.00";
        QTest::newRow("três decimais") << "1,500";
        QTest::newRow("vírgula sem decimais") << "1,";
        QTest::newRow("vírgula sem inteiro") << ",50";
        QTest::newRow("duas vírgulas") << "1,2,3";
        QTest::newRow("dígitos largos") << QStringLiteral("\uFF11\uFF12");
        // One digit past the limit: 14 before the comma and 2 after it.
        QTest::newRow("16 dígitos com centavos") << "99.999.999.999.999,99";
        QTest::newRow("16 dígitos inteiros") << "1234567890123456";
        QTest::newRow("16 dígitos, uma decimal") << "123456789012345,6";
        QTest::newRow("20 dígitos") << "12345678901234567890";
        QTest::newRow("30 dígitos") << "123456789012345678901234567890";
    }

    void recusados()
    {
        QFETCH(QString, texto);
        const std::optional<double> lido = le(texto);
        // value_or gives the message a number even when the optional is empty, as it is when the
        // check passes.
        QVERIFY2(!lido, qPrintable(QString::number(lido.value_or(0), 'g', 17)));
    }

    // "-0" is stored as 0: it would otherwise show as "-0,00".
    void menos_zero()
    {
        // -0.0 == 0 is true for doubles, so the comparison alone would let a negative zero
        // through; signbit tells them apart.
        for (const char* t : {"-0", "-0,00", "R$ -0,0"}) {
            const std::optional<double> lido = le(QString::fromLatin1(t));
            QVERIFY(lido);
            QVERIFY2(*lido == 0 && !std::signbit(*lido), t);
        }
    }

    // Whatever the windows show for a value of up to 15 digits (the plain form of the edit,
    // the currency form of the grid) reads back as that very value.
    void ida_e_volta()
    {
        std::mt19937_64 sorteio(20260115);
        QLocale plano = brasil();
        // Without group separators 1500 is written "1500,00", as the edit shows it; the currency
        // form keeps them.
        plano.setNumberOptions(QLocale::OmitGroupSeparator);
        for (int i = 0; i < 20000; ++i) {
            // Cents with 1 to 15 digits, either sign.
            const int digitos = 1 + static_cast<int>(sorteio() % 15);
            // limite becomes ten to the power of digitos, at most 10^15, which fits a qint64. With
            // 3 digits it is 1000, so the cents run from 0 to 999 and the value from 0,00 to 9,99.
            // Drawing the number of digits first keeps small values frequent.
            qint64 limite = 1;
            for (int d = 0; d < digitos; ++d)
                limite *= 10;
            qint64 centavos = static_cast<qint64>(sorteio() % static_cast<quint64>(limite));
            // The sign is changed on the integer, where zero has no negative form, so no -0.0
            // enters the round trip.
            if (sorteio() % 2)
                centavos = -centavos;
            // Up to 15 digits the cents are exact in a double, so this one division gives the
            // double nearest to the decimal number. That is why the comparison below can demand
            // equality without a tolerance.
            const double valor = static_cast<double>(centavos) / 100;
            for (const QString& texto : {plano.toString(valor, 'f', 2), brasil().toCurrencyString(valor)}) {
                const std::optional<double> lido = le(texto);
                QVERIFY2(lido, qPrintable(texto));
                QVERIFY2(*lido == valor, qPrintable(texto));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TesteValor)
#include "tst_valor.moc"
