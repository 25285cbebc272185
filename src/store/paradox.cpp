/*
 * Creates Paradox tables, reads them, and appends rows to those without a key. A file is a header
 * followed by numbered blocks linked in a chain; ler_estrutura checks both before rows are used.
 * Appending is a session: acrescentar encodes rows into a block in memory, full new blocks go out
 * in batches, and concluirAcrescimo writes the former last block, then the header that counts the
 * rows. The old header, last block and file length are kept meanwhile, so desfazer can restore
 * them. Close concludes a session still open.
 */
#include "paradox.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace orve {

namespace {

// --- format constants ----------------------------------------------------------------------

constexpr int inicio_campos = 0x78;         // field descriptions in a level 4+ data file
constexpr int tamanho_nome_tabela_v7 = 261; // table name area of level 7 headers
constexpr int tamanho_nome_tabela = 79;     // ... of levels 4 and 5
constexpr int unidade_cabecalho = 0x800;    // header sizes are multiples of this
constexpr int codigo_bloco_4k = 4;          // block size code: 4 x 1 KB
constexpr int cabecalho_bloco = 6;          // next, previous, offset of the last record
constexpr quint8 versao_nivel7 = 0x0C;
// Only this type takes new rows: Open refuses a keyed table, while the reading functions accept
// both.
constexpr quint8 tipo_sem_chave = 2;
constexpr quint8 tipo_com_chave = 0;
constexpr quint8 ordem_ansiintl = 0x62;
constexpr quint16 pagina_1252 = 1252;
constexpr qint64 juliano_dia_zero = 1721425; // Julian day number of day 0 (31 Dec 1 BC)
constexpr double ms_por_dia = 86400000.0;
constexpr int lote_blocos = 32; // new blocks gathered before one write

// Offsets in the fixed part of the header (little-endian).
enum Pos : int {
    // Each offset lies below inicio_campos, so the fixed part that ler_estrutura reads first holds
    // all of these fields.
    pTamRegistro = 0x00,
    pTamCabecalho = 0x02,
    pTipo = 0x04,
    pCodigoBloco = 0x05,
    pRegistros = 0x06,
    pBlocosUsados = 0x0A,
    pBlocos = 0x0C,
    pPrimeiro = 0x0E,
    pUltimo = 0x10,
    pNumCampos = 0x21,
    pCamposChave = 0x23,
    pCripto1 = 0x25,
    pOrdem = 0x29,
    pContador1 = 0x2D,
    pContador2 = 0x2E,
    pProtegida = 0x38,
    pVersao = 0x39,
    pMaxBlocos = 0x3A,
    pDesconhecido3E = 0x3E,
    pAutoinc = 0x49,
    pVersao2 = 0x58,
    pVersao3 = 0x5A,
    pCripto2 = 0x5C,
    pMaiorId = 0x64,
    pPagina = 0x6A,
};

// Header and block-link numbers are little-endian, unlike the field values inside records, which
// are big-endian. Mixing the two families of helpers would still compile and give wrong numbers.
quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
void poe16(char* p, quint16 v) { qToLittleEndian<quint16>(v, p); }
void poe32(char* p, quint32 v) { qToLittleEndian<quint32>(v, p); }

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
    return 0;
}

// Inverse of codigo_tipo. An unlisted code returns false and leaves *t alone, and ler_estrutura
// then rejects the whole file, since without a known type the fields after it could not be
// interpreted.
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

// Only a text field has a width of its own; the others are fixed by their type. Record size, field
// offsets and the NULL test all rest on this, so a new type must be added here and in both code
// tables together.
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

// ASCII and 0xA0..0xFF map to themselves and the rest is looked up in cp1252_80: U+20AC is entry 0
// and becomes 0x80. The table is searched only from 0x100 up, so its zero entries can't match, and
// U+0080..U+009F give "?" like any character CP1252 lacks.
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
    const char16_t* const c = texto.utf16();
    const qsizetype tamanho = texto.size();
    // One UTF-16 unit yields at most one byte, so the fast loop can use a single bound for both
    // source and destination.
    const qsizetype ate = std::min<qsizetype>(tamanho, limite);
    // Plain ASCII, the bulk of every text, in one tight loop.
    qsizetype i = 0;
    // In unsigned arithmetic 0 - 1 wraps to a huge number, so this one comparison stops at a NUL
    // as well as at anything above 0x7F.
    while (i < ate && c[i] - 1u < 0x7Fu) { // 1..0x7F
        destino[i] = static_cast<char>(c[i]);
        ++i;
    }
    int n = static_cast<int>(i);
    // Goes on from the first character the fast loop could not take. From here the two positions
    // may drift apart, because a surrogate pair uses two units and writes one byte.
    while (i < tamanho && n < limite) {
        const char16_t u = c[i++];
        if (u - 1u < 0x7Fu) {
            destino[n++] = static_cast<char>(u);
            continue;
        }
        // A NUL ends the text, since de_cp1252 stops at the first zero byte and nothing after it
        // could be read back.
        if (u == 0)
            break;
        char32_t ponto = u;
        if (QChar::isHighSurrogate(u)) {
            if (i < tamanho && QChar::isLowSurrogate(c[i]))
                ++i; // one code point outside the BMP: one "?"
            // U+FFFD is not in the table, so byte_cp1252 answers "?". The letter "a", an emoji and
            // "b" are four units and are stored as the three bytes "a?b".
            ponto = 0xFFFD;
        } else if (QChar::isLowSurrogate(u)) {
            ponto = 0xFFFD;
        }
        destino[n++] = byte_cp1252(ponto);
    }
    return n;
}

// --- value encodings -----------------------------------------------------------------------

void poe_curto(char* p, qint16 v) { qToBigEndian<quint16>(static_cast<quint16>(v) ^ 0x8000u, p); }
// Flipping the sign bit and storing big-endian makes the bytes sort in numeric order: -1 becomes
// 7F FF FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01. Only -2147483648 would come out as
// four zero bytes, which mean NULL.
void poe_longo(char* p, qint32 v) { qToBigEndian<quint32>(static_cast<quint32>(v) ^ 0x80000000u, p); }

// A positive number gets its sign bit set and a negative one has all its bits inverted, so the
// stored bytes sort in numeric order. 1.0 (3F F0 and zeros) becomes BF F0 and zeros; -1.0 (BF F0
// and zeros) becomes 40 0F followed by FF bytes. Zero is stored as 80 and seven zero bytes,
// distinct from NULL.
void poe_double(char* p, double v)
{
    // -0.0 compares equal to 0.0 but carries the sign bit, so it would be inverted into other
    // bytes. Equal numbers must encode equally because mesmo_registro compares bytes.
    if (v == 0.0)
        v = 0.0; // -0 is stored as 0
    quint64 bits = std::bit_cast<quint64>(v);
    if (bits & (quint64(1) << 63))
        bits = ~bits;
    else
        bits |= quint64(1) << 63;
    qToBigEndian<quint64>(bits, p);
}

// All bytes zero means NULL for every field type. This must be asked before decoding: le_longo
// would turn four zero bytes into -2147483648.
bool nulo(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

qint16 le_curto(const char* p) { return static_cast<qint16>(qFromBigEndian<quint16>(p) ^ 0x8000u); }
qint32 le_longo(const char* p) { return static_cast<qint32>(qFromBigEndian<quint32>(p) ^ 0x80000000u); }

// The stored top bit tells which way poe_double went: set means a positive number whose sign bit
// has to be cleared, clear means a negative one whose bits were all inverted.
double le_double(const char* p)
{
    quint64 bits = qFromBigEndian<quint64>(p);
    if (bits & (quint64(1) << 63))
        bits &= ~(quint64(1) << 63);
    else
        bits = ~bits;
    return std::bit_cast<double>(bits);
}

// Day 730120 plus 1721425 is Julian day 2451545, which is 1 January 2000.
QDate data_do_dia(qint64 dia) { return QDate::fromJulianDay(dia + juliano_dia_zero); }

QDateTime momento_do_valor(double ms)
{
    // Rounding down, not towards zero, keeps the remainder from going negative. For 63082411200000
    // the quotient is 730120.5, so the day is 730120 (1 January 2000) and the remainder 43200000
    // ms, or 12:00.
    const double dias = std::floor(ms / ms_por_dia);
    const qint64 resto = std::llround(ms - dias * ms_por_dia);
    QDate d = data_do_dia(static_cast<qint64>(dias));
    // Rounding to a whole millisecond can bring the remainder up to a full day, which QTime can't
    // represent; that moment is midnight of the following day.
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

// Bool is not in the list, so both como_numero and como_inteiro refuse it.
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
    // Only a text of length zero counts here. A text of spaces goes on to be converted, so a text
    // field stores the spaces and a number field refuses them.
    if (!v.isValid() || v.isNull())
        return true;
    if (eh_texto(v))
        return v.toString().isEmpty();
    return false;
}

// Text is read in the C locale, with a decimal point: "1.5" is accepted and "1,5" is refused.
// Infinities and NaN fail the final test even when they were parsed.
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

bool como_inteiro(const QVariant& v, qint64* saida)
{
    const int t = v.typeId();
    bool ok = false;
    if (eh_inteiro(t)) {
        // Unsigned 64-bit values get their own path because one above the qint64 maximum would
        // otherwise wrap to a negative number and might pass the range check in codificar.
        if (t == QMetaType::ULongLong || t == QMetaType::ULong) {
            const qulonglong u = v.toULongLong(&ok);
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
        // Up to 9e15, which is below 2^53, each whole number has an exact double, so the
        // conversion loses nothing. 3.0 is accepted as 3, while 3.5 is refused, not rounded.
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

// "2024-03-05" and "05/03/2024" both give 5 March 2024. A text in neither form yields an invalid
// date, which the callers test for.
QDate data_de_texto(const QString& texto)
{
    const QString s = texto.trimmed();
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    return d;
}

// A QDateTime is accepted for a date field and its time of day is dropped.
bool como_data(const QVariant& v, QDate* saida)
{
    switch (v.typeId()) {
    case QMetaType::QDate: *saida = v.toDate(); break;
    case QMetaType::QDateTime: *saida = v.toDateTime().date(); break;
    default:
        if (!eh_texto(v))
            return false;
        *saida = data_de_texto(v.toString());
    }
    return saida->isValid();
}

// Splits a value into date and time as the value itself shows them, without converting between
// time zones. A value that has only a date means midnight.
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
        // ISO text may bring a time; the dd/MM/yyyy form may not. "05/03/2024" becomes midnight of
        // that day, but "05/03/2024 10:30" matches neither form and is refused.
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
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
    // The subtraction is done in 64 bits and the range checked before narrowing, because the file
    // keeps the day in a signed 32-bit number.
    const qint64 n = d.toJulianDay() - juliano_dia_zero;
    if (n < 1 || n > std::numeric_limits<qint32>::max())
        return false;
    *dia = static_cast<qint32>(n);
    return true;
}

// --- file access ---------------------------------------------------------------------------

QString nativo(const QString& caminho) { return QDir::toNativeSeparators(caminho); }

QString texto_erro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

// Owns a file descriptor and closes it at the end of the scope, so the functions that throw
// halfway through reading or checking don't leak it. Copying is disabled because two owners would
// close the same number twice.
class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it from then on; the destructor then
    // finds -1 and does nothing.
    int soltar()
    {
        const int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// Reads exactly n bytes at pos; false on a short file or an error (errno set, 0 = short).
bool ler_em(int fd, char* destino, qint64 n, qint64 pos)
{
    // pread may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped. It takes an explicit position and does not depend on the descriptor's
    // own offset.
    while (n > 0) {
        const ssize_t r = ::pread(fd, destino, static_cast<size_t>(n), static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            // Zero bytes read is the end of the file, not an error, and leaves errno as it was.
            // Clearing it lets erro_leitura report an incomplete table instead of some stale
            // system error.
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
        // A write that makes no progress would loop forever; it is reported as a full disk so that
        // the caller has an errno to show.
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

// Turns the errno left by ler_em into a message; 0 stands for a file that ended too early. It must
// get errno before another call can change it.
[[noreturn]] void erro_leitura(const QString& caminho, int erro)
{
    if (erro == 0)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" está incompleta: o arquivo acaba antes do "
                                                  "que o cabeçalho indica.")
                                       .arg(nativo(caminho)));
    throw ErroParadox(caminho, QStringLiteral("Não foi possível ler a tabela \"%1\": %2.")
                                   .arg(nativo(caminho), texto_erro(erro)));
}

// For files whose header doesn't describe a table this code can read; danificada is for a header
// that is plausible but disagrees with the blocks.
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

// Returns an open descriptor that the caller must own, which the readers do by wrapping it in a
// Descritor at once.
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

// Asks the open descriptor, not the path, so the size belongs to the very file being read even if
// the path is replaced meanwhile. Directories and devices are refused because their size would
// mean nothing to the checks that follow.
qint64 tamanho_do_arquivo(int fd, const QString& caminho)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        erro_leitura(caminho, errno);
    if (!S_ISREG(st.st_mode))
        nao_paradox(caminho, QStringLiteral("não é um arquivo comum"));
    return st.st_size;
}

// --- the header ----------------------------------------------------------------------------

int nivel_da_versao(int versao)
{
    // Versions 5 to 9 are level 4, 10 and 11 level 5, and 12 level 7, the one montar_cabecalho
    // writes.
    if (versao <= 4)
        return 3;
    if (versao <= 9)
        return 4;
    if (versao <= 11)
        return 5;
    return 7;
}

// One block of the chain: its number and how many records it holds.
struct Elo {
    int bloco;
    int registros;
};

// The result of ler_estrutura. The raw fixed part is kept so that concluirAcrescimo can write it
// back with only the changed fields replaced. The chain stays empty unless it was asked for, and
// its order is the order of the rows, which need not be the numeric order of the blocks.
struct Leitura {
    CabecalhoParadox cab;
    QByteArray fixo; // the header's fixed part
    int por_bloco = 0;
    std::vector<Elo> cadeia;
};

// Reads and checks the header of a data file, and, when asked, walks its chain of blocks.
Leitura ler_estrutura(int fd, qint64 tamanho, const QString& caminho, bool seguir_cadeia)
{
    Leitura l;
    CabecalhoParadox& c = l.cab;
    // Too short even for the fixed part, so none of the offsets below could be read.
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

    // These tests run from the general to the particular, and each one protects the next: nothing
    // read from the header is used as a size or a count before its range is checked.
    if (c.versao < 3 || c.versao > versao_nivel7)
        nao_paradox(caminho, QStringLiteral("versão de arquivo desconhecida (%1)").arg(c.versao));
    if (c.tipo_arquivo != tipo_sem_chave && c.tipo_arquivo != tipo_com_chave)
        nao_paradox(caminho, QStringLiteral("não é um arquivo de dados (.DB)"));
    if (codigo_bloco < 1 || codigo_bloco > 32)
        nao_paradox(caminho, QStringLiteral("tamanho de bloco inválido"));
    if (num_campos < 1 || num_campos > 255 || c.tamanho_registro < 1)
        nao_paradox(caminho, QStringLiteral("número de campos inválido"));
    // Versions 3 and 4 pass the range test above and are refused here with a message of their own.
    if (c.versao < 5)
        nao_paradox(caminho, QStringLiteral("formato anterior ao nível 4, não suportado"));
    if (le32(f + pCripto2) != 0)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" é protegida por senha.").arg(nativo(caminho)));
    // Ensures that the loop over the field descriptions, two bytes per field, stays inside the
    // header buffer.
    if (c.tamanho_cabecalho < inicio_campos + 2 * num_campos)
        nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
    // Passing 0 picks the message for an incomplete file: the header claims more bytes than there
    // are.
    if (c.tamanho_cabecalho > tamanho)
        erro_leitura(caminho, 0);

    QByteArray cabecalho(c.tamanho_cabecalho, Qt::Uninitialized);
    if (!ler_em(fd, cabecalho.data(), c.tamanho_cabecalho, 0))
        erro_leitura(caminho, errno);
    const char* h = cabecalho.constData();
    const char* fim = h + cabecalho.size();

    int soma = 0;
    // Each field is described by a type byte and a width byte. For a text the width byte is its
    // size; for the other types it must equal the fixed width, or the records would be cut at the
    // wrong places.
    for (int i = 0; i < num_campos; ++i) {
        const quint8 codigo = static_cast<quint8>(h[inicio_campos + 2 * i]);
        const int bytes = static_cast<quint8>(h[inicio_campos + 2 * i + 1]);
        DefinicaoCampo d;
        if (!tipo_do_codigo(codigo, &d.tipo))
            nao_paradox(caminho, QStringLiteral("tipo de campo não suportado (%1) no campo %2").arg(codigo).arg(i + 1));
        d.tamanho = d.tipo == TipoCampo::Alfa ? bytes : 0;
        if (bytes < 1 || bytes != bytes_do_campo(d))
            nao_paradox(caminho, QStringLiteral("tamanho inválido no campo %1").arg(i + 1));
        soma += bytes;
        c.campos.push_back(d);
    }
    // Fields of 30, 4 and 8 bytes must come with a record size of 42. Rows are located by the
    // record size and values by the field widths, so the two must agree.
    if (soma != c.tamanho_registro)
        nao_paradox(caminho, QStringLiteral("o tamanho do registro não confere com os campos"));
    // Guarantees that at least one record fits in a block, so por_bloco below is never zero.
    if (c.tamanho_registro > c.tamanho_bloco - cabecalho_bloco)
        nao_paradox(caminho, QStringLiteral("o registro não cabe num bloco"));

    // Table name, field names, field numbers, sort order name.
    const char* p = h + inicio_campos + 2 * num_campos + 4 + 4 * num_campos;
    // The name area has a fixed size that depends on the level; taking the wrong one would shift
    // all the field names after it.
    const int area_nome = c.versao >= versao_nivel7 ? tamanho_nome_tabela_v7 : tamanho_nome_tabela;
    if (p + area_nome > fim)
        nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
    c.nome_tabela = de_cp1252(p, area_nome);
    p += area_nome;
    for (int i = 0; i < num_campos; ++i) {
        // Each name ends with a zero byte. The search is limited to the header, so a name without
        // its end is reported and not read past the buffer.
        const char* z = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(fim - p)));
        if (!z)
            nao_paradox(caminho, QStringLiteral("nomes de campo incompletos"));
        c.campos[static_cast<size_t>(i)].nome = de_cp1252(p, static_cast<int>(z - p));
        p = z + 1;
    }
    // The field numbers are skipped; what remains, up to its first zero byte, is the name of the
    // sort order.
    p += 2 * num_campos;
    if (p < fim)
        c.ordenacao = de_cp1252(p, static_cast<int>(fim - p));

    // Blocks: all of them in the file, and a chain that holds the rows the header claims.
    l.por_bloco = (c.tamanho_bloco - cabecalho_bloco) / c.tamanho_registro;
    // With blocks of 4096 bytes and records of 100, por_bloco is 4090 / 100 = 40. A header of 2048
    // bytes that claims 3 blocks needs a file of at least 2048 + 3 x 4096 = 14336 bytes; a longer
    // file is accepted.
    if (c.tamanho_cabecalho + qint64(c.blocos) * c.tamanho_bloco > tamanho)
        throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" está incompleta: o cabeçalho indica %2 blocos "
                                                  "de dados e o arquivo não tem todos.")
                                       .arg(nativo(caminho))
                                       .arg(c.blocos));
    if (c.registros > qint64(c.blocos) * l.por_bloco)
        danificada(caminho, QStringLiteral("o cabeçalho indica mais linhas do que cabem nos blocos"));
    if (!seguir_cadeia)
        return l;

    // Follows the links from the first block, reading just the six bytes at the head of each one,
    // and counts the records on the way to compare them with the header.
    qint64 contadas = 0;
    int bloco = c.registros > 0 || c.primeiro_bloco != 0 ? c.primeiro_bloco : 0;
    int anterior = 0;
    while (bloco != 0) {
        // Block numbers start at 1 and 0 ends the chain. A chain longer than the number of blocks
        // must have visited one twice, so this also stops a loop.
        if (bloco < 1 || bloco > c.blocos || static_cast<int>(l.cadeia.size()) >= c.blocos)
            danificada(caminho, QStringLiteral("a cadeia de blocos é inválida"));
        char cb[cabecalho_bloco];
        if (!ler_em(fd, cb, cabecalho_bloco, c.tamanho_cabecalho + qint64(bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        // The offset is signed because an empty block stores minus one record size. It must be a
        // whole number of records from there.
        const int deslocamento = static_cast<qint16>(le16(cb + 4));
        if (deslocamento < -c.tamanho_registro || (deslocamento + c.tamanho_registro) % c.tamanho_registro != 0)
            danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
        // With records of 100 bytes, offset 3900 means 40 records, 0 means one and -100 means
        // none.
        const int n = deslocamento / c.tamanho_registro + 1;
        if (n > l.por_bloco)
            danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
        l.cadeia.push_back({bloco, n});
        contadas += n;
        anterior = bloco;
        bloco = le16(cb);
    }
    // Catches blocks left out of the chain as well as a header without a first block that still
    // claims rows.
    if (contadas != c.registros)
        danificada(caminho, QStringLiteral("o cabeçalho indica %1 linhas e os blocos têm %2")
                                .arg(c.registros)
                                .arg(contadas));
    // Appending goes on from the last block, so the header and the chain must agree on which one
    // it is.
    if (anterior != 0 && anterior != c.ultimo_bloco)
        danificada(caminho, QStringLiteral("o último bloco não confere com o cabeçalho"));
    return l;
}

// Builds the whole header of an empty table: no rows, no blocks, and each field not set here left
// at zero. The structure must have passed verificar_estrutura, because the record size is narrowed
// to 16 bits and the widths to one byte.
QByteArray montar_cabecalho(const EstruturaTabela& e, const QString& nome_tabela)
{
    const int n = static_cast<int>(e.campos.size());
    std::vector<QByteArray> nomes;
    int tamanho_nomes = 0;
    int tamanho_registro = 0;
    for (const DefinicaoCampo& c : e.campos) {
        nomes.push_back(para_cp1252(c.nome));
        tamanho_nomes += static_cast<int>(nomes.back().size()) + 1;
        tamanho_registro += bytes_do_campo(c);
    }
    const QByteArray ordem = QByteArrayLiteral("ANSIINTL");
    // The sum follows the same layout that ler_estrutura walks: descriptions, pointers, table
    // name, field names with their zero bytes, field numbers, sort order. A change in one must be
    // made in the other.
    const int necessario = inicio_campos + 2 * n + 4 + 4 * n + tamanho_nome_tabela_v7 + tamanho_nomes + 2 * n +
                           static_cast<int>(ordem.size()) + 1;
    // Rounds up to a multiple of 2048: 564 bytes needed give 2048, and 3000 give 4096.
    const int tamanho = (necessario + unidade_cabecalho - 1) / unidade_cabecalho * unidade_cabecalho;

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
    // One byte less than the area, so that a long name still ends with a zero.
    escrever_cp1252(nome_tabela, p, tamanho_nome_tabela_v7 - 1);
    p += tamanho_nome_tabela_v7;
    // The zero after each name is already there from the initial fill, so only the position moves
    // past it.
    for (const QByteArray& nome : nomes) {
        std::memcpy(p, nome.constData(), static_cast<size_t>(nome.size()));
        p += nome.size() + 1;
    }
    for (int i = 1; i <= n; ++i) {
        poe16(p, static_cast<quint16>(i));
        p += 2;
    }
    std::memcpy(p, ordem.constData(), static_cast<size_t>(ordem.size()));
    return h;
}

// Runs before a file is created, so a bad structure leaves an existing file of that name
// untouched. It throws on the first problem found.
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
    // Records can't span blocks, so one record has at most 4096 - 6 = 4090 bytes in the 4 KB
    // blocks of new tables.
    if (registro > codigo_bloco_4k * 1024 - cabecalho_bloco)
        invalida(QStringLiteral("registro maior que um bloco"));
}

} // namespace

// --- ErroParadox ---------------------------------------------------------------------------

ErroParadox::ErroParadox(QString arquivo, QString mensagem) : ErroComTexto(std::move(mensagem)), arquivo_(std::move(arquivo)) {}

// --- CP1252 --------------------------------------------------------------------------------

QByteArray para_cp1252(QStringView texto, int limite)
{
    // A negative limit means no limit. The text's length in UTF-16 units is always enough room, as
    // no unit gives more than one byte; the buffer is then cut to what was written.
    const int maximo = limite < 0 ? static_cast<int>(texto.size()) : std::min<int>(limite, static_cast<int>(texto.size()));
    QByteArray saida(maximo, Qt::Uninitialized);
    saida.truncate(escrever_cp1252(texto, saida.data(), maximo));
    return saida;
}

// Reads up to the first zero byte or the full width, whichever comes first, so a text that fills
// its field needs no terminator.
QString de_cp1252(const char* dados, int tamanho)
{
    QString s;
    s.reserve(tamanho);
    for (int i = 0; i < tamanho; ++i) {
        const quint8 b = static_cast<quint8>(dados[i]);
        if (b == 0)
            break;
        // Bytes that CP1252 leaves undefined become the control character of the same number, so
        // reading never fails on them.
        if (b >= 0x80 && b < 0xA0 && cp1252_80[b - 0x80] != 0)
            s.append(QChar(cp1252_80[b - 0x80]));
        else
            s.append(QChar(char16_t(b)));
    }
    return s;
}

namespace {

// The values of one record, field by field.
QVariantList valores_de(const std::vector<DefinicaoCampo>& campos, const char* p)
{
    // The list always has one entry per field, in field order, with an invalid QVariant for NULL.
    // An empty text was stored as zero bytes, so it comes back as NULL too.
    QVariantList linha;
    linha.reserve(static_cast<qsizetype>(campos.size()));
    for (const DefinicaoCampo& campo : campos) {
        const int n = bytes_do_campo(campo);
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
        p += n;
    }
    return linha;
}

} // namespace

// --- TabelaParadox -------------------------------------------------------------------------

TabelaParadox::TabelaParadox(const EstruturaTabela& estrutura) : estrutura_(estrutura)
{
    int pos = 0;
    for (const DefinicaoCampo& c : estrutura_.campos) {
        // Offsets are worked out once because codificar needs them for every row. Fields of 4, 30
        // and 8 bytes start at 0, 4 and 34, and the record has 42 bytes.
        deslocamentos_.push_back(pos);
        pos += bytes_do_campo(c);
    }
    // The layout's own size; an open table's header has the same (its fields are checked).
    tamanho_registro_ = pos;
}

// Encodes the values the way an append would and compares the bytes, so texts are compared as cut
// and converted for the file, not as given. Values that can't be encoded never match.
bool TabelaParadox::mesmo_registro(const QVariantList& valores, QByteArrayView registro) const
{
    if (registro.size() != tamanho_registro_)
        return false;
    qint32 autoinc = 0;
    // The autoincrement number is taken from the record itself, so that a row equal in everything
    // else still counts as the same.
    for (size_t i = 0; i < estrutura_.campos.size(); ++i)
        if (estrutura_.campos[i].tipo == TipoCampo::AutoIncremento)
            autoinc = le_longo(registro.data() + deslocamentos_[i]);
    QByteArray feito(tamanho_registro_, Qt::Uninitialized);
    return codificar(valores, feito.data(), autoinc).isEmpty() && QByteArrayView(feito) == registro;
}

QVariantList TabelaParadox::valores_do_registro(QByteArrayView registro) const
{
    // A record of another size would be cut at the wrong offsets, so it gives an empty list.
    if (registro.size() != tamanho_registro_)
        return {};
    return valores_de(estrutura_.campos, registro.data());
}

TabelaParadox::~TabelaParadox()
{
    // A destructor must not let an exception out, or the program would terminate, so a failure to
    // save pending rows is swallowed here. A caller that needs to know calls Close itself.
    try {
        Close();
    } catch (const ErroParadox&) {
        // Closing could not conclude the session; it was undone, the file is as before.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void TabelaParadox::falhar(const QString& mensagem) const
{
    throw ErroParadox(caminho_, mensagem);
}

void TabelaParadox::setTableName(const QString& caminho)
{
    // Closing comes first because pending rows belong to the old file. If it throws, the path is
    // not changed.
    Close();
    caminho_ = caminho;
}

// Prepares a table for appending: the file must be writable, keyless, unprotected and match
// estrutura_ field by field. Everything is checked on a local descriptor, so a refusal closes the
// file and leaves this object without one. Calling it on an open table does nothing.
void TabelaParadox::Open()
{
    if (Active())
        return;
    if (caminho_.isEmpty())
        falhar(QStringLiteral("Nenhum arquivo foi indicado para a tabela %1.").arg(estrutura_.nome));
    const QString nome = nativo(caminho_);
    const QFileInfo info(caminho_);
    if (!info.exists())
        falhar(QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nome));
    if (!info.isFile())
        nao_paradox(caminho_, QStringLiteral("não é um arquivo comum"));
    // A file marked read-only (no write bit in its mode) is refused even where the process
    // could write it anyway, as root can.
    const QFileDevice::Permissions escrita =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(info.permissions() & escrita))
        falhar(QStringLiteral("A tabela \"%1\" é somente leitura.").arg(nome));

    // Opened for reading and writing from the start, so a lack of permission shows up here and not
    // after rows have been taken.
    Descritor fd(::open(QFile::encodeName(caminho_).constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        const int erro = errno;
        if (erro == EACCES || erro == EROFS || erro == EPERM)
            falhar(QStringLiteral("A tabela \"%1\" é somente leitura (%2).").arg(nome, texto_erro(erro)));
        if (erro == ENOENT)
            falhar(QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nome));
        falhar(QStringLiteral("Não foi possível abrir a tabela \"%1\": %2.").arg(nome, texto_erro(erro)));
    }
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho_);
    // The chain is followed in full although only its ends are kept: appending to a table that is
    // already inconsistent would bury the damage under new rows.
    Leitura l = ler_estrutura(fd.get(), tamanho, caminho_, true);
    const CabecalhoParadox& c = l.cab;

    // Rows go to the end in the order they arrive, which a table sorted by its key could not
    // accept.
    if (c.tipo_arquivo != tipo_sem_chave)
        falhar(QStringLiteral("A tabela \"%1\" tem chave primária; só tabelas sem chave recebem linhas.").arg(nome));
    if (static_cast<quint8>(l.fixo[pProtegida]) != 0)
        falhar(QStringLiteral("A tabela \"%1\" é somente leitura (protegida contra gravação).").arg(nome));

    auto diferente = [&](const QString& motivo) {
        falhar(QStringLiteral("A tabela \"%1\" não tem a estrutura da tabela %2: %3.")
                   .arg(nome, estrutura_.nome, motivo));
    };
    if (c.campos.size() != estrutura_.campos.size())
        diferente(QStringLiteral("tem %1 campos em vez de %2").arg(c.campos.size()).arg(estrutura_.campos.size()));
    // Order, type and text width must all match because codificar writes by position, using the
    // offsets of estrutura_. Names are compared without regard to case.
    for (size_t i = 0; i < c.campos.size(); ++i) {
        const DefinicaoCampo& achado = c.campos[i];
        const DefinicaoCampo& esperado = estrutura_.campos[i];
        if (achado.nome.compare(esperado.nome, Qt::CaseInsensitive) != 0 || achado.tipo != esperado.tipo ||
            (achado.tipo == TipoCampo::Alfa && achado.tamanho != esperado.tamanho))
            diferente(QStringLiteral("o campo %1 é %2 (%3) em vez de %4 (%5)")
                          .arg(i + 1)
                          .arg(achado.nome, nome_do_tipo(achado), esperado.nome, nome_do_tipo(esperado)));
    }

    tamanho_cabecalho_ = c.tamanho_cabecalho;
    tamanho_registro_ = c.tamanho_registro;
    tamanho_bloco_ = c.tamanho_bloco;
    por_bloco_ = l.por_bloco;
    registros_ = c.registros;
    blocos_ = c.blocos;
    // Both ends stay 0 when the chain is empty; iniciarAcrescimo then loads no block and the first
    // row creates one.
    primeiro_bloco_ = l.cadeia.empty() ? 0 : l.cadeia.front().bloco;
    ultimo_bloco_ = l.cadeia.empty() ? 0 : l.cadeia.back().bloco;
    autoinc_ = c.autoincremento;
    tamanho_arquivo_ = tamanho;
    cabecalho_fixo_ = l.fixo;
    // The descriptor is released last, after all the steps that can throw.
    fd_ = fd.soltar();
}

// Concludes a pending session before closing. The descriptor is closed on failure too, so after an
// exception the table is closed and its pending rows are gone.
void TabelaParadox::Close()
{
    if (!Active())
        return;
    try {
        concluirAcrescimo();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    ::close(fd_);
    fd_ = -1;
}

void TabelaParadox::iniciarAcrescimo()
{
    // acrescentar calls this by itself for the first row, so an explicit call is optional and a
    // repeated one harmless.
    if (sessao_ativa_)
        return;
    if (!Active())
        falhar(QStringLiteral("A tabela \"%1\" não está aberta.").arg(nativo(caminho_)));

    // A primary index beside the table belongs to another table: remove it.
    const QFileInfo info(caminho_);
    QDir pasta = info.absoluteDir();
    const QString base = info.completeBaseName();
    const QStringList vizinhos = pasta.entryList(QDir::Files | QDir::Hidden);
    for (const QString& vizinho : vizinhos) {
        const QFileInfo v(vizinho);
        if (v.suffix().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0 &&
            v.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 && !pasta.remove(vizinho))
            falhar(QStringLiteral("Não foi possível apagar o índice \"%1\" da tabela \"%2\".")
                       .arg(nativo(pasta.filePath(vizinho)), nativo(caminho_)));
    }

    // Must come before the fields below are set, since it resets them all.
    limparSessao();
    autoinc_sessao_ = autoinc_;
    // New blocks are numbered after all those the header counts, even ones outside the chain, so
    // no existing block is reused.
    proximo_numero_ = blocos_ + 1;
    registro_.resize(tamanho_registro_);
    if (ultimo_bloco_ != 0) {
        // The former last block goes on taking rows; it is written back only when concluding.
        antigo_ultimo_.resize(tamanho_bloco_);
        if (!ler_em(fd_, antigo_ultimo_.data(), tamanho_bloco_,
                    tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_))
            erro_leitura(caminho_, errno);
        // Two copies of the last block from here on: bloco_ takes the new rows, while
        // antigo_ultimo_ keeps the original bytes for desfazer.
        bloco_ = antigo_ultimo_;
        bloco_numero_ = ultimo_bloco_;
        // The same formula as in ler_estrutura: with records of 100 bytes, offset 1900 means 20
        // records are there and the next row is the 21st.
        bloco_registros_ = static_cast<qint16>(le16(bloco_.constData() + 4)) / tamanho_registro_ + 1;
        bloco_existente_ = true;
    }
    lote_.reserve(static_cast<size_t>(lote_blocos) * static_cast<size_t>(tamanho_bloco_));
    sessao_ativa_ = true;
}

// Forgets the session without touching the file. After a failure it must run only after desfazer,
// which needs antigo_ultimo_ and the two flags cleared here.
void TabelaParadox::limparSessao()
{
    sessao_ativa_ = false;
    pendentes_ = 0;
    autoinc_sessao_ = autoinc_;
    bloco_.clear();
    bloco_numero_ = 0;
    bloco_registros_ = 0;
    bloco_existente_ = false;
    antigo_ultimo_.clear();
    antigo_alterado_.clear();
    lote_.clear();
    lote_primeiro_ = 0;
    proximo_numero_ = 0;
    primeiro_novo_ = 0;
    antigo_escrito_ = false;
    cabecalho_tocado_ = false;
}

// Fills `registro`, which must have tamanho_registro_ bytes, and returns an empty text, or the
// reason for a refusal. After a refusal the buffer is only partly filled and must not be used.
QString TabelaParadox::codificar(const QVariantList& valores, char* registro, qint32 autoinc) const
{
    static const QVariant ausente;
    static const QMetaType tipo_texto = QMetaType::fromType<QString>();
    static const QMetaType tipo_data = QMetaType::fromType<QDate>();
    static const QMetaType tipo_double = QMetaType::fromType<double>();
    // Starting from zeros makes each field NULL until written, so an empty value is handled by
    // just going on to the next field. It also pads short texts.
    std::memset(registro, 0, static_cast<size_t>(tamanho_registro_));
    for (size_t i = 0; i < estrutura_.campos.size(); ++i) {
        const DefinicaoCampo& c = estrutura_.campos[i];
        char* p = registro + deslocamentos_[i];
        // A value given for this column is ignored, but it keeps its place in the list: the values
        // after it are still matched by position.
        if (c.tipo == TipoCampo::AutoIncremento) {
            poe_longo(p, autoinc);
            continue;
        }
        const qsizetype indice = static_cast<qsizetype>(i);
        // A list shorter than the structure leaves the remaining fields NULL.
        const QVariant& v = indice < valores.size() ? valores.at(indice) : ausente;
        // The variant's own null flag and type, read inline: this runs for every field of
        // every row, and QVariant::isNull and metaType are calls into the library.
        const QVariant::DataPtr& dv = v.data_ptr();
        if (dv.is_null || dv.typeInterface() == nullptr)
            continue;
        // A variant that holds a null pointer doesn't have the null flag set, so this kind needs
        // the full isNull call.
        const QMetaType tipo = dv.type();
        if ((tipo.flags() & QMetaType::IsPointer) && v.isNull())
            continue;
        // The types the live tables hand over (text, date, double) are read in place.
        const void* dado = dv.storage();
        if (tipo == tipo_texto ? static_cast<const QString*>(dado)->isEmpty()
                               : tipo != tipo_data && tipo != tipo_double && vazio(v))
            continue;
        auto recusa = [&](const QString& motivo) {
            return QStringLiteral("campo %1: %2").arg(c.nome, motivo);
        };
        switch (c.tipo) {
        case TipoCampo::Alfa:
            if (tipo == tipo_texto) {
                // A text longer than the field is cut without an error: 12 characters in a field
                // of 10 keep the first 10.
                escrever_cp1252(*static_cast<const QString*>(dado), p, c.tamanho);
                break;
            }
            if (!v.canConvert<QString>())
                return recusa(QStringLiteral("valor não é texto"));
            escrever_cp1252(v.toString(), p, c.tamanho);
            break;
        case TipoCampo::Numero: {
            double d = 0;
            if (tipo == tipo_double) {
                d = *static_cast<const double*>(dado);
                if (!std::isfinite(d))
                    return recusa(QStringLiteral("\"%1\" não é um número").arg(d));
            } else if (!como_numero(v, &d)) {
                return recusa(QStringLiteral("\"%1\" não é um número").arg(v.toString()));
            }
            poe_double(p, d);
            break;
        }
        case TipoCampo::Curto:
        case TipoCampo::Longo: {
            qint64 n = 0;
            const bool curto = c.tipo == TipoCampo::Curto;
            // The lowest value of each width is the format's NULL and can't be stored.
            const qint64 minimo = curto ? -32767 : -2147483647;
            const qint64 maximo = curto ? 32767 : 2147483647;
            if (!como_inteiro(v, &n) || n < minimo || n > maximo)
                return recusa(QStringLiteral("\"%1\" não é um inteiro entre %2 e %3").arg(v.toString()).arg(minimo).arg(maximo));
            curto ? poe_curto(p, static_cast<qint16>(n)) : poe_longo(p, static_cast<qint32>(n));
            break;
        }
        case TipoCampo::Data: {
            QDate d;
            qint32 dia = 0;
            if (tipo == tipo_data)
                d = *static_cast<const QDate*>(dado);
            else if (!como_data(v, &d))
                d = QDate();
            if (!dia_da_data(d, &dia))
                return recusa(QStringLiteral("\"%1\" não é uma data").arg(v.toString()));
            poe_longo(p, dia);
            break;
        }
        case TipoCampo::Timestamp: {
            QDate d;
            int ms = 0;
            qint32 dia = 0;
            if (tipo == tipo_data) {
                d = *static_cast<const QDate*>(dado); // a date: midnight
            } else {
                QTime t;
                if (!como_momento(v, &d, &t))
                    d = QDate();
                else
                    ms = t.msecsSinceStartOfDay();
            }
            if (!dia_da_data(d, &dia))
                return recusa(QStringLiteral("\"%1\" não é uma data e hora").arg(v.toString()));
            // The sum is made in double because it far exceeds 32 bits: noon of 1 January 2000 is
            // 730120 x 86400000 + 43200000 = 63082411200000.
            poe_double(p, dia * ms_por_dia + ms);
            break;
        }
        case TipoCampo::AutoIncremento:
            break;
        }
    }
    return QString();
}

// Adds one row to the session, starting it if needed. False means this row was refused and the
// rows before it still stand; an exception means that writing failed and the whole session was
// undone. `motivo` may be null.
bool TabelaParadox::acrescentar(const QVariantList& valores, QString* motivo)
{
    if (!sessao_ativa_)
        iniciarAcrescimo();
    // Tested before adding 1, which would overflow a signed number.
    if (autoinc_sessao_ == std::numeric_limits<qint32>::max()) {
        if (motivo)
            *motivo = QStringLiteral("o contador de autoincremento chegou ao limite");
        return false;
    }
    // The row is encoded into a scratch buffer first, so a refused one uses up neither a block nor
    // a number. The number is the last one used plus 1: after 120 comes 121.
    const QString erro = codificar(valores, registro_.data(), autoinc_sessao_ + 1);
    if (!erro.isEmpty()) {
        if (motivo)
            *motivo = erro;
        return false;
    }
    try {
        // A new block is opened only when a row is ready to go in, so the session never ends with
        // an empty one.
        if (bloco_numero_ == 0 || bloco_registros_ == por_bloco_)
            novoBloco();
    } catch (const ErroParadox& e) {
        // Always throws, so the copy below never runs on a block that could not be opened.
        desfazerELancar(e);
    }
    // Records follow the six-byte block header: with 100 bytes each, the third one (two already
    // there) starts at 6 + 2 x 100 = 206.
    std::memcpy(bloco_.data() + cabecalho_bloco + bloco_registros_ * tamanho_registro_, registro_.constData(),
                static_cast<size_t>(tamanho_registro_));
    ++bloco_registros_;
    ++pendentes_;
    ++autoinc_sessao_;
    return true;
}

// Closes the current block, if there is one, and starts the next. Closing has to wait until now
// because the old block stores the number of its successor.
void TabelaParadox::novoBloco()
{
    // Links are 16-bit numbers, so 65535 is the last block. The exception makes acrescentar undo
    // the whole session, not just this row.
    if (proximo_numero_ > 0xFFFF)
        falhar(QStringLiteral("A tabela \"%1\" chegou ao limite de blocos do formato.").arg(nativo(caminho_)));
    const int numero = proximo_numero_++;
    const int anterior = bloco_numero_;
    if (anterior != 0)
        encerrarBloco(numero);
    bloco_.fill('\0', tamanho_bloco_);
    // Only the link to the previous block is known now; the next link and the record offset are
    // filled in by encerrarBloco.
    poe16(bloco_.data() + 2, static_cast<quint16>(anterior));
    bloco_numero_ = numero;
    bloco_registros_ = 0;
    bloco_existente_ = false;
    // Remembered for a table that had no blocks: the header's first block will be this one.
    if (primeiro_novo_ == 0)
        primeiro_novo_ = numero;
}

// Completes the block's header and puts the block aside for writing. `proximo` is the number of
// the next block, or 0 for the last of the chain.
void TabelaParadox::encerrarBloco(int proximo)
{
    char* b = bloco_.data();
    poe16(b, static_cast<quint16>(proximo));
    // The position of the last record, not the count: 40 records of 100 bytes give 39 x 100 =
    // 3900.
    poe16(b + 4, static_cast<quint16>(static_cast<qint16>((bloco_registros_ - 1) * tamanho_registro_)));
    // The block that was in the file before the session is only kept in memory. Its place in the
    // file is overwritten by concluirAcrescimo, so until then the old rows stay as they were.
    if (bloco_existente_) {
        antigo_alterado_ = bloco_;
        return;
    }
    // A batch is written in one piece, so its blocks must be consecutive. They are, because new
    // blocks are numbered in sequence and the old last block never enters the batch.
    if (lote_.empty())
        lote_primeiro_ = bloco_numero_;
    lote_.insert(lote_.end(), bloco_.cbegin(), bloco_.cend());
    if (lote_.size() >= static_cast<size_t>(lote_blocos) * static_cast<size_t>(tamanho_bloco_))
        descarregar();
}

void TabelaParadox::descarregar()
{
    if (lote_.empty())
        return;
    // Block 1 starts right after the header: with a header of 2048 bytes and blocks of 4096, a
    // batch starting at block 3 goes to 2048 + 2 x 4096 = 10240.
    const qint64 posicao = tamanho_cabecalho_ + qint64(lote_primeiro_ - 1) * tamanho_bloco_;
    escrever(lote_.data(), static_cast<qint64>(lote_.size()), posicao);
    lote_.clear(); // keeps its capacity
}

void TabelaParadox::escrever(const char* dados, qint64 tamanho, qint64 posicao)
{
    if (!gravar_em(fd_, dados, tamanho, posicao))
        falhar(QStringLiteral("Não foi possível gravar na tabela \"%1\": %2.").arg(nativo(caminho_), texto_erro(errno)));
}

void TabelaParadox::sincronizar()
{
    // Waits until the data is on the device. concluirAcrescimo depends on this to keep the blocks
    // ahead of the header.
    if (::fdatasync(fd_) != 0)
        falhar(QStringLiteral("Não foi possível gravar na tabela \"%1\": %2.").arg(nativo(caminho_), texto_erro(errno)));
}

// Makes the session's rows part of the table: remaining new blocks, the old last block, a sync,
// the header, another sync. The members are updated only after all of that succeeded, so on a
// failure they still describe the file to be restored.
void TabelaParadox::concluirAcrescimo()
{
    if (!sessao_ativa_)
        return;
    // Without rows no block was written either, so there is nothing to sync and the header stays
    // as it is.
    if (pendentes_ == 0) {
        limparSessao();
        return;
    }
    const int ultimo = bloco_numero_;
    // The header is changed in a copy, because desfazer needs the original in cabecalho_fixo_.
    QByteArray fixo = cabecalho_fixo_;
    try {
        encerrarBloco(0);
        descarregar();
        if (!antigo_alterado_.isEmpty()) {
            // Set before the write, not after, so that a write that fails halfway is also
            // restored. The same holds for cabecalho_tocado_ below.
            antigo_escrito_ = true;
            escrever(antigo_alterado_.constData(), antigo_alterado_.size(),
                     tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_);
        }
        // Data first, on the medium; then the header that counts it.
        sincronizar();

        // proximo_numero_ is the first unused number, so this is the count of all blocks, old and
        // new. If the rows fitted in the old last block it equals blocos_.
        const int blocos = proximo_numero_ - 1;
        const int primeiro = primeiro_bloco_ != 0 ? primeiro_bloco_ : primeiro_novo_;
        char* f = fixo.data();
        poe32(f + pRegistros, static_cast<quint32>(registros_ + pendentes_));
        poe16(f + pBlocosUsados, static_cast<quint16>(blocos));
        poe16(f + pBlocos, static_cast<quint16>(blocos));
        poe16(f + pPrimeiro, static_cast<quint16>(primeiro));
        poe16(f + pUltimo, static_cast<quint16>(ultimo));
        poe16(f + pMaxBlocos, static_cast<quint16>(blocos));
        // The header keeps the last number given out, not the next one, which is how
        // iniciarAcrescimo takes it up again.
        poe32(f + pAutoinc, static_cast<quint32>(autoinc_sessao_));
        // An 8-bit counter that wraps: after 255 comes 0.
        f[pContador1] = static_cast<char>(static_cast<quint8>(f[pContador1]) + 1);
        cabecalho_tocado_ = true;
        escrever(fixo.constData(), fixo.size(), 0);
        sincronizar();

        registros_ += pendentes_;
        blocos_ = blocos;
        primeiro_bloco_ = primeiro;
        ultimo_bloco_ = ultimo;
        autoinc_ = autoinc_sessao_;
        // The file may already have been longer than its blocks, in which case its length did not
        // change. desfazer cuts the file to this length in a later session.
        tamanho_arquivo_ = std::max(tamanho_arquivo_, tamanho_cabecalho_ + qint64(blocos) * tamanho_bloco_);
        cabecalho_fixo_ = fixo;
    } catch (const ErroParadox& e) {
        desfazerELancar(e);
    }
    limparSessao();
}

// Drops the session's rows, including batches already written to the file. The table stays open
// and the next acrescentar starts a new session.
void TabelaParadox::abandonarAcrescimo()
{
    if (!sessao_ativa_)
        return;
    desfazer();
    limparSessao();
}

// Restores the file, then always throws: the original error if that worked, or the same message
// with a warning if it didn't. The outcome is kept in a variable because the session must be
// cleared before throwing.
void TabelaParadox::desfazerELancar(const ErroParadox& erro)
{
    const bool desfeito = desfazer();
    limparSessao();
    if (desfeito)
        throw erro;
    throw ErroParadox(erro.arquivo(), erro.mensagem() +
                                          QStringLiteral(" Não foi possível desfazer a gravação; a tabela pode ter ficado danificada."));
}

// Puts back the saved bytes and the length of the file, as far as the session changed them; false
// when a step failed.
bool TabelaParadox::desfazer()
{
    // Nothing the header counted has been touched unless these flags say so; new blocks lie
    // past the former end of the file.
    bool ok = true;
    // In each step the call stands before "&& ok", so a failure doesn't stop the following steps
    // from being tried.
    if (cabecalho_tocado_)
        ok = gravar_em(fd_, cabecalho_fixo_.constData(), cabecalho_fixo_.size(), 0) && ok;
    if (antigo_escrito_)
        ok = gravar_em(fd_, antigo_ultimo_.constData(), antigo_ultimo_.size(),
                       tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_) &&
             ok;
    // Cuts off the new blocks that went past the former length, whether or not the session got as
    // far as the header.
    ok = ::ftruncate(fd_, static_cast<off_t>(tamanho_arquivo_)) == 0 && ok;
    ok = ::fsync(fd_) == 0 && ok;
    return ok;
}

// --- creating and reading whole tables -----------------------------------------------------

void TabelaParadox::criar(const QString& caminho, const EstruturaTabela& estrutura)
{
    // Must come before the open below, whose O_TRUNC empties an existing file of that name.
    verificar_estrutura(estrutura, caminho);
    const QByteArray cabecalho = montar_cabecalho(estrutura, QFileInfo(caminho).completeBaseName());
    Descritor fd(::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    auto falha = [&](int erro) {
        throw ErroParadox(caminho, QStringLiteral("Não foi possível criar a tabela \"%1\": %2.")
                                       .arg(nativo(caminho), texto_erro(erro)));
    };
    if (fd.get() < 0)
        falha(errno);
    // errno is saved before the removal, which could change it. Removing the file avoids leaving
    // half a header that could not be opened later.
    if (!gravar_em(fd.get(), cabecalho.constData(), cabecalho.size(), 0) || ::fsync(fd.get()) != 0) {
        const int erro = errno;
        QFile::remove(caminho);
        falha(erro);
    }
}

// Checks the header and that the file is long enough for its blocks, but doesn't follow the chain,
// so the row count is the header's claim and is not verified.
CabecalhoParadox TabelaParadox::ler_cabecalho(const QString& caminho)
{
    Descritor fd(abrir_leitura(caminho));
    return ler_estrutura(fd.get(), tamanho_do_arquivo(fd.get(), caminho), caminho, false).cab;
}

// Hands over the records undecoded, one call of `visita` per block with the first record and how
// many follow. The pointer is good only during the call, as the buffer is reused. A block without
// records is passed on with a count of 0.
CabecalhoParadox TabelaParadox::percorre_registros(const QString& caminho, const VisitaRegistros& visita)
{
    Descritor fd(abrir_leitura(caminho));
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho);
    const Leitura l = ler_estrutura(fd.get(), tamanho, caminho, true);
    const CabecalhoParadox& c = l.cab;
    // Runs of consecutive blocks of the chain are read together, up to a piece of this size.
    constexpr int blocos_por_leitura = 64;
    // For blocks of 4 KB this is 256 KB; for the largest accepted, 32 KB, it is 2 MB.
    QByteArray pedaco(c.tamanho_bloco * blocos_por_leitura, Qt::Uninitialized);
    for (size_t i = 0; i < l.cadeia.size();) {
        size_t fim = i + 1;
        // Extends the run while the next block in the chain is also the next one in the file. A
        // chain of 1, 2, 3, 7, 8 takes two reads, of three and of two blocks.
        while (fim < l.cadeia.size() && fim - i < blocos_por_leitura && l.cadeia[fim].bloco == l.cadeia[fim - 1].bloco + 1)
            ++fim;
        const int blocos = static_cast<int>(fim - i);
        if (!ler_em(fd.get(), pedaco.data(), qint64(blocos) * c.tamanho_bloco,
                    c.tamanho_cabecalho + qint64(l.cadeia[i].bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        for (int b = 0; b < blocos; ++b)
            visita(pedaco.constData() + qint64(b) * c.tamanho_bloco + cabecalho_bloco, l.cadeia[i + static_cast<size_t>(b)].registros);
        i = fim;
    }
    return c;
}

// Decodes the whole table into memory, in chain order. For large tables percorre_registros avoids
// holding all the rows at once.
ConteudoParadox TabelaParadox::ler(const QString& caminho)
{
    Descritor fd(abrir_leitura(caminho));
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho);
    Leitura l = ler_estrutura(fd.get(), tamanho, caminho, true);
    ConteudoParadox conteudo;
    conteudo.cabecalho = l.cab;
    const CabecalhoParadox& c = conteudo.cabecalho;
    // The reservation is bounded: ler_estrutura has checked that the count fits in the blocks, and
    // the blocks in the file.
    conteudo.linhas.reserve(static_cast<size_t>(c.registros));

    QByteArray bloco(c.tamanho_bloco, Qt::Uninitialized);
    for (const Elo& elo : l.cadeia) {
        if (!ler_em(fd.get(), bloco.data(), c.tamanho_bloco,
                    c.tamanho_cabecalho + qint64(elo.bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        for (int r = 0; r < elo.registros; ++r) {
            conteudo.linhas.push_back(valores_de(c.campos, bloco.constData() + cabecalho_bloco + r * c.tamanho_registro));
        }
    }
    return conteudo;
}

// --- what CP1252 lacks ------------------------------------------------------------------------

QString fora_do_cp1252(QStringView texto)
{
    // Collects each character that escrever_cp1252 would replace with "?", once, in order of
    // appearance and separated by spaces. An empty result means that nothing would be lost to the
    // encoding.
    QString fora;
    const char16_t* const c = texto.utf16();
    const qsizetype tamanho = texto.size();
    for (qsizetype i = 0; i < tamanho; ++i) {
        const char16_t u = c[i];
        if (u - 1u < 0x7Fu || (u >= 0xA0 && u <= 0xFF))
            continue;
        // The writer stops at a NUL, so what follows is not reported.
        if (u == 0)
            break;
        qsizetype n = 1;
        // A surrogate pair is reported as one character. A surrogate without its partner is
        // reported too, since the writer turns it into "?". A real "?" is ASCII and was passed
        // over above, so here that answer can only mean a missing character.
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
