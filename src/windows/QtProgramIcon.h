#pragma once
// The program's icon (the packaged one, as a Qt resource) for its windows.
#include <QIcon>

namespace gustel {

QIcon programIcon();

}  // namespace gustel
