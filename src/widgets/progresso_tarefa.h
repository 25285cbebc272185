#pragma once
// The progress of a long task the user waits for (an export): a modal dialog with its bar and
// "Cancelar", shown only once the task has run past `espera` (a second), so a short task shows
// nothing. While it shows, each step brought up to date lets the program's events run, so the
// window repaints and "Cancelar" (or Esc) is heard.
#include <QString>

#include <chrono>
#include <memory>

class QProgressDialog;
class QWidget;

namespace orve {

class ProgressoTarefa {
public:
    // `total` steps; the dialog belongs to `dono` and blocks the program while it shows.
    ProgressoTarefa(const QString& titulo, const QString& texto, int total, QWidget* dono);
    ~ProgressoTarefa();
    ProgressoTarefa(const ProgressoTarefa&) = delete;
    ProgressoTarefa& operator=(const ProgressoTarefa&) = delete;

    // `feitos` steps are done. The dialog is brought up to date a few hundred times over the
    // whole task, not at every step. False once the user asked to stop.
    bool avanca(int feitos);

    // How long a task runs before its dialog shows. The tests make it zero: shown at once.
    static std::chrono::milliseconds espera;

private:
    std::unique_ptr<QProgressDialog> dialogo_;
    int total_;
    int passo_;
    int ultimo_;
    bool cancelado_ = false;
};

} // namespace orve
