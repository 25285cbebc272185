// Edit masks: parsing, the Qt input mask, the text read from a masked edit and back, and
// trimming. The last tests drive a real QLineEdit with the Qt mask.
#include <QtTest>
#include <QLineEdit>

#include <random>
#include <string>
#include <string_view>

#include "mascara.h"

using orve::Mascara;

namespace {

// The view borrows the array's buffer, so the QByteArray must outlive each use of it. Passing the
// length keeps NUL bytes inside the text, which the row of aparar_data with a NUL at each end
// depends on.
std::string_view vista(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Results are compared as QByteArray because QCOMPARE prints both sides of that type when they
// differ. The conversion keeps the full length, embedded NULs included.
QByteArray bytes(const std::string& texto)
{
    return QByteArray::fromStdString(texto);
}

// QByteArray built from a bare pointer copies up to the first NUL, so the mask constants have to
// be NUL-terminated and hold no NUL of their own. As arrays they fit the "mascara" column of the
// tables below.
const QByteArray mes(orve::mascara_mes.data());
const QByteArray cnpj(orve::mascara_cnpj.data());
const QByteArray cnpj_unidade(orve::mascara_cnpj_unidade.data());
const QByteArray data(orve::mascara_data.data());

} // namespace

// Qt Test pairs the slots by name: it runs X_data first to fill the table, then calls X once per
// row. A QFETCH must name a column and its exact type as the _data slot declared them, or the test
// aborts.
class TesteMascara : public QObject {
    Q_OBJECT

private slots:
    void ler_data();
    void ler();
    void mascara_qt_data();
    void mascara_qt();
    void texto_da_exibicao_data();
    void texto_da_exibicao();
    void exibicao_do_valor_data();
    void exibicao_do_valor();
    void ida_e_volta_data();
    void ida_e_volta();
    void aparar_data();
    void aparar();
    void edit_do_qt_digitado_data();
    void edit_do_qt_digitado();
    void edit_do_qt_mostra_valor_data();
    void edit_do_qt_mostra_valor();
};

// A mask is a pattern and up to two further fields, split by ";". A leading "!" sets
// descarta_inicio and is removed from the pattern, a second field of "0" clears literais_no_texto,
// and the third field gives the blank character.
void TesteMascara::ler_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<QByteArray>("padrao");
    QTest::addColumn<bool>("descarta_inicio");
    QTest::addColumn<bool>("literais_no_texto");
    QTest::addColumn<char>("branco");

    QTest::newRow("cnpj digitado") << cnpj << QByteArray("aa.aaa.aaa/aaaa-99") << true << false << '_';
    QTest::newRow("cnpj da unidade") << cnpj_unidade << QByteArray("aa.aaa.aaa/aaaa-99") << false << false << '_';
    QTest::newRow("data") << data << QByteArray("99/99/9999") << true << true << '_';
    QTest::newRow("mes") << mes << QByteArray("99/9999") << true << false << '_';
    QTest::newRow("so o padrao") << QByteArray("99-99") << QByteArray("99-99") << false << true << '_';
    QTest::newRow("sem branco") << QByteArray("99;0") << QByteArray("99") << false << false << '_';
    // Fields that are present but empty behave like absent ones: the literals stay in the text and
    // the blank is "_".
    QTest::newRow("campos vazios") << QByteArray("!99;;") << QByteArray("99") << true << true << '_';
    // Only "0" turns the literals off, so a space in the second field leaves them on. The space in
    // the third field is a real blank character, not an empty field.
    QTest::newRow("branco espaco") << QByteArray("99; ; ") << QByteArray("99") << false << true << ' ';
    // The blank is the first character of the third field, here "*" out of "*x", and a fourth
    // field is ignored.
    QTest::newRow("outro branco") << QByteArray("9;1;*x;y") << QByteArray("9") << false << true << '*';
    // "!" is a flag only as the very first character; anywhere else it stays in the pattern as a
    // literal.
    QTest::newRow("! no meio e literal") << QByteArray("9!9;0;_") << QByteArray("9!9") << false << false << '_';
    QTest::newRow("so !") << QByteArray("!") << QByteArray("") << true << true << '_';
    QTest::newRow("vazia") << QByteArray("") << QByteArray("") << false << true << '_';
    QTest::newRow("so separadores") << QByteArray(";;;;") << QByteArray("") << false << true << '_';
}

// The fields are checked one by one, so a failure names the one that was parsed wrongly.
void TesteMascara::ler()
{
    QFETCH(QByteArray, mascara);
    QFETCH(QByteArray, padrao);
    QFETCH(bool, descarta_inicio);
    QFETCH(bool, literais_no_texto);
    QFETCH(char, branco);
    const Mascara m = Mascara::ler(vista(mascara));
    QCOMPARE(bytes(m.padrao), padrao);
    QCOMPARE(m.descarta_inicio, descarta_inicio);
    QCOMPARE(m.literais_no_texto, literais_no_texto);
    QCOMPARE(m.branco, branco);
}

// A "9" becomes Qt's "0" and an "a" becomes "n", the optional digit and the optional letter or
// digit, so Qt does not demand that every position be filled. Patterns with an "a" also start with
// ">", which makes Qt turn typed letters into capitals; the purely numeric ones have no such
// prefix. The blank follows the last ";".
void TesteMascara::mascara_qt_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<QByteArray>("qt");

    QTest::newRow("mes") << mes << QByteArray("00/0000;_");
    QTest::newRow("cnpj digitado") << cnpj << QByteArray(">nn.nnn.nnn/nnnn-00;_");
    QTest::newRow("cnpj da unidade") << cnpj_unidade << QByteArray(">nn.nnn.nnn/nnnn-00;_");
    QTest::newRow("cnpj numerico de antes") << QByteArray("!99.999.999/9999-99;0;_")
                                            << QByteArray("00.000.000/0000-00;_");
    QTest::newRow("data") << data << QByteArray("00/00/0000;_");
    // Literals that Qt would take for mask characters need a backslash: A, 0, x, "!" and the
    // backslash itself. The parentheses and the space go through as they are, while each 9 still
    // becomes a 0.
    QTest::newRow("literais especiais do Qt") << QByteArray("(99) A0x!9\\;0;*")
                                              << QByteArray("(00) \\A\\0\\x\\!0\\\\;*");
    // An empty pattern still yields the separator and the blank, with no positions before them.
    QTest::newRow("vazia") << QByteArray("") << QByteArray(";_");
}

void TesteMascara::mascara_qt()
{
    QFETCH(QByteArray, mascara);
    QFETCH(QByteArray, qt);
    QCOMPARE(bytes(orve::mascara_qt(Mascara::ler(vista(mascara)))), qt);
}

// Each position gives its character, or a space when untyped, and one end is then trimmed: the
// start when descarta_inicio is set, otherwise the end. For the month, "__/2001" gives "  2001"
// and then "2001", while "1_/____" keeps its five trailing spaces.
void TesteMascara::texto_da_exibicao_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<QByteArray>("exibido");
    QTest::addColumn<QByteArray>("texto");

    QTest::newRow("mes completo") << mes << QByteArray("01/2001") << QByteArray("012001");
    QTest::newRow("mes so o ano") << mes << QByteArray("__/2001") << QByteArray("2001");
    QTest::newRow("mes so o primeiro") << mes << QByteArray("1_/____") << QByteArray("1     ");
    // Only the space at the start goes: " 120 1" becomes "120 1". The inner one stays, as it marks
    // which digit of the year is missing.
    QTest::newRow("mes buraco no meio") << mes << QByteArray("_1/20_1") << QByteArray("120 1");
    QTest::newRow("mes vazio") << mes << QByteArray("__/____") << QByteArray("");
    QTest::newRow("mes 13/2001") << mes << QByteArray("13/2001") << QByteArray("132001");
    // Positions beyond the end of a short display count as untyped, so "01/2" still fills all six:
    // "012" and three spaces. In the next row, characters past the end of the pattern are ignored.
    QTest::newRow("mes exibicao curta") << mes << QByteArray("01/2") << QByteArray("012   ");
    QTest::newRow("mes exibicao longa") << mes << QByteArray("01/20011234") << QByteArray("012001");
    QTest::newRow("mes exibicao vazia") << mes << QByteArray("") << QByteArray("");

    QTest::newRow("cnpj completo") << cnpj << QByteArray("40.718.265/0001-44") << QByteArray("40718265000144");
    QTest::newRow("cnpj vazio") << cnpj << QByteArray("__.___.___/____-__") << QByteArray("");
    QTest::newRow("cnpj sem os verificadores") << cnpj << QByteArray("40.718.265/0001-__")
                                               << QByteArray("407182650001  ");
    QTest::newRow("cnpj sem o inicio") << cnpj << QByteArray("__.718.265/0001-44") << QByteArray("718265000144");

    QTest::newRow("cnpj alfanumerico") << cnpj << QByteArray("12.ABC.345/01DE-35") << QByteArray("12ABC34501DE35");
    QTest::newRow("cnpj minusculas viram maiusculas") << cnpj << QByteArray("12.abc.345/01de-35")
                                                      << QByteArray("12ABC34501DE35");
    // The last two positions are "9" in the pattern, so a letter there is read as untyped and
    // leaves a space. The digit after it keeps its place.
    QTest::newRow("cnpj letra nos verificadores") << cnpj << QByteArray("12.ABC.345/01DE-A5")
                                                  << QByteArray("12ABC34501DE 5");
    QTest::newRow("cnpj so letras no inicio") << cnpj << QByteArray("__.__C.345/01DE-35")
                                              << QByteArray("C34501DE35");
    QTest::newRow("cnpj simbolo nao e letra") << cnpj << QByteArray("12.A@C.345/01DE-35")
                                              << QByteArray("12A C34501DE35");
    // This mask has no "!", so it trims the end instead: the two missing check digits vanish,
    // while missing characters at the start stay as spaces.
    QTest::newRow("unidade alfanumerico") << cnpj_unidade << QByteArray("12.ABC.345/01DE-__")
                                          << QByteArray("12ABC34501DE");
    QTest::newRow("unidade completo") << cnpj_unidade << QByteArray("40.718.265/0001-44")
                                      << QByteArray("40718265000144");
    QTest::newRow("unidade sem os verificadores") << cnpj_unidade << QByteArray("40.718.265/0001-__")
                                                  << QByteArray("407182650001");
    QTest::newRow("unidade sem o inicio") << cnpj_unidade << QByteArray("__.718.265/0001-44")
                                          << QByteArray("  718265000144");
    QTest::newRow("unidade vazio") << cnpj_unidade << QByteArray("__.___.___/____-__") << QByteArray("");

    QTest::newRow("data completa") << data << QByteArray("05/03/2024") << QByteArray("05/03/2024");
    // With literals in the text, a display with nothing typed gives an empty text, not the bare
    // slashes.
    QTest::newRow("data vazia") << data << QByteArray("__/__/____") << QByteArray("");
    QTest::newRow("data sem o ano") << data << QByteArray("05/03/____") << QByteArray("05/03/    ");
    // The date mask has "!" too, yet the leading spaces stay here: once anything is typed, a text
    // that carries its literals keeps its full length, so each part remains at a fixed offset.
    QTest::newRow("data so o ano") << data << QByteArray("__/__/2024") << QByteArray("  /  /2024");
    QTest::newRow("data exibicao curta") << data << QByteArray("05") << QByteArray("05/  /    ");

    // The displayed literals are not read: the pattern's own are used.
    QTest::newRow("literais trocados") << data << QByteArray("05-03-2024") << QByteArray("05/03/2024");
    // Only digits count as typed in a digit position.
    QTest::newRow("lixo numa posicao") << mes << QByteArray("0x/2001") << QByteArray("0 2001");
    // With no positions in the pattern there is nothing to read, whatever the display holds.
    QTest::newRow("padrao vazio") << QByteArray(";0;_") << QByteArray("123") << QByteArray("");
}

void TesteMascara::texto_da_exibicao()
{
    QFETCH(QByteArray, mascara);
    QFETCH(QByteArray, exibido);
    QFETCH(QByteArray, texto);
    QCOMPARE(bytes(orve::texto_da_exibicao(Mascara::ler(vista(mascara)), vista(exibido))), texto);
}

// The inverse of the reading: a short value is set against the end when descarta_inicio is set,
// otherwise against the start, which puts back the spaces that reading trimmed. "2001" in the six
// month positions gets two blanks before it and shows as "__/2001".
void TesteMascara::exibicao_do_valor_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<QByteArray>("exibido");

    QTest::newRow("mes completo") << mes << QByteArray("012001") << QByteArray("01/2001");
    QTest::newRow("mes so o ano, contra o fim") << mes << QByteArray("2001") << QByteArray("__/2001");
    QTest::newRow("mes com espacos") << mes << QByteArray("1     ") << QByteArray("1_/____");
    QTest::newRow("mes vazio") << mes << QByteArray("") << QByteArray("__/____");
    // A value that is too long is cut at its end even though this mask aligns short ones to the
    // end: the first six characters are kept and "99" is dropped.
    QTest::newRow("mes longo demais") << mes << QByteArray("01200199") << QByteArray("01/2001");

    QTest::newRow("unidade curto, contra o inicio") << cnpj_unidade << QByteArray("407182650001")
                                                    << QByteArray("40.718.265/0001-__");
    QTest::newRow("unidade espacos no inicio") << cnpj_unidade << QByteArray("  718265000144")
                                               << QByteArray("__.718.265/0001-44");
    QTest::newRow("cnpj completo") << cnpj << QByteArray("40718265000144") << QByteArray("40.718.265/0001-44");
    QTest::newRow("cnpj curto, contra o fim") << cnpj << QByteArray("718265000144")
                                              << QByteArray("__.718.265/0001-44");
    QTest::newRow("cnpj alfanumerico") << cnpj << QByteArray("12ABC34501DE35") << QByteArray("12.ABC.345/01DE-35");
    QTest::newRow("cnpj em minusculas") << cnpj << QByteArray("12abc34501de35") << QByteArray("12.ABC.345/01DE-35");
    // A character that its position does not accept is shown as the blank. The X falls on the
    // first check digit and becomes "_", and the 5 after it does not move.
    QTest::newRow("cnpj letra so na base") << cnpj << QByteArray("12ABC34501DEX5") << QByteArray("12.ABC.345/01DE-_5");
    QTest::newRow("unidade alfanumerico curto") << cnpj_unidade << QByteArray("12ABC34501DE")
                                                << QByteArray("12.ABC.345/01DE-__");

    QTest::newRow("data completa") << data << QByteArray("05/03/2024") << QByteArray("05/03/2024");
    QTest::newRow("data vazia") << data << QByteArray("") << QByteArray("__/__/____");
    // A value that carries its literals is matched to the pattern character by character, slashes
    // included. A short one fills from the start despite the "!", so "05/03" in the next row
    // leaves the year blank.
    QTest::newRow("data com espacos") << data << QByteArray("  /03/2024") << QByteArray("__/03/2024");
    QTest::newRow("data curta") << data << QByteArray("05/03") << QByteArray("05/03/____");
}

void TesteMascara::exibicao_do_valor()
{
    QFETCH(QByteArray, mascara);
    QFETCH(QByteArray, valor);
    QFETCH(QByteArray, exibido);
    QCOMPARE(bytes(orve::exibicao_do_valor(Mascara::ler(vista(mascara)), vista(valor))), exibido);
}

void TesteMascara::ida_e_volta_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::newRow("mes") << mes;
    QTest::newRow("cnpj digitado") << cnpj;
    QTest::newRow("cnpj da unidade") << cnpj_unidade;
    QTest::newRow("data") << data;
    // The last two rows cover combinations that the four constants lack: a mask without "!" that
    // keeps its literals and uses another blank, and one whose literals stand before the first
    // position and after the last.
    QTest::newRow("sem !, com literais") << QByteArray("(99) 99-9;1;*");
    QTest::newRow("literais nas pontas") << QByteArray("!<99>;0;_");
}

// Every display an edit can show (each digit position typed or not) is read and laid back:
// the display comes back unchanged, so the value read from it does too.
void TesteMascara::ida_e_volta()
{
    QFETCH(QByteArray, mascara);
    const Mascara m = Mascara::ler(vista(mascara));
    // The fixed seed makes a failing display come up again on the next run with the same standard
    // library.
    std::mt19937 gerador(4242);
    std::uniform_int_distribution<int> sorteio(0, 9);
    for (int i = 0; i < 3000; ++i) {
        // Starting from the pattern leaves the literals in place; the loop below replaces only the
        // "9" and "a" positions.
        std::string exibido = m.padrao;
        // Some displays with long runs of untyped positions, some mostly typed.
        const int chance = i % 3 == 0 ? 2 : (i % 3 == 1 ? 5 : 8);
        // A draw from 0 to 9 is compared with chance, so a position is typed about 20, 50 or 80
        // percent of the time. The letter expression reaches at most 'A' + 18 + 7, which is 'Z'.
        // Only capitals are drawn, because reading turns small letters into capitals and such a
        // display would not come back unchanged.
        for (char& c : exibido) {
            if (c == '9')
                c = sorteio(gerador) < chance ? static_cast<char>('0' + sorteio(gerador)) : m.branco;
            else if (c == 'a')
                c = sorteio(gerador) < chance
                        ? (sorteio(gerador) < 5 ? static_cast<char>('0' + sorteio(gerador))
                                                : static_cast<char>('A' + sorteio(gerador) * 2 + sorteio(gerador) % 2 * 7))
                        : m.branco;
        }
        // The first comparison proves that trimming loses nothing that the mask cannot restore;
        // the second, that the restored display reads as the same text.
        const std::string texto = orve::texto_da_exibicao(m, exibido);
        const std::string de_volta = orve::exibicao_do_valor(m, texto);
        QCOMPARE(bytes(de_volta), bytes(exibido));
        QCOMPARE(bytes(orve::texto_da_exibicao(m, de_volta)), bytes(texto));
    }
}

// Bytes from 0x00 to 0x20 are removed at both ends and nothing is touched between them.
void TesteMascara::aparar_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QByteArray>("aparado");

    QTest::newRow("vazio") << QByteArray("") << QByteArray("");
    QTest::newRow("so espacos") << QByteArray("   ") << QByteArray("");
    QTest::newRow("espacos e controles") << QByteArray(" \t\r\n abc \x01\x1f\n") << QByteArray("abc");
    QTest::newRow("meio intacto") << QByteArray("  a \t b  ") << QByteArray("a \t b");
    // The explicit size is needed: without it QByteArray would stop at the leading NUL and the row
    // would test an empty text.
    QTest::newRow("NUL nas pontas") << QByteArray("\0x\0", 3) << QByteArray("x");
    // DEL is a control character as well, but it lies above the space and so is kept.
    QTest::newRow("DEL fica") << QByteArray("\x7f ") << QByteArray("\x7f");
    QTest::newRow("UTF-8 fica") << QByteArray(" \xC3\xA9 ") << QByteArray("\xC3\xA9");
    // 0xA0 is a no-break space in Latin-1, yet it must stay. Where char is signed, such a byte is
    // negative, so a plain signed comparison with ' ' would trim it and could also cut a UTF-8
    // character apart.
    QTest::newRow("byte alto solto fica") << QByteArray("\xA0x\xA0") << QByteArray("\xA0x\xA0");
}

void TesteMascara::aparar()
{
    QFETCH(QByteArray, texto);
    QFETCH(QByteArray, aparado);
    QCOMPARE(bytes(orve::aparar(vista(texto))), aparado);
}

// "cursor" is an index into the display, literals counted. In the month mask 3 is the first year
// position, just after the slash, so typing "2001" there leaves the month blank.
void TesteMascara::edit_do_qt_digitado_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("exibido");
    QTest::addColumn<QByteArray>("texto");

    QTest::newRow("mes completo") << mes << 0 << QStringLiteral("012001") << QStringLiteral("01/2001")
                                  << QByteArray("012001");
    QTest::newRow("mes so o ano") << mes << 3 << QStringLiteral("2001") << QStringLiteral("__/2001")
                                  << QByteArray("2001");
    QTest::newRow("mes so um digito") << mes << 0 << QStringLiteral("1") << QStringLiteral("1_/____")
                                      << QByteArray("1     ");
    QTest::newRow("letras recusadas") << mes << 0 << QStringLiteral("a1b") << QStringLiteral("1_/____")
                                      << QByteArray("1     ");
    QTest::newRow("cnpj completo") << cnpj << 0 << QStringLiteral("40718265000144")
                                   << QStringLiteral("40.718.265/0001-44") << QByteArray("40718265000144");
    QTest::newRow("cnpj alfanumerico") << cnpj << 0 << QStringLiteral("12ABC34501DE35")
                                       << QStringLiteral("12.ABC.345/01DE-35") << QByteArray("12ABC34501DE35");
    QTest::newRow("cnpj em minusculas") << cnpj << 0 << QStringLiteral("12abc34501de35")
                                        << QStringLiteral("12.ABC.345/01DE-35") << QByteArray("12ABC34501DE35");
    // A check-digit position takes only a digit: the letter is refused and the next digit
    // lands there.
    QTest::newRow("cnpj letra num verificador") << cnpj << 0 << QStringLiteral("12ABC34501DEX35")
                                                << QStringLiteral("12.ABC.345/01DE-35") << QByteArray("12ABC34501DE35");
    QTest::newRow("unidade alfanumerico") << cnpj_unidade << 0 << QStringLiteral("12abc34501de35")
                                          << QStringLiteral("12.ABC.345/01DE-35") << QByteArray("12ABC34501DE35");
    QTest::newRow("data") << data << 0 << QStringLiteral("05032024") << QStringLiteral("05/03/2024")
                          << QByteArray("05/03/2024");
    // No key is sent, so this row shows what the mask alone displays.
    QTest::newRow("data intocada") << data << 0 << QString() << QStringLiteral("__/__/____") << QByteArray("");
}

// The Qt mask accepts what the pattern accepts, and the display it produces reads back as
// the system's text.
void TesteMascara::edit_do_qt_digitado()
{
    QFETCH(QByteArray, mascara);
    QFETCH(int, cursor);
    QFETCH(QString, teclas);
    QFETCH(QString, exibido);
    QFETCH(QByteArray, texto);
    const Mascara m = Mascara::ler(vista(mascara));
    QLineEdit edit;
    edit.setInputMask(QString::fromStdString(orve::mascara_qt(m)));
    // The cursor can be placed only once the mask is set: an edit without one is empty and has no
    // position 3, and setting a mask moves the cursor by itself.
    edit.setCursorPosition(cursor);
    QTest::keyClicks(&edit, teclas);
    // displayText() keeps the blanks and the literals in their places. text() removes the blanks,
    // after which the reading could not tell which positions were left untyped.
    QCOMPARE(edit.displayText(), exibido);
    QCOMPARE(bytes(orve::texto_da_exibicao(m, edit.displayText().toStdString())), texto);
}

// The values must already be in the form that reading returns, since the test expects the same
// bytes back. A month value with leading spaces would come back without them, while the unit mask
// may have them because it trims only the end.
void TesteMascara::edit_do_qt_mostra_valor_data()
{
    QTest::addColumn<QByteArray>("mascara");
    QTest::addColumn<QByteArray>("valor");

    QTest::newRow("mes completo") << mes << QByteArray("012001");
    QTest::newRow("mes so o ano") << mes << QByteArray("2001");
    QTest::newRow("mes buraco") << mes << QByteArray("1 20 1");
    QTest::newRow("mes vazio") << mes << QByteArray("");
    QTest::newRow("cnpj sem o inicio") << cnpj << QByteArray("718265000144");
    QTest::newRow("cnpj alfanumerico") << cnpj << QByteArray("12ABC34501DE35");
    QTest::newRow("unidade alfanumerico") << cnpj_unidade << QByteArray("12ABC34501DE");
    QTest::newRow("unidade sem o fim") << cnpj_unidade << QByteArray("407182650001");
    QTest::newRow("unidade com espacos") << cnpj_unidade << QByteArray("  7182650001 4");
    QTest::newRow("data completa") << data << QByteArray("05/03/2024");
    QTest::newRow("data incompleta") << data << QByteArray("  /03/20 4");
}

// A value laid into display positions and given to a masked QLineEdit is shown as laid
// and reads back unchanged.
void TesteMascara::edit_do_qt_mostra_valor()
{
    QFETCH(QByteArray, mascara);
    QFETCH(QByteArray, valor);
    const Mascara m = Mascara::ler(vista(mascara));
    const QString exibicao = QString::fromStdString(orve::exibicao_do_valor(m, vista(valor)));
    QLineEdit edit;
    edit.setInputMask(QString::fromStdString(orve::mascara_qt(m)));
    // The edit receives the full display, not the bare value. Qt fills a mask from the left, so a
    // plain "2001" would land in the month as "20/01__".
    edit.setText(exibicao);
    QCOMPARE(edit.displayText(), exibicao);
    QCOMPARE(bytes(orve::texto_da_exibicao(m, edit.displayText().toStdString())), valor);
}

// QLineEdit is a widget and needs a QApplication, which this macro creates; the guiless variant
// would not do.
QTEST_MAIN(TesteMascara)
#include "tst_mascara.moc"
