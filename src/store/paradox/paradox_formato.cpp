/*
 * Converts between the bytes of a Paradox data file and the values the program works with, and
 * builds and checks table headers. Conversions run both ways: field kinds to type codes, Unicode
 * to CP1252, and day and millisecond counts to dates. Loosely typed QVariants are narrowed to a
 * number, integer, date or moment, or refused. On reading, a file is opened, measured with
 * tamanho_do_arquivo and passed to ler_estrutura, whose field list then lets valores_de split each
 * record. For a new table, verificar_estrutura has to accept the layout before montar_cabecalho
 * lays it out. Converters report failure by returning false, while file and header problems throw
 * ErroParadox.
 */
#include "paradox_formato.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace orve {

namespace px {

// --- field types ---------------------------------------------------------------------------

quint8 codigo_tipo(TipoCampo t)
{
    switch (t) {
    case TipoCampo::Alfa: return 0x01;
    case TipoCampo::Data: return 0x02;
    case TipoCampo::Curto: return 0x03;
    case TipoCampo::Longo: return 0x04;
    case TipoCampo::Numero: return 0x06;
    case TipoCampo::Timestamp: return 0x15;
    case TipoCampo::AutoIncremento: return 0x16;
    }
    // Reached only by a value outside the cases above; 0 is not a code that tipo_do_codigo
    // accepts.
    return 0;
}

// Inverse of codigo_tipo. For an unknown code `*t` is left untouched, so the result must be tested
// before the type is used.
bool tipo_do_codigo(quint8 codigo, TipoCampo* t)
{
    switch (codigo) {
    case 0x01: *t = TipoCampo::Alfa; return true;
    case 0x02: *t = TipoCampo::Data; return true;
    case 0x03: *t = TipoCampo::Curto; return true;
    case 0x04: *t = TipoCampo::Longo; return true;
    case 0x06: *t = TipoCampo::Numero; return true;
    case 0x15: *t = TipoCampo::Timestamp; return true;
    case 0x16: *t = TipoCampo::AutoIncremento; return true;
    default: return false;
    }
}

// Only alpha fields take their width from the definition; for the other kinds `tamanho` is
// ignored. Record sizes and field positions are sums of these widths, so a changed width here
// shifts every later field of a record.
int bytes_do_campo(const DefinicaoCampo& c)
{
    switch (c.tipo) {
    case TipoCampo::Alfa: return c.tamanho;
    case TipoCampo::Curto: return 2;
    case TipoCampo::Data:
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento: return 4;
    case TipoCampo::Numero:
    case TipoCampo::Timestamp: return 8;
    }
    return 0;
}

QString nome_do_tipo(const DefinicaoCampo& c)
{
    switch (c.tipo) {
    case TipoCampo::Alfa: return QStringLiteral("alfa %1").arg(c.tamanho);
    case TipoCampo::Data: return QStringLiteral("data");
    case TipoCampo::Curto: return QStringLiteral("inteiro curto");
    case TipoCampo::Longo: return QStringLiteral("inteiro longo");
    case TipoCampo::Numero: return QStringLiteral("número");
    case TipoCampo::Timestamp: return QStringLiteral("data e hora");
    case TipoCampo::AutoIncremento: return QStringLiteral("autoincremento");
    }
    return QString();
}

// --- CP1252 --------------------------------------------------------------------------------

// Code points of bytes 0x80..0x9F; zero where CP1252 defines nothing.
constexpr std::array<char16_t, 32> cp1252_80 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up have the same number as their code point. The rest is searched
// in the table, where the index gives the byte: U+2022 stands at index 21 and becomes 0x95. Code
// points 0x80 to 0x9F are not searched and give '?'. The guard at 0x100 also keeps the table's
// zero entries from ever matching.
char byte_cp1252(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    if (u >= 0x100)
        for (size_t i = 0; i < cp1252_80.size(); ++i)
            if (cp1252_80[i] == u)
                return static_cast<char>(0x80 + i);
    return '?';
}

// Writes at most `limite` bytes of CP1252 text; returns how many were written.
int escrever_cp1252(QStringView texto, char* destino, int limite)
{
    // Neither a closing NUL nor padding is written, so a caller with a fixed-width area has to
    // clear it beforehand, as montar_cabecalho does.
    const char16_t* const c = texto.utf16();
    const qsizetype tamanho = texto.size();
    const qsizetype ate = std::min<qsizetype>(tamanho, limite);
    // Plain ASCII, the bulk of every text, in one tight loop.
    qsizetype i = 0;
    // The subtraction is unsigned, so a NUL wraps round to a huge number and fails the test
    // together with everything above 0x7F. One comparison thus stops at both the end of the text
    // and the first non-ASCII character.
    while (i < ate && c[i] - 1u < 0x7Fu) { // 1..0x7F
        destino[i] = static_cast<char>(c[i]);
        ++i;
    }
    int n = static_cast<int>(i);
    // From here input and output positions can drift apart, since a surrogate pair takes two units
    // and yields one byte. The input is therefore bounded by its own length and not by `ate`: with
    // a limit of 2, a pair followed by "ab" gives "?a".
    while (i < tamanho && n < limite) {
        const char16_t u = c[i++];
        if (u - 1u < 0x7Fu) {
            destino[n++] = static_cast<char>(u);
            continue;
        }
        if (u == 0)
            break;
        char32_t ponto = u;
        if (QChar::isHighSurrogate(u)) {
            if (i < tamanho && QChar::isLowSurrogate(c[i]))
                ++i; // one code point outside the BMP: one "?"
            // U+FFFD is absent from CP1252, so byte_cp1252 turns a pair, or a surrogate standing
            // alone, into a single '?'.
            ponto = 0xFFFD;
        } else if (QChar::isLowSurrogate(u)) {
            ponto = 0xFFFD;
        }
        destino[n++] = byte_cp1252(ponto);
    }
    return n;
}

QDate data_do_dia(qint64 dia) { return QDate::fromJulianDay(dia + juliano_dia_zero); }

QDateTime momento_do_valor(double ms)
{
    // Rounding down, not toward zero, keeps the remainder non-negative before day 0 too: -1 ms is
    // day -1 with 86399999 ms left.
    const double dias = std::floor(ms / ms_por_dia);
    const qint64 resto = std::llround(ms - dias * ms_por_dia);
    QDate d = data_do_dia(static_cast<qint64>(dias));
    // Rounding to whole milliseconds can fill up the day: 86399999.6 leaves 86400000, which QTime
    // can't represent, so the result is midnight of the next day.
    if (resto >= 86400000)
        return QDateTime(d.addDays(1), QTime(0, 0), Qt::UTC);
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(resto)), Qt::UTC);
}

// --- reading values out of a QVariant --------------------------------------------------------

bool eh_texto(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
}

// Takes a type id, not a value. Bool is not listed, so the converters below refuse true and false
// instead of reading them as 1 and 0.
bool eh_inteiro(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A value counts as empty (NULL) when it is null or a blank text.
bool vazio(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // Only a text of length zero counts as empty. One made of spaces goes on to the converters,
    // which trim it and then fail on the empty rest.
    if (eh_texto(v))
        return v.toString().isEmpty();
    return false;
}

// Text is parsed with a decimal point whatever the user's locale: "1.5" is taken and "1,5"
// refused. Infinities and NaN are refused as well. `*saida` may have been overwritten even when
// false is returned.
bool como_numero(const QVariant& v, double* saida)
{
    const int t = v.typeId();
    bool ok = false;
    if (t == QMetaType::Double || t == QMetaType::Float || eh_inteiro(t)) {
        *saida = v.toDouble(&ok);
    } else if (eh_texto(v)) {
        *saida = v.toString().trimmed().toDouble(&ok);
    }
    return ok && std::isfinite(*saida);
}

// Gives a whole number or refuses; nothing is rounded. The double 3.0 becomes 3 and 3.5 is
// refused, while the text "3.0" is refused because text must be written as an integer. The caller
// still has to check that the result fits a narrower field.
bool como_inteiro(const QVariant& v, qint64* saida)
{
    const int t = v.typeId();
    bool ok = false;
    if (eh_inteiro(t)) {
        if (t == QMetaType::ULongLong || t == QMetaType::ULong) {
            const qulonglong u = v.toULongLong(&ok);
            // An unsigned value above the signed maximum would turn negative in the cast below.
            if (!ok || u > quint64(std::numeric_limits<qint64>::max()))
                return false;
            *saida = static_cast<qint64>(u);
            return true;
        }
        *saida = v.toLongLong(&ok);
        return ok;
    }
    if (t == QMetaType::Double || t == QMetaType::Float) {
        const double d = v.toDouble();
        // The 9e15 bound lies just under 2^53 (about 9.007e15), up to which a double holds every
        // whole number exactly, and it also keeps the cast within qint64.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9e15)
            return false;
        *saida = static_cast<qint64>(d);
        return true;
    }
    if (eh_texto(v)) {
        *saida = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

// Tries the ISO form first and then day/month/year, so "2024-03-05" and "05/03/2024" both give 5
// March. When neither fits, the date returned is invalid, which callers test.
QDate data_de_texto(const QString& texto)
{
    const QString s = texto.trimmed();
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    return d;
}

bool como_data(const QVariant& v, QDate* saida)
{
    switch (v.typeId()) {
    case QMetaType::QDate: *saida = v.toDate(); break;
    // The time of day is dropped without any change of zone: the day is the one the QDateTime
    // itself shows.
    case QMetaType::QDateTime: *saida = v.toDateTime().date(); break;
    default:
        if (!eh_texto(v))
            return false;
        *saida = data_de_texto(v.toString());
    }
    return saida->isValid();
}

// Splits a moment into date and time as the value shows them, with no conversion between zones,
// because the table stores plain wall-clock time. A value that carries only a date is taken as
// midnight.
bool como_momento(const QVariant& v, QDate* data, QTime* hora)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        *data = dt.date();
        *hora = dt.time();
        break;
    }
    case QMetaType::QDate:
        *data = v.toDate();
        *hora = QTime(0, 0);
        break;
    default: {
        if (!eh_texto(v))
            return false;
        const QString s = v.toString().trimmed();
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        // Text that isn't an ISO date and time may still be a bare date, such as "05/03/2024",
        // which data_de_texto understands.
        if (dt.isValid()) {
            *data = dt.date();
            *hora = dt.time();
        } else {
            *data = data_de_texto(s);
            *hora = QTime(0, 0);
        }
    }
    }
    return data->isValid() && hora->isValid();
}

// Day number of a date (1 Jan 0001 = 1); false for dates the format can't hold.
bool dia_da_data(const QDate& d, qint32* dia)
{
    const qint64 n = d.toJulianDay() - juliano_dia_zero;
    if (n < 1 || n > std::numeric_limits<qint32>::max())
        return false;
    *dia = static_cast<qint32>(n);
    return true;
}

// --- file access ---------------------------------------------------------------------------


QString texto_erro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

// Reads exactly n bytes at pos; false on a short file or an error (errno set, 0 = short).
bool ler_em(int fd, char* destino, qint64 n, qint64 pos)
{
    // pread may deliver less than was asked, so the loop goes on with the rest. It takes its
    // position as an argument and leaves the descriptor's own offset alone.
    while (n > 0) {
        const ssize_t r = ::pread(fd, destino, static_cast<size_t>(n), static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            // Zero separates a file that ended too early from a system error; erro_leitura picks
            // its message by it. Callers must therefore pass errno on before any other call can
            // change it.
            errno = 0;
            return false;
        }
        destino += r;
        n -= r;
        pos += r;
    }
    return true;
}

// Writes exactly n bytes at pos; false on an error (errno set).
bool gravar_em(int fd, const char* dados, qint64 n, qint64 pos)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, dados, static_cast<size_t>(n), static_cast<off_t>(pos));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that makes no progress without an error would loop for ever. ENOSPC ends it and
        // gives the caller a reason to report.
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        dados += w;
        n -= w;
        pos += w;
    }
    return true;
}

[[noreturn]] void erro_leitura(const QString& caminho, int erro)
{
    if (erro == 0)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" está incompleta: o arquivo acaba antes do "
                                                  "que o cabeçalho indica.")
                                       .arg(nativo(caminho)));
    throw ErroParadox(caminho, QStringLiteral("Não foi possível ler a tabela \"%1\": %2.")
                                   .arg(nativo(caminho), texto_erro(erro)));
}

[[noreturn]] void nao_paradox(const QString& caminho, const QString& motivo)
{
    throw ErroParadox(caminho, QStringLiteral("O arquivo \"%1\" não é uma tabela Paradox: %2.")
                                   .arg(nativo(caminho), motivo));
}

[[noreturn]] void danificada(const QString& caminho, const QString& motivo)
{
    throw ErroParadox(caminho,
                      QStringLiteral("A tabela \"%1\" está danificada: %2.").arg(nativo(caminho), motivo));
}

// The descriptor returned belongs to the caller, who must close it, also when a later check on the
// file throws.
int abrir_leitura(const QString& caminho)
{
    const QByteArray nome = QFile::encodeName(caminho);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ErroParadox(caminho,
                              QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nativo(caminho)));
        erro_leitura(caminho, errno);
    }
    return fd;
}

qint64 tamanho_do_arquivo(int fd, const QString& caminho)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        erro_leitura(caminho, errno);
    // The checks that follow compare offsets with the file's size, and that size means something
    // only for a regular file.
    if (!S_ISREG(st.st_mode))
        nao_paradox(caminho, QStringLiteral("não é um arquivo comum"));
    return st.st_size;
}

// --- the header ----------------------------------------------------------------------------

int nivel_da_versao(int versao)
{
    if (versao <= 4)
        return 3;
    if (versao <= 9)
        return 4;
    if (versao <= 11)
        return 5;
    return 7;
}

// Reads and checks the header of a data file, and, when asked, walks its chain of blocks.
Leitura ler_estrutura(int fd, qint64 tamanho, const QString& caminho, bool seguir_cadeia)
{
    // The fixed part is read first because it tells how long the whole header is. Each size taken
    // from the file is checked before it serves as an offset, a divisor or a buffer length, so the
    // order of the tests below matters.
    Leitura l;
    CabecalhoParadox& c = l.cab;
    if (tamanho < inicio_campos)
        nao_paradox(caminho, QStringLiteral("o arquivo tem só %1 bytes").arg(tamanho));
    l.fixo.resize(inicio_campos);
    if (!ler_em(fd, l.fixo.data(), inicio_campos, 0))
        erro_leitura(caminho, errno);
    const char* f = l.fixo.constData();

    c.tamanho_registro = le16(f + pTamRegistro);
    c.tamanho_cabecalho = le16(f + pTamCabecalho);
    c.tipo_arquivo = static_cast<quint8>(f[pTipo]);
    const int codigo_bloco = static_cast<quint8>(f[pCodigoBloco]);
    // The size code counts kilobytes: 4 means blocks of 4096 bytes. Codes outside 1 to 32 are
    // refused further down.
    c.tamanho_bloco = codigo_bloco * 1024;
    c.registros = le32(f + pRegistros);
    c.blocos = le16(f + pBlocos);
    c.primeiro_bloco = le16(f + pPrimeiro);
    c.ultimo_bloco = le16(f + pUltimo);
    const int num_campos = le16(f + pNumCampos);
    c.ordem = static_cast<quint8>(f[pOrdem]);
    c.versao = static_cast<quint8>(f[pVersao]);
    c.nivel = nivel_da_versao(c.versao);
    c.autoincremento = static_cast<qint32>(le32(f + pAutoinc));
    c.pagina_codigo = le16(f + pPagina);

    if (c.versao < 3 || c.versao > versao_nivel7)
        nao_paradox(caminho, QStringLiteral("versão de arquivo desconhecida (%1)").arg(c.versao));
    if (c.tipo_arquivo != tipo_sem_chave && c.tipo_arquivo != tipo_com_chave)
        nao_paradox(caminho, QStringLiteral("não é um arquivo de dados (.DB)"));
    if (codigo_bloco < 1 || codigo_bloco > 32)
        nao_paradox(caminho, QStringLiteral("tamanho de bloco inválido"));
    if (num_campos < 1 || num_campos > 255 || c.tamanho_registro < 1)
        nao_paradox(caminho, QStringLiteral("número de campos inválido"));
    if (c.versao < 5)
        nao_paradox(caminho, QStringLiteral("formato anterior ao nível 4, não suportado"));
    if (le32(f + pCripto2) != 0)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" é protegida por senha.").arg(nativo(caminho)));
    // Each field has a two-byte descriptor (type code, width) after the fixed part. This makes
    // sure that all of them lie inside the header buffer the loop below reads.
    if (c.tamanho_cabecalho < inicio_campos + 2 * num_campos)
        nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
    // Error 0 makes erro_leitura report a file that ends too early.
    if (c.tamanho_cabecalho > tamanho)
        erro_leitura(caminho, 0);

    QByteArray cabecalho(c.tamanho_cabecalho, Qt::Uninitialized);
    if (!ler_em(fd, cabecalho.data(), c.tamanho_cabecalho, 0))
        erro_leitura(caminho, errno);
    const char* h = cabecalho.constData();
    const char* fim = h + cabecalho.size();

    int soma = 0;
    for (int i = 0; i < num_campos; ++i) {
        const quint8 codigo = static_cast<quint8>(h[inicio_campos + 2 * i]);
        const int bytes = static_cast<quint8>(h[inicio_campos + 2 * i + 1]);
        DefinicaoCampo d;
        if (!tipo_do_codigo(codigo, &d.tipo))
            nao_paradox(caminho, QStringLiteral("tipo de campo não suportado (%1) no campo %2").arg(codigo).arg(i + 1));
        // The width byte is kept only for alpha fields. For the other kinds it must equal the
        // fixed width of the type, which the next test verifies.
        d.tamanho = d.tipo == TipoCampo::Alfa ? bytes : 0;
        if (bytes < 1 || bytes != bytes_do_campo(d))
            nao_paradox(caminho, QStringLiteral("tamanho inválido no campo %1").arg(i + 1));
        soma += bytes;
        c.campos.push_back(d);
    }
    // valores_de finds fields by adding up widths, so the descriptors have to fill the record
    // exactly.
    if (soma != c.tamanho_registro)
        nao_paradox(caminho, QStringLiteral("o tamanho do registro não confere com os campos"));
    // Together with the record size being at least 1, this makes sure that a block holds one row
    // or more, so `por_bloco` below is never zero.
    if (c.tamanho_registro > c.tamanho_bloco - cabecalho_bloco)
        nao_paradox(caminho, QStringLiteral("o registro não cabe num bloco"));

    // Table name, field names, field numbers, sort order name.
    const char* p = h + inicio_campos + 2 * num_campos + 4 + 4 * num_campos;
    // The table name follows the descriptors and a pointer area of 4 + 4n bytes, and the room
    // reserved for it depends on the file version. A wrong size here would misplace all the field
    // names after it.
    const int area_nome = c.versao >= versao_nivel7 ? tamanho_nome_tabela_v7 : tamanho_nome_tabela;
    if (p + area_nome > fim)
        nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
    c.nome_tabela = de_cp1252(p, area_nome);
    p += area_nome;
    for (int i = 0; i < num_campos; ++i) {
        // Field names are stored one after the other, each closed by a NUL. The search is bounded
        // by the end of the header, so a list cut short is refused instead of read past the
        // buffer.
        const char* z = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(fim - p)));
        if (!z)
            nao_paradox(caminho, QStringLiteral("nomes de campo incompletos"));
        c.campos[static_cast<size_t>(i)].nome = de_cp1252(p, static_cast<int>(z - p));
        p = z + 1;
    }
    // Skips the field numbers, two bytes each. The sort order name is optional here: if the header
    // ends first, `ordenacao` stays empty.
    p += 2 * num_campos;
    if (p < fim)
        c.ordenacao = de_cp1252(p, static_cast<int>(fim - p));

    // Blocks: all of them in the file, and a chain that holds the rows the header claims.
    l.por_bloco = (c.tamanho_bloco - cabecalho_bloco) / c.tamanho_registro;
    // The product is taken in 64 bits because 65535 blocks of 32 KB come to 2147450880 bytes, and
    // a large header on top would overflow an int.
    if (c.tamanho_cabecalho + qint64(c.blocos) * c.tamanho_bloco > tamanho)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" está incompleta: o cabeçalho indica %2 blocos "
                                                  "de dados e o arquivo não tem todos.")
                                       .arg(nativo(caminho))
                                       .arg(c.blocos));
    if (c.registros > qint64(c.blocos) * l.por_bloco)
        danificada(caminho, QStringLiteral("o cabeçalho indica mais linhas do que cabem nos blocos"));
    // Without the walk, `cadeia` is empty and the row count has only been checked against the
    // capacity of the blocks.
    if (!seguir_cadeia)
        return l;

    qint64 contadas = 0;
    int bloco = c.registros > 0 || c.primeiro_bloco != 0 ? c.primeiro_bloco : 0;
    int anterior = 0;
    while (bloco != 0) {
        // Block numbers start at 1. A chain longer than the number of blocks must visit some block
        // twice, so the size test also ends a chain that loops.
        if (bloco < 1 || bloco > c.blocos || static_cast<int>(l.cadeia.size()) >= c.blocos)
            danificada(caminho, QStringLiteral("a cadeia de blocos é inválida"));
        char cb[cabecalho_bloco];
        if (!ler_em(fd, cb, cabecalho_bloco, c.tamanho_cabecalho + qint64(bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        // The block stores the offset of its last record, not a count, and the value is signed so
        // that an empty block can be expressed as minus one record. With records of 100 bytes, 300
        // means 4 rows, 0 means 1 row and -100 means none.
        const int deslocamento = static_cast<qint16>(le16(cb + 4));
        if (deslocamento < -c.tamanho_registro || (deslocamento + c.tamanho_registro) % c.tamanho_registro != 0)
            danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
        const int n = deslocamento / c.tamanho_registro + 1;
        if (n > l.por_bloco)
            danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
        l.cadeia.push_back({bloco, n});
        contadas += n;
        anterior = bloco;
        // The first two bytes of a block name the next one; 0 ends the chain.
        bloco = le16(cb);
    }
    // Also catches a header that claims rows but has no first block: the loop doesn't run and the
    // count stays 0.
    if (contadas != c.registros)
        danificada(caminho, QStringLiteral("o cabeçalho indica %1 linhas e os blocos têm %2")
                                .arg(c.registros)
                                .arg(contadas));
    if (anterior != 0 && anterior != c.ultimo_bloco)
        danificada(caminho, QStringLiteral("o último bloco não confere com o cabeçalho"));
    return l;
}

// Builds the header of an empty table in the order ler_estrutura reads it back: fixed part,
// descriptors, pointer area, table name, field names, field numbers, sort order name. A change to
// one of the two has to be matched in the other. Widths and the field count go into small fields
// unchecked, so verificar_estrutura has to accept the layout first.
QByteArray montar_cabecalho(const EstruturaTabela& e, const QString& nome_tabela)
{
    const int n = static_cast<int>(e.campos.size());
    std::vector<QByteArray> nomes;
    int tamanho_nomes = 0;
    int tamanho_registro = 0;
    for (const DefinicaoCampo& c : e.campos) {
        nomes.push_back(para_cp1252(c.nome));
        // One more byte for the closing NUL: fields "A", "BC" and "DEF" need 2 + 3 + 4 = 9 bytes.
        tamanho_nomes += static_cast<int>(nomes.back().size()) + 1;
        tamanho_registro += bytes_do_campo(c);
    }
    const QByteArray ordem = QByteArrayLiteral("ANSIINTL");
    const int necessario = inicio_campos + 2 * n + 4 + 4 * n + tamanho_nome_tabela_v7 + tamanho_nomes + 2 * n +
                           static_cast<int>(ordem.size()) + 1;
    // Rounds up to a whole number of header units; a need of one byte over a unit takes a second
    // one.
    const int tamanho = (necessario + unidade_cabecalho - 1) / unidade_cabecalho * unidade_cabecalho;

    // The zero fill is relied on below: it closes the names, pads the table name, and leaves the
    // row count, block count, chain ends and auto-increment counter at zero, which is what an
    // empty table has.
    QByteArray h(tamanho, '\0');
    char* d = h.data();
    poe16(d + pTamRegistro, static_cast<quint16>(tamanho_registro));
    poe16(d + pTamCabecalho, static_cast<quint16>(tamanho));
    d[pTipo] = static_cast<char>(tipo_sem_chave);
    d[pCodigoBloco] = static_cast<char>(codigo_bloco_4k);
    poe16(d + pNumCampos, static_cast<quint16>(n));
    poe32(d + pCripto1, 0xFF00FF00u);
    d[pOrdem] = static_cast<char>(ordem_ansiintl);
    d[pVersao] = static_cast<char>(versao_nivel7);
    poe16(d + pDesconhecido3E, 0x0F1F);
    poe16(d + pVersao2, 0x0100 | versao_nivel7);
    poe16(d + pVersao3, 0x0100 | versao_nivel7);
    poe16(d + pMaiorId, static_cast<quint16>(n + 1));
    poe16(d + pPagina, pagina_1252);

    char* p = d + inicio_campos;
    for (const DefinicaoCampo& c : e.campos) {
        *p++ = static_cast<char>(codigo_tipo(c.tipo));
        *p++ = static_cast<char>(bytes_do_campo(c));
    }
    p += 4 + 4 * n; // run-time pointers: zero on disk
    // One byte less than the area, so that a long name is cut and still ends in a NUL.
    escrever_cp1252(nome_tabela, p, tamanho_nome_tabela_v7 - 1);
    p += tamanho_nome_tabela_v7;
    for (const QByteArray& nome : nomes) {
        std::memcpy(p, nome.constData(), static_cast<size_t>(nome.size()));
        // Steps over the name and the NUL already there from the zero fill.
        p += nome.size() + 1;
    }
    for (int i = 1; i <= n; ++i) {
        poe16(p, static_cast<quint16>(i));
        p += 2;
    }
    std::memcpy(p, ordem.constData(), static_cast<size_t>(ordem.size()));
    return h;
}

// Holds a layout to the limits of the file format. Field count and alpha width stop at 255, as
// ler_estrutura demands and as the single width byte allows. The lambda throws, so the first
// problem found ends the check.
void verificar_estrutura(const EstruturaTabela& e, const QString& caminho)
{
    auto invalida = [&](const QString& motivo) {
        throw ErroParadox(caminho, QStringLiteral("Estrutura inválida para a tabela \"%1\": %2.")
                                       .arg(nativo(caminho), motivo));
    };
    if (e.campos.empty() || e.campos.size() > 255)
        invalida(QStringLiteral("número de campos"));
    int registro = 0;
    for (const DefinicaoCampo& c : e.campos) {
        if (c.tipo == TipoCampo::Alfa && (c.tamanho < 1 || c.tamanho > 255))
            invalida(QStringLiteral("largura do campo %1").arg(c.nome));
        if (c.nome.isEmpty())
            invalida(QStringLiteral("campo sem nome"));
        registro += bytes_do_campo(c);
    }
    // A record can't be split between blocks, so it has to fit in one 4 KB block beside the
    // block's own header.
    if (registro > codigo_bloco_4k * 1024 - cabecalho_bloco)
        invalida(QStringLiteral("registro maior que um bloco"));
}

// The values of one record, field by field.
QVariantList valores_de(const std::vector<DefinicaoCampo>& campos, const char* p)
{
    // `p` has to point at a full record of this layout; nothing here checks its length.
    QVariantList linha;
    linha.reserve(static_cast<qsizetype>(campos.size()));
    for (const DefinicaoCampo& campo : campos) {
        const int n = bytes_do_campo(campo);
        // Zero bytes can stand for NULL because the stored sign bit is flipped: a short integer 0
        // lies in the record as 80 00, not 00 00. An empty text has no such distinction and comes
        // back as NULL.
        if (nulo(p, n)) {
            linha.append(QVariant());
        } else {
            switch (campo.tipo) {
            case TipoCampo::Alfa: linha.append(de_cp1252(p, n)); break;
            case TipoCampo::Numero: linha.append(le_double(p)); break;
            case TipoCampo::Curto: linha.append(int(le_curto(p))); break;
            case TipoCampo::Longo:
            case TipoCampo::AutoIncremento: linha.append(int(le_longo(p))); break;
            case TipoCampo::Data: linha.append(data_do_dia(le_longo(p))); break;
            case TipoCampo::Timestamp: linha.append(momento_do_valor(le_double(p))); break;
            }
        }
        // A NULL field still takes its full width, so the pointer advances in both cases.
        p += n;
    }
    return linha;
}

} // namespace px

using namespace px;

// --- ErroParadox ---------------------------------------------------------------------------

ErroParadox::ErroParadox(QString arquivo, QString mensagem) : ErroComTexto(std::move(mensagem)), arquivo_(std::move(arquivo)) {}

// --- CP1252 --------------------------------------------------------------------------------

QByteArray para_cp1252(QStringView texto, int limite)
{
    // No UTF-16 unit yields more than one byte, so the text's length is enough room even when no
    // limit is given. The buffer is cut afterwards to what was written, which is less when there
    // are surrogate pairs or a NUL.
    const int maximo = limite < 0 ? static_cast<int>(texto.size()) : std::min<int>(limite, static_cast<int>(texto.size()));
    QByteArray saida(maximo, Qt::Uninitialized);
    saida.truncate(escrever_cp1252(texto, saida.data(), maximo));
    return saida;
}

QString de_cp1252(const char* dados, int tamanho)
{
    QString s;
    s.reserve(tamanho);
    for (int i = 0; i < tamanho; ++i) {
        const quint8 b = static_cast<quint8>(dados[i]);
        // A text that fills its field has no NUL at all; then the loop ends at `tamanho`.
        if (b == 0)
            break;
        if (b >= 0x80 && b < 0xA0 && cp1252_80[b - 0x80] != 0)
            s.append(QChar(cp1252_80[b - 0x80]));
        else
            s.append(QChar(char16_t(b)));
    }
    return s;
}

QString fora_do_cp1252(QStringView texto)
{
    QString fora;
    const char16_t* const c = texto.utf16();
    const qsizetype tamanho = texto.size();
    for (qsizetype i = 0; i < tamanho; ++i) {
        const char16_t u = c[i];
        // Settles at once the characters that CP1252 holds under their own number; a NUL fails
        // this test and ends the text just below.
        if (u - 1u < 0x7Fu || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (u == 0)
            break;
        qsizetype n = 1;
        // A complete pair is reported as one character. A surrogate standing alone gets past both
        // branches and is reported by itself.
        if (QChar::isHighSurrogate(u) && i + 1 < tamanho && QChar::isLowSurrogate(c[i + 1]))
            n = 2;
        else if (!QChar::isSurrogate(u) && byte_cp1252(u) != '?')
            continue;
        const QStringView ponto = texto.sliced(i, n);
        if (!fora.contains(ponto)) {
            if (!fora.isEmpty())
                fora += QLatin1Char(' ');
            fora += ponto;
        }
        // Skips the second half of a pair, which would otherwise be reported again as a lone
        // surrogate.
        i += n - 1;
    }
    return fora;
}

} // namespace orve
