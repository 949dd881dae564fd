#pragma once

// What most of the window's tests start from: a scratch home, filled as the
// test wants, and the window started in it. A test's init() calls start()
// and its cleanup() stop().

#include "formdriver.h"
#include "scratchdirectory.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

class WindowFixture
{
public:
    // Makes a fresh scratch home the working directory, fills it with
    // `fill` (run in it) and starts the window there.
    void start(const std::function<void()> &fill = MakeSampleHome);
    // Closes the window and removes the home with all in it.
    void stop();
    // Closes the window and starts a new one in `home`, the scratch home
    // staying as it is.
    void restartIn(const QByteArray &home);

    FormDriver &driver() { return *m_driver; }
    const FormDriver &driver() const { return *m_driver; }
    const ScratchDirectory &home() const { return *m_home; }

    // The rows of a list as the window shows them.
    QStringList shown(const char *list) const { return m_driver->shown(list); }
    // Clicks "alles markieren".
    void chooseAll() { m_driver->click("Button1"); }

private:
    std::unique_ptr<ScratchDirectory> m_home;
    std::unique_ptr<FormDriver> m_driver;
};
