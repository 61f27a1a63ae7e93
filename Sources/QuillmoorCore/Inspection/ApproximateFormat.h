// Marks figures that are estimates with a leading "~" and blanks with the em dash.
#pragma once

#include <QString>

#include <cstdint>

namespace quillmoor::core::ApproximateFormat {

QString mark(const QString &text);
// Printed with "%.Nf%%" in the C locale: 12.345 with one digit is "~12.3%".
QString percent(double value, int fractionDigits);
QString integer(int64_t value);
// "12 (approx.)": the text of "inspector.approx.label" with the value in it.
QString approxLabel(const QString &text);

}  // namespace quillmoor::core::ApproximateFormat
