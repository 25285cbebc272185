// The Paradox writer and reader of the diskette tables. Every file our writer makes is read
// back by pxlib and compared field by field; our reader must read what pxlib writes.
#include "apoio_testes.h"
#include "estrutura_tabelas.h"
#include "paradox.h"
#include "tst_paradox_pxlib.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <iconv.h>
#include <sys/resource.h>

using namespace orve;
using teste::ler_com_pxlib;
using teste::TabelaPx;

// Lets the pointer to a layout travel in a QVariant through QTest::addColumn and QFETCH. It must
// stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(const orve::EstruturaTabela*)

namespace {

QString s(const char16_t* t) { return QString::fromUtf16(t); }

// UTC makes the expected value independent of the machine's time zone; in a local zone, midnight
// may not exist on a day when the clocks change.
QDateTime meia_noite(int a, int m, int d) { return QDateTime(QDate(a, m, d), QTime(0, 0), Qt::UTC); }

// A missing or unreadable file gives an empty array. The missing-table case relies on this: its
// contents before and after are both empty and compare equal.
QByteArray conteudo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns from this helper only: the test is marked as failed, but its caller goes
// on.
void gravar(const QString& caminho, const QByteArray& dados)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dados), dados.size());
}

// A MOVIMENTO row as the batch move hands it over; the row number shows in several fields.
QVariantList nota(int i)
{
    // For i = 1 the dates are 2005-01-02 and 2005-01-01 and the value is 1.5 - 100 = -98.5. The
    // value stays below zero up to i = 66, so long runs cover both signs. The last field is an
    // empty text, not NULL.
    return {999, // the source's own number: the table gives its own
            QStringLiteral("40718265000144"),
            QStringLiteral("PROC-%1").arg(i),
            QDate(2005, 1, 1).addDays(i),
            QDate(2004, 12, 31).addDays(i),
            i * 1.5 - 100.0,
            QStringLiteral("11222333000181"),
            s(u"ISENTO nº %1").arg(i),
            QStringLiteral("012005"),
            QStringLiteral("N"),
            QStringLiteral("N"),
            QStringLiteral("NF%1").arg(i),
            QString()};
}

// What a reader must find for nota(i) as row `numero` of the table.
QVariantList nota_lida(int i, int numero)
{
    // Four things change on the way through the table: the number is the table's own, the two
    // dates come back as timestamps at midnight, and the empty text comes back as NULL. The other
    // fields must return as given.
    QVariantList v = nota(i);
    v[0] = numero;
    v[3] = QDateTime(v[3].toDate(), QTime(0, 0), Qt::UTC);
    v[4] = QDateTime(v[4].toDate(), QTime(0, 0), Qt::UTC);
    v[12] = QVariant();
    return v;
}

// Appends the rows in one session; every row must be taken.
void acrescentar(const QString& caminho, const EstruturaTabela& e, const std::vector<QVariantList>& linhas)
{
    // No explicit conclusion is needed: Close completes the append, and the callers read the file
    // as soon as this returns. A refused row fails the test with the writer's reason.
    TabelaParadox t(e);
    t.setTableName(caminho);
    t.Open();
    for (const QVariantList& linha : linhas) {
        QString motivo;
        QVERIFY2(t.acrescentar(linha, &motivo), qPrintable(motivo));
    }
    t.Close();
}

int codigo_pxlib(TipoCampo t)
{
    // No default label, so that the compiler can warn when a field type is added without its pxlib
    // code; the -1 matches no type pxlib reports.
    switch (t) {
    case TipoCampo::Alfa: return pxfAlpha;
    case TipoCampo::Data: return pxfDate;
    case TipoCampo::Curto: return pxfShort;
    case TipoCampo::Longo: return pxfLong;
    case TipoCampo::Numero: return pxfNumber;
    case TipoCampo::Timestamp: return pxfTimestamp;
    case TipoCampo::AutoIncremento: return pxfAutoInc;
    }
    return -1;
}

int bytes_pxlib(const DefinicaoCampo& c)
{
    // Only text takes its width from the layout; the others have a fixed size in the format. The
    // default covers dates, long integers and the counter, 4 bytes each.
    switch (c.tipo) {
    case TipoCampo::Alfa: return c.tamanho;
    case TipoCampo::Curto: return 2;
    case TipoCampo::Numero:
    case TipoCampo::Timestamp: return 8;
    default: return 4;
    }
}

// A layout with every other type the writer knows, for the value encodings.
const EstruturaTabela& estrutura_tipos()
{
    // Static, so the reference handed out stays good for the whole run. The tests below name these
    // fields by position, 0 to 4, so a new field belongs at the end.
    static const EstruturaTabela e{QStringLiteral("TIPOS"),
                                   {{QStringLiteral("codigo"), TipoCampo::AutoIncremento, 0},
                                    {QStringLiteral("curto"), TipoCampo::Curto, 0},
                                    {QStringLiteral("longo"), TipoCampo::Longo, 0},
                                    {QStringLiteral("dia"), TipoCampo::Data, 0},
                                    {QStringLiteral("valor"), TipoCampo::Numero, 0}}};
    return e;
}

// Makes writes past `bytes` fail for this process (as a full disk does), while it lives.
class LimiteDeArquivo {
public:
    explicit LimiteDeArquivo(rlim_t bytes)
    {
        // The old limit is kept first, as the destructor has to put it back. Only the soft limit
        // is lowered: with the hard one untouched, an ordinary user may raise it again.
        getrlimit(RLIMIT_FSIZE, &antes_);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error, which is what the code under test has to handle.
        sinal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit novo = antes_;
        novo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &novo);
    }
    ~LimiteDeArquivo()
    {
        // The limit is lifted before the signal's old action returns, so no write in between can
        // meet the limit with the deadly default in force.
        setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, sinal_);
    }

private:
    rlimit antes_{};
    void (*sinal_)(int) = nullptr;
};

QByteArray iconv_de_para(const QByteArray& texto, const char* de, const char* para)
{
    // iconv_open takes the target first and the source second, the reverse of this function's
    // parameters.
    iconv_t cd = iconv_open(para, de);
    QByteArray entrada = texto;
    // Four output bytes for each input byte are enough for the conversions here; the largest
    // growth, a CP1252 character such as the dash, is three bytes in UTF-8.
    QByteArray saida(texto.size() * 4 + 4, '\0');
    char* e = entrada.data();
    char* d = saida.data();
    size_t resta_entrada = static_cast<size_t>(entrada.size());
    size_t resta_saida = static_cast<size_t>(saida.size());
    const size_t r = iconv(cd, &e, &resta_entrada, &d, &resta_saida);
    iconv_close(cd);
    // Input that can't be converted gives an empty array, so the caller's comparison fails instead
    // of passing on half a text.
    if (r == static_cast<size_t>(-1))
        return QByteArray();
    // iconv counts the free room down, so what is left marks the end of the output. For é from
    // CP1252 to UTF-8 the buffer has 8 bytes, 6 stay free and 2 are kept.
    saida.truncate(saida.size() - static_cast<qsizetype>(resta_saida));
    return saida;
}

// Every character CP1252 defines from 0x20 up, as glibc's iconv decodes them.
QString texto_cp1252_completo()
{
    QByteArray bytes;
    // 0x20 to 0xFF are 224 values. The five that CP1252 leaves undefined and the control 0x7F are
    // skipped, which gives the 218 characters the test expects.
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            bytes.append(static_cast<char>(b));
    return QString::fromUtf8(iconv_de_para(bytes, "CP1252", "UTF-8"));
}

} // namespace

class TesteParadox : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::PastaTemporaria> pasta_;

    // Makes an empty table with the layout given in this test's own folder and returns its path;
    // rows are added afterwards with acrescentar.
    QString modelo(const EstruturaTabela& e, const QString& nome)
    {
        const QString caminho = pasta_->arquivo(nome);
        TabelaParadox::criar(caminho, e);
        return caminho;
    }

private slots:
    // Runs before each test function and each data row, so tables of the same name from two cases
    // can't meet.
    void init() { pasta_ = std::make_unique<teste::PastaTemporaria>(); }
    void cleanup() { pasta_.reset(); }

    // --- templates ---------------------------------------------------------------------------

    void modelos_data()
    {
        QTest::addColumn<const EstruturaTabela*>("estrutura");
        QTest::addColumn<QString>("arquivo");
        // The column holds the address of the layout, not a copy, so the object behind the
        // reference has to outlive the data rows.
        QTest::newRow("cadastro") << &estrutura_saida_cadastro() << QStringLiteral("cadastro.DB");
        QTest::newRow("movimento") << &estrutura_saida_movimento() << QStringLiteral("movimento.DB");
    }

    void modelos()
    {
        QFETCH(const EstruturaTabela*, estrutura);
        QFETCH(QString, arquivo);
        QStringList caminhos{modelo(*estrutura, arquivo)};
#ifdef ORVE_PASTA_MODELOS
        // The templates the build put beside the program are this writer's output.
        const QString construido = QDir(QStringLiteral(ORVE_PASTA_MODELOS)).filePath(arquivo);
        // Byte for byte: a template left over from an earlier form of the writer or of the layout
        // shows here, before pxlib looks at it.
        QCOMPARE(conteudo(construido), conteudo(caminhos.front()));
        caminhos << construido;
#endif
        for (const QString& caminho : caminhos) {
            const TabelaPx px = ler_com_pxlib(caminho);
            QVERIFY2(px.aberta, qPrintable(px.erros));
            // pxlib gives ten times the level, so 70 here is the same fact as the 7 our own header
            // reader must report below.
            QCOMPARE(px.versao, 70);
            QCOMPARE(px.tipo_arquivo, pxfFileTypNonIndexDB);
            QCOMPARE(px.pagina, 1252);
            QCOMPARE(px.tamanho_bloco, 4096);
            // A template is a header alone: no rows, no data block, and a counter at 0, so the
            // first row appended gets number 1.
            QCOMPARE(px.registros, 0);
            QCOMPARE(px.blocos, 0);
            QCOMPARE(px.autoinc, 0);
            QCOMPARE(px.campos.size(), estrutura->campos.size());
            for (size_t i = 0; i < px.campos.size(); ++i) {
                const DefinicaoCampo& c = estrutura->campos[i];
                QCOMPARE(px.campos[i].nome, c.nome.toLatin1()); // CP1252 and Latin-1 agree on "á"
                QCOMPARE(px.campos[i].tipo, codigo_pxlib(c.tipo));
                QCOMPARE(px.campos[i].tamanho, bytes_pxlib(c));
            }
            // The sort order's name is not in what pxlib hands back here, so our reader supplies
            // it, and its numeric code is checked against pxlib's.
            const CabecalhoParadox cab = TabelaParadox::ler_cabecalho(caminho);
            QCOMPARE(cab.nivel, 7);
            QCOMPARE(cab.ordenacao, QStringLiteral("ANSIINTL"));
            QCOMPARE(cab.ordem, px.ordem);
            // chopped(3) takes off ".DB". A table without a key must not bring an index file along
            // with it.
            QVERIFY(!QFileInfo::exists(caminho.chopped(3) + QStringLiteral(".PX")));
        }
        // The names are looked for as raw bytes: small letters as the layout has them, and á as
        // the single CP1252 byte E1.
        QVERIFY(conteudo(caminhos.front()).contains(QByteArray("cad_cd_cnpj")));
        if (estrutura == &estrutura_saida_cadastro())
            QVERIFY(conteudo(caminhos.front()).contains(QByteArray("cad_nm_respons\xe1vel")));
    }

    // --- values ------------------------------------------------------------------------------

    void textos_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QVariant>("esperado");
        const QString unidade = QStringLiteral("cad_dc_unidade");
        const QString uf = QStringLiteral("cad_sg_uf");
        auto igual = [](const QString& t) { return QVariant(t); };
        QTest::newRow("acentos") << unidade << s(u"Ação São José — Óculos Müller Ltda.")
                                 << igual(s(u"Ação São José — Óculos Müller Ltda."));
        QTest::newRow("aspas") << unidade << s(u"Rua \"Dom\" d'Ávila, nº 5") << igual(s(u"Rua \"Dom\" d'Ávila, nº 5"));
        // Each character outside CP1252 becomes one question mark. The emoji is two units in
        // UTF-16 but still gives one, so the text has three marks and then x.
        QTest::newRow("fora do CP1252") << unidade << s(u"Ω✓😀x") << igual(QStringLiteral("???x"));
        // U+0081 has no place in CP1252; it is replaced too, not let through as the byte 81.
        QTest::newRow("controle C1") << unidade << s(u"a\u0081b") << igual(QStringLiteral("a?b"));
        QTest::newRow("largura exata") << uf << s(u"ÇÃÉÓ") << igual(s(u"ÇÃÉÓ"));
        // Width is counted in CP1252 bytes, one to a letter: four accented letters fill this field
        // of 4, and a fifth is cut off without refusing the row. The 71-character text below is
        // cut at 70 in the same way, keeping its é and losing its ü.
        QTest::newRow("acima da largura") << uf << s(u"ÇÃÉÓÜ") << igual(s(u"ÇÃÉÓ"));
        QTest::newRow("70 de 70") << unidade << QString(70, QLatin1Char('x')) << igual(QString(70, QLatin1Char('x')));
        QTest::newRow("71 em 70") << unidade << QString(69, QLatin1Char('x')) + s(u"éü")
                                  << igual(QString(69, QLatin1Char('x')) + s(u"é"));
        QTest::newRow("vazio") << unidade << QString() << QVariant();
    }

    void textos()
    {
        QFETCH(QString, campo);
        QFETCH(QString, entrada);
        QFETCH(QVariant, esperado);
        const EstruturaTabela& e = estrutura_saida_cadastro();
        const int indice = e.indice(campo);
        // Every field starts as a null QVariant; only the one under test and cad_status are set,
        // so the checks below also see whether a value spills into its neighbours.
        QVariantList linha(static_cast<qsizetype>(e.campos.size()));
        linha[indice] = entrada;
        linha[e.indice(u"cad_status")] = QStringLiteral("N");
        const QString caminho = modelo(e, QStringLiteral("cadastro.DB"));
        acrescentar(caminho, e, {linha});

        const TabelaPx px = ler_com_pxlib(caminho);
        QVERIFY2(px.aberta, qPrintable(px.erros));
        QCOMPARE(px.linhas.size(), size_t(1));
        // The same expectation is put to both readers: pxlib shows that the file is right for
        // others, ours that it agrees with pxlib.
        QCOMPARE(px.linhas[0][indice], esperado);
        QCOMPARE(px.linhas[0][e.indice(u"cad_status")], QVariant(QStringLiteral("N")));
        QCOMPARE(px.linhas[0][e.indice(u"cad_dc_bairro")], QVariant()); // never given: NULL
        QCOMPARE(TabelaParadox::ler(caminho).linhas[0][indice], esperado);
    }

    // Each character CP1252 has lands on the byte iconv decodes to it.
    void cp1252_completo()
    {
        const QString todos = texto_cp1252_completo();
        QCOMPARE(todos.size(), 218);
        const EstruturaTabela& e = estrutura_saida_cadastro();
        QVariantList linha(static_cast<qsizetype>(e.campos.size()));
        // The 218 characters go into the first four fields in pieces of 70, 70, 70 and 8, and are
        // joined again in the same order below.
        for (int i = 0; i < 4; ++i)
            linha[i] = todos.mid(i * 70, 70);
        const QString caminho = modelo(e, QStringLiteral("cadastro.DB"));
        acrescentar(caminho, e, {linha});
        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.linhas.size(), size_t(1));
        QString lido;
        for (int i = 0; i < 4; ++i)
            lido += px.linhas[0][i].toString();
        QCOMPARE(lido, todos);
        // The two conversion functions are also checked against each other in memory, with no
        // table in between.
        QCOMPARE(de_cp1252(para_cp1252(todos).constData(), 218), todos);
    }

    void numeros_data()
    {
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QVariant>("esperado");
        QTest::newRow("negativo") << QVariant(-1234.56) << QVariant(-1234.56);
        QTest::newRow("fração negativa") << QVariant(-0.01) << QVariant(-0.01);
        QTest::newRow("zero") << QVariant(0.0) << QVariant(0.0);
        QTest::newRow("zero negativo") << QVariant(-0.0) << QVariant(0.0);
        QTest::newRow("fração") << QVariant(0.5) << QVariant(0.5);
        // An eighth is exact in binary, so this large value must return without any rounding. The
        // numbers here are compared as they were given, with no tolerance.
        QTest::newRow("grande") << QVariant(123456789012.125) << QVariant(123456789012.125);
        QTest::newRow("inteiro") << QVariant(7) << QVariant(7.0);
        QTest::newRow("nulo") << QVariant() << QVariant();
    }

    void numeros()
    {
        QFETCH(QVariant, valor);
        QFETCH(QVariant, esperado);
        const EstruturaTabela& e = estrutura_saida_movimento();
        QVariantList linha = nota(1);
        // Field 5 is the value of the row; the rest keep the usual contents of nota(1).
        linha[5] = valor;
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        acrescentar(caminho, e, {linha});
        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.linhas.size(), size_t(1));
        QCOMPARE(px.linhas[0][5], esperado);
        QCOMPARE(TabelaParadox::ler(caminho).linhas[0][5], esperado);
    }

    void datas_data()
    {
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QVariant>("esperado");
        QTest::newRow("data") << QVariant(QDate(2005, 1, 31)) << QVariant(meia_noite(2005, 1, 31));
        QTest::newRow("bissexto") << QVariant(QDate(2000, 2, 29)) << QVariant(meia_noite(2000, 2, 29));
        QTest::newRow("virada") << QVariant(QDate(1999, 12, 31)) << QVariant(meia_noite(1999, 12, 31));
        QTest::newRow("ano 100") << QVariant(QDate(100, 1, 1)) << QVariant(meia_noite(100, 1, 1));
        // The time given is local and the one expected is UTC with the same clock reading: the
        // table stores the date and hour as they stand, with no conversion between zones.
        QTest::newRow("com hora") << QVariant(QDateTime(QDate(2005, 3, 9), QTime(13, 45, 30)))
                                  << QVariant(QDateTime(QDate(2005, 3, 9), QTime(13, 45, 30), Qt::UTC));
        // Text is read day first: 9 March, not 3 September.
        QTest::newRow("texto") << QVariant(QStringLiteral("09/03/2005")) << QVariant(meia_noite(2005, 3, 9));
        QTest::newRow("nula") << QVariant(QDate()) << QVariant();
    }

    // The diskette's dates are timestamps: a date arrives with no time of day.
    void datas()
    {
        QFETCH(QVariant, valor);
        QFETCH(QVariant, esperado);
        const EstruturaTabela& e = estrutura_saida_movimento();
        QVariantList linha = nota(1);
        // An invalid QDate is refused by the writer, as linha_recusada shows, so the empty date of
        // this row is handed over as a null QVariant, which is stored as NULL.
        linha[4] = valor.typeId() == QMetaType::QDate && !valor.toDate().isValid() ? QVariant() : valor;
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        acrescentar(caminho, e, {linha});
        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.linhas.size(), size_t(1));
        QCOMPARE(px.linhas[0][4], esperado);
        QCOMPARE(TabelaParadox::ler(caminho).linhas[0][4], esperado);
    }

    void inteiros_e_datas()
    {
        const EstruturaTabela& e = estrutura_tipos();
        const QString caminho = modelo(e, QStringLiteral("tipos.db"));
        // The lowest integers here are one above the lowest of their type, since a short of -32768
        // is the format's NULL. The fourth row gives a date in ISO form and a number as text, both
        // of which must be converted. The last row is NULL throughout except for its number.
        const std::vector<QVariantList> linhas{
            {QVariant(), -32767, -2147483647, QDate(1, 1, 1), -1e-300},
            {QVariant(), -1, -1, QDate(1996, 5, 4), 1e300},
            {QVariant(), 0, 0, QDate(9999, 12, 31), 0.0},
            {QVariant(), 32767, 2147483647, QStringLiteral("2005-01-31"), QStringLiteral("12.5")},
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        };
        acrescentar(caminho, e, linhas);
        // The counter field was left null in every row; the table fills it with 1 to 5 in the
        // order of the append.
        const std::vector<QVariantList> esperado{
            {1, -32767, -2147483647, QDate(1, 1, 1), -1e-300},
            {2, -1, -1, QDate(1996, 5, 4), 1e300},
            {3, 0, 0, QDate(9999, 12, 31), 0.0},
            {4, 32767, 2147483647, QDate(2005, 1, 31), 12.5},
            {5, QVariant(), QVariant(), QVariant(), QVariant()},
        };
        const TabelaPx px = ler_com_pxlib(caminho);
        QVERIFY2(px.aberta, qPrintable(px.erros));
        QCOMPARE(px.linhas, esperado);
        QCOMPARE(TabelaParadox::ler(caminho).linhas, esperado);
    }

    // A value the field can't take refuses the row and writes nothing.
    void linha_recusada_data()
    {
        QTest::addColumn<int>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::newRow("texto em número") << 4 << QVariant(QStringLiteral("abc"));
        // A short reaches 32767, so 40000 does not fit, and it must be refused rather than wrapped
        // round to a negative number.
        QTest::newRow("curto fora da faixa") << 1 << QVariant(40000);
        // It fits a 16-bit integer, but its stored form is the one that means NULL: the value
        // would come back as no value.
        QTest::newRow("o NULL do curto") << 1 << QVariant(-32768);
        // 2147483648, one more than a long integer can hold.
        QTest::newRow("longo fora da faixa") << 2 << QVariant(qint64(1) << 31);
        // A fraction is not rounded into an integer field; the row is refused.
        QTest::newRow("fração em inteiro") << 2 << QVariant(2.5);
        QTest::newRow("data inválida") << 3 << QVariant(QDate());
        QTest::newRow("texto em data") << 3 << QVariant(QStringLiteral("31/02/2005"));
        QTest::newRow("infinito") << 4 << QVariant(std::numeric_limits<double>::infinity());
    }

    void linha_recusada()
    {
        QFETCH(int, campo);
        QFETCH(QVariant, valor);
        const EstruturaTabela& e = estrutura_tipos();
        const QString caminho = modelo(e, QStringLiteral("tipos.db"));
        TabelaParadox t(e);
        t.setTableName(caminho);
        t.Open();
        // The other four values stay null, which each field accepts, so only the one set can be
        // the reason for the refusal.
        QVariantList ruim(5);
        ruim[campo] = valor;
        QString motivo;
        // A bad value is answered with false and a reason that names the field, not with an
        // exception, and the session stays open for the next row.
        QVERIFY(!t.acrescentar(ruim, &motivo));
        QVERIFY2(motivo.contains(e.campos[static_cast<size_t>(campo)].nome), qPrintable(motivo));
        // A row may be shorter than the layout: two values are given here for five fields.
        QVERIFY(t.acrescentar({QVariant(), 7}));
        t.Close();
        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.linhas.size(), size_t(1));
        QCOMPARE(px.linhas[0][0], QVariant(1)); // the refused row took no number
        QCOMPARE(px.linhas[0][1], QVariant(7));
    }

    // --- sessions and blocks -----------------------------------------------------------------

    void autoincremento_continua()
    {
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        acrescentar(caminho, e, {nota(1), nota(2), nota(3)});
        // The counter is kept in the header, so the second session, with a new TabelaParadox, goes
        // on at 4 instead of starting again at 1.
        QCOMPARE(ler_com_pxlib(caminho).autoinc, 3);
        acrescentar(caminho, e, {nota(4), nota(5)});

        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.autoinc, 5);
        QCOMPARE(px.registros, 5);
        std::vector<QVariantList> esperado;
        for (int i = 1; i <= 5; ++i)
            esperado.push_back(nota_lida(i, i));
        QCOMPARE(px.linhas, esperado);
        QCOMPARE(TabelaParadox::ler(caminho).cabecalho.autoincremento, 5);
    }

    // A record written by an append is recognised from the row's values and read back from
    // its bytes alone; any changed value, and a record of another size, is not the same.
    void registro_conferido()
    {
        const EstruturaTabela& e = estrutura_saida_movimento();
        TabelaParadox t(e);
        t.setTableName(modelo(e, QStringLiteral("movimento.DB")));
        t.Open();
        QVERIFY(t.acrescentar(nota(1)));
        QVERIFY(t.acrescentar(nota(7)));
        // The record is that of the last row appended, nota(7), which the table numbered 2. It is
        // taken before Close, while the session is still open.
        const QByteArray registro = t.ultimo_registro().toByteArray();
        t.Close();

        // nota(7) carries 999 as its number and the record holds 2, yet they must match: the
        // number the table gives is not part of the comparison.
        QVERIFY(t.mesmo_registro(nota(7), registro));
        QCOMPARE(t.valores_do_registro(registro), nota_lida(7, 2));
        for (int campo : {2, 5, 7, 11}) {
            QVariantList outra = nota(7);
            // Field 5 takes a number and the others text, so each replacement is a value the field
            // can hold; nota(7) has -89.5 there, so 0.5 does differ.
            outra[campo] = campo == 5 ? QVariant(0.5) : QVariant(QStringLiteral("outro"));
            QVERIFY2(!t.mesmo_registro(outra, registro), qPrintable(e.campos[static_cast<size_t>(campo)].nome));
        }
        // One byte short is enough: the comparison says no and the reading gives an empty list,
        // neither of them touching fields that may not be there.
        QVERIFY(!t.mesmo_registro(nota(7), registro.chopped(1)));
        QVERIFY(t.valores_do_registro(registro.chopped(1)).isEmpty());
    }

    // Several hundred rows over many blocks, the second session starting in a half-full block.
    void muitas_linhas()
    {
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        std::vector<QVariantList> primeira, segunda, esperado;
        // The first 300 rows fill 13 blocks of 22 and leave 14 in the next, so the second session
        // has to fill up that block before it opens another.
        for (int i = 0; i < 500; ++i) {
            (i < 300 ? primeira : segunda).push_back(nota(i));
            esperado.push_back(nota_lida(i, i + 1));
        }
        acrescentar(caminho, e, primeira);
        acrescentar(caminho, e, segunda);

        const TabelaPx px = ler_com_pxlib(caminho);
        QVERIFY2(px.aberta, qPrintable(px.erros));
        // A block has 4096 bytes, 6 of them its own header, and a record takes 183: 4090 / 183
        // gives 22 rows. Rounding up, (500 + 21) / 22 gives 23 blocks. The file size below must be
        // the header and those 23 blocks, with nothing over.
        const int por_bloco = (4096 - 6) / 183;
        const int blocos = (500 + por_bloco - 1) / por_bloco;
        QCOMPARE(px.registros, 500);
        QCOMPARE(px.blocos, blocos);
        QCOMPARE(QFileInfo(caminho).size(), qint64(px.tamanho_cabecalho) + qint64(blocos) * 4096);
        QCOMPARE(px.linhas, esperado);
        QCOMPARE(TabelaParadox::ler(caminho).linhas, esperado);
    }

    void abandonar_deixa_o_arquivo()
    {
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        acrescentar(caminho, e, {nota(1)});
        const QByteArray antes = conteudo(caminho);
        TabelaParadox t(e);
        t.setTableName(caminho);
        t.Open();
        // 200 rows need more than nine blocks, so the append being dropped is well past what a
        // single block could hold.
        for (int i = 0; i < 200; ++i)
            QVERIFY(t.acrescentar(nota(i)));
        // Close would otherwise complete the append; after this call it must only close and leave
        // the old bytes in place.
        t.abandonarAcrescimo();
        t.Close();
        QCOMPARE(conteudo(caminho), antes);
    }

    // A primary index beside the table would not match it any more.
    void indice_antigo_removido_data()
    {
        QTest::addColumn<QString>("indice");
        QTest::newRow("PX") << QStringLiteral("movimento.PX");
        // The index may be spelled in another case than the table, and on a file system that tells
        // cases apart it must still be found.
        QTest::newRow("px") << QStringLiteral("MOVIMENTO.px");
    }

    void indice_antigo_removido()
    {
        QFETCH(QString, indice);
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        gravar(pasta_->arquivo(indice), QByteArray(2048, '\x01'));
        // An index that belongs to another table in the same folder has to stay.
        gravar(pasta_->arquivo(QStringLiteral("cadastro.PX")), QByteArray(16, '\x01'));
        acrescentar(caminho, e, {nota(1)});
        QVERIFY(!QFileInfo::exists(pasta_->arquivo(indice)));
        QVERIFY(QFileInfo::exists(pasta_->arquivo(QStringLiteral("cadastro.PX"))));
        QCOMPARE(ler_com_pxlib(caminho).registros, 1);
    }

    // --- what pxlib writes -------------------------------------------------------------------

    void le_e_acrescenta_tabela_do_pxlib()
    {
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = pasta_->arquivo(QStringLiteral("movimento.DB"));
        const int n = e.campos.size();
        std::vector<QByteArray> nomes;
        std::vector<pxfield_t> campos(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const DefinicaoCampo& c = e.campos[static_cast<size_t>(i)];
            nomes.push_back(c.nome.toLatin1());
            // The pointer stays good while the vector grows, as moving a QByteArray keeps its
            // buffer. nomes must live until the names have been copied for pxlib below.
            campos[i].px_fname = nomes.back().data();
            campos[i].px_ftype = static_cast<char>(codigo_pxlib(c.tipo));
            campos[i].px_flen = bytes_pxlib(c);
            campos[i].px_fdc = 0;
        }
        // pxlib keeps the field array and frees it on close: hand it copies it may own.
        pxdoc_t* px = PX_new();
        auto* lista = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * n, "campos"));
        for (int i = 0; i < n; ++i) {
            lista[i] = campos[i];
            lista[i].px_fname = PX_strdup(px, campos[i].px_fname);
        }
        QCOMPARE(PX_create_file(px, lista, n, QFile::encodeName(caminho).constData(), pxfFileTypNonIndexDB), 0);
        const int linhas_pxlib = 60;
        std::vector<QVariantList> esperado;
        for (int i = 0; i < linhas_pxlib; ++i) {
            // The record starts as zero bytes, which is NULL in every field type, so whatever is
            // not put below must read back as an empty QVariant.
            QByteArray reg(PX_get_recordsize(px), '\0');
            char* p = reg.data();
            const QByteArray cnpj = iconv_de_para(s(u"Ação nº %1").arg(i).toUtf8(), "UTF-8", "CP1252");
            // The positions follow from the layout's widths: number at 0, text of 28 bytes at 4,
            // then 24 bytes left empty, the first timestamp at 56, the second left empty at 64 and
            // the value at 72.
            PX_put_data_long(px, p, 4, i + 1);
            PX_put_data_alpha(px, p + 4, 28, const_cast<char*>(cnpj.constData()));
            // Days stop at 28, so the date exists in every month, February included. Row 30
            // becomes 3 July 2005, 06:30:30.
            pxval_t* ts = PX_make_timestamp(px, 2005, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 30);
            PX_put_data_double(px, p + 56, 8, ts->value.dval);
            FREE_PXVAL(px, ts);
            // Only odd rows get a value, -0.75 for row 3, for example; in even rows the field
            // stays NULL and the expected row has nothing there either.
            if (i % 2)
                PX_put_data_double(px, p + 72, 8, -0.25 * i);
            PX_put_record(px, p);
            QVariantList linha(n);
            linha[0] = i + 1;
            linha[1] = s(u"Ação nº %1").arg(i);
            linha[3] = QDateTime(QDate(2005, 1 + i % 12, 1 + i % 28), QTime(i % 24, i % 60, 30), Qt::UTC);
            if (i % 2)
                linha[5] = -0.25 * i;
            esperado.push_back(linha);
        }
        // Closed before our reader opens the table, so that all pxlib has to write is in the file.
        PX_close(px);
        PX_delete(px);

        QCOMPARE(TabelaParadox::ler(caminho).linhas, esperado);

        // Appending to it continues its last block, whatever its block size.
        acrescentar(caminho, e, {nota(1), nota(2)});
        // The numbers therefore repeat: pxlib's rows carry 1 to 60 put in by hand, and the two new
        // ones get 1 and 2. The append goes by the header's counter and does not look at the
        // numbers already there.
        esperado.push_back(nota_lida(1, 1)); // pxlib left the counter at 0
        esperado.push_back(nota_lida(2, 2));
        const TabelaPx lido = ler_com_pxlib(caminho);
        QCOMPARE(lido.registros, linhas_pxlib + 2);
        QCOMPARE(lido.linhas, esperado);
        QCOMPARE(TabelaParadox::ler(caminho).linhas, esperado);
    }

    // --- bad destinations --------------------------------------------------------------------

    void destino_invalido_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("trecho"); // part of the message
        QTest::newRow("ausente") << QStringLiteral("ausente") << s(u"não foi encontrada");
        QTest::newRow("vazio") << QStringLiteral("vazio") << s(u"não é uma tabela Paradox");
        QTest::newRow("texto") << QStringLiteral("texto") << s(u"não é uma tabela Paradox");
        QTest::newRow("cabeçalho truncado") << QStringLiteral("cabecalho truncado") << s(u"incompleta");
        QTest::newRow("blocos truncados") << QStringLiteral("blocos truncados") << s(u"incompleta");
        QTest::newRow("outra tabela") << QStringLiteral("outra tabela") << s(u"não tem a estrutura");
        QTest::newRow("datas sem hora") << QStringLiteral("datas sem hora") << s(u"não tem a estrutura");
        QTest::newRow("outra largura") << QStringLiteral("outra largura") << s(u"não tem a estrutura");
        QTest::newRow("somente leitura") << QStringLiteral("somente leitura") << s(u"somente leitura");
        QTest::newRow("contagem falsa") << QStringLiteral("contagem falsa") << s(u"danificada");
        QTest::newRow("com chave") << QStringLiteral("com chave") << s(u"chave primária");
    }

    void destino_invalido()
    {
        QFETCH(QString, caso);
        QFETCH(QString, trecho);
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = pasta_->arquivo(QStringLiteral("movimento.DB"));
        // Each case but the missing one starts from a good, empty table and then damages or
        // replaces it.
        if (caso != QLatin1String("ausente"))
            TabelaParadox::criar(caminho, e);
        if (caso == QLatin1String("vazio")) {
            gravar(caminho, QByteArray());
        } else if (caso == QLatin1String("texto")) {
            gravar(caminho, QByteArray("Isto não é uma tabela, é um texto qualquer.\n").repeated(100));
        } else if (caso == QLatin1String("cabecalho truncado")) {
            // The cut falls inside the header.
            gravar(caminho, conteudo(caminho).left(1000));
        } else if (caso == QLatin1String("blocos truncados")) {
            std::vector<QVariantList> linhas;
            for (int i = 0; i < 50; ++i)
                linhas.push_back(nota(i));
            acrescentar(caminho, e, linhas);
            // 50 rows take three blocks (22, 22 and 6). After 2048 bytes of header and the first
            // block, only 100 bytes of the second are left.
            gravar(caminho, conteudo(caminho).left(2048 + 4096 + 100));
        } else if (caso == QLatin1String("outra tabela")) {
            TabelaParadox::criar(caminho, estrutura_saida_cadastro());
        } else if (caso == QLatin1String("datas sem hora")) {
            // The layout of the live table has plain dates where the diskette's has timestamps, so
            // it must be refused as a destination.
            TabelaParadox::criar(caminho, estrutura_movimento());
        } else if (caso == QLatin1String("outra largura")) {
            EstruturaTabela outra = e;
            // One field differs, and by its width alone; that is enough to shift what follows it
            // in the record.
            outra.campos[11].tamanho = 31;
            TabelaParadox::criar(caminho, outra);
        } else if (caso == QLatin1String("somente leitura")) {
            QVERIFY(QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        } else if (caso == QLatin1String("contagem falsa")) {
            acrescentar(caminho, e, {nota(1), nota(2)});
            QByteArray dados = conteudo(caminho);
            // The count is little-endian and starts at offset 6; its low byte goes from 2 to 3.
            dados[6] = 3; // the header claims a row the blocks do not hold
            gravar(caminho, dados);
        } else if (caso == QLatin1String("com chave")) {
            QByteArray dados = conteudo(caminho);
            // The byte at offset 4 is the kind of table, and 0 is the one with a primary key.
            dados[4] = 0;
            gravar(caminho, dados);
        }
        // Read after the damage, since this is the state that the refused append must leave
        // behind.
        const QByteArray antes = conteudo(caminho);

        TabelaParadox t(e);
        t.setTableName(caminho);
        try {
            // The test does not settle which of the three calls refuses the table, only that one
            // of them does. If all three pass, QFAIL ends the test.
            t.Open();
            t.acrescentar(nota(1));
            t.Close();
            QFAIL("a tabela foi aceita");
        } catch (const ErroParadox& erro) {
            QVERIFY2(erro.mensagem().contains(QDir::toNativeSeparators(caminho)), qPrintable(erro.mensagem()));
            QVERIFY2(erro.mensagem().contains(trecho), qPrintable(erro.mensagem()));
            QCOMPARE(erro.arquivo(), caminho);
        }
        // After the refusal the table counts as closed, a missing file has not been created, and
        // an existing one keeps its bytes.
        QVERIFY(!t.Active());
        QCOMPARE(QFileInfo::exists(caminho), caso != QLatin1String("ausente"));
        QCOMPARE(conteudo(caminho), antes);
    }

    // A write that fails mid-way (the disk fills up) leaves the table as it was.
    void disco_cheio_data()
    {
        QTest::addColumn<int>("linhas");
        // With 30 rows there, 3000 more need 138 blocks, far past the limit. 100 more need 6
        // against the 5 allowed, so only the last block fails to fit.
        QTest::newRow("durante a gravação") << 3000;
        QTest::newRow("ao concluir") << 100;
    }

    void disco_cheio()
    {
        QFETCH(int, linhas);
        const EstruturaTabela& e = estrutura_saida_movimento();
        const QString caminho = modelo(e, QStringLiteral("movimento.DB"));
        std::vector<QVariantList> existentes, esperado;
        for (int i = 0; i < 30; ++i) {
            existentes.push_back(nota(i));
            esperado.push_back(nota_lida(i, i + 1));
        }
        acrescentar(caminho, e, existentes);
        const QByteArray antes = conteudo(caminho);

        TabelaParadox t(e);
        t.setTableName(caminho);
        t.Open();
        bool falhou = false;
        {
            // The limit is on the length of a file, not on the bytes written: the present table,
            // of two blocks, and three blocks more. The braces lift it before the checks below.
            LimiteDeArquivo limite(static_cast<rlim_t>(antes.size() + 3 * 4096));
            try {
                for (int i = 0; i < linhas; ++i)
                    t.acrescentar(nota(100 + i));
                // Called here and not left to Close, so that the final writes also happen under
                // the limit.
                t.concluirAcrescimo();
            } catch (const ErroParadox& erro) {
                falhou = true;
                QVERIFY2(erro.mensagem().contains(QDir::toNativeSeparators(caminho)), qPrintable(erro.mensagem()));
            }
        }
        QVERIFY(falhou);
        // The failure itself must end the append, with no call to abandonarAcrescimo, and the old
        // bytes must be back before the table is closed.
        QVERIFY(!t.acrescentando());
        QCOMPARE(conteudo(caminho), antes);
        const TabelaPx px = ler_com_pxlib(caminho);
        QCOMPARE(px.registros, 30);
        QCOMPARE(px.autoinc, 30);
        QCOMPARE(px.linhas, esperado);

        // The table takes rows again once there is room.
        QVERIFY(t.acrescentar(nota(30)));
        t.Close();
        // The number is 31: the rows that failed used up none, as the counter of 30 above already
        // shows.
        esperado.push_back(nota_lida(30, 31));
        QCOMPARE(ler_com_pxlib(caminho).linhas, esperado);
    }
};

// No window system is needed, as the guiless main starts a QCoreApplication. The moc output is
// included below because the Q_OBJECT class is defined in this source.
QTEST_GUILESS_MAIN(TesteParadox)
#include "tst_paradox.moc"
