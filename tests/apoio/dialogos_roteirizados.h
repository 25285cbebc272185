#pragma once
// Scripted dialogs for the test programs: every dialog takes the next answer from a queue and
// is recorded (kind, text or caption, the window that asked, a question's default button). A
// dialog that was not expected, of the wrong kind, with the wrong text or with another default
// button than the one expected fails the running test through QTest::qFail and answers "No"
// (or no file); answers still queued when the object goes fail the test too (unless it has
// failed already). No test ever waits on a real dialog.
// Header-only: it needs QtTest, which only the test programs link.
#include "aplicacao_orve.h"
#include "dialogos.h"

#include <QList>
#include <QPointer>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orve {

class DialogosRoteirizados : public Dialogos {
public:
    struct Mostrado {
        TipoDialogo tipo;
        QString texto;          // the message, or the caption of a preview or of a file choice
        QPointer<QWidget> dono; // the widget that asked (null when none was given or it is gone)
        bool com_dono = false;  // whether one was given
        QString nome_sugerido;  // file choice: the name offered
        QString filtro;         // file choice: the file types
        QString impressao;      // preview: the PDF file the pages were drawn into
        BotaoPadrao padrao = BotaoPadrao::Sim; // question: the button Enter presses
    };

    DialogosRoteirizados() = default;
    DialogosRoteirizados(const DialogosRoteirizados&) = delete;
    DialogosRoteirizados& operator=(const DialogosRoteirizados&) = delete;
    ~DialogosRoteirizados() override
    {
        if (!fila_.empty() && QTest::currentTestFunction() && !QTest::currentTestFailed())
            falha(QStringLiteral("o teste terminou com %1 diálogo(s) esperado(s) que não apareceram; o primeiro: %2")
                      .arg(fila_.size())
                      .arg(descreve(fila_.front().tipo, fila_.front().texto.value_or(QStringLiteral("(qualquer texto)")))));
    }

    // Queues the next dialog: its kind, its exact text (nullopt = any text) and the answer
    // (true = Yes/OK; ignored for messages and errors).
    DialogosRoteirizados& espera(TipoDialogo tipo, std::optional<QString> texto = std::nullopt, bool resposta = true)
    {
        fila_.push_back({tipo, std::move(texto), resposta, {}});
        return *this;
    }
    // The same for each kind, with the exact text (a QString or a u"..." literal).
    DialogosRoteirizados& espera_mensagem(QStringView texto) { return espera(TipoDialogo::Mensagem, texto.toString()); }
    DialogosRoteirizados& espera_erro(QStringView texto) { return espera(TipoDialogo::Erro, texto.toString()); }
    // A question; with `padrao` given, it must also have that default button.
    DialogosRoteirizados& responde_sim_nao(QStringView texto, bool sim, std::optional<BotaoPadrao> padrao = {})
    {
        return espera_pergunta(TipoDialogo::ConfirmacaoSimNao, texto, sim, padrao);
    }
    DialogosRoteirizados& responde_aviso(QStringView texto, bool sim, std::optional<BotaoPadrao> padrao = {})
    {
        return espera_pergunta(TipoDialogo::AvisoSimNao, texto, sim, padrao);
    }
    DialogosRoteirizados& responde_ok_cancelar(QStringView texto, bool ok, std::optional<BotaoPadrao> padrao = {})
    {
        return espera_pergunta(TipoDialogo::ConfirmacaoOkCancelar, texto, ok, padrao);
    }
    // A print preview captioned `titulo` (nullopt = any caption): the pages are drawn into a
    // PDF file (Mostrado::impressao) that lives as long as this object.
    DialogosRoteirizados& espera_impressao(std::optional<QString> titulo = std::nullopt)
    {
        fila_.push_back({TipoDialogo::VisualizacaoImpressao, std::move(titulo), true, {}});
        return *this;
    }
    // A file choice captioned `titulo` (nullopt = any caption), answered with `caminho`
    // (empty: the user gave up).
    DialogosRoteirizados& responde_arquivo(std::optional<QString> titulo, const QString& caminho)
    {
        fila_.push_back({TipoDialogo::SalvarArquivo, std::move(titulo), !caminho.isEmpty(), caminho});
        return *this;
    }

    // A choice of files or a folder captioned `titulo` (nullopt = any caption), answered with
    // `escolhidos` (empty: the user gave up).
    DialogosRoteirizados& responde_arquivos(std::optional<QString> titulo, const QStringList& escolhidos)
    {
        Resposta r{TipoDialogo::AbrirArquivos, std::move(titulo), !escolhidos.isEmpty(), {}};
        r.arquivos = escolhidos;
        fila_.push_back(std::move(r));
        return *this;
    }

    // The format step: it must show the folder `pasta`; the user then confirms the folder
    // `escolhida` (the same or another one) or, with nullopt, closes the dialog without
    // formatting. `enquanto_aberto`, when given, runs while the dialog is open (what the user
    // or another window does meanwhile). The dialog is recorded with the folder it showed.
    DialogosRoteirizados& responde_formatacao(QStringView pasta, std::optional<QString> escolhida,
                                              std::function<void()> enquanto_aberto = {})
    {
        Resposta r{TipoDialogo::Formatacao, pasta.toString(), escolhida.has_value(), escolhida.value_or(QString())};
        r.enquanto_aberto = std::move(enquanto_aberto);
        fila_.push_back(std::move(r));
        return *this;
    }

    // Everything shown so far, in order.
    const QList<Mostrado>& mostrados() const { return mostrados_; }
    QStringList textos() const
    {
        QStringList t;
        for (const auto& m : mostrados_)
            t << m.texto;
        return t;
    }
    int pendentes() const { return static_cast<int>(fila_.size()); }
    // Failures seen so far (each one was also reported to QtTest).
    const QStringList& falhas() const { return falhas_; }
    void esquece()
    {
        mostrados_.clear();
        fila_.clear();
        falhas_.clear();
    }

protected:
    bool mostrar(TipoDialogo tipo, const QString& texto, QWidget* dono) override
    {
        return mostrar_pergunta(tipo, texto, dono, BotaoPadrao::Sim);
    }

    bool mostrar_pergunta(TipoDialogo tipo, const QString& texto, QWidget* dono, BotaoPadrao padrao) override
    {
        mostrados_.push_back({tipo, texto, dono, dono != nullptr, {}, {}, {}, padrao});
        const std::optional<Resposta> r = proxima(tipo, texto);
        if (r && r->padrao && *r->padrao != padrao) {
            falha(QStringLiteral("botão padrão de %1 diferente: esperado %2, mostrado %3")
                      .arg(descreve(tipo, texto), nome_do_botao(*r->padrao), nome_do_botao(padrao)));
            return false;
        }
        return r && r->resposta;
    }

    void mostrar_impressao(const QString& titulo, const DesenhoPaginas& desenha, QWidget* dono) override
    {
        mostrados_.push_back({TipoDialogo::VisualizacaoImpressao, titulo, dono, dono != nullptr, {}, {}, {}});
        const qsizetype indice = mostrados_.size() - 1;
        if (!proxima(TipoDialogo::VisualizacaoImpressao, titulo))
            return;
        if (!pasta_)
            pasta_ = std::make_unique<QTemporaryDir>();
        const QString pdf = pasta_->filePath(QStringLiteral("impressao-%1.pdf").arg(indice));
        mostrados_[indice].impressao = pdf;
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(pdf);
        // As the real preview does: a failure while drawing goes to the error box.
        executa_tratando(*this, dono, [&] { desenha(impressora); });
    }

    QString mostrar_salvar_arquivo(const QString& titulo, const QString& nome_sugerido, const QString& filtro,
                                   QWidget* dono) override
    {
        mostrados_.push_back({TipoDialogo::SalvarArquivo, titulo, dono, dono != nullptr, nome_sugerido, filtro, {}});
        const std::optional<Resposta> r = proxima(TipoDialogo::SalvarArquivo, titulo);
        return r ? r->arquivo : QString();
    }

    QStringList mostrar_abrir_arquivos(const QString& titulo, const QString& filtro, QWidget* dono) override
    {
        mostrados_.push_back({TipoDialogo::AbrirArquivos, titulo, dono, dono != nullptr, {}, filtro, {}});
        const std::optional<Resposta> r = proxima(TipoDialogo::AbrirArquivos, titulo);
        return r ? r->arquivos : QStringList();
    }

    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget* dono) override
    {
        mostrados_.push_back({TipoDialogo::Formatacao, pasta, dono, dono != nullptr, {}, {}, {}});
        const std::optional<Resposta> r = proxima(TipoDialogo::Formatacao, pasta);
        if (!r)
            return std::nullopt;
        if (r->enquanto_aberto)
            r->enquanto_aberto();
        return r->resposta ? std::optional<QString>(r->arquivo) : std::nullopt;
    }

private:
    struct Resposta {
        TipoDialogo tipo;
        std::optional<QString> texto;
        bool resposta;
        QString arquivo;                       // file choice: the path answered; format step: the folder
        std::function<void()> enquanto_aberto = {}; // format step: what happens while it is open
        std::optional<BotaoPadrao> padrao = {};     // question: the default button it must have
        QStringList arquivos = {};                  // choice of files: the files or folder answered
    };

    DialogosRoteirizados& espera_pergunta(TipoDialogo tipo, QStringView texto, bool resposta,
                                          std::optional<BotaoPadrao> padrao)
    {
        Resposta r{tipo, texto.toString(), resposta, {}};
        r.padrao = padrao;
        fila_.push_back(std::move(r));
        return *this;
    }

    static QString nome_do_botao(BotaoPadrao b)
    {
        return b == BotaoPadrao::Nao ? QStringLiteral("Não") : QStringLiteral("Sim");
    }

    // Takes the next queued answer, checking its kind and text; nothing when none fits.
    std::optional<Resposta> proxima(TipoDialogo tipo, const QString& texto)
    {
        if (fila_.empty()) {
            falha(QStringLiteral("diálogo inesperado: %1").arg(descreve(tipo, texto)));
            return std::nullopt;
        }
        const Resposta r = fila_.front();
        fila_.pop_front();
        if (r.tipo != tipo) {
            falha(QStringLiteral("esperava %1, apareceu %2").arg(nome_do_tipo(r.tipo), descreve(tipo, texto)));
            return std::nullopt;
        }
        if (r.texto && *r.texto != texto)
            falha(QStringLiteral("texto do diálogo (%1) diferente:\n  esperado: \"%2\"\n  mostrado: \"%3\"")
                      .arg(nome_do_tipo(tipo), *r.texto, texto));
        return r;
    }

    static QString descreve(TipoDialogo tipo, const QString& texto)
    {
        return QStringLiteral("%1 \"%2\"").arg(nome_do_tipo(tipo), texto);
    }

    void falha(const QString& motivo)
    {
        falhas_ << motivo;
        QTest::qFail(motivo.toUtf8().constData(), __FILE__, __LINE__);
    }

    std::deque<Resposta> fila_;
    QList<Mostrado> mostrados_;
    QStringList falhas_;
    std::unique_ptr<QTemporaryDir> pasta_;
};

} // namespace orve
