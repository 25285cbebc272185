/*
 * Drives a modal progress dialog from inside a task's own loop. The constructor fixes the range
 * and the interval between updates; avanca then moves the bar once per interval and picks up a
 * cancel.
 */
#include "progresso_tarefa.h"

#include <QProgressDialog>

#include <algorithm>

namespace orve {

std::chrono::milliseconds ProgressoTarefa::espera{1000};

ProgressoTarefa::ProgressoTarefa(const QString& titulo, const QString& texto, int total, QWidget* dono)
    : dialogo_(std::make_unique<QProgressDialog>(texto, QStringLiteral("Cancelar"), 0, std::max(total, 1), dono)),
      total_(std::max(total, 1)), passo_(std::max(1, total_ / 400)), ultimo_(-passo_)
{
    dialogo_->setObjectName(QStringLiteral("progresso_tarefa"));
    dialogo_->setWindowTitle(titulo);
    // Nothing else of the program is reached while the task reads its window's data.
    dialogo_->setWindowModality(Qt::ApplicationModal);
    dialogo_->setMinimumDuration(static_cast<int>(espera.count()));
    dialogo_->setAutoReset(false);
    dialogo_->setAutoClose(false);
}

ProgressoTarefa::~ProgressoTarefa() = default;

bool ProgressoTarefa::avanca(int feitos)
{
    // A cancel is remembered, so later calls keep answering false without touching the dialog.
    if (cancelado_)
        return false;
    // With total_ 4000 passo_ is 10: after 20, steps 21 to 29 return here.
    if (feitos - ultimo_ < passo_ && feitos < total_)
        return true;
    ultimo_ = feitos;
    dialogo_->setValue(std::min(feitos, total_));
    cancelado_ = dialogo_->wasCanceled();
    return !cancelado_;
}

} // namespace orve
