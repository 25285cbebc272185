#include "un_frm_login.h"

namespace orve {

Tfrm_login::Tfrm_login(QWidget* owner, Dialogos& dialogos)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), dialogos_(dialogos)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Confirmação de Unidade Gestora"));
}

Tfrm_login::~Tfrm_login() = default;

} // namespace orve
