#pragma once

class QApplication;

// What the program sets up before its window: its name, its icon and the
// desktop file it belongs to, so that task bars match the window to its
// launcher, and Qt's own texts (buttons of message boxes, context menus of
// text fields) in German, whatever the locale, since the window is German.
void SetUpApplication(QApplication &application);

// The launcher's ID, which names the desktop file and the icon.
extern const char *const applicationId;

// Returns the exit code once the window and the application are gone, and
// every step's thread with them, which a step the user stopped takes only
// moments for; or ends the process after two seconds where one still waits
// on a share that hangs: its thread must end with the process, before the
// libraries it may still be using are taken apart. (A step past its point
// of no return was waited for before the window closed.)
int LeaveProgram(int exitCode);
