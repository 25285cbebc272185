#pragma once
// What an operation says to the user and asks of them, without a window: a message, a
// question, the format step of drive A:. The window layer answers it with its dialogs (every
// Dialogos is one; RespostasDaJanela ties them to one window); a command line or a test answers
// it another way. An operation never opens a dialog itself.
#include <QString>

#include <optional>

namespace orve {

// The button of a question that Enter presses: Yes (OK), or No (Cancel). A question whose
// Yes destroys data has No as its default, so that one Enter never destroys anything.
enum class BotaoPadrao {
    Sim,
    Nao,
};

// The kinds of question an operation asks.
enum class TipoPergunta {
    SimNao,      // question icon, Yes and No
    OkCancelar,  // question icon, OK and Cancel
    AvisoSimNao, // warning icon, Yes and No
};

class Interlocutor {
public:
    virtual ~Interlocutor() = default;

    // A plain message; the operation goes on once it was read.
    void mensagem(const QString& texto) { informa(texto); }
    // Only Yes (or OK) is consent; every other answer is false. `padrao` is the button Enter
    // presses.
    bool confirmacao_sim_nao(const QString& texto, BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return pergunta(TipoPergunta::SimNao, texto, padrao);
    }
    bool confirmacao_ok_cancelar(const QString& texto, BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return pergunta(TipoPergunta::OkCancelar, texto, padrao);
    }
    bool aviso_sim_nao(const QString& texto, BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return pergunta(TipoPergunta::AvisoSimNao, texto, padrao);
    }
    // The format step over `pasta`, the folder that stands for drive A:: the folder the user
    // confirmed formatting (perhaps another one), or nullopt when they gave up. It deletes
    // nothing itself.
    std::optional<QString> formatacao_disquete(const QString& pasta) { return escolhe_formatacao(pasta); }

protected:
    virtual void informa(const QString& texto) = 0;
    virtual bool pergunta(TipoPergunta tipo, const QString& texto, BotaoPadrao padrao) = 0;
    virtual std::optional<QString> escolhe_formatacao(const QString& pasta) = 0;
};

} // namespace orve
