#pragma once
// The diskette tables: our own writer and reader of Paradox data files (.DB).
//
// What we write: level 7, non-keyed (no .PX), code page 1252 with the "ANSIINTL" sort order,
// 4 KB data blocks, a 2 KB header. The header's auto-increment counter holds the last value
// given to a row. In the records, alpha fields are CP1252 text padded with NULs and cut to the
// field width in bytes (a character that CP1252 lacks is written as "?"); numbers, dates,
// timestamps and integers are big-endian with the sign bit flipped (negative numbers have every
// bit flipped); a field of all zero bytes is NULL. Dates count days with 1 Jan 0001 as day 1;
// timestamps are milliseconds from the start of day 0 of that count.
//
// Appending is a streaming write: rows fill whole 4 KB blocks, which go to the file in large
// sequential writes; the header is rewritten once, when the append session is concluded, and
// only after the data blocks are on the medium. A failure puts the file back as it was.
#include "erros.h"
#include "estrutura_tabelas.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace orve {

// A failure on a Paradox table: the file is missing, unreadable, not a Paradox table, of a
// layout other than the expected one, read-only, damaged, or a write to it failed. The message
// is Portuguese and names the file.
class ErroParadox : public ErroComTexto {
public:
    ErroParadox(QString arquivo, QString mensagem);
    const QString& arquivo() const { return arquivo_; }

private:
    QString arquivo_;
};

// CP1252 conversions used for field names and alpha values.
// Unicode to CP1252, cut to `limite` bytes (no cut when negative). A code point that CP1252
// lacks (a surrogate pair counts as one) becomes '?'. The text ends at a NUL character.
QByteArray para_cp1252(QStringView texto, int limite = -1);
// CP1252 to Unicode, up to the first NUL. The five bytes CP1252 leaves undefined map to the
// code points of the same number.
QString de_cp1252(const char* dados, int tamanho);
// The characters of `texto` that CP1252 lacks (each written as "?"), each once, in the order
// they first appear, separated by blanks; empty when the text goes as it is. The text ends
// at a NUL character, as for para_cp1252.
QString fora_do_cp1252(QStringView texto);

// What a table's header says, as read back from a file.
struct CabecalhoParadox {
    int versao = 0;          // file version id (0x0C for level 7)
    int nivel = 0;           // format level: 3, 4, 5 or 7
    int tipo_arquivo = 0;    // 0 keyed data file, 2 non-keyed data file
    int tamanho_cabecalho = 0;
    int tamanho_registro = 0;
    int tamanho_bloco = 0;
    qint64 registros = 0;
    int blocos = 0;          // data blocks in the file
    int primeiro_bloco = 0;  // first block of the chain (0 when there is none)
    int ultimo_bloco = 0;    // last block of the chain
    qint32 autoincremento = 0; // last auto-increment value given
    int pagina_codigo = 0;   // code page (1252)
    int ordem = 0;           // sort order byte
    QString ordenacao;       // sort order name ("ANSIINTL")
    QString nome_tabela;
    std::vector<DefinicaoCampo> campos;
};

// A whole table read back: its header and its rows, each a list of values in field order:
// QString (alpha), double (number), QDate (date), QDateTime with Qt::UTC as a plain
// wall-clock value (timestamp), int (short, long, auto-increment), or a null QVariant (NULL).
struct ConteudoParadox {
    CabecalhoParadox cabecalho;
    std::vector<QVariantList> linhas;
};

// A diskette table: one .DB file whose layout must be the expected one.
class TabelaParadox {
public:
    explicit TabelaParadox(const EstruturaTabela& estrutura);
    ~TabelaParadox(); // closes; a pending append session that fails to conclude is undone
    TabelaParadox(const TabelaParadox&) = delete;
    TabelaParadox& operator=(const TabelaParadox&) = delete;

    const EstruturaTabela& estrutura() const { return estrutura_; }

    // Path of the .DB file. Closes an open table first.
    void setTableName(const QString& caminho);
    const QString& TableName() const { return caminho_; }

    // Opens the file for appending: it must exist, be writable, be a non-keyed Paradox data
    // file whose blocks are all there, and have the expected fields (names without regard to
    // case, types, widths, order). Throws ErroParadox otherwise.
    void Open();
    // Concludes a pending append session (which may throw) and closes the file.
    void Close();
    bool Active() const { return fd_ >= 0; }
    void setActive(bool ativa) { ativa ? Open() : Close(); }

    // Rows and last auto-increment value the header holds (rows of a pending session excluded).
    qint64 RecordCount() const { return registros_; }
    qint32 autoincremento() const { return autoinc_; }

    // --- append session ----------------------------------------------------------------------
    // Starts a session on the open table; a .PX file beside the table is removed, since it
    // would not match the table any more.
    void iniciarAcrescimo();
    // Adds one row: values in field order (missing ones are NULL). The auto-increment field
    // gets the next value after the last one given, whatever the row holds there. A value the
    // field can't take refuses the row: nothing is written, false is returned and `motivo`
    // tells why. Starts a session when none is pending. Throws ErroParadox when a write fails
    // (the session is then undone).
    bool acrescentar(const QVariantList& valores, QString* motivo = nullptr);
    // Writes what is left and then the header. On failure the file is put back as it was
    // before the session and ErroParadox is thrown.
    void concluirAcrescimo();
    // Drops the rows of the pending session; the file stays as it was before it.
    void abandonarAcrescimo();
    bool acrescentando() const { return sessao_ativa_; }
    qint64 pendentes() const { return pendentes_; }

    // Creates (or replaces) an empty table with this layout. Throws ErroParadox.
    static void criar(const QString& caminho, const EstruturaTabela& estrutura);
    // Reads the header of any Paradox data file. Throws ErroParadox.
    static CabecalhoParadox ler_cabecalho(const QString& caminho);
    // Reads a whole table. Throws ErroParadox, also when the blocks do not hold the rows the
    // header claims.
    static ConteudoParadox ler(const QString& caminho);
    // Hands `visita` the records of a table as they lie in its blocks, in the order of the
    // block chain: `n` records of `cabecalho.tamanho_registro` bytes each per call. The header
    // is checked and the chain walked as by ler; the file is read in large pieces and no more
    // of it is held than one piece. Throws ErroParadox.
    using VisitaRegistros = std::function<void(const char* registros, int n)>;
    static CabecalhoParadox percorre_registros(const QString& caminho, const VisitaRegistros& visita);

    // The record the last successful acrescentar wrote, byte for byte as it goes to the file.
    QByteArrayView ultimo_registro() const { return registro_; }
    // Whether `valores` make exactly `registro` (a record of this layout), given the
    // auto-increment value `registro` holds: the row is on file as these values are now.
    bool mesmo_registro(const QVariantList& valores, QByteArrayView registro) const;
    // The values a record of this layout holds, as ler gives them.
    QVariantList valores_do_registro(QByteArrayView registro) const;

private:
    [[noreturn]] void falhar(const QString& mensagem) const;
    void escrever(const char* dados, qint64 tamanho, qint64 posicao);
    void sincronizar();
    void novoBloco();
    void encerrarBloco(int proximo);
    void descarregar();
    bool desfazer();
    [[noreturn]] void desfazerELancar(const ErroParadox& erro);
    void limparSessao();
    QString codificar(const QVariantList& valores, char* registro, qint32 autoinc) const;

    EstruturaTabela estrutura_;
    QString caminho_;
    int fd_ = -1;

    // Header facts of the open table.
    int tamanho_cabecalho_ = 0;
    int tamanho_registro_ = 0;
    int tamanho_bloco_ = 0;
    int por_bloco_ = 0;
    qint64 registros_ = 0;
    int blocos_ = 0;
    int primeiro_bloco_ = 0;
    int ultimo_bloco_ = 0;
    qint32 autoinc_ = 0;
    qint64 tamanho_arquivo_ = 0;
    QByteArray cabecalho_fixo_; // the header's fixed part as it was read
    std::vector<int> deslocamentos_; // byte offset of each field within a record

    // Append session.
    bool sessao_ativa_ = false;
    qint64 pendentes_ = 0;
    qint32 autoinc_sessao_ = 0;
    QByteArray bloco_;           // the block being filled
    int bloco_numero_ = 0;
    int bloco_registros_ = 0;
    int bloco_anterior_ = 0;
    bool bloco_existente_ = false; // the block is the table's former last block
    QByteArray antigo_ultimo_;     // that block as it was, to undo
    QByteArray antigo_alterado_;   // that block with rows added, written when concluding
    std::vector<char> lote_;       // whole new blocks waiting to be written
    int lote_primeiro_ = 0;        // block number of the first one in lote_
    int proximo_numero_ = 0;       // number the next new block takes
    int primeiro_novo_ = 0;        // first new block of the session (0 when none)
    bool antigo_escrito_ = false;  // the former last block was (being) rewritten
    bool cabecalho_tocado_ = false;
    QByteArray registro_;          // the row being encoded
};


// A table as another installation kept it (a unit's live tables brought in): any format level
// from 3 to 7, keyed or not (the .PX beside it is never read), in the code page its header
// names (437, 850, 860, 1252 ...; a level-3 header names none and is read as 850), with fields
// of any kind in any order, found by name without regard to case. The file is opened read-only
// and never written; a named pipe or other special file is refused without waiting on it.
// Only the blocks of the chain are read, so deleted rows and blocks left empty are skipped.
class LeituraParadox {
public:
    // One field as the header describes it. `tipo` is set when the field is of a kind the
    // program reads (a money field reads as a number); `conhecido` tells whether it is.
    struct Campo {
        QString nome;
        quint8 codigo = 0;
        int bytes = 0;
        int deslocamento = 0;
        bool conhecido = false;
        TipoCampo tipo = TipoCampo::Alfa;
    };

    // Opens the table and checks its header and its chain of blocks. Throws ErroParadox (a
    // missing, unreadable, truncated, protected or damaged file, or one that is no table).
    explicit LeituraParadox(const QString& caminho);
    ~LeituraParadox();
    LeituraParadox(const LeituraParadox&) = delete;
    LeituraParadox& operator=(const LeituraParadox&) = delete;

    const QString& caminho() const { return caminho_; }
    int nivel() const { return nivel_; }
    int pagina_codigo() const { return pagina_; } // the code page the texts are read in
    bool com_chave() const { return com_chave_; }
    qint64 registros() const { return registros_; }
    const std::vector<Campo>& campos() const { return campos_; }
    // Position of a field, matched without regard to case; -1 when the table has none.
    int campo(QStringView nome) const;

    // Hands `visita` every row in the order of the block chain, one record at a time, with its
    // position (1 for the first). The file is read in large pieces; no more of it is held than
    // one piece. Throws ErroParadox when a read fails.
    using VisitaLinha = std::function<void(const char* registro, qint64 linha)>;
    void percorre(const VisitaLinha& visita) const;

    // The values of field `i` of a record. A field of zero bytes is NULL: nullopt (texts come
    // back empty). `texto` reads any field as text in the table's code page up to its first NUL.
    bool nulo(const char* registro, int i) const;
    QString texto(const char* registro, int i) const;
    std::optional<double> numero(const char* registro, int i) const; // number, money, integers
    std::optional<QDate> data(const char* registro, int i) const;    // date, or a timestamp's day

private:
    QString caminho_;
    int fd_ = -1;
    int nivel_ = 0;
    int pagina_ = 0;
    bool com_chave_ = false;
    int tamanho_cabecalho_ = 0;
    int tamanho_registro_ = 0;
    int tamanho_bloco_ = 0;
    qint64 registros_ = 0;
    std::vector<Campo> campos_;
    std::vector<std::pair<int, int>> cadeia_; // block number, rows in it
    std::array<char16_t, 256> pagina_tabela_{};
};

} // namespace orve
