#pragma once
// The main window of a window test, as the program builds it: on the test's temporary program
// folder, with the scripted dialogs as the program's dialogs, no start-up pauses, a fixed
// clock (05/03/2024 10:20:30), the splash gone, the data module opened and handed over, shown.
// For test folders that link the frame.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "un_frm_menu.h"
#include "un_splash.h"

#include <QCoreApplication>
#include <QDateTime>

namespace orve::teste {

inline Tfrm_menu* abre_frame(BancoTemporario& banco, DialogosRoteirizados& dialogos)
{
    static_cast<AplicacaoOrve*>(QCoreApplication::instance())->define_dialogos(&dialogos);
    auto* menu = new Tfrm_menu(dialogos, banco.pasta.caminho(), Tempos::sem_espera(),
                               [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    delete frm_splash.data();
    banco.abre();
    menu->define_dados(*banco.dm);
    menu->show();
    return menu;
}

} // namespace orve::teste
