#include "notas_listadas.h"

#include "causa_sqlite.h"
#include "dialeto_sql.h"
#include "estrutura_tabelas.h"
#include "servidor.h"
#include "un_dm_dados.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace orve {

namespace {

const DefinicaoCampo& campo_de_movimento(const QString& nome)
{
    const EstruturaTabela& t = estrutura_movimento();
    const int i = t.indice(nome);
    if (i < 0)
        throw ErroBanco(QStringLiteral("Field '%1' not found in table %2").arg(nome, t.nome));
    return t.campos[static_cast<size_t>(i)];
}

// The ORDER BY list of the listing's dataset in `ordem`: the field, then the table's order for
// equal values; a text of numbers by the number its leading digits make, then by its text.
QString ordem_sql(Motor motor, const OrdemDataset& ordem)
{
    const QString campo = identificador_sql(campo_de_movimento(ordem.campo).nome);
    const QString sentido = ordem.decrescente ? QStringLiteral(" DESC") : QString();
    if (ordem.como_numero)
        return QStringLiteral("%1%2, %3%2, rowid").arg(sql_numero_do_texto(motor, campo), sentido, campo);
    return campo + sentido + QStringLiteral(", rowid");
}

} // namespace

// On the embedded file the statement runs on the engine's own handle of the program's
// connection: each value is read where the engine holds it, with no value object made for it.
// On the server through the driver, the result taken whole (see the constructor).
struct NotasListadas::Leitura {
    sqlite3* banco = nullptr;
    sqlite3_stmt* comando = nullptr;
    QSqlQuery consulta;
    std::vector<QVariant> valores;          // the current row's, on the server
    mutable std::vector<QByteArray> textos; // texts the driver gave as QString, as UTF-8

    ~Leitura() { sqlite3_finalize(comando); }

    [[noreturn]] void falha(int codigo) const { throw ErroBanco(causa_sqlite(banco, codigo)); }

    void prepara(const QString& sql, const QVariantList& parametros)
    {
        const QByteArray texto = sql.toUtf8();
        int rc = sqlite3_prepare_v2(banco, texto.constData(), int(texto.size()), &comando, nullptr);
        for (int k = 0; rc == SQLITE_OK && k < parametros.size(); ++k) {
            const QVariant& v = parametros[k];
            switch (v.isNull() ? int(QMetaType::UnknownType) : v.typeId()) {
            case QMetaType::UnknownType:
                rc = sqlite3_bind_null(comando, k + 1);
                break;
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(comando, k + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(comando, k + 1, v.toDouble());
                break;
            default: {
                // As the driver binds them: anything else by its text.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(comando, k + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            falha(rc);
    }

    bool nulo(int i) const { return sqlite3_column_type(comando, i) == SQLITE_NULL; }
    // The value's bytes (a number's as its text).
    QByteArrayView bytes(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(comando, i));
        return p ? QByteArrayView(p, sqlite3_column_bytes(comando, i)) : QByteArrayView();
    }
};

NotasListadas::NotasListadas(const QStringList& campos, const std::optional<Filtro>& filtro,
                             const std::optional<OrdemDataset>& ordem)
{
    const QString conexao = QString::fromLatin1(nome_banco);
    prepara_conexao(conexao);
    const Motor motor = motor_da_conexao(conexao);
    QString colunas;
    for (const QString& nome : campos) {
        const DefinicaoCampo& def = campo_de_movimento(nome);
        tipos_.push_back(def.tipo);
        if (!colunas.isEmpty())
            colunas += QStringLiteral(", ");
        // On the embedded file texts and dates come as their stored bytes.
        colunas += sql_coluna_lida(motor, def);
    }
    QString sql = QStringLiteral("SELECT %1 FROM \"movimento\"").arg(colunas);
    if (filtro)
        sql += QStringLiteral(" WHERE (") + filtro->sql(estrutura_movimento()) + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY ") + (ordem ? ordem_sql(motor, *ordem) : QStringLiteral("rowid"));
    const QVariantList parametros = filtro ? filtro->parametros() : QVariantList{};
    leitura_ = std::make_unique<Leitura>();
    if (motor == Motor::SQLite) {
        const QSqlDatabase db = QSqlDatabase::database(conexao, false);
        const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(h.constData()))
            throw ErroBanco(QStringLiteral("O banco de dados não está aberto."));
        leitura_->banco = *static_cast<sqlite3* const*>(h.constData());
        leitura_->prepara(sql, parametros);
        return;
    }
    // The windows go on painting (and reading their own datasets) while this is read: on the
    // server the result is then taken whole, as a read row by row would be dropped.
    leitura_->consulta = executa_consulta(conexao, sql, parametros, true);
    leitura_->valores.resize(campos.size());
    leitura_->textos.resize(campos.size());
}

NotasListadas::~NotasListadas() = default;

bool NotasListadas::proxima()
{
    if (leitura_->comando) {
        const int rc = sqlite3_step(leitura_->comando);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            leitura_->falha(rc);
        return false;
    }
    QSqlQuery& q = leitura_->consulta;
    if (!q.next()) {
        if (q.lastError().isValid())
            lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
        return false;
    }
    for (size_t i = 0; i < tipos_.size(); ++i)
        leitura_->valores[i] = q.value(static_cast<int>(i));
    return true;
}

QByteArrayView NotasListadas::texto(int i) const
{
    if (leitura_->comando)
        return leitura_->nulo(i) ? QByteArrayView() : leitura_->bytes(i);
    const QVariant& v = leitura_->valores[static_cast<size_t>(i)];
    if (v.typeId() == QMetaType::QByteArray)
        return *static_cast<const QByteArray*>(v.constData());
    if (v.isNull())
        return {};
    QByteArray& t = leitura_->textos[static_cast<size_t>(i)];
    t = v.toString().toUtf8();
    return t;
}

bool NotasListadas::numero(int i, double& valor) const
{
    if (leitura_->comando) {
        if (leitura_->nulo(i))
            return false;
        valor = sqlite3_column_double(leitura_->comando, i);
        return true;
    }
    const QVariant& v = leitura_->valores[static_cast<size_t>(i)];
    if (v.isNull())
        return false;
    bool ok = false;
    // The server gives money as its decimal text in the C form ("1234.56").
    valor = v.typeId() == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble(&ok);
    return v.typeId() == QMetaType::Double || ok;
}

bool NotasListadas::data(int i, int& ano, int& mes, int& dia) const
{
    QDate d;
    if (leitura_->comando) {
        if (leitura_->nulo(i))
            return false;
        const QByteArrayView b = leitura_->bytes(i);
        // The stored form, yyyy-MM-dd, read at once.
        if (b.size() == 10 && b[4] == '-' && b[7] == '-') {
            int n[8];
            int k = 0;
            for (int p : {0, 1, 2, 3, 5, 6, 8, 9}) {
                if (b[p] < '0' || b[p] > '9')
                    break;
                n[k++] = b[p] - '0';
            }
            if (k == 8) {
                ano = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3];
                mes = n[4] * 10 + n[5];
                dia = n[6] * 10 + n[7];
                return QDate::isValid(ano, mes, dia);
            }
        }
        d = QDate::fromString(QString::fromUtf8(b), Qt::ISODate);
    } else {
        const QVariant& v = leitura_->valores[static_cast<size_t>(i)];
        if (v.isNull())
            return false;
        d = v.typeId() == QMetaType::QDate       ? v.toDate()
            : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                 : QDate::fromString(v.toString(), Qt::ISODate);
    }
    if (!d.isValid())
        return false;
    d.getDate(&ano, &mes, &dia);
    return true;
}

QVariant NotasListadas::valor(int i) const
{
    switch (tipo(i)) {
    case TipoCampo::Alfa:
        return QString::fromUtf8(texto(i));
    case TipoCampo::Numero: {
        double v = 0;
        return numero(i, v) ? QVariant(v) : QVariant();
    }
    case TipoCampo::Data: {
        int a = 0, m = 0, d = 0;
        return data(i, a, m, d) ? QVariant(QDate(a, m, d)) : QVariant();
    }
    default:
        if (leitura_->comando) {
            if (leitura_->nulo(i))
                return {};
            return sqlite3_column_type(leitura_->comando, i) == SQLITE_INTEGER
                       ? QVariant(qint64(sqlite3_column_int64(leitura_->comando, i)))
                       : QVariant(QString::fromUtf8(texto(i)));
        }
        const QVariant& v = leitura_->valores[static_cast<size_t>(i)];
        return v.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(texto(i))) : v;
    }
}

} // namespace orve
