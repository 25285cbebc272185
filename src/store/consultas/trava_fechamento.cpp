#include "trava_fechamento.h"

#include "servidor.h"
#include "un_dm_dados.h"

#include <QLockFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace orve {

namespace {

QString inicio(EtapaExclusiva etapa)
{
    switch (etapa) {
    case EtapaExclusiva::Fechamento:
        return QStringLiteral("O fechamento não foi feito");
    case EtapaExclusiva::Regeneracao:
        return QStringLiteral("O disquete não foi gerado novamente");
    case EtapaExclusiva::Limpeza:
        break;
    case EtapaExclusiva::Importacao:
        return QStringLiteral("A importação das tabelas não foi feita");
    }
    return QStringLiteral("A limpeza do banco de dados não foi feita");
}

QString texto_recusa(EtapaExclusiva etapa, const QString& estacao, bool nesta_estacao)
{
    QString onde;
    if (estacao.isEmpty())
        onde = QStringLiteral("em outra estação");
    else if (nesta_estacao)
        onde = QStringLiteral("em outra janela ou programa deste computador (%1)").arg(estacao);
    else
        onde = QStringLiteral("na estação %1").arg(estacao);
    return QStringLiteral("%1: um fechamento do mês, uma geração de disquete ou uma limpeza do banco de dados está em "
                          "andamento %2. Aguarde o seu término e tente de novo.")
        .arg(inicio(etapa), onde);
}

// A session lock of the server is granted again to the session that holds it: the connections
// of this process that hold it are remembered, so a second step of this same process is
// refused as a desk elsewhere would be.
QSet<QString>& conexoes_travadas()
{
    static QSet<QString> conexoes;
    return conexoes;
}

// The two halves of the key as the server lists a lock on one bigint.
const qint64 chave_alta = (chave_trava_fechamento >> 32) & 0xFFFFFFFF;
const qint64 chave_baixa = chave_trava_fechamento & 0xFFFFFFFF;

bool tenta_no_servidor(const QString& conexao)
{
    QSqlQuery q = executa_consulta(conexao, QStringLiteral("SELECT pg_try_advisory_lock(?)"), {chave_trava_fechamento});
    return q.next() && q.value(0).toBool();
}

// The desk whose connection holds the lock now: its application name (the desk's name, as
// the program connects), else the host it connects from. Empty when nobody is found or the
// server does not say.
QString quem_trava(const QString& conexao)
{
    try {
        QSqlQuery q = executa_consulta(
            conexao,
            QStringLiteral("SELECT a.application_name, a.client_hostname, host(a.client_addr), a.backend_start "
                           "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                           "WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> pg_backend_pid() "
                           "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                           "AND l.classid = ? AND l.objid = ? AND l.objsubid = 1 "
                           "ORDER BY a.backend_start LIMIT 1"),
            {chave_alta, chave_baixa});
        if (!q.next())
            return {};
        for (int i = 0; i < 3; ++i)
            if (const QString nome = q.value(i).toString().trimmed(); !nome.isEmpty())
                return nome;
    } catch (const ErroBanco&) {
        // The lock is held all the same; only its holder is unknown.
    }
    return {};
}

} // namespace

ErroFechamentoEmAndamento::ErroFechamentoEmAndamento(EtapaExclusiva etapa, QString estacao, bool nesta_estacao)
    : ErroBanco(texto_recusa(etapa, estacao, nesta_estacao)), estacao_(std::move(estacao)), nesta_estacao_(nesta_estacao)
{
}

TravaFechamento::TravaFechamento(Tdm_dados& dm, EtapaExclusiva etapa)
    : TravaFechamento(QString::fromLatin1(nome_banco), dm.arquivo_banco(), etapa)
{
}

TravaFechamento::TravaFechamento(const QString& conexao, const QString& arquivo_banco, EtapaExclusiva etapa)
{
    if (conexao_no_servidor(conexao)) {
        conexao_ = conexao;
        try {
            trava_no_servidor(etapa);
        } catch (...) {
            conexao_.clear();
            throw;
        }
    } else {
        trava_no_arquivo(arquivo_banco, etapa);
    }
}

void TravaFechamento::trava_no_servidor(EtapaExclusiva etapa)
{
    if (conexoes_travadas().contains(conexao_))
        throw ErroFechamentoEmAndamento(etapa, nome_estacao(), true);
    // Between a refusal and the look for its holder the holder may end: then ask once more.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (tenta_no_servidor(conexao_)) {
            conexoes_travadas().insert(conexao_);
            // The lock is the session's: a connection lost meanwhile is not opened again
            // (without it) before the step ends.
            fixa_sessao(conexao_);
            return;
        }
        if (const QString estacao = quem_trava(conexao_); !estacao.isEmpty())
            throw ErroFechamentoEmAndamento(etapa, estacao, estacao == nome_estacao().left(60));
    }
    throw ErroFechamentoEmAndamento(etapa, QString(), false);
}

void TravaFechamento::trava_no_arquivo(const QString& arquivo_banco, EtapaExclusiva etapa)
{
    if (arquivo_banco.isEmpty())
        throw ErroBanco(QStringLiteral("Não há banco de dados aberto para o fechamento."));
    const QString nome = arquivo_banco + QStringLiteral(".fechando");
    auto arquivo = std::make_unique<QLockFile>(nome);
    // Never stale by age: a close may take long. The lock of a process of this computer that
    // no longer runs (its number is gone, or now names another program) is stale, and
    // tryLock takes it over; the file's own system lock, which dies with its process, keeps a
    // live holder's lock from being taken.
    arquivo->setStaleLockTime(0);
    if (arquivo->tryLock(0)) {
        arquivo_ = std::move(arquivo);
        return;
    }
    if (arquivo->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString estacao;
        QString programa;
        if (!arquivo->getLockInfo(&pid, &estacao, &programa))
            estacao.clear(); // being written right now, or not of this program
        throw ErroFechamentoEmAndamento(etapa, estacao, !estacao.isEmpty() && estacao == nome_estacao());
    }
    throw ErroBanco(QStringLiteral("Não foi possível criar o arquivo \"%1\", que impede dois fechamentos ao mesmo "
                                   "tempo: verifique se a pasta do banco de dados permite gravar.")
                        .arg(nome));
}

TravaFechamento::~TravaFechamento()
{
    if (arquivo_)
        arquivo_->unlock();
    if (conexao_.isEmpty())
        return;
    conexoes_travadas().remove(conexao_);
    solta_sessao(conexao_);
    if (!QSqlDatabase::database(conexao_, false).isOpen())
        return; // the connection ended, and the server gave the lock back with it
    try {
        executa_consulta(conexao_, QStringLiteral("SELECT pg_advisory_unlock(?)"), {chave_trava_fechamento});
    } catch (...) {
        // The connection is gone: the server gave the lock back with it.
    }
}

} // namespace orve
