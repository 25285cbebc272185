#pragma once
// A cursor over one live table or one select, with the operations the windows use:
// open/close, a structured filter, Refresh, RecordCount, First/Next/Eof, Locate,
// Insert/Edit/Post/Cancel, Delete and field access by name (case-insensitive).
// Conditions are structured values compiled to SQL with bound parameters; nothing a user
// types is ever pasted into SQL text.
//
// The dataset keeps the rowids of its selection, in rowid order, and reads the values of
// the rows in pages as they are asked for (a walk from row to row reads the table through one
// statement instead), so a selection of any length opens at once and holds little memory.
// Open does not read the rowids yet: the first operation that needs the selection does, and
// so does anything that writes to the tables through the connection (encerraLeituras) before
// it writes: the selection is the one the table held when the dataset was opened, as if it
// had been read then (rows another program commits meanwhile are seen, as if committed before). Edit re-reads the current row from the table and Post writes only the
// fields the edit changed, so a dataset never writes a stale row back. A row whose values the
// dataset shows may have been changed since by another dataset or statement; Refresh shows
// the table as it is.
#include "campos.h"
#include "consulta_sql.h"
#include "dialeto_sql.h"
#include "erros.h"
#include "estrutura_tabelas.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;

namespace orve {

enum class EstadoDataset { Fechado, Navegacao, Edicao, Insercao };

// What a change of a dataset touched (the `alterado` signal).
enum class Alteracao {
    Linha,   // the values of one row (the row being edited, or a row re-read)
    Cursor,  // the current row moved; the rows are the same
    Selecao, // the rows themselves: opened, closed, refreshed, a row added or removed
};

class Dataset : public QObject, public LinhaCampos {
    Q_OBJECT
public:
    // `conexao` is the Qt Sql connection name. `nome` is the component name (qry_cadastro ...).
    Dataset(QString conexao, QString nome, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& nome() const { return nome_; }

    // --- what the dataset selects -----------------------------------------------------------
    // A table cursor: every row of the table (name case-insensitive). Closes the dataset.
    void setTableName(const QString& tabela);
    // A query: "select * from tabela" with an optional condition. Closes the dataset.
    void setSql(const QString& tabela, std::optional<Filtro> onde = std::nullopt);
    // Empties the query text (closes the dataset).
    void limparSql();
    bool sqlVazio() const { return tabela_ == nullptr; }
    const EstruturaTabela* estrutura() const { return tabela_; }

    // A query gives a live result (rows can be inserted, edited and deleted through it) only
    // with RequestLive; without it Insert, Edit and Delete raise ErroBanco. A table cursor is
    // always live. The setting outlives changes of the query text.
    void setRequestLive(bool vivo) { vivo_ = vivo; }
    bool RequestLive() const { return vivo_; }
    bool CanModify() const { return !consulta_ || vivo_; }

    // Filter applied on top of the selection; applied at once on an open dataset (cursor to
    // the first passing row). nullopt = every row passes.
    void setFilter(std::optional<Filtro> filtro);
    const std::optional<Filtro>& filter() const { return filtro_; }

    // Order of the selection (nullopt: the table's own order). Set like the filter: the
    // selection is read again in the new order, the cursor on its first row. A row inserted
    // meanwhile shows after the last one until the next Refresh. Unknown field: ErroBanco.
    void setOrdem(std::optional<OrdemDataset> ordem);
    const std::optional<OrdemDataset>& ordem() const { return ordem_; }

    // Sum of a money field over the rows the selection's conditions pass, as the table holds
    // them now (0 when none): each value is rounded to the cent and the cents are added as
    // integers, so the sum of many values carries no rounding error of its own. Raises
    // ErroBanco on a closed dataset or an unknown field.
    double soma(QStringView campo) const;

    // --- open / close ------------------------------------------------------------------------
    void Open();
    void Close(); // drops a pending edit
    bool Active() const { return estado_ != EstadoDataset::Fechado; }
    void setActive(bool ativo) { ativo ? Open() : Close(); }
    EstadoDataset State() const { return estado_; }
    // Sequence number of the dataset's latest opening, counted over every dataset of the
    // program (0 when never opened): tells in which order datasets were opened.
    quint64 ordemAbertura() const { return ordem_abertura_; }

    // --- navigation --------------------------------------------------------------------------
    // Every operation from here on but Eof, IsEmpty, RecNo, Cancel and the field reads raises
    // ErroBanco on a closed dataset. A move away from a row being edited or inserted posts it
    // first.
    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    // Position of the current row in the selection, from 0.
    int RecNo() const { return cursor_; }
    // Moves to the row at that position (from 0); a position outside the selection is ignored.
    void setRecNo(int linha);
    // Re-reads the selection, keeping the cursor on the same row while it still shows (else
    // on the row that followed it).
    void Refresh();
    // Moves to the first row of the selection whose fields hold exactly these values (field
    // names without regard to case; a null or empty value matches an empty field). True when
    // found; otherwise the cursor stays. Values convert as the fields' setters convert them.
    bool Locate(const QStringList& campos, const QVariantList& valores);
    bool Locate(const QString& campo, const QVariant& valor) { return Locate(QStringList{campo}, QVariantList{valor}); }

    // Holds every change signal (alterado, dadosAlterados, estadoAlterado) back while a long
    // walk runs. Calls nest; the last EnableControls emits the state when it changed meanwhile
    // and one whole-selection change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return controles_desligados_ > 0; }

    // --- editing -----------------------------------------------------------------------------
    // Insert starts a new row; while it is pending it is shown as one more row after the
    // last one (valorNaLinha(RecordCount(), ...)). Post puts it in its place in the selection
    // and the cursor on it, or leaves it out of the selection when it does not pass the
    // filter.
    void Insert();
    // Re-reads the current row from the table and starts editing it; raises ErroBanco when the
    // row is no longer there. On an empty selection starts a new row instead.
    void Edit();
    // Writes the new row, or the fields the edit changed, and re-reads it (auto-increment
    // values show at once). A row that no longer passes the filter leaves the selection (the
    // cursor goes to the row that followed it); a query's condition is applied only when the
    // query opens. A row deleted by someone else raises ErroBanco and the edit stays as it
    // was. On a closed dataset raises; in browse state does nothing.
    void Post();
    void Cancel();
    void Delete(); // removes the current row (also while it is edited) and moves to the next

    // Fields, in layout order; name matched without regard to case. Throws ErroBanco for an
    // unknown name or when the dataset has no selection.
    Campo& FieldByName(QStringView nome);
    Campo* FindField(QStringView nome);
    int FieldCount() const { return static_cast<int>(campos_.size()); }
    Campo& Fields(int i) { return *campos_.at(static_cast<size_t>(i)); }

    // Whether the current row is still in the table: false for a row deleted since the
    // selection was read (its fields read null), and on a closed dataset or past the end.
    bool linhaPresente() const;
    // Value of the i-th field of the current row (Fields(i).AsVariant()).
    QVariant valor(int i) const { return valorColuna(campos_.at(static_cast<size_t>(i))->indice_); }
    // Value of the i-th field of the row at position `linha`, without moving the cursor: the
    // edited values for the row being edited, the new row's at RecordCount() during an
    // insert, null outside the selection and for a row deleted since the selection was read.
    QVariant valorNaLinha(int linha, int i) const;

    // Hands every row of the selection still in the table to `visita`, from the first, with
    // the values of the fields in field order (as valor(i) gives them), reading the table in
    // one pass: far cheaper than a walk with First/Next and a read of each field. A pending
    // edit is posted first; rows deleted since the selection was read are skipped. The list
    // handed over is reused for the next row (a visitor that keeps it keeps a copy). The
    // visitor must not move or change this dataset; a write through the connection meanwhile
    // (encerraLeituras) ends the running read, and the walk reads on from the next row. The
    // cursor ends past the last row, as after a walk with Next.
    void percorrer(const std::function<void(const QVariantList& valores)>& visita);

    // Limits the field objects to these names (in layout order); the others are not shown.
    void setCampos(const QStringList& nomes);

    // Re-reads the selection of every open dataset on the connection `conexao`, without
    // writing pending edits (they stay, with their values). The data module calls it when a
    // transaction is rolled back, so no dataset shows rows the table no longer holds.
    static void releAbertos(const QString& conexao);
    // Ends the reads that datasets on the connection keep open during a walk, and reads the
    // selections that datasets opened but have not read yet. Whatever writes to the tables
    // past the datasets (statements, transactions) calls it first; the datasets' own writes do.
    static void encerraLeituras(const QString& conexao);
    // Drops the reads that datasets on the connection keep open during a walk, reading
    // nothing: the connection was lost, and nothing made on it may be used on a new one.
    static void soltaLeituras(const QString& conexao);

signals:
    void estadoAlterado(orve::EstadoDataset estado);
    // The row shown changed: a move, a new selection, a value written.
    void dadosAlterados();
    // The same changes, saying what changed: `linha` is the row for Alteracao::Linha (the
    // position of the new row while inserting), the current row for the other kinds.
    void alterado(orve::Alteracao tipo, int linha);

private:
    friend class Campo;
    QVariant valorColuna(int coluna) const override;
    void definirValor(int coluna, const QVariant& valor) override;
    void verificarNavegacao();

    struct Pagina;

    void exigirSelecao() const;
    void exigirAberto() const;
    void exigirVivo() const;
    bool editando() const { return estado_ == EstadoDataset::Edicao || estado_ == EstadoDataset::Insercao; }
    void mudarEstado(EstadoDataset e);
    void avisar(Alteracao tipo, int linha);
    void montarCampos();
    // The selection's conditions (the query's WHERE and the filter) as SQL and parameters.
    QString condicoesSql(QVariantList& parametros) const;
    QString ordemSql() const; // the ORDER BY list of ordem_, empty without one
    void lerRowids() const;
    // Reads the selection of a dataset opened but not read yet (cursor on its first row).
    void lerPendente() const;
    void reler(std::optional<qint64> manter_rowid);
    void releSelecao();
    void esquecerPaginas() const;
    // The page holding row `linha`, read when missing; `posicao` gets the row's place in it.
    const Pagina& pagina(int linha, int& posicao) const;
    // `corrido`: the current row of a walk, which may come from the running read.
    QVariant valorEm(int linha, int coluna, bool corrido) const;
    // Puts the running read on row `linha` (starting it when a walk goes past the page it was
    // reading); false when the row is to be read from a page.
    bool corrida(int linha) const;
    void encerrarCorrida() const;
    // The row as the table holds it (raw values), and whether it passes the filter; empty
    // when the row is gone.
    std::optional<QVariantList> lerLinha(qint64 rowid, bool* passa_filtro = nullptr) const;
    void guardarNaPagina(qint64 rowid, const QVariantList& brutos) const;
    bool linhaAtual() const { return cursor_ >= 0 && cursor_ < static_cast<int>(rowids_.size()); }
    int posicaoDe(qint64 rowid) const; // lower bound in rowids_

    QString conexao_;
    QString nome_;
    const EstruturaTabela* tabela_ = nullptr;
    QString colunas_sql_; // "rowid", then every column of the table, quoted (set when opened)
    Motor motor_ = Motor::SQLite; // the engine of the connection, when opened
    bool consulta_ = false;
    bool vivo_ = false;
    std::optional<Filtro> condicao_; // the query's WHERE
    std::optional<Filtro> filtro_;   // the table's Filter
    std::optional<OrdemDataset> ordem_; // the selection's order (none: rowid order)
    std::vector<std::unique_ptr<Campo>> campos_;
    std::vector<std::unique_ptr<Campo>> antigos_; // fields of an earlier layout, kept valid
    const EstruturaTabela* tabela_campos_ = nullptr;
    QStringList campos_visiveis_;

    EstadoDataset estado_ = EstadoDataset::Fechado;
    EstadoDataset estado_avisado_ = EstadoDataset::Fechado; // the state the controls last heard
    int controles_desligados_ = 0;
    quint64 ordem_abertura_ = 0;

    mutable std::vector<qint64> rowids_; // the selection, ascending (in ordem_ when set)
    // Open and not read yet: rowids_ is empty and the cursor on the first row.
    mutable bool selecao_pendente_ = false;
    int cursor_ = 0;
    mutable bool eof_ = true;
    qint64 rowid_edicao_ = 0;  // the row being edited
    QVariantList edicao_;      // values of the row being edited or inserted
    QVariantList original_;    // the edited row as Edit read it

    mutable std::vector<std::unique_ptr<Pagina>> paginas_;
    mutable quint64 relogio_ = 0;
    // The last row looked up and where it was; ultima_linha_ is -1 whenever rowids_ changes.
    mutable int ultima_linha_ = -1;
    mutable const Pagina* ultima_pagina_ = nullptr;
    mutable int ultima_posicao_ = 0;
    mutable int fim_ultima_leitura_ = -1; // the row after the last page read
    // A walk row after row reads the table through one statement kept open (the running
    // read) rather than page by page: `corrida_linha_` is the row it stands on (-1 none).
    mutable std::unique_ptr<QSqlQuery> corrida_;
    mutable int corrida_linha_ = -1;
    mutable qint64 corrida_rowid_ = 0;
    mutable bool corrida_presente_ = false;
    // The read of a walk by percorrer, ended as the running read is.
    mutable std::unique_ptr<QSqlQuery> lote_;
    // A walk by percorrer is running: its selection is not read again under it.
    bool percorrendo_ = false;
};

// Holds a dataset's controls still for the length of a scope (DisableControls /
// EnableControls), also when the scope ends by an exception.
class ControlesDesligados {
public:
    explicit ControlesDesligados(Dataset& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlesDesligados();
    ControlesDesligados(const ControlesDesligados&) = delete;
    ControlesDesligados& operator=(const ControlesDesligados&) = delete;

private:
    Dataset& ds_;
};

} // namespace orve
