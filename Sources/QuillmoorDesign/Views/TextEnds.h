// The two ends of a long text, cut without splitting a surrogate pair, for showing a value too long to lay out.
#pragma once

#include <QStringView>

namespace quillmoor::design {

// At most `count` UTF-16 units from the start of `text`.
inline QStringView textHead(QStringView text, qsizetype count) {
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate()) --count;
    return text.first(count);
}

// At most `count` UTF-16 units from the end of `text`.
inline QStringView textTail(QStringView text, qsizetype count) {
    qsizetype from = text.size() - count;
    if (from > 0 && text.at(from).isLowSurrogate()) ++from;
    return text.sliced(from);
}

}  // namespace quillmoor::design
