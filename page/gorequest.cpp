#include "gorequest.h"

namespace {

std::optional<Failure> RefusalIn(PageTextField field, const QString &text)
{
    const std::optional<TextRefusal> why = RefusalOf(text);
    if (!why)
        return std::nullopt;
    Failure refused{Failure::Kind::TextRefused};
    refused.field = field;
    refused.refusal = *why;
    return refused;
}

} // namespace

std::optional<Failure> CheckTexts(const GoRequest &request)
{
    if (std::optional<Failure> refused = RefusalIn(PageTextField::Headline, request.headline))
        return refused;
    return RefusalIn(PageTextField::Subline, request.subline);
}
