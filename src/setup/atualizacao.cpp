#include "atualizacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// A file descriptor closed when it goes out of scope (which also releases its lock).
class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() { fecha(); }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int fd() const { return fd_; }
    bool valido() const { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded (a late write error shows here).
    bool fecha()
    {
        if (fd_ < 0)
            return true;
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_;
};

template <typename F>
auto repete_se_interrompido(F chamada)
{
    decltype(chamada()) r;
    do {
        r = chamada();
    } while (r < 0 && errno == EINTR);
    return r;
}

bool grava_tudo(int fd, const char* dados, ssize_t tamanho)
{
    while (tamanho > 0) {
        const ssize_t n = repete_se_interrompido([&] { return ::write(fd, dados, static_cast<size_t>(tamanho)); });
        if (n <= 0)
            return false;
        dados += n;
        tamanho -= n;
    }
    return true;
}

// Copies the open source into the open destination; false on any read or write error.
bool copia_conteudo(int origem, int destino)
{
    char bloco[64 * 1024];
    for (;;) {
        const ssize_t lidos = repete_se_interrompido([&] { return ::read(origem, bloco, sizeof bloco); });
        if (lidos < 0)
            return false;
        if (lidos == 0)
            return true;
        if (!grava_tudo(destino, bloco, lidos))
            return false;
    }
}

// Writes the new copy beside the installed file and renames it over it. On any failure the
// temporary file is removed and the installed file is left as it was.
bool substitui(const QByteArray& instalado, const struct stat& estado_instalado, int origem)
{
    const QByteArray pasta = QFile::encodeName(QFileInfo(QFile::decodeName(instalado)).absolutePath());
    QByteArray temporario = pasta + "/.VisualOrve.novo.XXXXXX";
    Descritor destino(::mkostemp(temporario.data(), O_CLOEXEC));
    if (!destino.valido())
        return false;

    bool ok = copia_conteudo(origem, destino.fd());
    // The new program keeps the installed file's permissions (and, where allowed, its owner).
    ok = ok && ::fchmod(destino.fd(), estado_instalado.st_mode & 07777) == 0;
    if (ok && ::geteuid() == 0)
        (void)!::fchown(destino.fd(), estado_instalado.st_uid, estado_instalado.st_gid);
    ok = ok && ::fsync(destino.fd()) == 0;
    ok = destino.fecha() && ok;
    ok = ok && ::rename(temporario.constData(), instalado.constData()) == 0;
    if (!ok) {
        ::unlink(temporario.constData());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    Descritor dir(::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valido())
        ::fsync(dir.fd());
    return true;
}

} // namespace

Resultado atualiza_programa(const QString& instalado, const QString& nova_copia)
{
    const QFileInfo info_instalado(instalado);
    if (!info_instalado.exists() || info_instalado.isDir())
        return Resultado::SemInstalacao;

    // The exclusive lock stays held until the new file is in place, so the main program
    // cannot start from the old file half-way through.
    const QByteArray caminho = QFile::encodeName(instalado);
    Descritor trava(repete_se_interrompido([&] { return ::open(caminho.constData(), O_RDONLY | O_CLOEXEC); }));
    if (!trava.valido())
        return Resultado::FalhaCopia;
    if (repete_se_interrompido([&] { return ::flock(trava.fd(), LOCK_EX | LOCK_NB); }) != 0)
        return Resultado::ProgramaAberto; // a shared lock is held: the program runs

    struct stat estado_instalado {};
    if (::fstat(trava.fd(), &estado_instalado) != 0)
        return Resultado::FalhaCopia;

    const QFileInfo info_nova(nova_copia);
    if (!info_nova.exists() || info_nova.isDir())
        return Resultado::SemNovaCopia;
    Descritor origem(
        repete_se_interrompido([&] { return ::open(QFile::encodeName(nova_copia).constData(), O_RDONLY | O_CLOEXEC); }));
    if (!origem.valido())
        return Resultado::FalhaCopia;
    struct stat estado_origem {};
    if (::fstat(origem.fd(), &estado_origem) != 0 || !S_ISREG(estado_origem.st_mode))
        return Resultado::SemNovaCopia;
    if (estado_origem.st_dev == estado_instalado.st_dev && estado_origem.st_ino == estado_instalado.st_ino)
        return Resultado::MesmoArquivo;

    return substitui(caminho, estado_instalado, origem.fd()) ? Resultado::Concluida : Resultado::FalhaCopia;
}

QString mensagem_do_resultado(Resultado resultado, const QString& instalado, const QString& nova_copia)
{
    const QString pasta_instalada = QDir::toNativeSeparators(QFileInfo(instalado).absolutePath());
    const QString pasta_nova = QDir::toNativeSeparators(QFileInfo(nova_copia).absolutePath());
    switch (resultado) {
    case Resultado::Concluida:
        return QStringLiteral("Atualização de Datas e Valores Concluída.");
    case Resultado::SemInstalacao:
        return QStringLiteral("Não há uma instalação do ORVE neste computador.");
    case Resultado::ProgramaAberto:
        return QStringLiteral("ORVE não atualizado. Feche o ORVE e tente novamente.");
    case Resultado::SemNovaCopia:
        return QStringLiteral("ORVE não atualizado. A nova versão do ORVE (arquivo VisualOrve) não foi "
                              "encontrada na pasta do atualizador: %1.")
            .arg(pasta_nova);
    case Resultado::MesmoArquivo:
        return QStringLiteral("ORVE não atualizado. O atualizador foi aberto da pasta do ORVE instalado; "
                              "abra-o da pasta que traz a nova versão.");
    case Resultado::FalhaCopia:
        return QStringLiteral("ORVE não atualizado. Não foi possível copiar a nova versão para %1. "
                              "Verifique o espaço livre e a permissão de escrita nessa pasta e tente novamente.")
            .arg(pasta_instalada);
    }
    return {};
}

} // namespace setup
