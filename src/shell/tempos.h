#pragma once
// Every timing of the shell in one place. The program runs with Tempos::programa(); the tests
// build the shell with Tempos::sem_espera() and a fixed clock.
#include <QDateTime>
#include <functional>

namespace orve {

struct Tempos {
    int pausa_inicio_ms = 1000; // blocking pause between the table rebuild and the splash
    int splash_ms = 6000;       // the splash's life before it opens the confirmation window
    int relogio_ms = 1000;      // the status bar clock

    static Tempos programa() { return {}; }
    // No pause; the splash and the clock fire as soon as the event loop runs.
    static Tempos sem_espera() { return {0, 0, 0}; }
};

// Where the clock reads the date and time; by default the system's.
using Relogio = std::function<QDateTime()>;

} // namespace orve
