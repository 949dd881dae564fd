#pragma once

#include "failure.h"

#include <QString>

// The sentence the user reads for a failure, in German, with the system's
// reason where it gave one ("Stream-Write-Fehler: Auf dem Gerät ist kein
// Speicherplatz mehr verfügbar"). The window's error box adds the full
// stop; the command line puts "pomadux: " before it.
QString FailureText(const Failure &failure);
