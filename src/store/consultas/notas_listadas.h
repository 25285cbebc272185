#pragma once
// The notes of MOVIMENTO a listing shows, read once from the first to the last for a file
// written from them (the spreadsheet export): only the columns asked for, under the listing's
// filter and in its order, by one forward-only statement with bound parameters. Far cheaper
// than a walk of the listing's dataset: no list of row numbers, no value made for a field that
// is not written, the texts handed over as the bytes the store holds.
#include "dataset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace orve {

class NotasListadas {
public:
    // Runs the statement on the program's connection. `campos`: MOVIMENTO's fields, in the
    // order the values are wanted; `filtro` and `ordem` as the listing's dataset has them (the
    // same rows in the same order: rows of equal value in the table's order). Throws ErroBanco
    // (an unknown field included) when the store fails.
    NotasListadas(const QStringList& campos, const std::optional<Filtro>& filtro, const std::optional<OrdemDataset>& ordem);
    ~NotasListadas();
    NotasListadas(const NotasListadas&) = delete;
    NotasListadas& operator=(const NotasListadas&) = delete;

    // The kind of the field of column `i`.
    TipoCampo tipo(int i) const { return tipos_[static_cast<size_t>(i)]; }

    // Moves to the next row; false past the last. Throws ErroBanco when the store fails.
    bool proxima();

    // The current row's value of column `i`, by the kind of its field:
    // - a text field (and any field neither number nor date): its text as UTF-8, as stored;
    //   an empty text and a null read empty;
    QByteArrayView texto(int i) const;
    // - a number field: false when null;
    bool numero(int i, double& valor) const;
    // - a date field: false when null or not a date.
    bool data(int i, int& ano, int& mes, int& dia) const;
    // The value as the listing's dataset gives it (QString, double, QDate; null when none).
    QVariant valor(int i) const;

    struct Leitura; // the engine's own reading

private:
    std::vector<TipoCampo> tipos_;
    std::unique_ptr<Leitura> leitura_;
};

} // namespace orve
