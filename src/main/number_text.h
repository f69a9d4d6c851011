#pragma once

#include <QString>

// Scale texts as the user reads and types them: in the user's locale (QLocale(), the system's
// unless a default was set), with its decimal separator and no group separators.

// The number a text stands for. Blanks around it are allowed; anything else that is no finite
// number throws tarvelo::ConvertError "'<text>' is not a valid floating point value".
double TextToNumber(const QString& text);

// General format: the shortest form with up to 15 significant digits (1.25, 2, 0.001).
QString NumberToText(double value);

// The text with "0" appended until three digits follow the decimal separator; a text without
// the separator is returned as it is (1.25 gives 1.250, 2 stays 2).
QString PadToThreeDecimals(const QString& text);

// Rounds to the nearest integer, halves to the even one.
double RoundHalfEven(double value);
