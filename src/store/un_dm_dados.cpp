#include "un_dm_dados.h"

#include "batch_move.h"
#include "configuracao_motor.h"
#include "copias.h"
#include "dialeto_sql.h"
#include "trava_banco.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace orve {

void reconstroi_tabelas(const QString& /*pasta_programa*/)
{
    // Nothing to do on a healthy file, and nothing whose cost grows with the data: the engine
    // keeps its indexes whole as it writes them and takes back an interrupted write by itself
    // when the data module opens the file. A rebuild of every index or a check of every row
    // would cost each start in proportion to the years of notes kept, and write the file.
}

int ComandoAtualizacao::ExecSQL()
{
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (!q.exec(sql_))
        lanca_falha_banco(q.lastError(), conexao_);
    return q.numRowsAffected();
}

int ComandoAtualizacao::ExecSQL(const QString& campo, const std::vector<qint64>& chaves)
{
    // Runs of consecutive keys go as ranges (a range of consecutive integers holds those keys
    // and no other); the keys left over go in bound lists of a bounded size, well under the
    // engine's limit of parameters.
    constexpr size_t por_lista = 500;
    constexpr size_t faixa_minima = 16;
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    std::vector<qint64> ordenadas = chaves;
    std::sort(ordenadas.begin(), ordenadas.end());
    ordenadas.erase(std::unique(ordenadas.begin(), ordenadas.end()), ordenadas.end());

    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    const QString coluna = identificador_sql(campo);
    int alteradas = 0;
    auto executa = [&](QSqlQuery& q) {
        if (!q.exec())
            lanca_falha_banco(q.lastError(), conexao_);
        alteradas += q.numRowsAffected();
    };

    QSqlQuery faixa(db);
    bool faixa_preparada = false;
    std::vector<qint64> soltas;
    for (size_t i = 0; i < ordenadas.size();) {
        size_t fim = i + 1;
        while (fim < ordenadas.size() && ordenadas[fim] == ordenadas[fim - 1] + 1)
            ++fim;
        if (fim - i >= faixa_minima) {
            if (!faixa_preparada && !faixa.prepare(QStringLiteral("%1 AND %2 BETWEEN ? AND ?").arg(sql_, coluna)))
                lanca_falha_banco(faixa.lastError(), conexao_);
            faixa_preparada = true;
            faixa.bindValue(0, ordenadas[i]);
            faixa.bindValue(1, ordenadas[fim - 1]);
            executa(faixa);
        } else {
            soltas.insert(soltas.end(), ordenadas.begin() + static_cast<std::ptrdiff_t>(i),
                          ordenadas.begin() + static_cast<std::ptrdiff_t>(fim));
        }
        i = fim;
    }

    QSqlQuery lista(db);
    qsizetype preparada = -1;
    for (size_t inicio = 0; inicio < soltas.size(); inicio += por_lista) {
        const size_t n = std::min(por_lista, soltas.size() - inicio);
        if (static_cast<qsizetype>(n) != preparada) {
            const QString marcas = QStringLiteral("?") + QStringLiteral(",?").repeated(static_cast<qsizetype>(n) - 1);
            if (!lista.prepare(QStringLiteral("%1 AND %2 IN (%3)").arg(sql_, coluna, marcas)))
                lanca_falha_banco(lista.lastError(), conexao_);
            preparada = static_cast<qsizetype>(n);
        }
        for (size_t i = 0; i < n; ++i)
            lista.bindValue(static_cast<int>(i), soltas[inicio + i]);
        executa(lista);
    }
    return alteradas;
}

Tdm_dados::Tdm_dados(const QString& pasta_programa, QObject* parent)
    : QObject(parent),
      qry_mov_tornagerado(QString::fromLatin1(nome_banco),
                          QStringLiteral("update \"movimento\" set mov_tp_gerado = 'S' where mov_tp_gerado = 'N'")),
      qry_cad_tornagerado(QString::fromLatin1(nome_banco),
                          QStringLiteral("update \"cadastro\" set cad_status = 'S' where cad_status <> 'C'")),
      pasta_programa_(pasta_programa),
      pasta_banco_(pasta_alias_orvedbpx(pasta_programa)),
      arquivo_banco_(arquivo_do_banco(pasta_banco_)),
      conexao_(QString::fromLatin1(nome_banco)), marca_em_uso_(arquivo_banco_ + QStringLiteral(".em-uso"))
{
    setObjectName(QStringLiteral("dm_dados"));
    const QString banco = conexao_;
    auto novo = [this, &banco](const char* nome) {
        return new Dataset(banco, QString::fromLatin1(nome), this);
    };

    // Components in the order the module creates them.
    qry_municipios = novo("qry_municipios");
    qry_municipios->setSql(QStringLiteral("MUNICIPIOS"));
    qry_cadastro = novo("qry_cadastro");
    qry_cadastro->setSql(QStringLiteral("CADASTRO"));
    qry_cadastro->setRequestLive(true);

    // Database1: the connection, opened while the module is created: on the server the alias
    // names, or on the database file in the alias folder.
    servidor_ = le_alias_servidor(pasta_configurada_orvedbpx());
    if (servidor_)
        abrir_no_servidor();
    else
        abrir_arquivo();
    Database1.Connected = true;
    if (!marca_em_uso_.isEmpty()) {
        // Removed when the module closes: found at the next start, it says this run did not
        // end cleanly. A folder that can't take it only loses that check.
        QFile marca(marca_em_uso_);
        if (marca.open(QIODevice::WriteOnly))
            marca.close();
    }

    try {
        qry_login = novo("qry_login");
        qry_login_municipios = novo("qry_login_municipios");
        qry_cadastro_swap = novo("qry_cadastro_swap");
        qry_cadastro_swap->setSql(QStringLiteral("CADASTRO"));
        ds_qry_login_municipios.DataSet = qry_login_municipios;
        ds_qry_login.DataSet = qry_login;
        qry_referencias = novo("qry_referencias");
        qry_referencias->setSql(QStringLiteral("referencias"));
        qry_referencias->setRequestLive(true);
        tab_movimento_atual = novo("tab_movimento_atual");
        tab_movimento_atual->setTableName(QStringLiteral("movimento"));
        tab_movimento_atual->FieldByName(u"mov_vl_valor").setMoeda(true);
        tab_movimento_nao_env = novo("tab_movimento_nao_env");
        tab_movimento_nao_env->setTableName(QStringLiteral("movimento"));
        tab_movimento_nao_env->FieldByName(u"mov_vl_valor").setMoeda(true);
        tab_saida_cad = std::make_unique<TabelaParadox>(estrutura_saida_cadastro());
        tab_saida_cad->setTableName(caminho_no_disquete(QStringLiteral("a:\\cadastro.DB"), pasta_disquete()));
        tab_saida_mov = std::make_unique<TabelaParadox>(estrutura_saida_movimento());
        tab_saida_mov->setTableName(caminho_no_disquete(QStringLiteral("a:\\movimento.DB"), pasta_disquete()));
        tab_cadastros_nao_env = novo("tab_cadastros_nao_env");
        tab_cadastros_nao_env->setTableName(QStringLiteral("cadastro"));
        BatchMove1 = std::make_unique<BatchMove>(tab_movimento_nao_env, tab_saida_mov.get());
        BatchMove2 = std::make_unique<BatchMove>(tab_cadastros_nao_env, tab_saida_cad.get());
        tab_movimento_dupli = novo("tab_movimento_dupli");
        tab_movimento_dupli->setTableName(QStringLiteral("movimento"));
        {
            QStringList sem_validade;
            // The 13 fields of the note's layout (not the access key) without the flag.
            for (const DefinicaoCampo& def : estrutura_saida_movimento().campos)
                if (def.nome != QStringLiteral("Mov_cd_validade"))
                    sem_validade << def.nome;
            tab_movimento_dupli->setCampos(sem_validade);
        }
        apaga_mov = novo("apaga_mov");
        apaga_mov->setTableName(QStringLiteral("movimento.DB"));
        apaga_ref = novo("apaga_ref");
        apaga_ref->setTableName(QStringLiteral("referencias.DB"));

        // The datasets that stay open for the whole run.
        for (Dataset* ds : {qry_municipios, qry_referencias, tab_movimento_atual, tab_movimento_nao_env,
                            tab_cadastros_nao_env, tab_movimento_dupli, apaga_mov, apaga_ref})
            ds->Open();
    } catch (...) {
        fechar_conexao();
        throw;
    }
}

void Tdm_dados::abrir_arquivo()
{
    // A folder the configuration names must be there already: in place of a missing one (a
    // drive not mounted, a mistyped path) the program would start on an empty database.
    // The default folder is created on first start.
    if (!pasta_configurada_orvedbpx().isEmpty()) {
        if (!QFileInfo(pasta_banco_).isDir())
            throw ErroBanco(QStringLiteral("A pasta %1, configurada para o alias ORVEDBPX, não existe")
                                .arg(QDir::toNativeSeparators(pasta_banco_)));
    } else if (!QDir().mkpath(pasta_banco_)) {
        throw ErroBanco(QStringLiteral("Não foi possível criar a pasta do banco de dados %1")
                            .arg(QDir::toNativeSeparators(pasta_banco_)));
    }
    // One program per database file: a second one stops here, before it looks at the file.
    trava_ = std::make_unique<TravaBanco>(arquivo_banco_);
    // Nothing is written to a file that is not a database of ours this program can open. The
    // quick check, whose cost grows with the data, runs here only after a run that did not end
    // cleanly (its mark is still there); otherwise start-up runs it off the window thread.
    verificado_na_abertura_ = QFileInfo::exists(marca_em_uso_);
    const Diagnostico diagnostico = diagnostica_banco(arquivo_banco_, verificado_na_abertura_, versao_esquema_atual());
    if (!diagnostico.utilizavel())
        throw ErroBancoDanificado(arquivo_banco_, diagnostico);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao_);
        db.setDatabaseName(arquivo_banco_);
        if (!db.open()) {
            const QString erro = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexao_);
            throw ErroBanco(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                                .arg(QDir::toNativeSeparators(arquivo_banco_), erro));
        }
        try {
            executa_comando(db, QStringLiteral("PRAGMA foreign_keys = ON"));
            // A page cache of 32 MB (the engine's default is 2 MB) holds the notes of a large
            // month: the close's marking then changes them in memory instead of writing pages
            // out in the middle of the statement.
            executa_comando(db, QStringLiteral("PRAGMA cache_size = -32768"));
            // Rollback journal, synced at every commit, and the folder synced once the journal
            // is gone (EXTRA): a commit the program reported done (a month marked sent)
            // survives a power cut, since a journal that came back after one would undo it. The
            // file at rest is the whole database, with no side file to lose when it is copied
            // or moved; commits are one per user action, so the syncs cost nothing felt.
            executa_comando(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
            executa_comando(db, QStringLiteral("PRAGMA synchronous = EXTRA"));
            if (diagnostico.estado == EstadoBanco::MaisAntigo) {
                try {
                    faz_copia_verificada(arquivo_banco_, EtapaCopia::Atualizacao);
                } catch (const ErroCopia& e) {
                    throw ErroBanco(QStringLiteral("O banco de dados não foi atualizado para esta versão do programa, "
                                                   "pois não foi possível fazer antes a cópia de segurança: %1")
                                        .arg(e.mensagem()));
                }
            }
            preparar_banco(db, {});
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexao_);
            throw;
        }
    }
}

void Tdm_dados::abrir_no_servidor()
{
    // The desk's own folder keeps what is the desk's: the copies it takes before a close.
    arquivo_banco_.clear();
    marca_em_uso_.clear();
    if (!QDir().mkpath(pasta_banco_))
        throw ErroBanco(QStringLiteral("Não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(pasta_banco_)));
    abre_conexao_servidor(*servidor_, conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    try {
        ajusta_sessao_servidor(conexao_);
        preparar_banco(db, servidor_->descricao());
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(conexao_);
        throw;
    }
}

Tdm_dados::~Tdm_dados()
{
    fechar_conexao();
    if (!manter_marca_ && !marca_em_uso_.isEmpty())
        QFile::remove(marca_em_uso_);
}

void Tdm_dados::fechar_conexao()
{
    for (Dataset* ds : findChildren<Dataset*>())
        ds->Close();
    Dataset::encerraLeituras(conexao_); // datasets of the windows may outlive the module
    {
        QSqlDatabase db = QSqlDatabase::database(conexao_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(conexao_))
        QSqlDatabase::removeDatabase(conexao_);
    Database1.Connected = false;
}

void Tdm_dados::EmptyTable(Dataset& tabela)
{
    if (!tabela.estrutura())
        throw ErroBanco(QStringLiteral("%1: a tabela não foi indicada.").arg(tabela.nome()));
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(identificador_sql(tabela.estrutura()->nome))))
        lanca_falha_banco(q.lastError(), conexao_);
    if (tabela.Active())
        tabela.Refresh();
}

std::pair<qint64, qint64> Tdm_dados::versao_dados() const
{
    // total_changes() counts the rows this connection changed; data_version moves when
    // another connection commits. On the server every write moves one sequence.
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (servidor_) {
        if (!q.exec(QStringLiteral("SELECT last_value, is_called FROM orve_alteracoes")) || !q.next())
            lanca_falha_banco(q.lastError(), conexao_);
        return {0, q.value(1).toBool() ? q.value(0).toLongLong() : 0};
    }
    if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
        lanca_falha_banco(q.lastError(), conexao_);
    const qint64 proprias = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        lanca_falha_banco(q.lastError(), conexao_);
    return {proprias, q.value(0).toLongLong()};
}

Tdm_dados::ExclusaoNota Tdm_dados::exclui_nota_nao_enviada(Dataset& notas)
{
    if (!notas.Active() || notas.IsEmpty() || notas.State() == EstadoDataset::Insercao)
        throw ErroBanco(QStringLiteral("Não há nota selecionada para excluir."));
    const QVariant controle = notas.FieldByName(u"mov_cd_controle").AsVariant();
    if (controle.isNull())
        return ExclusaoNota::NaoExiste; // deleted since the cursor read its rows
    if (notas.State() == EstadoDataset::Edicao)
        notas.Cancel();
    Dataset::encerraLeituras(conexao_);
    QSqlQuery apagada = executa_consulta(
        conexao_, QStringLiteral("DELETE FROM \"movimento\" WHERE \"mov_cd_controle\" = ? AND \"mov_tp_gerado\" = 'N'"),
        {controle.toLongLong()});
    if (apagada.numRowsAffected() > 0)
        return ExclusaoNota::Excluida;
    QSqlQuery estado = executa_consulta(
        conexao_, QStringLiteral("SELECT \"mov_tp_gerado\" FROM \"movimento\" WHERE \"mov_cd_controle\" = ?"),
        {controle.toLongLong()});
    return estado.next() ? ExclusaoNota::JaEnviada : ExclusaoNota::NaoExiste;
}

QString Tdm_dados::texto_exclusao(ExclusaoNota resultado)
{
    switch (resultado) {
    case ExclusaoNota::Excluida:
        break;
    case ExclusaoNota::JaEnviada:
        return QStringLiteral("Esta nota já foi enviada e não pode ser excluída.");
    case ExclusaoNota::NaoExiste:
        return QStringLiteral("Esta nota não existe mais: foi excluída em outra janela ou estação.");
    }
    return {};
}

Tdm_dados::ResumoMes Tdm_dados::resumo_mes() const
{
    prepara_conexao(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    q.setForwardOnly(true);
    // Fixed texts: no value of the user's goes into them.
    const auto executa = [&q, this](const QString& sql) {
        if (!q.prepare(sql))
            lanca_falha_banco(q.lastError(), conexao_);
        if (!q.exec())
            lanca_falha_banco(q.lastError(), conexao_);
    };
    ResumoMes resumo;
    // The month is the one REFERENCIAS row; should there be more, the first one entered.
    executa(QStringLiteral("SELECT \"ref_mesreferencia\" FROM \"referencias\" ORDER BY \"ref_controle\" LIMIT 1"));
    if (q.next())
        resumo.mes_aberto = q.value(0).toString();
    // The condition repeats the partial index's own ("mov_tp_gerado = 'N'") so that the
    // index, which holds the unsent notes only, answers the count (in the file; the server
    // has no such index and scans).
    executa(QStringLiteral("SELECT COUNT(*) FROM \"movimento\" WHERE \"mov_tp_gerado\" = 'N'"));
    if (q.next())
        resumo.notas_a_enviar = q.value(0).toLongLong();
    return resumo;
}

void Tdm_dados::iniciar_transacao()
{
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    if (!db.transaction())
        lanca_falha_banco(db.lastError(), conexao_);
    // Until it ends, a connection lost meanwhile is not opened again under the transaction.
    fixa_sessao(conexao_);
}

void Tdm_dados::confirmar_transacao()
{
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    if (!db.commit()) {
        // The sync of the folder after the journal is removed comes after the commit point:
        // when only it failed, the transaction stands (the journal is gone), and reporting it
        // as undone would have the caller undo what its rows already record.
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            sqlite3* banco = *static_cast<sqlite3* const*>(h.constData());
            if (banco && sqlite3_extended_errcode(banco) == SQLITE_IOERR_DIR_FSYNC && sqlite3_get_autocommit(banco) &&
                !QFileInfo::exists(arquivo_banco_ + QStringLiteral("-journal"))) {
                solta_sessao(conexao_);
                return;
            }
        }
        // The caller undoes the transaction (desfazer_transacao ends it there).
        try {
            lanca_falha_banco(db.lastError(), conexao_);
        } catch (const ErroServidorSemResposta&) {
            // The commit was sent and its answer never came: the server may have stored it.
            throw ErroServidorSemResposta(
                QStringLiteral("O servidor de banco de dados não respondeu ao confirmar a gravação: a conexão com ele "
                               "foi perdida, e não se sabe se a gravação chegou a ser feita. Confira os dados antes de "
                               "repeti-la. A próxima operação tenta conectar de novo."));
        }
    }
    solta_sessao(conexao_);
}

void Tdm_dados::desfazer_transacao() noexcept
{
    solta_sessao(conexao_);
    if (conexao_perdida(conexao_)) {
        // The server undid the transaction with the lost session; the datasets read their
        // selections again once the connection is opened again.
        Dataset::soltaLeituras(conexao_);
        return;
    }
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    db.rollback();
    // Rows the datasets read inside the transaction may be gone, and rows it removed back.
    Dataset::releAbertos(conexao_);
}

} // namespace orve
