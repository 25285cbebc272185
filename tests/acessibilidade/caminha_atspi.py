#!/usr/bin/python3
# Walks the accessibility tree a screen reader sees (AT-SPI) of the windows a running program
# shows, and tells what a screen reader user could not tell apart or not hear at all:
#   - a control that takes the keyboard and has no name;
#   - two controls of one window that take the keyboard and share one name and description;
#   - a window (top-level, dialog or a window inside the main window's frame) with the role
#     "filler", which a screen reader passes over without saying it.
# Only what is on screen counts (a closed menu's items, a hidden page's fields are not heard).
# The cells of a grid are its rows' data, not controls: the grid itself is checked, not them.
#
#   caminha_atspi.py PROGRAMA ROTULO [--espera S] [--janela REGEX]
#   caminha_atspi.py PROGRAMA --foco
#     prints the role, the name and the text of the control that has the keyboard
#     ("papel|nome|texto"), or nothing when none has it.
# PROGRAMA is the application's name on the bus (the executable's name); ROTULO names the
# step in the messages. Waits up to S seconds (5) for the program on the bus and, with
# --janela, for a window whose name matches REGEX. Prints every window it walked and exits
# 1 with one line per fault, 2 when the program or the window is not there.
# Uses Debian's own python3 (python3-pyatspi) on the session bus of $DBUS_SESSION_BUS_ADDRESS.
import argparse
import re
import sys
import time

import pyatspi

JANELAS = {
    pyatspi.ROLE_FRAME,
    pyatspi.ROLE_DIALOG,
    pyatspi.ROLE_WINDOW,
    pyatspi.ROLE_INTERNAL_FRAME,
    pyatspi.ROLE_ALERT,
    pyatspi.ROLE_FILE_CHOOSER,
}
# A grid's cells and titles are its data: the grid is the control.
DADOS = {
    pyatspi.ROLE_TABLE_CELL,
    pyatspi.ROLE_COLUMN_HEADER,
    pyatspi.ROLE_ROW_HEADER,
    pyatspi.ROLE_TABLE_ROW,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_TREE_ITEM,
}


def estados(no):
    try:
        return no.getState()
    except Exception:  # an object that went away while it was read
        return None


def visivel(no):
    s = estados(no)
    return s is not None and s.contains(pyatspi.STATE_SHOWING)


def nome_papel(no):
    try:
        return no.getRoleName()
    except Exception:
        return "?"


def caminho(no, raiz):
    partes = []
    while no is not None and no != raiz:
        partes.append("%s '%s'" % (nome_papel(no), no.name or ""))
        try:
            no = no.parent
        except Exception:
            break
    return " < ".join(partes[:3])


def caminha(janela, rotulo, falhas, nivel=0, saida=sys.stdout):
    """Checks one window; windows inside it (the frame's own windows) are walked on their own."""
    titulo = janela.name or ""
    papel = janela.getRole()
    saida.write("%s%s: janela %s '%s'\n" % ("  " * nivel, rotulo, nome_papel(janela), titulo))
    if papel == pyatspi.ROLE_FILLER:
        falhas.append("%s: a janela '%s' tem o papel \"filler\"" % (rotulo, titulo))
    focaveis = []
    internas = []

    def desce(no, profundidade):
        if profundidade > 40:
            return
        try:
            filhos = list(no)
        except Exception:
            return
        for filho in filhos:
            if filho is None or not visivel(filho):
                continue
            papel_filho = filho.getRole()
            # A frame or filler right inside the frame's window area is one of its windows; a
            # frame elsewhere is a panel's border.
            dentro_da_area = no.getRole() in (pyatspi.ROLE_DESKTOP_FRAME, pyatspi.ROLE_LAYERED_PANE)
            # (A filler there with no name is a page of a stack of panels, not a window.)
            if papel_filho in JANELAS - {pyatspi.ROLE_FRAME} or (dentro_da_area and (
                    papel_filho == pyatspi.ROLE_FRAME or (papel_filho == pyatspi.ROLE_FILLER and filho.name))):
                internas.append(filho)
                continue
            if papel_filho in DADOS:
                continue
            s = estados(filho)
            if s is not None and s.contains(pyatspi.STATE_FOCUSABLE):
                focaveis.append(filho)
            if papel_filho in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST):
                continue
            desce(filho, profundidade + 1)

    desce(janela, 0)
    vistos = {}
    for controle in focaveis:
        nome = (controle.name or "").strip()
        descricao = (controle.description or "").strip()
        onde = caminho(controle, janela)
        if not nome:
            falhas.append("%s: na janela '%s', controle sem nome: %s" % (rotulo, titulo, onde))
            continue
        chave = (nome, descricao)
        if chave in vistos:
            falhas.append("%s: na janela '%s', dois controles com o nome '%s'%s: %s e %s"
                          % (rotulo, titulo, nome, " ('%s')" % descricao if descricao else "",
                             vistos[chave], onde))
        else:
            vistos[chave] = onde
    saida.write("%s  %d controles que tomam o teclado\n" % ("  " * nivel, len(focaveis)))
    for interna in internas:
        caminha(interna, rotulo, falhas, nivel + 1, saida)


def acha_programa(nome, segundos):
    limite = time.monotonic() + segundos
    while True:
        area = pyatspi.Registry.getDesktop(0)
        for app in area:
            if app is not None and app.name == nome:
                return app
        if time.monotonic() >= limite:
            return None
        time.sleep(0.2)


def janelas_visiveis(app):
    return [j for j in app if j is not None and visivel(j)]


def focado(app):
    """The control that has the keyboard, looked for in the active windows first."""
    def procura(no, profundidade):
        # The deepest one: a window of the frame says it is focused too, around its control.
        s = estados(no)
        proprio = no if s is not None and s.contains(pyatspi.STATE_FOCUSED) else None
        if profundidade > 40 or no.getRole() in DADOS:
            return proprio
        # A grid's current cell says it is focused even after the grid has lost the keyboard.
        if no.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE) and proprio is None:
            return None
        try:
            filhos = list(no)
        except Exception:
            return proprio
        for f in filhos:
            if f is None or not visivel(f):
                continue
            achado = procura(f, profundidade + 1)
            if achado is not None:
                return achado
        return proprio

    janelas = janelas_visiveis(app)
    ativas = [j for j in janelas if estados(j) is not None and estados(j).contains(pyatspi.STATE_ACTIVE)]
    for j in ativas + [j for j in janelas if j not in ativas]:
        achado = procura(j, 0)
        if achado is not None:
            return achado
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "--foco":
        app = acha_programa(sys.argv[1], 2)
        if app is None:
            return 2
        no = focado(app)
        if no is not None:
            try:
                texto = no.queryText().getText(0, -1)
            except Exception:  # no text of its own
                texto = ""
            print("%s|%s|%s" % (nome_papel(no), no.name or "", texto.replace("\n", " ")))
        return 0
    p = argparse.ArgumentParser()
    p.add_argument("programa")
    p.add_argument("rotulo")
    p.add_argument("--espera", type=float, default=5.0)
    p.add_argument("--janela", default=None)
    a = p.parse_args()

    app = acha_programa(a.programa, a.espera)
    if app is None:
        print("%s: o programa '%s' não está no barramento de acessibilidade" % (a.rotulo, a.programa), file=sys.stderr)
        return 2
    limite = time.monotonic() + a.espera
    while True:
        janelas = janelas_visiveis(app)
        if a.janela is None:
            if janelas:
                break
        else:
            alvo = re.compile(a.janela)

            def tem(no, profundidade=0):
                if alvo.search(no.name or "") and no.getRole() in JANELAS:
                    return True
                if profundidade > 3:
                    return False
                return any(f is not None and visivel(f) and tem(f, profundidade + 1) for f in no)

            if any(tem(j) for j in janelas):
                break
        if time.monotonic() >= limite:
            print("%s: nenhuma janela '%s' do programa no barramento de acessibilidade"
                  % (a.rotulo, a.janela or ""), file=sys.stderr)
            return 2
        time.sleep(0.2)

    falhas = []
    for janela in janelas:
        caminha(janela, a.rotulo, falhas)
    for f in falhas:
        print(f, file=sys.stderr)
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
