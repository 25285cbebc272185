#pragma once
// Writing a table of values as a spreadsheet file, in one of two forms:
// - CSV as spreadsheets in Brazil open it as is (RFC 4180 with ";" as the separator): UTF-8
//   with a byte-order mark, lines ended by CR LF, every text (the titles included) between
//   double quotes with a quote inside it doubled, numbers with a decimal comma and no grouping,
//   dates as dd/MM/yyyy, neither quoted. A text that a spreadsheet would take for a formula (it
//   starts with "=", "+", "-", "@", a tab or a carriage return) gets a leading apostrophe inside
//   its quotes. A CSV carries no types: a spreadsheet may still read a text of digits such as
//   "091391" as the number 91391; the .ods keeps it a text.
// - OpenDocument spreadsheet (.ods) by the OpenDocument 1.2 package rules, written by libzip: a
//   ZIP whose first entry is the uncompressed "mimetype", then the manifest and content.xml
//   (deflated), their XML written by QXmlStreamWriter (content.xml's frame and every text that
//   needs escaping; the cells' fixed markup is put around it as it is). content.xml is made on
//   the writer's thread and compressed on libzip's, a few blocks of it waiting between them.
//   Texts are string cells, numbers float cells shown with two decimals, dates date cells shown
//   as dd/MM/yyyy.
// Rows are written one by one as they come, never the whole file in memory: into a temporary
// file beside the target, which conclui() puts on the medium and renames over the target. A
// writer destroyed before conclui() (a failure, a cancelled export) removes what it wrote and
// leaves a file already at the target as it was.
#include "erros.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace orve {

enum class FormatoPlanilha { Csv, Ods };
enum class TipoColuna { Texto, Numero, Data };

class EscritaPlanilha {
public:
    // Starts the file `arquivo`: `titulos` are the first row; `tipos` say how each column's
    // values are written. Throws ErroComTexto with a clear message when the folder can't take
    // the file.
    EscritaPlanilha(const QString& arquivo, FormatoPlanilha formato, const QStringList& titulos,
                    std::vector<TipoColuna> tipos);
    ~EscritaPlanilha();
    EscritaPlanilha(const EscritaPlanilha&) = delete;
    EscritaPlanilha& operator=(const EscritaPlanilha&) = delete;

    // One row: a value per column (QString for a text, a number for a number column, QDate for
    // a date column). A null or empty value, and a value the column can't take, leave the cell
    // empty. Throws ErroComTexto when the file can't be written.
    void linha(const QVariantList& valores);
    int linhas() const { return linhas_; }

    // The same row cell by cell, in the columns' order, each cell in the form its column takes,
    // and ended by fim_linha(): the way a large table is written without a value made for each
    // cell. A text as UTF-8 (a sequence that is not UTF-8 is read as the text decoder reads it)
    // or as a QString; a number that is not finite and a date outside the years 1 to 9999
    // leave the cell empty. Throws ErroComTexto when the file can't be written.
    void texto(QByteArrayView utf8);
    void texto(QStringView texto);
    void numero(double valor);
    void data(int ano, int mes, int dia);
    void vazia();
    void fim_linha();

    // Completes the file, puts it on the medium and only then in place of the target. Throws
    // ErroComTexto with a clear message when it can't be written (the target is then as it was).
    void conclui();

    class Saida; // the form's own writing

private:
    std::unique_ptr<Saida> saida_;
    int linhas_ = 0;
};

// The formats by the file's extension: ".ods" is an OpenDocument spreadsheet, anything else CSV.
FormatoPlanilha formato_do_arquivo(const QString& arquivo);

} // namespace orve
