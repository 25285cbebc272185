#pragma once
// The Paradox file format as the diskette tables' writer and reader share it: the header's
// layout and its constants, field types and sizes, the CP1252 code page, the encodings of values
// in records, and the file access both use. Internal to the store.
#include "caminho_nativo.h"
#include "paradox.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <bit>
#include <unistd.h>
#include <vector>

namespace orve::px {

// --- format constants ----------------------------------------------------------------------

constexpr int inicio_campos = 0x78;         // field descriptions in a level 4+ data file
constexpr int tamanho_nome_tabela_v7 = 261; // table name area of level 7 headers
constexpr int tamanho_nome_tabela = 79;     // ... of levels 4 and 5
constexpr int unidade_cabecalho = 0x800;    // header sizes are multiples of this
constexpr int codigo_bloco_4k = 4;          // block size code: 4 x 1 KB
constexpr int cabecalho_bloco = 6;          // next, previous, offset of the last record
constexpr quint8 versao_nivel7 = 0x0C;
constexpr quint8 tipo_sem_chave = 2;
constexpr quint8 tipo_com_chave = 0;
constexpr quint8 ordem_ansiintl = 0x62;
constexpr quint16 pagina_1252 = 1252;
constexpr qint64 juliano_dia_zero = 1721425; // Julian day number of day 0 (31 Dec 1 BC)
constexpr double ms_por_dia = 86400000.0;
constexpr int lote_blocos = 32; // new blocks gathered before one write

// Offsets in the fixed part of the header (little-endian).
enum Pos : int {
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

inline quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }
inline quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
inline void poe16(char* p, quint16 v) { qToLittleEndian<quint16>(v, p); }
inline void poe32(char* p, quint32 v) { qToLittleEndian<quint32>(v, p); }

// --- field types ---------------------------------------------------------------------------

quint8 codigo_tipo(TipoCampo t);
bool tipo_do_codigo(quint8 codigo, TipoCampo* t);
int bytes_do_campo(const DefinicaoCampo& c);
// The type as a message names it ("alfa 28", "data" ...).
QString nome_do_tipo(const DefinicaoCampo& c);

// --- CP1252 --------------------------------------------------------------------------------

// The CP1252 byte of a code point; '?' when CP1252 lacks it.
char byte_cp1252(char32_t u);
// Writes at most `limite` bytes of CP1252 text; returns how many were written.
int escrever_cp1252(QStringView texto, char* destino, int limite);

// --- value encodings -----------------------------------------------------------------------

inline void poe_curto(char* p, qint16 v) { qToBigEndian<quint16>(static_cast<quint16>(v) ^ 0x8000u, p); }
inline void poe_longo(char* p, qint32 v) { qToBigEndian<quint32>(static_cast<quint32>(v) ^ 0x80000000u, p); }

inline void poe_double(char* p, double v)
{
    if (v == 0.0)
        v = 0.0; // -0 is stored as 0
    quint64 bits = std::bit_cast<quint64>(v);
    if (bits & (quint64(1) << 63))
        bits = ~bits;
    else
        bits |= quint64(1) << 63;
    qToBigEndian<quint64>(bits, p);
}

inline bool nulo(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

inline qint16 le_curto(const char* p) { return static_cast<qint16>(qFromBigEndian<quint16>(p) ^ 0x8000u); }
inline qint32 le_longo(const char* p) { return static_cast<qint32>(qFromBigEndian<quint32>(p) ^ 0x80000000u); }

inline double le_double(const char* p)
{
    quint64 bits = qFromBigEndian<quint64>(p);
    if (bits & (quint64(1) << 63))
        bits &= ~(quint64(1) << 63);
    else
        bits = ~bits;
    return std::bit_cast<double>(bits);
}

QDate data_do_dia(qint64 dia);
QDateTime momento_do_valor(double ms);
// Day number of a date (1 Jan 0001 = 1); false for dates the format can't hold.
bool dia_da_data(const QDate& d, qint32* dia);

// --- reading values out of a QVariant --------------------------------------------------------

bool eh_texto(const QVariant& v);
bool eh_inteiro(int t);
// A value counts as empty (NULL) when it is null or a blank text.
bool vazio(const QVariant& v);
bool como_numero(const QVariant& v, double* saida);
bool como_inteiro(const QVariant& v, qint64* saida);
bool como_data(const QVariant& v, QDate* saida);
bool como_momento(const QVariant& v, QDate* data, QTime* hora);

// --- file access ---------------------------------------------------------------------------

QString texto_erro(int erro);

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
bool ler_em(int fd, char* destino, qint64 n, qint64 pos);
// Writes exactly n bytes at pos; false on an error (errno set).
bool gravar_em(int fd, const char* dados, qint64 n, qint64 pos);
[[noreturn]] void erro_leitura(const QString& caminho, int erro);
[[noreturn]] void nao_paradox(const QString& caminho, const QString& motivo);
[[noreturn]] void danificada(const QString& caminho, const QString& motivo);
// Opens a table for reading; a missing file is told as such.
int abrir_leitura(const QString& caminho);
// Size of a regular file; anything else is not a table.
qint64 tamanho_do_arquivo(int fd, const QString& caminho);

// --- the header ----------------------------------------------------------------------------

int nivel_da_versao(int versao);

// One block of the chain: its number and how many records it holds.
struct Elo {
    int bloco;
    int registros;
};

struct Leitura {
    CabecalhoParadox cab;
    QByteArray fixo; // the header's fixed part
    int por_bloco = 0;
    std::vector<Elo> cadeia;
};

// Reads and checks the header of a data file, and, when asked, walks its chain of blocks.
Leitura ler_estrutura(int fd, qint64 tamanho, const QString& caminho, bool seguir_cadeia);
// The header of an empty level-7 table of this layout.
QByteArray montar_cabecalho(const EstruturaTabela& e, const QString& nome_tabela);
// Refuses a layout the format can't hold.
void verificar_estrutura(const EstruturaTabela& e, const QString& caminho);

// The values of one record, field by field.
QVariantList valores_de(const std::vector<DefinicaoCampo>& campos, const char* p);

} // namespace orve::px
