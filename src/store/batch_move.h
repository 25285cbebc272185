#pragma once
#include "paradox.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace orve {

class Dataset;

// The batch move to a diskette table (append mode): every row the source shows (its filter
// applies; a row deleted since its selection was read is skipped), from the first, field by
// field in field order, is appended to the destination file, which must already exist; it is
// neither created nor emptied. A pending edit in the source is posted first. A row the
// destination refuses is skipped and counted. Source and destination are left open or closed
// as they were.
class BatchMove {
public:
    BatchMove(Dataset* Source, TabelaParadox* Destination) : source_(Source), destination_(Destination) {}

    Dataset* Source() const { return source_; }
    TabelaParadox* Destination() const { return destination_; }

    // Returns the number of rows appended. Throws what the source or the destination throws
    // (ErroBanco, ErroParadox); the destination then keeps none of this move's rows.
    int Execute();
    int MovedCount() const { return movidos_; }
    int ProblemCount() const { return problemas_; }

    // Told of every source row, in order, as it is handed over: its values, whether the
    // destination took it and, when not, why.
    using Acompanhamento = std::function<void(const QVariantList& valores, bool movida, const QString& motivo)>;
    void setAcompanhamento(Acompanhamento acompanhamento) { acompanhamento_ = std::move(acompanhamento); }

private:
    Dataset* source_;
    TabelaParadox* destination_;
    Acompanhamento acompanhamento_;
    int movidos_ = 0;
    int problemas_ = 0;
};

} // namespace orve
