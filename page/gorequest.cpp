/*
 * Tests the headline before the subline and returns at the first refusal, so two bad texts yield
 * one failure, the headline's.
 */
#include "gorequest.h"

std::optional<Failure> CheckTexts(const GoRequest &request)
{
    if (const std::optional<TextRefusal> why = RefusalOf(request.headline, PageTextField::Headline))
        return Failure::TextRefusedIn(PageTextField::Headline, *why);
    if (const std::optional<TextRefusal> why = RefusalOf(request.subline, PageTextField::Subline))
        return Failure::TextRefusedIn(PageTextField::Subline, *why);
    return std::nullopt;
}
