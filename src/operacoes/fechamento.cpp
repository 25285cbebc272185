#include "fechamento.h"

#include "caminho_nativo.h"
#include "interlocutor.h"
#include "formatacao.h"
#include "historico_fechamentos.h"
#include "notas_movimento.h"
#include "batch_move.h"
#include "configuracao_motor.h"
#include "copias_dados.h"
#include "trava_fechamento.h"
#include "un_dm_dados.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace orve {

namespace {

const QString msg_continuar = QStringLiteral("Deseja Continuar com o processo de fechamento de mês?");
const QString msg_inserir_disco =
    QStringLiteral("Insira um disco formatado no drive A: e presione OK\r\rTodos os arquivos do disquete serão apagados");
const QString msg_sem_dados = QStringLiteral("Nao Existem Dados a Serem Enviados!");
const QString msg_erro_gerar = QStringLiteral("Erro ao gerar disquete, Selecione GERAR NOVAMENTE no menu");
const QString msg_erro_gravar = QStringLiteral("Erro ao gravar no disco, Consulte o Manual do Usuario");
const QString msg_sucesso = QStringLiteral("Dados Gerados com Sucesso!");

// The copy taken before the close could not be made: nothing was done.
QString sem_copia(const QString& causa, bool regerar)
{
    return QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes %1; por isso nada foi "
                          "feito: o disquete e as notas estão como estavam.\r\r%2")
        .arg(regerar ? QStringLiteral("de gerar o disquete novamente") : QStringLiteral("do fechamento do mês"), causa);
}

// Rows named in the report of what did not go, and in the question about characters, at most.
constexpr int maximo_relatadas = 10;

// A failure of the write whose text is what the user is told.
class ErroGravacao : public ErroComTexto {
public:
    using ErroComTexto::ErroComTexto;
};

// The name a diskette table is written under until it is complete and on the medium.
QString nome_temporario(const QString& final) { return final + QStringLiteral(".gravando"); }

// A template copied over `destino` (replacing it); the copy is writable whatever the
// template's permissions. False with `causa` set when it can't be done.
bool copia_modelo(const QString& origem, const QString& destino, QString* causa)
{
    QFile entrada(origem);
    if (!entrada.open(QIODevice::ReadOnly)) {
        *causa = entrada.exists()
                     ? QStringLiteral("Não foi possível ler o modelo \"%1\": %2.").arg(nativo(origem), entrada.errorString())
                     : QStringLiteral("O modelo \"%1\" não foi encontrado.").arg(nativo(origem));
        return false;
    }
    const QByteArray dados = entrada.readAll();
    QFile::remove(destino);
    QFile saida(destino);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate) || saida.write(dados) != dados.size() ||
        !saida.flush()) {
        *causa = QStringLiteral("Não foi possível copiar o modelo \"%1\" para \"%2\": %3.")
                     .arg(nativo(origem), nativo(destino), saida.errorString());
        saida.close();
        QFile::remove(destino);
        return false;
    }
    return true;
}

// fsync of a file or folder: what it holds is on the medium once this returns.
void sincroniza(const QString& caminho)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int erro = errno;
        if (fd >= 0)
            ::close(fd);
        throw ErroGravacao(QStringLiteral("Não foi possível gravar \"%1\" no disco: %2.")
                               .arg(nativo(caminho), QString::fromLocal8Bit(std::strerror(erro))));
    }
    ::close(fd);
}

QString texto_erro(const std::exception& e)
{
    if (const auto* com_texto = dynamic_cast<const ErroComTexto*>(&e))
        return com_texto->mensagem();
    return QString::fromUtf8(e.what());
}

int indice_campo(Dataset& ds, QStringView nome)
{
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (QStringView(ds.Fields(i).nome()).compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int indice_chave(Dataset& ds)
{
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i).tipo() == TipoCampo::AutoIncremento)
            return i;
    throw ErroBanco(QStringLiteral("%1: no key field").arg(ds.nome()));
}

} // namespace

std::vector<bool> registros_no_disquete(const QString& arquivo, qint64 inicio, const QByteArray& enviados, int tamanho)
{
    const qint64 n = tamanho > 0 ? enviados.size() / tamanho : 0;
    std::vector<bool> no_disquete(static_cast<size_t>(n), false);
    if (TabelaParadox::ler_cabecalho(arquivo).tamanho_registro != tamanho)
        return no_disquete;
    qint64 lido = 0; // records read so far
    TabelaParadox::percorre_registros(arquivo, [&](const char* registros, int quantos) {
        for (int r = 0; r < quantos; ++r, ++lido) {
            const qint64 i = lido - inicio;
            if (i >= 0 && i < n)
                no_disquete[static_cast<size_t>(i)] = std::memcmp(registros + qint64(r) * tamanho,
                                                                  enviados.constData() + i * tamanho,
                                                                  static_cast<size_t>(tamanho)) == 0;
        }
    });
    return no_disquete;
}

FechamentoMes::FechamentoMes(Tdm_dados& dm, Interlocutor& dialogos, QString pasta_disquete, QString cnpj_unidade)
    : dm_(dm), dialogos_(dialogos), pasta_(QDir::cleanPath(pasta_disquete)), cnpj_unidade_(std::move(cnpj_unidade))
{
    notas_.arquivo = QStringLiteral("movimento.DB");
    notas_.fonte = dm_.tab_movimento_nao_env;
    notas_.destino = dm_.tab_saida_mov.get();
    notas_.move = dm_.BatchMove1.get();
    unidades_.arquivo = QStringLiteral("cadastro.DB");
    unidades_.fonte = dm_.tab_cadastros_nao_env;
    unidades_.destino = dm_.tab_saida_cad.get();
    unidades_.move = dm_.BatchMove2.get();
}

FechamentoMes::~FechamentoMes() = default;

void FechamentoMes::fecha_mes()
{
    if (!dialogos_.confirmacao_sim_nao(msg_continuar))
        return;
    if (!dialogos_.confirmacao_ok_cancelar(msg_inserir_disco))
        return;
    gera_disquete(QStringLiteral("NULL"), false);
}

void FechamentoMes::seleciona(const QString& referencia, bool regerar)
{
    Dataset& notas = *dm_.tab_movimento_nao_env;
    Dataset& unidades = *dm_.tab_cadastros_nao_env;
    // A filter set on an open table re-reads it at once: the table is shown as it is, as a
    // refresh would show it, so the selection is read once. The tables stay open for the
    // whole run; one that is not raises here, as a refresh would.
    const auto filtra = [](Dataset& ds, const Filtro& filtro) {
        ds.setFilter(filtro);
        if (!ds.Active())
            ds.Refresh();
    };
    if (regerar) {
        filtra(notas, Filtro::igual(QStringLiteral("mov_dt_referencia"), referencia));
        filtra(unidades, Filtro::igual(QStringLiteral("cad_cd_cnpj"), cnpj_unidade_));
    } else {
        filtra(notas, Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        filtra(unidades, Filtro::diferente(QStringLiteral("cad_status"), QStringLiteral("C")));
    }
}

void FechamentoMes::gera_disquete(const QString& referencia, bool regerar)
{
    // One close at a time over the live tables, held from before the selection until the
    // end: a desk refused here has read, copied and written nothing.
    std::optional<TravaFechamento> trava;
    try {
        trava.emplace(dm_, regerar ? EtapaExclusiva::Regeneracao : EtapaExclusiva::Fechamento);
    } catch (const ErroComTexto& e) {
        dialogos_.mensagem(e.mensagem());
        return;
    }
    seleciona(referencia, regerar);
    if (dm_.tab_movimento_nao_env->RecordCount() == 0) {
        dialogos_.mensagem(msg_sem_dados);
        return;
    }
    if (regerar && !confirma_fechar_mes_aberto())
        return;
    // A copy of the whole database before anything is formatted, written or marked; without
    // one the close does not run. On a server it is written while the diskette is, and the
    // marking is committed only once it is done.
    std::optional<CopiaEmCurso> copia;
    try {
        copia.emplace(origem_copia(dm_), regerar ? EtapaCopia::Regeneracao : EtapaCopia::Fechamento);
    } catch (const ErroCopia& e) {
        dialogos_.mensagem(sem_copia(e.mensagem(), regerar));
        return;
    }
    // What the selection read is what goes to the diskette; if anything is written to the
    // tables from here on, the marking checks row by row what it marks.
    versao_selecao_ = dm_.versao_dados();

    bool fechado = false;
    gravados_.clear();
    // Every run that gets this far leaves a row in the record of closes; a failed one counts
    // no notes, since nothing of it was kept.
    const auto registra = [&](const QString& resultado, bool gravou) {
        registra_no_historico(regerar, referencia, gravou ? notas_.confirmadas : std::vector<qint64>(),
                              gravou ? unidades_.confirmadas.size() : 0, resultado);
    };
    try {
        if (!formata_disquete(&*copia, regerar))
            return;
        if (!grava_disquete()) {
            registra(QStringLiteral("Disquete não gravado"), false);
            return;
        }
        dm_.em_transacao([&] {
            dm_.qry_referencias->Refresh(); // the first read holds the tables until the end
            confere_alteracoes(notas_);
            confere_alteracoes(unidades_);
            if (notas_.confirmadas.empty())
                return; // not one note went: the month stays open
            limpa_referencias();
            marca_gerados();
            copia->conclui(); // a copy that failed undoes the marking
            fechado = true;
        });
    } catch (const std::exception& e) {
        relata_falha(texto_erro(e), regerar);
        registra(QStringLiteral("Falha: ") + texto_erro(e), false);
        return;
    } catch (...) {
        relata_falha(QString(), regerar);
        registra(QStringLiteral("Falha"), false);
        return;
    }
    relata_nao_gravadas();
    if (fechado) {
        registra(msg_sucesso, true);
        dialogos_.mensagem(msg_sucesso);
    } else {
        registra(QStringLiteral("Nenhuma nota gravada"), false);
        if (nao_gravadas().isEmpty())
            dialogos_.mensagem(msg_sem_dados); // the selection was gone by the time of the write
    }
}

QString pergunta_fechar_mes_aberto(const QString& mes, qint64 notas)
{
    const QString quantas = notas == 1 ? QStringLiteral("1 nota não enviada")
                                       : QStringLiteral("%1 notas não enviadas").arg(notas);
    return QStringLiteral("O mês aberto %1/%2 tem %3 e será fechado. Deseja continuar?")
        .arg(mes.left(2), mes.mid(2), quantas);
}

bool FechamentoMes::confirma_fechar_mes_aberto()
{
    const QString mes = dm_.resumo_mes().mes_aberto;
    if (mes.isEmpty())
        return true;
    const qint64 nao_enviadas =
        totais_notas(Filtro::e(Filtro::igual(QStringLiteral("mov_dt_referencia"), mes),
                               Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N"))))
            .quantidade;
    if (nao_enviadas == 0)
        return true;
    // "Sim" closes a month the user may still be typing notes into: Enter answers "Não".
    return dialogos_.confirmacao_sim_nao(pergunta_fechar_mes_aberto(mes, nao_enviadas), BotaoPadrao::Nao);
}

void FechamentoMes::registra_no_historico(bool regerar, const QString& referencia, const std::vector<qint64>& notas,
                                          size_t unidades, const QString& resultado)
{
    try {
        RegistroFechamento r;
        r.quando = QDateTime::currentDateTime();
        r.regeneracao = regerar;
        const ResumoNotas resumo = resumo_das_notas(notas);
        r.referencia = regerar ? referencia : resumo.meses.join(QLatin1Char(','));
        r.notas = static_cast<int>(notas.size());
        r.unidades = static_cast<int>(unidades);
        r.total = resumo.total;
        r.pasta = pasta_;
        r.resultado = resultado;
        registra_fechamento(r);
    } catch (const std::exception& e) {
        // The close itself stands; only its record is missing. After a failed run the user
        // has just been told of the failure, whose cause (a locked or broken database) is
        // usually this one too: the record's own failure is not told again.
        if (notas.empty())
            return;
        dialogos_.mensagem(QStringLiteral("O fechamento não foi registrado no histórico: ") + texto_erro(e));
    }
}

QStringList FechamentoMes::protegidas() const
{
    return {dm_.pasta_programa(), dm_.pasta_banco(), QDir(dm_.pasta_programa()).filePath(QStringLiteral("saida"))};
}

bool FechamentoMes::formata_disquete(CopiaEmCurso* copia, bool regerar)
{
    const std::optional<QString> escolhida = dialogos_.formatacao_disquete(pasta_);
    if (copia) {
        if (const std::optional<QString> falha = copia->falha()) {
            dialogos_.mensagem(sem_copia(*falha, regerar));
            return false;
        }
    }
    if (!escolhida) {
        dialogos_.mensagem(mensagem_formatacao(ResultadoFormatacao::Cancelado));
        return true;
    }
    const QString pasta = QDir::cleanPath(*escolhida);
    if (pasta != pasta_) {
        // The diskette goes where the user pointed; a folder that may stand for drive A: is
        // remembered for the next time.
        pasta_ = pasta;
        if (motivo_pasta_recusada(pasta_, protegidas()).isEmpty())
            guarda_pasta_disquete(pasta_);
    }
    const Formatacao f = formata_pasta(pasta_, protegidas());
    dialogos_.mensagem(mensagem_formatacao(f.resultado));
    if (!f.motivo.isEmpty())
        dialogos_.mensagem(f.motivo);
    return true;
}

void FechamentoMes::prepara(Tabela& t)
{
    t.inicio = 0;
    t.movidas.clear();
    t.enviados.clear();
    t.confirmadas.clear();
    t.recusas.clear();
    t.fora_do_cp1252.clear();
    t.destino->setTableName(nome_temporario(QDir(pasta_).filePath(t.arquivo)));
}

void FechamentoMes::move(Tabela& t)
{
    const int chave = indice_chave(*t.fonte);
    t.inicio = t.destino->RecordCount();
    t.movidas.reserve(static_cast<size_t>(t.fonte->RecordCount()));
    t.move->setAcompanhamento([&](const QVariantList& valores, bool movida, const QString& motivo) {
        if (movida) {
            // Only the key and the record are kept: what the row held is in the record.
            const QByteArrayView registro = t.destino->ultimo_registro();
            if (t.enviados.isEmpty())
                t.enviados.reserve(t.fonte->RecordCount() * registro.size());
            t.movidas.push_back(valores.value(chave).toLongLong());
            t.enviados.append(registro);
            // Characters the diskette's code page lacks go as "?": the user is asked first.
            // Only a record with a "?" in it can carry one, so only such a row is looked at.
            if (std::memchr(registro.data(), '?', static_cast<size_t>(registro.size())) == nullptr)
                return;
            QString fora;
            for (const QVariant& v : valores) {
                if (v.typeId() != QMetaType::QString)
                    continue;
                const QString f = fora_do_cp1252(*static_cast<const QString*>(v.constData()));
                for (qsizetype i = 0; i < f.size(); ++i) {
                    const qsizetype n = f[i].isHighSurrogate() ? 2 : 1;
                    const QStringView c = QStringView(f).sliced(i, n);
                    if (c != u" " && !fora.contains(c))
                        fora += (fora.isEmpty() ? QString() : QStringLiteral(" ")) + c.toString();
                    i += n - 1;
                }
            }
            if (!fora.isEmpty())
                t.fora_do_cp1252 << QStringLiteral("%1: %2").arg(descreve(t, valores), fora);
        } else {
            t.recusas << QStringLiteral("%1: %2").arg(descreve(t, valores), motivo);
        }
    });
    try {
        t.move->Execute();
    } catch (...) {
        t.move->setAcompanhamento({});
        throw;
    }
    t.move->setAcompanhamento({});
}

int FechamentoMes::tamanho_registro(const Tabela& t)
{
    return t.movidas.empty() ? 0 : static_cast<int>(t.enviados.size() / static_cast<qsizetype>(t.movidas.size()));
}

void FechamentoMes::confere_disquete(Tabela& t, const QString& arquivo)
{
    const std::vector<bool> no_disquete = registros_no_disquete(arquivo, t.inicio, t.enviados, tamanho_registro(t));
    t.confirmadas.reserve(t.movidas.size());
    for (size_t i = 0; i < t.movidas.size(); ++i) {
        if (no_disquete[i])
            t.confirmadas.push_back(t.movidas[i]);
        else
            t.recusas << QStringLiteral("%1: o disquete não a tem como foi gravada").arg(descreve_enviada(t, i));
    }
}

bool FechamentoMes::grava_disquete()
{
    const QString modelos = QDir(dm_.pasta_programa()).filePath(QStringLiteral("saida"));
    const QString modelo_cad = QDir(modelos).filePath(QStringLiteral("cadastro.DB"));
    const QString modelo_mov = QDir(modelos).filePath(QStringLiteral("movimento.DB"));
    const QDir disquete(pasta_);
    const QString final_cad = disquete.filePath(unidades_.arquivo);
    const QString final_mov = disquete.filePath(notas_.arquivo);
    const QString temp_cad = nome_temporario(final_cad);
    const QString temp_mov = nome_temporario(final_mov);

    const auto desfaz = [&] {
        for (TabelaParadox* t : {dm_.tab_saida_mov.get(), dm_.tab_saida_cad.get()}) {
            try {
                t->Close();
            } catch (...) {
            }
        }
        QFile::remove(temp_mov);
        QFile::remove(temp_cad);
        dm_.tab_saida_mov->setTableName(final_mov);
        dm_.tab_saida_cad->setTableName(final_cad);
        notas_.confirmadas.clear();
        unidades_.confirmadas.clear();
    };

    QString causa; // the first copy that failed: the reason a later step fails
    try {
        // The folders the format step refuses receive nothing either.
        if (const QString motivo = motivo_pasta_recusada(pasta_, protegidas()); !motivo.isEmpty())
            throw ErroGravacao(motivo);
        if (!QFileInfo::exists(pasta_))
            throw ErroGravacao(QStringLiteral("A pasta do disquete \"%1\" não foi encontrada.").arg(nativo(pasta_)));

        // Fresh copies of the templates, under names of their own until they are complete. A
        // copy that fails does not stop the write; opening its table then does. The templates
        // are tables without a key, so there is no index (.PX) to copy along.
        prepara(unidades_);
        prepara(notas_);
        QString motivo;
        if (!copia_modelo(modelo_cad, temp_cad, &motivo) && causa.isEmpty())
            causa = motivo;
        if (!copia_modelo(modelo_mov, temp_mov, &motivo) && causa.isEmpty())
            causa = motivo;

        dm_.tab_saida_mov->Open();
        dm_.tab_saida_cad->Open();
        move(notas_);
        move(unidades_);
        dm_.tab_saida_mov->Close();
        dm_.tab_saida_cad->Close();

        // Read back with our reader: a row counts as written only if it is there as sent.
        confere_disquete(notas_, temp_mov);
        confere_disquete(unidades_, temp_cad);
        if (!confirma_caracteres()) {
            desfaz();
            return false;
        }

        // Into place: both files on the medium, stale indexes and other spellings of the
        // names gone, then one rename each, and the folder itself on the medium.
        sincroniza(temp_mov);
        sincroniza(temp_cad);
        const QStringList finais{notas_.arquivo, unidades_.arquivo};
        for (const QString& nome : disquete.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QFileInfo n(nome);
            bool velho = false;
            for (const QString& f : finais) {
                const QFileInfo fi(f);
                velho = velho ||
                        (n.completeBaseName().compare(fi.completeBaseName(), Qt::CaseInsensitive) == 0 &&
                         (n.suffix().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0 ||
                          (nome != f && nome.compare(f, Qt::CaseInsensitive) == 0)));
            }
            if (velho && !QFile::remove(disquete.filePath(nome)))
                throw ErroGravacao(QStringLiteral("Não foi possível apagar \"%1\".").arg(nativo(disquete.filePath(nome))));
        }
        for (const auto& [temporario, definitivo] : {std::pair{temp_mov, final_mov}, std::pair{temp_cad, final_cad}}) {
            struct stat st {};
            const QByteArray destino = QFile::encodeName(definitivo);
            if (std::rename(QFile::encodeName(temporario).constData(), destino.constData()) != 0)
                throw ErroGravacao(QStringLiteral("Não foi possível gravar \"%1\": %2.")
                                       .arg(nativo(definitivo), QString::fromLocal8Bit(std::strerror(errno))));
            if (::stat(destino.constData(), &st) == 0)
                gravados_.push_back({definitivo, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)});
        }
        sincroniza(pasta_);
    } catch (const std::exception& e) {
        desfaz();
        apaga_gravados();
        dialogos_.mensagem(msg_erro_gravar);
        const bool da_gravacao = dynamic_cast<const ErroGravacao*>(&e) != nullptr;
        dialogos_.mensagem(!da_gravacao && !causa.isEmpty() ? causa : texto_erro(e));
        return false;
    }
    dm_.tab_saida_mov->setTableName(final_mov);
    dm_.tab_saida_cad->setTableName(final_cad);
    return true;
}

void FechamentoMes::confere_alteracoes(Tabela& t)
{
    if (dm_.versao_dados() == versao_selecao_)
        return;
    // Something was written since the selection: mark only rows still selected and whose
    // values now make the very record the diskette got.
    std::unordered_map<qint64, size_t> posicao;
    posicao.reserve(t.movidas.size());
    for (size_t i = 0; i < t.movidas.size(); ++i)
        posicao.emplace(t.movidas[i], i);
    std::vector<bool> como_esta(t.movidas.size(), false);
    Dataset& ds = *t.fonte;
    ds.Refresh();
    const int chave = indice_chave(ds);
    QVariantList valores;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const auto p = posicao.find(ds.valor(chave).toLongLong());
        if (p == posicao.end())
            continue;
        valores.clear();
        for (int i = 0; i < ds.FieldCount(); ++i)
            valores.append(ds.valor(i));
        como_esta[p->second] = t.destino->mesmo_registro(valores, enviado(t, p->second));
    }
    std::vector<qint64> mantidas;
    for (const qint64 k : t.confirmadas) {
        const size_t i = posicao.at(k);
        if (como_esta[i])
            mantidas.push_back(k);
        else
            t.recusas << QStringLiteral("%1: foi alterada durante o fechamento").arg(descreve_enviada(t, i));
    }
    t.confirmadas = std::move(mantidas);
}

void FechamentoMes::limpa_referencias()
{
    Dataset& referencias = *dm_.qry_referencias;
    referencias.Refresh();
    referencias.First();
    while (!referencias.Eof())
        referencias.Delete();
}

void FechamentoMes::marca_gerados()
{
    dm_.qry_mov_tornagerado.ExecSQL(notas_.fonte->Fields(indice_chave(*notas_.fonte)).nome(), notas_.confirmadas);
    dm_.qry_cad_tornagerado.ExecSQL(unidades_.fonte->Fields(indice_chave(*unidades_.fonte)).nome(),
                                    unidades_.confirmadas);
}

bool FechamentoMes::confirma_caracteres()
{
    const QStringList linhas = notas_.fora_do_cp1252 + unidades_.fora_do_cp1252;
    if (linhas.isEmpty())
        return true;
    QString texto = QStringLiteral("Estas notas e unidades têm caracteres que o disquete não comporta; no disquete "
                                   "eles ficarão como \"?\":\r");
    for (qsizetype i = 0; i < linhas.size() && i < maximo_relatadas; ++i)
        texto += QLatin1Char('\r') + linhas[i];
    if (linhas.size() > maximo_relatadas)
        texto += QStringLiteral("\r... e mais %1.").arg(linhas.size() - maximo_relatadas);
    texto += QStringLiteral("\r\rDeseja gravar o disquete assim mesmo?");
    // Enter keeps the month open, so the notes can be corrected and the month closed again.
    return dialogos_.confirmacao_sim_nao(texto, BotaoPadrao::Nao);
}

QString FechamentoMes::apaga_gravados()
{
    QStringList restantes;
    for (const ArquivoGravado& a : gravados_) {
        // Only the very file this close wrote: one put there since by someone else stays.
        struct stat st {};
        const QByteArray caminho = QFile::encodeName(a.caminho);
        if (::stat(caminho.constData(), &st) != 0 || static_cast<quint64>(st.st_dev) != a.dispositivo ||
            static_cast<quint64>(st.st_ino) != a.inode)
            continue;
        if (::unlink(caminho.constData()) != 0 && errno != ENOENT)
            restantes << QStringLiteral("\"%1\" (%2)").arg(nativo(a.caminho), QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!gravados_.empty() && restantes.isEmpty()) {
        try {
            sincroniza(pasta_);
        } catch (const std::exception& e) {
            restantes << texto_erro(e);
        }
    }
    gravados_.clear();
    return restantes.join(QStringLiteral(", "));
}

void FechamentoMes::relata_falha(const QString& causa, bool regerar)
{
    const bool gravou = !gravados_.empty();
    const QString restantes = apaga_gravados();
    QString texto = causa.isEmpty() ? QStringLiteral("O motivo da falha não é conhecido.")
                                    : QStringLiteral("Motivo: %1").arg(causa);
    texto += QStringLiteral("\r\r");
    texto += regerar ? QStringLiteral("Nenhuma nota foi marcada como enviada: basta gerar o disquete deste mês novamente.")
                     : QStringLiteral("Nenhuma nota foi marcada como enviada e o mês continua aberto: basta fechar o mês "
                                      "novamente (\"Finalizar Mês\").");
    if (gravou && restantes.isEmpty())
        texto += QStringLiteral("\r\rAs tabelas gravadas agora foram apagadas do disquete, para que nenhuma nota seja "
                                "entregue sem estar marcada como enviada.");
    else if (gravou)
        texto += QStringLiteral("\r\rNão foi possível apagar do disquete as tabelas gravadas agora: %1. Não entregue "
                                "este disquete; as notas dele não foram marcadas como enviadas.")
                     .arg(restantes);
    dialogos_.mensagem(msg_erro_gerar);
    dialogos_.mensagem(texto);
}

QByteArrayView FechamentoMes::enviado(const Tabela& t, size_t i) const
{
    const int tamanho = tamanho_registro(t);
    return QByteArrayView(t.enviados.constData() + qsizetype(i) * tamanho, tamanho);
}

namespace {

QString descricao(bool nota, const std::function<QString(QStringView)>& valor)
{
    if (nota)
        return QStringLiteral("Nota %1 do emitente %2").arg(valor(u"mov_nr_nf"), valor(u"mov_cd_cnpj"));
    return QStringLiteral("Unidade %1 (%2)").arg(valor(u"cad_cd_cnpj"), valor(u"cad_dc_unidade"));
}

} // namespace

QString FechamentoMes::descreve(const Tabela& t, const QVariantList& valores) const
{
    return descricao(&t == &notas_,
                     [&](QStringView campo) { return valores.value(indice_campo(*t.fonte, campo)).toString(); });
}

QString FechamentoMes::descreve_enviada(const Tabela& t, size_t i) const
{
    const QVariantList valores = t.destino->valores_do_registro(enviado(t, i));
    return descricao(&t == &notas_,
                     [&](QStringView campo) { return valores.value(t.destino->estrutura().indice(campo)).toString(); });
}

void FechamentoMes::relata_nao_gravadas()
{
    const qsizetype notas = notas_.recusas.size();
    const qsizetype unidades = unidades_.recusas.size();
    if (notas == 0 && unidades == 0)
        return;
    QStringList quantos;
    if (notas > 0)
        quantos << QStringLiteral("%1 nota(s)").arg(notas);
    if (unidades > 0)
        quantos << QStringLiteral("%1 unidade(s)").arg(unidades);
    QString texto = QStringLiteral("Atenção: %1 não foram marcadas como enviadas, pois não estão no disquete como "
                                   "estão agora. As que continuam não enviadas irão no próximo fechamento.\r")
                        .arg(quantos.join(QStringLiteral(" e ")));
    const QStringList todas = nao_gravadas();
    for (qsizetype i = 0; i < todas.size() && i < maximo_relatadas; ++i)
        texto += QLatin1Char('\r') + todas[i];
    if (todas.size() > maximo_relatadas)
        texto += QStringLiteral("\r... e mais %1.").arg(todas.size() - maximo_relatadas);
    dialogos_.mensagem(texto);
}

} // namespace orve
