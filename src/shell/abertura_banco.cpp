#include "abertura_banco.h"

#include "caminho_nativo.h"
#include "copias.h"
#include "dialogos.h"
#include "trava_banco.h"
#include "un_dm_dados.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace orve {

namespace {

QString data_hora(const QDateTime& quando)
{
    return quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Another program has the database open: this start ends, said on the standard error too (as
// the program's other failures to start are, for a start from a terminal or a session's log)
// and in a message box.
void recusa_em_uso(const ErroBancoEmUso& e, Dialogos& dialogos)
{
    std::fprintf(stderr, "VisualOrve: %s\n", quebras_de_linha(e.mensagem()).toLocal8Bit().constData());
    std::fflush(stderr);
    dialogos.mensagem(e.mensagem());
}

} // namespace

std::unique_ptr<Tdm_dados> abre_dados_verificados(const QString& pasta_programa, Dialogos& dialogos,
                                                  const std::function<QDateTime()>& relogio)
{
    const auto agora = [&] { return relogio ? relogio() : QDateTime::currentDateTime(); };
    // Held from the first damaged file on, while the question waits and the file is set
    // aside: no other program starts on the database meanwhile.
    std::unique_ptr<TravaBanco> trava;
    // Each round sets one file aside; a copy put in place that fails again is not retried
    // without end.
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        try {
            return std::make_unique<Tdm_dados>(pasta_programa);
        } catch (const ErroBancoEmUso& e) {
            // Another program has the file open: nothing is looked at, renamed or restored.
            recusa_em_uso(e, dialogos);
            return nullptr;
        } catch (const ErroBancoDanificado& e) {
            const Diagnostico& d = e.diagnostico();
            if (d.estado == EstadoBanco::MaisNovo) {
                dialogos.mensagem(e.mensagem() + QStringLiteral("\r\rUse a versão mais nova do programa para abri-lo. "
                                                                "O arquivo não foi alterado."));
                return nullptr;
            }
            const QString arquivo = e.arquivo();
            try {
                if (!trava)
                    trava = std::make_unique<TravaBanco>(arquivo);
            } catch (const ErroBancoEmUso& em_uso) {
                recusa_em_uso(em_uso, dialogos);
                return nullptr;
            }
            const QString pasta_banco = QFileInfo(arquivo).absolutePath();
            const QString guardado = nativo(arquivo + QStringLiteral(".danificado-") +
                                            agora().toString(QStringLiteral("yyyy-MM-dd")));
            const Copia boa = copia_boa_mais_recente(pasta_banco, versao_esquema_atual());
            if (!boa.arquivo.isEmpty()) {
                const QString texto =
                    e.mensagem() +
                    QStringLiteral("\r\rA cópia de segurança mais recente em bom estado é de %1 (%2), com %3 nota(s) e "
                                   "%4 unidade(s):\r%5\r\rDeseja restaurá-la? O arquivo atual não será apagado: ele "
                                   "será guardado com o nome \"%6\".\rRespondendo Não, o programa será fechado sem "
                                   "alterar nada.")
                        .arg(data_hora(boa.quando), etapa_legivel(boa.etapa))
                        .arg(boa.notas)
                        .arg(boa.unidades)
                        .arg(nativo(boa.arquivo), guardado);
                if (!dialogos.aviso_sim_nao(texto))
                    return nullptr;
                try {
                    separa_danificado(arquivo, agora());
                    instala_copia(boa.arquivo, arquivo);
                } catch (const ErroCopia& erro) {
                    dialogos.mensagem(erro.mensagem());
                    return nullptr;
                }
            } else {
                // Starting empty leaves the notes behind: Enter answers "Não".
                const QString texto =
                    e.mensagem() +
                    QStringLiteral("\r\rNão há cópia de segurança em bom estado na pasta \"%1\".\r\rDeseja guardar este "
                                   "arquivo com o nome \"%2\" e começar com um banco de dados vazio? Respondendo Não, "
                                   "o programa será fechado sem alterar nada.")
                        .arg(nativo(pasta_copias(pasta_banco)), guardado);
                if (!dialogos.aviso_sim_nao(texto, nullptr, BotaoPadrao::Nao))
                    return nullptr;
                try {
                    separa_danificado(arquivo, agora());
                } catch (const ErroCopia& erro) {
                    dialogos.mensagem(erro.mensagem());
                    return nullptr;
                }
            }
        }
    }
    return nullptr;
}

std::unique_ptr<VerificacaoFundo> verifica_em_segundo_plano(Tdm_dados& dm, Dialogos& dialogos, QWidget* janela)
{
    // A server keeps its own files whole; there is no file of the desk's to check.
    if (dm.verificado_na_abertura() || dm.servidor())
        return nullptr;
    QPointer<QWidget> dono(janela);
    const QString arquivo = dm.arquivo_banco();
    Tdm_dados* modulo = &dm;
    auto v = std::make_unique<VerificacaoFundo>(arquivo, versao_esquema_atual(), [=, &dialogos](const Diagnostico& d) {
        if (d.utilizavel())
            return;
        modulo->verificar_na_proxima_abertura();
        dialogos.mensagem(QStringLiteral("O arquivo do banco de dados \"%1\" %2.\r\rFeche o programa e abra-o de novo: "
                                         "ao abrir, ele oferecerá a cópia de segurança mais recente em bom estado. Até "
                                         "lá, o fechamento do mês, a geração do disquete e a limpeza não serão feitos.")
                              .arg(nativo(arquivo), descreve_diagnostico(d)),
                          dono.data());
    });
    v->inicia();
    return v;
}

} // namespace orve
