// The invoice files' XML scanner against Qt's own XML reader on a table of small documents,
// well-formed and not: both must agree on whether each one is well-formed, cut short or
// declares a DTD, and on the elements, attributes and text of the well-formed ones.
#include <QtTest>

#include "analisador_xml.h"
#include "xml_notas.h"

#include <QProcess>
#include <QXmlStreamReader>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

// What a document gave: "bom", "truncado", "dtd" or "malformado", and for a well-formed one
// its elements ({namespace}name, attributes, text in order).
struct Leitura {
    // Holds one of those four words, or "parado", which only pelo_analisador can give. pelo_qt has
    // no such word, so a scan that the handler stopped shows up as a mismatch.
    QString fim;
    // Stays empty for each verdict other than "bom", so two refusals alike compare equal however
    // far either reader got before giving up.
    QStringList eventos;
};

// Writes the scanner's callbacks as the same strings that pelo_qt builds from Qt's tokens. The two
// formats must change together, or well-formed rows stop matching.
class Registro final : public OuvinteXml {
public:
    QStringList eventos;
    // Text gathered since the last start or end mark. The two readers may cut one run of text into
    // different pieces, around references, CDATA or comments, so only the joined run is compared.
    QString pendente;

    // Has to run before each mark is recorded, so that text lands ahead of the mark that ends it.
    // Empty text gives no event: <a></a> and <a/> both come out as "<{}a" and ">".
    void descarrega()
    {
        if (!pendente.isEmpty())
            eventos << u"texto "_s + pendente;
        pendente.clear();
    }
    bool abre(std::string_view local, std::string_view uri, const std::vector<AtributoXml>& atributos) override
    {
        descarrega();
        QString e = u"<{"_s + QString::fromUtf8(uri.data(), qsizetype(uri.size())) + u'}'
                    + QString::fromUtf8(local.data(), qsizetype(local.size()));
        // With x='1' on an element a without a namespace the event becomes "<{}a {}x=[1]". The
        // order of the attributes is part of the string, so a different order counts as a
        // difference.
        for (const AtributoXml& a : atributos)
            e += u" {"_s + QString::fromUtf8(a.uri.data(), qsizetype(a.uri.size())) + u'}'
                 + QString::fromUtf8(a.local.data(), qsizetype(a.local.size())) + u"=["_s
                 + QString::fromUtf8(a.valor.data(), qsizetype(a.valor.size())) + u']';
        eventos << e;
        return true;
    }
    bool fecha() override
    {
        descarrega();
        eventos << u">"_s;
        return true;
    }
    // Asks for text everywhere, blanks between elements included, because pelo_qt keeps those too.
    bool quer_texto() const override { return true; }
    bool texto(std::string_view t) override
    {
        // Each piece is decoded by itself, so this relies on the scanner not splitting a
        // multi-byte character between two calls; half a character would decode to a replacement
        // mark.
        pendente += QString::fromUtf8(t.data(), qsizetype(t.size()));
        return true;
    }
};

Leitura pelo_analisador(const QByteArray& xml)
{
    Registro r;
    const ResultadoXml res = analisa_xml(xml, r);
    // Writes out text that no mark followed. If the scanner handed over anything beyond the root's
    // end, it would appear here as an extra event and break the comparison.
    r.descarrega();
    switch (res.fim) {
    case FimXml::Completo:
        return {u"bom"_s, r.eventos};
    case FimXml::Truncado:
        return {u"truncado"_s, {}};
    case FimXml::Dtd:
        return {u"dtd"_s, {}};
    case FimXml::Malformado:
        return {u"malformado"_s, {}};
    // Each callback of Registro answers true, so a stop is unexpected and gets a word of its own
    // instead of passing for a refusal.
    case FimXml::Parado:
        break;
    }
    return {u"parado"_s, {}};
}

Leitura pelo_qt(const QByteArray& xml)
{
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(true);
    QStringList eventos;
    QString pendente;
    // Number of elements open. Outside the root a well-formed document can only have white space,
    // and that is kept out of the events.
    int profundidade = 0;
    const auto descarrega = [&] {
        if (!pendente.isEmpty())
            eventos << u"texto "_s + pendente;
        pendente.clear();
    };
    // atEnd is also true once an error is raised, so the loop ends on bad input and the kind of
    // error is read afterwards.
    while (!x.atEnd()) {
        switch (x.readNext()) {
        // Answers at the DTD token itself, so nothing that comes after it, such as a use of an
        // entity it declares, can change the verdict.
        case QXmlStreamReader::DTD:
            return {u"dtd"_s, {}};
        case QXmlStreamReader::StartElement: {
            descarrega();
            ++profundidade;
            QString e = u"<{"_s + x.namespaceUri().toString() + u'}' + x.name().toString();
            // Qt leaves xmlns declarations out of attributes(), so the scanner must not hand them
            // over as attributes either.
            for (const QXmlStreamAttribute& a : x.attributes())
                e += u" {"_s + a.namespaceUri().toString() + u'}' + a.name().toString() + u"=["_s + a.value().toString() + u']';
            eventos << e;
            break;
        }
        case QXmlStreamReader::EndElement:
            descarrega();
            --profundidade;
            eventos << u">"_s;
            break;
        case QXmlStreamReader::Characters:
            if (profundidade > 0)
                pendente += x.text();
            break;
        // Comments and instructions do not flush the text: <a>x<!--c-->y</a> gives the single
        // event "texto xy".
        default:
            break;
        }
    }
    // The reader was given the whole document at once, so a premature end is final and means the
    // file was cut; any other error counts as malformed.
    if (x.hasError())
        return {x.error() == QXmlStreamReader::PrematureEndOfDocumentError ? u"truncado"_s : u"malformado"_s, {}};
    return {u"bom"_s, eventos};
}

QByteArray utf16(const QString& s, bool le)
{
    return orve::teste::em_utf16(s, le);
}

} // namespace

class TesteAnalisadorXml : public QObject {
    Q_OBJECT

private slots:
    // The rows carry no expected verdict. The headings group them for the reader, and a row passes
    // when both readers agree, even if it stands under the wrong heading.
    void como_o_qt_data()
    {
        QTest::addColumn<QByteArray>("xml");
        const auto linha = [](const char* nome, const QByteArray& xml) { QTest::newRow(nome) << xml; };

        // Well-formed.
        linha("vazio de conteúdo", "<a/>");
        linha("declaração e atributos", "<?xml version=\"1.0\"?><a x='1' y=\"2\">t</a>");
        linha("declaração completa e referências",
              "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<a>\xC3\xA9&amp;&lt;&gt;&quot;&apos;&#65;&#x42;"
              "&#xe9;</a>");
        linha("namespaces", "<p:a xmlns:p='urn:x' xmlns='urn:d'><b p:c='1' c='2'><p:d/></b></p:a>");
        linha("namespace padrão desfeito", "<a xmlns='urn:x'><b xmlns=''><c/></b></a>");
        linha("prefixo redefinido dentro", "<p:a xmlns:p='urn:x'><p:b xmlns:p='urn:y'/><p:c/></p:a>");
        // Of the four closing brackets the last two end the section, so the text is "x<y&z]]" and
        // the "w" after it joins the same run.
        linha("cdata", "<a><![CDATA[x<y&z]]]]>w</a>");
        linha("comentários e instruções", "<!--c--><?pi dados?><a><!-- dentro --><?p?>t</a><!--fim-->\n<?q?>");
        // XML turns both CR LF and a lone CR into one LF, so the text is x, y and z with a single
        // LF after each.
        linha("fins de linha", "<a>x\r\ny\rz\n</a>");
        // A literal tab or line end in an attribute becomes one space, with CR LF counting as one,
        // while the tab written as &#9; stays a tab.
        linha("espaços em atributo", "<a v='a\tb\r\nc\nd &#9;e'/>");
        linha("referências em atributo", "<a v='a&amp;b&lt;&#38;&#x3C;' w=\"'\" z='\"'/>");
        linha("bom utf-8", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>b</a>");
        linha("nomes não ascii", "<a\xC3\xA7\xC3\xA3o x\xC2\xB7y='1'/>");
        linha("xml:lang", "<a xml:lang='pt'/>");
        linha("quatro bytes", "<a>\xF0\x9F\x98\x80</a>");
        // A lone ">" and a "]]" without ">" are legal in text; only the three together are
        // refused, as in "fim de cdata no texto".
        linha("maior que e colchetes", "<a>a>b]]c]>d</a>");
        linha("espaços no fim da marca", "<a  x = '1' ></a >");
        linha("iso-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE3'>S\xE3o</a>");
        linha("utf-16le", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a v=\"ç\">São</a>"_s, true));
        linha("utf-16be", utf16(u"<?xml version=\"1.0\"?><a>São</a>"_s, false));
        linha("utf8 sem hífen", "<?xml version='1.0' encoding='utf8'?><a/>");
        linha("utf8 sem hífen, caracteres de dois a quatro bytes",
              "<?xml version='1.0' encoding='utf8'?><a v='\xC3\xA7\xE2\x82\xAC'>\xF0\x9F\x98\x80</a>");
        linha("pi com nome parecido", "<?xml-stylesheet href='a'?><a/>");
        // In windows-1252 these bytes are the euro sign and curly quotes, in Latin-1 control
        // characters, so reading one as the other would change the events.
        linha("windows-1252", "<?xml version='1.0' encoding='windows-1252'?><a v='\x80'>\x93S\xE3o\x94</a>");
        linha("nf-e autorizada", teste::NfeTeste().xml());
        linha("nfs-e", teste::NfseTeste().xml());

        // Cut short.
        linha("nada", "");
        linha("só espaços", "  \n");
        linha("só a declaração", "<?xml version='1.0'?>");
        linha("declaração pela metade", "<?xml version='1.0'");
        linha("elemento aberto", "<a>");
        linha("marca de fim pela metade", "<a><b>x</b");
        linha("atributo pela metade", "<a x='1");
        linha("comentário pela metade", "<a><!-- c");
        linha("cdata pela metade", "<a><![CDATA[x");
        linha("referência pela metade", "<a>&am");
        // 0xC3 opens a two-byte character and the bytes end there, which is a cut. In "utf-8
        // inválido" a wrong byte follows it, which is malformed.
        linha("caractere pela metade", "<a>\xC3");

        // Malformed.
        linha("fim trocado", "<a></b>");
        linha("duas raízes", "<a></a><b/>");
        linha("texto antes", "texto<a/>");
        linha("texto depois", "<a/>texto");
        linha("atributo repetido", "<a b='1' b='2'/>");
        // The two names differ as written but both mean {urn:x}b, so the repetition can be seen
        // only after the prefixes are resolved.
        linha("atributo repetido por namespace", "<a xmlns:p='urn:x' xmlns:q='urn:x' p:b='1' q:b='2'/>");
        linha("atributo sem aspas", "<a b=1/>");
        linha("atributos colados", "<a b='1'c='2'/>");
        linha("menor que em atributo", "<a b='<'/>");
        linha("prefixo não declarado", "<p:a/>");
        linha("prefixo de atributo não declarado", "<a p:b='1'/>");
        linha("entidade não declarada", "<a>&x;</a>");
        linha("entidade em atributo", "<a b='&x;'/>");
        linha("referência sem ponto e vírgula", "<a>&amp</a>");
        linha("referência ao nulo", "<a>&#0;</a>");
        linha("referência a meio par", "<a>&#xD800;</a>");
        linha("referência vazia", "<a>&#;</a>");
        linha("caractere de controle", "<a>\x01</a>");
        // The length is given because a plain literal would end at the NUL: three bytes, the NUL
        // and four more make 8.
        linha("nulo no texto", QByteArray("<a>\0</a>", 8));
        linha("fim de cdata no texto", "<a>]]></a>");
        linha("traços no comentário", "<a><!-- a -- b --></a>");
        linha("versão 1.1", "<?xml version='1.1'?><a/>");
        linha("declaração sem versão", "<?xml encoding='UTF-8'?><a/>");
        linha("declaração no fim", "<a/><?xml version='1.0'?>");
        // The declaration must be the very first thing in the document; after a space it is an
        // instruction with the reserved name xml.
        linha("declaração depois de espaço", " <?xml version='1.0'?><a/>");
        linha("standalone inválido", "<?xml version='1.0' standalone='talvez'?><a/>");
        linha("dois-pontos demais", "<a:b:c xmlns:a='u'/>");
        // Namespaces 1.0 lets only the default namespace be undone with an empty value, as
        // "namespace padrão desfeito" does.
        linha("prefixo desfeito", "<a xmlns:p=''/>");
        linha("prefixo xml trocado", "<a xmlns:xml='urn:x'/>");
        linha("prefixo xmlns declarado", "<a xmlns:xmlns='urn:x'/>");
        linha("elemento com prefixo xmlns", "<xmlns:a/>");
        linha("nome começando por dígito", "<1a/>");
        linha("utf-8 inválido", "<a>\xC3(</a>");
        // C0 80 is an overlong spelling of U+0000. The next two rows are properly shaped sequences
        // for U+D800 and U+FFFE, which XML does not allow as characters.
        linha("utf-8 longo demais", "<a>\xC0\x80</a>");
        linha("meio par em utf-8", "<a>\xED\xA0\x80</a>");
        linha("não caractere", "<a>\xEF\xBF\xBE</a>");
        linha("latin-1 declarado utf-8", "<?xml version='1.0' encoding='UTF-8'?><a>S\xE3o</a>");
        linha("cdata fora", "<![CDATA[x]]><a/>");
        linha("codificação desconhecida", "<?xml version='1.0' encoding='x-nada'?><a/>");
        linha("latin1 por outro nome", "<?xml version='1.0' encoding='latin1'?><a/>");
        // An encoding name is a letter, then letters, digits, ".", "_" and "-".
        linha("codificação com ponto e vírgula", "<?xml version='1.0' encoding=';UTF-8'?><a/>");
        linha("codificação com espaço", "<?xml version='1.0' encoding='UTF 8'?><a/>");
        linha("codificação começando por dígito", "<?xml version='1.0' encoding='8859-1'?><a/>");
        linha("us-ascii", "<?xml version='1.0' encoding='US-ASCII'?><a/>");
        linha("iso_8859-1 minúsculo", "<?xml version='1.0' encoding='iso_8859-1'?><a>\xE3</a>");
        linha("bom utf-8 e iso-8859-1", "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>");
        linha("utf-16 declarado iso-8859-1", utf16(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"_s, true));
        // Dropping one byte leaves half of the last ">", an odd byte that belongs to no UTF-16
        // unit.
        linha("utf-16 pela metade", utf16(u"<a>b</a>"_s, true).chopped(1));
        linha("aspas misturadas", "<a b='1\"/>");
        linha("pi xml maiúsculo", "<a><?XML x?></a>");
        linha("pi sem espaço", "<a><?p?x?></a>");
        linha("pi com dois-pontos", "<a><?p:q x?></a>");
        linha("marca de fim com atributo", "<a></a x='1'>");
        linha("espaço antes do nome", "< a/>");
        linha("barra fora do lugar", "<a / >");
        linha("comentário terminando em traço", "<a><!-- a ---></a>");
        linha("referência hexa maiúscula", "<a>&#X41;</a>");
        linha("referência fora do unicode", "<a>&#x110000;</a>");
        linha("raiz ausente, só comentário", "<!-- c -->");
        linha("declaração interrompida por uma marca", "<?xml version='1.0'<><a/>");
        linha("marca desconhecida depois da raiz", "<a/><!x");
        linha("aspas depois da raiz", "<a/>'");
        linha("aspas antes da raiz", "'<a/>");
        linha("início de caractere no fim da marca", "<a>b</a\xE9>");

        // A DTD, in any form.
        linha("doctype simples", "<!DOCTYPE a><a/>");
        linha("doctype com entidade", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>");
        linha("doctype dentro do elemento", "<a><!DOCTYPE a></a>");
        linha("doctype externo", "<?xml version='1.0'?><!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>");
    }

    void como_o_qt()
    {
        QFETCH(QByteArray, xml);
        const Leitura nossa = pelo_analisador(xml);
        const Leitura qt = pelo_qt(xml);
        // The verdict goes first, since a failed QCOMPARE leaves the function and the events mean
        // something only when both say "bom".
        QCOMPARE(nossa.fim, qt.fim);
        QCOMPARE(nossa.eventos, qt.eventos);
    }

    // The encoding's name against expat (Python's, from Debian): a name that is no name is
    // refused by both; the names of UTF-8 that both know are taken by both.
    void nome_da_codificacao_como_o_expat_data()
    {
        QTest::addColumn<QString>("nome");
        for (const char* nome : {"UTF-8", "utf-8", "UTF8", "utf_8", ";UTF-8", "UTF-8;", " UTF-8", "UTF-8 ", "UTF 8", "1UTF",
                                 "-UTF-8", "UTF-8\t", "UTF:8"})
            QTest::newRow(nome) << QString::fromLatin1(nome);
    }

    void nome_da_codificacao_como_o_expat()
    {
        QFETCH(QString, nome);
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python))
            QSKIP("python3 ausente (scripts/instala_dependencias.sh o instala)");
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"" + nome.toLatin1() + "\"?><a>b</a>";
        QProcess p;
        // Only expat's own error is turned into a verdict. Any other Python failure prints neither
        // word, and the check below then shows its error output.
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import sys, xml.parsers.expat\n"
                                                              "p = xml.parsers.expat.ParserCreate()\n"
                                                              "try:\n"
                                                              "    p.Parse(sys.stdin.buffer.read(), True)\n"
                                                              "    print('bom')\n"
                                                              "except xml.parsers.expat.ExpatError:\n"
                                                              "    print('malformado')\n")});
        QVERIFY(p.waitForStarted());
        p.write(xml);
        // The script reads its input to the end, so without this it would wait until the timeout.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QString expat = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QVERIFY2(expat == u"bom"_s || expat == u"malformado"_s, qPrintable(QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(pelo_analisador(xml).fim, expat);
    }

    // Every cut of an invoice, and every byte of a small document changed for one that
    // matters to XML: the same verdict as Qt's.
    void cortes_e_trocas_como_o_qt()
    {
        const QByteArray nota = teste::NfeTeste().xml();
        // n stops short of the full size, so each cut is a strict prefix, starting with the empty
        // document.
        for (qsizetype n = 0; n < nota.size(); ++n) {
            const QByteArray corte = nota.left(n);
            QVERIFY2(pelo_analisador(corte).fim == pelo_qt(corte).fim, qPrintable(u"corte em %1"_s.arg(n)));
        }
        const QByteArray doc = "<?xml version='1.0'?><p:a xmlns:p='urn:x' v=\"1\"><b>t&amp;u</b><!--c--><![CDATA[d]]></p:a>";
        // Differences are collected instead of failing at the first, so one run lists them all;
        // the percent-encoding makes 0x01 and 0xC3 visible.
        QStringList diferentes;
        for (qsizetype i = 0; i < doc.size(); ++i) {
            // Where the byte already equals the replacement the document is unchanged, and is
            // simply compared as the well-formed one.
            for (const char troca : {'<', '>', '&', '\'', '"', ':', '/', ' ', '!', '?', ']', '\x01', '\xC3'}) {
                QByteArray x = doc;
                x[i] = troca;
                const Leitura nossa = pelo_analisador(x);
                const Leitura qt = pelo_qt(x);
                // At the last byte a malformation meets the end of the bytes, and the two may
                // call it either: there both must only refuse alike.
                const bool ultimo = i == doc.size() - 1;
                // Away from the last byte the events count too: turning the "t" of the text into
                // ":" keeps the document well-formed, and both readers must then report ":&u".
                if (ultimo ? (nossa.fim == u"bom"_s) != (qt.fim == u"bom"_s)
                           : nossa.fim != qt.fim || nossa.eventos != qt.eventos)
                    diferentes << QString::fromLatin1(x.toPercentEncoding(":<>/='\"?! ")) + u": "_s + nossa.fim
                                      + u" / qt "_s + qt.fim;
            }
        }
        QVERIFY2(diferentes.isEmpty(), qPrintable(diferentes.join(u'\n')));
    }
};

QTEST_APPLESS_MAIN(TesteAnalisadorXml)
#include "tst_analisador_xml.moc"
