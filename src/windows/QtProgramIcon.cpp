/*
 * Loads the program's icon from its packaged Qt resource.
 */
#include "windows/QtProgramIcon.h"

namespace gustel {

QIcon programIcon() { return QIcon(QStringLiteral(":/icons/gustel-tablet.png")); }

}  // namespace gustel
