#include "trava_banco.h"

#include "caminho_nativo.h"
#include "servidor.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orve {

// A lock this process holds: the open lock file and how many hold it.
struct EntradaTravaBanco {
    int fd = -1;
    int donos = 0;
    std::pair<dev_t, ino_t> chave;
};

namespace {

QString texto_em_uso(const QString& pasta_banco, const QString& estacao)
{
    QString onde;
    if (estacao.isEmpty())
        onde = QStringLiteral("em outro programa ORVE");
    else if (estacao == nome_estacao())
        onde = QStringLiteral("em outro programa ORVE deste computador");
    else
        onde = QStringLiteral("em outro programa ORVE, no computador \"%1\"").arg(estacao);
    return QStringLiteral("O banco de dados da pasta \"%1\" já está aberto %2. Um banco de dados só pode ser usado "
                          "por um programa de cada vez: feche o outro programa antes de abrir este.\r\rNada foi "
                          "alterado.")
        .arg(nativo(pasta_banco), onde);
}

QMutex& mutex_registro()
{
    static QMutex m;
    return m;
}

// The locks this process holds, by the lock file's device and inode: a second open of the
// same file would be a second flock holder and be refused by this very process.
std::map<std::pair<dev_t, ino_t>, EntradaTravaBanco*>& registro()
{
    static std::map<std::pair<dev_t, ino_t>, EntradaTravaBanco*> r;
    return r;
}

// The computer the holder wrote into the file; empty when it wrote none (yet).
QString estacao_do_dono(int fd)
{
    char texto[256];
    const ssize_t lidos = ::pread(fd, texto, sizeof texto - 1, 0);
    if (lidos <= 0)
        return {};
    return QString::fromUtf8(texto, lidos).section(QLatin1Char('\n'), 0, 0).trimmed();
}

int tenta_travar(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

} // namespace

ErroBancoEmUso::ErroBancoEmUso(const QString& pasta_banco, const QString& estacao)
    : ErroBanco(texto_em_uso(pasta_banco, estacao))
{
}

QString arquivo_trava_banco(const QString& arquivo_banco)
{
    return arquivo_banco + QStringLiteral(".trava");
}

TravaBanco::TravaBanco(const QString& arquivo_banco)
{
    const QByteArray caminho = QFile::encodeName(arquivo_trava_banco(arquivo_banco));
    // Never inherited by a program this one starts (pg_dump, a viewer): the lock would outlive
    // this process in it.
    int fd = ::open(caminho.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const bool escreve = fd >= 0;
    if (fd < 0) // another user's lock file in a shared folder: a lock needs no write access
        fd = ::open(caminho.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    const std::pair<dev_t, ino_t> chave{st.st_dev, st.st_ino};

    const QMutexLocker trava(&mutex_registro());
    if (const auto it = registro().find(chave); it != registro().end()) {
        ::close(fd); // another open of the file: the lock stays with the first
        ++it->second->donos;
        entrada_ = it->second;
        return;
    }
    if (const int erro = tenta_travar(fd); erro != 0) {
        const QString estacao = erro == EWOULDBLOCK ? estacao_do_dono(fd) : QString();
        ::close(fd);
        if (erro == EWOULDBLOCK)
            throw ErroBancoEmUso(QFileInfo(arquivo_banco).absolutePath(), estacao);
        return; // a file system without locks
    }
    if (escreve) {
        // Who holds it, for the message of the program refused.
        const QByteArray estacao = nome_estacao().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t escritos = ::pwrite(fd, estacao.constData(), static_cast<size_t>(estacao.size()), 0);
            (void)escritos; // unwritten, only the refused program's message lacks the name
        }
    }
    entrada_ = new EntradaTravaBanco{fd, 1, chave};
    registro()[chave] = entrada_;
}

TravaBanco::~TravaBanco()
{
    if (!entrada_)
        return;
    const QMutexLocker trava(&mutex_registro());
    if (--entrada_->donos > 0)
        return;
    registro().erase(entrada_->chave);
    ::close(entrada_->fd); // gives the lock back
    delete entrada_;
}

} // namespace orve
