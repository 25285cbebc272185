#pragma once
// Every window within reach on a small screen or with a large scale (1366×768 at 150 % leaves
// about 911×512 of the program's units): the application object applies this to each window as
// it is shown.
class QWidget;

namespace orve {

// `janela`, just shown, brought within what can be seen of where it lives:
// - a window of the program's frame (QMdiSubWindow) larger than the frame's area shrinks to it
//   as far as its layout lets it; what still does not fit (a window of fixed size) is reached
//   by the area's scroll bars, turned on for it, and the window moves so its title bar is seen;
// - a top-level window (not maximised) shrinks likewise to the screen's free area with its
//   frame, and moves inside it.
// A window that fits is left as it is.
void cabe_na_tela(QWidget* janela);

// cabe_na_tela for a window (or a window of the frame) being shown, now and again once the
// code that showed it has run (a window may take its size only after it is shown).
void cabe_na_tela_ao_mostrar(QWidget* janela);

} // namespace orve
