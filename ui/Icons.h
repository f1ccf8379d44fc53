#pragma once

#include <QIcon>

// IcoSam: the 17 small images of the menus, the service button and the rows.
// 0 start/active, 1 error/remove, 2 pause, 3 stop/done, 4 waiting, 5 removed
// (bin), 6 favourite, 7 clean up, 8 refresh, 9 spare, 10 information,
// 11 add, 12 browse, 13-15 spare, 16 waiting to be tried again (a clock).
QIcon IcoSam(int index);
inline constexpr int IcoSamCount = 17;
// IcoBit: the 5 tab images (32 x 32).
QIcon IcoBit(int index);
inline constexpr int IcoBitCount = 5;
