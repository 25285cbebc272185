#include "un_frm_unidadesgestoras.h"

namespace orve {

Tfrm_unidadesgestoras::Tfrm_unidadesgestoras(QWidget* owner, Dialogos& dialogos)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), dialogos_(dialogos)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Controle de Unidades Gestoras"));
}

Tfrm_unidadesgestoras::~Tfrm_unidadesgestoras() = default;

} // namespace orve
