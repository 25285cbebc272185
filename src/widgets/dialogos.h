#pragma once
// The one seam for every message box and question the program shows. Windows receive a
// Dialogos and never call QMessageBox themselves; the tests hand them a scripted one.
#include <QString>

#include <optional>

namespace orve {

enum class TipoDialogo {
    Mensagem,              // plain message, OK button, captioned with the application title
    ConfirmacaoSimNao,     // question icon, Yes and No
    ConfirmacaoOkCancelar, // question icon, OK and Cancel
    AvisoSimNao,           // warning icon, Yes and No
    Erro,                  // error box, captioned with the application title
    Formatacao,            // the format step over the folder that stands for drive A:
};

// Readable name of a kind of dialog (for test messages).
QString nome_do_tipo(TipoDialogo tipo);

// The application's title: the caption of plain messages and of the error box.
QString titulo_aplicacao();
void define_titulo_aplicacao(const QString& titulo);

class Dialogos {
public:
    virtual ~Dialogos() = default;

    void mensagem(const QString& texto) { mostrar(TipoDialogo::Mensagem, texto); }
    // Only Yes (or OK) is consent; every other way out of the dialog answers false.
    bool confirmacao_sim_nao(const QString& texto) { return mostrar(TipoDialogo::ConfirmacaoSimNao, texto); }
    bool confirmacao_ok_cancelar(const QString& texto) { return mostrar(TipoDialogo::ConfirmacaoOkCancelar, texto); }
    bool aviso_sim_nao(const QString& texto) { return mostrar(TipoDialogo::AvisoSimNao, texto); }
    void erro(const QString& texto) { mostrar(TipoDialogo::Erro, texto); }

    // The format step (modal), standing for the format dialog of drive A:: shows `pasta`, the
    // folder that stands for the drive, and lets the user choose another. Answers the folder
    // the user confirmed formatting, or nullopt when the dialog was closed without formatting.
    // It deletes nothing itself: emptying the folder is the caller's work.
    std::optional<QString> formatacao_disquete(const QString& pasta) { return escolher_formatacao(pasta); }

protected:
    // Shows one dialog and waits for the answer. The result matters for the questions only.
    virtual bool mostrar(TipoDialogo tipo, const QString& texto) = 0;
    virtual std::optional<QString> escolher_formatacao(const QString& pasta) = 0;
};

// The real dialogs: modal QMessageBoxes over the active window. A "\r" in a text is a line
// break. Button texts come from Qt's own translation, loaded by AplicacaoOrve.
class DialogosQt : public Dialogos {
protected:
    bool mostrar(TipoDialogo tipo, const QString& texto) override;
    // DialogoFormatacao (dialogo_formatacao.h) over the active window.
    std::optional<QString> escolher_formatacao(const QString& pasta) override;
};

// "\r\n" and a lone "\r" become "\n".
QString quebras_de_linha(const QString& texto);

} // namespace orve
