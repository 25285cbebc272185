// The batch move from a live dataset to a diskette table (BatchMove1, BatchMove2).
#include "dataset.h"
#include "batch_move.h"

namespace orve {

int BatchMove::Execute()
{
    movidos_ = 0;
    problemas_ = 0;

    const bool fonte_aberta = source_->Active();
    if (!fonte_aberta)
        source_->Open();
    else if (source_->State() == EstadoDataset::Edicao || source_->State() == EstadoDataset::Insercao)
        source_->Post();

    const bool destino_aberto = destination_->Active();
    auto restaurar = [&] {
        if (!destino_aberto && destination_->Active())
            destination_->Close();
        if (!fonte_aberta && source_->Active())
            source_->Close();
    };

    try {
        if (!destino_aberto)
            destination_->Open();
        destination_->iniciarAcrescimo();
        // The source's controls stay still while the move walks it.
        ControlesDesligados parados(*source_);
        QString motivo;
        source_->percorrer([&](const QVariantList& linha) {
            const bool movida = destination_->acrescentar(linha, acompanhamento_ ? &motivo : nullptr);
            if (movida)
                ++movidos_;
            else
                ++problemas_;
            if (acompanhamento_)
                acompanhamento_(linha, movida, movida ? QString() : motivo);
        });
        destination_->concluirAcrescimo();
    } catch (...) {
        // Nothing of this move stays in the destination.
        destination_->abandonarAcrescimo();
        movidos_ = 0;
        try {
            restaurar();
        } catch (...) {
        }
        throw;
    }
    restaurar();
    return movidos_;
}

} // namespace orve
