#pragma once
// The pictures in recursos.qrc (prefix /orve) live in a static library: they are registered
// explicitly, once, before the first window uses them.
void orve_inicia_recursos();
