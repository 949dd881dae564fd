#pragma once

// Opens a written page in the person's browser through xdg-open, and says
// where that failed: xdg-open could not be started, or it ended with a
// status other than 0 within 10 s of its start. A browser that ends later
// is no failure of the opening: the person has seen the page.

#include <QObject>
#include <QUrl>

#include <functional>

// `notOpened(error, exitStatus)` runs on `receiver`'s thread, from its
// event loop, and not at all once `receiver` is gone: with the errno where
// xdg-open could not start, or with its exit status.
void OpenPage(const QUrl &page, QObject *receiver, std::function<void(int error, int exitStatus)> notOpened);
