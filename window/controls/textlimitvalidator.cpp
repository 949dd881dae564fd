/*
 * Refuses a headline text outright as Invalid and keeps the reason, testing length before control
 * characters.
 */
#include "textlimitvalidator.h"

QValidator::State TextLimitValidator::validate(QString &text, int &) const
{
    if (text.size() > longestPageText)
        m_refusal = TextRefusal::TooLong;
    else if (HoldsRefusedControl(text))
        m_refusal = TextRefusal::ControlCharacter;
    else
        return Acceptable;
    return Invalid;
}
