/*
 * Maps a key press to what the window should do with it, from the arguments alone, so equal
 * arguments give equal answers.
 */
#include "keyrules.h"

EnterTarget WhereEnterGoes(FocusRole focus, bool goEnabled, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is not in this mask, so the keypad's Enter passes like the main one.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return EnterTarget::FocusedControl;
    switch (focus) {
    case FocusRole::OtherButton:
    case FocusRole::Subline:
        return EnterTarget::FocusedControl;
    case FocusRole::DirectoryList:
        return goEnabled ? EnterTarget::Go : EnterTarget::DirectoryEntry;
    case FocusRole::Other:
        break;
    }
    return EnterTarget::Go;
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

DirectoryKey DirectoryKeyOf(int key, Qt::KeyboardModifiers modifiers)
{
    // Modifiers are compared whole, so Shift+Backspace or Ctrl+Alt+Up gives None.
    if ((key == Qt::Key_Right && modifiers == Qt::NoModifier)
        || (key == Qt::Key_Down && modifiers == Qt::AltModifier))
        return DirectoryKey::OpenEntry;
    if ((key == Qt::Key_Backspace && modifiers == Qt::NoModifier)
        || (key == Qt::Key_Up && modifiers == Qt::AltModifier))
        return DirectoryKey::ParentEntry;
    return DirectoryKey::None;
}
