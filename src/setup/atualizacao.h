#pragma once
// Replacing the installed main program with a new copy. Both paths are parameters: the program
// passes the real installation, the tests a temporary folder.
#include <QString>

namespace setup {

// Where the main program is installed. Both written forms of the installed program's path
// (the one tested for existence and the one replaced) name this one file.
inline constexpr char16_t caminho_instalado_padrao[] = u"/opt/VisualOrve/VisualOrve";

// Name of the new copy of the main program, looked for in the updater's own folder.
inline constexpr char16_t nome_nova_copia[] = u"VisualOrve";

enum class Resultado {
    Concluida,       // the installed file now holds the new copy
    SemInstalacao,   // no installed program: nothing was touched
    ProgramaAberto,  // the main program is running (it holds a lock on its file): nothing was touched
    SemNovaCopia,    // no new copy beside the updater: nothing was touched
    MesmoArquivo,    // the "new copy" is the installed file itself: nothing to do, nothing touched
    FalhaCopia,      // writing the new copy failed: the installed file is as it was
};

// Replaces `instalado` with a copy of `nova_copia`. The copy is written to a temporary file in
// the installed file's folder, given the installed file's permissions and then renamed over it,
// so the installed file is either the old one or the whole new one, never a part. While the
// main program runs it holds a shared lock on its own file; an exclusive lock refused on the
// installed file therefore means "running", and nothing is touched.
Resultado atualiza_programa(const QString& instalado, const QString& nova_copia);

// The message the updater shows for a result.
QString mensagem_do_resultado(Resultado resultado, const QString& instalado, const QString& nova_copia);

} // namespace setup
