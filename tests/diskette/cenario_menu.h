#pragma once
// The month-close scenario with the real main window over it, offscreen: a unit confirmed,
// the commands enabled, scripted dialogs, and drive A: set to the scenario's folder.
#include "aplicacao_orve.h"
#include "cenario_fechamento.h"
#include "dialogos_roteirizados.h"
#include "sessao.h"
#include "un_frm_menu.h"
#include "un_splash.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace orve::teste {

struct CenarioMenu {
    CenarioFechamento c;
    DialogosRoteirizados d;

    explicit CenarioMenu(const QString& unidade)
    {
        guarda_pasta_disquete(c.disquete);
        app().define_dialogos(&d);
        new Tfrm_menu(d, c.banco.pasta.caminho(), Tempos::sem_espera(),
                      [] { return QDateTime(QDate(2005, 3, 1), QTime(9, 0)); });
        delete frm_splash.data(); // no confirmation window: the unit is set here
        frm_menu->define_dados(c.dm());
        frm_menu->show();
        frm_menu->sessao().cnpj_unidade = unidade;
        frm_menu->habilita_menu();
    }
    ~CenarioMenu()
    {
        delete frm_menu.data();
        apaga_pendentes();
        app().define_dialogos(nullptr);
    }
    CenarioMenu(const CenarioMenu&) = delete;
    CenarioMenu& operator=(const CenarioMenu&) = delete;

    static AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }
    // Frees the windows that were closed.
    static void apaga_pendentes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace orve::teste
