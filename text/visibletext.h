#pragma once

#include <QString>

// The text with every control character (U+0000 to U+001F and U+007F)
// replaced by its symbol from the Control Pictures block, so that a line
// feed in a file name shows as "␊" instead of breaking the row it is in.
QString VisibleText(QString text);
