#include "planilha.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orve {

namespace {

// What is gathered before it goes to the file (CSV) or to the compression (the .ods XML).
constexpr qsizetype tamanho_bloco = 256 * 1024;
// The compression of content.xml: the fastest deflate. The rows repeat the same markup, so it
// still takes the document to about 2 % of its size.
constexpr zip_uint32_t nivel_compressao = 1;

QString texto_nao_gravou(const QString& arquivo, const QString& causa)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(arquivo, causa);
}

QString texto_errno(int erro)
{
    return QString::fromLocal8Bit(std::strerror(erro));
}

// fsync of a file or folder: empty once what it holds is on the medium, else the reason.
QString sincroniza(const QString& caminho, bool pasta = false)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_CLOEXEC | (pasta ? O_DIRECTORY : 0));
    if (fd < 0)
        return texto_errno(errno);
    const bool ok = ::fsync(fd) == 0;
    const int erro = errno;
    ::close(fd);
    // A folder on a file system that does not sync folders is left as it is.
    if (ok || (pasta && (erro == EINVAL || erro == ENOTSUP)))
        return {};
    return texto_errno(erro);
}

// The folder of `arquivo` on the medium, after a rename into it.
void sincroniza_pasta(const QString& arquivo)
{
    const QString causa = sincroniza(QFileInfo(arquivo).absolutePath(), true);
    if (!causa.isEmpty())
        throw ErroComTexto(texto_nao_gravou(arquivo, causa));
}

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

// A date's year, month and day, read at once.
bool data_de(const QVariant& v, int& ano, int& mes, int& dia)
{
    if (v.isNull() || !v.isValid())
        return false;
    const QDate data = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    if (!data.isValid())
        return false;
    data.getDate(&ano, &mes, &dia);
    return true;
}

bool ano_valido(int ano)
{
    return ano >= 1 && ano <= 9999;
}

// Whether the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing past
// U+10FFFF), so they can be written as they are.
bool utf8_valido(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const fim = p + bytes.size();
    while (p != fim) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int seguintes = 0;
        unsigned minimo = 0, ponto = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            seguintes = 1, minimo = 0x80, ponto = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            seguintes = 2, minimo = 0x800, ponto = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguintes = 3, minimo = 0x10000, ponto = c & 0x07;
        } else {
            return false;
        }
        if (fim - p <= seguintes)
            return false;
        for (int k = 1; k <= seguintes; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            ponto = ponto << 6 | (p[k] & 0x3F);
        }
        if (ponto < minimo || ponto > 0x10FFFF || (ponto >= 0xD800 && ponto <= 0xDFFF))
            return false;
        p += seguintes + 1;
    }
    return true;
}

} // namespace

class EscritaPlanilha::Saida {
public:
    explicit Saida(std::vector<TipoColuna> tipos) : tipos_(std::move(tipos)) {}
    virtual ~Saida() = default;
    virtual void texto(QByteArrayView utf8) = 0; // well-formed UTF-8
    virtual void texto(QStringView texto) = 0;
    virtual void numero(double valor) = 0;       // finite
    virtual void data(int ano, int mes, int dia) = 0;
    virtual void vazia() = 0;
    virtual void fim_linha() = 0;
    virtual void conclui() = 0;

    const std::vector<TipoColuna>& tipos() const { return tipos_; }

protected:
    std::vector<TipoColuna> tipos_;
};

namespace {

// --- CSV ---------------------------------------------------------------------------------------

// The text as UTF-8, straight into the buffer.
void acrescenta_utf8(QByteArray& saida, QStringView texto)
{
    const qsizetype inicio = saida.size();
    saida.resize(inicio + texto.size() * 3);
    QStringEncoder utf8(QStringEncoder::Utf8);
    const char* fim = utf8.appendToBuffer(saida.data() + inicio, texto);
    saida.resize(fim - saida.constData());
}

// Whether a spreadsheet would read a text starting with this character as a formula.
bool inicio_de_formula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A text always between double quotes, a double quote inside it doubled (RFC 4180): the
// field is the text as stored, whatever separator, quote or line break it holds. A text a
// spreadsheet would read as a formula stays a text.
void acrescenta_texto_csv(QByteArray& saida, QStringView texto)
{
    saida.append('"');
    if (!texto.isEmpty() && inicio_de_formula(texto.front().unicode()))
        saida.append('\'');
    qsizetype de = 0;
    for (qsizetype aspas = texto.indexOf(u'"'); aspas >= 0; aspas = texto.indexOf(u'"', de)) {
        acrescenta_utf8(saida, texto.sliced(de, aspas + 1 - de));
        saida.append('"');
        de = aspas + 1;
    }
    acrescenta_utf8(saida, texto.sliced(de));
    saida.append('"');
}

// The same from well-formed UTF-8, copied as it is.
void acrescenta_texto_csv(QByteArray& saida, QByteArrayView texto)
{
    saida.append('"');
    if (!texto.isEmpty() && inicio_de_formula(static_cast<unsigned char>(texto.front())))
        saida.append('\'');
    const char* p = texto.data();
    const char* const fim = p + texto.size();
    while (const void* aspas = p == fim ? nullptr : std::memchr(p, '"', static_cast<size_t>(fim - p))) {
        const char* a = static_cast<const char*>(aspas);
        saida.append(p, a + 1 - p);
        saida.append('"');
        p = a + 1;
    }
    saida.append(p, fim - p);
    saida.append('"');
}

// The CSV through QSaveFile: a temporary file beside the target, synced and renamed over it by
// commit(); dropped when the writer goes without it.
class SaidaCsv final : public EscritaPlanilha::Saida {
public:
    SaidaCsv(const QString& arquivo, const QStringList& titulos, std::vector<TipoColuna> tipos)
        : Saida(std::move(tipos)), arquivo_(arquivo), saida_(arquivo)
    {
        if (!saida_.open(QIODevice::WriteOnly))
            throw ErroComTexto(texto_nao_gravou(arquivo_, saida_.errorString()));
        bloco_.reserve(tamanho_bloco + 4096);
        bloco_.append("\xEF\xBB\xBF");
        for (const QString& t : titulos)
            texto(QStringView(t));
        fim_linha();
    }

    void texto(QByteArrayView utf8) override
    {
        separa();
        acrescenta_texto_csv(bloco_, utf8);
    }
    void texto(QStringView t) override
    {
        separa();
        acrescenta_texto_csv(bloco_, t);
    }
    void numero(double v) override
    {
        separa();
        acrescenta_numero(bloco_, v, ',');
    }
    void data(int ano, int mes, int dia) override
    {
        separa();
        acrescenta_dois_digitos(bloco_, dia);
        bloco_.append('/');
        acrescenta_dois_digitos(bloco_, mes);
        bloco_.append('/');
        acrescenta_ano(bloco_, ano);
    }
    void vazia() override { separa(); }
    void fim_linha() override
    {
        bloco_.append("\r\n");
        primeira_ = true;
        if (bloco_.size() >= tamanho_bloco)
            esvazia();
    }

    void conclui() override
    {
        esvazia();
        if (!saida_.flush() || ::fsync(saida_.handle()) != 0)
            throw ErroComTexto(texto_nao_gravou(arquivo_, saida_.error() != QFileDevice::NoError ? saida_.errorString() : texto_errno(errno)));
        if (!saida_.commit())
            throw ErroComTexto(texto_nao_gravou(arquivo_, saida_.errorString()));
        sincroniza_pasta(arquivo_);
    }

private:
    // The separator before every cell but a row's first.
    void separa()
    {
        if (!primeira_)
            bloco_.append(';');
        primeira_ = false;
    }

    void esvazia()
    {
        if (saida_.write(bloco_) != bloco_.size())
            throw ErroComTexto(texto_nao_gravou(arquivo_, saida_.errorString()));
        bloco_.resize(0);
    }

    QString arquivo_;
    QSaveFile saida_;
    QByteArray bloco_;
    bool primeira_ = true;
};

// --- OpenDocument --------------------------------------------------------------------------------

const char mimetype_ods[] = "application/vnd.oasis.opendocument.spreadsheet";

// content.xml passed as blocks of bytes from the thread that writes it to the thread where
// libzip compresses it into the package, a few blocks at most waiting: the document is never
// whole in memory, and its compression runs beside the reading and the writing of the XML.
class Canal {
public:
    // The writing side. False once the package's side has stopped (it failed).
    bool poe(QByteArray bloco)
    {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return fila_.size() < max_blocos || parou_; });
        if (parou_)
            return false;
        fila_.push_back(std::move(bloco));
        cv_.notify_all();
        return true;
    }
    void termina() { sinaliza(fim_); }       // no more blocks
    void cancela() { sinaliza(cancelado_); } // the package's side gets an error at its next read
    void parou() { sinaliza(parou_); }       // the package's side ended, however it ended

    enum class Recebido { Bloco, Fim, Cancelado };
    // The package's side: the next block, waiting for it.
    Recebido tira(QByteArray& bloco)
    {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return !fila_.empty() || fim_ || cancelado_; });
        if (cancelado_)
            return Recebido::Cancelado;
        if (fila_.empty())
            return Recebido::Fim;
        bloco = std::move(fila_.front());
        fila_.pop_front();
        cv_.notify_all();
        return Recebido::Bloco;
    }

private:
    static constexpr size_t max_blocos = 4;
    void sinaliza(bool& marca)
    {
        std::lock_guard l(m_);
        marca = true;
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QByteArray> fila_;
    bool fim_ = false, cancelado_ = false, parou_ = false;
};

// The markup of the cells, the same for every row: written as it is, around the values.
constexpr char entre_linhas[] = "</t:table-row><t:table-row>";
constexpr char celula_vazia[] = "<t:table-cell/>";
constexpr char inicio_texto[] = "<t:table-cell o:value-type=\"string\"><x:p>";
constexpr char fim_texto[] = "</x:p></t:table-cell>";
constexpr char inicio_numero[] = "<t:table-cell o:value-type=\"float\" o:value=\"";
constexpr char inicio_data[] = "<t:table-cell o:value-type=\"date\" o:date-value=\"";
constexpr char fim_valor[] = "\"/>";

template <size_t N>
void acrescenta(QByteArray& saida, const char (&texto)[N])
{
    saida.append(texto, qsizetype(N - 1));
}

// A control character XML 1.0 has no place for (all but tab and the line ends).
constexpr bool controle_proibido(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// Whether a text needs the XML writer: one with markup characters (escaped by it) or control
// characters (left out); any other is written as it is.
// The bytes that send a text through the writer, marked in a table read once per byte.
struct BytesEspeciais {
    bool marca[256] = {};
    constexpr BytesEspeciais()
    {
        for (int c = 0; c < 0x20; ++c)
            marca[c] = controle_proibido(char16_t(c));
        for (const unsigned char c : {'<', '>', '&', '"'})
            marca[c] = true;
    }
};
constexpr BytesEspeciais bytes_especiais;

bool precisa_escrita_xml(QByteArrayView utf8)
{
    for (const char c : utf8) {
        if (bytes_especiais.marca[static_cast<unsigned char>(c)])
            return true;
    }
    return false;
}

bool precisa_escrita_xml(QStringView texto)
{
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'>' || u == u'&' || u == u'"' || controle_proibido(u))
            return true;
    }
    return false;
}

// The .ods through libzip: the package is written by zip_close() on a thread of its own, into
// a temporary file beside the target; that thread takes the blocks of content.xml from the
// Canal as it compresses them. The XML is written here, on the caller's thread: the framing of
// the document and the texts that need escaping by QXmlStreamWriter, the cells' markup around
// them as it is. conclui() syncs the package and renames it over the target.
class SaidaOds final : public EscritaPlanilha::Saida {
public:
    SaidaOds(const QString& arquivo, const QStringList& titulos, std::vector<TipoColuna> tipos)
        : Saida(std::move(tipos)), arquivo_(arquivo)
    {
        zip_error_init(&erro_);
        bloco_.reserve(tamanho_bloco + 4096);
        try {
            inicia(titulos);
        } catch (...) {
            desfaz();
            throw;
        }
    }

    ~SaidaOds() override
    {
        if (!concluida_)
            desfaz();
        zip_error_fini(&erro_);
    }

    void texto(QByteArrayView utf8) override
    {
        if (utf8.isEmpty()) {
            acrescenta(bloco_, celula_vazia);
            return;
        }
        acrescenta(bloco_, inicio_texto);
        if (precisa_escrita_xml(utf8)) {
            // Decoded into a text kept from row to row.
            texto_.resize(utf8.size());
            QStringDecoder utf8_para_texto(QStringDecoder::Utf8);
            texto_.truncate(utf8_para_texto.appendToBuffer(texto_.data(), utf8) - texto_.constData());
            escreve_pelo_xml(texto_);
        } else
            bloco_.append(utf8.data(), utf8.size());
        acrescenta(bloco_, fim_texto);
    }
    void texto(QStringView t) override
    {
        if (t.isEmpty()) {
            acrescenta(bloco_, celula_vazia);
            return;
        }
        acrescenta(bloco_, inicio_texto);
        if (precisa_escrita_xml(t)) {
            texto_ = t.toString();
            escreve_pelo_xml(texto_);
        }
        else
            acrescenta_utf8(bloco_, t);
        acrescenta(bloco_, fim_texto);
    }
    void numero(double v) override
    {
        acrescenta(bloco_, inicio_numero);
        acrescenta_numero(bloco_, v, '.');
        acrescenta(bloco_, fim_valor);
    }
    void data(int ano, int mes, int dia) override
    {
        acrescenta(bloco_, inicio_data);
        acrescenta_ano(bloco_, ano);
        bloco_.append('-');
        acrescenta_dois_digitos(bloco_, mes);
        bloco_.append('-');
        acrescenta_dois_digitos(bloco_, dia);
        acrescenta(bloco_, fim_valor);
    }
    void vazia() override { acrescenta(bloco_, celula_vazia); }
    // The row ends and the next starts: the writer, which opened the first row, closes the
    // last one.
    void fim_linha() override
    {
        if (bloco_.size() >= tamanho_bloco)
            envia();
        acrescenta(bloco_, entre_linhas);
    }

    void conclui() override
    {
        // The row opened after the last is not written: the writer closes the last row, the
        // table and the document.
        bloco_.chop(qsizetype(sizeof entre_linhas - 1));
        xml_.writeEndDocument();
        drena_xml();
        envia();
        canal_.termina();
        compressao_.join();
        if (resultado_ != 0)
            throw ErroComTexto(texto_nao_gravou(arquivo_, QString::fromLocal8Bit(zip_strerror(zip_))));
        zip_ = nullptr; // freed by a zip_close that succeeded
        QString causa = sincroniza(temporario_);
        if (causa.isEmpty() && std::rename(QFile::encodeName(temporario_).constData(), QFile::encodeName(arquivo_).constData()) != 0)
            causa = texto_errno(errno);
        if (!causa.isEmpty())
            throw ErroComTexto(texto_nao_gravou(arquivo_, causa));
        concluida_ = true;
        sincroniza_pasta(arquivo_);
    }

private:
    void inicia(const QStringList& titulos)
    {
        // A name of its own beside the target, taken before libzip writes there: a folder
        // that can't take the file says so now.
        const QFileInfo alvo(arquivo_);
        int fd = -1;
        for (int tentativa = 0; fd < 0 && tentativa < 16; ++tentativa) {
            temporario_ = alvo.absoluteDir().filePath(
                QStringLiteral(".%1.%2.tmp").arg(alvo.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            fd = ::open(QFile::encodeName(temporario_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            const int erro = errno;
            temporario_.clear();
            throw ErroComTexto(texto_nao_gravou(arquivo_, texto_errno(erro)));
        }
        ::close(fd);
        int erro_zip = 0;
        zip_ = zip_open(QFile::encodeName(temporario_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro_zip);
        if (!zip_) {
            zip_error_t e;
            zip_error_init_with_code(&e, erro_zip);
            const QString causa = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw ErroComTexto(texto_nao_gravou(arquivo_, causa));
        }

        // The package's media type comes first and uncompressed, so a reader finds it at a
        // fixed place.
        adiciona("mimetype", zip_source_buffer(zip_, mimetype_ods, sizeof mimetype_ods - 1, 0), ZIP_CM_STORE, 0);
        {
            QXmlStreamWriter m(&manifesto_);
            m.writeStartDocument();
            const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
            m.writeNamespace(ns, QStringLiteral("manifest"));
            m.writeStartElement(ns, QStringLiteral("manifest"));
            m.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
            m.writeEmptyElement(ns, QStringLiteral("file-entry"));
            m.writeAttribute(ns, QStringLiteral("full-path"), QStringLiteral("/"));
            m.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
            m.writeAttribute(ns, QStringLiteral("media-type"), QString::fromLatin1(mimetype_ods));
            m.writeEmptyElement(ns, QStringLiteral("file-entry"));
            m.writeAttribute(ns, QStringLiteral("full-path"), QStringLiteral("content.xml"));
            m.writeAttribute(ns, QStringLiteral("media-type"), QStringLiteral("text/xml"));
            m.writeEndDocument();
        }
        adiciona("META-INF/manifest.xml", zip_source_buffer(zip_, manifesto_.constData(), zip_uint64_t(manifesto_.size()), 0),
                 ZIP_CM_DEFLATE, 0);
        adiciona("content.xml", zip_source_function(zip_, &SaidaOds::fonte_conteudo, this), ZIP_CM_DEFLATE, nivel_compressao);

        inicio_documento(titulos);
        compressao_ = std::thread([this] {
            resultado_ = zip_close(zip_);
            canal_.parou();
        });
    }

    void adiciona(const char* nome, zip_source_t* fonte, zip_int32_t metodo, zip_uint32_t nivel)
    {
        zip_int64_t indice = -1;
        if (fonte) {
            indice = zip_file_add(zip_, nome, fonte, ZIP_FL_ENC_UTF_8);
            if (indice < 0)
                zip_source_free(fonte);
        }
        if (indice < 0 || zip_set_file_compression(zip_, zip_uint64_t(indice), metodo, nivel) != 0)
            throw ErroComTexto(texto_nao_gravou(arquivo_, QString::fromLocal8Bit(zip_strerror(zip_))));
    }

    void inicio_documento(const QStringList& titulos)
    {
        xml_.writeStartDocument();
        const auto ns = [&](const char* prefixo, const char* uri) {
            xml_.writeNamespace(QString::fromLatin1(uri), QString::fromLatin1(prefixo));
        };
        // Prefixes of one letter: the markup of the cells is repeated for every row, and every
        // reader goes by the namespaces, not by their prefixes.
        ns("o", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        ns("s", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
        ns("x", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
        ns("t", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
        ns("n", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
        ns("fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
        const auto inicio = [&](const char* nome) { xml_.writeStartElement(QString::fromLatin1(nome)); };
        const auto vazio = [&](const char* nome) { xml_.writeEmptyElement(QString::fromLatin1(nome)); };
        const auto atributo = [&](const char* nome, const char* valor) {
            xml_.writeAttribute(QString::fromLatin1(nome), QString::fromLatin1(valor));
        };
        inicio("o:document-content");
        atributo("o:version", "1.2");
        inicio("o:automatic-styles");
        // Numbers with two decimals and grouping; dates as dd/MM/yyyy.
        inicio("n:number-style");
        atributo("s:name", "N2");
        vazio("n:number");
        atributo("n:decimal-places", "2");
        atributo("n:min-integer-digits", "1");
        atributo("n:grouping", "true");
        xml_.writeEndElement();
        inicio("n:date-style");
        atributo("s:name", "D1");
        for (const char* parte : {"n:day", "/", "n:month", "/", "n:year"}) {
            if (parte[0] == '/') {
                xml_.writeTextElement(QStringLiteral("n:text"), QStringLiteral("/"));
            } else {
                vazio(parte);
                atributo("n:style", "long");
            }
        }
        xml_.writeEndElement();
        for (const auto& [nome, dados] : {std::pair{"ceN", "N2"}, std::pair{"ceD", "D1"}}) {
            vazio("s:style");
            atributo("s:name", nome);
            atributo("s:family", "table-cell");
            atributo("s:data-style-name", dados);
        }
        xml_.writeEndElement(); // automatic-styles
        inicio("o:body");
        inicio("o:spreadsheet");
        inicio("t:table");
        atributo("t:name", "Notas");
        // The columns of numbers and dates give their cells the style that shows them, so each
        // cell need not name it.
        for (const TipoColuna t : tipos_) {
            vazio("t:table-column");
            if (t != TipoColuna::Texto)
                atributo("t:default-cell-style-name", t == TipoColuna::Numero ? "ceN" : "ceD");
        }
        // The writer opens the first row (an empty text completes its start tag); from here on
        // the cells and the rows' bounds are written around the writer, which closes the last
        // row, the table and the document at the end.
        xml_.writeStartElement(QStringLiteral("t:table-row"));
        xml_.writeCharacters(QString());
        drena_xml();
        for (const QString& t : titulos)
            texto(QStringView(t));
        fim_linha();
    }

    // A text with markup or control characters, through the writer: escaped, the control
    // characters XML has no place for left out.
    void escreve_pelo_xml(QString& texto)
    {
        texto.removeIf([](QChar c) { return controle_proibido(c.unicode()); });
        xml_.writeCharacters(texto);
        drena_xml();
    }

    // What the writer wrote, into the block as UTF-8.
    void drena_xml()
    {
        acrescenta_utf8(bloco_, texto_xml_);
        texto_xml_.resize(0);
    }

    // The block written so far, to the package's thread.
    void envia()
    {
        if (bloco_.isEmpty())
            return;
        if (!canal_.poe(std::move(bloco_))) {
            compressao_.join();
            throw ErroComTexto(texto_nao_gravou(arquivo_, QString::fromLocal8Bit(zip_strerror(zip_))));
        }
        bloco_ = QByteArray();
        bloco_.reserve(tamanho_bloco + 4096);
    }

    // content.xml as libzip reads it, on the package's thread: a source of unknown size, read
    // once from start to end.
    static zip_int64_t fonte_conteudo(void* estado, void* dados, zip_uint64_t tamanho, zip_source_cmd_t comando)
    {
        auto* saida = static_cast<SaidaOds*>(estado);
        switch (comando) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ:
            return saida->le(dados, tamanho);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, dados, tamanho, &saida->erro_);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->mtime = std::time(nullptr);
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&saida->erro_, dados, tamanho);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&saida->erro_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Up to `tamanho` bytes of content.xml, waiting for the next block when the last one's bytes
    // are all taken; 0 past the document's end, -1 once cancelled.
    zip_int64_t le(void* destino, zip_uint64_t tamanho)
    {
        while (pos_ == lido_.size()) {
            if (documento_fechado_)
                return 0;
            switch (canal_.tira(lido_)) {
            case Canal::Recebido::Cancelado:
                zip_error_set(&erro_, ZIP_ER_CANCELLED, 0);
                return -1;
            case Canal::Recebido::Fim:
                documento_fechado_ = true;
                lido_.clear();
                break;
            case Canal::Recebido::Bloco:
                break;
            }
            pos_ = 0;
        }
        const qsizetype n = std::min(lido_.size() - pos_, static_cast<qsizetype>(std::min<zip_uint64_t>(tamanho, 1u << 30)));
        std::memcpy(destino, lido_.constData() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }

    // Stops the compression and removes what was written; the target stays as it was.
    void desfaz()
    {
        canal_.cancela();
        if (compressao_.joinable())
            compressao_.join();
        if (zip_ && resultado_ != 0)
            zip_discard(zip_);
        zip_ = nullptr;
        if (!temporario_.isEmpty())
            ::unlink(QFile::encodeName(temporario_).constData());
    }

    QString arquivo_;
    QString temporario_;
    zip_t* zip_ = nullptr;
    zip_error_t erro_;
    Canal canal_;
    QByteArray manifesto_;
    // The writing side's:
    QByteArray bloco_;     // content.xml not yet passed on, UTF-8
    QString texto_xml_;    // what the writer wrote and bloco_ has not taken yet
    QString texto_;        // the text being written through the writer
    QXmlStreamWriter xml_{&texto_xml_};
    // The package's thread's:
    QByteArray lido_; // the block being handed to libzip
    qsizetype pos_ = 0;
    bool documento_fechado_ = false;
    std::thread compressao_;
    int resultado_ = -1; // zip_close's, once it ran
    bool concluida_ = false;
};

} // namespace

FormatoPlanilha formato_do_arquivo(const QString& arquivo)
{
    return QFileInfo(arquivo).suffix().compare(QLatin1String("ods"), Qt::CaseInsensitive) == 0 ? FormatoPlanilha::Ods
                                                                                              : FormatoPlanilha::Csv;
}

EscritaPlanilha::EscritaPlanilha(const QString& arquivo, FormatoPlanilha formato, const QStringList& titulos,
                                 std::vector<TipoColuna> tipos)
{
    if (formato == FormatoPlanilha::Csv)
        saida_ = std::make_unique<SaidaCsv>(arquivo, titulos, std::move(tipos));
    else
        saida_ = std::make_unique<SaidaOds>(arquivo, titulos, std::move(tipos));
}

EscritaPlanilha::~EscritaPlanilha() = default;

void EscritaPlanilha::linha(const QVariantList& valores)
{
    const std::vector<TipoColuna>& tipos = saida_->tipos();
    for (size_t i = 0; i < tipos.size(); ++i) {
        const QVariant v = valores.value(static_cast<int>(i));
        double n = 0;
        int ano = 0, mes = 0, dia = 0;
        switch (tipos[i]) {
        case TipoColuna::Numero:
            if (numero_de(v, n))
                numero(n);
            else
                vazia();
            break;
        case TipoColuna::Data:
            if (data_de(v, ano, mes, dia))
                data(ano, mes, dia);
            else
                vazia();
            break;
        case TipoColuna::Texto:
            texto(QStringView(v.toString()));
            break;
        }
    }
    fim_linha();
}

void EscritaPlanilha::texto(QByteArrayView utf8)
{
    if (utf8_valido(utf8))
        saida_->texto(utf8);
    else
        saida_->texto(QStringView(QString::fromUtf8(utf8)));
}

void EscritaPlanilha::texto(QStringView t)
{
    saida_->texto(t);
}

void EscritaPlanilha::numero(double valor)
{
    if (std::isfinite(valor))
        saida_->numero(valor);
    else
        saida_->vazia();
}

void EscritaPlanilha::data(int ano, int mes, int dia)
{
    if (ano_valido(ano) && QDate::isValid(ano, mes, dia))
        saida_->data(ano, mes, dia);
    else
        saida_->vazia();
}

void EscritaPlanilha::vazia()
{
    saida_->vazia();
}

void EscritaPlanilha::fim_linha()
{
    saida_->fim_linha();
    ++linhas_;
}

void EscritaPlanilha::conclui()
{
    saida_->conclui();
}

} // namespace orve
