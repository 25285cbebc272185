#pragma once
// The one seam for every message box, question and dialog the program shows. Windows receive a
// Dialogos and never open a Qt dialog themselves; the tests hand them a scripted one.
//
// Every dialog belongs to the window that asked for it (`dono`), or, when none is given, to
// the topmost visible window of the program; it is shown above that window, and above the
// stay-on-top windows too, so it can never open hidden beneath one of them.
#include "interlocutor.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace orve {

enum class TipoDialogo {
    Mensagem,              // plain message, OK button, captioned with the application title
    ConfirmacaoSimNao,     // question icon, Yes and No
    ConfirmacaoOkCancelar, // question icon, OK and Cancel
    AvisoSimNao,           // warning icon, Yes and No
    Erro,                  // error box, captioned with the application title
    VisualizacaoImpressao, // print preview of pages drawn on a QPrinter (printing from there)
    SalvarArquivo,         // choosing the name of a file to save
    Formatacao,            // the format step over the folder that stands for drive A:
    AbrirArquivos,         // choosing files to read, or a whole folder
};

// BotaoPadrao, the button Enter presses, is the operations' (interlocutor.h).

// Readable name of a kind of dialog (for test messages).
QString nome_do_tipo(TipoDialogo tipo);

// The application's title: the caption of plain messages and of the error box.
QString titulo_aplicacao();
void define_titulo_aplicacao(const QString& titulo);

// Draws the pages of a document on the printer it is given (QPrinter::newPage between pages).
using DesenhoPaginas = std::function<void(QPrinter&)>;

// Every Dialogos answers an operation too (Interlocutor): its messages and questions then
// belong to the topmost window of the program; RespostasDaJanela gives them an owner.
class Dialogos : public Interlocutor {
public:

    void mensagem(const QString& texto, QWidget* dono = nullptr) { mostrar(TipoDialogo::Mensagem, texto, dono); }
    // Only Yes (or OK) is consent; every other way out of the dialog answers false. `padrao`
    // is the button Enter presses.
    bool confirmacao_sim_nao(const QString& texto, QWidget* dono = nullptr, BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return mostrar_pergunta(TipoDialogo::ConfirmacaoSimNao, texto, dono, padrao);
    }
    bool confirmacao_ok_cancelar(const QString& texto, QWidget* dono = nullptr,
                                 BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return mostrar_pergunta(TipoDialogo::ConfirmacaoOkCancelar, texto, dono, padrao);
    }
    bool aviso_sim_nao(const QString& texto, QWidget* dono = nullptr, BotaoPadrao padrao = BotaoPadrao::Sim)
    {
        return mostrar_pergunta(TipoDialogo::AvisoSimNao, texto, dono, padrao);
    }
    void erro(const QString& texto, QWidget* dono = nullptr) { mostrar(TipoDialogo::Erro, texto, dono); }

    // The print preview captioned `titulo`, showing the pages `desenha` draws; the user prints
    // from there or closes it. A failure while drawing goes to the error box.
    void visualiza_impressao(const QString& titulo, const DesenhoPaginas& desenha, QWidget* dono = nullptr)
    {
        mostrar_impressao(titulo, desenha, dono);
    }
    // Asks for the name of a file to save, offering `nome_sugerido` (a name or a path) and the
    // file types of `filtro` ("Tabelas (*.DB);;Todos (*)"). The chosen path, or empty when the
    // user gave up.
    QString arquivo_para_salvar(const QString& titulo, const QString& nome_sugerido, const QString& filtro,
                                QWidget* dono = nullptr)
    {
        return mostrar_salvar_arquivo(titulo, nome_sugerido, filtro, dono);
    }
    // Asks for files to read (of the types of `filtro`) or for a whole folder. The chosen
    // files, or the one folder, or an empty list when the user gave up.
    QStringList arquivos_ou_pasta(const QString& titulo, const QString& filtro, QWidget* dono = nullptr)
    {
        return mostrar_abrir_arquivos(titulo, filtro, dono);
    }
    // The format step, standing for the format dialog of drive A:: shows `pasta`, the folder
    // that stands for the drive, and lets the user choose another. Answers the folder the user
    // confirmed formatting, or nullopt when the dialog was closed without formatting. It
    // deletes nothing itself: emptying the folder is the caller's work.
    std::optional<QString> formatacao_disquete(const QString& pasta, QWidget* dono = nullptr)
    {
        return mostrar_formatacao(pasta, dono);
    }

protected:
    // An operation's messages and questions, shown as the window layer's own.
    void informa(const QString& texto) final { mostrar(TipoDialogo::Mensagem, texto, nullptr); }
    bool pergunta(TipoPergunta tipo, const QString& texto, BotaoPadrao padrao) final
    {
        return mostrar_pergunta(tipo_do_dialogo(tipo), texto, nullptr, padrao);
    }
    std::optional<QString> escolhe_formatacao(const QString& pasta) final { return mostrar_formatacao(pasta, nullptr); }
    static TipoDialogo tipo_do_dialogo(TipoPergunta tipo);

    // Shows one message box and waits for the answer. The result matters for the questions only.
    virtual bool mostrar(TipoDialogo tipo, const QString& texto, QWidget* dono) = 0;
    // Shows a question with its default button. A seam that has no use for the default (one
    // that answers every question by itself) need not replace this: the question then goes
    // to mostrar.
    virtual bool mostrar_pergunta(TipoDialogo tipo, const QString& texto, QWidget* dono, BotaoPadrao padrao)
    {
        (void)padrao;
        return mostrar(tipo, texto, dono);
    }
    virtual void mostrar_impressao(const QString& titulo, const DesenhoPaginas& desenha, QWidget* dono) = 0;
    virtual QString mostrar_salvar_arquivo(const QString& titulo, const QString& nome_sugerido, const QString& filtro,
                                           QWidget* dono) = 0;
    virtual std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget* dono) = 0;
    // A seam that never reads files need not replace this: the user gives up.
    virtual QStringList mostrar_abrir_arquivos(const QString& titulo, const QString& filtro, QWidget* dono)
    {
        (void)titulo, (void)filtro, (void)dono;
        return {};
    }
};

// An operation's messages and questions through `dialogos`, belonging to the window `dono`.
class RespostasDaJanela final : public Interlocutor {
public:
    RespostasDaJanela(Dialogos& dialogos, QWidget* dono) : dialogos_(dialogos), dono_(dono) {}

protected:
    void informa(const QString& texto) override;
    bool pergunta(TipoPergunta tipo, const QString& texto, BotaoPadrao padrao) override;
    std::optional<QString> escolhe_formatacao(const QString& pasta) override;

private:
    Dialogos& dialogos_;
    QWidget* dono_;
};

// The real dialogs: modal Qt dialogs over their owner. A "\r" in a text is a line break.
// Button texts come from Qt's own translation, loaded by AplicacaoOrve.
class DialogosQt : public Dialogos {
protected:
    bool mostrar(TipoDialogo tipo, const QString& texto, QWidget* dono) override;
    bool mostrar_pergunta(TipoDialogo tipo, const QString& texto, QWidget* dono, BotaoPadrao padrao) override;
    void mostrar_impressao(const QString& titulo, const DesenhoPaginas& desenha, QWidget* dono) override;
    QString mostrar_salvar_arquivo(const QString& titulo, const QString& nome_sugerido, const QString& filtro,
                                   QWidget* dono) override;
    // DialogoFormatacao (dialogo_formatacao.h).
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget* dono) override;
    // Qt's own file dialog, choosing several files; its button "Usar a Pasta Atual" answers
    // the folder it shows.
    QStringList mostrar_abrir_arquivos(const QString& titulo, const QString& filtro, QWidget* dono) override;
};

// The window a dialog asked by `pedido` (any widget of a window, or nullptr) belongs to: the
// asking widget's window while it is visible; else the topmost visible window of the program
// (the active modal dialog, the active window, a stay-on-top window, any other), never a
// borderless one (the splash) while another is there. Null when no window is visible.
QWidget* janela_dona(QWidget* pedido);

// Prepares a dialog created over `dono` (from janela_dona) to be shown: it stays on top when
// its owner or any other visible window of the program does, so that it opens above them.
// Every dialog of the seam goes through here before it is shown.
void prepara_dialogo(QDialog& dialogo, QWidget* dono);

// The text `desenha` puts on its pages, page by page ("Página N" before each), each line's
// pieces left to right: what the print preview gives a screen reader to read. Draws on a
// printer of the page layout of `modelo` that prints nothing.
QString texto_das_paginas(const DesenhoPaginas& desenha, const QPrinter& modelo);

// "\r\n" and a lone "\r" become "\n".
QString quebras_de_linha(const QString& texto);

} // namespace orve
