#pragma once
// Scripted dialogs for the test programs: every dialog takes the next answer from a queue and
// is recorded (kind and text). A dialog that was not expected, of the wrong kind or with the
// wrong text fails the running test through QTest::qFail and answers "No"; answers still queued
// when the object goes fail the test too (unless it has failed already).
// Header-only: it needs QtTest, which only the test programs link.
#include "dialogos.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>

namespace orve {

class DialogosRoteirizados : public Dialogos {
public:
    struct Mostrado {
        TipoDialogo tipo;
        QString texto;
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
        fila_.push_back({tipo, std::move(texto), resposta});
        return *this;
    }
    // The same for each kind, with the exact text (a QString or a u"..." literal).
    DialogosRoteirizados& espera_mensagem(QStringView texto) { return espera(TipoDialogo::Mensagem, texto.toString()); }
    DialogosRoteirizados& espera_erro(QStringView texto) { return espera(TipoDialogo::Erro, texto.toString()); }
    DialogosRoteirizados& responde_sim_nao(QStringView texto, bool sim)
    {
        return espera(TipoDialogo::ConfirmacaoSimNao, texto.toString(), sim);
    }
    DialogosRoteirizados& responde_aviso(QStringView texto, bool sim)
    {
        return espera(TipoDialogo::AvisoSimNao, texto.toString(), sim);
    }
    DialogosRoteirizados& responde_ok_cancelar(QStringView texto, bool ok)
    {
        return espera(TipoDialogo::ConfirmacaoOkCancelar, texto.toString(), ok);
    }

    // Queues the format step: it must show the folder `pasta`; the user then confirms the
    // folder `escolhida` (the same or another one) or, with nullopt, closes the dialog without
    // formatting. `enquanto_aberto`, when given, runs while the dialog is open (what the user
    // or the program does meanwhile). The dialog is recorded with the folder it showed.
    DialogosRoteirizados& responde_formatacao(QStringView pasta, std::optional<QString> escolhida,
                                              std::function<void()> enquanto_aberto = {})
    {
        Resposta r{TipoDialogo::Formatacao, pasta.toString(), escolhida.has_value()};
        r.pasta_escolhida = std::move(escolhida);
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
    bool mostrar(TipoDialogo tipo, const QString& texto) override
    {
        mostrados_.push_back({tipo, texto});
        if (fila_.empty()) {
            falha(QStringLiteral("diálogo inesperado: %1").arg(descreve(tipo, texto)));
            return false;
        }
        Resposta r = std::move(fila_.front());
        fila_.pop_front();
        if (r.tipo != tipo) {
            falha(QStringLiteral("esperava %1, apareceu %2").arg(nome_do_tipo(r.tipo), descreve(tipo, texto)));
            return false;
        }
        if (r.texto && *r.texto != texto)
            falha(QStringLiteral("texto do diálogo (%1) diferente:\n  esperado: \"%2\"\n  mostrado: \"%3\"")
                      .arg(nome_do_tipo(tipo), *r.texto, texto));
        if (r.enquanto_aberto)
            r.enquanto_aberto();
        pasta_escolhida_ = std::move(r.pasta_escolhida);
        return r.resposta;
    }

    std::optional<QString> escolher_formatacao(const QString& pasta) override
    {
        if (!mostrar(TipoDialogo::Formatacao, pasta))
            return std::nullopt;
        const std::optional<QString> escolhida = std::move(pasta_escolhida_);
        pasta_escolhida_.reset();
        return escolhida;
    }

private:
    struct Resposta {
        TipoDialogo tipo;
        std::optional<QString> texto;
        bool resposta;
        std::optional<QString> pasta_escolhida = {};
        std::function<void()> enquanto_aberto = {};
    };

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
    std::optional<QString> pasta_escolhida_; // the answer of the format step being shown
    QList<Mostrado> mostrados_;
    QStringList falhas_;
};

} // namespace orve
