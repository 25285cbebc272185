// Access keys of electronic invoices. Every valid key of the tables had its check digit worked
// out apart from the program (modulus 11, weights 2-9 from the right).
#include <QtTest>

#include <string>

#include "chave_acesso.h"

using orve::ChaveAcesso;
using orve::FalhaChave;
using orve::le_chave_acesso;
using orve::TipoChave;

// Exercises the reading of access keys: each data row feeds raw bytes to le_chave_acesso and
// compares either the decoded fields or the kind of failure. A second table checks the wording
// that descreve_falha_chave builds from the same result, and a last test alters one valid key
// digit by digit. The tests share no state, so they can run in any order. The declaration here
// lets FalhaChave travel through QtTest's data columns.
Q_DECLARE_METATYPE(FalhaChave)

class TesteChaveAcesso : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name plus _data and runs it once per row, so
    // renaming one of a pair means renaming the other.
    void chaves_data();
    void chaves();
    void mensagem_diz_o_motivo_data();
    void mensagem_diz_o_motivo();
    void qualquer_digito_trocado_e_recusado();
};

void TesteChaveAcesso::chaves_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<FalhaChave>("falha");
    QTest::addColumn<QString>("cnpj");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");

    const auto ok = FalhaChave::Nenhuma;
    // The 44 positions split as 52, 0604 (year and month), 33009911002506, 55 (model), 012
    // (series), 000000780 (number), 0, 26730161 and check digit 5. The number is expected without
    // its leading zeros.
    QTest::newRow("nfe exemplo") << QByteArray("52060433009911002506550120000007800267301615") << ok
                                 << "33009911002506" << "780" << 2006 << 4;
    QTest::newRow("nfce") << QByteArray("35240533009911002506650010000123451123456782") << ok << "33009911002506"
                          << "12345" << 2024 << 5;
    QTest::newRow("cte modelo 57") << QByteArray("35240533009911002506570010000000421876543210") << ok
                                   << "33009911002506" << "42" << 2024 << 5;
    // Letters weigh their code minus 48 in the key's own sum too (A = 17): the sum is 914, the
    // remainder 1, and so the check digit 0.
    QTest::newRow("letras na raiz do cnpj") << QByteArray("35240512ABC34501DE35550010000000421876543210") << ok
                                            << "12ABC34501DE35" << "42" << 2024 << 5;
    QTest::newRow("letras minúsculas viram maiúsculas")
        << QByteArray("35240512abc34501de35550010000000421876543210") << ok << "12ABC34501DE35" << "42" << 2024 << 5;
    QTest::newRow("espaços pontos e quebras ignorados")
        << QByteArray(" 5206 0433.0099 1100\r\n2506 5501 2000\t0007 8002 6730 1615\n") << ok << "33009911002506"
        << "780" << 2006 << 4;
    // This form has 50 positions: the CNPJ starts at the 10th, the number fills the 13 after it,
    // and 2405 (year and month) follows.
    QTest::newRow("nfse") << QByteArray("35503081233009911002506000000000123424051234567898") << ok
                          << "33009911002506" << "1234" << 2024 << 5;
    // Dropping the leading zeros must still leave one "0", not an empty string.
    QTest::newRow("nfse número zero") << QByteArray("35503081233009911002506000000000000024051234567893") << ok
                                      << "33009911002506" << "0" << 2024 << 5;

    // Placeholder for the fields of rejected keys; chaves() returns before it fetches them.
    const QString nada;
    QTest::newRow("vazia") << QByteArray(" . \n") << FalhaChave::Vazia << nada << nada << 0 << 0;
    QTest::newRow("43 posições") << QByteArray("5206043300991100250655012000000780026730161")
                                 << FalhaChave::Comprimento << nada << nada << 0 << 0;
    QTest::newRow("45 posições") << QByteArray("520604330099110025065501200000078002673016150")
                                 << FalhaChave::Comprimento << nada << nada << 0 << 0;
    QTest::newRow("dígito errado") << QByteArray("52060433009911002506550120000007800267301616")
                                   << FalhaChave::Digito << nada << nada << 0 << 0;
    // The neighbours 0 and 1 weigh 5 and 4, so swapping them raises the sum by 1 and changes the
    // expected digit.
    QTest::newRow("dois dígitos trocados de lugar") << QByteArray("52060433009911002506550120000007800267310615")
                                                    << FalhaChave::Digito << nada << nada << 0 << 0;
    QTest::newRow("letra fora da raiz do cnpj") << QByteArray("5206043300991100250655012000000780026730161A")
                                                << FalhaChave::Caractere << nada << nada << 0 << 0;
    QTest::newRow("letra no dv do cnpj") << QByteArray("520604330099110025A6550120000007800267301615")
                                         << FalhaChave::Caractere << nada << nada << 0 << 0;
    // The é takes two bytes but one position, so the key still has 44 characters. The literal is
    // split because "\xa9" would otherwise absorb the 15 as hex digits.
    QTest::newRow("acento") << QByteArray("52060433009911002506550120000007800267301\xc3\xa9" "15")
                            << FalhaChave::Caractere << nada << nada << 0 << 0;
    // The check digit is right (sum 697, remainder 4, digit 7), so only the model can cause the
    // refusal. The CPF, CNPJ and month rows below likewise carry correct check digits.
    QTest::newRow("modelo 59") << QByteArray("35240533009911002506590010000000421876543217") << FalhaChave::Modelo
                               << nada << nada << 0 << 0;
    QTest::newRow("cpf série 920") << QByteArray("35240500012345678909559200000000421876543218")
                                   << FalhaChave::EmitenteCpf << nada << nada << 0 << 0;
    QTest::newRow("cpf série comum") << QByteArray("35240500012345678909550010000000421876543212")
                                     << FalhaChave::EmitenteCpf << nada << nada << 0 << 0;
    QTest::newRow("cnpj inválido") << QByteArray("35240533009911002507550010000000421876543214")
                                   << FalhaChave::CnpjEmitente << nada << nada << 0 << 0;
    QTest::newRow("mês 13") << QByteArray("35241333009911002506550010000000421876543218") << FalhaChave::Mes << nada
                            << nada << 0 << 0;
    // The 9th position is 1 here and 2 in the accepted rows; the CPF after it is padded to 14
    // positions with zeros.
    QTest::newRow("nfse cpf") << QByteArray("35503081100012345678909000000000123424051234567898")
                              << FalhaChave::EmitenteCpf << nada << nada << 0 << 0;
    QTest::newRow("nfse dígito errado") << QByteArray("35503081233009911002506000000000123424051234567890")
                                        << FalhaChave::Digito << nada << nada << 0 << 0;
}

void TesteChaveAcesso::chaves()
{
    QFETCH(QByteArray, texto);
    QFETCH(FalhaChave, falha);
    const ChaveAcesso c = le_chave_acesso(std::string(texto.constData(), static_cast<size_t>(texto.size())));
    QCOMPARE(c.falha, falha);
    QCOMPARE(c.valida(), falha == FalhaChave::Nenhuma);
    // Rejected keys only need a non-empty description; their remaining columns hold no
    // expectations.
    if (!c.valida()) {
        QVERIFY(!orve::descreve_falha_chave(c).empty());
        return;
    }
    QFETCH(QString, cnpj);
    QFETCH(QString, numero);
    QFETCH(int, ano);
    QFETCH(int, mes);
    QCOMPARE(QString::fromStdString(c.cnpj), cnpj);
    QCOMPARE(QString::fromStdString(c.numero), numero);
    QCOMPARE(c.ano, ano);
    QCOMPARE(c.mes, mes);
    // Length alone settles the expected type, so models 55, 65 and 57 all count as Nfe.
    QCOMPARE(c.tipo, c.chave.size() == 44 ? TipoChave::Nfe : TipoChave::Nfse);
    // The stored key must be the normalised one, without separators or lower-case letters, even
    // when the input had them.
    QVERIFY(c.chave.find_first_of(" .\r\n\tabcdefghijklmnopqrstuvwxyz") == std::string::npos);
    QVERIFY(orve::descreve_falha_chave(c).empty());
}

void TesteChaveAcesso::mensagem_diz_o_motivo_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QString>("trecho");
    QTest::newRow("comprimento") << QByteArray("123") << QStringLiteral("tem 3 caracteres");
    QTest::newRow("dígito") << QByteArray("52060433009911002506550120000007800267301616")
                            << QStringLiteral("dígito verificador");
    // The message must quote the whole UTF-8 character, not one of its bytes; 41 digits precede
    // it.
    QTest::newRow("caractere") << QByteArray("52060433009911002506550120000007800267301\xc3\xa9" "15")
                               << QStringLiteral("'é' na posição 42");
    QTest::newRow("modelo") << QByteArray("35240533009911002506590010000000421876543217")
                            << QStringLiteral("modelo 59");
    QTest::newRow("cpf") << QByteArray("35240500012345678909559200000000421876543218") << QStringLiteral("CPF");
}

void TesteChaveAcesso::mensagem_diz_o_motivo()
{
    QFETCH(QByteArray, texto);
    QFETCH(QString, trecho);
    const ChaveAcesso c = le_chave_acesso(std::string(texto.constData(), static_cast<size_t>(texto.size())));
    const QString mensagem = QString::fromStdString(orve::descreve_falha_chave(c));
    QVERIFY2(mensagem.startsWith(QStringLiteral("Chave de Acesso inválida: ")), qPrintable(mensagem));
    QVERIFY2(mensagem.contains(trecho), qPrintable(mensagem));
}

void TesteChaveAcesso::qualquer_digito_trocado_e_recusado()
{
    // One wrong digit anywhere never passes as another valid key: modulus 11 catches every
    // single substitution.
    const std::string boa = "52060433009911002506550120000007800267301615";
    // Tries 44 x 9 = 396 keys. A change of 1 to 9 times a weight of 2 to 9 is never a multiple of
    // 11, so the remainder always leaves the 6 that yields digit 5.
    for (std::size_t i = 0; i < boa.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            if (d == boa[i])
                continue;
            std::string ruim = boa;
            ruim[i] = d;
            const ChaveAcesso c = le_chave_acesso(ruim);
            // Some substitutions also spoil the month, model or CNPJ, yet Digito is expected for
            // each, so the check digit must be judged before those fields.
            QVERIFY2(c.falha == FalhaChave::Digito, ruim.c_str());
        }
    }
}

// No application object is created, so tests added here cannot rely on an event loop or GUI.
QTEST_APPLESS_MAIN(TesteChaveAcesso)
#include "tst_chave_acesso.moc"
