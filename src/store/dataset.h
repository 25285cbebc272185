#pragma once
// A cursor over one live table or one select, with the operations the windows use:
// open/close, a structured filter, Refresh, RecordCount, First/Next/Eof,
// Insert/Edit/Post/Cancel, Delete and field access by name (case-insensitive).
// Conditions are structured values compiled to SQL with bound parameters; nothing a user
// types is ever pasted into SQL text.
#include "erros.h"
#include "estrutura_tabelas.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace orve {

enum class EstadoDataset { Fechado, Navegacao, Edicao, Insercao };

// A condition over one dataset: field = value, field <> value, or (a) or (b).
// Comparisons are exact (case- and blank-sensitive).
class Filtro {
public:
    static Filtro igual(const QString& campo, const QString& valor);
    static Filtro diferente(const QString& campo, const QString& valor);
    static Filtro ou(const Filtro& a, const Filtro& b);

    // SQL fragment with '?' placeholders, in the order of `parametros()`. Field names are
    // resolved against the table layout (case-insensitive); an unknown field throws ErroBanco.
    QString sql(const EstruturaTabela& tabela) const;
    QVariantList parametros() const;

    enum class Tipo { Igual, Diferente, Ou };
    Tipo tipo() const { return tipo_; }

private:
    Tipo tipo_ = Tipo::Igual;
    QString campo_;
    QString valor_;
    std::shared_ptr<const Filtro> a_, b_;
};

// A failure of the store (missing table, refused statement, unknown field ...), carrying the
// engine's message.
class ErroBanco : public ErroComTexto {
public:
    using ErroComTexto::ErroComTexto;
};

// A text that does not convert to a date.
class ErroData : public ErroComTexto {
public:
    explicit ErroData(const QString& texto);
};

// A table or field name as a quoted SQL identifier.
QString identificador_sql(const QString& nome);

class Dataset;

// One field of the current row. Obtained from Dataset::FieldByName; stays valid as long as
// the dataset lives.
class Campo {
public:
    const QString& nome() const { return def_.nome; }
    TipoCampo tipo() const { return def_.tipo; }
    int tamanho() const { return def_.tamanho; }
    const DefinicaoCampo& definicao() const { return def_; }

    // Text of the value: alpha as stored, numbers in plain decimal form, dates as dd/MM/yyyy,
    // empty for a null value (and on a closed or empty dataset).
    QString AsString() const;
    // Writes the value from text. Needs edit or insert state. Alpha text longer than the field
    // is cut to its width. Dates are read as dd/MM/yyyy (or yyyy-MM-dd); a text that does not
    // convert throws ErroConversao. An empty text writes null.
    void setAsString(const QString& texto);
    QVariant AsVariant() const; // null QVariant when null
    void setAsVariant(const QVariant& valor);
    bool IsNull() const;

    // Edit mask the windows put on the field before editing ("pattern;flag;blank").
    const QString& EditMask() const { return mascara_; }
    void setEditMask(const QString& m) { mascara_ = m; }
    // Display as currency (display only; the stored value is the plain number).
    bool moeda() const { return moeda_; }
    void setMoeda(bool m) { moeda_ = m; }

    bool somenteLeitura() const { return def_.tipo == TipoCampo::AutoIncremento; }

private:
    friend class Dataset;
    Campo(Dataset* ds, int coluna, DefinicaoCampo def) : ds_(ds), indice_(coluna), def_(std::move(def)) {}
    Dataset* ds_;
    int indice_; // column in the table layout
    DefinicaoCampo def_;
    QString mascara_;
    bool moeda_ = false;
};

class Dataset : public QObject {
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

    // Filter applied on top of the selection; applied at once on an open dataset (cursor to
    // the first passing row). nullopt = every row passes.
    void setFilter(std::optional<Filtro> filtro);
    const std::optional<Filtro>& filter() const { return filtro_; }

    // --- open / close ------------------------------------------------------------------------
    void Open();
    void Close(); // drops a pending edit
    bool Active() const { return estado_ != EstadoDataset::Fechado; }
    void setActive(bool ativo) { ativo ? Open() : Close(); }
    EstadoDataset State() const { return estado_; }

    // --- navigation --------------------------------------------------------------------------
    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const { return linhas_.empty(); }
    int RecordCount() const;
    int RecNo() const { return cursor_; }
    void Refresh(); // re-reads the rows, keeping the cursor on the same row when it still shows

    // --- editing -----------------------------------------------------------------------------
    void Insert();
    void Edit(); // on an empty selection starts a new row instead
    void Post(); // writes and re-reads the row (auto-increment values show at once)
    void Cancel();
    void Delete(); // removes the current row and moves to the next

    // Fields, in layout order; name matched without regard to case. Throws ErroBanco for an
    // unknown name or when the dataset has no selection.
    Campo& FieldByName(QStringView nome);
    Campo* FindField(QStringView nome);
    int FieldCount() const { return static_cast<int>(campos_.size()); }
    Campo& Fields(int i) { return *campos_.at(static_cast<size_t>(i)); }

    // Value of the i-th field of the current row (Fields(i).AsVariant()).
    QVariant valor(int i) const { return valorColuna(campos_.at(static_cast<size_t>(i))->indice_); }

    // Limits the field objects to these names (in layout order); the others are not shown.
    void setCampos(const QStringList& nomes);

signals:
    void estadoAlterado(orve::EstadoDataset estado);
    // The row shown changed: a move, a new selection, a value written.
    void dadosAlterados();

private:
    friend class Campo;
    QVariant valorColuna(int coluna) const;
    void definirValor(int coluna, const QVariant& valor);
    void verificarNavegacao();

    struct Linha {
        qint64 rowid = 0;
        QVariantList valores;
    };

    void exigirSelecao() const;
    void mudarEstado(EstadoDataset e);
    void montarCampos();
    void carregar(std::optional<qint64> manter_rowid);
    // Rows of the table meeting every condition (SQL with '?' placeholders), in rowid order.
    std::vector<Linha> selecionar(const QStringList& condicoes, const QVariantList& parametros) const;
    QVariantList lerLinha(qint64 rowid) const;
    bool linhaAtual() const { return cursor_ >= 0 && cursor_ < static_cast<int>(linhas_.size()); }

    QString conexao_;
    QString nome_;
    const EstruturaTabela* tabela_ = nullptr;
    std::optional<Filtro> condicao_; // the query's WHERE
    std::optional<Filtro> filtro_;   // the table's Filter
    std::vector<std::unique_ptr<Campo>> campos_;
    std::vector<std::unique_ptr<Campo>> antigos_; // fields of an earlier layout, kept valid
    const EstruturaTabela* tabela_campos_ = nullptr;
    QStringList campos_visiveis_;

    EstadoDataset estado_ = EstadoDataset::Fechado;
    std::vector<Linha> linhas_;
    int cursor_ = 0;
    bool eof_ = true;
    Linha edicao_; // the row being edited or inserted
    int posicao_insercao_ = 0;
};

} // namespace orve
