/*
 * Finds a button's picture by its enum value, in the desktop theme first and in the registered
 * resources otherwise.
 */
#include "recursos.h"

#include <QtGlobal>

// Stays outside the namespace: Q_INIT_RESOURCE declares a function that must resolve at global
// scope.
void orve_inicia_recursos()
{
    static const bool feito = [] {
        Q_INIT_RESOURCE(recursos);
        return true;
    }();
    Q_UNUSED(feito);
}

namespace orve {

QIcon icone(Icone qual)
{
    orve_inicia_recursos();
    struct Figura {
        const char* tema;    // freedesktop icon name
        const char* reserva; // our picture
    };
    static constexpr Figura figuras[] = {
        {"edit-find", ":/orve/icones/confirmar.png"},
        {"media-playback-start", ":/orve/icones/iniciar.png"},
        {"document-new", ":/orve/icones/nova.png"},
        {"document-properties", ":/orve/icones/alterar.png"},
        {"document-save", ":/orve/icones/gravar.png"},
        {"application-exit", ":/orve/icones/sair.png"},
    };
    // Icone's value is the index, so both orders must match: Gravar is 4, document-save.
    const Figura& f = figuras[static_cast<int>(qual)];
    return QIcon::fromTheme(QString::fromLatin1(f.tema), QIcon(QString::fromLatin1(f.reserva)));
}

} // namespace orve
