/*
 * Puts the headline, then the subline, through RefusalOf, so when both break a rule only the
 * headline is reported.
 */
#include "gorequest.h"

std::optional<RefusedText> CheckTexts(const GoRequest &request)
{
    if (const std::optional<TextRefusal> why = RefusalOf(request.headline))
        return RefusedText{PageTextField::Headline, *why};
    if (const std::optional<TextRefusal> why = RefusalOf(request.subline))
        return RefusedText{PageTextField::Subline, *why};
    return std::nullopt;
}
