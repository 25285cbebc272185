#pragma once
// The reference month text: MMYYYY, the six digits the month mask "!99/9999;0;_" yields for a
// complete entry (the slash is not part of it).
#include <string_view>

namespace orve {

// The first and last year a reference month may have.
inline constexpr int primeiro_ano_referencia = 2000;
inline constexpr int ultimo_ano_referencia = 2099;

// Whether `mes` names a month that exists: exactly six ASCII digits MMYYYY, the month 01 to
// 12 and the year 2000 to 2099. A partial entry as the mask yields it ("2026" with only the
// year typed, "1 2026" with the month's second position left empty, "1     "), an empty or
// blank text and any other character are not.
bool mes_referencia_valido(std::string_view mes);

} // namespace orve
