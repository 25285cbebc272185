#include "trava_executavel.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orve {

TravaExecutavel::TravaExecutavel(const QString& caminho)
{
    // /proc/self/exe is the very file that runs, even when its path has changed since.
    const QByteArray arquivo = caminho.isEmpty() ? QByteArray("/proc/self/exe") : QFile::encodeName(caminho);
    fd_ = ::open(arquivo.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    int r;
    do {
        r = ::flock(fd_, LOCK_SH | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    ativa_ = r == 0;
}

TravaExecutavel::~TravaExecutavel()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

} // namespace orve
