// Reading invoice XML files: the authorised and bare NF-e, the NFC-e, the national NFS-e, and
// the files that must give a reason and no note (malformed, truncated, hostile, wrongly
// encoded, too large, not an invoice). Every fixture is written here.
#include <QtTest>

#include "leitor_nfe.h"
#include "xml_notas.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orve;
using namespace orve::teste;
using namespace Qt::Literals::StringLiterals;

namespace {

// Changes each occurrence, and returns the XML untouched when de is not found. A refusal row whose
// pattern no longer matches the fixture then fails, because the note is read, but a row that
// expects a good note would pass without testing anything.
QByteArray troca(QByteArray xml, const char* de, const char* para)
{
    return xml.replace(de, para);
}

// The invoice written in UTF-16 with its byte-order mark, as it declares.
QByteArray em_utf16(const QByteArray& utf8, bool le)
{
    // The declaration is rewritten before the conversion so that name and bytes agree. It must be
    // spelled exactly encoding="UTF-8" in the fixture, or the old name stays.
    return orve::teste::em_utf16(QString::fromUtf8(utf8).replace(u"encoding=\"UTF-8\""_s, u"encoding=\"UTF-16\""_s), le);
}

} // namespace

// Most tests hand bytes straight to le_nota_xml. The pipe and folder tests go through
// le_arquivo_nota with real files, and the amounts are also tried alone with le_valor_xml. The
// tables start from the fixtures' good notes and usually change one thing, so that the outcome can
// be put down to that change.
class TesteLeitorNfe : public QObject {
    Q_OBJECT

private slots:
    void notas_lidas_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("inscricao");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QDate>("data");
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("situacao"); // -1: no protocol in the file
        QTest::addColumn<bool>("servico");

        // 23:50 at -03:00 is already 02:50 of the 31st in UTC. The expected date is the 30th, the
        // day as written, so the reader must not convert to UTC.
        const NfeTeste autorizada;
        QTest::newRow("autorizada, 23:50 -03:00 do dia 30")
            << autorizada.xml() << autorizada.chave() << u"33009911002506"_s << u"12345678901231"_s << u"42"_s
            << QDate(2024, 5, 30) << 1234.56 << 100 << false;
        // Without the outer nfeProc there is no protocol. The note is still read, and its status
        // is absent rather than zero.
        NfeTeste sem_protocolo;
        sem_protocolo.autorizada = false;
        QTest::newRow("NFe sem nfeProc") << sem_protocolo.xml() << sem_protocolo.chave() << u"33009911002506"_s
                                         << u"12345678901231"_s << u"42"_s << QDate(2024, 5, 30) << 1234.56 << -1
                                         << false;
        // Ten past midnight at +02:00 is still the 30th in UTC, so this row catches a conversion
        // in the other direction. The number given with nine digits must come out as "12345".
        NfeTeste nfce;
        nfce.modelo = u"65"_s;
        nfce.numero = u"000012345"_s;
        nfce.valor = u"0.10"_s;
        nfce.dh_emissao = u"2024-05-31T00:10:00+02:00"_s;
        QTest::newRow("nfc-e") << nfce.xml() << nfce.chave() << u"33009911002506"_s << u"12345678901231"_s
                               << u"12345"_s << QDate(2024, 5, 31) << 0.1 << 100 << false;
        // Letters in the CNPJ are kept as they are, and an amount with one decimal is accepted:
        // "1234.5" is 1234.50.
        NfeTeste alfa;
        alfa.cnpj = u"12ABC34501DE35"_s;
        alfa.valor = u"1234.5"_s;
        QTest::newRow("cnpj alfanumérico") << alfa.xml() << alfa.chave() << u"12ABC34501DE35"_s
                                           << u"12345678901231"_s << u"42"_s << QDate(2024, 5, 30) << 1234.5 << 100
                                           << false;
        // A note with status 110 is read like the others and only reports the status; judging it
        // is left to situacao_de_nota_emitida.
        NfeTeste negada;
        negada.situacao = u"110"_s;
        QTest::newRow("não autorizada") << negada.xml() << negada.chave() << u"33009911002506"_s
                                        << u"12345678901231"_s << u"42"_s << QDate(2024, 5, 30) << 1234.56 << 110
                                        << false;
        // The service invoice has no state registration here, so an empty inscricao is what a
        // successful reading gives.
        const NfseTeste servico;
        QTest::newRow("nfs-e") << servico.xml() << servico.chave() << u"33009911002506"_s << QString() << u"1234"_s
                               << QDate(2024, 5, 10) << 850.0 << 100 << true;
        // Latin-1 declared and used: read as such.
        QByteArray latin = NfeTeste().xml();
        // Declaration and bytes change together. Changing the bytes alone gives the row
        // "codificação errada" of arquivos_recusados, which must be refused.
        latin.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
        latin.replace("Fornecedor de Teste", "Fornecedor S\xe3o Jo\xe3o");
        QTest::newRow("iso-8859-1 declarado") << latin << NfeTeste().chave() << u"33009911002506"_s
                                              << u"12345678901231"_s << u"42"_s << QDate(2024, 5, 30) << 1234.56
                                              << 100 << false;
        // Other encodings and ways of writing the same fields.
        const auto igual = [&](const char* nome, const QByteArray& xml) {
            QTest::newRow(nome) << xml << autorizada.chave() << u"33009911002506"_s << u"12345678901231"_s << u"42"_s
                                << QDate(2024, 5, 30) << 1234.56 << 100 << false;
        };
        // Starts from the Latin-1 copy and adds 0x93 and 0x94, curly quotes in windows-1252. The
        // issuer's name is not among the columns, so the row shows that the file is still read,
        // not how the name comes out.
        QByteArray cp1252 = latin;
        cp1252.replace("ISO-8859-1", "windows-1252").replace("S\xe3o", "\x93S\xe3o\x94");
        igual("windows-1252 declarado", cp1252);
        igual("marca de utf-8", "\xEF\xBB\xBF" + autorizada.xml());
        igual("utf-16le", em_utf16(autorizada.xml(), true));
        igual("utf-16be", em_utf16(autorizada.xml(), false));
        // Each field arrives in pieces that must be joined: CDATA "4" and &#50; give 42, the
        // comment inside the amount disappears and the blanks around it are dropped, leaving
        // 1234.56, and &#x31; followed by 00 gives 100.
        igual("cdata, referências e comentário nos campos",
              troca(troca(troca(autorizada.xml(), "<nNF>42</nNF>", "<nNF><![CDATA[4]]>&#50;</nNF>"),
                          "<vNF>1234.56</vNF>", "<vNF>\r\n 1234<!-- reais -->.56 </vNF>"),
                    "<cStat>100</cStat>", "<cStat>&#x31;00</cStat>"));
        // &#51; is the digit 3, so the attribute has the same value as before and the key must be
        // found in the decoded text.
        igual("referência no Id", troca(autorizada.xml(), "Id=\"NFe3", "Id=\"NFe&#51;"));
    }

    void notas_lidas()
    {
        QFETCH(QByteArray, xml);
        const NotaXml n = le_nota_xml(xml);
        QVERIFY2(n.lida, qPrintable(n.motivo));
        QTEST(n.chave, "chave");
        QTEST(n.cnpj, "cnpj");
        QTEST(n.inscricao, "inscricao");
        QTEST(n.numero, "numero");
        QTEST(n.data, "data");
        QFETCH(double, valor);
        QCOMPARE(n.valor, valor); // exact: the nearest double to the decimal written
        QFETCH(int, situacao);
        // -1 stands for an absent status, which keeps "no protocol" distinct from any code the
        // rows use.
        QCOMPARE(n.situacao.value_or(-1), situacao);
        QFETCH(bool, servico);
        QCOMPARE(n.tipo, servico ? TipoDocumentoXml::Nfse : TipoDocumentoXml::Nfe);
        // The rows all have a CNPJ issuer; the CPF case has its own test, emitente_cpf.
        QVERIFY(!n.emitente_cpf);
    }

    void arquivos_recusados_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("motivo"); // a part of the reason

        const QByteArray boa = NfeTeste().xml();
        QTest::newRow("truncado") << boa.left(boa.size() / 2) << u"truncado"_s;
        QTest::newRow("malformado") << troca(boa, "</nNF>", "</nNf>") << u"XML malformado"_s;
        QTest::newRow("vazio") << QByteArray() << u"arquivo vazio"_s;
        // The length is explicit because of the NULs: eight bytes of signature, four up to the \r
        // and four letters make 16.
        QTest::newRow("lixo binário") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"XML malformado"_s;
        // Declared UTF-8, written in Latin-1.
        QTest::newRow("codificação errada") << troca(boa, "Fornecedor de Teste", "Fornecedor S\xe3o Jo\xe3o")
                                            << u"XML malformado"_s;
        // Each level repeats the one before ten times: a is 10 characters, b 100, c 1000 and d
        // 10000, so the name would grow to 40000. The reason expected is the DTD, not the size.
        QTest::newRow("expansão de entidades")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;"
                          "&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;"
                          "&c;&c;&c;&c;\">]><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><emit><xNome>&d;&d;"
                          "&d;&d;</xNome></emit></infNFe></NFe>")
            << u"DTD"_s;
        // The note's own XML declaration is cut off with mid, because the new one and the DOCTYPE
        // have to stand before the root.
        QTest::newRow("entidade externa")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>")
                   + boa.mid(boa.indexOf("<nfeProc")).replace("Fornecedor de Teste Ltda", "&x;")
            << u"DTD"_s;
        // With no DTD in the file the same reference is an undeclared entity, so the reason is
        // malformed XML and not "DTD".
        QTest::newRow("entidade não declarada") << troca(boa, "Fornecedor de Teste Ltda", "&x;")
                                                << u"XML malformado"_s;
        QTest::newRow("entidade em atributo") << troca(boa, "Id=\"NFe", "Id=\"&x;NFe") << u"XML malformado"_s;
        QTest::newRow("doctype sem entidade")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE nfeProc>") + boa.mid(boa.indexOf("<nfeProc")) << u"DTD"_s;
        QTest::newRow("doctype dentro da nota") << troca(boa, "<infNFe ", "<!DOCTYPE x><infNFe ") << u"DTD"_s;
        // Declared UTF-16, written in single bytes.
        QTest::newRow("utf-16 declarado") << troca(boa, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"")
                                          << u"XML malformado"_s;
        // An encoding that is not supported has its own reason, so the user is not told that the
        // XML itself is broken.
        QTest::newRow("codificação desconhecida") << troca(boa, "encoding=\"UTF-8\"", "encoding=\"x-nenhuma\"")
                                                  << u"codificação não suportada"_s;
        // 1001 is odd, so the cut falls inside a two-byte unit; that must still be reported as
        // truncated.
        QTest::newRow("utf-16 truncado") << em_utf16(boa, true).left(1001) << u"truncado"_s;
        QTest::newRow("html") << QByteArray("<html><body>nota</body></html>") << u"elemento raiz <html>"_s;
        // The element names stay the same and only the namespace goes, so the root must be
        // recognised by both together.
        QTest::newRow("NFe sem namespace") << troca(boa, " xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "")
                                           << u"não é uma NF-e"_s;
        // The pattern takes in <ide> so that only the version of the element right before it
        // changes, not one written elsewhere in the file.
        QTest::newRow("layout 3.10") << troca(boa, "versao=\"4.00\"><ide>", "versao=\"3.10\"><ide>")
                                     << u"layout 3.10"_s;
        QTest::newRow("valor com vírgula") << troca(boa, "<vNF>1234.56</vNF>", "<vNF>1234,56</vNF>")
                                           << u"valor inválido"_s;
        QTest::newRow("valor com três decimais") << troca(boa, "<vNF>1234.56</vNF>", "<vNF>1234.567</vNF>")
                                                 << u"valor inválido"_s;
        QTest::newRow("valor em notação científica") << troca(boa, "<vNF>1234.56</vNF>", "<vNF>1e3</vNF>")
                                                     << u"valor inválido"_s;
        // 30 February has the right shape but does not exist, so checking the digits alone would
        // let it through.
        QTest::newRow("data inexistente") << troca(boa, "2024-05-30T23:50", "2024-02-30T23:50") << u"data de emissão"_s;
        QTest::newRow("sem número") << troca(boa, "<nNF>42</nNF>", "") << u"falta o campo nNF"_s;
        // Keeps the first 43 characters of the key and puts 9 as the check digit, everywhere the
        // key appears, so Id and protocol still agree. The row needs a fixture whose real check
        // digit is not 9.
        QTest::newRow("chave com dígito errado")
            << troca(boa, NfeTeste().chave().toLatin1(), NfeTeste().chave().left(43).toLatin1() + "9")
            << u"dígito verificador"_s;
        // The key of note 43 is valid in itself, so its check digit passes; it must be refused
        // because the fields still describe note 42.
        NfeTeste outra;
        outra.numero = u"000000043"_s;
        QTest::newRow("chave de outra nota") << troca(boa, NfeTeste().chave().toLatin1(), outra.chave().toLatin1())
                                             << u"não confere"_s;
        QByteArray fundo = "<?xml version=\"1.0\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
        // The elements are never closed, yet the reason must be the nesting and not "truncado":
        // the depth limit has to act during the scan, before the end of the file is reached.
        for (int i = 0; i < 100; ++i)
            fundo += "<a>";
        QTest::newRow("aninhamento") << fundo << u"aninhados demais"_s;
        // Each attribute or declaration looked up among the others: a file that brings
        // thousands is refused, and soon.
        QByteArray atributos = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a";
        // The names a0 to a199999 are all different, so a repeated attribute cannot be the reason.
        // Comparing each with those before it would take about 20 billion comparisons.
        for (int i = 0; i < 200000; ++i)
            atributos += " a" + QByteArray::number(i) + "=''";
        QTest::newRow("atributos demais") << atributos + "/></NFe>" << u"atributos demais"_s;
        QByteArray prefixos = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
        // The outermost level declares p0 to p199 and the 59 inside it declare q0 to q199 again
        // and again, about 12000 declarations in scope. Depth and declarations per element must
        // stay under their own limits, or another reason would come first.
        for (int nivel = 0; nivel < 60; ++nivel) {
            prefixos += "<a";
            for (int i = 0; i < 200; ++i)
                prefixos += " xmlns:" + QByteArray(nivel == 0 ? "p" : "q") + QByteArray::number(i) + "='u"
                            + QByteArray::number(nivel) + "'";
            prefixos += ">";
        }
        // The attributes use the p prefixes, bound farthest out. A search from the innermost
        // declaration would pass 59 x 200 = 11800 others for each of 200000 attributes.
        for (int i = 0; i < 1000; ++i) {
            prefixos += "<b";
            for (int j = 0; j < 200; ++j)
                prefixos += " p" + QByteArray::number(j) + ":c" + QByteArray::number(j) + "=''";
            prefixos += "/>";
        }
        QTest::newRow("namespaces demais") << prefixos + "/></NFe>" << u"namespace demais"_s;
    }

    void arquivos_recusados()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, motivo);
        const NotaXml n = le_nota_xml(xml);
        QVERIFY(!n.lida);
        QVERIFY2(n.motivo.contains(motivo), qPrintable(n.motivo));
        // Nothing of a refused file is handed on.
        QVERIFY(n.numero.isEmpty() && n.cnpj.isEmpty() && !n.data.isValid());
        // One row names /etc/passwd in an external entity, and that file usually begins with
        // "root:"; its content must not show up in the reason.
        QVERIFY(!n.motivo.contains(u"root:"_s));
    }

    // One note per file, written as the layouts write it. A refusal names what is wrong; a
    // note read says whether its status is that of an issued note and whether its date is
    // outside the month of its key (the import then asks about it).
    void leitura_estrita_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("motivo"); // a part of the reason; empty: the note is read
        QTest::addColumn<int>("situacao");   // when read: the status (-1: none)
        QTest::addColumn<bool>("emitida");   // when read: situacao_de_nota_emitida
        QTest::addColumn<bool>("fora_da_chave"); // when read: the date is outside the key's month

        const NfeTeste padrao;
        const QByteArray boa = padrao.xml();
        const QByteArray chave = padrao.chave().toLatin1();
        // The last three columns are fillers: leitura_estrita returns after checking the refusal
        // and does not look at them.
        const auto recusa = [](const char* nome, const QByteArray& xml, const QString& motivo) {
            QTest::newRow(nome) << xml << motivo << -1 << false << false;
        };
        // The empty reason is what tells leitura_estrita that the note must be read.
        const auto lida = [](const char* nome, const QByteArray& xml, int situacao, bool emitida, bool fora) {
            QTest::newRow(nome) << xml << QString() << situacao << emitida << fora;
        };

        // More than one note, or a field of the note written twice.
        // The NFe element of a file.
        const auto elemento_nfe = [](const QByteArray& xml) {
            // The 6 is the length of "</NFe>", so the slice includes the end tag. The space in
            // "<NFe " keeps the search to a start tag with attributes.
            return xml.mid(xml.indexOf("<NFe "), xml.indexOf("</NFe>") + 6 - xml.indexOf("<NFe "));
        };
        NfeTeste outra = padrao;
        outra.numero = u"000000043"_s;
        outra.valor = u"999999.99"_s;
        const QByteArray nfe2 = elemento_nfe(outra.xml());
        // Makes sure the slice is sound XML by itself. Otherwise "duas NFe" could be refused for a
        // broken fragment and not for holding a second note.
        QVERIFY(!le_nota_xml(QByteArray("<?xml version=\"1.0\"?>") + nfe2).motivo.contains(u"malformado"_s));
        QByteArray duas = boa;
        // The second note goes inside the same root, right after the first, so the file stays
        // well-formed and only the count is wrong.
        duas.insert(duas.indexOf("</NFe>") + 6, nfe2);
        recusa("duas NFe", duas, u"mais de uma nota no arquivo"_s);
        QByteArray duas_inf = boa;
        // Here 9 is the length of "</infNFe>".
        const QByteArray inf2 = nfe2.mid(nfe2.indexOf("<infNFe"), nfe2.indexOf("</infNFe>") + 9 - nfe2.indexOf("<infNFe"));
        duas_inf.insert(duas_inf.indexOf("</infNFe>") + 9, inf2);
        recusa("duas infNFe", duas_inf, u"mais de uma nota no arquivo"_s);
        // The two amounts differ, so keeping either the first or the last would silently choose
        // one; a repeated field is refused instead.
        recusa("vNF repetido", troca(boa, "<vNF>1234.56</vNF>", "<vNF>1234.56</vNF><vNF>999999.99</vNF>"),
               u"mais de uma nota no arquivo"_s);
        recusa("nNF repetido", troca(boa, "<nNF>42</nNF>", "<nNF>42</nNF><nNF>43</nNF>"), u"mais de uma nota no arquivo"_s);
        recusa("emit repetido", troca(boa, "<IE>12345678901231</IE><CRT>3</CRT></emit>",
                                      "<IE>12345678901231</IE><CRT>3</CRT></emit><emit><CNPJ>11222333000181</CNPJ></emit>"),
               u"mais de uma nota no arquivo"_s);
        // The second protocol has the same key and status as the first, and even this
        // harmless-looking repetition is refused.
        recusa("dois protocolos", troca(boa, "</protNFe>", "</protNFe><protNFe versao=\"4.00\"><infProt><chNFe>" + chave
                                                              + "</chNFe><cStat>100</cStat></infProt></protNFe>"),
               u"mais de uma nota no arquivo"_s);
        // Two roots one after the other are not an XML document, so the scanner's reason comes
        // before any count of notes.
        recusa("duas notas em sequência", boa + boa.mid(boa.indexOf("<nfeProc")), u"XML malformado"_s);

        // The protocol of another note.
        recusa("protocolo de outra nota", troca(boa, "<chNFe>" + chave, "<chNFe>" + outra.chave().toLatin1()),
               u"o protocolo de autorização é de outra nota"_s);
        // A file with no protocol at all is read without a status, but a protocol that does not
        // say which note it belongs to is refused.
        recusa("protocolo sem chNFe", troca(boa, "<chNFe>" + chave + "</chNFe>", ""), u"falta o campo chNFe"_s);

        // Statuses: NF-e and NFC-e authorised (100) or authorised late (150, read as 100).
        lida("nf-e autorizada", boa, 100, true, false);
        NfeTeste tardia = padrao;
        tardia.situacao = u"150"_s;
        lida("nf-e autorizada fora de prazo (150)", tardia.xml(), 100, true, false);
        NfeTeste nfce_tardia = tardia;
        nfce_tardia.modelo = u"65"_s;
        lida("nfc-e autorizada fora de prazo (150)", nfce_tardia.xml(), 100, true, false);
        NfeTeste denegada = padrao;
        denegada.situacao = u"302"_s;
        lida("nf-e denegada (302)", denegada.xml(), 302, false, false);
        // The national NFS-e: cStat of infNFSe, every status its layout gives an issued note.
        const QByteArray servico = NfseTeste().xml();
        // Each code must come back as it was written, 107 as 107 and not folded into 100, and each
        // must count as issued.
        for (const auto& [codigo, significado] : {std::pair{100, "NFS-e gerada"},
                                                  std::pair{101, "NFS-e de substituição gerada"},
                                                  std::pair{102, "NFS-e de decisão judicial ou administrativa"},
                                                  std::pair{103, "NFS-e avulsa"},
                                                  std::pair{107, "NFS-e de MEI"}}) {
            const QByteArray nome = "nfs-e " + QByteArray::number(codigo) + " (" + significado + ")";
            QTest::newRow(nome.constData()) << troca(servico, "<cStat>100</cStat>", "<cStat>" + QByteArray::number(codigo) + "</cStat>")
                                            << QString() << codigo << true << false;
        }
        // Codes the layout does not give an issued service invoice.
        lida("nfs-e 150 (não é código da NFS-e)", troca(servico, "<cStat>100</cStat>", "<cStat>150</cStat>"), 150, false,
             false);
        // An unknown code does not stop the reading; it only makes situacao_de_nota_emitida false.
        // Likewise the 150 above stays 150, since reading it as 100 is for NF-e and NFC-e only.
        lida("nfs-e 999", troca(servico, "<cStat>100</cStat>", "<cStat>999</cStat>"), 999, false, false);

        // Fields not written as the layouts write them: refused, naming the field.
        recusa("cnpj com pontuação", troca(boa, "<CNPJ>33009911002506</CNPJ>", "<CNPJ>33.009.911/0025-06</CNPJ>"),
               u"CNPJ do emitente (emit/CNPJ) inválido"_s);
        recusa("cnpj com um dígito a mais", troca(boa, "<CNPJ>33009911002506</CNPJ>", "<CNPJ>330099110025069</CNPJ>"),
               u"CNPJ do emitente (emit/CNPJ) inválido"_s);
        // Blanks around the CNPJ are refused, although blanks around the amount are accepted in
        // notas_lidas_data: identifiers get no trimming.
        recusa("cnpj com espaços em volta", troca(boa, "<CNPJ>33009911002506</CNPJ>", "<CNPJ> 33009911002506 </CNPJ>"),
               u"CNPJ do emitente (emit/CNPJ) inválido"_s);
        NfeTeste alfa = padrao;
        alfa.cnpj = u"12ABC34501DE35"_s;
        // Only the field goes to lower case while the key keeps its capitals, so folding the case
        // before comparing would wrongly accept the note.
        recusa("cnpj alfanumérico em minúsculas", troca(alfa.xml(), "<CNPJ>12ABC34501DE35</CNPJ>", "<CNPJ>12abc34501de35</CNPJ>"),
               u"CNPJ do emitente (emit/CNPJ) inválido"_s);
        lida("cnpj alfanumérico", alfa.xml(), 100, true, false);
        // The key is rebuilt with the CPF padded to 14 digits and series 920, as in emitente_cpf,
        // so the punctuation is the only thing wrong.
        recusa("cpf com pontuação", troca(troca(boa, chave, NfeTeste{.cnpj = u"00012345678909"_s, .serie = u"920"_s}.chave().toLatin1()),
                                          "<CNPJ>33009911002506</CNPJ>", "<CPF>123.456.789-09</CPF>"),
               u"CPF do emitente (emit/CPF) inválido"_s);
        // All the characters of the key are there, with a space after the twentieth; a reader that
        // dropped blanks would accept it.
        recusa("chave com espaços", troca(boa, "Id=\"NFe" + chave, "Id=\"NFe" + chave.left(20) + " " + chave.mid(20)),
               u"atributo Id de infNFe inválido"_s);
        recusa("chave com pontos", troca(boa, "Id=\"NFe" + chave, "Id=\"NFe" + chave.left(20) + "." + chave.mid(20)),
               u"atributo Id de infNFe inválido"_s);
        // Uses the alphanumeric CNPJ because a key made only of digits would not change in lower
        // case.
        recusa("chave em minúsculas", troca(alfa.xml(), "Id=\"NFe" + alfa.chave().toLatin1(), "Id=\"NFe" + alfa.chave().toLower().toLatin1()),
               u"atributo Id de infNFe inválido"_s);
        recusa("prefixo do Id em minúsculas", troca(boa, "Id=\"NFe", "Id=\"nfe"), u"atributo Id de infNFe inválido"_s);
        recusa("chave da NFS-e com espaço", troca(servico, "Id=\"NFS", "Id=\"NFS "), u"atributo Id de infNFSe inválido"_s);
        // Each value keeps the valid day 2024-05-30, so a reader that looked only at the date part
        // would accept them all. The refusal has to come from the time or the offset.
        for (const auto& [nome, dh] : {std::pair{"dhEmi impossível", "2024-05-30T25:61:99+99:99"},
                                       std::pair{"dhEmi sem fuso", "2024-05-30T23:50:00"},
                                       std::pair{"dhEmi com minuto 60", "2024-05-30T23:60:00-03:00"},
                                       std::pair{"dhEmi com fuso de 15 horas", "2024-05-30T23:50:00+15:00"},
                                       std::pair{"dhEmi só com a data", "2024-05-30"}})
            recusa(nome, troca(boa, "2024-05-30T23:50:00-03:00", dh), u"data de emissão (dhEmi) inválida"_s);
        // Only the field changes. The key still says 55, and the reason must quote both values.
        recusa("modelo que não é o da chave", troca(boa, "<mod>55</mod>", "<mod>65</mod>"),
               u"o modelo da nota (mod) \"65\" não é o da chave de acesso (55)"_s);
        recusa("sem modelo", troca(boa, "<mod>55</mod>", ""), u"falta o campo mod"_s);
        recusa("codificação que não é um nome", troca(boa, "encoding=\"UTF-8\"", "encoding=\";UTF-8\""),
               u"(encoding)"_s);

        // A date outside the month of emission in the key: read, and said so.
        NfeTeste junho = padrao;
        // The key stays in May when the emission date moves to June, so the two disagree. That is
        // reported, not refused.
        junho.dh_emissao = u"2024-06-02T10:00:00-03:00"_s;
        lida("data fora do mês da chave", junho.xml(), 100, true, true);
        NfseTeste servico_abril;
        // 22:00 at -03:00 on 30 April is already 1 May in UTC, the month of the key. Converting
        // the date would hide the difference this row expects.
        servico_abril.dh_emissao = u"2024-04-30T22:00:00-03:00"_s;
        lida("nfs-e com data fora do mês da chave", servico_abril.xml(), 100, true, true);

        // Nothing in the file.
        recusa("arquivo vazio", QByteArray(), u"arquivo vazio"_s);
        // The scanner by itself groups such bytes with the documents cut short; at this level the
        // reason has to say that the file is empty.
        recusa("só espaços", QByteArray(" \r\n\t "), u"arquivo vazio"_s);
        recusa("só a marca de utf-8", QByteArray("\xEF\xBB\xBF\n"), u"arquivo vazio"_s);
    }

    void leitura_estrita()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, motivo);
        const NotaXml n = le_nota_xml(xml);
        // The reason column chooses the branch. A refused note must also carry no number, CNPJ or
        // date, so a caller that forgets to check lida finds no half-read note.
        if (!motivo.isEmpty()) {
            QVERIFY2(!n.lida, "lida");
            QVERIFY2(n.motivo.contains(motivo), qPrintable(n.motivo));
            QVERIFY(n.numero.isEmpty() && n.cnpj.isEmpty() && !n.data.isValid());
            return;
        }
        QVERIFY2(n.lida, qPrintable(n.motivo));
        QTEST(n.situacao.value_or(-1), "situacao");
        QTEST(situacao_de_nota_emitida(n), "emitida");
        // Year and month are both compared, so the same month of another year counts as outside
        // the key.
        QTEST(n.data.year() != n.chave_ano || n.data.month() != n.chave_mes, "fora_da_chave");
    }

    // A named pipe (or a device) chosen as a file is refused at once, never waited on: the
    // open would block until something wrote to it. (A helper opens the pipe's other end over
    // and over, so that an open that waits would come back and be seen reading it.)
    void pipe_recusado_sem_esperar()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fifo = dir.filePath(u"nota.xml"_s);
        teste::PipeCutucado pipe(fifo);
        QVERIFY(pipe.criado());
        const NotaXml n = le_arquivo_nota(fifo);
        // Stopped before the checks, because a failing check leaves the function at once.
        pipe.para();
        QVERIFY(!n.lida);
        QVERIFY2(n.motivo.contains(u"não é um arquivo comum"_s), qPrintable(n.motivo));
        // The path is filled in for a refused file too, so the reason can be shown beside the file
        // it belongs to.
        QCOMPARE(n.arquivo, fifo);
        // /dev/null reads as empty, so a reader that opened it would find an empty file; the
        // reason expected here is about the kind of file.
        const NotaXml dispositivo = le_arquivo_nota(u"/dev/null"_s);
        QVERIFY2(dispositivo.motivo.contains(u"não é um arquivo comum"_s), qPrintable(dispositivo.motivo));
    }

    // A DTD or an entity naming a file that exists: the file is never opened (what it
    // declares would make the note readable), the note is refused.
    void arquivo_externo_nunca_lido()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString entidade = dir.filePath(u"nome.txt"_s);
        const QString dtd = dir.filePath(u"nota.dtd"_s);
        for (const auto& [caminho, conteudo] : {std::pair{entidade, QByteArray("Fornecedor de Teste Ltda")},
                                                std::pair{dtd, QByteArray("<!ENTITY x \"Fornecedor de Teste Ltda\">")}}) {
            // The file is closed when f leaves the scope at the end of each turn, so its content
            // is on disk before any note is read.
            QFile f(caminho);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conteudo);
        }
        const QByteArray boa = NfeTeste().xml();
        // The issuer's name becomes &x;, which either file on disk would turn back into the
        // original name.
        const QByteArray corpo = boa.mid(boa.indexOf("<nfeProc")).replace("Fornecedor de Teste Ltda", "&x;");
        const QByteArray url_entidade = QUrl::fromLocalFile(entidade).toEncoded();
        const QByteArray url_dtd = QUrl::fromLocalFile(dtd).toEncoded();
        // Three ways to reach a file: an entity that is the file, a DTD kept in the file, and a
        // parameter entity that pulls that DTD into the internal subset.
        for (const QByteArray& xml : {"<!DOCTYPE nfeProc [<!ENTITY x SYSTEM \"" + url_entidade + "\">]>" + corpo,
                                      "<!DOCTYPE nfeProc SYSTEM \"" + url_dtd + "\">" + corpo,
                                      "<!DOCTYPE nfeProc [<!ENTITY % e SYSTEM \"" + url_dtd + "\"> %e;]>" + corpo}) {
            const NotaXml n = le_nota_xml(xml);
            QVERIFY(!n.lida);
            QVERIFY2(n.motivo.contains(u"DTD"_s), qPrintable(n.motivo));
            // The name is where the file's text would surface, so it is checked apart from the
            // reason.
            QVERIFY(n.nome.isEmpty());
        }
    }

    // A CPF issuer is read, and said so: the review shows it as an invalid CNPJ.
    void emitente_cpf()
    {
        QByteArray xml = NfeTeste().xml();
        NfeTeste cpf;
        // The key has room for 14 digits, so the 11 of the CPF are padded with three zeros. With
        // series 920 the key then agrees with a note that has a CPF issuer.
        cpf.cnpj = u"00012345678909"_s;
        cpf.serie = u"920"_s;
        // Replaces the key both in Id and in the protocol; changing one alone would be refused as
        // the protocol of another note.
        xml.replace(NfeTeste().chave().toLatin1(), cpf.chave().toLatin1());
        xml.replace("<CNPJ>33009911002506</CNPJ>", "<CPF>12345678909</CPF>");
        const NotaXml n = le_nota_xml(xml);
        QVERIFY2(n.lida, qPrintable(n.motivo));
        QVERIFY(n.emitente_cpf);
        // The padded CPF taken from the key must not be passed off as a CNPJ.
        QVERIFY(n.cnpj.isEmpty());
    }

    // Files over the limit are refused by their size; a folder gives its .xml files (any case,
    // subfolders too), sorted, each once.
    void arquivos_e_pastas()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Creates missing parent folders first, which "sub/c.xml" needs. A failing QVERIFY here
        // leaves only the lambda: the test is marked as failed but goes on.
        auto grava = [&](const QString& nome, const QByteArray& conteudo) {
            QDir().mkpath(QFileInfo(dir.filePath(nome)).path());
            QFile f(dir.filePath(nome));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conteudo);
        };
        grava(u"b.xml"_s, NfeTeste().xml());
        grava(u"A.XML"_s, NfseTeste().xml());
        grava(u"sub/c.xml"_s, NfeTeste().xml());
        grava(u"leiame.txt"_s, "texto");
        QByteArray enorme = NfeTeste().xml();
        // Three mebibytes of blanks between the declaration and the root keep the XML well-formed,
        // so size is the only ground for refusing it.
        enorme.insert(enorme.indexOf("<nfeProc"), QByteArray(3 * 1024 * 1024, ' '));
        grava(u"enorme.xml"_s, enorme);

        // b.xml is given twice, by its folder and by its own path, and must be listed once.
        const QStringList arquivos = arquivos_xml({dir.path(), dir.filePath(u"b.xml"_s)});
        // leiame.txt is left out by its extension, while enorme.xml is listed: the search does not
        // look at size, which is le_arquivo_nota's business.
        QCOMPARE(arquivos, (QStringList{dir.filePath(u"A.XML"_s), dir.filePath(u"b.xml"_s), dir.filePath(u"enorme.xml"_s),
                                        dir.filePath(u"sub/c.xml"_s)}));
        const NotaXml grande = le_arquivo_nota(dir.filePath(u"enorme.xml"_s));
        QVERIFY(!grande.lida);
        QVERIFY2(grande.motivo.contains(u"grande demais"_s), qPrintable(grande.motivo));
        QCOMPARE(grande.arquivo, dir.filePath(u"enorme.xml"_s));
        const NotaXml servico = le_arquivo_nota(dir.filePath(u"A.XML"_s));
        QVERIFY2(servico.lida, qPrintable(servico.motivo));
        QCOMPARE(servico.arquivo, dir.filePath(u"A.XML"_s));
        // A path that does not exist must give the reason about opening, not the one about not
        // being a regular file.
        const NotaXml sumido = le_arquivo_nota(dir.filePath(u"nao-existe.xml"_s));
        QVERIFY(!sumido.lida && sumido.motivo.startsWith(u"não foi possível abrir"_s));
    }

    void valores_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("valor"); // -1: refused
        QTest::newRow("duas casas") << u"1234.56"_s << 1234.56;
        QTest::newRow("uma casa") << u"0.1"_s << 0.1;
        QTest::newRow("inteiro") << u"850"_s << 850.0;
        // Thirteen digits and two decimals make 15 significant digits, which a double still
        // carries without losing the cents.
        QTest::newRow("grande") << u"9999999999999.99"_s << 9999999999999.99;
        QTest::newRow("vírgula") << u"1,50"_s << -1.0;
        QTest::newRow("milhar") << u"1.234.56"_s << -1.0;
        QTest::newRow("sinal") << u"-5.00"_s << -1.0;
        // Qt's general number conversion accepts "nan" and signed values, so an amount needs a
        // stricter check than that conversion succeeding.
        QTest::newRow("nan") << u"nan"_s << -1.0;
        QTest::newRow("vazio") << QString() << -1.0;
    }

    void valores()
    {
        QFETCH(QString, texto);
        QFETCH(double, valor);
        const std::optional<double> lido = le_valor_xml(texto);
        // -1 can stand for a refusal because signed amounts are refused as well, so no accepted
        // text can produce it.
        QCOMPARE(lido.value_or(-1.0), valor);
    }
};

QTEST_APPLESS_MAIN(TesteLeitorNfe)
#include "tst_leitor_nfe.moc"
