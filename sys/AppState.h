#pragma once

#include <atomic>

// The closing flag: cleared when the engine controller is created, set first
// thing when the main window goes away. Refresh runs, the engine start's wait
// and the process list stop on it.
extern std::atomic<bool> g_closing;

// True once the application has been asked to end or its application object
// is going away; long loops that pump events stop on it.
bool ApplicationTerminating();
void RequestApplicationEnd();
// A new main window means the application runs (again).
void ClearApplicationEnd();
