/*
 * A static's initializer registers the pictures on the first call only.
 */
#include "recursos.h"

#include <QtGlobal>

// Kept outside any namespace, as Q_INIT_RESOURCE requires.
void orve_inicia_recursos()
{
    static const bool feito = [] {
        Q_INIT_RESOURCE(recursos);
        return true;
    }();
    Q_UNUSED(feito);
}
