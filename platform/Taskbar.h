#pragma once

#include <QtGlobal>

namespace platform {

// Progress on the program's launcher or dock entry (0..1); hidden when visible is false.
void setTaskbarProgress(double progress, bool visible);

} // namespace platform
