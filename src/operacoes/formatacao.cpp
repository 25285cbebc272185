/*
 * Decides whether a folder may play the diskette, empties it, and words the outcome for the user.
 * A path is first made absolute and free of links, then judged by two tests that back each other
 * up: comparison of path text, and comparison of device and inode. Emptying runs the full refusal
 * check itself, which in turn starts with the protected-folder check, so deletion is reached only
 * after both have returned an empty reason. Reasons travel as strings, where empty means accepted.
 * No state is kept between calls; each one looks at the disk afresh.
 */
#include "formatacao.h"

#include "caminho_nativo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace orve {

namespace fs = std::filesystem;

namespace {

fs::path caminho_fs(const QString& caminho) { return fs::path(QFile::encodeName(caminho).toStdString()); }
QString caminho_qt(const fs::path& caminho) { return QFile::decodeName(QByteArray::fromStdString(caminho.string())); }

// Absolute, clean path with every symbolic link of its existing part resolved, so that two
// names of one folder compare equal.
QString caminho_real(const QString& caminho)
{
    std::error_code erro;
    // Resolves links in the part that exists and only tidies the rest, so a folder still to be
    // created gets a usable path. The path is made absolute first because a relative one with no
    // existing part could come back relative.
    const fs::path real = fs::weakly_canonical(caminho_fs(QFileInfo(caminho).absoluteFilePath()), erro);
    if (erro)
        return QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    return QDir::cleanPath(caminho_qt(real));
}

// `pasta` is `alvo` or lies above it, by their paths.
bool igual_ou_acima(const QString& pasta, const QString& alvo)
{
    if (pasta == QLatin1String("/"))
        return true;
    // The added slash keeps siblings apart: "/a/disco" is above "/a/disco/x" but not above
    // "/a/disco2".
    return alvo == pasta || alvo.startsWith(pasta + QLatin1Char('/'));
}

// A folder itself, whatever the name it is reached by.
struct Identidade {
    // Inode numbers repeat across file systems, so the device is needed to tell two folders apart.
    dev_t dispositivo;
    ino_t inode;
    bool operator==(const Identidade&) const = default;
};

std::optional<Identidade> identidade(const QString& caminho)
{
    struct stat st {};
    // stat follows links, so a link yields the identity of its target.
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0)
        return std::nullopt;
    return Identidade{st.st_dev, st.st_ino};
}

// The folder at `real` (an absolute path without links) and every folder above it, up to
// the root.
std::vector<Identidade> ela_e_as_de_cima(QString real)
{
    std::vector<Identidade> cadeia;
    // For "/a/b/c" this visits "/a/b/c", "/a/b", "/a" and "/". Levels that can't be read by stat
    // are skipped, so a path not created yet still contributes its existing parents.
    for (;;) {
        if (const auto id = identidade(real))
            cadeia.push_back(*id);
        if (real == QLatin1String("/") || real.isEmpty())
            break;
        const qsizetype barra = real.lastIndexOf(QLatin1Char('/'));
        // A slash at position 0, or none at all, leads to the root, which ends the loop.
        real = barra <= 0 ? QStringLiteral("/") : real.left(barra);
    }
    return cadeia;
}

// `pasta` (real path) is `alvo` (real path) or holds it: by path, or as the same folder.
bool contem(const QString& pasta, const std::optional<Identidade>& id_pasta, const QString& alvo)
{
    if (igual_ou_acima(pasta, alvo))
        return true;
    if (!id_pasta)
        return false;
    for (const Identidade& id : ela_e_as_de_cima(alvo))
        if (id == *id_pasta)
            return true;
    return false;
}

// Regular files anywhere beneath `pasta`, counted up to `limite` + 1. Symbolic links to
// folders are not followed.
int conta_arquivos(const QString& pasta, int limite, std::error_code& erro)
{
    int n = 0;
    fs::recursive_directory_iterator it(caminho_fs(pasta), fs::directory_options::skip_permission_denied, erro);
    for (; !erro && it != fs::recursive_directory_iterator(); it.increment(erro)) {
        // Kept apart from `erro`, so that one entry whose type can't be read is passed over
        // instead of ending the count.
        std::error_code e;
        if (it->symlink_status(e).type() == fs::file_type::regular && ++n > limite)
            break;
    }
    return n;
}

} // namespace

QString mensagem_formatacao(ResultadoFormatacao resultado)
{
    switch (resultado) {
    case ResultadoFormatacao::NaoFormatavel: return QStringLiteral("Não foi possível formatar.");
    case ResultadoFormatacao::Cancelado: return QStringLiteral("A formatação foi cancelada.");
    case ResultadoFormatacao::Erro: return QStringLiteral("Ocorreu um erro.");
    case ResultadoFormatacao::Formatado: return QStringLiteral("Disco formatado com sucesso.");
    }
    return {};
}

QString motivo_pasta_protegida(const QString& pasta, const QStringList& protegidas)
{
    if (pasta.trimmed().isEmpty())
        return QStringLiteral("Nenhuma pasta foi indicada para o disquete.");
    const QString real = caminho_real(pasta);
    const std::optional<Identidade> id = identidade(real);
    // The `id &&` matters: two empty optionals compare equal, so without it a missing folder could
    // match a failed lookup.
    if (real == QLatin1String("/") || (id && id == identidade(QStringLiteral("/"))))
        return QStringLiteral("A pasta \"%1\" é a raiz do sistema e não pode ser usada como disquete.").arg(nativo(real));
    const QString casa = caminho_real(QDir::homePath());
    if (real == casa || (id && id == identidade(casa)))
        return QStringLiteral("A pasta \"%1\" é a pasta pessoal do usuário e não pode ser usada como disquete.")
            .arg(nativo(real));
    for (const QString& p : protegidas) {
        if (!p.isEmpty() && contem(real, id, caminho_real(p)))
            return QStringLiteral("A pasta \"%1\" contém o programa, o banco de dados ou os modelos do disquete "
                                  "e não pode ser usada como disquete.")
                .arg(nativo(real));
    }
    // The home folder itself has already returned above with its own message; what remains here is
    // a folder above it.
    if (contem(real, id, casa))
        return QStringLiteral("A pasta \"%1\" contém a pasta pessoal do usuário e não pode ser usada como disquete.")
            .arg(nativo(real));
    return {};
}

QString motivo_pasta_recusada(const QString& pasta, const QStringList& protegidas)
{
    // Comes before the count, so a protected tree such as the root is never walked.
    if (QString motivo = motivo_pasta_protegida(pasta, protegidas); !motivo.isEmpty())
        return motivo;
    const QString real = caminho_real(pasta);
    const QFileInfo info(real);
    if (!info.exists())
        return {};
    if (!info.isDir())
        return QStringLiteral("\"%1\" não é uma pasta.").arg(nativo(real));
    std::error_code e;
    // With the limit at 100, a folder of 100 files passes; the count stops at 101 and the folder
    // is refused.
    if (conta_arquivos(real, maximo_arquivos_disquete, e) > maximo_arquivos_disquete)
        return QStringLiteral("A pasta \"%1\" contém mais de %2 arquivos e não parece ser um disquete.")
            .arg(nativo(real))
            .arg(maximo_arquivos_disquete);
    if (e)
        return QStringLiteral("Não foi possível ler a pasta \"%1\": %2.").arg(nativo(real), QString::fromLocal8Bit(e.message()));
    return {};
}

Formatacao formata_pasta(const QString& pasta, const QStringList& protegidas)
{
    const auto recusa = [](const QString& motivo) { return Formatacao{ResultadoFormatacao::NaoFormatavel, motivo}; };
    const auto erro = [](const QString& motivo) { return Formatacao{ResultadoFormatacao::Erro, motivo}; };

    if (const QString motivo = motivo_pasta_recusada(pasta, protegidas); !motivo.isEmpty())
        return recusa(motivo);
    const QString real = caminho_real(pasta);
    if (!QFileInfo::exists(real)) {
        // A missing folder is a blank diskette: it comes into being empty.
        if (!QDir().mkpath(real))
            return erro(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(nativo(real)));
        // A default Formatacao already means formatted, with no reason.
        return {};
    }

    // Only the regular files directly in the folder; links, sub-folders and their contents stay.
    std::error_code e;
    fs::directory_iterator it(caminho_fs(real), e);
    for (; !e && it != fs::directory_iterator(); it.increment(e)) {
        std::error_code tipo;
        if (it->symlink_status(tipo).type() != fs::file_type::regular)
            continue;
        std::error_code apagar;
        // Stops at the first file that can't be removed; those deleted before it stay deleted.
        if (!fs::remove(it->path(), apagar) || apagar)
            return erro(QStringLiteral("Não foi possível apagar \"%1\": %2.")
                            .arg(nativo(caminho_qt(it->path())), QString::fromLocal8Bit(apagar.message())));
    }
    // The loop also ends when reading the folder fails, so success can be reported only after this
    // test.
    if (e)
        return erro(QStringLiteral("Não foi possível ler a pasta \"%1\": %2.")
                        .arg(nativo(real), QString::fromLocal8Bit(e.message())));
    return {};
}

} // namespace orve
