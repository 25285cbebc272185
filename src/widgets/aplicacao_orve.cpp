#include "aplicacao_orve.h"

#include "cabe_na_tela.h"
#include "estilo_orve.h"
#include "locale_orve.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStringDecoder>
#include <QTranslator>

namespace orve {

QString mensagem_com_ponto(const QString& mensagem)
{
    if (!mensagem.isEmpty() && mensagem.back() > QLatin1Char('.'))
        return mensagem + QLatin1Char('.');
    return mensagem;
}

QString texto_da_excecao(const std::exception& e)
{
    const QByteArray bruto(e.what());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8.decode(bruto);
    if (utf8.hasError())
        return QString::fromLatin1(bruto);
    return texto;
}

void trata_excecao(std::exception_ptr excecao, Dialogos& dialogos, QWidget* dono) noexcept
{
    if (!excecao)
        return;
    try {
        QString texto;
        try {
            std::rethrow_exception(excecao);
        } catch (const Abortar&) {
            return;
        } catch (const std::exception& e) {
            texto = texto_da_excecao(e);
        } catch (...) {
            texto = QStringLiteral("Erro inesperado");
        }
        dialogos.erro(mensagem_com_ponto(texto), dono);
    } catch (...) {
        // The error box itself failed: nothing more can be shown, and nothing may escape.
    }
}

namespace {
Dialogos*& dialogos_trocados()
{
    static Dialogos* trocados = nullptr;
    return trocados;
}
} // namespace

Dialogos& dialogos_do_tratador()
{
    static DialogosQt reais;
    Dialogos* trocados = dialogos_trocados();
    return trocados ? *trocados : reais;
}

bool instala_traducao_qt(QCoreApplication& app)
{
    auto* traducao = new QTranslator(&app);
    if (traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(traducao);
        instala_complemento_traducao_qt(app, *traducao);
        return true;
    }
    delete traducao;
    return false;
}

AplicacaoOrve::AplicacaoOrve(int& argc, char** argv) : QApplication(argc, argv)
{
    define_titulo_aplicacao(QStringLiteral("ORVE - Orvenal."));
    traducao_carregada_ = instala_traducao_qt(*this);
    instala_estilo();
}

AplicacaoOrve::~AplicacaoOrve()
{
    dialogos_trocados() = nullptr;
}

void AplicacaoOrve::define_dialogos(Dialogos* dialogos)
{
    dialogos_trocados() = dialogos;
}

bool AplicacaoOrve::notify(QObject* receptor, QEvent* evento)
{
    // The program is worked from the keyboard (Enter walks the fields): every window shows
    // where the focus is from the start, as Qt otherwise does only once Tab or Alt has been
    // used in that window.
    if (evento->type() == QEvent::Show && receptor->isWidgetType()) {
        auto* janela = static_cast<QWidget*>(receptor);
        if (janela->isWindow())
            janela->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    try {
        const bool mostrar = evento->type() == QEvent::Show && receptor->isWidgetType();
        const QPointer<QObject> vivo(receptor);
        const bool tratado = QApplication::notify(receptor, evento);
        // Once shown with its own size and place, a window that would not fit the screen (or
        // the frame's area) is brought within reach.
        if (mostrar && vivo)
            cabe_na_tela_ao_mostrar(static_cast<QWidget*>(receptor));
        return tratado;
    } catch (...) {
        ++excecoes_na_rede_;
        qWarning("AplicacaoOrve: an exception left a handler without its guard (event %d)", int(evento->type()));
        trata_excecao(std::current_exception(), dialogos_do_tratador(),
                      receptor && receptor->isWidgetType() ? static_cast<QWidget*>(receptor) : nullptr);
        return false;
    }
}

} // namespace orve
