/*
 * Turns RefusalOf()'s verdict into a validator state.
 */
#include "textlimitvalidator.h"

QValidator::State TextLimitValidator::validate(QString &text, int &) const
{
    const std::optional<TextRefusal> why = RefusalOf(text, PageTextField::Headline);
    if (!why)
        return Acceptable;
    m_refusal = *why;
    // QLineEdit then drops the edit and emits inputRejected().
    return Invalid;
}
