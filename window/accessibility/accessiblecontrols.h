#pragma once

// Where Qt's own accessible interfaces tell a screen reader less than the
// window shows, the window's controls get these: the main window as a
// frame with its title, each tab page as the page of its tab, the volume
// chooser with its name and the chosen volume as its value, line edits
// whose text is read whole, and the lists of listaccessible.h. Call before
// the window is made; calling again does nothing.
void InstallAccessibleControls();
