#include "carga_tabelas.h"

#include "dataset.h"
#include "dialeto_sql.h"
#include "estrutura_tabelas.h"
#include "servidor.h"
#include "un_dm_dados.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace orve {

namespace {

QString conexao() { return QString::fromLatin1(nome_banco); }

QString vazio_se_nulo(const QString& t) { return t.isNull() ? QStringLiteral("") : t; }

// The 13 CADASTRO columns after the row number, in the layout's order.
QStringList colunas_cadastro()
{
    QStringList colunas;
    for (const DefinicaoCampo& d : estrutura_cadastro().campos)
        if (d.tipo != TipoCampo::AutoIncremento)
            colunas << identificador_sql(d.nome);
    return colunas;
}

} // namespace

std::vector<QStringList> unidades_cadastradas()
{
    const QStringList colunas = colunas_cadastro();
    QSqlQuery q = executa_consulta(conexao(), QStringLiteral("SELECT %1 FROM \"cadastro\" ORDER BY \"cad_controle\"")
                                                  .arg(colunas.join(QStringLiteral(", "))));
    std::vector<QStringList> linhas;
    while (q.next()) {
        QStringList linha;
        for (int i = 0; i < colunas.size(); ++i)
            linha << vazio_se_nulo(q.value(i).toString());
        linhas.push_back(linha);
    }
    return linhas;
}

QStringList codigos_municipios()
{
    QSqlQuery q = executa_consulta(conexao(), QStringLiteral("SELECT \"ar_codnovo\" FROM \"municipios\""));
    QStringList codigos;
    while (q.next())
        codigos << q.value(0).toString();
    return codigos;
}

struct CargaTabelas::Consultas {
    QSqlQuery unidade{QSqlDatabase::database(conexao(), false)};
    QSqlQuery nota{QSqlDatabase::database(conexao(), false)};
    QSqlQuery mes{QSqlDatabase::database(conexao(), false)};
    Motor motor = Motor::SQLite;
};

CargaTabelas::CargaTabelas() : c_(std::make_unique<Consultas>())
{
    c_->motor = motor_da_conexao(conexao());
    const QStringList colunas = colunas_cadastro();
    QStringList marcas;
    for (int i = 0; i < colunas.size(); ++i)
        marcas << QStringLiteral("?");
    if (!c_->unidade.prepare(QStringLiteral("INSERT INTO \"cadastro\" (%1) VALUES (%2)")
                                 .arg(colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")))))
        lanca_falha_banco(c_->unidade.lastError(), conexao());
    if (!c_->nota.prepare(QStringLiteral(
            "INSERT INTO \"movimento\" (\"cad_cd_cnpj\", \"mov_nr_processo\", \"mov_dt_processo\", \"mov_dt_notaf\", "
            "\"mov_vl_valor\", \"mov_cd_cnpj\", \"mov_nr_inscricao\", \"mov_dt_referencia\", \"mov_tp_retificadora\", "
            "\"mov_tp_gerado\", \"mov_nr_nf\", \"mov_cd_validade\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        lanca_falha_banco(c_->nota.lastError(), conexao());
    if (!c_->mes.prepare(QStringLiteral("INSERT INTO \"referencias\" (\"cad_cd_cnpj\", \"ref_mesreferencia\") VALUES ('', ?)")))
        lanca_falha_banco(c_->mes.lastError(), conexao());
}

CargaTabelas::~CargaTabelas() = default;

void CargaTabelas::unidade(const QStringList& campos)
{
    QSqlQuery& q = c_->unidade;
    for (int i = 0; i < 13; ++i)
        q.bindValue(i, vazio_se_nulo(campos.value(i)));
    if (!q.exec())
        lanca_falha_banco(q.lastError(), conexao());
}

void CargaTabelas::nota(const NotaCarregada& n)
{
    QSqlQuery& q = c_->nota;
    const auto data = [](const std::optional<QDate>& d) {
        return d && d->isValid() ? QVariant(d->toString(Qt::ISODate)) : QVariant();
    };
    q.bindValue(0, vazio_se_nulo(n.unidade));
    q.bindValue(1, vazio_se_nulo(n.processo));
    q.bindValue(2, data(n.data_processo));
    q.bindValue(3, data(n.data_nota));
    q.bindValue(4, n.valor ? valor_monetario_sql(c_->motor, *n.valor) : QVariant());
    q.bindValue(5, vazio_se_nulo(n.cnpj));
    q.bindValue(6, vazio_se_nulo(n.inscricao));
    q.bindValue(7, vazio_se_nulo(n.referencia));
    q.bindValue(8, vazio_se_nulo(n.retificadora));
    q.bindValue(9, vazio_se_nulo(n.gerado));
    q.bindValue(10, vazio_se_nulo(n.numero));
    q.bindValue(11, vazio_se_nulo(n.validade));
    if (!q.exec())
        lanca_falha_banco(q.lastError(), conexao());
}

void CargaTabelas::mes_aberto(const QString& mes)
{
    c_->mes.bindValue(0, vazio_se_nulo(mes));
    if (!c_->mes.exec())
        lanca_falha_banco(c_->mes.lastError(), conexao());
}

} // namespace orve
