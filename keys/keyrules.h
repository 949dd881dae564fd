#pragma once

// Which keys do what in the window, as rules of the key and what has the
// focus, without a widget: the window asks them on every key press it
// handles and whenever the focus moves, so that "Go!" looks like the
// default button exactly while Enter would press it.

#include <Qt>

// What has the keyboard focus, as far as Enter is concerned.
enum class FocusRole {
    DirectoryList, // `dir`
    OtherButton,   // a push button but "Go!"
    Subline,       // `subline`, where Enter breaks the line
    Other,         // anything else, "Go!" included
};

enum class EnterTarget {
    FocusedControl, // the control does with it what it does (a button clicks)
    DirectoryEntry, // the directory list opens the folder at its cursor
    Go,             // the window presses "Go!", where it can be pressed
};

// Where Enter (or the keypad's Enter) goes. Only a plain Enter, without
// Shift, Ctrl or Alt, goes past the focused control. In the directory
// list it opens the entry only while "Go!" cannot take it.
EnterTarget WhereEnterGoes(FocusRole focus, bool goEnabled, Qt::KeyboardModifiers modifiers);

bool IsEnterKey(int key);

// The keys of file managers in the directory list.
enum class DirectoryKey {
    None,
    OpenEntry,   // Right, Alt+Down: into the folder at the cursor
    ParentEntry, // Backspace, Alt+Up: to the parent folder
};
DirectoryKey DirectoryKeyOf(int key, Qt::KeyboardModifiers modifiers);
