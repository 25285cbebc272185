/*
 * Accepts a month text in two steps, first length and digits, then ranges, so the arithmetic sees
 * only digits.
 */
#include "mes_referencia.h"

namespace orve {

bool mes_referencia_valido(std::string_view mes)
{
    if (mes.size() != 6)
        return false;
    int digitos[6];
    for (size_t i = 0; i < 6; ++i) {
        if (mes[i] < '0' || mes[i] > '9')
            return false;
        digitos[i] = mes[i] - '0';
    }
    // "022024" gives month 2 and year 2024.
    const int mes_do_ano = digitos[0] * 10 + digitos[1];
    const int ano = digitos[2] * 1000 + digitos[3] * 100 + digitos[4] * 10 + digitos[5];
    return mes_do_ano >= 1 && mes_do_ano <= 12 && ano >= primeiro_ano_referencia && ano <= ultimo_ano_referencia;
}

} // namespace orve
