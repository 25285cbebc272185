#pragma once
// What a dataset is made of below its cursor: the conditions over its rows (Filtro), their
// order, and the field objects with the conversion of their values from text and typed values.
#include "erros.h"
#include "estrutura_tabelas.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace orve {

// A condition over one dataset: field = value, field <> value, field >= value,
// field <= value, (a) or (b), (a) and (b). Comparisons are exact (case- and blank-sensitive);
// a number compared with a numeric field is compared as a number.
class Filtro {
public:
    static Filtro igual(const QString& campo, const QString& valor);
    static Filtro diferente(const QString& campo, const QString& valor);
    static Filtro maior_ou_igual(const QString& campo, const QVariant& valor);
    static Filtro menor_ou_igual(const QString& campo, const QVariant& valor);
    static Filtro ou(const Filtro& a, const Filtro& b);
    static Filtro e(const Filtro& a, const Filtro& b);

    // SQL fragment with '?' placeholders, in the order of `parametros()`. Field names are
    // resolved against the table layout (case-insensitive); an unknown field throws ErroBanco.
    QString sql(const EstruturaTabela& tabela) const;
    QVariantList parametros() const;

    enum class Tipo { Igual, Diferente, Ou, MaiorIgual, MenorIgual, E };
    Tipo tipo() const { return tipo_; }

private:
    static Filtro comparacao(Tipo tipo, const QString& campo, const QVariant& valor);
    Tipo tipo_ = Tipo::Igual;
    QString campo_;
    QVariant valor_;
    std::shared_ptr<const Filtro> a_, b_;
};

// A text that does not convert to a date.
class ErroData : public ErroComTexto {
public:
    explicit ErroData(const QString& texto);
};

// The order of a dataset's selection: by one field, ascending or descending; rows with equal
// values keep the order of the table. `como_numero`: a text field holding numbers written as
// text (a note number) goes by the number its leading digits make, then by its text, so 780
// comes before 1001.
struct OrdemDataset {
    QString campo;
    bool decrescente = false;
    bool como_numero = false;
    bool operator==(const OrdemDataset&) const = default;
};

class Campo;
class Dataset;

// The row a field reads and writes: the current row of its dataset.
class LinhaCampos {
public:
    virtual ~LinhaCampos() = default;

protected:
    friend class Campo;
    // Value of column `coluna` of the layout in the current row (null when none).
    virtual QVariant valorColuna(int coluna) const = 0;
    // Writes an already converted value into column `coluna` of the row being edited.
    virtual void definirValor(int coluna, const QVariant& valor) = 0;
};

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
    // The same text for a value of this field taken from any row (Dataset::valorNaLinha).
    QString texto(const QVariant& valor) const;
    // Writes the value from text. Needs edit or insert state. Alpha text longer than the field
    // is cut to its width. Dates are read as dd/MM/yyyy (or yyyy-MM-dd); numbers in the
    // Brazilian form only (le_valor, valor.h), never rounded. A text that does not convert
    // throws ErroConversao, ErroData or, for a number, ErroBanco with "'%s' não é um valor
    // válido". An empty text writes null.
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
    Campo(LinhaCampos* ds, int coluna, DefinicaoCampo def) : ds_(ds), indice_(coluna), def_(std::move(def)) {}
    LinhaCampos* ds_;
    int indice_; // column in the table layout
    DefinicaoCampo def_;
    QString mascara_;
    bool moeda_ = false;
};

} // namespace orve
