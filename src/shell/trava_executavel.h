#pragma once
// The running program holds a shared lock on its own executable file for its whole run. A
// lock needs no write access. The updater asks for an exclusive lock on the installed file
// and takes a refusal as "the program is running".
#include <QString>

namespace orve {

class TravaExecutavel {
public:
    // Locks the file of the running executable; `caminho` names another file instead.
    explicit TravaExecutavel(const QString& caminho = QString());
    ~TravaExecutavel();
    TravaExecutavel(const TravaExecutavel&) = delete;
    TravaExecutavel& operator=(const TravaExecutavel&) = delete;

    // False when the file could not be opened or locked; the program runs on regardless.
    bool ativa() const { return ativa_; }

private:
    int fd_ = -1;
    bool ativa_ = false;
};

} // namespace orve
