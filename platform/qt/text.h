// Kivo's 8-bit text and Qt's text, for every file of the Linux platform layer.
#pragma once

#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

namespace kivo_qt {

// UTF-8, and where the bytes are not UTF-8 (a map file named on another system, say),
// their Latin-1 reading, so that every byte shows as a character of its own and none is lost.
inline QString ToQt(std::string_view text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return utf8.hasError() ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : decoded;
}
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace kivo_qt
