#pragma once
// The note report: one line per note of the listing's table cursor under its current view,
// with a page header on every page. It is never shown as a window itself; the listing that
// owns it previews it, prints it or saves it as a PDF file.
#include "relatorio_bandas.h"

#include <QDateTime>
#include <QObject>
#include <QPrinter>

#include <functional>
#include <memory>

class QPagedPaintDevice;

namespace orve {

class Dataset;

// Where printed reports go: the system's default printer, or null when no printer is
// installed. The tests put a printer that writes a PDF file (or none) in its place.
using FonteImpressora = std::function<std::unique_ptr<QPrinter>()>;
std::unique_ptr<QPrinter> impressora_padrao();

class Tqr_nota : public QObject {
    Q_OBJECT
public:
    using Relogio = std::function<QDateTime()>;

    // Reports the rows of `tabela` (the listing's cursor on MOVIMENTO). `owner` destroys the
    // report with itself. `relogio` gives the printing date and time (the system's by default).
    Tqr_nota(QObject* owner, Dataset& tabela, Relogio relogio = {});
    ~Tqr_nota() override;

    // The report with its bands and items.
    const RelatorioBandas& QuickRep1() const { return QuickRep1_; }
    Dataset& tabela() const { return tabela_; }

    // The one drawing routine: lays the report out on a printer, a preview or a PDF writer.
    ResultadoImpressao imprime(QPagedPaintDevice& dispositivo, const ProgressoImpressao& progresso = {});

    // Pages the report takes with the rows the cursor shows now (the rows are read and
    // measured; a value wider than its column makes its row taller).
    int paginas_previstas() const;

    // Sends the report to `impressora`; `progresso` hears of every finished page and may stop
    // the job (which is then aborted). False when it was stopped.
    bool Print(QPrinter& impressora, const ProgressoImpressao& progresso = {});

    // Writes the report to the PDF file `arquivo`, replacing it only once the new one is
    // complete. Throws ErroComTexto with a clear message when the file can't be written.
    ResultadoImpressao salva_pdf(const QString& arquivo);

private:
    Dataset& tabela_;
    Relogio relogio_;
    RelatorioBandas QuickRep1_;
};

} // namespace orve
