#pragma once
// Opening the database at start-up, with its checks: a file the program can't open as it is
// (damaged, not a database, another program's, of a newer version) gets one message naming it
// and the offer of the newest good safety copy; it is renamed aside, never written over nor
// deleted. Once the main window shows, the engine's quick check runs off the window thread
// (unless it ran at opening because the last run did not end cleanly).
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace orve {

class Dialogos;
class Tdm_dados;
class VerificacaoFundo;

// The data module of `pasta_programa`, or null when the user chose not to go on (the file was
// left as it was), the file could not be set aside (said) or another program has it open
// (said, naming the database's folder; nothing looked at or changed). Other failures to open
// raise, as the data module's constructor raises them.
std::unique_ptr<Tdm_dados> abre_dados_verificados(const QString& pasta_programa, Dialogos& dialogos,
                                                  const std::function<QDateTime()>& relogio = {});

// How long after the main window shows the quick check starts: the first window is painted
// and the program idle by then (the confirmation window comes only with the splash's end), so
// the check never competes with the start-up for the processor.
inline constexpr int atraso_verificacao_ms = 1000;

// Starts the quick check of `dm`'s file off the window thread; when it finds damage, says so
// over `janela` and has the next start check the file before opening it. Null when the check
// already ran at opening.
std::unique_ptr<VerificacaoFundo> verifica_em_segundo_plano(Tdm_dados& dm, Dialogos& dialogos, QWidget* janela);

} // namespace orve
