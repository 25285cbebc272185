#pragma once
// Writing a table of values as a spreadsheet file, in one of two forms:
// - CSV as spreadsheets in Brazil open it as is (RFC 4180 with ";" as the separator): UTF-8
//   with a byte-order mark, lines ended by CR LF, every text (the titles included) between
//   double quotes with a quote inside it doubled, numbers with a decimal comma and no grouping,
//   dates as dd/MM/yyyy, neither quoted. A text that a spreadsheet would take for a formula (it
//   starts with "=", "+", "-", "@", a tab or a carriage return) gets a leading apostrophe inside
//   its quotes. A CSV carries no types: a spreadsheet may still read a text of digits such as
//   "091391" as the number 91391; the .ods keeps it a text.
// - OpenDocument spreadsheet (.ods), written here by the OpenDocument 1.2 package rules: a ZIP
//   whose first entry is the uncompressed "mimetype", then the manifest and content.xml
//   (deflated). Texts are string cells, numbers float cells shown with two decimals, dates
//   date cells shown as dd/MM/yyyy.
// Rows are added one by one and kept as the file's bytes; salva() writes them in one go.
#include "erros.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace orve {

enum class FormatoPlanilha { Csv, Ods };
enum class TipoColuna { Texto, Numero, Data };

class EscritaPlanilha {
public:
    // `titulos`: the first row; `tipos`: how each column's values are written.
    EscritaPlanilha(FormatoPlanilha formato, const QStringList& titulos, std::vector<TipoColuna> tipos);

    // One row: a value per column (QString for a text, a number for a number column, QDate for
    // a date column). A null or empty value, and a value the column can't take, leave the cell
    // empty.
    void linha(const QVariantList& valores);
    int linhas() const { return linhas_; }

    // The file's bytes as they stand (for a CSV, complete; for an .ods, the package).
    QByteArray conteudo() const;

    // Writes the file, replacing it only once the new one is complete. Throws ErroComTexto
    // with a clear message when it can't be written.
    void salva(const QString& arquivo) const;

private:
    FormatoPlanilha formato_;
    std::vector<TipoColuna> tipos_;
    QByteArray corpo_; // the CSV, or the rows of content.xml
    int linhas_ = 0;
};

// The formats by the file's extension: ".ods" is an OpenDocument spreadsheet, anything else CSV.
FormatoPlanilha formato_do_arquivo(const QString& arquivo);

} // namespace orve
