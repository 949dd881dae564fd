#pragma once

#include <QString>

// The system's reason for a failure (an errno value) in German, whatever
// the user's locale: the window is German, so its messages are too. The
// texts are the C library's own German ones, which a German desktop shows
// everywhere else; "Systemfehler <n>" for a value this list lacks.
QString SystemReason(int error);
