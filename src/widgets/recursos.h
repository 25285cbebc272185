#pragma once
// The pictures in recursos.qrc (prefix /orve) live in a static library: they are registered
// explicitly, once, before the first window uses them.
#include <QIcon>

void orve_inicia_recursos();

namespace orve {

// The pictures of the buttons that carry one.
enum class Icone { Confirmar, Iniciar, Nova, Alterar, Gravar, Sair };

// The desktop theme's picture for the button, or our own from the resources when the theme
// has none.
QIcon icone(Icone qual);

} // namespace orve
