/*
 * Defines three strings at namespace scope, each empty until assigned.
 */
#include "sessao.h"

namespace orve {

QString cnpj_unidade;
QString nome_unidade;
QString mes_referencia;

} // namespace orve
