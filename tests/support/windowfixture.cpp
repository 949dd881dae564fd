/*
 * Builds the home, its files and then the window, and takes them down in reverse, so the window
 * goes before its directory.
 */
#include "windowfixture.h"

void WindowFixture::start(const std::function<void()> &fill)
{
    m_home = std::make_unique<ScratchDirectory>();
    fill();
    m_driver = std::make_unique<FormDriver>(m_home->path());
}

void WindowFixture::stop()
{
    m_driver.reset();
    m_home.reset();
}

void WindowFixture::restartIn(const QByteArray &home)
{
    // Assigning alone would create the new window while the old one still exists.
    m_driver.reset();
    m_driver = std::make_unique<FormDriver>(home);
}
