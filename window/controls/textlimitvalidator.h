#pragma once

#include "textlimit.h"

#include <QValidator>

// The headline's validator: takes every text up to longestPageText
// characters without a control character the page must not get and
// without a line break, and remembers why it refused the last one, for the
// notice.
class TextLimitValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &text, int &) const override;
    TextRefusal lastRefusal() const { return m_refusal; }

private:
    mutable TextRefusal m_refusal = TextRefusal::TooLong;
};
