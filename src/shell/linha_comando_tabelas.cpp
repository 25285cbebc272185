/*
 * Turns the arguments of a table import into a review or an import, result lines on one stream,
 * refusals on another, and an exit status. A loose scan of the command line decides whether this
 * mode is entered; the strict check of count and order follows, before the database is opened.
 * Failures leave through one helper that pairs the text with its status.
 */
#include "linha_comando_tabelas.h"

#include "aplicacao_orve.h"
#include "copias.h"
#include "dataset.h"
#include "importacao_tabelas.h"
#include "trava_banco.h"
#include "un_dm_dados.h"

#include <QDir>

#include <cstring>
#include <memory>

namespace orve {

namespace {

void escreve(std::FILE* f, const QString& linha)
{
    const QByteArray utf8 = linha.toUtf8() + '\n';
    // The length is in bytes, taken after the conversion: "não" has three characters but goes out
    // as five bytes, newline included.
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), f);
}

int recusa(std::FILE* erros, const QString& texto, int codigo)
{
    escreve(erros, QStringLiteral("VisualOrve: ") + mensagem_com_ponto(texto));
    std::fflush(erros);
    return codigo;
}

} // namespace

// Matches at any position, so "--confirmar --importar-tabelas X" also enters this mode and ends in
// the usage text instead of opening the main window.
bool pede_importacao_tabelas(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], opcao_importar_tabelas) == 0)
            return true;
    return false;
}

int importa_tabelas_linha_de_comando(const QStringList& argumentos, const QString& pasta_programa, std::FILE* saida,
                                     std::FILE* erros)
{
    const QString uso = QStringLiteral("Uso: VisualOrve --importar-tabelas PASTA [--confirmar]");
    const QString opcao = QString::fromLatin1(opcao_importar_tabelas);
    const QString confirmar_texto = QString::fromLatin1(opcao_confirmar);
    // The size tests come first because the indexing after them relies on them. Refusing a folder
    // that starts with "--" keeps "--importar-tabelas --confirmar" from reading the second option
    // as a folder's name.
    if (argumentos.size() < 2 || argumentos.size() > 3 || argumentos[0] != opcao || argumentos[1].startsWith(QLatin1String("--"))
        || argumentos[1].isEmpty() || (argumentos.size() == 3 && argumentos[2] != confirmar_texto))
        return recusa(erros, QStringLiteral("argumentos inválidos.\n") + uso, 2);
    const QString pasta = argumentos[1];
    const bool confirmar = argumentos.size() == 3;

    // Declared outside the try so that it outlives the import object below, which is built on it.
    std::unique_ptr<Tdm_dados> dm;
    try {
        dm = std::make_unique<Tdm_dados>(pasta_programa);
    } catch (const ErroBancoEmUso& e) {
        return recusa(erros, e.mensagem(), 1);
    } catch (const std::exception& e) {
        return recusa(erros, QStringLiteral("Não foi possível abrir o banco de dados.\n%1").arg(texto_da_excecao(e)), 2);
    } catch (...) {
        return recusa(erros, QStringLiteral("Não foi possível abrir o banco de dados."), 2);
    }

    try {
        ImportacaoTabelas importacao(*dm, pasta);
        const RevisaoTabelas r = confirmar ? importacao.importa() : importacao.revisa();
        for (const QString& linha : r.linhas())
            escreve(saida, linha);
        if (confirmar)
            escreve(saida, QStringLiteral("Importação concluída. Cópia de segurança do banco de dados antes dela: %1")
                               .arg(QDir::toNativeSeparators(r.copia)));
        else
            escreve(saida, QStringLiteral("Nada foi gravado. Para importar, repita o comando com --confirmar."));
        std::fflush(saida);
        return 0;
    } catch (const ErroImportacaoTabelas& e) {
        return recusa(erros, e.mensagem(), 1);
    } catch (const std::exception& e) {
        return recusa(erros, QStringLiteral("A importação das tabelas não foi feita.\n%1").arg(texto_da_excecao(e)), 2);
    } catch (...) {
        // The caller has no handler around this call, so an exception let through here would end
        // the program without an exit status of its own.
        return recusa(erros, QStringLiteral("A importação das tabelas não foi feita."), 2);
    }
}

} // namespace orve
