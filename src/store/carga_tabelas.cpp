/*
 * Adds imported rows through insert statements prepared once, and reads the unit rows and
 * municipality codes already stored. The constructor prepares one Qt query per target table and,
 * on SQLite, also compiles the note insert on the connection's raw handle. Each note then takes
 * that direct statement when it exists and the Qt query otherwise, so the two ways must bind the
 * same columns in the same order. Blank texts are written as empty texts, while missing dates and
 * values become NULL.
 */
#include "carga_tabelas.h"

#include "dataset.h"
#include "dialeto_sql.h"
#include "estrutura_tabelas.h"
#include "servidor.h"
#include "un_dm_dados.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace orve {

namespace {

QString conexao() { return QString::fromLatin1(nome_banco); }

// Qt binds a null QString as NULL, so every text passes through here to be stored as an empty text
// instead.
QString vazio_se_nulo(const QString& t) { return t.isNull() ? QStringLiteral("") : t; }

// The 13 CADASTRO columns after the row number, in the layout's order.
QStringList colunas_cadastro()
{
    // The same list serves the SELECT and the INSERT, so a row read by unidades_cadastradas has
    // its texts in the order that CargaTabelas::unidade expects. The auto-increment column is left
    // out because the store numbers the rows.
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
        // A NULL column is read as an empty text, so each row has exactly one entry per column.
        for (int i = 0; i < colunas.size(); ++i)
            linha << vazio_se_nulo(q.value(i).toString());
        linhas.push_back(linha);
    }
    return linhas;
}

QStringList codigos_municipios()
{
    // No order is requested and repeated codes are kept, so callers must not rely on either.
    QSqlQuery q = executa_consulta(conexao(), QStringLiteral("SELECT \"ar_codnovo\" FROM \"municipios\""));
    QStringList codigos;
    while (q.next())
        codigos << q.value(0).toString();
    return codigos;
}

// The notes of a whole unit are many: on the embedded database they go straight through the
// engine's own statement (Qt's binding costs more than the insert itself).
struct InsercaoDireta {
    // The handle belongs to Qt's driver and is not closed here; the statement belongs to this
    // object and is finalized with it. A copy would finalize it twice, so it must stay where it
    // was built.
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    ~InsercaoDireta()
    {
        if (st)
            sqlite3_finalize(st);
    }
    [[noreturn]] void falha() const
    {
        // The message is the connection's latest error, so this has to run before another call on
        // the same handle replaces it.
        throw ErroBanco(QStringLiteral("Não foi possível gravar a nota: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    void texto(int i, const QString& t)
    {
        // SQLITE_STATIC makes the engine keep the pointer without copying, so the string must stay
        // alive and unchanged until the step is done. The length is in bytes, two per UTF-16 unit.
        // A null QString still gives a valid pointer and so binds an empty text.
        if (sqlite3_bind_text16(st, i, t.utf16(), static_cast<int>(t.size() * 2), SQLITE_STATIC) != SQLITE_OK)
            falha();
    }
    void data(int i, const std::optional<QDate>& d)
    {
        if (!d || !d->isValid()) {
            sqlite3_bind_null(st, i);
            return;
        }
        const QByteArray iso = d->toString(Qt::ISODate).toLatin1();
        // Here the engine must take its own copy, because `iso` is gone as soon as this method
        // returns.
        if (sqlite3_bind_text(st, i, iso.constData(), static_cast<int>(iso.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            falha();
    }
};

struct CargaTabelas::Consultas {
    // The false tells Qt not to open the connection while fetching it, so it has to be open by the
    // time the constructor prepares these queries.
    QSqlQuery unidade{QSqlDatabase::database(conexao(), false)};
    QSqlQuery nota{QSqlDatabase::database(conexao(), false)};
    QSqlQuery mes{QSqlDatabase::database(conexao(), false)};
    Motor motor = Motor::SQLite;
    std::optional<InsercaoDireta> direta;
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
    // This column order fixes the binding numbers in both branches of nota: Qt counts from 0 and
    // SQLite from 1, so mov_vl_valor is 4 in one and 5 in the other. Changing the list means
    // changing both.
    if (!c_->nota.prepare(QStringLiteral(
            "INSERT INTO \"movimento\" (\"cad_cd_cnpj\", \"mov_nr_processo\", \"mov_dt_processo\", \"mov_dt_notaf\", "
            "\"mov_vl_valor\", \"mov_cd_cnpj\", \"mov_nr_inscricao\", \"mov_dt_referencia\", \"mov_tp_retificadora\", "
            "\"mov_tp_gerado\", \"mov_nr_nf\", \"mov_cd_validade\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        lanca_falha_banco(c_->nota.lastError(), conexao());
    if (c_->motor == Motor::SQLite) {
        const QVariant h = QSqlDatabase::database(conexao(), false).driver()->handle();
        // The driver returns its handle as a variant, and the type name is compared before the
        // cast because only a real sqlite3* may be read that way.
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            InsercaoDireta& d = c_->direta.emplace();
            d.db = *static_cast<sqlite3* const*>(h.constData());
            // Reuses the text of the Qt query, so both inserts are the same statement. If it does
            // not compile, the direct way is dropped without an error and nota uses Qt.
            if (!d.db || sqlite3_prepare_v2(d.db, c_->nota.lastQuery().toUtf8().constData(), -1, &d.st, nullptr) != SQLITE_OK)
                c_->direta.reset();
        }
    }
    if (!c_->mes.prepare(QStringLiteral("INSERT INTO \"referencias\" (\"cad_cd_cnpj\", \"ref_mesreferencia\") VALUES ('', ?)")))
        lanca_falha_banco(c_->mes.lastError(), conexao());
}

// Defined here because Consultas is incomplete in the header, and unique_ptr needs the full type
// to delete it.
CargaTabelas::~CargaTabelas() = default;

void CargaTabelas::unidade(const QStringList& campos)
{
    QSqlQuery& q = c_->unidade;
    // The count has to match the marks prepared from colunas_cadastro. A list that is too short
    // gives empty texts for the rest, and extra entries are ignored.
    for (int i = 0; i < 13; ++i)
        q.bindValue(i, vazio_se_nulo(campos.value(i)));
    if (!q.exec())
        lanca_falha_banco(q.lastError(), conexao());
}

void CargaTabelas::nota(const NotaCarregada& n)
{
    if (c_->direta) {
        InsercaoDireta& d = *c_->direta;
        // All twelve parameters are bound again on each call, since a reset keeps old bindings and
        // those texts point into the previous note.
        d.texto(1, n.unidade);
        d.texto(2, n.processo);
        d.data(3, n.data_processo);
        d.data(4, n.data_nota);
        if (n.valor)
            sqlite3_bind_double(d.st, 5, *n.valor);
        else
            sqlite3_bind_null(d.st, 5);
        d.texto(6, n.cnpj);
        d.texto(7, n.inscricao);
        d.texto(8, n.referencia);
        d.texto(9, n.retificadora);
        d.texto(10, n.gerado);
        d.texto(11, n.numero);
        d.texto(12, n.validade);
        const int r = sqlite3_step(d.st);
        // The reset comes before the check so that a failed insert also leaves the statement ready
        // for the next note; the step's error can still be read afterwards.
        sqlite3_reset(d.st);
        if (r != SQLITE_DONE)
            d.falha();
        return;
    }
    QSqlQuery& q = c_->nota;
    const auto data = [](const std::optional<QDate>& d) {
        return d && d->isValid() ? QVariant(d->toString(Qt::ISODate)) : QVariant();
    };
    q.bindValue(0, vazio_se_nulo(n.unidade));
    q.bindValue(1, vazio_se_nulo(n.processo));
    q.bindValue(2, data(n.data_processo));
    q.bindValue(3, data(n.data_nota));
    // The engine is passed along because the form in which money is bound depends on it; the
    // direct way binds the double itself.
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
