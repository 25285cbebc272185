#pragma once
// Shared helpers for the test programs: temporary program folders with a fresh database.
#include "un_dm_dados.h"

#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orve::teste {

// A temporary folder that stands for the program folder; removed when the object goes.
class PastaTemporaria {
public:
    PastaTemporaria();
    QString caminho() const { return dir_.path(); }
    QString arquivo(const QString& relativo) const { return dir_.filePath(relativo); }

private:
    QTemporaryDir dir_;
};

// Whether the test program runs its data module on the test server (ORVE_TESTE_MOTOR=
// postgresql, the server's socket folder in ORVE_PG_HOST) rather than on a database file.
// Without a server to run on, the program ends with the code ctest counts as skipped.
bool no_servidor();
QString usuario_servidor();
// The alias text that points the data module at the test server's database `banco`.
QString alias_servidor(const QString& banco);
// Writes the ORVEDBPX alias of the test program's own engine configuration (empty: removed).
void aponta_alias(const QString& alias);

// A database of its own on the test server, dropped when the object goes.
class BancoServidor {
public:
    BancoServidor();
    ~BancoServidor();
    const QString& nome() const { return nome_; }

private:
    QString nome_;
};

// A temporary program folder with the data module open on its fresh database (created there
// on first open, or on the test server when the program runs there). The configuration it
// reads is the test program's own, never the user's.
struct BancoTemporario {
    explicit BancoTemporario(bool abrir = true);
    ~BancoTemporario();
    void abre();  // creates the data module (dm) on the folder
    void fecha(); // destroys it; the database stays

    PastaTemporaria pasta;
    std::unique_ptr<BancoServidor> servidor; // set when the program runs on the test server
    std::unique_ptr<Tdm_dados> dm;
};

// Opens a second connection named `nome` to the same database as `banco`'s data module (as
// The text of the failure of type E that `acao` raised; empty when it raised none (any other
// exception goes on).
template <class E, class F>
QString erro_de(F&& acao)
{
    try {
        acao();
    } catch (const E& e) {
        return e.mensagem();
    }
    return {};
}

// another program or another desk would reach it), on either engine.
QSqlDatabase abre_outra_conexao(const BancoTemporario& banco, const QString& nome);

// Makes the data module's database refuse `evento` ("INSERT", "UPDATE", "DELETE") on
// `tabela` with the error "disco cheio", as a full disk would; with `condicao` (an expression
// over NEW or OLD) only the rows it holds for. Returns the engine's error, empty when done.
QString falha_no_banco(const QString& tabela, const QString& evento, const QString& condicao = {});
// Takes that refusal away again.
void tira_falha_no_banco(const QString& tabela);

} // namespace orve::teste
