#pragma once

// The page's name in the folder whose files it links.
inline constexpr char pageFileName[] = "index.html";
