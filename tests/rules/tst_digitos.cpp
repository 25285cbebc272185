// Check digits of CNPJ and state registration. Expected values in the tables were worked out
// by hand; the random tests compare against the usual table-driven CNPJ computation.
#include <QtTest>

#include <random>
#include <string>
#include <string_view>

#include "digitos.h"

using orve::ErroConversao;
using orve::valida_cnpj;
using orve::valida_inscricao;

namespace {

std::string_view vista(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The two check digits of a 12-character base (digits and capitals, each worth its code
// minus 48), from the fixed weight tables.
std::string digitos_de_tabela(const std::string& base)
{
    static const int pesos1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    std::string numero = base;
    for (const int* pesos : {pesos1, pesos2}) {
        int soma = 0;
        for (std::size_t i = 0; i < numero.size(); ++i)
            soma += (numero[i] - '0') * pesos[i];
        const int resto = soma % 11;
        numero += static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
    }
    return numero.substr(12);
}

} // namespace

class TesteDigitos : public QObject {
    Q_OBJECT

private slots:
    void cnpj_data();
    void cnpj();
    void cnpj_alfanumerico_data();
    void cnpj_alfanumerico();
    void cnpj_erro_conversao_data();
    void cnpj_erro_conversao();
    void cnpj_confere_com_tabela_de_pesos();
    void cnpj_alfanumerico_confere_com_tabela_de_pesos();
    void cnpj_pontuacao_nao_muda_resultado();
    void inscricao_data();
    void inscricao();
    void qualquer_texto_so_deixa_escapar_erro_conversao();
};

void TesteDigitos::cnpj_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<bool>("valido");

    // 40.718.265/0001: S1 = 205, D1 = 4; S2 = 183, D2 = 4.
    QTest::newRow("sem pontuacao") << QByteArray("40718265000144") << true;
    QTest::newRow("com pontuacao") << QByteArray("40.718.265/0001-44") << true;
    QTest::newRow("segundo digito errado") << QByteArray("40718265000145") << false;
    QTest::newRow("com pontuacao, errado") << QByteArray("40.718.265/0001-45") << false;
    QTest::newRow("primeiro digito errado") << QByteArray("40718265000154") << false;
    // r1 = 0 gives D1 = 0; r2 = 0 gives D2 = 0; r1 = 10 gives D1 = 1.
    QTest::newRow("resto 0") << QByteArray("40718265000306") << true;
    QTest::newRow("resto 10 e 0") << QByteArray("40718265000810") << true;
    // 000000000001: S1 = 2, D1 = 9; S2 = 3 + 18 = 21, D2 = 1.
    QTest::newRow("00.000.000/0001-91") << QByteArray("00000000000191") << true;
    QTest::newRow("pontuacao espalhada") << QByteArray("4/0-7.18265...000144") << true;

    QTest::newRow("vazio") << QByteArray("") << false;
    QTest::newRow("um zero") << QByteArray("0") << false;
    QTest::newRow("um digito") << QByteArray("4") << false;
    QTest::newRow("00: nada pesado") << QByteArray("00") << true;
    QTest::newRow("01") << QByteArray("01") << false;
    QTest::newRow("catorze zeros") << QByteArray("00000000000000") << true;
    QTest::newRow("traco entre os verificadores") << QByteArray("407182650001-4") << false;
    QTest::newRow("letras nos verificadores") << QByteArray("407182650001xx") << false;
    QTest::newRow("letra na ultima posicao") << QByteArray("0a") << false;
    QTest::newRow("letra so nos dois ultimos") << QByteArray("0a0") << false;
    QTest::newRow("byte alto nos verificadores") << QByteArray("00\xE9\xE9") << false;

    // Digits past the twelfth keep the weight formulas going (w1 = 1, 0, -1, -2 ...;
    // w2 = 2, 1, 0, -1 ...) and remainders of negative sums are <= 0, giving 0.
    // 13th digit 1: S1 = 1, D1 = 0; S2 = 2, D2 = 9 (restarted weights would give D1 = 6).
    QTest::newRow("13 digitos") << QByteArray("000000000000109") << true;
    QTest::newRow("13 digitos, pesos reiniciados") << QByteArray("000000000000164") << false;
    // 14th digit 9 weighs 0 and 1: S1 = 0, D1 = 0; S2 = 9, D2 = 2.
    QTest::newRow("14 digitos") << QByteArray("0000000000000902") << true;
    // 4th digit 1 (2, 3) and 15th digit 9 (-1, 0): S1 = -7, truncated remainder -7, D1 = 0
    // (a floored remainder 4 would give 7); S2 = 3, D2 = 8.
    QTest::newRow("15 digitos, soma negativa") << QByteArray("00010000000000908") << true;
    QTest::newRow("15 digitos, resto positivo") << QByteArray("00010000000000975") << false;
    // 16th digit 5 (-2, -1): S1 = -10, D1 = 0; S2 = -5, D2 = 0 (floored: 5).
    QTest::newRow("16 digitos") << QByteArray("000000000000000500") << true;
    QTest::newRow("16 digitos, resto positivo") << QByteArray("000000000000000505") << false;
}

void TesteDigitos::cnpj()
{
    QFETCH(QByteArray, texto);
    QFETCH(bool, valido);
    QCOMPARE(valida_cnpj(vista(texto)), valido);
}

// CNPJs whose base holds capital letters, each valued at its code minus 48 ("A" = 17).
void TesteDigitos::cnpj_alfanumerico_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<bool>("valido");

    // The registry's own example: 12ABC34501DE: S1 = 459, r1 = 8, D1 = 3; S2 = 424, r2 = 6, D2 = 5.
    QTest::newRow("exemplo do registro") << QByteArray("12ABC34501DE35") << true;
    QTest::newRow("exemplo pontuado") << QByteArray("12.ABC.345/01DE-35") << true;
    QTest::newRow("exemplo, verificadores trocados") << QByteArray("12ABC34501DE53") << false;
    QTest::newRow("exemplo, segundo errado") << QByteArray("12ABC34501DE36") << false;
    // "A" alone: S1 = 85, r1 = 8, D1 = 3; S2 = 102 + 6 = 108, r2 = 9, D2 = 2.
    QTest::newRow("A na primeira posicao") << QByteArray("A0000000000032") << true;
    // "Z" last: S1 = 84, r1 = 7, D1 = 4; S2 = 126 + 8 = 134, r2 = 2, D2 = 9.
    QTest::newRow("Z na duodecima posicao") << QByteArray("00000000000Z49") << true;
    QTest::newRow("so Z") << QByteArray("ZZZZZZZZZZZZ62") << true;
    QTest::newRow("so A") << QByteArray("AAAAAAAAAAAA45") << true;
    QTest::newRow("so A, errado") << QByteArray("AAAAAAAAAAAA54") << false;
    // A letter in a check-digit position is compared, never weighed: false, no error.
    QTest::newRow("letra no primeiro verificador") << QByteArray("12ABC34501DEA5") << false;
    QTest::newRow("letra no segundo verificador") << QByteArray("12ABC34501DE3A") << false;
    // The session's new-unit marker weighs "NO" and compares "VA": never a valid CNPJ, so
    // no CNPJ can be taken for it.
    QTest::newRow("marcador NOVA") << QByteArray("NOVA") << false;
}

void TesteDigitos::cnpj_alfanumerico()
{
    QFETCH(QByteArray, texto);
    QFETCH(bool, valido);
    QCOMPARE(valida_cnpj(vista(texto)), valido);
}

void TesteDigitos::cnpj_erro_conversao_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QByteArray>("mensagem");

    QTest::newRow("espaco") << QByteArray("40718265 000144")
                            << QByteArray("' ' is not a valid integer value");
    QTest::newRow("letra no inicio") << QByteArray("a00") << QByteArray("'a' is not a valid integer value");
    QTest::newRow("primeira falha vence") << QByteArray("1$x0000000000000")
                                          << QByteArray("'$' is not a valid integer value");
    QTest::newRow("sinal") << QByteArray("+0718265000144") << QByteArray("'+' is not a valid integer value");
    QTest::newRow("virgula") << QByteArray("40,718,265/0001-44")
                             << QByteArray("',' is not a valid integer value");
    QTest::newRow("NUL") << QByteArray("4\0" "0718265000144", 15)
                         << QByteArray("'") + '\0' + QByteArray("' is not a valid integer value");
    QTest::newRow("UTF-8 inteiro") << QByteArray("40718265\xC3\xA9" "000144")
                                   << QByteArray("'\xC3\xA9' is not a valid integer value");
    QTest::newRow("byte solto") << QByteArray("40718265\xE9" "000144")
                                << QByteArray("'\xE9' is not a valid integer value");
    // Only capitals A-Z are CNPJ letters: lower-case and accented letters still raise.
    QTest::newRow("minuscula no CNPJ alfanumerico")
        << QByteArray("12abc34501de35") << QByteArray("'a' is not a valid integer value");
    QTest::newRow("minuscula depois de maiusculas")
        << QByteArray("12ABC34501dE35") << QByteArray("'d' is not a valid integer value");
    QTest::newRow("maiuscula acentuada") << QByteArray("12\xC3\x89" "BC34501DE35")
                                         << QByteArray("'\xC3\x89' is not a valid integer value");
    QTest::newRow("arroba, antes do A") << QByteArray("12@BC34501DE35")
                                        << QByteArray("'@' is not a valid integer value");
    QTest::newRow("colchete, depois do Z") << QByteArray("12[BC34501DE35")
                                           << QByteArray("'[' is not a valid integer value");
}

void TesteDigitos::cnpj_erro_conversao()
{
    QFETCH(QByteArray, texto);
    QFETCH(QByteArray, mensagem);
    try {
        valida_cnpj(vista(texto));
        QFAIL("no conversion error");
    } catch (const ErroConversao& erro) {
        QCOMPARE(QByteArray::fromStdString(erro.mensagem()), mensagem);
        // what() is a C string: a NUL in the offending character ends it.
        const qsizetype nul = mensagem.indexOf('\0');
        QCOMPARE(QByteArray(erro.what()), nul < 0 ? mensagem : mensagem.left(nul));
    }
}

void TesteDigitos::cnpj_confere_com_tabela_de_pesos()
{
    std::mt19937 gerador(20240305);
    std::uniform_int_distribution<int> digito(0, 9);
    for (int i = 0; i < 2000; ++i) {
        std::string base;
        for (int j = 0; j < 12; ++j)
            base += static_cast<char>('0' + digito(gerador));
        const std::string certos = digitos_de_tabela(base);
        QVERIFY2(valida_cnpj(base + certos), (base + certos).c_str());
        std::string errados = certos;
        const std::size_t qual = static_cast<std::size_t>(digito(gerador) % 2);
        errados[qual] = static_cast<char>('0' + (certos[qual] - '0' + 1 + digito(gerador) % 9) % 10);
        QVERIFY2(!valida_cnpj(base + errados), (base + errados).c_str());
    }
}

void TesteDigitos::cnpj_alfanumerico_confere_com_tabela_de_pesos()
{
    static const std::string_view simbolos = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 gerador(20260701);
    std::uniform_int_distribution<std::size_t> simbolo(0, simbolos.size() - 1);
    for (int i = 0; i < 2000; ++i) {
        std::string base;
        for (int j = 0; j < 12; ++j)
            base += simbolos[simbolo(gerador)];
        const std::string certos = digitos_de_tabela(base);
        QVERIFY2(valida_cnpj(base + certos), (base + certos).c_str());
        std::string errados = certos;
        errados[static_cast<std::size_t>(i % 2)] = static_cast<char>('0' + (certos[i % 2] - '0' + 1 + i % 9) % 10);
        QVERIFY2(!valida_cnpj(base + errados), (base + errados).c_str());
    }
}

void TesteDigitos::cnpj_pontuacao_nao_muda_resultado()
{
    std::mt19937 gerador(77);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> sorteio(0, 3);
    static const char pontuacao[] = "./-";
    for (int i = 0; i < 2000; ++i) {
        std::string nu;
        std::string pontuado;
        const int tamanho = 3 + i % 20;
        for (int j = 0; j < tamanho; ++j) {
            const char c = static_cast<char>('0' + digito(gerador));
            nu += c;
            pontuado += c;
            if (j < tamanho - 2 && sorteio(gerador) == 0)
                pontuado += pontuacao[sorteio(gerador) % 3];
        }
        QCOMPARE(valida_cnpj(pontuado), valida_cnpj(nu));
    }
}

void TesteDigitos::inscricao_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<bool>("valido");

    // 0000000071045: S = 69, r = 3, V = 8.
    QTest::newRow("14 digitos") << QByteArray("00000000710458") << true;
    QTest::newRow("6 digitos, oito zeros na frente") << QByteArray("710458") << true;
    QTest::newRow("7 digitos, julgado pelos 6 primeiros") << QByteArray("7104589") << true;
    QTest::newRow("13 caracteres, so 6 contam") << QByteArray("710458abc-.xy") << true;
    QTest::newRow("6 digitos, errado") << QByteArray("710459") << false;
    QTest::newRow("verificador errado") << QByteArray("00000000710459") << false;
    // r = 1 gives 0, r = 0 gives 1.
    QTest::newRow("resto 1") << QByteArray("00000000710440") << true;
    QTest::newRow("resto 0") << QByteArray("00000000710491") << true;
    // 1234567890123: S = 286, r = 0, V = 1.  9876543210987: S = 304, r = 7, V = 4.
    QTest::newRow("1234567890123-1") << QByteArray("12345678901231") << true;
    QTest::newRow("1234567890123-4") << QByteArray("12345678901234") << false;
    QTest::newRow("9876543210987-4") << QByteArray("98765432109874") << true;
    QTest::newRow("9876543210987-3") << QByteArray("98765432109873") << false;

    QTest::newRow("vazio") << QByteArray("") << false;
    QTest::newRow("5 digitos") << QByteArray("12345") << false;
    QTest::newRow("5 zeros") << QByteArray("00000") << false;
    QTest::newRow("traco vira o 14o") << QByteArray("71045-8") << false;
    QTest::newRow("espaco na frente") << QByteArray(" 0000000710458") << false;
    QTest::newRow("espaco depois do 14o") << QByteArray("710458 ") << true;
    QTest::newRow("so os 14 primeiros contam") << QByteArray("000000007104581234") << true;
    QTest::newRow("lixo depois do 14o") << QByteArray("00000000710458\xE9\0x", 17) << true;
    QTest::newRow("letra na base") << QByteArray("0000000a710458") << false;
    QTest::newRow("verificador letra") << QByteArray("0000000071045x") << false;
    QTest::newRow("NUL na base") << QByteArray("71\0" "458", 6) << false;
}

void TesteDigitos::inscricao()
{
    QFETCH(QByteArray, texto);
    QFETCH(bool, valido);
    QCOMPARE(valida_inscricao(vista(texto)), valido);
}

// Random texts of every length and byte: the CNPJ check may raise only the conversion
// error, and raises it exactly when a weighed character is neither a digit, a capital letter
// nor "./-";
// the state-registration check raises nothing.
void TesteDigitos::qualquer_texto_so_deixa_escapar_erro_conversao()
{
    std::mt19937 gerador(12345);
    std::uniform_int_distribution<int> tamanho(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> tipo(0, 9);
    static const std::string_view comuns = "0123456789./- AZaz";
    for (int i = 0; i < 20000; ++i) {
        std::string texto;
        const int n = tamanho(gerador);
        for (int j = 0; j < n; ++j) {
            // Mostly digits and punctuation, so that many texts get past the first bytes.
            const int t = tipo(gerador);
            texto += t < 8 ? comuns[static_cast<std::size_t>(byte(gerador)) % comuns.size()]
                           : static_cast<char>(byte(gerador));
        }
        bool deve_falhar = false;
        for (std::size_t p = 0; p + 2 < texto.size(); ++p) {
            const char c = texto[p];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '.' || c == '/' || c == '-'))
                deve_falhar = true;
        }
        bool falhou = false;
        try {
            valida_cnpj(texto);
        } catch (const ErroConversao&) {
            falhou = true;
        } catch (...) {
            QFAIL("valida_cnpj let an exception other than ErroConversao escape");
        }
        QCOMPARE(falhou, deve_falhar);
        try {
            valida_inscricao(texto);
        } catch (...) {
            QFAIL("valida_inscricao let an exception escape");
        }
    }

    const std::string longo(200000, '7');
    try {
        valida_cnpj(longo);
    } catch (...) {
        QFAIL("a long text of digits raised");
    }
    QVERIFY(!valida_inscricao(std::string(200000, 'x')));
}

QTEST_APPLESS_MAIN(TesteDigitos)
#include "tst_digitos.moc"
