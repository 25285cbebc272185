#include "apoio_testes.h"

namespace orve::teste {

PastaTemporaria::PastaTemporaria() : dir_(QDir::tempPath() + QStringLiteral("/orve-teste-XXXXXX")) {}

} // namespace orve::teste
