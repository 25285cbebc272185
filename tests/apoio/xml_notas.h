/*
 * Builds invoice XML in memory from fields a test can change, and supplies two awkward inputs for
 * code that opens files: UTF-16 bytes and a named pipe. Both invoice structs derive the access key
 * from their current fields on each call and close it with the same check digit routine, so fields
 * are set first and xml() is asked for afterwards. Nothing is cached between calls. The pipe class
 * is the one part with a thread, which runs from construction until it is stopped.
 */
#pragma once
// Invoice XML files written by the tests themselves (and by the benchmark): an NF-e or
// NFC-e of layout 4.00, authorised (nfeProc) or bare, and a national NFS-e, with the fields
// the program reads and the usual ones around them.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orve::teste {

// Modulus 11 over the key's characters (code minus 48), weights 2-9 from the right.
inline QChar digito_da_chave(const QString& corpo)
{
    int soma = 0;
    int peso = 2;
    // The index is signed so that the loop can end at -1; an empty body leaves the sum at 0 and
    // gives the digit 0.
    for (qsizetype i = corpo.size() - 1; i >= 0; --i) {
        soma += (corpo[i].unicode() - 48) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit one position, so both become 0.
    // For the body "35" the sum is 5*2 + 3*3 = 19, the remainder 8 and the digit 3.
    return QChar(u'0' + (resto < 2 ? 0 : 11 - resto));
}

// The key joins these texts without padding, so a replacement must keep the width of the default
// or the later positions shift.
struct NfeTeste {
    QString uf = QStringLiteral("35");
    // Goes into the key only and is not derived from dh_emissao; a test that moves the invoice to
    // another month changes both.
    QString aamm = QStringLiteral("2405");
    QString cnpj = QStringLiteral("33009911002506");
    QString modelo = QStringLiteral("55");
    QString serie = QStringLiteral("001");
    QString numero = QStringLiteral("000000042"); // nine positions, as in the key
    QString codigo = QStringLiteral("87654321");
    QString inscricao = QStringLiteral("12345678901231");
    QString nome = QStringLiteral("Fornecedor de Teste Ltda");
    QString dh_emissao = QStringLiteral("2024-05-30T23:50:00-03:00");
    QString valor = QStringLiteral("1234.56");
    // Written only when autorizada is true, since the bare NFe has no protocol to hold it.
    QString situacao = QStringLiteral("100"); // cStat
    bool autorizada = true;                    // nfeProc with protNFe; false: the bare NFe
    // Zero yields no det element. The total comes from valor and is not summed from the items.
    int itens = 3;

    QString chave() const
    {
        // The widths 2+4+14+2+3+9+1+8 make 43 digits, and the check digit is the 44th. The fixed
        // "1" agrees with tpEmis in the XML.
        const QString corpo = uf + aamm + cnpj + modelo + serie + numero + QStringLiteral("1") + codigo;
        return corpo + digito_da_chave(corpo);
    }

    QByteArray xml() const
    {
        const QString k = chave();
        QString det;
        for (int i = 1; i <= itens; ++i)
            det += QStringLiteral("<det nItem=\"%1\"><prod><cProd>P%1</cProd><cEAN>SEM GTIN</cEAN><xProd>Produto de teste "
                                  "número %1</xProd><NCM>84713012</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                                  "<vUnCom>10.00</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
                                  "<qTrib>1.0000</qTrib><vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto><ICMS>"
                                  "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.00</pICMS>"
                                  "<vICMS>1.80</vICMS></ICMS00></ICMS></imposto></det>")
                       .arg(i);
        // Nine values go in together, then %10 to %13 in a second call, which sees the text
        // already filled in: a percent marker in a first-call value would be replaced, while one
        // in the name stays as it is. Series and number lose their leading zeros here ("001"
        // becomes 1), unlike in the key.
        const QString nfe =
            QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\"><ide>"
                           "<cUF>%2</cUF><cNF>%3</cNF><natOp>VENDA</natOp><mod>%4</mod><serie>%5</serie><nNF>%6</nNF>"
                           "<dhEmi>%7</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>1</tpImp>"
                           "<tpEmis>1</tpEmis><cDV>%8</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal>"
                           "<indPres>1</indPres><procEmi>0</procEmi><verProc>1.0</verProc></ide><emit><CNPJ>%9</CNPJ>"
                           "<xNome>%10</xNome><enderEmit><xLgr>Rua A</xLgr><nro>1</nro><xBairro>Centro</xBairro>"
                           "<cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF><CEP>01001000</CEP></enderEmit>"
                           "<IE>%11</IE><CRT>3</CRT></emit>%12<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS>"
                           "<vProd>%13</vProd><vNF>%13</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
                           "</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference "
                           "URI=\"#NFe%1\"><DigestValue>AAAA</DigestValue></Reference></SignedInfo><SignatureValue>BBBB"
                           "</SignatureValue></Signature></NFe>")
                .arg(k, uf, codigo, modelo, QString::number(serie.toInt()), QString::number(numero.toInt()), dh_emissao,
                     k.right(1), cnpj)
                .arg(nome.toHtmlEscaped(), inscricao, det, valor);
        QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        if (!autorizada)
            return (doc + nfe).toUtf8();
        // The arg call binds to the last literal alone, so the finished NFe is not searched for
        // markers again.
        doc += QStringLiteral("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">") + nfe
            + QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE</verAplic><chNFe>%1"
                             "</chNFe><dhRecbto>2024-05-31T00:01:02-03:00</dhRecbto><nProt>135240000000001</nProt>"
                             "<cStat>%2</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>")
                  .arg(k, situacao);
        return doc.toUtf8();
    }
};

struct NfseTeste {
    QString municipio = QStringLiteral("3550308");
    QString cnpj = QStringLiteral("33009911002506");
    QString numero = QStringLiteral("0000000001234"); // thirteen positions, as in the key
    QString aamm = QStringLiteral("2405");
    QString codigo = QStringLiteral("123456789");
    QString nome = QStringLiteral("Prestador de Serviços Ltda");
    QString dh_emissao = QStringLiteral("2024-05-10T09:30:00-03:00");
    QString valor = QStringLiteral("850.00");

    QString chave() const
    {
        // The widths 7+2+14+13+4+9 make 49 digits, and the check digit is the 50th.
        const QString corpo = municipio + QStringLiteral("12") + cnpj + numero + aamm + codigo;
        return corpo + digito_da_chave(corpo);
    }

    QByteArray xml() const
    {
        // One call fills all six markers, including the repeated %3 and %5, so the provider's CNPJ
        // and the value agree in both places. The thirteen-position number needs toLongLong
        // because it can exceed an int.
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFSe xmlns=\"http://www.sped.fazenda.gov.br/nfse\" "
                   "versao=\"1.00\"><infNFSe Id=\"NFS%1\"><xLocEmi>Sao Paulo</xLocEmi><nNFSe>%2</nNFSe>"
                   "<cStat>100</cStat><dhProc>2024-05-10T09:31:00-03:00</dhProc><emit><CNPJ>%3</CNPJ><xNome>%4</xNome>"
                   "</emit><valores><vLiq>%5</vLiq></valores><DPS versao=\"1.00\"><infDPS Id=\"DPS1\"><tpAmb>1</tpAmb>"
                   "<dhEmi>%6</dhEmi><prest><CNPJ>%3</CNPJ></prest><serv><cServ><xDescServ>Manutenção</xDescServ>"
                   "</cServ></serv><valores><vServPrest><vServ>%5</vServ></vServPrest></valores></infDPS></DPS>"
                   "</infNFSe></NFSe>")
            .arg(chave(), QString::number(numero.toLongLong()), cnpj, nome.toHtmlEscaped(), valor, dh_emissao)
            .toUtf8();
    }
};

// The text in UTF-16 (little- or big-endian) after its byte-order mark, as a file written in it.
inline QByteArray em_utf16(const QString& texto, bool le)
{
    QByteArray b = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    // Walks UTF-16 code units, so a character outside the basic plane is written as its two
    // surrogates. U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian.
    for (const QChar c : texto) {
        const char alto = char(c.unicode() >> 8);
        const char baixo = char(c.unicode() & 0xFF);
        b += le ? baixo : alto;
        b += le ? alto : baixo;
    }
    return b;
}

// A named pipe at `caminho` whose other end a thread opens over and over while this lives,
// so that an open that waits on the pipe would come back and be seen reading it.
class PipeCutucado {
public:
    explicit PipeCutucado(const QString& caminho) : caminho_(QFile::encodeName(caminho))
    {
        // Fails if the path already exists; no thread is then started, and criado() lets the test
        // find out.
        criado_ = ::mkfifo(caminho_.constData(), 0600) == 0;
        if (criado_)
            escritor_ = std::thread([this] {
                while (!fim_.load()) {
                    // Without O_NONBLOCK this open would wait for a reader and the thread could
                    // miss the stop flag; with it, the open fails at once when nobody is reading.
                    const int fd = ::open(caminho_.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                    QThread::msleep(20);
                }
            });
    }
    // Destroying a thread that is still joinable ends the program, so it is joined here. The pipe
    // itself stays on disk.
    ~PipeCutucado() { para(); }
    // The thread holds this object's address, so the object must stay where it was built.
    PipeCutucado(const PipeCutucado&) = delete;
    PipeCutucado& operator=(const PipeCutucado&) = delete;

    bool criado() const { return criado_; }
    // May be called again, or when no thread was started, because of the joinable test. The wait
    // is about one 20 ms pause at most.
    void para()
    {
        fim_.store(true);
        if (escritor_.joinable())
            escritor_.join();
    }

private:
    QByteArray caminho_;
    bool criado_ = false;
    std::atomic<bool> fim_{false};
    std::thread escritor_;
};

} // namespace orve::teste
