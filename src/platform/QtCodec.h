#pragma once
// The Windows-1252 codec: where a byte text meets a widget, a printer, a
// file dialog or a Qt file name. All 256 byte values map to a code point
// and back (0x81, 0x8D, 0x8F, 0x90 and 0x9D to the control characters of the
// same value).
#include <QString>
#include <string>

namespace gustel {

QString toQString(const std::string& cp1252);
// Characters outside Windows-1252 become "?".
std::string fromQString(const QString& text);

}  // namespace gustel
