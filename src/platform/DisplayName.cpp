#include "platform/DisplayName.h"

namespace
{

constexpr char16_t controlPictures = 0x2400; // SYMBOL FOR NULL; the C0 pictures follow in order
constexpr char16_t deletePicture = 0x2421;   // SYMBOL FOR DELETE
constexpr char16_t lineSeparator = 0x2028;   // both break lines in Qt's text layout
constexpr char16_t paragraphSeparator = 0x2029;

// The visible stand-in for `c`, or `c` itself when it needs none.
QChar visible(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x20)
        return QChar(char16_t(controlPictures + code));
    if (code == 0x7F)
        return QChar(deletePicture);
    if ((code >= 0x80 && code <= 0x9F) || code == lineSeparator || code == paragraphSeparator)
        return QChar::ReplacementCharacter;
    return c;
}

} // namespace

QString DisplayName::oneLine(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown)
        c = visible(c);
    return shown;
}
