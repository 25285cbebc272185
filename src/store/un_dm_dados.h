#pragma once
// The data module: owns the connection to the live tables and every shared dataset and
// statement, created in a fixed order and exposed as named members.
#include "dataset.h"
#include "esquema.h"
#include "servidor.h"

#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace orve {

class TabelaParadox;
class BatchMove;
class TravaBanco;

// Stand-in for the table utility's rebuild at start-up (results ignored). It neither reads
// nor writes the database file: on a healthy file there is nothing to rebuild, and start-up
// must cost the same with years of notes as with none.
void reconstroi_tabelas(const QString& pasta_programa);

// An update statement fixed in the program (never built from user input).
class ComandoAtualizacao {
public:
    ComandoAtualizacao(QString conexao, QString sql) : conexao_(std::move(conexao)), sql_(std::move(sql)) {}
    int ExecSQL(); // returns the number of rows changed; throws ErroBanco on failure
    // The same statement, on the rows whose `campo` holds one of `chaves` only (its own
    // condition still applies). Returns the number of rows changed; throws ErroBanco.
    int ExecSQL(const QString& campo, const std::vector<qint64>& chaves);
    const QString& sql() const { return sql_; }

private:
    QString conexao_;
    QString sql_;
};

// Settings of the connection to the live tables.
struct ConexaoBanco {
    QString AliasName = QStringLiteral("ORVEDBPX");
    QString DatabaseName = QString::fromLatin1(nome_banco);
    bool LoginPrompt = false; // no login dialog
    QString SessionName = QStringLiteral("Default");
    bool Connected = false;
};

// A data source: the dataset that bound controls show. Its controls never put the dataset into
// editing by themselves (AutoEdit off); only the windows' commands do.
struct FonteDados {
    Dataset* DataSet = nullptr;
    bool AutoEdit = false;
};

class Tdm_dados : public QObject {
    Q_OBJECT
public:
    // Opens (creating on first use) the database in the alias folder and opens the datasets
    // that stay open. Throws ErroBanco when the database cannot be opened, and
    // ErroBancoDanificado (copias.h), before writing anything to it, when the file is not a
    // database of this program it can open (damaged, foreign, of a newer schema). The
    // embedded database file is held for the module's life (trava_banco.h): ErroBancoEmUso,
    // before the file is looked at, when another program has it open. The engine's
    // quick check runs here only when the last run did not end cleanly; a database of an
    // older schema is copied before its migration.
    explicit Tdm_dados(const QString& pasta_programa, QObject* parent = nullptr);
    ~Tdm_dados() override;

    const QString& pasta_programa() const { return pasta_programa_; }
    const QString& pasta_banco() const { return pasta_banco_; }
    const QString& arquivo_banco() const { return arquivo_banco_; }
    // The server the alias names, when the live tables are on a database server shared by
    // several desks (empty for the embedded database file). With a server, pasta_banco() is
    // the desk's own folder (its copies), and arquivo_banco() is empty.
    const std::optional<ConfiguracaoServidor>& servidor() const { return servidor_; }
    // Whether the engine's quick check ran when the database was opened (the last run did
    // not end cleanly); if not, start-up runs it off the window thread.
    bool verificado_na_abertura() const { return verificado_na_abertura_; }
    // The next start runs the quick check before opening (a check found damage meanwhile).
    void verificar_na_proxima_abertura() { manter_marca_ = true; }

    // Components, in the order of creation.
    Dataset* qry_municipios;
    Dataset* qry_cadastro;
    ConexaoBanco Database1;
    Dataset* qry_login;
    Dataset* qry_login_municipios;
    Dataset* qry_cadastro_swap;
    FonteDados ds_qry_login_municipios;
    FonteDados ds_qry_login;
    Dataset* qry_referencias;
    Dataset* tab_movimento_atual;
    Dataset* tab_movimento_nao_env;
    std::unique_ptr<TabelaParadox> tab_saida_cad;
    std::unique_ptr<TabelaParadox> tab_saida_mov;
    Dataset* tab_cadastros_nao_env;
    std::unique_ptr<BatchMove> BatchMove1;
    std::unique_ptr<BatchMove> BatchMove2;
    ComandoAtualizacao qry_mov_tornagerado;
    ComandoAtualizacao qry_cad_tornagerado;
    Dataset* tab_movimento_dupli;
    Dataset* apaga_mov;
    Dataset* apaga_ref;

    // Runs `acao` in one transaction: commits when it returns, rolls back when it (or the
    // commit) throws. After a rollback every open dataset on the connection shows the tables
    // as they are.
    template <class F>
    void em_transacao(F&& acao)
    {
        iniciar_transacao();
        try {
            acao();
            confirmar_transacao();
        } catch (...) {
            desfazer_transacao();
            throw;
        }
    }

    // Removes every row of the table behind `tabela` (EmptyTable).
    void EmptyTable(Dataset& tabela);

    // A mark that changes whenever the live tables are written, through this connection or by
    // another program. Two equal marks mean that nothing was written in between.
    std::pair<qint64, qint64> versao_dados() const;

    // Deletes the note that is the current row of `notas` (a cursor on MOVIMENTO) while it is
    // still unsent: one statement that removes the row only where mov_tp_gerado is "N", so a
    // close committed at another desk or window after `notas` was read can't have its note
    // deleted (on the server a close still running holds the row, and the delete waits for it
    // and then finds the note sent). Nothing is deleted unless the result is Excluida; the
    // caller reads `notas` again either way. Throws ErroBanco when `notas` shows no row or the
    // store fails.
    enum class ExclusaoNota { Excluida, JaEnviada, NaoExiste };
    ExclusaoNota exclui_nota_nao_enviada(Dataset& notas);
    // What the user is told of a note that was not deleted.
    static QString texto_exclusao(ExclusaoNota resultado);

    // What the main window shows of the working month: the open reference month (the text of
    // the REFERENCIAS row, MMYYYY; empty when no month is open) and how many notes wait for the
    // next close (mov_tp_gerado "N", of every unit and month, as the close sends them).
    // Two fixed queries (nothing of the user's in them), answered from the table of one row
    // and from the index of the unsent notes. Throws ErroBanco when the store fails.
    struct ResumoMes {
        QString mes_aberto;
        qint64 notas_a_enviar = 0;
    };
    ResumoMes resumo_mes() const;

private:
    void abrir_arquivo();
    void abrir_no_servidor();
    void fechar_conexao();
    void iniciar_transacao();
    void confirmar_transacao();
    void desfazer_transacao() noexcept;

    QString pasta_programa_;
    std::optional<ConfiguracaoServidor> servidor_;
    QString pasta_banco_;
    QString arquivo_banco_;
    QString conexao_;
    QString marca_em_uso_; // present while a run has the database open
    std::unique_ptr<TravaBanco> trava_; // the embedded database file, for the module's life
    bool verificado_na_abertura_ = false;
    bool manter_marca_ = false;
};

} // namespace orve
