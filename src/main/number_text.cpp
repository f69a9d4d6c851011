#include "main/number_text.h"

#include <QLocale>
#include <cmath>

#include "platform/errors.h"

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kPaddedDecimals = 3;

QLocale UserLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

}  // namespace

double TextToNumber(const QString& text) {
    bool ok = false;
    const double value = UserLocale().toDouble(text.trimmed(), &ok);
    // Infinity and NaN are spelled out by some locales; no scale can be either.
    if (!ok || !std::isfinite(value))
        throw tarvelo::ConvertError("'" + text.toStdString() +
                                    "' is not a valid floating point value");
    return value;
}

QString NumberToText(double value) {
    return UserLocale().toString(value, 'g', kSignificantDigits);
}

QString PadToThreeDecimals(const QString& text) {
    const QString separator = UserLocale().decimalPoint();
    const qsizetype at = text.indexOf(separator);
    if (at < 0) return text;
    QString padded = text;
    const qsizetype decimals = text.size() - at - separator.size();
    for (qsizetype i = decimals; i < kPaddedDecimals; ++i) padded += QLatin1Char('0');
    return padded;
}

double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}
