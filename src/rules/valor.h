#pragma once
// The value of an invoice note typed in its Brazilian form, read into the floating-point
// number that MOVIMENTO keeps. Pure function of text; no locale is consulted.

#include <optional>
#include <string_view>

namespace orve {

// The most significant digits a value may have: a double keeps every decimal number of up
// to 15 significant digits exactly (it reads back as the same digits), so a value with more
// would be stored rounded.
inline constexpr int digitos_significativos_valor = 15;

// Reads a value written as the Brazilian users write it, UTF-8, blanks and control
// characters around it ignored:
//   [-] [R$ [spaces]] [-] integer part [, one or two decimals]
// with at most one minus. The integer part is plain digits ("1234") or thousands groups
// separated by dots, each group after the first of exactly three digits ("1.234.567");
// the spaces after "R$" may be plain or non-breaking. Anything else (a dot as the decimal
// separator, a misplaced thousands dot, three decimals, "nan", "inf", an exponent, a plus,
// an empty text) gives nothing, as does a number of more than
// digitos_significativos_valor significant digits (leading zeros and trailing zeros of the
// decimals do not count; the other zeros of the integer part do).
// "-0" and "-0,00" read as 0.
std::optional<double> le_valor(std::string_view texto);

} // namespace orve
