#pragma once

#include <QWidget>

// The control named `name` (its objectName) in `window`, for tests and
// benchmarks that drive the window as a person does. Aborts when there is
// none: a test that cannot find its control proves nothing.
template<typename T = QWidget>
T *FindControl(const QWidget *window, const char *name)
{
    T *control = window->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}
