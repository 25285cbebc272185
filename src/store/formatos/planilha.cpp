#include "planilha.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cmath>

namespace orve {

namespace {

const QByteArray mimetype_ods = QByteArrayLiteral("application/vnd.oasis.opendocument.spreadsheet");

// A number in its shortest exact decimal form, with `virgula` as the decimal mark.
void acrescenta_numero(QByteArray& saida, double v, char virgula)
{
    char texto[64];
    const auto r = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed);
    for (char* p = texto; p != r.ptr; ++p)
        saida.append(*p == '.' ? virgula : *p);
}

void acrescenta_dois_digitos(QByteArray& saida, int n)
{
    saida.append(char('0' + n / 10 % 10));
    saida.append(char('0' + n % 10));
}

void acrescenta_ano(QByteArray& saida, int ano)
{
    acrescenta_dois_digitos(saida, ano / 100);
    acrescenta_dois_digitos(saida, ano % 100);
}

// The number a value holds, when it holds a finite one.
bool numero_de(const QVariant& v, double& numero)
{
    if (v.isNull() || !v.isValid() || v.typeId() == QMetaType::QString)
        return false;
    bool ok = false;
    numero = v.toDouble(&ok);
    return ok && std::isfinite(numero);
}

bool data_de(const QVariant& v, QDate& data)
{
    if (v.isNull() || !v.isValid())
        return false;
    data = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return data.isValid() && data.year() >= 1 && data.year() <= 9999;
}

// --- CSV ---------------------------------------------------------------------------------------

// A text always between double quotes, a double quote inside it doubled (RFC 4180): the
// field is the text as stored, whatever separator, quote or line break it holds.
void acrescenta_texto_csv(QByteArray& saida, const QString& texto)
{
    const QByteArray utf8 = texto.toUtf8();
    saida.append('"');
    // A text a spreadsheet would read as a formula stays a text.
    if (!utf8.isEmpty() && (utf8[0] == '=' || utf8[0] == '+' || utf8[0] == '-' || utf8[0] == '@' || utf8[0] == '\t'
                            || utf8[0] == '\r'))
        saida.append('\'');
    for (const char c : utf8) {
        if (c == '"')
            saida.append('"');
        saida.append(c);
    }
    saida.append('"');
}

// --- OpenDocument --------------------------------------------------------------------------------

void acrescenta_xml(QByteArray& saida, const QString& texto)
{
    const QByteArray utf8 = texto.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&': saida.append("&amp;"); break;
        case '<': saida.append("&lt;"); break;
        case '>': saida.append("&gt;"); break;
        case '"': saida.append("&quot;"); break;
        default:
            // XML 1.0 has no place for the other control characters.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                saida.append(c);
        }
    }
}

quint32 crc32(const QByteArray& dados)
{
    static const std::array<quint32, 256> tabela = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : dados)
        c = tabela[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void le16(QByteArray& s, quint32 v)
{
    s.append(char(v & 0xFF));
    s.append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& s, quint32 v)
{
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// A ZIP archive of stored or deflated entries, in the order added.
class Zip {
public:
    Zip()
    {
        const QDateTime agora = QDateTime::currentDateTime();
        const QDate d = agora.date();
        const QTime t = agora.time();
        data_ = quint32(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
        hora_ = quint32((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    }

    void adiciona(const QByteArray& nome, const QByteArray& dados, bool comprimir)
    {
        QByteArray gravado = dados;
        quint32 metodo = 0;
        if (comprimir) {
            // qCompress gives a 4-byte length and a zlib stream (2-byte header, raw deflate,
            // 4-byte Adler-32): the ZIP entry takes the raw deflate.
            const QByteArray z = qCompress(dados, 6);
            if (z.size() > 10) {
                gravado = z.mid(6, z.size() - 10);
                metodo = 8;
            }
        }
        const quint32 crc = crc32(dados);
        const quint32 deslocamento = quint32(arquivo_.size());
        QByteArray cabecalho;
        le32(cabecalho, 0x04034b50);
        le16(cabecalho, 20);
        le16(cabecalho, 0);
        le16(cabecalho, metodo);
        le16(cabecalho, hora_);
        le16(cabecalho, data_);
        le32(cabecalho, crc);
        le32(cabecalho, quint32(gravado.size()));
        le32(cabecalho, quint32(dados.size()));
        le16(cabecalho, quint32(nome.size()));
        le16(cabecalho, 0);
        arquivo_ += cabecalho + nome + gravado;

        le32(central_, 0x02014b50);
        le16(central_, 20);
        le16(central_, 20);
        le16(central_, 0);
        le16(central_, metodo);
        le16(central_, hora_);
        le16(central_, data_);
        le32(central_, crc);
        le32(central_, quint32(gravado.size()));
        le32(central_, quint32(dados.size()));
        le16(central_, quint32(nome.size()));
        le16(central_, 0);
        le16(central_, 0);
        le16(central_, 0);
        le16(central_, 0);
        le32(central_, 0);
        le32(central_, deslocamento);
        central_ += nome;
        ++entradas_;
    }

    QByteArray fecha() const
    {
        QByteArray fim;
        le32(fim, 0x06054b50);
        le16(fim, 0);
        le16(fim, 0);
        le16(fim, entradas_);
        le16(fim, entradas_);
        le32(fim, quint32(central_.size()));
        le32(fim, quint32(arquivo_.size()));
        le16(fim, 0);
        return arquivo_ + central_ + fim;
    }

private:
    QByteArray arquivo_;
    QByteArray central_;
    quint32 entradas_ = 0;
    quint32 data_ = 0, hora_ = 0;
};

const char* const manifesto_ods =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

const char* const inicio_conteudo_ods =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
    "<office:automatic-styles>"
    "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
    "<number:date-style style:name=\"D1\"><number:day number:style=\"long\"/><number:text>/</number:text>"
    "<number:month number:style=\"long\"/><number:text>/</number:text><number:year number:style=\"long\"/>"
    "</number:date-style>"
    "<style:style style:name=\"ceN\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
    "<style:style style:name=\"ceD\" style:family=\"table-cell\" style:data-style-name=\"D1\"/>"
    "</office:automatic-styles>"
    "<office:body><office:spreadsheet><table:table table:name=\"Notas\">";

const char* const fim_conteudo_ods = "</table:table></office:spreadsheet></office:body></office:document-content>\n";

void celula_texto_ods(QByteArray& saida, const QString& texto)
{
    if (texto.isEmpty()) {
        saida.append("<table:table-cell/>");
        return;
    }
    saida.append("<table:table-cell office:value-type=\"string\"><text:p>");
    acrescenta_xml(saida, texto);
    saida.append("</text:p></table:table-cell>");
}

} // namespace

FormatoPlanilha formato_do_arquivo(const QString& arquivo)
{
    return QFileInfo(arquivo).suffix().compare(QLatin1String("ods"), Qt::CaseInsensitive) == 0 ? FormatoPlanilha::Ods
                                                                                              : FormatoPlanilha::Csv;
}

EscritaPlanilha::EscritaPlanilha(FormatoPlanilha formato, const QStringList& titulos, std::vector<TipoColuna> tipos)
    : formato_(formato), tipos_(std::move(tipos))
{
    if (formato_ == FormatoPlanilha::Csv) {
        corpo_.append("\xEF\xBB\xBF");
        for (int i = 0; i < titulos.size(); ++i) {
            if (i)
                corpo_.append(';');
            acrescenta_texto_csv(corpo_, titulos[i]);
        }
        corpo_.append("\r\n");
    } else {
        corpo_.append("<table:table-row>");
        for (const QString& t : titulos)
            celula_texto_ods(corpo_, t);
        corpo_.append("</table:table-row>");
    }
}

void EscritaPlanilha::linha(const QVariantList& valores)
{
    const bool csv = formato_ == FormatoPlanilha::Csv;
    if (!csv)
        corpo_.append("<table:table-row>");
    for (size_t i = 0; i < tipos_.size(); ++i) {
        const QVariant v = valores.value(static_cast<int>(i));
        if (csv && i)
            corpo_.append(';');
        double numero = 0;
        QDate data;
        switch (tipos_[i]) {
        case TipoColuna::Numero:
            if (!numero_de(v, numero)) {
                if (!csv)
                    corpo_.append("<table:table-cell/>");
            } else if (csv) {
                acrescenta_numero(corpo_, numero, ',');
            } else {
                corpo_.append("<table:table-cell table:style-name=\"ceN\" office:value-type=\"float\" office:value=\"");
                acrescenta_numero(corpo_, numero, '.');
                corpo_.append("\"/>");
            }
            break;
        case TipoColuna::Data:
            if (!data_de(v, data)) {
                if (!csv)
                    corpo_.append("<table:table-cell/>");
            } else if (csv) {
                acrescenta_dois_digitos(corpo_, data.day());
                corpo_.append('/');
                acrescenta_dois_digitos(corpo_, data.month());
                corpo_.append('/');
                acrescenta_ano(corpo_, data.year());
            } else {
                corpo_.append("<table:table-cell table:style-name=\"ceD\" office:value-type=\"date\" office:date-value=\"");
                acrescenta_ano(corpo_, data.year());
                corpo_.append('-');
                acrescenta_dois_digitos(corpo_, data.month());
                corpo_.append('-');
                acrescenta_dois_digitos(corpo_, data.day());
                corpo_.append("\"/>");
            }
            break;
        case TipoColuna::Texto:
            if (csv)
                acrescenta_texto_csv(corpo_, v.toString());
            else
                celula_texto_ods(corpo_, v.toString());
            break;
        }
    }
    corpo_.append(csv ? "\r\n" : "</table:table-row>");
    ++linhas_;
}

QByteArray EscritaPlanilha::conteudo() const
{
    if (formato_ == FormatoPlanilha::Csv)
        return corpo_;
    Zip zip;
    // The package's media type comes first and uncompressed, so a reader finds it at a fixed
    // place.
    zip.adiciona(QByteArrayLiteral("mimetype"), mimetype_ods, false);
    zip.adiciona(QByteArrayLiteral("META-INF/manifest.xml"), QByteArray(manifesto_ods), true);
    zip.adiciona(QByteArrayLiteral("content.xml"), QByteArray(inicio_conteudo_ods) + corpo_ + fim_conteudo_ods, true);
    return zip.fecha();
}

void EscritaPlanilha::salva(const QString& arquivo) const
{
    const QByteArray dados = conteudo();
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw ErroComTexto(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(arquivo, f.errorString()));
}

} // namespace orve
