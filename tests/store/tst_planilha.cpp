// The spreadsheet writer: each kind of value as the CSV carries it and as an independent reader
// (python3's zipfile and XML parser) finds it in the OpenDocument package, the package's shape,
// and what a failed or abandoned export leaves behind. The files as spreadsheets read them are
// checked in the listing's tests (pandas for the CSV, Gnumeric's ssconvert and LibreOffice for
// the .ods).
#include "planilha.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace orve;

namespace {

// The package as python3 reads it: the entries in order, whether "mimetype" is stored, the
// archive's own check, and the cells of content.xml row by row as "type:value" (the text of a
// string cell, office:value of a number, office:date-value of a date; ":" for an empty cell).
const char* const leitor_ods = R"(
import sys, json, zipfile, xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
z = zipfile.ZipFile(sys.argv[1])
info = z.infolist()
saida = {'entradas': [i.filename for i in info], 'mimetype_guardado': info[0].compress_type == zipfile.ZIP_STORED,
         'mimetype': z.read('mimetype').decode(), 'integro': z.testzip() is None,
         'manifesto': [(e.get('{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}full-path'),
                        e.get('{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}media-type'))
                       for e in ET.fromstring(z.read('META-INF/manifest.xml'))]}
linhas = []
with z.open('content.xml') as f:
    for _, e in ET.iterparse(f):
        if e.tag == T + 'table-row':
            celulas = []
            for c in e.findall(T + 'table-cell'):
                tipo = c.get(O + 'value-type', '')
                valor = (c.get(O + 'value') if tipo == 'float' else c.get(O + 'date-value') if tipo == 'date'
                         else '\n'.join(''.join(p.itertext()) for p in c.findall(X + 'p')))
                celulas.append(tipo + ':' + valor)
            linhas.append(celulas)
            e.clear()
saida['linhas'] = linhas
print(json.dumps(saida))
)";

QJsonObject le_ods(const QString& arquivo)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(leitor_ods), arquivo});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {{QStringLiteral("erro"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QByteArray conteudo(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(não abriu)");
}

// The names in a folder, the hidden ones too.
QStringList nomes_na_pasta(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void escreve_arquivo(const QString& arquivo, const QByteArray& dados)
{
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

// One value in each kind of column: what the CSV holds, and the .ods cell a reader finds.
struct Caso {
    const char* nome;
    TipoColuna tipo;
    QVariant valor;
    QByteArray csv;
    QString ods;
};

QList<Caso> casos()
{
    const TipoColuna texto = TipoColuna::Texto, numero = TipoColuna::Numero, data = TipoColuna::Data;
    const auto s = [](const char16_t* t) { return QString::fromUtf16(t); };
    // Every text between quotes (RFC 4180), as stored: digits keep their zeros in the file. In
    // the .ods the text is the cell's, whatever markup characters it holds; an XML reader takes
    // a line end as a line feed, and XML has no place for other control characters.
    return {
        {"texto simples", texto, s(u"P-12"), "\"P-12\"", s(u"string:P-12")},
        {"inscrição com zero à esquerda", texto, s(u"091391"), "\"091391\"", s(u"string:091391")},
        {"acentos em UTF-8", texto, s(u"ação Çé"), "\"a\xC3\xA7\xC3\xA3o \xC3\x87\xC3\xA9\"", s(u"string:ação Çé")},
        {"ponto e vírgula", texto, s(u"a;b"), "\"a;b\"", s(u"string:a;b")},
        {"vírgula", texto, s(u"a,b"), "\"a,b\"", s(u"string:a,b")},
        {"aspas", texto, s(u"o \"x\""), "\"o \"\"x\"\"\"", s(u"string:o \"x\"")},
        {"quebra de linha", texto, s(u"a\r\nb"), "\"a\r\nb\"", s(u"string:a\nb")},
        {"marcação XML", texto, s(u"A&B <i> 'c' >"), "\"A&B <i> 'c' >\"", s(u"string:A&B <i> 'c' >")},
        {"entidade escrita", texto, s(u"&amp; &#38;"), "\"&amp; &#38;\"", s(u"string:&amp; &#38;")},
        {"caractere de controle", texto, s(u"a\u0001b"), "\"a\x01" "b\"", s(u"string:ab")},
        {"brancos nas pontas", texto, s(u" 12 "), "\" 12 \"", s(u"string: 12 ")},
        {"parece fórmula =", texto, s(u"=SOMA(A1)"), "\"'=SOMA(A1)\"", s(u"string:=SOMA(A1)")},
        {"parece fórmula +", texto, s(u"+55"), "\"'+55\"", s(u"string:+55")},
        {"parece fórmula -", texto, s(u"-5"), "\"'-5\"", s(u"string:-5")},
        {"parece fórmula @", texto, s(u"@x"), "\"'@x\"", s(u"string:@x")},
        {"fórmula com aspas", texto, s(u"=\"a\""), "\"'=\"\"a\"\"\"", s(u"string:=\"a\"")},
        {"texto vazio", texto, QString(), "\"\"", s(u":")},
        {"valor com centavos", numero, 1234.5, "1234,5", s(u"float:1234.5")},
        {"valor negativo", numero, -12.5, "-12,5", s(u"float:-12.5")},
        {"valor inteiro", numero, 10.0, "10", s(u"float:10")},
        {"valor pequeno", numero, 0.1, "0,1", s(u"float:0.1")},
        {"valor grande sem expoente", numero, 1e15, "1000000000000000", s(u"float:1000000000000000")},
        {"valor nulo", numero, QVariant(), "", s(u":")},
        {"valor não finito", numero, std::numeric_limits<double>::infinity(), "", s(u":")},
        {"texto em coluna de valor", numero, s(u"12"), "", s(u":")},
        {"data", data, QDate(2005, 1, 7), "07/01/2005", s(u"date:2005-01-07")},
        {"data antiga", data, QDate(899, 12, 31), "31/12/0899", s(u"date:0899-12-31")},
        {"data nula", data, QDate(), "", s(u":")},
    };
}

const QStringList titulos{QStringLiteral("A"), QString::fromUtf16(u"Nº <B> & \"C\"")};

} // namespace

class TestePlanilha : public QObject {
    Q_OBJECT

private slots:
    void celulas_csv_data()
    {
        QTest::addColumn<int>("caso");
        const QList<Caso> c = casos();
        for (int i = 0; i < c.size(); ++i)
            QTest::newRow(c[i].nome) << i;
    }

    // One cell of one row, between the header and the line end.
    void celulas_csv()
    {
        QFETCH(int, caso);
        const Caso c = casos().at(caso);
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("notas.csv"));
        EscritaPlanilha p(arquivo, FormatoPlanilha::Csv, titulos, {c.tipo, TipoColuna::Texto});
        p.linha({c.valor, QStringLiteral("fim")});
        p.conclui();
        QCOMPARE(conteudo(arquivo),
                 QByteArray("\xEF\xBB\xBF" "\"A\";\"N\xC2\xBA <B> & \"\"C\"\"\"\r\n") + c.csv + QByteArray(";\"fim\"\r\n"));
    }

    // Every case as a row of one .ods, read back by python3: the package's shape (the media
    // type first and stored, the manifest naming the content) and each cell.
    void ods_lido_de_volta()
    {
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("notas.ods"));
        const QList<Caso> c = casos();
        // Each value in the column of its kind, beside its case's name.
        const auto coluna = [](TipoColuna t) { return t == TipoColuna::Texto ? 1 : t == TipoColuna::Numero ? 2 : 3; };
        EscritaPlanilha p(arquivo, FormatoPlanilha::Ods, titulos + QStringList{QStringLiteral("Valor"), QStringLiteral("Data")},
                          {TipoColuna::Texto, TipoColuna::Texto, TipoColuna::Numero, TipoColuna::Data});
        for (const Caso& k : c) {
            QVariantList linha{QString::fromUtf8(k.nome), QVariant(), QVariant(), QVariant()};
            linha[coluna(k.tipo)] = k.valor;
            p.linha(linha);
        }
        QCOMPARE(p.linhas(), c.size());
        p.conclui();
        const QJsonObject lido = le_ods(arquivo);
        QVERIFY2(!lido.contains(QStringLiteral("erro")), qPrintable(lido.value(QStringLiteral("erro")).toString()));
        QCOMPARE(lido.value(QStringLiteral("entradas")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("mimetype"), QStringLiteral("META-INF/manifest.xml"), QStringLiteral("content.xml")}));
        QVERIFY(lido.value(QStringLiteral("mimetype_guardado")).toBool());
        QVERIFY(lido.value(QStringLiteral("integro")).toBool());
        QCOMPARE(lido.value(QStringLiteral("mimetype")).toString(), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));
        QCOMPARE(QJsonDocument(lido.value(QStringLiteral("manifesto")).toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([["/","application/vnd.oasis.opendocument.spreadsheet"],["content.xml","text/xml"]])"));
        // The media type right after the first 30-byte header, with no extra field: where a
        // reader that does not open the ZIP looks for it.
        const QByteArray bytes = conteudo(arquivo);
        QCOMPARE(bytes.left(4), QByteArray("PK\x03\x04"));
        QCOMPARE(bytes.mid(28, 2), QByteArray("\0\0", 2));
        QCOMPARE(bytes.mid(30, 8 + 46), QByteArray("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));

        const QJsonArray linhas = lido.value(QStringLiteral("linhas")).toArray();
        QCOMPARE(linhas.size(), c.size() + 1);
        QCOMPARE(linhas[0].toVariant().toStringList(),
                 (QStringList{QStringLiteral("string:A"), QString::fromUtf16(u"string:Nº <B> & \"C\""), QStringLiteral("string:Valor"),
                              QStringLiteral("string:Data")}));
        for (int i = 0; i < c.size(); ++i) {
            // Empty cells are written too: each row has its four cells.
            QStringList esperada{QStringLiteral("string:") + QString::fromUtf8(c[i].nome), QStringLiteral(":"), QStringLiteral(":"),
                                 QStringLiteral(":")};
            esperada[coluna(c[i].tipo)] = c[i].ods;
            QCOMPARE(linhas[i + 1].toVariant().toStringList(), esperada);
        }
    }

    void textos_em_utf8_data()
    {
        QTest::addColumn<int>("formato");
        QTest::newRow("csv") << int(FormatoPlanilha::Csv);
        QTest::newRow("ods") << int(FormatoPlanilha::Ods);
    }

    // A text handed over as the bytes the store holds is written as the same text handed over
    // as a QString would be: quotes, formulas, markup, control characters and line ends alike.
    // Bytes that are not UTF-8 are read as the text decoder reads them, never copied into the
    // file (an XML reader would refuse the document).
    void textos_em_utf8()
    {
        QFETCH(int, formato);
        const auto forma = static_cast<FormatoPlanilha>(formato);
        const QList<QByteArray> textos{
            "P-12", "a\xC3\xA7\xC3\xA3o \xC3\x87\xC3\xA9", "o \"x\"", "\"", "a\"\"b", "=SOMA(A1)", "-5", "@x",
            "A&B <i> 'c' >", "a\x01" "b", "a\r\nb", "\tx", "", "\xF0\x9F\x98\x80 \xE2\x82\xAC",
            // Not UTF-8: a sequence cut short, an overlong form, a surrogate, past U+10FFFF, a
            // byte UTF-8 never uses, a lead byte at the end.
            "a\xC3" "b", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "x\xFFy", "fim\xE2\x82"};
        QTemporaryDir pasta;
        const QString ext = forma == FormatoPlanilha::Ods ? QStringLiteral(".ods") : QStringLiteral(".csv");
        const QString em_bytes = pasta.filePath(QStringLiteral("bytes") + ext), em_texto = pasta.filePath(QStringLiteral("texto") + ext);
        for (const bool bytes : {true, false}) {
            EscritaPlanilha p(bytes ? em_bytes : em_texto, forma, titulos, {TipoColuna::Texto, TipoColuna::Numero});
            for (const QByteArray& t : textos) {
                if (bytes)
                    p.texto(QByteArrayView(t));
                else
                    p.texto(QStringView(QString::fromUtf8(t)));
                p.numero(1);
                p.fim_linha();
            }
            QCOMPARE(p.linhas(), textos.size());
            p.conclui();
        }
        if (forma == FormatoPlanilha::Csv) {
            QCOMPARE(conteudo(em_bytes), conteudo(em_texto));
            QVERIFY(conteudo(em_bytes).contains("\r\n\"a\xEF\xBF\xBD" "b\";1\r\n"));
            return;
        }
        const QJsonObject lido = le_ods(em_bytes);
        QVERIFY2(!lido.contains(QStringLiteral("erro")), qPrintable(lido.value(QStringLiteral("erro")).toString()));
        const QJsonArray linhas = lido.value(QStringLiteral("linhas")).toArray();
        QCOMPARE(linhas, le_ods(em_texto).value(QStringLiteral("linhas")).toArray());
        QCOMPARE(linhas.size(), textos.size() + 1);
        QCOMPARE(linhas[9].toVariant().toStringList(), (QStringList{QStringLiteral("string:A&B <i> 'c' >"), QStringLiteral("float:1")}));
        QCOMPARE(linhas[15].toVariant().toStringList(), (QStringList{QString::fromUtf16(u"string:a\uFFFDb"), QStringLiteral("float:1")}));
    }

    void falha_e_desistencia_data()
    {
        QTest::addColumn<int>("formato");
        QTest::newRow("csv") << int(FormatoPlanilha::Csv);
        QTest::newRow("ods") << int(FormatoPlanilha::Ods);
    }

    // A folder that can't take the file is told at once, with the file's name. An export
    // abandoned halfway (a cancel, a failure in between), after rows enough to have reached the
    // disk, leaves no file of its own and the older file at the target as it was; a complete
    // one replaces it, leaving nothing else in the folder.
    void falha_e_desistencia()
    {
        QFETCH(int, formato);
        const auto forma = static_cast<FormatoPlanilha>(formato);
        const QString ext = forma == FormatoPlanilha::Ods ? QStringLiteral(".ods") : QStringLiteral(".csv");
        QTemporaryDir pasta;
        const QString inexistente = pasta.filePath(QStringLiteral("nao/existe") + ext);
        try {
            EscritaPlanilha p(inexistente, forma, titulos, {TipoColuna::Texto});
            QFAIL("a pasta inexistente foi aceita");
        } catch (const ErroComTexto& e) {
            QVERIFY2(e.mensagem().startsWith(QStringLiteral("Não foi possível gravar o arquivo \"%1\": ").arg(inexistente)),
                     qPrintable(e.mensagem()));
        }

        const QString arquivo = pasta.filePath(QStringLiteral("notas") + ext);
        const auto escreve = [&](EscritaPlanilha& p) {
            // Some megabytes of rows: past what is gathered before it goes on.
            for (int i = 0; i < 12000; ++i)
                p.linha({QString::fromUtf16(u"Processo nº %1 — \"ação\"; <x>").arg(i), i * 1.25, QDate(2024, 1, 1).addDays(i % 365)});
        };
        const std::vector<TipoColuna> tipos{TipoColuna::Texto, TipoColuna::Numero, TipoColuna::Data};
        {
            EscritaPlanilha p(arquivo, forma, titulos, tipos);
            escreve(p);
        }
        QCOMPARE(nomes_na_pasta(pasta.path()), QStringList());

        escreve_arquivo(arquivo, "antigo");
        {
            EscritaPlanilha p(arquivo, forma, titulos, tipos);
            escreve(p);
        }
        QCOMPARE(nomes_na_pasta(pasta.path()), QStringList{QStringLiteral("notas") + ext});
        QCOMPARE(conteudo(arquivo), QByteArray("antigo"));

        {
            EscritaPlanilha p(arquivo, forma, titulos, tipos);
            escreve(p);
            p.conclui();
        }
        QCOMPARE(nomes_na_pasta(pasta.path()), QStringList{QStringLiteral("notas") + ext});
        const QByteArray novo = conteudo(arquivo);
        if (forma == FormatoPlanilha::Csv) {
            QCOMPARE(novo.count("\r\n"), 12001);
            QVERIFY(novo.endsWith("\"Processo n\xC2\xBA 11999 \xE2\x80\x94 \"\"a\xC3\xA7\xC3\xA3o\"\"; <x>\";14998,75;15/11/2024\r\n"));
        } else {
            const QJsonObject lido = le_ods(arquivo);
            const QJsonArray linhas = lido.value(QStringLiteral("linhas")).toArray();
            QCOMPARE(linhas.size(), 12001);
            QCOMPARE(linhas.last().toVariant().toStringList(),
                     (QStringList{QString::fromUtf16(u"string:Processo nº 11999 — \"ação\"; <x>"), QStringLiteral("float:14998.75"),
                                  QStringLiteral("date:2024-11-15")}));
        }
    }

    void formato_pela_extensao()
    {
        QCOMPARE(formato_do_arquivo(QStringLiteral("x.ODS")), FormatoPlanilha::Ods);
        QCOMPARE(formato_do_arquivo(QStringLiteral("x.csv")), FormatoPlanilha::Csv);
        QCOMPARE(formato_do_arquivo(QStringLiteral("x.txt")), FormatoPlanilha::Csv);
    }
};

QTEST_GUILESS_MAIN(TestePlanilha)
#include "tst_planilha.moc"
