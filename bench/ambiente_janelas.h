#pragma once
// A program folder of the benchmark's own (its engine configuration and data too), with the
// main window and the data module open on it; a dialog fails the benchmark.
#include "apoio_bench.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_splash.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

class AmbienteJanelas {
public:
    AmbienteJanelas()
    {
        if (!pasta_.isValid())
            throw std::runtime_error("pasta temporária");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(pasta_.filePath(QStringLiteral("dados"))));
        new orve::Tfrm_menu(dialogos_, pasta_.path(), orve::Tempos::sem_espera());
        delete orve::frm_splash.data();
        dm_ = std::make_unique<orve::Tdm_dados>(pasta_.path());
        orve::frm_menu->define_dados(*dm_);
    }
    ~AmbienteJanelas()
    {
        delete orve::frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        dm_.reset();
    }
    AmbienteJanelas(const AmbienteJanelas&) = delete;
    AmbienteJanelas& operator=(const AmbienteJanelas&) = delete;

    QString arquivo(const char* nome) const { return pasta_.filePath(QString::fromLatin1(nome)); }

private:
    QTemporaryDir pasta_;
    DialogosProibidos dialogos_;
    std::unique_ptr<orve::Tdm_dados> dm_;
};
