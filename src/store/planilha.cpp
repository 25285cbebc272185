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
struct Dia {
    int ano = 0, mes = 0, dia = 0;
};

bool data_de(const QVariant& v, Dia& dia)
{
    if (v.isNull() || !v.isValid())
        return false;
    const QDate data = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    if (!data.isValid())
        return false;
    data.getDate(&dia.ano, &dia.mes, &dia.dia);
    return dia.ano >= 1 && dia.ano <= 9999;
}

} // namespace

class EscritaPlanilha::Saida {
public:
    explicit Saida(std::vector<TipoColuna> tipos) : tipos_(std::move(tipos)) {}
    virtual ~Saida() = default;
    virtual void linha(const QVariantList& valores) = 0;
    virtual void conclui() = 0;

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

// A text always between double quotes, a double quote inside it doubled (RFC 4180): the
// field is the text as stored, whatever separator, quote or line break it holds.
void acrescenta_texto_csv(QByteArray& saida, QStringView texto)
{
    saida.append('"');
    // A text a spreadsheet would read as a formula stays a text.
    if (!texto.isEmpty()) {
        const char16_t c = texto.front().unicode();
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r')
            saida.append('\'');
    }
    qsizetype de = 0;
    for (qsizetype aspas = texto.indexOf(u'"'); aspas >= 0; aspas = texto.indexOf(u'"', de)) {
        acrescenta_utf8(saida, texto.sliced(de, aspas + 1 - de));
        saida.append('"');
        de = aspas + 1;
    }
    acrescenta_utf8(saida, texto.sliced(de));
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
        for (int i = 0; i < titulos.size(); ++i) {
            if (i)
                bloco_.append(';');
            acrescenta_texto_csv(bloco_, titulos[i]);
        }
        bloco_.append("\r\n");
    }

    void linha(const QVariantList& valores) override
    {
        for (size_t i = 0; i < tipos_.size(); ++i) {
            const QVariant v = valores.value(static_cast<int>(i));
            if (i)
                bloco_.append(';');
            double numero = 0;
            Dia data;
            switch (tipos_[i]) {
            case TipoColuna::Numero:
                if (numero_de(v, numero))
                    acrescenta_numero(bloco_, numero, ',');
                break;
            case TipoColuna::Data:
                if (data_de(v, data)) {
                    acrescenta_dois_digitos(bloco_, data.dia);
                    bloco_.append('/');
                    acrescenta_dois_digitos(bloco_, data.mes);
                    bloco_.append('/');
                    acrescenta_ano(bloco_, data.ano);
                }
                break;
            case TipoColuna::Texto:
                acrescenta_texto_csv(bloco_, v.toString());
                break;
            }
        }
        bloco_.append("\r\n");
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
    void esvazia()
    {
        if (saida_.write(bloco_) != bloco_.size())
            throw ErroComTexto(texto_nao_gravou(arquivo_, saida_.errorString()));
        bloco_.resize(0);
    }

    QString arquivo_;
    QSaveFile saida_;
    QByteArray bloco_;
};

// --- OpenDocument --------------------------------------------------------------------------------

const char mimetype_ods[] = "application/vnd.oasis.opendocument.spreadsheet";

// The rows passed from the thread that reads them to the thread where libzip writes the
// package, a few hundred at a time: that thread turns them into content.xml as it compresses
// it, so the document is never whole in memory and its writing runs beside the reading.
using Lote = std::vector<QVariantList>;

class Canal {
public:
    // The reading side. False once the package's side has stopped (it failed).
    bool poe(Lote lote)
    {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return fila_.size() < max_lotes || parou_; });
        if (parou_)
            return false;
        fila_.push_back(std::move(lote));
        cv_.notify_all();
        return true;
    }
    void termina() { sinaliza(fim_); }       // no more rows
    void cancela() { sinaliza(cancelado_); } // the package's side gets an error at its next read
    void parou() { sinaliza(parou_); }       // the package's side ended, however it ended

    enum class Recebido { Linhas, Fim, Cancelado };
    // The package's side: the next rows, waiting for them.
    Recebido tira(Lote& lote)
    {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return !fila_.empty() || fim_ || cancelado_; });
        if (cancelado_)
            return Recebido::Cancelado;
        if (fila_.empty())
            return Recebido::Fim;
        lote = std::move(fila_.front());
        fila_.pop_front();
        cv_.notify_all();
        return Recebido::Linhas;
    }

private:
    static constexpr size_t max_lotes = 8;
    void sinaliza(bool& marca)
    {
        std::lock_guard l(m_);
        marca = true;
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Lote> fila_;
    bool fim_ = false, cancelado_ = false, parou_ = false;
};

// The names of the markup, made once.
struct NomesOds {
    const QString linha = QStringLiteral("table:table-row");
    const QString celula = QStringLiteral("table:table-cell");
    const QString paragrafo = QStringLiteral("text:p");
    const QString tipo = QStringLiteral("office:value-type");
    const QString valor = QStringLiteral("office:value");
    const QString valor_data = QStringLiteral("office:date-value");
    const QString texto = QStringLiteral("string");
    const QString numero = QStringLiteral("float");
    const QString data = QStringLiteral("date");
};

const NomesOds& nomes_ods()
{
    static const NomesOds nomes;
    return nomes;
}

// XML 1.0 has no place for the control characters other than tab and line ends: they are left
// out of a cell's text.
QString texto_para_xml(const QString& texto)
{
    const auto proibido = [](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; };
    if (std::none_of(texto.cbegin(), texto.cend(), proibido))
        return texto;
    QString limpo = texto;
    limpo.removeIf(proibido);
    return limpo;
}

// The .ods through libzip: the package is written by zip_close() on a thread of its own, into
// a temporary file beside the target; that thread takes the rows from the Canal and writes
// content.xml as it compresses it. conclui() syncs the package and renames it over the target.
class SaidaOds final : public EscritaPlanilha::Saida {
public:
    SaidaOds(const QString& arquivo, const QStringList& titulos, std::vector<TipoColuna> tipos)
        : Saida(std::move(tipos)), arquivo_(arquivo)
    {
        zip_error_init(&erro_);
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

    void linha(const QVariantList& valores) override
    {
        lote_.push_back(valores);
        if (lote_.size() >= linhas_por_lote)
            envia();
    }

    void conclui() override
    {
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
        ns("office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        ns("style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
        ns("text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
        ns("table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
        ns("number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
        ns("fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
        const auto inicio = [&](const char* nome) { xml_.writeStartElement(QString::fromLatin1(nome)); };
        const auto vazio = [&](const char* nome) { xml_.writeEmptyElement(QString::fromLatin1(nome)); };
        const auto atributo = [&](const char* nome, const char* valor) {
            xml_.writeAttribute(QString::fromLatin1(nome), QString::fromLatin1(valor));
        };
        inicio("office:document-content");
        atributo("office:version", "1.2");
        inicio("office:automatic-styles");
        // Numbers with two decimals and grouping; dates as dd/MM/yyyy.
        inicio("number:number-style");
        atributo("style:name", "N2");
        vazio("number:number");
        atributo("number:decimal-places", "2");
        atributo("number:min-integer-digits", "1");
        atributo("number:grouping", "true");
        xml_.writeEndElement();
        inicio("number:date-style");
        atributo("style:name", "D1");
        for (const char* parte : {"number:day", "/", "number:month", "/", "number:year"}) {
            if (parte[0] == '/') {
                xml_.writeTextElement(QStringLiteral("number:text"), QStringLiteral("/"));
            } else {
                vazio(parte);
                atributo("number:style", "long");
            }
        }
        xml_.writeEndElement();
        for (const auto& [nome, dados] : {std::pair{"ceN", "N2"}, std::pair{"ceD", "D1"}}) {
            vazio("style:style");
            atributo("style:name", nome);
            atributo("style:family", "table-cell");
            atributo("style:data-style-name", dados);
        }
        xml_.writeEndElement(); // automatic-styles
        inicio("office:body");
        inicio("office:spreadsheet");
        inicio("table:table");
        atributo("table:name", "Notas");
        // The columns of numbers and dates give their cells the style that shows them, so each
        // cell need not name it.
        for (const TipoColuna t : tipos_) {
            vazio("table:table-column");
            if (t != TipoColuna::Texto)
                atributo("table:default-cell-style-name", t == TipoColuna::Numero ? "ceN" : "ceD");
        }
        xml_.writeStartElement(nomes_ods().linha);
        for (const QString& t : titulos)
            celula_texto(t);
        xml_.writeEndElement();
    }

    void celula_texto(const QString& texto)
    {
        const NomesOds& n = nomes_ods();
        if (texto.isEmpty()) {
            xml_.writeEmptyElement(n.celula);
            return;
        }
        xml_.writeStartElement(n.celula);
        xml_.writeAttribute(n.tipo, n.texto);
        xml_.writeTextElement(n.paragrafo, texto_para_xml(texto));
        xml_.writeEndElement();
    }

    // The rows gathered so far, to the package's thread.
    void envia()
    {
        if (lote_.empty())
            return;
        if (!canal_.poe(std::move(lote_))) {
            compressao_.join();
            throw ErroComTexto(texto_nao_gravou(arquivo_, QString::fromLocal8Bit(zip_strerror(zip_))));
        }
        lote_ = {};
        lote_.reserve(linhas_por_lote);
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
            try {
                return saida->le(dados, tamanho);
            } catch (...) {
                zip_error_set(&saida->erro_, ZIP_ER_MEMORY, 0);
                return -1;
            }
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

    // Up to `tamanho` bytes of content.xml: the rows of the next batch written as XML when the
    // last batch's bytes are all taken; 0 past the document's end, -1 once cancelled.
    zip_int64_t le(void* destino, zip_uint64_t tamanho)
    {
        while (pos_ == bytes_.size()) {
            if (documento_fechado_)
                return 0;
            Lote lote;
            switch (canal_.tira(lote)) {
            case Canal::Recebido::Cancelado:
                zip_error_set(&erro_, ZIP_ER_CANCELLED, 0);
                return -1;
            case Canal::Recebido::Fim:
                xml_.writeEndDocument(); // closes the table, the body and the document
                documento_fechado_ = true;
                break;
            case Canal::Recebido::Linhas:
                for (const QVariantList& l : lote)
                    escreve_linha(l);
                break;
            }
            bytes_ = texto_.toUtf8();
            texto_.resize(0);
            pos_ = 0;
        }
        const qsizetype n = std::min(bytes_.size() - pos_, static_cast<qsizetype>(std::min<zip_uint64_t>(tamanho, 1u << 30)));
        std::memcpy(destino, bytes_.constData() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }

    void escreve_linha(const QVariantList& valores)
    {
        const NomesOds& n = nomes_ods();
        xml_.writeStartElement(n.linha);
        for (size_t i = 0; i < tipos_.size(); ++i) {
            const QVariant v = valores.value(static_cast<int>(i));
            double numero = 0;
            Dia data;
            switch (tipos_[i]) {
            case TipoColuna::Numero:
                if (!numero_de(v, numero)) {
                    xml_.writeEmptyElement(n.celula);
                } else {
                    numero_texto_.resize(0);
                    acrescenta_numero(numero_texto_, numero, '.');
                    xml_.writeEmptyElement(n.celula);
                    xml_.writeAttribute(n.tipo, n.numero);
                    xml_.writeAttribute(n.valor, QString::fromLatin1(numero_texto_));
                }
                break;
            case TipoColuna::Data:
                if (!data_de(v, data)) {
                    xml_.writeEmptyElement(n.celula);
                } else {
                    numero_texto_.resize(0);
                    acrescenta_ano(numero_texto_, data.ano);
                    numero_texto_.append('-');
                    acrescenta_dois_digitos(numero_texto_, data.mes);
                    numero_texto_.append('-');
                    acrescenta_dois_digitos(numero_texto_, data.dia);
                    xml_.writeEmptyElement(n.celula);
                    xml_.writeAttribute(n.tipo, n.data);
                    xml_.writeAttribute(n.valor_data, QString::fromLatin1(numero_texto_));
                }
                break;
            case TipoColuna::Texto:
                celula_texto(v.toString());
                break;
            }
        }
        xml_.writeEndElement();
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

    static constexpr size_t linhas_por_lote = 256;

    QString arquivo_;
    QString temporario_;
    zip_t* zip_ = nullptr;
    zip_error_t erro_;
    Canal canal_;
    Lote lote_; // the rows not yet passed on
    QByteArray manifesto_;
    // Written on the package's thread once it runs (before, by the constructor alone):
    QString texto_; // the XML not yet handed to libzip
    QXmlStreamWriter xml_{&texto_};
    QByteArray bytes_; // the XML being handed to libzip, as UTF-8
    qsizetype pos_ = 0;
    bool documento_fechado_ = false;
    QByteArray numero_texto_;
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
    saida_->linha(valores);
    ++linhas_;
}

void EscritaPlanilha::conclui()
{
    saida_->conclui();
}

} // namespace orve
